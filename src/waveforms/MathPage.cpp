/*
 * Builds the mathematics side menu page, with one panel for the choice of function and its
 * operation and one for its scaling, and keeps both on the active function. Controls are bound to
 * settings by names relative to a group F1 to F4, so changing the group of the two panels points
 * the same controls at another function. A pressed function button sets the active signal, changes
 * the group and asks for a refresh, in which ChangeFewMnemonics shows the one operation panel that
 * fits the category. FLoading and FInMnemonics keep the button handler silent while the page is
 * built or refreshed. The free functions at the end refresh the math pages on both sides, or
 * preset all four functions for a given source signal.
 */
#include "waveforms/MathPage.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "framework/ProgramState.h"
#include "waveforms/FormulaEditor.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"
#include "waveforms/SignalObj.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformPages.h"
#include "waveforms/WaveformSave.h"
#include "waveforms/ZoomPanel.h"

namespace {

// Reads a radio setting by its full path, such as F2:Category. When no radio handler exists at
// that path the fallback comes back, so a caller that passes none cannot tell a missing setting
// from item 0.
int RadioValue(const QString& path, int fallback = 0)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>(path)) return h->GetValueForProgram();
    return fallback;
}

// Creates an operation panel hidden and with a provisional height of 100. FitHeight gives the
// final height once the controls are in, and ChangeFewMnemonics decides which panel is shown.
TMnemonicPanel* OperationPanel(QWidget* parent, const char* name, int top)
{
    auto* p = new TMnemonicPanel(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setGeometry(0, top, 229, 100);
    p->hide();
    return p;
}

// Must run after the last control was added, because the builder's Y is then the bottom of the
// content. With Y at 300 the panel becomes 302 high; the width stays as it was.
void FitHeight(TMnemonicPanel* p, const TPageBuilder& b)
{
    p->resize(p->width(), b.Y() + 2);
}

// Splits at every comma and trims nothing, so an item text can hold no comma and a space after one
// would become part of the next item. The position in the list is the item's index, which other
// code tests by number: reordering a list changes what an index selects.
QStringList Items(const char* commaText)
{
    return QString::fromUtf8(commaText).split(QLatin1Char(','));
}

// The cast gives null when the page on that side is of another type or there is none, so callers
// have to test the result.
TMath_SM_Apple* MathPageOnSide(int side)
{
    return dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[side]);
}

} // namespace

TMath_SM_Apple::TMath_SM_Apple(QWidget* AOwner) : TAppleSideMenuForm(AOwner)
{
    // Held until the end of construction, so that a button switched on while the panels are being
    // built does not reach the body of FunctionButtonPressed, which uses both panels and the
    // formula text.
    FLoading = true;
    setObjectName(QStringLiteral("Math_SM_Apple"));
    setWindowTitle(QStringLiteral("Mathematics"));
    BuildFunctionPanel();
    BuildScalingPanel();
    Zoom = std::make_unique<TZoomPanel>(this);
    ApplyLanguage();
    FLoading = false;
}

TMath_SM_Apple::~TMath_SM_Apple()
{
    // Set first, while the members and child widgets still exist; they are destroyed after this
    // body has run.
    FBeingDestroyed = true;
}

