/*
 * Keeps the sampled records of the signals, turns stored samples into shown values and screen
 * positions, and owns the table the records are looked up in. The base class holds labels, units
 * and scales; TSignalObj adds the real and imaginary buffers, the segments and the reflectometry
 * conversion. A point read goes through BufferIndex to the buffer, then through TdrConvert or the
 * spectrum scale to the shown value, which the marker methods place with the scale, position and
 * offset of the current mode. InitSignalObjects must run before the table is used, and
 * FinalizeSignalObjects ends the life of its records.
 */
#include "waveforms/SignalObj.h"

#include <cmath>
#include <memory>

#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "common/Statistics.h"
#include "waveforms/InstrumentHooks.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "waveforms/Impedance.h"
#include "waveforms/SignalStatus.h"

namespace {

// The largest signed 32-bit value, so that a clamped marker still fits an int.
constexpr double kMarkerLimit = 2147483647.0;

void ShowMessage(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtWarning, platform::mbOK);
}

} // namespace

// ============================================================================
// TCustomSignalObj
// ============================================================================

TCustomSignalObj::TCustomSignalObj(int Sn) : FSignal(Sn) { TCustomSignalObj::EraseSignal(); }

// Resets labels and scales only: samples, segment state and the values kept from before an FFT
// stay as they are.
void TCustomSignalObj::EraseSignal()
{
    FKolPoints = 512;
    FSpectrum = false;
    FSpectrFormat = sfComplex;
    FSpectrScale = csMagnitude;
    FTimeFreq_LeftScr = 0;
    FTimeFreq_ToDiv = 1e-6;
    FDimens_X_Main = QStringLiteral("x?");
    FDimens_X_Auxiliary = QStringLiteral("x?");
    FArgNaTchk_Main = 1e-6;
    FSecToAux = 1;
    FAuxToSec = 1;
    FOsnEdinicaY = QStringLiteral("y?");
    FMiddle_Y_Value = 0;
    FVoltPosition = 0;
    FVoltNaDelenie = 0.5;
    FVerticalZoom = 1;
    FVertScale_is_Logarithmic = false;
    F_dB_Scale = 6;
    F_dB_Offset = 0;
    F_dB_Position = 0;
    FScalePhase = 1;
    FPhaseOffset = 0;
    FPhasePosition = 0;
    FFactFirstPointTime = 0;
}

void TCustomSignalObj::SetFactFirstPointTime(double Value) { FFactFirstPointTime = Value; }
QString TCustomSignalObj::OsnEdinicaYAbs() const { return FOsnEdinicaY; }
void TCustomSignalObj::SetPointsBeforeLeft(int32_t Value) { FPointsBeforeLeft = Value; }

void TCustomSignalObj::SetSegmentedSignal(bool)
{
    KASSERT_FAIL(QStringLiteral("TCustomSignalObj: a base record has no segments"));
}

void TCustomSignalObj::NewSegmentStartAcq(int, double)
{
    KASSERT_FAIL(QStringLiteral("TCustomSignalObj: a base record has no segments"));
}

// The base class holds no samples, so the time is ignored and a fixed number comes back;
// TSignalObj does the real lookup.
double TCustomSignalObj::CalcVoltageZoomForTime(double) { return -0.000555; }

bool TCustomSignalObj::IsSegmented() const
{
    // The type test comes first, so a plain base record answers false without SegmentedSignal
    // being asked.
    return dynamic_cast<const TSignalObj*>(this) != nullptr && SegmentedSignal();
}

void TCustomSignalObj::SostaritjOldMeasurementsAndEye()
{
    FMeasureIsOld = true;
    FEyeIsOld = true;
}

void TCustomSignalObj::CopySignalEtiketkaIntoMe(const TCustomSignalObj* s)
{
    if (!s || s == this) return;
    FKolPoints = s->FKolPoints;
    FSpectrum = s->FSpectrum;
    FSpectrFormat = s->FSpectrFormat;
    // Takes the scale in effect, not the raw field: a source in sfPhase format hands over csPhase
    // whatever its FSpectrScale holds.
    FSpectrScale = s->SpectrScale();
    FTimeFreq_LeftScr = s->FTimeFreq_LeftScr;
    FTimeFreq_ToDiv = s->FTimeFreq_ToDiv;
    SetFactFirstPointTime(s->FFactFirstPointTime);
    FDimens_X_Main = s->FDimens_X_Main;
    FDimens_X_Auxiliary = s->FDimens_X_Auxiliary;
    FArgNaTchk_Main = s->FArgNaTchk_Main;
    // The setter also derives FAuxToSec, which keeps the two factors reciprocal in the copy.
    SetKSecToAux(s->FSecToAux);
    FOsnEdinicaY = s->FOsnEdinicaY;
    FMiddle_Y_Value = s->FMiddle_Y_Value;
    FVoltPosition = s->FVoltPosition;
    FVoltNaDelenie = s->FVoltNaDelenie;
    FVerticalZoom = s->FVerticalZoom;
    FVertScale_is_Logarithmic = s->FVertScale_is_Logarithmic;
    F_dB_Scale = s->F_dB_Scale;
    F_dB_Offset = s->F_dB_Offset;
    F_dB_Position = s->F_dB_Position;
    FScalePhase = s->FScalePhase;
    FPhaseOffset = s->FPhaseOffset;
    FPhasePosition = s->FPhasePosition;
    FFirstPointTimeBeforeFFT = s->FFirstPointTimeBeforeFFT;
    FScreenLeftBeforeFFT = s->FScreenLeftBeforeFFT;
    FSecByDivBeforeFFT = s->FSecByDivBeforeFFT;
}

