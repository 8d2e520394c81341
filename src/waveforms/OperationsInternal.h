#pragma once
// Point access shared by the operation kernels and the formula evaluator: fast
// reads of the values as shown, and the result's label.
#include <QString>
#include <cmath>

#include "waveforms/SignalObj.h"

namespace mathkernel {

// The points a kernel walks: the object's count, within the buffer.
inline int PointCount(const TSignalObj* s)
{
    const int n = s->KolPointsAbs();
    return n < 0 ? 0 : n > kMaxSignalPoints ? kMaxSignalPoints : n;
}

// The value, or the absent value when it is not a finite number: a
// floating-point fault in a point never leaves a NaN or an infinity behind.
inline double Finite(double v) { return std::isfinite(v) ? v : kAbsentPoint; }

// Reads point values as GetReAbs / GetImAbs give them, straight from the buffer
// when no TDR/TDT conversion applies. With stored the conversion is skipped.
class TPointReader {
public:
    explicit TPointReader(const TSignalObj* s, bool stored = false)
        : FSignal(s),
          FOffset(s->SegmentedSignal() ? s->CurrSegmentFirstIndex() : 0),
          FDirect(stored || s->TDRTDT_Vert_Scale() == tvsVAW || s->TDRTDT_SuppressionVerticalScale())
    {
    }
    double Re(int i) const
    {
        if (!FDirect) return FSignal->GetReAbs(i);
        const int b = i + FOffset;
        return b >= 0 && b < kMaxSignalPoints ? FSignal->FReVAW[size_t(b)] : kAbsentPoint;
    }
    double Im(int i) const
    {
        const int b = i + FOffset;
        return b >= 0 && b < kMaxSignalPoints ? FSignal->FImVAW[size_t(b)] : 0.0;
    }
    // Points 0 .. n-1 as they are stored, when Re reads them straight from
    // the buffer; null otherwise.
    const double* Span(int n) const
    {
        return FDirect && FOffset >= 0 && n >= 0 && FOffset + int64_t(n) <= kMaxSignalPoints
                   ? FSignal->FReVAW.data() + FOffset
                   : nullptr;
    }

private:
    const TSignalObj* FSignal;
    int FOffset;
    bool FDirect;
};

// Writes point values of a result.
class TPointWriter {
public:
    explicit TPointWriter(TSignalObj* r) : FSignal(r), FOffset(r->SegmentedSignal() ? r->CurrSegmentFirstIndex() : 0) {}
    void Re(int i, double v)
    {
        const int b = i + FOffset;
        if (b >= 0 && b < kMaxSignalPoints) FSignal->FReVAW[size_t(b)] = v;
    }
    void Im(int i, double v)
    {
        const int b = i + FOffset;
        if (b >= 0 && b < kMaxSignalPoints) FSignal->FImVAW[size_t(b)] = v;
    }
    // Points 0 .. n-1 when all of them lie in the buffer; null otherwise.
    double* Span(int n)
    {
        return FOffset >= 0 && n >= 0 && FOffset + int64_t(n) <= kMaxSignalPoints ? FSignal->FReVAW.data() + FOffset
                                                                                  : nullptr;
    }

private:
    TSignalObj* FSignal;
    int FOffset;
};

// The label copy that starts a kernel. The result holds values as shown (read
// through any TDR/TDT conversion of the operand), so its own conversion is
// suppressed and its unit is the operand's unit as shown; converting them a
// second time would corrupt them.
inline void BeginResult(TSignalObj* R, const TSignalObj* S)
{
    const QString unit = S->OsnEdinicaYAbs();
    CopySignalLabel(R, S);
    R->SetTDRTDT_SuppressionVerticalScale(true);
    R->Set_Non_TDR_OsnEdinicaY(unit);
}

// Copies S's label and its points as shown into the temporary T.
inline void CopyAsShown(TSignalObj* T, const TSignalObj* S)
{
    if (T == S) return;
    BeginResult(T, S);
    const TPointReader in(S);
    TPointWriter out(T);
    const int n = PointCount(S);
    const bool complex = S->IsComplexSpectrum();
    for (int i = 0; i < n; ++i) {
        out.Re(i, in.Re(i));
        if (complex) out.Im(i, in.Im(i));
    }
}

} // namespace mathkernel