void TMath_SM_Apple::BuildFunctionPanel()
{
    smpnlMath = new TApplMenuPanel(this);
    smpnlMath->setObjectName(QStringLiteral("smpnlMath"));
    smpnlMath->SetTag(1);
    smpnlMath->SetPanelCaption(QStringLiteral("Function"));
    // F1 is the starting group. The plain setting names given to the builder below are completed
    // with it, so "Category" stands for F1:Category until another group is set.
    smpnlMath->SetGroupMnemonics(QStringLiteral("F1"));
    TPageBuilder b(smpnlMath);
    for (int n = 0; n < 4; ++n) {
        asooF[n] = b.SourceButton(QStringLiteral("asooF%1").arg(n + 1), QStringLiteral("F%1").arg(n + 1),
                                  QStringLiteral(":SHADOW:Select:Func%1").arg(n + 1), n, 4);
        asooF[n]->SetPassiveHandler(true);
        asooF[n]->SetAllowUp(false);
        // n is captured by value because the handler runs long after the loop has ended. The
        // handler gets the function number 1 to 4, not the index 0 to 3.
        asooF[n]->OnUpdateMe = [this, n](TAppl_Switcher* s) { FunctionButtonPressed(static_cast<TApplSourceOnOffBtn*>(s), n + 1); };
    }
    b.EndRow();
    oobOn = b.OnOffButton(QStringLiteral("oobOn"), QStringLiteral("On"), QStringLiteral("On"), 0, 2);
    aooVisible = b.OnOffButton(QStringLiteral("aooVisible"), QStringLiteral("Visible"), QStringLiteral("Visible"), 1, 2);
    b.EndRow();
    rbgCategory = b.Radio(QStringLiteral("rbgCategory"), QStringLiteral("Category"),
                          {QStringLiteral("Arithmetic"), QStringLiteral("Algebra"), QStringLiteral("Trigonometry"),
                           QStringLiteral("FFT"), QStringLiteral("Bit Operation"), QStringLiteral("Miscellaneous"),
                           QStringLiteral("Formula Editor")},
                          2, QStringLiteral("Category"));
    rbgCategory->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    ApplePassiveBtn2 = b.Passive(QStringLiteral("ApplePassiveBtn2"), QStringLiteral("Save.."), 0, 3);
    pbActionMeasure = b.Passive(QStringLiteral("pbActionMeasure"), QStringLiteral("Measure.."), 1, 3);
    pbLabel = b.Passive(QStringLiteral("pbLabel"), QStringLiteral("Label"), 2, 3);
    b.EndRow();
    // ActiveSignal counts the functions from 1, while the save, measure and label calls take a
    // signal index, where the functions are 4 to 7. Adding 3 converts: F1 gives 4 and F4 gives 7.
    ApplePassiveBtn2->OnUpdateMe = [this](TAppl_Switcher*) { PostSaveWaveformToDisk(ActiveSignal() + 3, false); };
    // The measure and label services may be null; the button then does nothing.
    pbActionMeasure->OnUpdateMe = [this](TAppl_Switcher*) {
        if (WaveformPageServices().MeasureSignal) WaveformPageServices().MeasureSignal(ActiveSignal() + 3);
    };
    pbLabel->OnUpdateMe = [this](TAppl_Switcher*) {
        if (WaveformPageServices().ShowLabelsDialog) WaveformPageServices().ShowLabelsDialog(ActiveSignal() + 3);
    };
    // The operation panels start below the last row built here, so this call has to follow all the
    // shared controls.
    BuildOperationPanels(b.Y());
}