void TCustomSignalObj::SetKSecToAux(double x)
{
    // A factor next to zero would make the reciprocal overflow or infinite, so it counts as 1. A
    // factor of 1000 is stored with 0.001 as its inverse.
    if (std::fabs(x) < 1e-15) x = 1;
    FSecToAux = x;
    FAuxToSec = 1 / x;
}

double TCustomSignalObj::KolPointsByDivAbs() const
{
    // The interval is the divisor, so it must be set first. With 1e-7 per division and 1e-10 per
    // sample the result is 1000 points.
    KASSERT(FArgNaTchk_Main > 1e-15, QStringLiteral("KolPointsByDivAbs: sample interval %1").arg(FArgNaTchk_Main));
    return FTimeFreq_ToDiv / FArgNaTchk_Main;
}

TSpectrScale TCustomSignalObj::SpectrScale() const
{
    // FSpectrScale has a say only in the complex format; each other format implies its own scale,
    // and a time record counts as magnitude.
    if (!FSpectrum) return csMagnitude;
    switch (FSpectrFormat) {
    case sfComplex: return FSpectrScale;
    case sfModul: return csMagnitude;
    case sfPhase: return csPhase;
    case sfRe: return csReal;
    case sfIm: return csImaginary;
    }
    return csMagnitude;
}

bool TCustomSignalObj::IsModule() const
{
    // FSpectrum has to be tested here, because SpectrScale gives csMagnitude for a time record
    // too.
    return FSpectrum && (FSpectrFormat == sfModul || (FSpectrFormat == sfComplex && SpectrScale() == csMagnitude));
}

bool TCustomSignalObj::IsPhase() const
{
    return FSpectrum && (FSpectrFormat == sfPhase || (FSpectrFormat == sfComplex && FSpectrScale == csPhase));
}

// Phase is tested first, then logarithmic, then linear. SmartVertPosition, SmartVertOffset and
// OsnEdinicaYZoom use the same order; changing it in one of them alone would mix the scale of one
// mode with the offset of another.
double TCustomSignalObj::VoltByDivZoom() const
{
    if (IsPhase()) return FScalePhase * 45;
    if (LogarithmicYScale()) return F_dB_Scale;
    return FVoltNaDelenie * FVerticalZoom;
}

double TCustomSignalObj::SmartVertPosition() const
{
    if (IsPhase()) return FPhasePosition;
    if (LogarithmicYScale()) return F_dB_Position;
    return FVoltPosition;
}

double TCustomSignalObj::SmartVertOffset() const
{
    if (IsPhase()) return FPhaseOffset;
    if (LogarithmicYScale()) return F_dB_Offset;
    return FMiddle_Y_Value;
}

QString TCustomSignalObj::OsnEdinicaYZoom() const
{
    if (IsPhase()) return QStringLiteral("\u00B0");
    if (LogarithmicYScale()) return QStringLiteral("dB") + FOsnEdinicaY;
    return OsnEdinicaYAbs();
}

double TCustomSignalObj::GetVoltOf_Y_MarkerZoom(double ym) const
{
    // Mid-screen is zero divisions, and the position is subtracted before scaling. With 0.5 V per
    // division, position 1 and offset 0, a mid-screen marker reads 0.5 * (0 - 1) = -0.5 V.
    return VoltByDivZoom() * ((ym / kYQuantaPerScreen - 0.5) * kYDivisions - SmartVertPosition()) + SmartVertOffset();
}

double TCustomSignalObj::GetVoltOf_Y_MarkerZoom_0_1(double ym) const
{
    return VoltByDivZoom() * ((ym - 0.5) * kYDivisions - SmartVertPosition()) + SmartVertOffset();
}

double TCustomSignalObj::ClampMarker(double v) const
{
    // NaN is caught first, since both comparisons below are false for it and it would pass
    // through. Infinities, as from a zero scale, end at the limits.
    if (std::isnan(v)) return kAbsentPoint;
    if (v > kMarkerLimit) return kMarkerLimit;
    if (v < -kMarkerLimit) return -kMarkerLimit;
    return v;
}

