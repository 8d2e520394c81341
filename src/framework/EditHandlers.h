#pragma once
// Numeric settings: values kept inside limits, rounded to an atom, stepped
// along a coarse and a fine step mode, written with engineering prefixes and a
// unit. Editor controls reach them only through TProtoEditApplHandler, so a
// pseudo editor can forward the same interface to an owner with its own value.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/EngNumber.h"
#include "framework/Handlers.h"

enum TAStepMode {
    tasmNone, tasmValueAbs, tasmValueRel, tasmAccurasy, tasm12510, tasm3456810, tasm24816,
    tasmBy2Times, tasm6101520, tasmNewScale
};
enum TACoarseFine { tacfCoarse, tacfFine };
enum TAMinMidMax { ammmMin, ammmMid, ammmMax, ammmNone };
enum TAEditHandlerChangingCommand {
    ehIncreaseCoarse, ehDecreaseCoarse, ehIncreaseFine, ehDecreaseFine, ehRepeat, ehStop,
    ehIncreaseFineStep, ehInitFineStep
};
enum TEditProgressType { teptUndefined, teptPositive, teptNegative, teptBipolar };
enum TIncrementType { itVertical, itHorizontal, itVoltScale, itTimeScale };
enum TCalcChange { cchNoCalc, cchFromCalc, cchAfterCalcOK, cchAfterCalcCancel };
enum TAChangeEditCommand { acecDirect, acecIncrement, acecDecrement };
enum TEditCommandToBoss { ecbIncCoarse, ecbDecCoarse, ecbIncFine, ecbDecFine, ecbMin, ecbMid, ecbMax };

// Display and query text of a value.
using TAFuncVarToStr = QString (*)(double V, TAppleHandler* AHndl);
// Adjusts a value typed by the user or given by a remote command.
using TAFuncReturnValue = void (*)(double& V, TAppleHandler* AHndl);
// Replaces a value by an allowed one, or performs a step itself (answers True then).
using TAFuncUnicalValues = bool (*)(TWhoChangedVariable WhoChanged, double& V, TACoarseFine CoarseFine,
                                    bool increase, bool DirectEnter);