// Builds one panel for each category, all at the same place, since one at a time is shown. Each
// block has its own builder that starts afresh in its panel. Operand 1 is bound to Source1 in
// every panel that has operands, so the chosen signal is kept when the category changes.
void TMath_SM_Apple::BuildOperationPanels(int top)
{
    {
        pnlArithmetic = OperationPanel(smpnlMath, "pnlArithmetic", top);
        TPageBuilder b(pnlArithmetic);
        b.Radio(QStringLiteral("rbgArithmeticOperator"), QStringLiteral("Operator"),
                Items("Add,Subtract,Multiply,Divide,Ceil,Floor,Fix,Round,Absolute,Invert,Common,Rescale"), 3,
                QStringLiteral("ArithmOp"));
        b.Source(QStringLiteral("srcArithmOperand1"), QStringLiteral("Operand 1"), QStringLiteral("Source1"));
        b.Source(QStringLiteral("srcArithmOperand2"), QStringLiteral("Operand 2"), QStringLiteral("Source2"));
        b.Editor(QStringLiteral("edConst"), QStringLiteral("Constant"), QStringLiteral("Const"));
        b.Editor(QStringLiteral("edRoundTo"), QStringLiteral("Round To"), QStringLiteral("RoundTo"));
        b.Editor(QStringLiteral("edResMult"), QStringLiteral("Multiplier"), QStringLiteral("ResMult"));
        b.Editor(QStringLiteral("edResOffset"), QStringLiteral("Offset"), QStringLiteral("ResOffset"));
        FitHeight(pnlArithmetic, b);
    }
    {
        pnlAlgebra = OperationPanel(smpnlMath, "pnlAlgebra", top);
        TPageBuilder b(pnlAlgebra);
        b.Radio(QStringLiteral("rbgAlgebraOperator"), QStringLiteral("Operator"),
                Items("Exp (e),Log (e),Exp (10),Log (10),Exp (a),Log (a),Differentiate,Integrate,Square,Square Root,"
                      "Cube,Power (a),Inverse,SqRt of the Sum"),
                2, QStringLiteral("AlgebraOp"));
        b.Source(QStringLiteral("srcAlgebraOperand1"), QStringLiteral("Operand 1"), QStringLiteral("Source1"));
        b.Source(QStringLiteral("srcAlgebraOperand2"), QStringLiteral("Operand 2"), QStringLiteral("Source2"));
        b.Editor(QStringLiteral("edLogBase"), QStringLiteral("Base"), QStringLiteral("LogBase"));
        b.Editor(QStringLiteral("edPowerExp"), QStringLiteral("Exponent"), QStringLiteral("PowerExp"));
        FitHeight(pnlAlgebra, b);
    }
    {
        pnlTrigonometry = OperationPanel(smpnlMath, "pnlTrigonometry", top);
        TPageBuilder b(pnlTrigonometry);
        rgbTrigonometryOperator =
            b.Radio(QStringLiteral("rgbTrigonometryOperator"), QStringLiteral("Operator"),
                    Items("Sine,ASine,Cosine,ACosine,Tangent,ATangent,Cotangent,ACotangent,SineH,CosineH,TangentH,CotangentH"),
                    2, QStringLiteral("TrigonOp"));
        // A change of operator has to refresh the page, because ChangeFewMnemonics sets the
        // caption of the scale editor below from the chosen operator.
        rgbTrigonometryOperator->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
        b.Source(QStringLiteral("srcTrigonOperand1"), QStringLiteral("Operand 1"), QStringLiteral("Source1"));
        edRadian_VertDiv = b.Editor(QStringLiteral("edRadian_VertDiv"), QStringLiteral("Radian / Vert div"),
                                    QStringLiteral("YScaleRad"));
        FitHeight(pnlTrigonometry, b);
    }
    {
        pnlFFT = OperationPanel(smpnlMath, "pnlFFT", top);
        TPageBuilder b(pnlFFT);
        // Item 1, the inverse FFT, is set by number in SetupMathForSource; keep the two in step
        // when this list changes.
        b.Radio(QStringLiteral("rbgFFTOperator"), QStringLiteral("Operator"),
                Items("FFT (Complex),IFFT (Complex),FFT Magnitude,FFT Phase,FFT Real,FFT Imaginary"), 2,
                QStringLiteral("FFTOp"));
        b.Source(QStringLiteral("srcFFTOperand1"), QStringLiteral("Operand 1"), QStringLiteral("Source1"));
        b.DropDown(QStringLiteral("ddlWindow"), QStringLiteral("Window"),
                   Items("Rectangular,Hamming,Hanning,Flattop,Blackman-Harris,Kaiser-Bessel"), QStringLiteral("Window"));
        b.Check(QStringLiteral("chgSuppress"), QStringLiteral("Supression"), Items("DC,Phase"), 2, QStringLiteral("Suppress"));
        b.Editor(QStringLiteral("edSupprLevel"), QStringLiteral("Supression Level"), QStringLiteral("SupprLevel"));
        FitHeight(pnlFFT, b);
    }
    {
        pnlBitOperations = OperationPanel(smpnlMath, "pnlBitOperations", top);
        TPageBuilder b(pnlBitOperations);
        b.Radio(QStringLiteral("rbgBitOperator"), QStringLiteral("Operator"), Items("AND,NAND,OR,NOR,XOR,NXOR,NOT"), 4,
                QStringLiteral("BitOp"));
        // k runs from 1 because it becomes part of the names: k = 3 makes "Operand 3" bound to
        // Source3, and in the next loop "Threshold 3" bound to Thresh3.
        for (int k = 1; k <= 4; ++k)
            b.Source(QStringLiteral("srcBitOperand%1").arg(k), QStringLiteral("Operand %1").arg(k),
                     QStringLiteral("Source%1").arg(k));
        for (int k = 1; k <= 4; ++k)
            b.Editor(QStringLiteral("edThresh%1").arg(k), QStringLiteral("Threshold %1").arg(k),
                     QStringLiteral("Thresh%1").arg(k));
        b.Check(QStringLiteral("chgSorceInvert"), QStringLiteral("Operand Inversion"),
                Items("Operand 1,Operand 2,Operand 3,Operand 4"), 2, QStringLiteral("SorceInvert"));
        FitHeight(pnlBitOperations, b);
    }
    {
        pnlMiscellaneous = OperationPanel(smpnlMath, "pnlMiscellaneous", top);
        TPageBuilder b(pnlMiscellaneous);
        b.Radio(QStringLiteral("rbgMiscOperator"), QStringLiteral("Operator"),
                Items("Linear Interpolation,Sin(x)/x Interpolation,Trend,Smoothing"), 1, QStringLiteral("MiscOp"));
        b.Source(QStringLiteral("srcMiscOperand1"), QStringLiteral("Operand 1"), QStringLiteral("Source1"));
        b.Source(QStringLiteral("srcMiscOperand2"), QStringLiteral("Operand 2"), QStringLiteral("Source2"));
        b.Editor(QStringLiteral("edSmoothLen"), QStringLiteral("Smooth Length"), QStringLiteral("SmoothLen"));
        b.DropDown(QStringLiteral("ddlTrendMeas"), QStringLiteral("Trend Parameter"),
                   Items("Period,Frequency,Pos Width,Neg Width,Rise Time,Fall Time,Pos Duty Cycle,Neg Duty Cycle"),
                   QStringLiteral("TrendMeas"));
        b.Editor(QStringLiteral("edSignalLen"), QStringLiteral("Upsample to"), QStringLiteral("SignalLen"));
        b.FlyList(QStringLiteral("flbHisticonMeas"), QStringLiteral("Histicon Meas"), QStringLiteral("NOGPIB:MeasParams"));
        b.Radio(QStringLiteral("rbgHistScale"), QString::fromUtf8("Scale, σ/div"), Items("1,2,5,10"), 4,
                QStringLiteral("HistScale"));
        b.Editor(QStringLiteral("edNComponents"), QStringLiteral("# of Components"), QStringLiteral("NComponents"));
        FitHeight(pnlMiscellaneous, b);
    }
    {
        pnlDebudFunc = OperationPanel(smpnlMath, "pnlDebudFunc", top);
        TPageBuilder b(pnlDebudFunc);
        rbgDebugFuncOperator = b.Radio(QStringLiteral("rbgDebugFuncOperator"), QStringLiteral("Operator"),
                                       {QString::fromUtf8("Hysn Func для измерений"), QStringLiteral("ADC BranchDiffer"),
                                        QStringLiteral("Restore Low Jitter")},
                                       1, QStringLiteral("DebugFncOp"));
        b.Source(QStringLiteral("srcDebugOperand"), QStringLiteral("Operand"), QStringLiteral("Source1"));
        b.Source(QStringLiteral("srcDebugRef"), QStringLiteral("Ref Signal"), QStringLiteral("Source2"));
        // The sub-panel is created with a nominal height of 10 and filled by a builder of its own,
        // whose coordinates start at the sub-panel's corner.
        mnpLowJitter = b.SubPanel(QStringLiteral("mnpLowJitter"), QStringLiteral("LJ"), 10);
        TPageBuilder lj(mnpLowJitter, 0, 0, 212);
        lj.Editor(QStringLiteral("edLJFreq"), QStringLiteral("Frequency"), QStringLiteral("Freq"));
        lj.Editor(QStringLiteral("edLJPhase"), QStringLiteral("Phase"), QStringLiteral("Phase"));
        lj.Editor(QStringLiteral("edLJRefAmpl"), QStringLiteral("Ref Amplitude"), QStringLiteral("RefAmpl"));
        lj.Editor(QStringLiteral("edLJRefOffset"), QStringLiteral("Ref Offset"), QStringLiteral("RefOffset"));
        lj.Editor(QStringLiteral("edLJDelRefAmpl"), QStringLiteral("Del Ref Amplitude"), QStringLiteral("DelRefAmpl"));
        lj.Editor(QStringLiteral("edLJDelRefOffset"), QStringLiteral("Del Ref Offset"), QStringLiteral("DelRefOffset"));
        lj.Radio(QStringLiteral("rbgLJXParMode"), QStringLiteral("X Params Mode"), Items("Auto,Manual"), 2,
                 QStringLiteral("XParMode"));
        lj.Radio(QStringLiteral("rbgLJYParMode"), QStringLiteral("Y Params Mode"), Items("Auto,Manual"), 2,
                 QStringLiteral("YParMode"));
        // The real height is known once the last low-jitter control is in, so the resize has to
        // come after all of them.
        mnpLowJitter->resize(mnpLowJitter->width(), lj.Y());
        // Moves the outer builder past the rest of the sub-panel, taking off the 10 it was created
        // with. If the inner content ends at 200, 190 more are skipped, and FitHeight then covers
        // the whole sub-panel.
        b.Skip(lj.Y() - 10);
        FitHeight(pnlDebudFunc, b);
        // Item 2 is "Restore Low Jitter", the operator whose parameters the sub-panel holds.
        // Showing or hiding it leaves the height of the outer panel alone.
        rbgDebugFuncOperator->OnUpdateMe = [this](TAppl_Switcher*) {
            mnpLowJitter->setVisible(rbgDebugFuncOperator->ItemIndex() == 2);
        };
    }
    {
        pnlFormulaEditor = OperationPanel(smpnlMath, "pnlFormulaEditor", top);
        TPageBuilder b(pnlFormulaEditor);
        pbtnEditFormula = b.Passive(QStringLiteral("pbtnEditFormula"), QStringLiteral("Edit..."), 0, 1);
        b.EndRow();
        // Made directly as a Qt widget, not by the builder, so it is placed by hand and the
        // builder is moved on by 124: its height of 120 and a gap of 4. The parent panel owns it.
        // It is read-only; the text is changed through the Edit button.
        memFormula = new QPlainTextEdit(pnlFormulaEditor);
        memFormula->setObjectName(QStringLiteral("memFormula"));
        memFormula->setReadOnly(true);
        memFormula->setGeometry(b.Left(), b.Y(), b.Width(), 120);
        b.Skip(124);
        FitHeight(pnlFormulaEditor, b);
        // The formula calls take the function index 0 to 3, hence the minus 1. The display is read
        // again whatever the editor returned, and the on states are refreshed if the function's
        // handlers exist.
        pbtnEditFormula->OnUpdateMe = [this](TAppl_Switcher*) {
            const int f = ActiveSignal() - 1;
            OpenFormulaEditor(f);
            ShowFunctionFormula();
            if (MathHandlers(f)) RefreshFunctionOnStates(f);
        };
    }
    {
        // Placed at a fixed 37 instead of at top, so it lies over the shared controls. It is left
        // out of FOperationPanels, and its visibility is governed by _ShowHideTDR_TDT_ProcessPanel
        // alone.
        pnlTDR_TDT_Process = OperationPanel(smpnlMath, "pnlTDR_TDT_Process", 37);
        auto* text = new QLabel(pnlTDR_TDT_Process);
        text->setObjectName(QStringLiteral("lblTDR_TDT_Process"));
        text->setText(QStringLiteral("TDR/TDT Process..."));
        text->setGeometry(8, 6, 212, 20);
        pnlTDR_TDT_Process->resize(229, 30);
    }
    // The order matters: entries 0 to 5 are indexed directly with the "Category" item. The last
    // two are debug and then formula, as in TMathCategory, whereas the setting has formula as item
    // 6 and debug as item 7, so ChangeFewMnemonics picks those two by name.
    FOperationPanels = {pnlArithmetic, pnlAlgebra, pnlTrigonometry, pnlFFT, pnlBitOperations, pnlMiscellaneous,
                        pnlDebudFunc, pnlFormulaEditor};
}