double TCustomSignalObj::Get_Y_MarkerOfVoltZoom(double u) const
{
    if (IsAbsentPoint(u)) return kAbsentPoint;
    // The literals 4 and 0.125 are half of 8 divisions and the share of one, so this is the
    // inverse of GetVoltOf_Y_MarkerZoom only for a screen of 8 divisions.
    return ClampMarker((SmartVertPosition() + (u - SmartVertOffset()) / VoltByDivZoom() + 4) * 0.125 * kYQuantaPerScreen);
}

double TCustomSignalObj::Get_Y_Marker_0_1_OfVoltZoom(double u) const
{
    if (IsAbsentPoint(u)) return kAbsentPoint;
    // A value 1 V above the offset at 0.5 V per division and position 0 gives (0 + 2 + 4) * 0.125
    // = 0.75 of the screen height.
    return ClampMarker((SmartVertPosition() + (u - SmartVertOffset()) / VoltByDivZoom() + 4) * 0.125);
}

// ============================================================================
// TSignalObj
// ============================================================================

TSignalObj::TSignalObj(int Sn)
    : TCustomSignalObj(Sn),
      FReVAW(kMaxSignalPoints, 0.0),
      FImVAW(kMaxSignalPoints, 0.0),
      FSegmentRealFrstPntTimes(kMaxSegments, 0.0),
      FSegmentTriggerTimes(kMaxSegments, 0.0),
      FSegmentPointsBeforeLeft(kMaxSegments, 0)
{
    TSignalObj::EraseSignal();
    FSegmentedSignal = false;
}

void TSignalObj::EraseSignal() { TCustomSignalObj::EraseSignal(); }

void TSignalObj::SetFactFirstPointTime(double Value)
{
    FFactFirstPointTime = Value;
    // The value is also kept in the current segment's slot, from which SetCurrentSegment loads it
    // when that segment is selected again. With no segment selected only the field changes.
    if (FSegmentedSignal && FCurrentSegment >= 0 && FCurrentSegment < kMaxSegments)
        FSegmentRealFrstPntTimes[size_t(FCurrentSegment)] = Value;
}

void TSignalObj::SetPointsBeforeLeft(int32_t Value)
{
    FPointsBeforeLeft = Value;
    if (FSegmentedSignal && FCurrentSegment >= 0 && FCurrentSegment < kMaxSegments)
        FSegmentPointsBeforeLeft[size_t(FCurrentSegment)] = Value;
}

QString TSignalObj::OsnEdinicaYAbs() const
{
    if (FTDRTDT_Vert_Scale == tvsVAW || FTDRTDTSuppressionVerticalScale) return FOsnEdinicaY;
    switch (FTDRTDT_Vert_Scale) {
    case tvsRho: return QStringLiteral("Rho");
    case tvsOhm: return QStringLiteral("\u03A9");
    // Gain is a voltage divided by a voltage, so it has no unit.
    case tvsGane: return QString();
    default: return QStringLiteral("?");
    }
}

void TSignalObj::CopySignalEtiketkaIntoMe(const TCustomSignalObj* aSource)
{
    TCustomSignalObj::CopySignalEtiketkaIntoMe(aSource);
    const auto* s = dynamic_cast<const TSignalObj*>(aSource);
    // A source that is a plain base record fills the base part only; the window and reflectometry
    // settings here keep their values.
    if (!s || s == this) return;
    FWindowFnc = s->FWindowFnc;
    FEpsilon = s->FEpsilon;
    FTDRTDT_Vert_Scale = s->FTDRTDT_Vert_Scale;
    FTDRTDT_AmplitudeWithPolarity = s->FTDRTDT_AmplitudeWithPolarity;
    FTDRTDT_Zero = s->FTDRTDT_Zero;
    FTDRTDTSuppressionVerticalScale = s->FTDRTDTSuppressionVerticalScale;
    FTDRTDT_SuppressZero_Gain_or_RhoOhm = s->FTDRTDT_SuppressZero_Gain_or_RhoOhm;
    FTDR_RefPlaneTime = s->FTDR_RefPlaneTime;
    SetPointsBeforeLeft(s->FPointsBeforeLeft);
}