// A numeric setting, described field by field for
// TRootTreeSpider::AddNumericSetting; its handler keeps the description
// (TEditApplHandler::Setting). Fields left out keep the defaults below; Path,
// Initial, Digits and the limits are always given. Settings that share most
// fields copy one preset description and amend it. For example:
//
//   r->AddNumericSetting({.Path = p + QStringLiteral("Amplitude"), .Initial = 0.6, .Unit = QStringLiteral("V"),
//                         .Digits = 4, .Min = 0.01, .Mid = 1, .Max = 2 * M, .CoarseMode = tasmValueAbs,
//                         .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 0.0005,
//                         .AfterChange = &AmplitudeAction});
//
// Every field has a default (the empty texts too, written {}), so that a
// description that leaves fields out needs no exception from the
// missing-field warning.
struct TNumericSetting {
    // The command path, ':'-separated tokens (section "add a command" of the guide).
    QString Path{};
    // The display name of the handler.
    QString Name = QStringLiteral("?");
    // The value the handler holds from the start, stored without the change protocol.
    double Initial = 0;
    // The unit written after the value ("V", "s", "Hz"; empty for a bare count).
    QString Unit{};
    // Which engineering prefixes the value text may use: none, the small ones
    // (m, µ, n, p, f) for values below 1, the large ones (k, M, G, T) from 1
    // up, or both.
    TAMegaMicro MegaMicro = ammNone;
    // Significant digits of the value text; 0 writes the value in full.
    int Digits = 4;
    // The limits: a value is held to [Min, Max]. Mid is the middle (default)
    // value, set by the argument "MID" and the editor's middle key and "Mid"
    // menu item (held to the limits); the middle key shows its "D" only when
    // Mid is not 0.
    double Min = 0;
    double Mid = 0;
    double Max = 0;
    // The coarse step (the editor's large step, the knob) and the fine step:
    // a mode (tasmValueAbs to the next multiple of the step, tasmValueRel the
    // value plus the step, tasmAccurasy a share of the value rounded to
    // 1-2-5, tasm12510 / tasm3456810 / tasm24816 / tasm6101520 / tasmNewScale
    // the next value of a table, tasmBy2Times twice the value, tasmNone no
    // such step) and its size where the mode needs one.
    TAStepMode CoarseMode = tasmNone;
    double CoarseStep = 0;
    TAStepMode FineMode = tasmNone;
    double FineStep = 0;
    // The atom: every value is rounded to a multiple of it. 0 derives it:
    // half the fine step; without a fine step, half the coarse step of
    // tasmValueAbs and tasmValueRel, or the Feature for the other modes.
    // Whole numbers always use 1 and leave this 0.
    double Atom = 0;
    // The Feature: the half-width of a band around zero that the steps treat
    // apart (a coarse step coming from further out stops at its edge, inside
    // it the fine step is used). 0 for none. Must exceed the atom.
    double Feature = 0;
    // The arrows on the bound editor's step buttons: up and down, left and
    // right, or the volt-scale and time-scale pictures.
    TIncrementType Increment = itVertical;
    // The signals whose colour the bound controls take (GetSourceColorBits).
    std::uint64_t SourceBits = 0;
    // Runs after every change of the value, whatever caused it (control,
    // remote command, setup replay, undo, program), and before it.
    TApplChangeProc AfterChange = nullptr;
    TApplChangeProc BeforeChange = nullptr;
    // The value's display and query text, in place of the number with prefix and unit.
    TAFuncVarToStr ToText = nullptr;
    // Adjusts a value typed in a control or sent by a remote client before it
    // is stored (not one replayed from a setup or undo).
    TAFuncReturnValue AdjustTyped = nullptr;
    // Initial, or Mid, lies outside [Min, Max] on purpose: the value is held
    // to the limits only by its first change, the middle by the middle key.
    // Registering any other start outside the limits is a programming error.
    bool InitialOutsideLimits = false;
    bool MidOutsideLimits = false;
};

// The abstract editor interface of the bound editor controls.
class TProtoEditApplHandler : public TAppleHandler {
public:
    using TAppleHandler::TAppleHandler;

    virtual bool GetMiddleD() = 0;
    virtual double GetYSpeed() = 0;
    virtual bool WithoutFineStep() = 0;
    virtual void MakeMinMidMaxValueFormSwitcher(TAMinMidMax mmm) = 0;
    virtual QString GetStringOfResult(bool UndoSetup) = 0;
    virtual void SetChangingCommand(TAEditHandlerChangingCommand ChCmnd, int Krat) = 0;
    virtual void SetValueFromSwitcher(double V) = 0;
    virtual TEditProgressType GetBehavProgrType() = 0;
    virtual double GetBehavProgrValue() = 0;

    // The keypad page's confirmation: after-change procedure with the control cause.
    void CallAfterChangeFromCalculator();

    bool ColorRedYellow() const { return FColorRedYellow; }
    void SetColorRedYellow(bool v);
    bool ChangingCommandBisy() const { return FChangingCommandBisy; }
    TCalcChange CalcChange() const { return FCalcChange; }
    void SetCalcChange(TCalcChange v) { FCalcChange = v; }
    bool CalculatorSensitive() const { return FCalculatorSensitive; }
    void SetCalculatorSensitive(bool v) { FCalculatorSensitive = v; }
    TIncrementType IncrementType() const { return FIncrementType; }
    void SetIncrementType(TIncrementType v) { FIncrementType = v; }
    bool Reverse() const { return FReverse; }
    void SetReverse(bool v) { FReverse = v; }

protected:
    bool FColorRedYellow = false;
    bool FChangingCommandBisy = false;
    TCalcChange FCalcChange = cchNoCalc;
    bool FCalculatorSensitive = false;
    TIncrementType FIncrementType = itVertical;
    bool FReverse = false;
};