// Repeats the function, On and Visible buttons of the first panel, bound to the same settings but
// with object names ending in _2. ActiveSignalChanged sets both rows of function buttons together.
void TMath_SM_Apple::BuildScalingPanel()
{
    smpnlMath_Scaling = new TApplMenuPanel(this);
    smpnlMath_Scaling->setObjectName(QStringLiteral("smpnlMath_Scaling"));
    smpnlMath_Scaling->SetTag(2);
    smpnlMath_Scaling->SetPanelCaption(QStringLiteral("Scaling"));
    smpnlMath_Scaling->SetGroupMnemonics(QStringLiteral("F1"));
    TPageBuilder b(smpnlMath_Scaling);
    for (int n = 0; n < 4; ++n) {
        asooF_2[n] = b.SourceButton(QStringLiteral("asooF%1_2").arg(n + 1), QStringLiteral("F%1").arg(n + 1),
                                    QStringLiteral(":SHADOW:Select:Func%1").arg(n + 1), n, 4);
        asooF_2[n]->SetPassiveHandler(true);
        asooF_2[n]->SetAllowUp(false);
        asooF_2[n]->OnUpdateMe = [this, n](TAppl_Switcher* s) { FunctionButtonPressed(static_cast<TApplSourceOnOffBtn*>(s), n + 1); };
    }
    b.EndRow();
    b.OnOffButton(QStringLiteral("oobOn_2"), QStringLiteral("On"), QStringLiteral("On"), 0, 2);
    b.OnOffButton(QStringLiteral("aooVisible_2"), QStringLiteral("Visible"), QStringLiteral("Visible"), 1, 2);
    b.EndRow();
    b.Radio(QStringLiteral("rbgVScaleType"), QStringLiteral("Scale Type"), Items("Linear,Logarithmic"), 2,
            QStringLiteral("VScaleType"));
    // The linear, dB and phase editors share their places; each shows while its setting is visible.
    const int top = b.Y();
    // Each kind serves as both control name and setting name: "Volt" gives edVoltScale bound to
    // VoltScale, then the same for Posit and Offset.
    const char* const kinds[3] = {"Volt", "DB", "Phase"};
    for (const char* k : kinds) {
        b.SetY(top);
        const QString kind = QString::fromLatin1(k);
        b.Editor(QStringLiteral("ed%1Scale").arg(kind), QStringLiteral("Scale"), kind + QStringLiteral("Scale"));
        b.Editor(QStringLiteral("ed%1Posit").arg(kind), QStringLiteral("Position"), kind + QStringLiteral("Posit"));
        b.Editor(QStringLiteral("ed%1Offset").arg(kind), QStringLiteral("Offset"), kind + QStringLiteral("Offset"));
    }
    // Every kind adds the same three editors from the same top, so after the loop the builder
    // stands just below the shared rows and this radio group overlaps none of them.
    b.Radio(QStringLiteral("rbgComplexScale"), QStringLiteral("Complex Scale"), Items("Magnitude,Phase,Real,Imaginary"), 2,
            QStringLiteral("ComplexScale"));
}

