#pragma once
// The timebase solver: record length = sample rate x scale x 10 divisions.
// When one of the three is set or stepped it decides, by the user's two
// priorities, which of the others is kept and which gives way, snaps values
// onto the instrument's sampling grids and keeps all three inside the limits
// of the sampling mode in force.
#include <array>
#include <cstdint>

#include "framework/HandlerEnums.h"

enum TTB_Command { tcmndStepUp, tcmndStepDown, tcmndSet };
using TTB_ParamValues = std::array<double, 3>;  // indexed by TTB_Params

class TTimeBaseSolver {
public:
    TTimeBaseSolver();

    // Sets (tcmndSet) or steps one parameter; true when anything changed. A
    // user request (SwitcherOrCOM) also makes the new value the wanted one.
    bool DoCommand(TTB_Params PrTarget, bool SwitcherOrCOM, TTB_Command Command, bool Coarse, double Value);
    void SetPriory(TTB_Params FirstPr, TTB_Params SecondPr);
    void SetFixValuesForAllParameters();
    // A priority the solver could not honour.
    bool GetParamIsPriorRedYellow(TTB_Params Param) const;
    // Restores a whole state without recalculation.
    void SetSamplingModeParameters(TSamplingModeSelector sms, TTBSmplMode sm, uint32_t aMaxSignalLen);
    void SetSmplModeSelectorFromSwither(TSamplingModeSelector sms);
    TSamplingModeSelector GetSmplModeSelector() const { return FSamplModeSelector; }
    TTBSmplMode GetCurrentSamplingMode() const { return FCurrentSamplingMode; }
    double GetNearResolution(double inRes) const;
    bool ChangeLimitsAndRecalcParameters();
    bool CheckSolverSvjaznostj() const;

    double GetMinParamValue(TTB_Params Param) const { return FLowParamLimits[Param]; }
    double GetMaxParamValue(TTB_Params Param) const { return FHighParamLimits[Param]; }
    double GetMidParamValue(TTB_Params Param) const;
    double GetParamValue(TTB_Params Param) const { return FParams[Param]; }
    double GetTbVar(TTB_Params Param) const;
    void SetTbVar(TTB_Params Param, double Value);
    uint32_t MaxSignalLen_NonRoll() const { return FMaxSignalLenForNonRoll; }
    void SetMaxSignalLen_NonRoll(uint32_t Value);

    TTB_Params FirstPriory() const { return FFirstPriory; }
    TTB_Params SecondPriory() const { return FSecondPriory; }
    double FixParam(TTB_Params Param) const { return FFixParams[Param]; }

private:
    TTB_Params PartnerOf(TTB_Params target) const;
    static TTB_Params ThirdOf(TTB_Params a, TTB_Params b) { return TTB_Params(3 - int(a) - int(b)); }
    static double Derive(TTB_Params p, const TTB_ParamValues& v);
    bool ClampToLimits(TTB_Params p, double& v) const;
    bool SnapToGrid(TTB_Params p, double& v) const;
    // Clamps and snaps; true when the value moved by more than 1e-4 percent.
    bool ClampSnap(TTB_Params p, double& v) const;
    void UpdateParamLimits();
    TTBSmplMode ModeForScale(double scale) const;
    void SetMode(TTBSmplMode m, bool recalc);
    void SetSelector(TSamplingModeSelector sms, bool recalc);
    void RecalcFromPriorities();
    double WantedOf(TTB_Params p) const;
    // Stepping and setting; each leaves FParams consistent or unchanged.
    bool SetValue(TTB_Params target, double value);
    bool StepRecLen(bool up, bool coarse);
    bool StepSmplRate(bool up, bool coarse);
    bool StepScale(bool up, bool coarse);
    bool CoarseScaleStep(bool up, TTB_Params partner);
    bool FineScaleStepRatePartner(bool up, double oldScale);
    bool FineScaleStepLenPartner(bool up, double oldScale);
    // One sample-period table entry longer or shorter in the current mode.
    double StepPeriod(double period, bool longer) const;
    bool CanMove(TTB_Params p, bool up) const;
    void FinishTarget(TTB_ParamValues& w, TTB_Params target, TTB_Params partner, bool clampPartner,
                      bool partnerFromFix);

    TSamplingModeSelector FSamplModeSelector = smsRealTime;
    TTB_Params FSecondPriory = ttbpRecLen;
    TTB_Params FFirstPriory = ttbpScale;
    TTB_ParamValues FParams{};
    TTB_ParamValues FFixParams{};
    TTB_ParamValues FLowParamLimits{};
    TTB_ParamValues FHighParamLimits{};
    TTBSmplMode FCurrentSamplingMode = smsRealTime;
    uint32_t FMaxSignalLenForNonRoll = 62500;
};

// ---- table utilities ----
// Position of x in an ascending table: the index of an equal entry (within
// 1e-6 percent), k + 0.5 between entries k and k + 1, -1 below, 55555 above.
double TableIndexOf(const uint32_t* table, int lastIndex, double x);
double GetRTSamplePeriodOfIndex(int Index);
int GetDecimationIndexOfPeriod(double Period);
int GetMaxDecimationIndex();
double NextRTTablePeriod(bool AtOrAbove, double Period);
double GetMaxETSampleRate();
// Whether a decimation (period / 2 ns) lies on the real-time grid.
bool IsRealTimeDecimation(double decimation);
