#pragma once
// Signal objects: one waveform with everything needed to place, scale and
// label its points. TCustomSignalObj is the label (index, name, point count,
// spectrum format, X and Y axes) with the coordinate conversions;
// TSignalObj adds the point buffers, segments, the FFT window and the TDR/TDT
// vertical conversion. One TSignalObj exists per source Ch1..M4 for the
// program's life; other subsystems hold signal indexes and reach the objects
// through the signal table.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

#include "framework/HandlerEnums.h"
#include "waveforms/AcqStamp.h"
#include "waveforms/BaseTypes.h"

enum TSpectrFormat : uint8_t { sfComplex, sfModul, sfPhase, sfRe, sfIm };

// Screen geometry shared by the whole system.
inline constexpr double kXQuantaPerScreen = 4000.0;
inline constexpr double kXDivisions = 10.0;
inline constexpr double kYQuantaPerScreen = 1024.0;
inline constexpr double kYDivisions = 8.0;

class TCustomSignalObj {
public:
    explicit TCustomSignalObj(int Sn);
    virtual ~TCustomSignalObj() = default;
    TCustomSignalObj(const TCustomSignalObj&) = delete;
    TCustomSignalObj& operator=(const TCustomSignalObj&) = delete;

    // ---- virtual operations, in slot order ----
    virtual void SetFactFirstPointTime(double Value);
    virtual QString OsnEdinicaYAbs() const;
    // Copies the label, not the points; index, full name, acquisition start
    // time and stale flags stay.
    virtual void CopySignalEtiketkaIntoMe(const TCustomSignalObj* aSource);
    virtual void SetPointsBeforeLeft(int32_t Value);
    virtual void SetSegmentedSignal(bool Value);
    virtual bool SegmentedSignal() const { return false; }
    virtual void EraseSignal();
    virtual double CalcVoltageZoomForTime(double Time);
    virtual void ClearAllPoints() {}
    virtual void NewSegmentStartAcq(int Ind, double RT_s);

    int GetSignal() const { return FSignal; }
    // The object is a TSignalObj holding segments.
    bool IsSegmented() const;
    void SostaritjOldMeasurementsAndEye();

