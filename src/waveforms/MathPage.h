#pragma once
// The side-menu page of the math functions: the settings of one function at a
// time (the page's signal 1..4 is F1..F4) on the panels "Function" (category,
// operation and its operands and parameters, on, visible, actions),
// "Scaling" (the function's vertical scale) and "Zoom". The controls are
// bound by relative paths completed with the group "F<n>", so the same
// controls serve every function.
#include <QList>
#include <memory>

#include "framework/SideMenuPage.h"

class QLabel;
class QPlainTextEdit;
class TApplEditor;
class TApplMenuPanel;
class TApplOnOffButton;
class TApplRadioBtnsGrid;
class TApplSourceOnOffBtn;
class TApplePassiveBtn;
class TMnemonicPanel;
class TZoomPanel;

class TMath_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TMath_SM_Apple(QWidget* AOwner);
    ~TMath_SM_Apple() override;

    void ActiveSignalChanged(int NewSignal) override;
    void ChangeFewMnemonics() override;

    // The "TDR/TDT Process..." text: shown for F1 and F2 while TDR drives them.
    void _ShowHideTDR_TDT_ProcessPanel();
    // The formula memo: "F<n>=<formula>".
    void ShowFunctionFormula();

    TApplMenuPanel* smpnlMath = nullptr;
    TApplMenuPanel* smpnlMath_Scaling = nullptr;
    std::unique_ptr<TZoomPanel> Zoom;
    TApplRadioBtnsGrid* rbgCategory = nullptr;
    TApplSourceOnOffBtn* asooF[4] = {};
    TApplSourceOnOffBtn* asooF_2[4] = {};
    TApplOnOffButton* oobOn = nullptr;
    TApplOnOffButton* aooVisible = nullptr;
    TApplePassiveBtn* ApplePassiveBtn2 = nullptr;  // Save..
    TApplePassiveBtn* pbActionMeasure = nullptr;
    TApplePassiveBtn* pbLabel = nullptr;
    // Operation panels in category order, then the debug, formula and TDR panels.
    TMnemonicPanel* pnlArithmetic = nullptr;
    TMnemonicPanel* pnlAlgebra = nullptr;
    TMnemonicPanel* pnlTrigonometry = nullptr;
    TMnemonicPanel* pnlFFT = nullptr;
    TMnemonicPanel* pnlBitOperations = nullptr;
    TMnemonicPanel* pnlMiscellaneous = nullptr;
    TMnemonicPanel* pnlDebudFunc = nullptr;
    TMnemonicPanel* pnlFormulaEditor = nullptr;
    TMnemonicPanel* pnlTDR_TDT_Process = nullptr;
    TMnemonicPanel* mnpLowJitter = nullptr;
    TApplRadioBtnsGrid* rgbTrigonometryOperator = nullptr;
    TApplRadioBtnsGrid* rbgDebugFuncOperator = nullptr;
    TApplEditor* edRadian_VertDiv = nullptr;
    TApplePassiveBtn* pbtnEditFormula = nullptr;
    QPlainTextEdit* memFormula = nullptr;

    // The operation panel shown now, or null.
    TMnemonicPanel* ShownOperationPanel() const;

private:
    void BuildFunctionPanel();
    void BuildOperationPanels(int top);
    void BuildScalingPanel();
    void FunctionButtonPressed(TApplSourceOnOffBtn* Button, int Tag);
    QList<TMnemonicPanel*> FOperationPanels;
    bool FInMnemonics = false;
};

// The "Math.." button of the channel and memory pages: every function takes
// the source as its first operand (an inverse FFT of a complex spectrum,
// else the first operation of its list) and is switched off; then the math
// page shows on the side opposite to Side.
void SetupMathForSource(int Source, TSideOfMenu Side);

// Runs on both side slots whose page is a math page.
void RefreshMathPagesTdrPanel();
void RefreshMathPagesFormula();
