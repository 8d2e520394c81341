#pragma once
// The timebase as one object of the command tree: it owns the solver, shows
// its three parameters through three editors without values of their own,
// records the whole timebase state as one text for undo and setups, and
// calls the timebase feature's change actions after every change.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "acquisition/TimebaseSolver.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"

class TTimeBaser;
class TIntEditApplHandler;
class TRadioSwApplHandler;

// The timebase handlers of the current command tree (all null while none is
// registered), kept by CreateTimeBaserHandlers and CreateTBHandlers.
struct TTimebaseHandlers {
    int Generation = -1;
    TRadioSwApplHandler* SampleMode = nullptr;  // "INSTR:TimeBase:SampleModeSet"
    TAppleHandler* ScaleT = nullptr;            // "INSTR:TimeBase:ScaleT"
    TRadioSwApplHandler* Units = nullptr;       // "TB:Units"
    TRadioSwApplHandler* BitRate = nullptr;     // "TB:BitRate"
    // The scale in the horizontal units 1 bits, 2 metres, 3 feet, 4 inches
    // ("TB:BitScale", "TB:ScaleMetre", "TB:ScaleFoot", "TB:ScaleInch"); 0 unused.
    TDoubleEditApplHandler* UnitScale[5] = {};
    TIntEditApplHandler* StopBit = nullptr;
    TRadioSwApplHandler* Primary = nullptr;     // "TB:Priority:Primary"
    TRadioSwApplHandler* Secondary = nullptr;   // "TB:Priority:Secondary"
    TLabelApplHandler* Resolution = nullptr;    // "SHADOW:TBRes"
    TLabelApplHandler* Duration = nullptr;      // "SHADOW:TBDur"
    TRadioSwApplHandler* DelayMode = nullptr;   // "NOGPIB:TbTrPosDel"
    TDoubleEditApplHandler* TrigPos = nullptr;  // "TB:TrigPos"
    TDoubleEditApplHandler* Delay = nullptr;    // "TB:Delay"
};
// The accessor forgets the handlers of a tree that is gone; a registration
// routine takes the struct it returns and fills its own fields.
TTimebaseHandlers& TimebaseHandlers();

enum TNumberOfChannels { noch1, noch2, noch3_4 };
using TTB_OneParamChange = void (*)(TTimeBaser* TBaser, double Val, double OldVal);
using TTB_SmplMdChange = void (*)(TTimeBaser* TBaser, TTBSmplMode SmplMd, TTBSmplMode OldSmplMd);
using TTB_Change = void (*)(TTimeBaser* TBaser, double SmplRate, double RecordLen, double Scale, double OldSmplRate,
                            double OldRecordLen, double OldScale);

struct TParamProperty {
    double Atom;
    QString Dimens;
};

class TTimeBaser : public TApplComplexObjHandler {
public:
    TTimeBaser();
    ~TTimeBaser() override;

    // Seconds per division of the timebase in force.
    static double GetScale();
    int GetRecLen() const;
    double GetSampleRate() const;
    double GetResolution() const;
    double GetScaleValue() const;
    TTBSmplMode GetSamplingMode() const;
    TSamplingModeSelector GetSelector() const;
    double GetNearResolution(double inRes) const;
    // The solver's consistency; a failure raises the assertion.
    bool CheckSvjaznostj() const;

    void SetPriority(TTB_Params Fi, TTB_Params Se);
    void SetFixValuesForAllParameters();
    void SetTBFromProgram(TTBSmplMode aSamplMode, double nSampleRate, double nRecLen,
                          TSamplingModeSelector aSmplModeSelector, int aMaxSignalLen);
    void SetSmplingModeSelectorFromSwitherOrProgram(TSamplingModeSelector aSmplModeSelector, bool SwitcherOrGPIB);
    void ChangeLimitsAndRecalcParams();
    void CallAllHandlersOnChangWhenPostInit();
    void StoreFirstParamsAsOld();
    // A program request on one parameter; notified with undo when it changed.
    bool ProgramCommand(TTB_Params Param, TTB_Command Command, double Value);

    // Editor callbacks.
    void DirectValue(TTB_Params Param, double Value);
    void EditCommand(TTB_Params Param, TEditCommandToBoss ecb, bool FromRepeat);
    QString ValueText(TTB_Params Param) const;
    double ProgressPercent(TTB_Params Param) const;