// Asks whether a panel would be visible if smpnlMath were, so the answer also holds while the page
// itself is hidden. Returns null as long as no operation panel has been shown; the TDR panel is
// not considered.
TMnemonicPanel* TMath_SM_Apple::ShownOperationPanel() const
{
    for (TMnemonicPanel* p : FOperationPanels)
        if (p->isVisibleTo(smpnlMath)) return p;
    return nullptr;
}

// Ignores a button that goes off, so that switching between functions is handled once, by the
// button that goes on. The active signal is set first because the group name, the formula and the
// refresh are all taken from it.
void TMath_SM_Apple::FunctionButtonPressed(TApplSourceOnOffBtn* Button, int Tag)
{
    if (FLoading || FInMnemonics || !Button->isON()) return;
    SetActiveSignal(Tag);
    const QString group = QStringLiteral("F%1").arg(ActiveSignal());
    smpnlMath->SetGroupMnemonics(group);
    smpnlMath_Scaling->SetGroupMnemonics(group);
    ShowFunctionFormula();
    UpdateFewMnemonics();
}

// Lights the button of the new function in both rows and puts out the other three. A value outside
// 1 to 4 puts out all of them and leaves the zoom source as it was. The zoom panel takes a signal
// index, so F2 becomes 5.
void TMath_SM_Apple::ActiveSignalChanged(int NewSignal)
{
    for (int n = 0; n < 4; ++n) {
        asooF[n]->SetIsON(n + 1 == NewSignal);
        asooF_2[n]->SetIsON(n + 1 == NewSignal);
    }
    if (NewSignal >= 1 && NewSignal <= 4) Zoom->SetActiveZoneSource(NewSignal + 3);
    _ShowHideTDR_TDT_ProcessPanel();
}