    // ---- scale properties ----
    double SecByDivBeforeFFT() const { return FSecByDivBeforeFFT; }
    void SetSecByDivBeforeFFT(double v) { FSecByDivBeforeFFT = v; }
    double ScreenLeftBeforeFFT() const { return FScreenLeftBeforeFFT; }
    void SetScreenLeftBeforeFFT(double v) { FScreenLeftBeforeFFT = v; }
    double FirstPointTimeBeforeFFT() const { return FFirstPointTimeBeforeFFT; }
    void SetFirstPointTimeBeforeFFT(double v) { FFirstPointTimeBeforeFFT = v; }
    double KSecToAux() const { return FSecToAux; }
    // |x| < 1e-15 is taken as 1.
    void SetKSecToAux(double x);
    double KAuxToSec() const { return FAuxToSec; }
    int32_t KolPointsAbs() const { return FKolPoints; }
    void SetKolPointsAbs(int32_t v) { FKolPoints = v; }
    int32_t KolPointsZoom() const { return FSpectrum ? FKolPoints / 2 : FKolPoints; }
    double KolPointsByDivAbs() const;
    bool Spectrum() const { return FSpectrum; }
    void SetSpectrum(bool v) { FSpectrum = v; }
    TSpectrFormat SpectrFormat() const { return FSpectrFormat; }
    void SetSpectrFormat(TSpectrFormat v) { FSpectrFormat = v; }
    bool IsComplexSpectrum() const { return FSpectrum && FSpectrFormat == sfComplex; }
    // The scale a spectrum is shown in (csMagnitude for a waveform).
    TSpectrScale SpectrScale() const;
    void SetSpectrScale(TSpectrScale v) { FSpectrScale = v; }
    bool IsModule() const;
    bool IsPhase() const;
    const QString& SignalFullName() const { return FSignalFullName; }
    void SetSignalFullName(const QString& v) { FSignalFullName = v; }
    const QString& Dimens_X_Main() const { return FDimens_X_Main; }
    void SetDimens_X_Main(const QString& v) { FDimens_X_Main = v; }
    const QString& Dimens_X_Auxiliary() const { return FDimens_X_Auxiliary; }
    void SetDimens_X_Auxiliary(const QString& v) { FDimens_X_Auxiliary = v; }
    double FactFirstPointTime() const { return FFactFirstPointTime; }
    double Time_LeftScreen_Main() const { return FTimeFreq_LeftScr; }
    void SetTime_LeftScreen_Main(double v) { FTimeFreq_LeftScr = v; }
    double TimeFreq_ToDiv() const { return FTimeFreq_ToDiv; }
    void SetTimeFreq_ToDiv(double v) { FTimeFreq_ToDiv = v; }
    double Time_LeftScreen_Aux() const { return FTimeFreq_LeftScr * FSecToAux; }
    double ArgNaTchkMain() const { return FArgNaTchk_Main; }
    void SetArgNaTchkMain(double v) { FArgNaTchk_Main = v; }
    double ArgNaTchkAux() const { return FArgNaTchk_Main * FSecToAux; }
    double VoltNaDelenieAbs() const { return FVoltNaDelenie; }
    void SetVoltNaDelenieAbs(double v) { FVoltNaDelenie = v; }
    double Middle_Y_Value() const { return FMiddle_Y_Value; }
    void SetMiddle_Y_Value(double v) { FMiddle_Y_Value = v; }
    double VerticalPosition() const { return FVoltPosition; }
    void SetVerticalPosition(double v) { FVoltPosition = v; }
    bool MeasureIsOld() const { return FMeasureIsOld; }
    void SetMeasureIsOld(bool v) { FMeasureIsOld = v; }
    bool EyeIsOld() const { return FEyeIsOld; }
    void SetEyeIsOld(bool v) { FEyeIsOld = v; }
    double VerticalZoom() const { return FVerticalZoom; }
    void SetVerticalZoom(double v) { FVerticalZoom = v; }
    bool VertScale_is_Logarithmic() const { return FVertScale_is_Logarithmic; }
    void SetVertScale_is_Logarithmic(bool v) { FVertScale_is_Logarithmic = v; }
    double dB_Scale() const { return F_dB_Scale; }
    void SetdB_Scale(double v) { F_dB_Scale = v; }
    double dB_Offset() const { return F_dB_Offset; }
    void SetdB_Offset(double v) { F_dB_Offset = v; }
    double dB_Position() const { return F_dB_Position; }
    void SetdB_Position(double v) { F_dB_Position = v; }
    double ScalePhase() const { return FScalePhase; }
    void SetScalePhase(double v) { FScalePhase = v; }
    double PhaseOffset() const { return FPhaseOffset; }
    void SetPhaseOffset(double v) { FPhaseOffset = v; }
    double PhasePosition() const { return FPhasePosition; }
    void SetPhasePosition(double v) { FPhasePosition = v; }
    bool LogarithmicYScale() const { return IsModule() && FVertScale_is_Logarithmic; }
    int32_t PointsBeforeLeft() const { return FPointsBeforeLeft; }
    // The local date and time its acquisition started; invalid before one.
    QDateTime StartAcqTime() const { return AcqStampTime(FStartAcqMs); }
    void SetStartAcqTimeMs(qint64 ms) { FStartAcqMs = ms; }

    // The active vertical scale: phase, dB or units.
    double VoltByDivZoom() const;
    double SmartVertPosition() const;
    double SmartVertOffset() const;
    QString OsnEdinicaYZoom() const;
    // The vertical unit itself, bypassing the TDR/TDT unit.
    QString Get_Non_TDR_OsnEdinicaY() const { return FOsnEdinicaY; }
    void Set_Non_TDR_OsnEdinicaY(const QString& v) { FOsnEdinicaY = v; }