// Some conditions of a numeric setting changed at run time, the others kept
// (TEditApplHandler::ChangeConditions). A field left empty keeps its
// condition; the fields given are set in the order below. Written with its
// name, so that it is not taken for a whole description:
//
//   h->ChangeConditions(TChangedConditions{.Max = room});
struct TChangedConditions {
    // The atom in force (the registered one, GetAtomInit, stays).
    std::optional<double> Atom{};
    std::optional<double> CoarseStep{};
    std::optional<double> FineStep{};
    // Each limit is rounded to the atom in force; a new Min above Max raises
    // Max to it, a new Max below Min lowers Min to it, and a value outside the
    // new limits is held to them at once. All three given must be in order.
    std::optional<double> Min{};
    std::optional<double> Mid{};
    std::optional<double> Max{};
};

class TEditApplHandler : public TProtoEditApplHandler {
public:
    // Registered through TRootTreeSpider::AddNumericSetting, which also sets
    // the start, colours and arrows of the description.
    explicit TEditApplHandler(const TNumericSetting& Setting);

    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    // The setter (change protocol) and the stored value.
    virtual void SetValueD(double V) = 0;
    virtual double GetValueD() const = 0;
    virtual bool IsIntegerKind() const = 0;

    // Editor interface.
    bool GetMiddleD() override;
    double GetYSpeed() override;
    bool WithoutFineStep() override;
    void MakeMinMidMaxValueFormSwitcher(TAMinMidMax mmm) override;
    QString GetStringOfResult(bool UndoSetup) override;
    void SetChangingCommand(TAEditHandlerChangingCommand ChCmnd, int Krat) override;
    void SetValueFromSwitcher(double V) override;
    TEditProgressType GetBehavProgrType() override;
    double GetBehavProgrValue() override;

    // The description the handler holds: as registered, with the changes
    // made since (ChangeConditions and the setters below).
    const TNumericSetting& Setting() const { return FSetting; }
    // New conditions from a description: its unit, prefixes, limits, steps,
    // atom, band and texts (fields left out take their defaults). The
    // handler's name, digits and actions stay as registered. The value is
    // held to the new conditions at once.
    void ChangeConditions(const TNumericSetting& Setting);
    // Some conditions changed, the others kept (see TChangedConditions).
    void ChangeConditions(const TChangedConditions& Changed);
    double Min() const { return FSetting.Min; }
    double Mid() const { return FSetting.Mid; }
    double Max() const { return FSetting.Max; }
    // For an editor whose limits its neighbours set: a value replayed from a
    // setup or undo is held to these bounds instead, since the lines of the
    // neighbours come one after the other and each meets the others' old
    // values. Its after-change action then moves the neighbours aside.
    void SetReplayBounds(double lo, double hi)
    {
        FReplayBounds = true;
        FReplayMin = lo;
        FReplayMax = hi;
    }