// Brings the whole page in line with the active function. The flag stops the refresh from entering
// itself and makes FunctionButtonPressed ignore buttons that change meanwhile; it is cleared as
// the last step, so any early return added in between has to clear it too.
void TMath_SM_Apple::ChangeFewMnemonics()
{
    if (FInMnemonics) return;
    FInMnemonics = true;
    // An active signal outside the functions is taken as the nearest one, so 0 shows F1 and the
    // group name is always one of F1 to F4.
    const int n = std::clamp(ActiveSignal(), 1, 4);
    const QString group = QStringLiteral("F%1").arg(n);
    smpnlMath->SetGroupMnemonics(group);
    smpnlMath_Scaling->SetGroupMnemonics(group);
    AddPrefixToKingSizeLabel(smpnlMath, group);
    AddPrefixToKingSizeLabel(smpnlMath_Scaling, group);
    // Reads the raw item of the setting, not the category numbers of GetFunctionCategory, in which
    // 6 and 7 are exchanged. Without a handler the value is 0 and the arithmetic panel shows.
    const int category = RadioValue(group + QStringLiteral(":Category"));
    // All panels share one place, so the previous one has to go before the next is shown.
    for (TMnemonicPanel* p : FOperationPanels) p->hide();
    // Item 6 is the formula. The page's own grid offers no debug item, but a
    // remote client or a setup may choose it (item 7): its panel shows then.
    TMnemonicPanel* shown = category >= 0 && category <= 5 ? FOperationPanels[category]
                            : category == 7            ? pnlDebudFunc
                                                       : pnlFormulaEditor;
    // Never null: a value outside 0 to 5 and 7 falls to the formula panel.
    shown->show();
    if (category == 2) {
        const int op = RadioValue(group + QStringLiteral(":TrigonOp"));
        const QString caption = op == 1 || op == 3 || op == 5 ? QStringLiteral("1 / Vert div") : QStringLiteral("Radian / Vert div");
        edRadian_VertDiv->SetCaption(caption);
        if (TMyBoundLabel* l = edRadian_VertDiv->ApplCompLabel()) l->SetCaption(caption);
    }
    ShowFunctionFormula();
    _ShowHideTDR_TDT_ProcessPanel();
    Zoom->ChangeFewZoomMnemonics();
    // Comes after the panels were exchanged, because their heights differ and the scroll range
    // depends on the content now shown.
    smpnlMath->UpdateScrollBar(true);
    FInMnemonics = false;
}