    // ---- horizontal conversions ----
    double GetMainTimeOf_PointOfSignal(double ps) const { return ps * FArgNaTchk_Main + FFactFirstPointTime; }
    double GetAuxTimeOf_PointOfSignal(double ps) const { return GetMainTimeOf_PointOfSignal(ps) * FSecToAux; }
    double GetPointOfSignal_for_MainTime(double Time) const { return (Time - FFactFirstPointTime) / FArgNaTchk_Main; }
    double GetPointOfSignal_for_AuxTime(double AuxTime) const { return GetPointOfSignal_for_MainTime(AuxTime * FAuxToSec); }
    double GetMainTimeOf_X_Quantum(double xm) const
    {
        return (xm / kXQuantaPerScreen * kXDivisions) * FTimeFreq_ToDiv + FTimeFreq_LeftScr;
    }
    double GetMainTimeOf_X_Marker_0_1(double xm) const { return (xm * kXDivisions) * FTimeFreq_ToDiv + FTimeFreq_LeftScr; }
    double GetAuxTimeOf_X_Quantum(double xm) const { return GetMainTimeOf_X_Quantum(xm) * FSecToAux; }
    double GetAuxTimeOf_X_Marker0_1(double xm) const { return GetMainTimeOf_X_Marker_0_1(xm) * FSecToAux; }
    double Get_X_QuantumOf_MainTime(double time) const
    {
        return (time - FTimeFreq_LeftScr) / FTimeFreq_ToDiv / kXDivisions * kXQuantaPerScreen;
    }
    double Get_X_QuantumOf_AuxTime(double AuxTime) const { return Get_X_QuantumOf_MainTime(AuxTime * FAuxToSec); }
    double GetPointOfSignal_for_X_Quantum(double xm) const { return GetPointOfSignal_for_MainTime(GetMainTimeOf_X_Quantum(xm)); }
    double GetPointOfSignal_for_X_Marker_0_1(double xm) const
    {
        return GetPointOfSignal_for_MainTime(GetMainTimeOf_X_Marker_0_1(xm));
    }
    double GetX_Quantum_for_PointOfSignal(double ps) const { return Get_X_QuantumOf_MainTime(GetMainTimeOf_PointOfSignal(ps)); }
    double GetAuxSec_Div_Without_Zoom() const { return FTimeFreq_ToDiv * FSecToAux; }

    // ---- vertical conversions ----
    double GetVoltOf_Y_MarkerZoom(double ym) const;
    double GetVoltOf_Y_MarkerZoom_0_1(double ym) const;
    // The absent value for an absent u; else clamped to +-2147483647.
    double Get_Y_MarkerOfVoltZoom(double u) const;
    double Get_Y_Marker_0_1_OfVoltZoom(double u) const;

    // ---- fields, in declaration order ----
    int FSignal;
    QString FSignalFullName;
    int32_t FKolPoints = 512;
    bool FSpectrum = false;
    TSpectrFormat FSpectrFormat = sfComplex;
    TSpectrScale FSpectrScale = csMagnitude;
    double FTimeFreq_LeftScr = 0;
    double FTimeFreq_ToDiv = 1e-6;
    QString FDimens_X_Main;
    QString FDimens_X_Auxiliary;
    double FArgNaTchk_Main = 1e-6;
    double FSecToAux = 1;
    double FAuxToSec = 1;
    QString FOsnEdinicaY;
    double FMiddle_Y_Value = 0;
    double FVoltPosition = 0;
    double FVoltNaDelenie = 0.5;
    double FVerticalZoom = 1;
    bool FVertScale_is_Logarithmic = false;
    double F_dB_Scale = 6, F_dB_Offset = 0, F_dB_Position = 0;
    double FScalePhase = 1, FPhaseOffset = 0, FPhasePosition = 0;
    bool FMeasureIsOld = false, FEyeIsOld = false;
    double FFirstPointTimeBeforeFFT = 0, FScreenLeftBeforeFFT = 0, FSecByDivBeforeFFT = 0;
    qint64 FStartAcqMs = kNoAcqStamp;
    int32_t FPointsBeforeLeft = 0;
    double FFactFirstPointTime = 0;

private:
    double ClampMarker(double v) const;
};

class TSignalObj : public TCustomSignalObj {
public:
    explicit TSignalObj(int Sn);