    double GetAtomInit() const { return FAtomInit; }
    double GetFeature() const { return FSetting.Feature; }
    double AtomInForce() const { return FAtomCalc; }
    double CoarseStep() const { return FStep2[tacfCoarse]; }
    double FineStep() const { return FSetting.FineStep; }
    double CurrentFineStep() const { return FStep2[tacfFine]; }
    TAStepMode CoarseStepMode() const { return FSetting.CoarseMode; }
    TAStepMode FineStepMode() const { return FSetting.FineMode; }
    void SetFuncReturnValue(TAFuncReturnValue f) { FSetting.AdjustTyped = f; }
    void SetFuncVarToStr(TAFuncVarToStr f);
    void SetFuncUnicalValues(TAFuncUnicalValues f) { FFuncUnicalValues = f; }
    bool IntHexMode() const { return FIntHexMode; }
    void SetIntHexMode(bool v) { FIntHexMode = v; }
    // Step, bound, step, bound, ..., step.
    void SetSectionFineStep(const std::vector<double>& MS) { FSectionFineStep = MS; }
    bool SetValueWitoutnRounding() const { return FSetValueWitoutnRounding; }
    void SetSetValueWitoutnRounding(bool v) { FSetValueWitoutnRounding = v; }
    bool WithZero() const { return FWithZero; }
    void SetWithZero(bool v) { FWithZero = v; }
    const QString& Dimension() const { return FDimension; }
    // The unit the program gives the setting; a language's translation of it
    // replaces only the text shown and answered (SetLanguageDimension).
    void SetDimension(const QString& d);
    const QString& ProgramDimension() const { return FSetting.Unit; }
    void SetLanguageDimension(const QString& d);
    TAMegaMicro MegaMicro() const { return FSetting.MegaMicro; }
    int ResultDigits() const { return FSetting.Digits; }
    TACoarseFine CoarseFine() const { return FStepType; }
    TAChangeEditCommand ChangeEditCommand() const { return FChangeEditCommand; }

    double GetCurrentAtom(double aValue) const;
    double GetCurrentFineStepForRounding(double aValue) const;
    void GetAdditionalInformation(bool& CanFine) const { CanFine = FSetting.FineMode != tasmNone; }

    // One step up or down, as the step buttons make it.
    void StepUp(int N);
    void StepDown(int N);

protected:
    // Takes the conditions of a description (see ChangeConditions).
    void InitEditConditions(const TNumericSetting& Setting);
    TAStepMode StepMode(TACoarseFine type) const { return type == tacfCoarse ? FSetting.CoarseMode : FSetting.FineMode; }
    // A typed value passes the ReturnValue hook unless it is replayed from a setup or undo.
    void ExecuteEditArgument(const QString& Argument, bool UndoSetup);
    double LimitValue(double V) const;
    double CurrentStep(TACoarseFine type) const;
    TACoarseFine ChooseCoarseFine(TACoarseFine type, bool up, double v) const;
    double SectionStep(double x) const;
    double SnapToCoarseTable(double V) const;
    void AccelerateFineStep();
    void StoreStepped(double s, bool hookHandled, TAChangeEditCommand dir);
    // The stored value again, limited and rounded, with the program cause.
    void RestoreValue();
    // Runs the hook for a direct store unless the step already ran it.
    double ApplyUnicalValues(double V);

    TNumericSetting FSetting;
    std::vector<double> FSectionFineStep;
    bool FSetValueWitoutnRounding = false;
    // The unit shown and answered: the description's, or a language's translation of it.
    QString FDimension;
    TACoarseFine FStepType = tacfCoarse;
    bool FDirUp = true;
    int FRepeatCounter = 0;
    TAChangeEditCommand FChangeEditCommand = acecDirect;
    TEditProgressType FProgressType = teptPositive;
    // The steps in force: the fine one grows while a step key is held.
    std::array<double, 2> FStep2{0, 0};
    bool FChangeRepeated = false;
    bool FIntHexMode = false;
    double FAtomCalc = 0;
    double FAtomInit = 0;
    TAFuncUnicalValues FFuncUnicalValues = nullptr;
    bool FUnicalIncrementDecrement = false;
    bool FUnconditionallyChange = false;
    bool FWithZero = false;
    bool FReplayBounds = false;
    double FReplayMin = 0, FReplayMax = 0;
};

class TIntEditApplHandler : public TEditApplHandler {
public:
    // A whole number: its description leaves the atom 0, the handler uses 1.
    explicit TIntEditApplHandler(const TNumericSetting& Setting);
    void SetValueD(double V) override;
    double GetValueD() const override { return double(FVar); }
    bool IsIntegerKind() const override { return true; }
    QString GetHndInfo() const override;