// Looks up "SpecOperat" for F1 and F2; for F3, F4 or a missing handler the panel is hidden. It is
// raised when shown because it shares its area with other controls, which could otherwise cover
// it.
void TMath_SM_Apple::_ShowHideTDR_TDT_ProcessPanel()
{
    const int n = ActiveSignal();
    bool tdr = false;
    if (n == 1 || n == 2)
        if (auto* h = HandlerAt<TOnOffAppleHandler>(QStringLiteral("F%1:SpecOperat").arg(n))) tdr = h->GetValueForProgram();
    pnlTDR_TDT_Process->setVisible(tdr);
    if (tdr) pnlTDR_TDT_Process->raise();
}

// The clamp keeps the index n - 1 within 0 to 3. The formula is inserted last, so a percent sign
// followed by a digit in its text is not taken for a placeholder.
void TMath_SM_Apple::ShowFunctionFormula()
{
    const int n = std::clamp(ActiveSignal(), 1, 4);
    memFormula->setPlainText(QStringLiteral("F%1=%2").arg(n).arg(GetFunctionFormula(n - 1)));
}

void RefreshMathPagesTdrPanel()
{
    for (int s = 0; s < 2; ++s)
        if (TMath_SM_Apple* p = MathPageOnSide(s)) p->_ShowHideTDR_TDT_ProcessPanel();
}