void TSignalObj::CopySignalIntoMe(const TCustomSignalObj* aSource)
{
    if (!aSource || aSource == this) return;
    // The label goes first because it sets FSpectrum, which decides below whether the imaginary
    // part is copied.
    CopySignalEtiketkaIntoMe(aSource);
    if (const auto* s = dynamic_cast<const TSignalObj*>(aSource)) {
        int n = s->KolPointsAbs();
        if (n < 0) n = 0;
        if (n > kMaxSignalPoints) n = kMaxSignalPoints;
        std::copy_n(s->FReVAW.begin(), n, FReVAW.begin());
        if (FSpectrum) std::copy_n(s->FImVAW.begin(), n, FImVAW.begin());
    }
    const int src = aSource->GetSignal();
    // The target gets one of two states, not the source's own. Signals above kLastSignalDB, and a
    // target of snNone, leave the table alone.
    if (src <= kLastSignalDB && FSignal != snNone && FSignal <= kLastSignalDB) {
        const tSigStatus st = MainStatusTable().GetSigStatus(src);
        MainStatusTable().SetSigStatus(FSignal, st >= ssNotCalc ? ssCalculated : ssIsAbsent);
    }
}

// Turns a point index of the current segment into a buffer index, or -1 past the end; negative
// indexes count as 0. With 1000 points per segment and segment 2 selected, point 5 is at 2005. The
// sum is 64-bit so that a huge index cannot wrap into range.
int TSignalObj::BufferIndex(int index) const
{
    if (index < 0) index = 0;
    const int64_t b = int64_t(index) + (FSegmentedSignal ? FCurrSegmentFirstIndex : 0);
    return b < kMaxSignalPoints ? int(b) : -1;
}

// Throws for an index past the end only, as BufferIndex has already moved a negative one to 0.
int TSignalObj::CheckedBufferIndex(int index) const
{
    const int b = BufferIndex(index);
    // Refused, never stored past the buffer.
    if (b < 0) throw ERangeError(QStringLiteral("Point index %1 beyond the waveform buffer").arg(index));
    return b;
}

double TSignalObj::GetReAbs(int index) const
{
    const int b = BufferIndex(index);
    // Reading past the end shows a message and yields 0, whereas the setters and the imaginary
    // getter throw.
    if (b < 0) {
        ShowMessage(QStringLiteral("Bad Index in function TSignalObj.GetReAbs: Ind = ") + QString::number(index));
        return 0;
    }
    const double v = FReVAW[size_t(b)];
    if (IsAbsentPoint(v) || FTDRTDT_Vert_Scale == tvsVAW || FTDRTDTSuppressionVerticalScale) return v;
    // TdrConvert compares with zone limits counted in record points, so it gets the record index
    // and not b, with the same floor of 0 as BufferIndex.
    return TdrConvert(index < 0 ? 0 : index, v);
}

// Averages the stored values from..to, both ends included, without any conversion. Absent points
// and indexes outside the buffer are skipped; if nothing is left the mean is 0, not kAbsentPoint,
// so a caller's cached level still counts as computed.
double TSignalObj::MeanOfStored(int from, int to) const
{
    TStat stat;
    for (int i = from; i <= to; ++i) {
        if (i < 0 || i >= kMaxSignalPoints) continue;
        const double v = FReVAW[size_t(i)];
        if (!IsAbsentPoint(v)) stat.AddItem(v);
    }
    return stat.n() > 0 ? stat.M() : 0.0;
}

// Turns a stored value into reflection, ohms or gain. Although const, it keeps its reference level
// between calls: a read before the zone end drops the cached level, and the next read from there
// on averages it anew. A pass from left to right therefore refreshes the level once, while a read
// that starts behind the zone reuses the earlier one.
double TSignalObj::TdrConvert(int index, double v) const
{
    const double A = FTDRTDT_AmplitudeWithPolarity;
    // Without a reference amplitude there is no reflection or gain to show.
    if (A == 0 || !std::isfinite(A)) return kAbsentPoint;
    if (FTDRTDT_Vert_Scale == tvsRho || FTDRTDT_Vert_Scale == tvsOhm) {
        double rho;
        if (FTDRTDT_SuppressZero_Gain_or_RhoOhm) {
            // Here twice the amplitude is zero reflection: with A = 0.25 a value of 0.5 gives 0,
            // and 0.75 gives 1.
            rho = v / A - 2;
        } else {
            // With FTDR_Normalization set the zone limits found earlier stay in force.
            if (!FTDR_Normalization) {
                // The 50-ohm zone just before the reference plane gives the
                // incident level.
                int begin = NearestIntClamped(GetPointOfSignal_for_MainTime(FTDR_RefPlaneTime - 1e-9));
                if (begin < 1) begin = 1;
                // The upper bound is applied last and wins in a very short record: 5 points give a
                // begin of -1, which MeanOfStored skips.
                if (begin > FKolPoints - 6) begin = FKolPoints - 6;
                int end = NearestIntClamped(GetPointOfSignal_for_MainTime(FTDR_RefPlaneTime - 0.5e-9));
                if (end < 5) end = 5;
                if (end > FKolPoints - 2) end = FKolPoints - 2;
                FTDRZone50OhmBegin = begin;
                FTDRZone50OhmEnd = end;
            }
            if (index < FTDRZone50OhmEnd) {
                FTDRTDT_CalculatedReferVolt = kAbsentPoint;
                return 0;
            }
            if (IsAbsentPoint(FTDRTDT_CalculatedReferVolt))
                FTDRTDT_CalculatedReferVolt = MeanOfStored(FTDRZone50OhmBegin, FTDRZone50OhmEnd);
            // With an incident level of 0.25 and A = 0.25, a value of 0.375 gives a reflection of
            // 0.5.
            rho = (v - FTDRTDT_CalculatedReferVolt) / A;
        }
        return FTDRTDT_Vert_Scale == tvsOhm ? RhoToOhm(rho) : rho;
    }
    if (FTDRTDT_Vert_Scale == tvsGane) {
        if (FTDRTDT_SuppressZero_Gain_or_RhoOhm) return v / A;
        // The zero level comes from the early part of the record. If the reference plane is at
        // point 200 and 0.5 ns before it is point 195, then z is 100, e is 195 and points 1 to 97
        // are averaged; reads below 195 give 0.
        const int z = NearestIntClamped(GetPointOfSignal_for_MainTime(FTDR_RefPlaneTime)) / 2;
        int e = NearestIntClamped(GetPointOfSignal_for_MainTime(FTDR_RefPlaneTime - 0.5e-9));
        if (e < z) e = z;
        if (index < e) {
            FTDRTDT_CalculatedZero = kAbsentPoint;
            return 0;
        }
        if (IsAbsentPoint(FTDRTDT_CalculatedZero)) FTDRTDT_CalculatedZero = MeanOfStored(1, e / 2);
        return (v - FTDRTDT_CalculatedZero) / A;
    }
    return v;
}