    TPseudo_EditApplHandler* PseudoHandler(TTB_Params p) const { return FPseudoHandler[p]; }
    void SetPseudoHandler(TTB_Params p, TPseudo_EditApplHandler* h) { FPseudoHandler[p] = h; }
    void SetAfrerTbParamChange(TTB_Params p, TTB_OneParamChange proc) { FAfrerParamChange[p] = proc; }
    TTB_OneParamChange AfrerOneParamChange(TTB_Params p) const { return FAfrerParamChange[p]; }
    void SetAfrerSmplrModeChange(TTB_SmplMdChange proc) { FAfrerSmplrModeChange = proc; }
    void SetAfrer_Status_Change(TTB_Change proc) { FAfrer_Status_Change = proc; }

    TNumberOfChannels NumberOfChannels() const;
    void SetNumberOfChannels(TNumberOfChannels Value);
    QString TBVal_UndoString() const;
    void SetTBVal_UndoString(const QString& Text);

    const TTimeBaseSolver& Solver() const { return *FTB_Solver; }
    // Whether the change being notified came from a control or a remote command.
    bool LastChangeByOperator() const { return FLastChangeByOperator; }
    void SetLastChangeByOperator(bool v) { FLastChangeByOperator = v; }

protected:
    void ControlState(QString& s, bool UndoSetup, bool WriteMode) override;

private:
    void NotifyChange(bool recordUndo, bool fromControl, bool postInit);
    void RefreshColors();

    std::unique_ptr<TTimeBaseSolver> FTB_Solver;
    std::array<TPseudo_EditApplHandler*, 3> FPseudoHandler{};
    std::array<TParamProperty, 3> FParamProp;
    int FOldMaxSignalLen = 0;
    TSamplingModeSelector FOldSmplModeSelector = smsFullAuto;
    TTBSmplMode FOldSamplingMode = smsRandom;
    TTB_ParamValues FOldValues{};
    TTB_Change FAfrer_Status_Change = nullptr;
    std::array<TTB_OneParamChange, 3> FAfrerParamChange{};
    TTB_SmplMdChange FAfrerSmplrModeChange = nullptr;
    bool FLastChangeByOperator = false;
};

// The instance in force: the one registered in the command tree, or, while
// none is, a process-wide stand-alone one. The change actions are the
// timebase commands' (acquisition/TimebaseCommands.h installs them).
TTimeBaser& TimeBaser();
// Whether a timebase object is registered in the command tree.
bool TimeBaserRegistered();
// The limits and steps of the "TB:Delay" editor for the scale in force.
void RefreshTBDelayLimits();

void CreateTimeBaser();
void CreateTimeBaserHandlers();
void RefreshTimeBaser();
// Program requests.
void SetTBRecLen(double Points);
void SetTBResolution(double Seconds);
void SetSampleModeSelector(TSamplingModeSelector Selector);
bool SetTBLenScale(double RecLen, double Scale);
QString GetTBSetMessage();
void FixAllTBParameters();

// Sets the scale as a program request; the timebase's consistency check.
bool SetTBScale(double secondsPerDiv);
// Tells the timebase how many channels are acquired (1, 2, else 3 or 4).
void SetTBNumberOfChannels(int count);
int TBNumberOfChannels();
// Forces a timebase: selector (0 real time, 1 random, 2 roll, 3 automatic),
// record length and resolution in seconds per point. False when a value did
// not come out as asked; GetTBSetMessage tells which.
bool SetTBModeLenResolution(int selector, int32_t length, double resolution);

// Sampling mode in force: 0 real time, 1 random equivalent time, 2 roll.
int GetSamplingMode();
bool IsRealTimeSampling();
bool IsRandomSampling();
bool IsRollSampling();
bool IsNotRollSampling();
// "TB:TrigPos" in percent as the timebase commands' change actions last set it
// (acquisition/TimebaseCommands.h keeps the setting; 50 until they register):
// it stands on this floor so that the stream, below the commands, reads it.
double& TrigPosPercentSetting();
// The trigger position in percent, 0 in roll, and the time of the record's
// first point relative to the trigger, -TrigPos / 100 x scale x 10.
double GetTrigPosPercent();
double GetTrigTimeOffset();
// Record length in points; time per point (resolution) in seconds; the
// timebase sample rate is its inverse. In random sampling the instrument
// samples every 2 ns (GetSampleRateOrRTBase) and the record interleaves
// GetRandomInterleaveFactor passes.
int32_t GetTBRecLen();
double GetTimePerPoint();
double GetTBSampleRate();
double GetSampleRateOrRTBase();
double GetTBScale();
double GetTBScaleSec();