    void SetFactFirstPointTime(double Value) override;
    QString OsnEdinicaYAbs() const override;
    void CopySignalEtiketkaIntoMe(const TCustomSignalObj* aSource) override;
    void SetPointsBeforeLeft(int32_t Value) override;
    void SetSegmentedSignal(bool Value) override;
    bool SegmentedSignal() const override { return FSegmentedSignal; }
    void EraseSignal() override;
    double CalcVoltageZoomForTime(double Time) override;
    // Every real value becomes the absent value.
    void ClearAllPoints() override;
    void NewSegmentStartAcq(int Ind, double RT_s) override;

    // Label, then the points; a copy into a memory takes the source's status.
    void CopySignalIntoMe(const TCustomSignalObj* aSource);

    // Point access. A negative index counts as 0; for a segmented record the
    // index is relative to the current segment. GetReAbs applies the TDR/TDT
    // conversion and reports an index beyond the buffer by message and 0;
    // the others refuse such an index with ERangeError.
    double GetReAbs(int index) const;
    void SetReAbs(int index, double Value);
    double GetImAbs(int index) const;
    void SetImAbs(int index, double Value);
    double GetModulOf_PointOfSignalAbs(int ps) const;
    // The value as shown: magnitude (maybe dB), phase, real or imaginary part.
    double GetZoomPointValue(int XZooms) const;
    // The values as shown of points first .. first + count - 1 in place, when
    // they are the stored values themselves (a plain record, no TDR/TDT view,
    // no complex or logarithmic spectrum, every index inside the buffer): a
    // pointer into the record, which GetZoomPointValue would read point by
    // point. Null otherwise.
    const double* ShownValuesInPlace(int first, int count) const;
    // Buffer point i, or when absent the linear interpolation between its
    // nearest present neighbours; the absent value when there is none.
    double GetReAbs_LinInterp(int i) const;
    bool AllapointsPresent() const;
    void CalcMaxOfModul();
    double GetMaxModul() const { return FMaxModul; }
    // The largest modulus when the caller found it while computing the spectrum.
    void SetMaxModul(double v) { FMaxModul = v; }
    double* Ptr() { return FReVAW.data(); }
    const double* Ptr() const { return FReVAW.data(); }
    double* ImPtr() { return FImVAW.data(); }

    // ---- segments ----
    int32_t CurrentSegment() const { return FCurrentSegment; }
    void SetCurrentSegment(int32_t Value);
    int32_t NumberOfSegment() const { return FNumberOfSegment; }
    double GetCurrSegmentTriggerTime() const;
    int32_t CurrSegmentFirstIndex() const { return FCurrSegmentFirstIndex; }

    // ---- plain properties ----
    TWindowsOfFFT WindowFnc() const { return FWindowFnc; }
    void SetWindowFnc(TWindowsOfFFT v) { FWindowFnc = v; }
    double Epsilon() const { return FEpsilon; }
    void SetEpsilon(double v) { FEpsilon = v; }
    TTDRTDT_Vert_Scale TDRTDT_Vert_Scale() const { return FTDRTDT_Vert_Scale; }
    void SetTDRTDT_Vert_Scale(TTDRTDT_Vert_Scale v) { FTDRTDT_Vert_Scale = v; }
    double TDRTDT_AmplitudeWithPolarity() const { return FTDRTDT_AmplitudeWithPolarity; }
    void SetTDRTDT_AmplitudeWithPolarity(double v) { FTDRTDT_AmplitudeWithPolarity = v; }
    double TDRTDT_Zero() const { return FTDRTDT_Zero; }
    void SetTDRTDT_Zero(double v) { FTDRTDT_Zero = v; }
    int32_t TDRZone50OhmBegin() const { return FTDRZone50OhmBegin; }
    void SetTDRZone50OhmBegin(int32_t v) { FTDRZone50OhmBegin = v; }
    int32_t TDRZone50OhmEnd() const { return FTDRZone50OhmEnd; }
    void SetTDRZone50OhmEnd(int32_t v) { FTDRZone50OhmEnd = v; }
    bool TDRTDT_SuppressionVerticalScale() const { return FTDRTDTSuppressionVerticalScale; }
    void SetTDRTDT_SuppressionVerticalScale(bool v) { FTDRTDTSuppressionVerticalScale = v; }
    bool TDRTDT_SuppressZero_Gain_or_RhoOhm() const { return FTDRTDT_SuppressZero_Gain_or_RhoOhm; }
    void SetTDRTDT_SuppressZero_Gain_or_RhoOhm(bool v) { FTDRTDT_SuppressZero_Gain_or_RhoOhm = v; }
    double TDR_RefPlaneTime() const { return FTDR_RefPlaneTime; }
    void SetTDR_RefPlaneTime(double v) { FTDR_RefPlaneTime = v; }
    bool TDR_Normalization() const { return FTDR_Normalization; }
    void SetTDR_Normalization(bool v) { FTDR_Normalization = v; }