// Stores the raw value, while GetReAbs may return a converted one. Writing back what was read is
// an identity only when no reflectometry scale is in effect.
void TSignalObj::SetReAbs(int index, double Value) { FReVAW[size_t(CheckedBufferIndex(index))] = Value; }
double TSignalObj::GetImAbs(int index) const { return FImVAW[size_t(CheckedBufferIndex(index))]; }
void TSignalObj::SetImAbs(int index, double Value) { FImVAW[size_t(CheckedBufferIndex(index))] = Value; }

// Takes a direct buffer index, with no segment offset and no reflectometry conversion. Parts of 3
// and 4 give 5; outside a complex spectrum the stored value is returned.
double TSignalObj::GetModulOf_PointOfSignalAbs(int ps) const
{
    if (ps < 0 || ps >= kMaxSignalPoints) throw ERangeError();
    const double re = FReVAW[size_t(ps)];
    if (!IsComplexSpectrum() || IsAbsentPoint(re)) return re;
    const double im = FImVAW[size_t(ps)];
    return std::sqrt(re * re + im * im);
}

// Gives direct access only where GetZoomPointValue would return the stored numbers unchanged;
// nullptr tells the caller to read point by point. The whole range must lie in the buffer. Absent
// points are not filtered out, and the pointer must not outlive the record.
const double* TSignalObj::ShownValuesInPlace(int first, int count) const
{
    if (first < 0 || count <= 0 || IsComplexSpectrum()) return nullptr;
    if (Spectrum() && IsModule() && VertScale_is_Logarithmic()) return nullptr;
    if (!(TDRTDT_Vert_Scale() == tvsVAW || TDRTDT_SuppressionVerticalScale())) return nullptr;
    const int64_t b = int64_t(first) + (SegmentedSignal() ? CurrSegmentFirstIndex() : 0);
    if (b < 0 || b + count > int64_t(FReVAW.size())) return nullptr;
    return FReVAW.data() + b;
}

double TSignalObj::GetZoomPointValue(int XZooms) const
{
    if (!IsComplexSpectrum()) {
        const double v = GetReAbs(XZooms);
        if (FSpectrum && IsModule() && FVertScale_is_Logarithmic && !IsAbsentPoint(v)) {
            const double db = AmplitudeRatioToDB(v);
            // Watts are already a power, so the decibels are half those of an amplitude: a ratio
            // of 100 is 20 dB and not 40.
            return FOsnEdinicaY == QLatin1String("W") ? db / 2 : db;
        }
        return v;
    }
    // A complex spectrum reads the buffers directly and never passes through TdrConvert.
    const int b = CheckedBufferIndex(XZooms);
    const double re = FReVAW[size_t(b)];
    const double im = FImVAW[size_t(b)];
    if (IsAbsentPoint(re)) return kAbsentPoint;
    switch (SpectrScale()) {
    case csMagnitude: {
        const double m = std::sqrt(re * re + im * im);
        if (!FVertScale_is_Logarithmic) return m;
        const double db = AmplitudeRatioToDB(m);
        return FOsnEdinicaY == QLatin1String("W") ? db / 2 : db;
    }
    case csPhase: {
        if (im == 0 || std::fabs(re) < 1e-60) return 0;
        double a = std::atan(im / re);
        // The arctangent covers only -90 to 90 degrees, so the left half-plane is shifted by half
        // a turn with the sign of im: re = -1, im = 1 gives -45 + 180 = 135 degrees.
        if (re <= 0) a += im <= 0 ? -M_PI : M_PI;
        return a * 180 / M_PI;
    }
    case csReal: return re;
    case csImaginary: return im;
    }
    return 55555;
}