// Reaches the math page on each side that has one, so a formula changed from elsewhere shows on
// both. The text is set before the general refresh is requested.
void RefreshMathPagesFormula()
{
    for (int s = 0; s < 2; ++s)
        if (TMath_SM_Apple* p = MathPageOnSide(s)) {
            p->ShowFunctionFormula();
            p->UpdateFewMnemonics();
        }
}

// Presets all four functions for one source and opens the math page on the side opposite to Side.
// A Source outside 0 to kLastYtSignal has no signal object and is treated as not complex.
void SetupMathForSource(int Source, TSideOfMenu Side)
{
    const TSignalObj* obj = Source >= 0 && Source <= kLastYtSignal ? &SignalObj(Source) : nullptr;
    const bool complex = obj && obj->IsComplexSpectrum();
    for (int f = 0; f < kMathFunctionCount; ++f) {
        TMathFunctionHandlers* x = MathHandlers(f);
        // Missing handlers end the whole call, so the math page is not opened either.
        if (!x) return;
        // Switched off before category, operation and operand change, so the function is not on
        // with a half-changed set of them. Here and below a setting is written when its value
        // differs, which spares needless change handling.
        if (x->On->GetValueForProgram()) x->On->ChangeValueFromProgram(false);
        // An inverse FFT for a complex spectrum, else the first items.
        const int item = complex ? 1 : 0;
        // A complex spectrum gives category 3, FFT, with item 1, the inverse FFT; any other source
        // gives category 0, arithmetic.
        const int category = complex ? 3 : 0;
        if (x->Category->GetValueForProgram() != category) x->Category->ChangeValueFromProgram(category);
        if (x->OpList[mcFFT]->GetValueForProgram() != item) x->OpList[mcFFT]->ChangeValueFromProgram(item);
        if (x->Source[0]->GetValueForProgram() != Source) x->Source[0]->ChangeValueFromProgram(Source);
    }
    // Without a main window there is no side menu to switch, but the settings above have been
    // applied all the same.
    if (MainWindowExists())
        SetSideMenuByProgram(SMMath, 0, 1, Side == somLeft ? somRight : somLeft);
}
