#pragma once
// The channel autocalibration: with the internal calibrators and the
// trigger comparators it adjusts, per bandwidth row of the model, every
// channel's coarse and fine gain (B), branch gains (C), zero offset DAC (D),
// offset gain (E) and branch offsets (F), then each trigger input's zero
// code and level gain (H, I, J). A phase machine advanced by one step per
// completed acquisition.
//
// A run that fails or is cancelled reads the Vertical module back, so the
// constants from before the run stay in force.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "calibration/CalibrationProcedure.h"
#include "common/Statistics.h"

enum TAutocalChs_Phase {
    tacchDetectSignals,
    tacchGain,
    tacchBranchGains,
    tacchZero,
    tacchOffset,
    tacchBranchOffsets,
    tacchChangeBW,
    tacchTrigComparatCheck,
    tacchTriggerZero,
    tacchTriggerOffset,
    tacchError,
    tacchWait,
    tacchOk
};

struct TZeroPoint {
    std::array<int, 4> Code{};
    std::array<double, 4> Mean{};
};

class TAutocalChs : public TCalibrationWindow {
public:
    TAutocalChs();
    ~TAutocalChs() override;
    void FormShow();
    void Continue_Autocal_Chs();
    int Progress() const;

    bool FIgnoreOffset = false;
    TAutocalChs_Phase FPhase = tacchWait;
    std::array<TStat, 4> FStats;
    int FBand = 0;
    uint8_t FChsSet = 0;
    uint8_t FTrChsSet = 0;
    int FStep = 0;
    std::array<bool, 4> FGainGood{};
    double FGainPoints[2][4] = {};
    bool FBrGnInputPolar_is_Positive = false;
    int FBranchGainPass = 1;
    std::array<bool, 4> FBranchGainsGood{};
    std::array<std::array<TStat, 8>, 4> FBrStatsLo, FBrStatsHi;
    std::array<bool, 4> FZeroOffsetOK{};
    std::array<double, 4> FZeroTuningCoeff{};
    TZeroPoint FZeroPoints[3];
    std::array<bool, 4> FOffsetOK{};
    std::array<double, 4> FOffsetCorrCoeff{};
    bool FVisible = false;
    int FInputMoreTrigLevel_Val = 1;
    int FInputLessTrigLevel_Val = 0;
    std::array<bool, 5> CalibreTrigOKs{};
    bool FAutoCloseWhenOK = false;
    int FSavedTrigStyle = 0;

private:
    void SetPhase(TAutocalChs_Phase p);
    void AddPointsToStats();
    void ClearStats();
    void DetectSignals();
    void CalibreGain();
    bool AdjustChannelGain(int channel, double d);
    void CalibreBranchGains();
    int CorrectBranchGains();
    void CalibreZero();
    void CalibreOffset();
    void CalibreBranchOffsets();
    void ChangeBW();
    void CheckTrigComparatOutputs();
    void CalibreTriggerZero();
    void CalibreTriggerOffset();
    int FindComparatorSwitchCode(int input, int start);
    bool WalkToComparatorSwitch(int input, int from, int direction, int step, int sideValue, int& before,
                                int& after);
    int ReadComparator(int input);
    void Complete();
    void FinishCalibration(bool success);
    void AddBranchValues(std::array<std::array<TStat, 8>, 4>& stats);
    void ApplyPhaseParams(int points, double scale12, double scale34, double offset12, double offset34, bool vectors);
    QString TrueVoltageHint() const;
    double CalVoltage() const;
    double LastLevel = 0;
};

// The fine-reference and coarse-gain step for a measured gain d: the new
// coarse gain and fine value (63 - AdcRef); false when the fine value leaves
// 0..63.
bool ComputeChannelGainAdjust(int coarse, int adcRef, double d, int& newCoarse, double& f);

// Starts the procedure; Ask: question first (a control started it);
// AutoClose: the window closes by itself at the end (a remote command).
void RunChannelsAutocalibration(uint8_t Reason, bool Ask, bool AutoClose);
void StepChannelsAutocal();
bool ChannelsAutocalRunning();
TAutocalChs* AutocalChsWindow();
