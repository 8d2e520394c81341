#pragma once
// The settings of the math functions F1..F4 under "F<n>:" in the command tree,
// their registration and the after-change actions that keep the stored
// operation code, the enabled operands and parameters, the source registry
// and the formula object consistent with them.
#include <QString>
#include <cstdint>

class TAppleHandler;
class TOnOffAppleHandler;
class TRadioSwApplHandler;
class TCheckSwApplHandler;
class TIntEditApplHandler;
class TDoubleEditApplHandler;
class TTextStringAppleHandler;
class TSourceApplHandler;
class TFlyListBoxHandler;
class TSourceButtonAppleHandler;

// The handlers of one function, in registration order.
struct TMathFunctionHandlers {
    TOnOffAppleHandler* On = nullptr;
    TOnOffAppleHandler* Visible = nullptr;
    TRadioSwApplHandler* Category = nullptr;
    // Operation lists of categories 0..6 (6: "DebugFncOp").
    TRadioSwApplHandler* OpList[7] = {};
    TIntEditApplHandler* Operation = nullptr;
    TTextStringAppleHandler* Formula = nullptr;
    TOnOffAppleHandler* SpecOperat = nullptr;  // F1 and F2 only
    TSourceApplHandler* Source[4] = {};
    TDoubleEditApplHandler* Const = nullptr;
    TDoubleEditApplHandler* RoundTo = nullptr;
    TDoubleEditApplHandler* ResMult = nullptr;
    TDoubleEditApplHandler* ResOffset = nullptr;
    TDoubleEditApplHandler* LogBase = nullptr;
    TDoubleEditApplHandler* PowerExp = nullptr;
    TDoubleEditApplHandler* YScaleRad = nullptr;
    TRadioSwApplHandler* Window = nullptr;
    TCheckSwApplHandler* Suppress = nullptr;
    TDoubleEditApplHandler* SupprLevel = nullptr;
    TDoubleEditApplHandler* Thresh[4] = {};
    TCheckSwApplHandler* SorceInvert = nullptr;
    TIntEditApplHandler* SmoothLen = nullptr;
    TIntEditApplHandler* SignalLen = nullptr;
    TIntEditApplHandler* NComponents = nullptr;
    TRadioSwApplHandler* TrendMeas = nullptr;
    TFlyListBoxHandler* MeasParams = nullptr;
    TRadioSwApplHandler* HistScale = nullptr;
    TRadioSwApplHandler* LJXParMode = nullptr;
    TRadioSwApplHandler* LJYParMode = nullptr;
    TDoubleEditApplHandler* LJFreq = nullptr;
    TDoubleEditApplHandler* LJPhase = nullptr;
    TDoubleEditApplHandler* LJRefAmpl = nullptr;
    TDoubleEditApplHandler* LJDelRefAmpl = nullptr;
    TDoubleEditApplHandler* LJRefOffset = nullptr;
    TDoubleEditApplHandler* LJDelRefOffset = nullptr;
    // Vertical scale (waveforms/MathScales.h).
    TRadioSwApplHandler* ComplexScale = nullptr;
    TRadioSwApplHandler* VScaleType = nullptr;
    TDoubleEditApplHandler* VoltScale = nullptr;
    TDoubleEditApplHandler* VoltPosit = nullptr;
    TDoubleEditApplHandler* VoltOffset = nullptr;
    TDoubleEditApplHandler* DBScale = nullptr;
    TDoubleEditApplHandler* DBOffset = nullptr;
    TDoubleEditApplHandler* DBPosit = nullptr;
    TDoubleEditApplHandler* PhaseScale = nullptr;
    TDoubleEditApplHandler* PhaseOffset = nullptr;
    TDoubleEditApplHandler* PhasePosit = nullptr;
};

// The handlers of function f (0..3) while the command tree that holds them
// exists; null before the registration and after that tree is gone.
TMathFunctionHandlers* MathHandlers(int f);
// The table entry itself, for the math modules' own registration and
// after-change actions (the handlers exist whenever those run).
TMathFunctionHandlers& MathHandlerTable(int f);

// Registers "SHADOW:Select:Func1..4" and every setting of F1..F4 (with their
// vertical scales), in the tree's fixed order; installs the math hooks first.
void RegisterMathFunctionCommands();

// The function 0..3 of a handler by the "F<n>:" in its path (assertion
// "UNKNOWN Handler" when none), and the operand digit after "SOURCE" (1 when none).
int FunctionIndexOfHandler(const TAppleHandler* h);
int OperandNumberOfHandler(const TAppleHandler* h);

// Rewrites the stored operation code from the category and its list.
void StoreOperationCode(int f);

// Refresh routines run by other features.
void RefreshMathFunctionHandlers();   // every instrument start
void ClearEmptyFormulaFunctions();    // after every setup replay
void RefreshTrendMeasLists();         // after the measurement definitions change
void ApplyFunctionCategory(int f);    // TDR
void RefreshFunctionFormulaHandlers(int f);
void RefreshAllFunctionArgUnits();    // after any scale change
void ResetMathFunctionStats();        // display cleared
void RefreshFunctionOnStates(int f);
void ApplyFunctionOnChangeOf(int f);
// Loads "Formula" into the function's expression; a syntax error empties the
// formula (and leaves the Formula category).
void LoadFunctionFormulaOf(int f);