// Finds the nearest present point on each side of the time and interpolates between them. With
// points on one side only, as before or after the record, that nearest value is held; with none,
// or a position that is not finite, the result is absent.
double TSignalObj::CalcVoltageZoomForTime(double Time)
{
    const double p = GetPointOfSignal_for_MainTime(Time);
    if (!std::isfinite(p)) return kAbsentPoint;
    const int n = FKolPoints < kMaxSignalPoints ? FKolPoints : kMaxSignalPoints;
    const double fl = std::floor(p);
    // Bounded before the conversion: a time far off the record must not
    // overflow the index.
    const int lo = fl < 0 ? -1 : fl >= n ? n - 1 : int(fl);
    // Position 3.4 starts the searches at 3 and 4. Position -2 gives -1 and 0, so only the upward
    // search runs; a position past the end gives n - 1 and n, so only the downward one does.
    const int hi = fl + 1 < 0 ? 0 : fl >= n ? n : int(fl) + 1;
    double yLo = kAbsentPoint, yHi = kAbsentPoint;
    int xLo = 0, xHi = 0;
    for (int i = lo; i >= 0; --i) {
        const double v = GetZoomPointValue(i);
        if (!IsAbsentPoint(v)) {
            yLo = v;
            xLo = i;
            break;
        }
    }
    for (int i = hi; i < n; ++i) {
        const double v = GetZoomPointValue(i);
        if (!IsAbsentPoint(v)) {
            yHi = v;
            xHi = i;
            break;
        }
    }
    const bool haveLo = !IsAbsentPoint(yLo), haveHi = !IsAbsentPoint(yHi);
    if (haveLo && haveHi) return InterpolateLinear(xLo, yLo, xHi, yHi, p);
    if (haveHi) return yHi;
    if (haveLo) return yLo;
    return kAbsentPoint;
}

// Fills a gap from the raw buffer without segment offset or conversion. If point 10 holds 1, point
// 13 holds 4 and those between are absent, point 11 gives 2; at the edge of the data the nearest
// present value is held.
double TSignalObj::GetReAbs_LinInterp(int i) const
{
    if (i < 0 || i >= kMaxSignalPoints) throw ERangeError();
    const double v = FReVAW[size_t(i)];
    if (!IsAbsentPoint(v)) return v;
    int lo = i - 1;
    while (lo >= 0 && IsAbsentPoint(FReVAW[size_t(lo)])) --lo;
    const int n = FKolPoints < kMaxSignalPoints ? FKolPoints : kMaxSignalPoints;
    int hi = i + 1;
    while (hi < n && IsAbsentPoint(FReVAW[size_t(hi)])) ++hi;
    const bool haveLo = lo >= 0, haveHi = hi < n;
    if (haveLo && haveHi) return InterpolateLinear(lo, FReVAW[size_t(lo)], hi, FReVAW[size_t(hi)], i);
    if (haveLo) return FReVAW[size_t(lo)];
    if (haveHi) return FReVAW[size_t(hi)];
    return kAbsentPoint;
}

// Checks the real parts from the start of the buffer; a record with no points counts as complete.
bool TSignalObj::AllapointsPresent() const
{
    const int n = FKolPoints < kMaxSignalPoints ? FKolPoints : kMaxSignalPoints;
    for (int i = 0; i < n; ++i)
        if (IsAbsentPoint(FReVAW[size_t(i)])) return false;
    return true;
}

// The real part alone marks a point as absent, so the imaginary buffer can keep its old values.
void TSignalObj::ClearAllPoints() { std::fill(FReVAW.begin(), FReVAW.end(), kAbsentPoint); }

void TSignalObj::CalcMaxOfModul()
{
    if (!FSpectrum) return;
    const int n = FKolPoints < kMaxSignalPoints ? FKolPoints : kMaxSignalPoints;
    const double* re = FReVAW.data();
    // Point 0 takes no part in the maximum, and a spectrum without present points gives 0.
    double m = 0;
    if (IsComplexSpectrum()) {
        // The largest squared modulus and its root once: the root keeps the
        // order, so this is the largest modulus, and the loop vectorises.
        const double* im = FImVAW.data();
        double m2 = 0;
        for (int i = 1; i < n; ++i) {
            const double v2 = re[i] * re[i] + im[i] * im[i];
            m2 = !IsAbsentPoint(re[i]) && v2 > m2 ? v2 : m2;
        }
        m = std::sqrt(m2);
    } else {
        for (int i = 1; i < n; ++i) m = !IsAbsentPoint(re[i]) && re[i] > m ? re[i] : m;
    }
    FMaxModul = m;
}

