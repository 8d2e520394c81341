#pragma once
// Every calibration and factory-adjustment value of the instrument as a
// handler of the command tree under "Flash:Vertical:", "Flash:TB:" and
// "Flash:Calibrat:", the change marks per module (calibration copy and
// factory copy), the action commands that start the automatic calibrations
// and the flash commands, and the service switches of the adjustment
// (calibrator voltage mode, common band, time-base phasing).
//
// A change of a constant marks its module and goes to the instrument's
// working copy at once (an integer query answered with the value the
// instrument accepted); with the demo instrument it goes to the demo's front
// end. "FLASH:" paths are neither undone nor written to setups.
#include <QString>

#include "framework/HandlerEnums.h"

inline const QString kFlashVertical = QStringLiteral("Flash:Vertical:");
inline const QString kFlashTB = QStringLiteral("Flash:TB:");
inline const QString kFlashCalibrat = QStringLiteral("Flash:Calibrat:");
inline const QString kFlashAll = QStringLiteral("Flash:All:");

// Per module: values changed since the last store or read, for the
// calibration copy (FChanges) and the factory copy (FChangeFactory). The
// marks enable and disable the "<prefix>CalWrite" and "AdjWrite" commands.
class TSmFlashChange {
public:
    bool GetChangeFactory(TCalAdjModuleWithAll m) const;
    bool GetChange(TCalAdjModuleWithAll m) const;
    void SetChange(TCalAdjModuleWithAll m, bool v);
    void SetChangeFactory(TCalAdjModuleWithAll m, bool v);
    void ClearAllChanges();

    bool FChanges[3] = {};
    bool FChangeFactory[3] = {};
};
TSmFlashChange& SmFlashChange();

// Registration (start-up) and per-instrument initialization.
void CreateCalibrationHandlers();
void InitCalibrationHandlers();
// Empty slots of the same kind, run right after them.
void CreateAdjustExtraHandlers();
void InitAdjustExtraHandlers();

// Marks a module changed: the factory mark while the Adjustment page is
// shown, else the calibration mark.
void MarkModuleChanged(TCalAdjModuleWithAll m);
void MarkTBCalibrationChanged();
bool IsAdjustmentPageShown();
// The module a flash path belongs to ("Flash:All:" gives camAll).
TCalAdjModuleWithAll GetFlashModuleOfPath(const QString& path);
QString FlashPrefixOfModule(TCalAdjModuleWithAll m);

// ---- firmware and hardware predicates used by the calibration --------------------
bool IsHardwareVersion2();
// "Interp:Delay" with FWHasInterpDelay, else "Future".
QString GetInterpDelayKey();

// ---- values ---------------------------------------------------------------------------
double GetCommonZeroTime();
double GetCalVoltage();
// The channel the adjustment works on ("SHADOW:Flash:Vertical:Channel").
int GetAdjustChannel();
void SetAdjustChannel(int channel);
// Every channel's band for adjustment (1 Full, 2 Middle, 3 Narrow).
void SetAllChannelsBandForced(int value);
// The eight branch gains and offsets of all three bands of the adjustment channel := 0.
void ResetBranchValues();
void SwitchAdjCalVoltOff();
void ApplyAdjCalVolt(bool on);
// "Flash:TB:Interp:LastAmplit" := amplitude and its share of the 100 % amplitude.
void ShowInterpLastAmplitude(int amplitude);
void RefreshInterpAmplitudeLabels();
// The close query's warning before the store question.
void WarnAdjustmentChangesLost();
// Sets the interpolator levels as the time-base calibration does.
void SetInterpLevelsFromCalibration(int low, int high);

// "FLASH:Calibr:AutocalResult": -1 running, 0 OK, 5 failed.
void SetAutocalResult(int value);
int GetAutocalResult();
