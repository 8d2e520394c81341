#include "calibration/CalibrationServices.h"

#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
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

bool (*OnInterpolatorWindowResend)() = nullptr;

void ReadAllCalibrationFromFlash()
{
    ++CalState().FlashReads;
    if (RootTreeSpider) ReadCalibration(camAll, kCopyCalibre);
}

int CalibrationReadCount() { return CalState().FlashReads; }

void CheckTBCalibrationNeeded()
{
    if (!CalibrationInstrumentPresent()) return;
    if (CalQueryOnOff(QStringLiteral("TB:DEFECTIS"))) return;
    SendFrameIpDisable(false);
    SendFastRandomEnable(IsFastRandomEnabled());
    SendFastRandomWithSegment(GetTBScale() < 2e-10);
    const bool adjustment = CalibrationHost().AdjustmentMenuChecked && CalibrationHost().AdjustmentMenuChecked();
    RunTBAutocalibration(1, !adjustment, true);
}

uint32_t GetInstrumentFeatureWord() { return CalState().FeatureWord; }
void SetInstrumentFeatureWord(uint32_t value) { CalState().FeatureWord = value; }
uint32_t GetFeatureValue() { return CalState().FeatureValue; }
void SetFeatureValue(uint32_t value) { CalState().FeatureValue = value; }
bool FastRandomFeatureMark() { return CalState().FastRandomMark; }
void SetFastRandomFeatureMark(bool value) { CalState().FastRandomMark = value; }
bool InstallLowJitterSetting() { return CalState().InstallLowJitter; }
void SetInstallLowJitterSetting(bool value) { CalState().InstallLowJitter = value; }
bool InstallCdrSetting() { return CalState().InstallCdr; }
void SetInstallCdrSetting(bool value) { CalState().InstallCdr = value; }

int GetInterpLowLevel() { return CalState().InterpLow; }
int GetInterpHighLevel() { return CalState().InterpHigh; }

void SetInterpLevels(int low, int high)
{
    if (CalHandler(kFlashTB + QStringLiteral("Interp:LowLvl"))) {
        SetInterpLevelsFromCalibration(low, high);
        return;
    }
    CalState().InterpLow = low;
    CalState().InterpHigh = high;
}

bool GetInterpInversion() { return CalState().InterpInversion; }
bool GetInterpAutoAdjust() { return CalState().InterpAutoAdjust; }
bool IsTBCalibrationRunning() { return CalState().TBCalRunning; }

bool IsInterpAmplitudePlausible(double low, double high)
{
    const double full = CalState().Amplitude100;
    const double d = high - low;
    constexpr double kTolerance = 1e-12;
    return d >= 0.96 * full * (1 - kTolerance) && d <= 1.04 * full * (1 + kTolerance);
}

void ReadInterpolatorLimits(uint16_t code, double& low, double& high)
{
    TCalibrationState& s = CalState();
    TInterpolAutoAdjust& stats = InterpolAutoAdjust();
    if (s.InterpAutoAdjust || s.TBCalRunning) stats.AddValue(code, 1);
    if (s.InterpAutoAdjust && stats.StatisticsReady()) {
        low = stats.FLowIPCode;
        high = stats.FHighIPCode;
        ShowInterpLastAmplitude(int(high - low));
        if (IsInterpAmplitudePlausible(low, high) && (int(low) != s.InterpLow || int(high) != s.InterpHigh))
            SetInterpLevels(int(low), int(high));
        return;
    }
    low = s.InterpLow;
    high = s.InterpHigh;
}

void InterpolatorSignalEnded() { InterpolAutoAdjust().EndOfSignal(); }

double GetChannelZeroTime(int channel)
{
    const TCalibrationState& s = CalState();
    if (s.TBCalRunning || channel < 0 || channel > 3) return 0;
    double t = (IsHardwareVersion2() ? 0 : s.OldTime0[channel]) + s.CommonZero + TimeTableCorrection();
    const int band = GetChannelBand(channel);
    if (band == 1) t += s.DTimeMid;
    else if (band == 2) t += s.DTimeNarr;
    return t;
}

double GetTriggerZeroTime(int index)
{
    KASSERT(index >= 1 && index <= 4, QStringLiteral("GetTriggerZeroTime: bad index"));
    if (CalState().TBCalRunning) return 0;
    return CalState().TrigZero[index - 1];
}

double GetChannelOldTime0(int channel)
{
    return channel >= 0 && channel < 4 ? CalState().OldTime0[channel] : 0.0;
}

void UpdateTimeTableCorrection()
{
    double correction = 0;
    if (!CalState().TBCalRunning) {
        int index = -1;
        if (IsRealTimeSampling()) {
            const double rate = GetSampleRateOrRTBase();
            if (rate > 0) index = GetDecimationIndexOfPeriod(1 / rate);
        } else if (IsRandomSampling()) {
            index = 0;
        }
        const TTimeTable2by& t = ActiveTimeTable();
        if (index >= 0 && index <= 34 && index < t.StepsCount) correction = -t.TimTbl[size_t(index)];
    }
    SetTimeTableCorrection(correction);
}

void CalibrationHandOverSteps()
{
    StepADCAutocal();
    StepChannelsAutocal();
    StepTBAutocal();
    StepOEAutocal();
}

void CalibrationRefreshPass(bool inside) { CalibrationRefreshStep(inside); }

bool CalibrationProcedureOpen() { return IsProcedureRunning() || IsCalibrationProcedureRunning(); }

void RestartCalibrationScheduleTimer() { StartAutoCalTimer(); }

void CancelCalibrationProcedures()
{
    ClearCalibrationQueue();
    for (TCalibrationWindow* w : {static_cast<TCalibrationWindow*>(AutocalTBWindow()),
                                  static_cast<TCalibrationWindow*>(AutocalChsWindow()),
                                  static_cast<TCalibrationWindow*>(AutocalADCWindow())})
        if (w && !w->Closing()) w->CloseNow(2);
}

void FinalizeCalibration()
{
    CancelCalibrationProcedures();
    FinalizeCalibrationWindows();
    StopAutoCalTimer();
}

QChar GetGSSGeneratorLetter(int index)
{
    return index >= 0 && index <= 4 ? QChar(u'A' + index) : QChar(u'A');
}
