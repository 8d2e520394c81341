/*
 * Connects the calibration feature to the lower layers, which reach it through hooks filled once
 * by InstallCalibrationHooks. Through these hooks the acquisition asks for interpolator limits,
 * channel and trigger zero times and the time table correction, and hands control to the running
 * calibration steps after an acquisition. The answers are computed from the shared CalState
 * values, which a flash read brings up to date through the handlers of the constants. While
 * TBCalRunning is set, the corrections are 0, so that the time-base calibration measures
 * uncorrected times. At program end, FinalizeCalibration closes the procedures before it frees
 * their windows.
 */
#include "calibration/CalibrationServices.h"

#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/HandOver.h"
#include "acquisition/TimebaseSolver.h"
#include "calibration/AutocalADC.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationProcedure.h"
#include "calibration/CalibrationSchedule.h"
#include "calibration/OEConverter.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationState.h"
#include "calibration/FlashStorage.h"
#include "calibration/InterpolAutoAdjust.h"
#include "calibration/TimeTable.h"
#include "framework/CommandTree.h"
#include "platform/Errors.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"

void ReadAllCalibrationFromFlash()
{
    // Counted before the tree is tested, so a call made while no command tree exists counts as
    // well.
    ++CalState().FlashReads;
    if (RootTreeSpider) ReadCalibration(camAll, kCopyCalibre);
}

int CalibrationReadCount() { return CalState().FlashReads; }

namespace {

// Starts the time-base calibration by itself when an instrument is present and the query below
// answers off. The frame and fast random settings are sent first, so that the run begins with them
// in place.
void CheckTBCalibrationNeededNow()
{
    if (!CalibrationInstrumentPresent()) return;
    if (CalQueryOnOff(QStringLiteral("TB:DEFECTIS"))) return;
    SendFrameIpDisable(false);
    SendFastRandomEnable(IsFastRandomEnabled());
    SendFastRandomWithSegment(GetTBScale() < 2e-10);
    // The host may not have set this callback; that counts as an unchecked menu, and the second
    // argument below is then true.
    const bool adjustment = CalibrationHost().AdjustmentMenuChecked && CalibrationHost().AdjustmentMenuChecked();
    RunTBAutocalibration(1, !adjustment, true);
}

} // namespace

bool IsTBCalibrationRunning() { return CalState().TBCalRunning; }

bool IsInterpAmplitudePlausible(double low, double high)
{
    const double full = CalState().Amplitude100;
    const double d = high - low;
    constexpr double kTolerance = 1e-12;
    // With the default amplitude of 40000 the accepted span is 38400 to 41600, both ends included.
    // The tiny tolerance keeps rounding in the products from refusing a value exactly on a limit.
    return d >= 0.96 * full * (1 - kTolerance) && d <= 1.04 * full * (1 + kTolerance);
}

namespace {

// Feeds the code to the statistics, then returns the measured limits if automatic adjustment is on
// and enough codes were gathered, otherwise the stored levels. During a time-base calibration
// without automatic adjustment the codes are gathered but the stored levels are still returned.
void CalibratedInterpolatorLimits(uint16_t code, double& low, double& high)
{
    const bool autoAdjust = GetInterpAutoAdjust();
    TInterpolAutoAdjust& stats = InterpolAutoAdjust();
    if (autoAdjust || CalState().TBCalRunning) stats.AddValue(code, 1);
    if (autoAdjust && stats.StatisticsReady()) {
        low = stats.FLowIPCode;
        high = stats.FHighIPCode;
        ShowInterpLastAmplitude(int(high - low));
        // Stored only when plausible and different as whole numbers, so an unchanged pair does not
        // set the levels again with the next code.
        if (IsInterpAmplitudePlausible(low, high) && (int(low) != GetInterpLowLevel() || int(high) != GetInterpHighLevel()))
            SetInterpLevelsFromCalibration(int(low), int(high));
        return;
    }
    low = GetInterpLowLevel();
    high = GetInterpHighLevel();
}

void InterpolatorSignalEndedNow() { InterpolAutoAdjust().EndOfSignal(); }

double CalibratedChannelZeroTime(int channel)
{
    const TCalibrationState& s = CalState();
    if (s.TBCalRunning || channel < 0 || channel > 3) return 0;
    // Example for the first hardware version: 50 ps own, 1000 ps common, -20 ps table correction
    // and 10 ps for band 1 give 1040 ps. Band 0 adds nothing, and version 2 leaves out the own
    // part.
    double t = (IsHardwareVersion2() ? 0 : s.OldTime0[channel]) + s.CommonZero + TimeTableCorrection();
    const int band = GetChannelBand(channel);
    if (band == 1) t += s.DTimeMid;
    else if (band == 2) t += s.DTimeNarr;
    return t;
}

// The index counts from 1, so inputs 1..4 map to TrigZero[0..3].
double CalibratedTriggerZeroTime(int index)
{
    KASSERT(index >= 1 && index <= 4, QStringLiteral("GetTriggerZeroTime: bad index"));
    if (CalState().TBCalRunning) return 0;
    return CalState().TrigZero[index - 1];
}

} // namespace

