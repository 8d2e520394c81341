#pragma once
// Numeric settings: values kept inside limits, rounded to an atom, stepped
// along a coarse and a fine step mode, written with engineering prefixes and a
// unit. Editor controls reach them only through TProtoEditApplHandler, so a
// pseudo editor can forward the same interface to an owner with its own value.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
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

class TEditApplHandler : public TProtoEditApplHandler {
public:
    // CreateNewEditHandler
    TEditApplHandler(const QString& aName, const QString& Dimension, TAMegaMicro MegaMicro, int ResultDigits,
                     double Min, double Mid, double Max, TAStepMode CoarseStepMode, double CoarseStep,
                     TAStepMode FineStepMode, double FineStep, double Atom, double Feature,
                     TAFuncVarToStr VarToStr, TAFuncReturnValue ReturnValue, TApplChangeProc aAfterChange,
                     TApplChangeProc aBeforeChange);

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

    void ChangeConditions(const QString& Dimension, TAMegaMicro MegaMicro, double Min, double Mid, double Max,
                          TAStepMode CoarseStepMode, double CoarseStep, TAStepMode FineStepMode, double FineStep,
                          double aAtom, double aFeature, TAFuncVarToStr VarToStr, TAFuncReturnValue ReturnValue);
    void SetLimits(double theMin, double theMid, double theMax);
    double Min() const { return FMin; }
    double Mid() const { return FMid; }
    double Max() const { return FMax; }
    void SetMin(double x);
    void SetMid(double x);
    void SetMax(double x);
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

    void SetAtom(double aAtom) { FAtomCalc = aAtom; }
    double GetAtomInit() const { return FAtomInit; }
    double GetFeature() const { return FFeatureCalc; }
    double AtomInForce() const { return FAtomCalc; }
    double CoarseStep() const { return FStep2[tacfCoarse]; }
    void SetCoarseStep(double v) { FStep2[tacfCoarse] = v; }
    double FineStep() const { return FDefaultFineStep; }
    void SetFineStep(double v) { FDefaultFineStep = v; FStep2[tacfFine] = v; }
    double CurrentFineStep() const { return FStep2[tacfFine]; }
    TAStepMode CoarseStepMode() const { return FStepMode[tacfCoarse]; }
    void SetCoarseStepMode(TAStepMode m) { FStepMode[tacfCoarse] = m; }
    TAStepMode FineStepMode() const { return FStepMode[tacfFine]; }
    void SetFineStepMode(TAStepMode m) { FStepMode[tacfFine] = m; }
    void SetFuncReturnValue(TAFuncReturnValue f) { FFuncReturnValue = f; }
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
    const QString& ProgramDimension() const { return FProgramDimension; }
    void SetLanguageDimension(const QString& d);
    TAMegaMicro MegaMicro() const { return FMegaMicro; }
    int ResultDigits() const { return FResultDigits; }
    TACoarseFine CoarseFine() const { return FStepType; }
    TAChangeEditCommand ChangeEditCommand() const { return FChangeEditCommand; }

    double GetCurrentAtom(double aValue) const;
    double GetCurrentFineStepForRounding(double aValue) const;
    void GetAdditionalInformation(bool& CanFine) const { CanFine = FStepMode[tacfFine] != tasmNone; }

    // One step up or down, as the step buttons make it.
    void StepUp(int N);
    void StepDown(int N);

protected:
    void InitEditConditions(const QString& Dimension, TAMegaMicro MegaMicro, double Min, double Mid, double Max,
                            TAStepMode CoarseStepMode, double CoarseStep, TAStepMode FineStepMode, double FineStep,
                            double Atom, double Feature, TAFuncVarToStr VarToStr, TAFuncReturnValue ReturnValue);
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

    std::vector<double> FSectionFineStep;
    bool FSetValueWitoutnRounding = false;
    QString FDimension;
    QString FProgramDimension;
    TAMegaMicro FMegaMicro = ammNone;
    int FResultDigits = 4;
    double FMin = 0, FMid = 0, FMax = 0;
    std::array<TAStepMode, 2> FStepMode{tasmNone, tasmNone};
    TAFuncVarToStr FFuncVarToStr = nullptr;
    TAFuncReturnValue FFuncReturnValue = nullptr;
    TACoarseFine FStepType = tacfCoarse;
    bool FDirUp = true;
    int FRepeatCounter = 0;
    TAChangeEditCommand FChangeEditCommand = acecDirect;
    TEditProgressType FProgressType = teptPositive;
    std::array<double, 2> FStep2{0, 0};
    double FDefaultFineStep = 0;
    bool FChangeRepeated = false;
    bool FIntHexMode = false;
    double FFeatureCalc = 0;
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
    TIntEditApplHandler(const QString& aName, const QString& Dimension, TAMegaMicro MegaMicro, int ResultDigits,
                        double Min, double Mid, double Max, TAStepMode CoarseStepMode, double CoarseStep,
                        TAStepMode FineStepMode, double FineStep, double Feature, TAFuncVarToStr VarToStr,
                        TAFuncReturnValue ReturnValue, TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange);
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