void TSignalObj::SetSegmentedSignal(bool Value)
{
    FSegmentedSignal = Value;
    FNumberOfSegment = 0;
    // No segment is selected yet, so index 0 is the one NewSegmentStartAcq expects next.
    FCurrentSegment = -1;
}

void TSignalObj::NewSegmentStartAcq(int Ind, double RT_s)
{
    if (Ind < 0 || Ind >= kMaxSegments) throw ERangeError(QStringLiteral("Segment %1 beyond the segment table").arg(Ind));
    // Segments are expected in the order 0, 1, 2; a jump is reported, but the requested segment is
    // opened all the same.
    if (Ind != FCurrentSegment + 1)
        ShowMessage(QStringLiteral("Bug in procedure TSignalObj.NewSegmentStartAcq\n") +
                    QStringLiteral("Ind = %1, FCurrentSegment + 1 = %2").arg(Ind).arg(FCurrentSegment + 1));
    // This loads the slot's stored first point time and points before the left edge, so values for
    // the new segment must be set after this call.
    SetCurrentSegment(Ind);
    FNumberOfSegment = Ind + 1;
    FSegmentTriggerTimes[size_t(Ind)] = RT_s;
}

void TSignalObj::SetCurrentSegment(int32_t Value)
{
    if (Value >= kMaxSegments) throw ERangeError(QStringLiteral("Segment %1 beyond the segment table").arg(Value));
    FCurrentSegment = Value;
    if (Value < 0) return;
    FFactFirstPointTime = FSegmentRealFrstPntTimes[size_t(Value)];
    FPointsBeforeLeft = FSegmentPointsBeforeLeft[size_t(Value)];
    // The start is derived from the current FKolPoints, so the point count must be set before
    // selecting: 1000 points put segment 3 at 3000. A start past the buffer is capped at its end,
    // where BufferIndex refuses each point.
    const int64_t first = int64_t(FKolPoints) * Value;
    FCurrSegmentFirstIndex = first > kMaxSignalPoints ? kMaxSignalPoints : int32_t(first);
}

double TSignalObj::GetCurrSegmentTriggerTime() const
{
    return FCurrentSegment >= 0 && FCurrentSegment < kMaxSegments ? FSegmentTriggerTimes[size_t(FCurrentSegment)] : 0.0;
}

// ============================================================================
// The signal table and module operations
// ============================================================================

namespace {

// This array owns the records; gDatabase below is a borrowed pointer that is never deleted here.
std::unique_ptr<TSignalObj> gObjects[kLastYtSignal + 1];
TCustomSignalObj* gDatabase = nullptr;
QString gShortNames[kLastSignalWithNone + 1];
TFunctionQuery gFftOperation = nullptr;

void CheckSignalNamePatterns(std::vector<TUnusableText>& unusable);

} // namespace

void InitSignalObjects()
{
    // The name setter is only hooked in here; the name table is filled when it runs.
    SetSignalNamesHook.Set(&SetSignalNames);
    CommandWordChecks.Fill("SignalNames", &CheckSignalNamePatterns);
    for (int i = 0; i <= kLastYtSignal; ++i) gObjects[i] = std::make_unique<TSignalObj>(i);
    const int last = GetLastChannelIndexHook();
    // Only channels the instrument reports get these starting scales; the other records keep the
    // defaults of EraseSignal.
    for (int c = 0; c <= last && c < kChannelCount; ++c) {
        TSignalObj& o = *gObjects[c];
        o.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
        o.SetTDRTDT_Vert_Scale(tvsVAW);
        o.SetVoltNaDelenieAbs(0.2);
        o.SetMiddle_Y_Value(0);
        o.SetDimens_X_Main(QStringLiteral("s"));
        o.SetDimens_X_Auxiliary(QStringLiteral("s"));
        o.SetFactFirstPointTime(0);
        o.SetTime_LeftScreen_Main(0);
        o.SetArgNaTchkMain(1e-10);
        o.SetKSecToAux(1);
        std::fill_n(o.FReVAW.begin(), 513, 0.0);
    }
}

void FinalizeSignalObjects()
{
    // Pointers and references handed out by SignalObject and SignalObj are invalid from here on.
    for (auto& o : gObjects) o.reset();
    gDatabase = nullptr;
    for (auto& n : gShortNames) n.clear();
}