double GetChannelOldTime0(int channel)
{
    return channel >= 0 && channel < 4 ? CalState().OldTime0[channel] : 0.0;
}

namespace {

void UpdateTimeTableCorrectionNow()
{
    double correction = 0;
    if (!CalState().TBCalRunning) {
        // Index -1 means that no table step applies, and the correction then becomes 0.
        int index = -1;
        if (IsRealTimeSampling()) {
            const double rate = GetSampleRateOrRTBase();
            if (rate > 0) index = GetDecimationIndexOfPeriod(1 / rate);
        } else if (IsRandomSampling()) {
            index = 0;
        }
        const TTimeTable2by& t = ActiveTimeTable();
        // The sign is turned because the result is added to the channel zero time: an entry of 3
        // ps gives -3 ps. Steps at or beyond StepsCount were not loaded and give no correction.
        if (index >= 0 && index <= 34 && index < t.StepsCount) correction = -t.TimTbl[size_t(index)];
    }
    SetTimeTableCorrection(correction);
}

} // namespace

void InstallCalibrationHooks()
{
    ReadAllCalibrationFromFlashHook.Set(&ReadAllCalibrationFromFlash);
    ReadInterpolatorLimitsHook.Set(&CalibratedInterpolatorLimits);
    InterpolatorSignalEndedHook.Set(&InterpolatorSignalEndedNow);
    ChannelZeroTimeHook.Set(&CalibratedChannelZeroTime);
    TriggerZeroTimeHook.Set(&CalibratedTriggerZeroTime);
    UpdateTimeTableCorrectionHook.Set(&UpdateTimeTableCorrectionNow);
    CheckTBCalibrationNeededHook.Set(&CheckTBCalibrationNeededNow);
    RestartCalibrationScheduleTimerHook.Set(&StartAutoCalTimer);
    // The running procedures' steps after every acquisition, in their order.
    AcqHandOverSteps.Fill("AdcBranchCalibration", [](bool) { StepADCAutocal(); });
    AcqHandOverSteps.Fill("ChannelCalibration", [](bool) { StepChannelsAutocal(); });
    AcqHandOverSteps.Fill("TimebaseCalibration", [](bool) { StepTBAutocal(); });
    AcqHandOverSteps.Fill("OECalibration", [](bool) { StepOEAutocal(); });
    AcqIdleRefreshSteps.Fill("LanguageChange", &LanguageChangeRefreshStep);
    AcqIdleRefreshSteps.Fill("Calibration", [] { CalibrationRefreshStep(RefreshPassInsideHandOver()); });
}

bool CalibrationProcedureOpen() { return IsProcedureRunning() || IsCalibrationProcedureRunning(); }

void CancelCalibrationProcedures()
{
    // Emptied before the windows close, so that no waiting calibration is left to start after the
    // cancelled one.
    ClearCalibrationQueue();
    for (TCalibrationWindow* w : {static_cast<TCalibrationWindow*>(AutocalTBWindow()),
                                  static_cast<TCalibrationWindow*>(AutocalChsWindow()),
                                  static_cast<TCalibrationWindow*>(AutocalADCWindow())})
        if (w && !w->Closing()) w->CloseNow(2);
}

void FinalizeCalibration()
{
    // Has to come first: it still uses the window pointers that the next call frees.
    CancelCalibrationProcedures();
    FinalizeCalibrationWindows();
    StopAutoCalTimer();
}

QChar GetGSSGeneratorLetter(int index)
{
    return index >= 0 && index <= 4 ? QChar(u'A' + index) : QChar(u'A');
}