    // The value; a stored value that does not fit 32 bits is a range error.
    int GetValueForProgram() const;
    // Whether the value differed.
    bool ChangeValueFromProgram(double NewValue);
    void SetInitValue(double V0);

private:
    std::int64_t FVar = 0;
};

class TDoubleEditApplHandler : public TEditApplHandler {
public:
    using TEditApplHandler::TEditApplHandler;
    void SetValueD(double V) override;
    double GetValueD() const override { return FVar; }
    bool IsIntegerKind() const override { return false; }
    QString GetHndInfo() const override;

    double GetValueForProgram() const { return FVar; }
    // Whether the value moved by more than half the atom.
    bool ChangeValueFromProgram(double NewValue);
    void SetInitValue(double V0) { FVar = V0; }

private:
    double FVar = 0;
};

// Callbacks bound to the owner of a pseudo editor.
using TSendDirectValueToBoss = std::function<void(TAppleHandler* aSender, double Val)>;
using TGetDirectValueFromBoss = std::function<QString(TAppleHandler* aSender)>;
using TGetProgressValueFromBoss = std::function<double(TAppleHandler* aSender)>;
using TSendEditCommandToBoss = std::function<void(TAppleHandler* aSender, TEditCommandToBoss ecb, bool FromRepeat)>;

// An editor without a value of its own: every editor operation goes to the owner.
class TPseudo_EditApplHandler : public TProtoEditApplHandler {
public:
    // CreateNewPseudo_EditHandler (MegaMicro, ResultDigits and BehavProgrType are not used).
    TPseudo_EditApplHandler(const QString& aName, TAMegaMicro MegaMicro, int ResultDigits,
                            TEditProgressType BehavProgrType, bool MiddleButtonIcon_D,
                            TSendDirectValueToBoss SendDirectValueToBoss,
                            TGetDirectValueFromBoss GetDirectValueFromBoss,
                            TSendEditCommandToBoss SendEditCommandToBoss,
                            TGetProgressValueFromBoss GetProgressValueFromBoss);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;

    bool GetMiddleD() override { return FButton2IsLetterD; }
    double GetYSpeed() override { return FYSpeed; }
    bool WithoutFineStep() override { return FFineStepDisabled; }
    void MakeMinMidMaxValueFormSwitcher(TAMinMidMax mmm) override;
    QString GetStringOfResult(bool UndoSetup) override;
    void SetChangingCommand(TAEditHandlerChangingCommand ChCmnd, int Krat) override;
    void SetValueFromSwitcher(double V) override;
    TEditProgressType GetBehavProgrType() override { return FProgressType; }
    double GetBehavProgrValue() override;

    double YSpeed() const { return FYSpeed; }
    void SetYSpeed(double v) { FYSpeed = v; }
    bool FineStepDisabled() const { return FFineStepDisabled; }
    void SetFineStepDisabled(bool v) { FFineStepDisabled = v; }
    TEditProgressType ProgressType() const { return FProgressType; }
    void SetProgressType(TEditProgressType v) { FProgressType = v; }

private:
    void Send(TEditCommandToBoss ecb, bool FromRepeat);

    bool FButton2IsLetterD;
    double FYSpeed = 1.0;
    bool FFineStepDisabled = false;
    TEditProgressType FProgressType = teptPositive;
    TSendDirectValueToBoss FSendDirectValueToBoss;
    TGetDirectValueFromBoss FGetDirectValueFromBoss;
    TGetProgressValueFromBoss FGetProgressValueFromBoss;
    TSendEditCommandToBoss FSendEditCommandToBoss;
    TEditCommandToBoss FCommandBeforeRepeat = ecbIncCoarse;
};

// Values asked of handler references that may be missing.
inline int GetValueForProgram(const TIntEditApplHandler* h) { return h ? h->GetValueForProgram() : 0; }
inline double GetValueForProgram(const TDoubleEditApplHandler* h) { return h ? h->GetValueForProgram() : 0.0; }