TCustomSignalObj* SignalObject(int index)
{
    if (index >= 0 && index <= kLastYtSignal) return gObjects[index].get();
    if (index == snDB) return gDatabase;
    // Indexes from 14 up are a second way to the same records: 14 gives record 0 and 17 gives
    // record 3.
    if (index >= 14 && index < kSignalTableSize) return gObjects[index - 14].get();
    return nullptr;
}

// Throws where SignalObject would return null, so the reference can be used without a test.
TSignalObj& SignalObj(int index)
{
    if (index < 0 || index > kLastYtSignal || !gObjects[index]) throw ERangeError();
    return *gObjects[index];
}

void SetDatabaseSignalObject(TCustomSignalObj* object) { gDatabase = object; }

QString SignalShortNameKey(int index)
{
    if (index < 0 || index > kLastYtSignal) throw ERangeError();
    return index < snF1 ? QStringLiteral("Ch") : index < snM1 ? QStringLiteral("Fn") : QStringLiteral("Mn");
}

QString SignalShortNameOfTexts(int index)
{
    const QString key = SignalShortNameKey(index);
    // Relies on each group of four starting at a multiple of 4: signal 5 gives number 2.
    const int n = index % 4 + 1;
    if (index < snF1) return GetS(key) + QString::number(n);
    return DotFormat(GetS(key), n);
}

namespace {
// The patterns the names put a signal's number into: a text whose
// placeholders take no number keeps its English form.
void CheckSignalNamePatterns(std::vector<TUnusableText>& unusable)
{
    const struct {
        const char* Key;
        const char* Suffix;
    } patterns[] = {{"Fn", ""}, {"Mn", ""}, {"Function", " %d"}, {"MemoryZona", " %d"}};
    for (const auto& p : patterns) {
        const QString key = QLatin1String(p.Key);
        // Only the exception matters: a pattern that cannot take the number 1 is reported together
        // with its English form, and the loop goes on to the next.
        try {
            (void)DotFormat(GetS(key) + QLatin1String(p.Suffix), 1);
        } catch (const EConvertError&) {
            const QString english = EnglishTextOf(key) + QLatin1String(p.Suffix);
            unusable.push_back({key, FillPercentS(GetS(QStringLiteral("WordPattern_s")), {english})});
        }
    }
}
} // namespace

// Copies the texts into the tables, so it must run again after a language change. Short names are
// set even where a record does not exist.
void SetSignalNames()
{
    for (int n = 1; n <= 4; ++n) {
        const int ch = n - 1, fn = snF1 + n - 1, mem = snM1 + n - 1;
        const QString digit = QString::number(n);
        gShortNames[ch] = SignalShortNameOfTexts(ch);
        gShortNames[fn] = SignalShortNameOfTexts(fn);
        gShortNames[mem] = SignalShortNameOfTexts(mem);
        if (gObjects[ch]) gObjects[ch]->SetSignalFullName(GetS(QStringLiteral("Channel_")) + digit);
        if (gObjects[fn])
            gObjects[fn]->SetSignalFullName(DotFormat(GetS(QStringLiteral("Function")) + QStringLiteral(" %d"), n));
        if (gObjects[mem])
            gObjects[mem]->SetSignalFullName(DotFormat(GetS(QStringLiteral("MemoryZona")) + QStringLiteral(" %d"), n));
    }
    gShortNames[snXY] = QStringLiteral("X/Y");
    gShortNames[snDB] = QStringLiteral("DB");
    gShortNames[snHist] = GetS(QStringLiteral("Histogram"));
    gShortNames[snConst] = GetS(QStringLiteral("Constant"));
    gShortNames[snNone].clear();
}

const QString& SignalShortName(int index)
{
    if (index < 0 || index > kLastSignalWithNone) throw ERangeError();
    return gShortNames[index];
}

bool IsModulusSignal(int signal)
{
    if (signal >= snF1 && signal <= snF4) {
        // A function counts only while its operation is an FFT, as told by the query; until a
        // query is set the answer is false.
        return gFftOperation && gFftOperation(signal - snF1) && SignalObj(signal).IsModule();
    }
    if (signal >= snM1 && signal <= snM4) return SignalObj(signal).IsModule();
    return false;
}

void SetFftOperationQuery(TFunctionQuery query) { gFftOperation = query; }

void CopySignalLabel(TCustomSignalObj* target, const TCustomSignalObj* source)
{
    if (target) target->CopySignalEtiketkaIntoMe(source);
}

void CopySignalLabelByIndex(int target, int source) { CopySignalLabel(SignalObject(target), SignalObject(source)); }

void CopySignalData(TSignalObj* target, const TCustomSignalObj* source)
{
    if (target) target->CopySignalIntoMe(source);
}

void CopySignalDataByIndex(int target, int source)
{
    // A target that is not a TSignalObj becomes null in the cast, and nothing is copied.
    CopySignalData(dynamic_cast<TSignalObj*>(SignalObject(target)), SignalObject(source));
}