    // ---- fields, in declaration order ----
    std::vector<double> FReVAW;
    std::vector<double> FImVAW;
    std::vector<double> FSegmentRealFrstPntTimes;
    std::vector<double> FSegmentTriggerTimes;
    std::vector<int32_t> FSegmentPointsBeforeLeft;
    int32_t FCurrSegmentFirstIndex = 0;
    double FMaxModul = 0;
    TWindowsOfFFT FWindowFnc = wfRectang;
    double FEpsilon = 0;
    TTDRTDT_Vert_Scale FTDRTDT_Vert_Scale = tvsVAW;
    double FTDRTDT_AmplitudeWithPolarity = 0;
    double FTDRTDT_Zero = 0;
    mutable double FTDRTDT_CalculatedZero = kAbsentPoint;
    mutable double FTDRTDT_CalculatedReferVolt = kAbsentPoint;
    bool FTDRTDTSuppressionVerticalScale = false;
    bool FTDRTDT_SuppressZero_Gain_or_RhoOhm = false;
    mutable int32_t FTDRZone50OhmEnd = 0;
    mutable int32_t FTDRZone50OhmBegin = 0;
    double FTDR_RefPlaneTime = 0;
    bool FTDR_Normalization = false;
    bool FSegmentedSignal = false;
    int32_t FNumberOfSegment = 0;
    int32_t FCurrentSegment = -1;

private:
    // Buffer index of a point index, or -1 beyond the buffer.
    int BufferIndex(int index) const;
    int CheckedBufferIndex(int index) const;
    double TdrConvert(int index, double v) const;
    double MeanOfStored(int from, int to) const;
};

// ---- the signal table ------------------------------------------------------------
// Entries 0..11 hold the twelve signal objects, 13 the database object, 14..25
// the twelve again (the view of the waveform save code); 12 stays empty.
inline constexpr int kSignalTableSize = 26;

// Creates the twelve objects and gives the channels of the current model
// their defaults. The database object is installed by its own module.
void InitSignalObjects();
void FinalizeSignalObjects();
// Null outside the table or for an empty entry.
TCustomSignalObj* SignalObject(int index);
// The object of one of the twelve sources 0..11; ERangeError otherwise.
TSignalObj& SignalObj(int index);
void SetDatabaseSignalObject(TCustomSignalObj* object);

// Short and full names of the signals in the current language.
void SetSignalNames();
// The message key whose text makes the short name of signal 0..11 ("Ch",
// "Fn", "Mn"), and the short name the table's texts make now: features that
// make command words of the short names check them with it before the names
// are set.
QString SignalShortNameKey(int index);
QString SignalShortNameOfTexts(int index);
// 17 short names indexed by TSignalNameWithNone; entry 16 stays empty.
const QString& SignalShortName(int index);

// F1..F4 shown as a magnitude spectrum of an FFT operation, or a memory that
// holds a magnitude spectrum.
bool IsModulusSignal(int signal);
// The math functions tell whether function 0..3 computes an FFT.
using TFunctionQuery = bool (*)(int functionIndex);
void SetFftOperationQuery(TFunctionQuery query);

void CopySignalLabel(TCustomSignalObj* target, const TCustomSignalObj* source);
void CopySignalLabelByIndex(int target, int source);
void CopySignalData(TSignalObj* target, const TCustomSignalObj* source);
void CopySignalDataByIndex(int target, int source);
