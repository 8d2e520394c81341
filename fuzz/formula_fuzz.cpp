// Feeds arbitrary text as a math function's formula to the parser and, when it
// loads, evaluates it at the first point of the sources and over small
// waveforms with absent points. The system's own exceptions are answers;
// anything else (crash, hang, sanitizer report, leak) is a fault, and so is a
// source waveform changed by an evaluation.
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/Formula.h"
#include "waveforms/SignalObj.h"

namespace {

constexpr int kPoints = 9;

double SourceValue(int signal, int i)
{
    if ((i + signal) % 5 == 3) return kAbsentPoint;
    return std::sin(0.7 * i + signal) * (signal + 1) - (i == 4 ? 0.0 : 0.25 * signal);
}

void Prepare()
{
    platform::UseHeadlessServices();
    InitSignalObjects();
    for (int s = 0; s <= kLastYtSignal; ++s) {
        TSignalObj& o = SignalObj(s);
        o.SetKolPointsAbs(s == 5 ? kPoints / 2 : kPoints);  // F2 is shorter
        for (int i = 0; i < kPoints; ++i) o.FReVAW[size_t(i)] = SourceValue(s, i);
        if (s == 9) {  // M2 holds a complex spectrum
            o.SetSpectrum(true);
            o.SetSpectrFormat(sfComplex);
            for (int i = 0; i < kPoints; ++i) o.FImVAW[size_t(i)] = 0.5 * i;
        }
    }
}

void CheckSourcesUnchanged()
{
    for (int s = 0; s <= kLastYtSignal; ++s)
        for (int i = 0; i < kPoints; ++i)
            if (SignalObj(s).FReVAW[size_t(i)] != SourceValue(s, i)) __builtin_trap();
}

} // namespace

// A formula longer than this is refused below.
KESTRA_FUZZ_MAX_LEN(4096)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = (Prepare(), true);
    (void)prepared;
    if (size > 4096) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TExpression e;
    StartFormulaErrorCollection();
    try {
        e.LoadFromString(text);
    } catch (const EDFEvalLoadError&) {
        StopFormulaErrorCollection();
        // A refused text leaves nothing to evaluate.
        try {
            e.Eval(true);
            __builtin_trap();
        } catch (const EAssertionFailed&) {
        }
        fuzzsupport::ForgetHeadlessRecords();
        return 0;
    }
    try {
        TResVariant v = e.Eval(true);
        if (v.IsVector()) __builtin_trap();  // at the first point everything is a number
    } catch (const EKestraError&) {
    }
    StopFormulaErrorCollection();
    try {
        TResVariant v = e.Eval(false);
        if (v.IsVector() && v.VectoredSignal()->KolPointsAbs() > kMaxSignalPoints) __builtin_trap();
    } catch (const EKestraError&) {
    }
    CheckSourcesUnchanged();
    fuzzsupport::ForgetHeadlessRecords();
    return 0;
}
