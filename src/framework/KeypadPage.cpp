#include "framework/KeypadPage.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <cstdint>
#include <vector>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/Editors.h"
#include "framework/Interpreter.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "platform/ModalLoop.h"

TCalc_SM_Apple* Calc_SM_Apple = nullptr;
TProtoEditApplHandler* KeypadEditedHandler = nullptr;
bool KeypadStepStarted = false;

namespace {

TCheckSwApplHandler* KeyHandler(TAppleHandler* h)
{
    return dynamic_cast<TCheckSwApplHandler*>(h);
}

// Reads and clears a key handler; the clearing runs the after-change again with 0.
std::uint64_t TakeKeys(TCheckSwApplHandler* h)
{
    const std::uint64_t v = h->GetValueForProgram();
    if (v != 0) h->ChangeValueFromProgram(0);
    return v;
}

QChar KeyOfBit(std::uint64_t v, const char* keys, int n)
{
    for (int i = 0; i < n; ++i)
        if (v == (std::uint64_t(1) << i)) return QLatin1Char(keys[i]);
    return QLatin1Char('?');
}

void OpenCalcKeypadProc(TApplEditor* E)
{
    OpenCalcKeypad(E);
}

TApplCheckBtnsGrid* MakeGrid(QWidget* parent, const QString& path, const QStringList& items, int columns, int top,
                             int rows)
{
    auto* g = new TApplCheckBtnsGrid(parent);
    g->SetColumns(columns);
    g->SetItems(items);
    g->setGeometry(6, top, 156, rows * 24 + 5);
    g->SetMnemonics(path);
    return g;
}

TApplePassiveBtn* MakeButton(QWidget* parent, const QString& caption, const QRect& r, QChar key, int modalResult)
{
    auto* b = new TApplePassiveBtn(parent);
    b->SetCaption(caption);
    b->setGeometry(r);
    b->SetModalResult(modalResult);
    b->OnUpdateMe = [key](TAppl_Switcher*) {
        if (Calc_SM_Apple) Calc_SM_Apple->PressButton(key);
    };
    return b;
}

} // namespace

// ---- the keypad form ---------------------------------------------------------------------

TCalc_SM_Apple::TCalc_SM_Apple(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowOpacity(244.0 / 255.0);
    resize(168, 303);

    CalcValue_FloatComp = new TApplEditor(this);
    CalcValue_FloatComp->setObjectName(QStringLiteral("CalcValue_FloatComp"));
    CalcValue_FloatComp->setGeometry(6, 4, 156, 45);
    CalcValue_FloatComp->SetLabelInvisible(true);
    CalcValue_FloatComp->installEventFilter(this);

    ApplCheckBtnsGrid1 = MakeGrid(this, QStringLiteral(":Shadow:SetTo"),
                                  {QStringLiteral("Min"), QStringLiteral("Mid"), QStringLiteral("Max")}, 3, 66, 1);
    if (ApplCheckBtnsGrid1->ApplCompLabel()) ApplCheckBtnsGrid1->ApplCompLabel()->SetCaption(QStringLiteral("Set to..."));
    chgrDigitsKeys = MakeGrid(this, QStringLiteral(":Shadow:Digits"),
                              {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                               QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                               QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("."), QString(QChar(0x2212))},
                              3, 96, 4);
    chgrDigitsKeys->SetByString(true);
    chgrPostfixs = MakeGrid(this, QStringLiteral(":Shadow:Suffix"),
                            {QStringLiteral("p"), QStringLiteral("n"), QString(QChar(0xB5)), QStringLiteral("m"),
                             QStringLiteral("T"), QStringLiteral("G"), QStringLiteral("M"), QStringLiteral("K")},
                            4, 198, 2);
    chgrPostfixs->SetByString(true);

    // Everything within the 168 x 303 client area, the buttons as high as
    // every other button (24 pixels).
    pbtnClear = MakeButton(this, QStringLiteral("Clr"), QRect(6, 253, 50, 24), QChar(27), 0);
    pbtnBack = MakeButton(this, QStringLiteral("←"), QRect(59, 253, 50, 24), QLatin1Char('z'), 0);
    pbtnE = MakeButton(this, QStringLiteral("e"), QRect(112, 253, 50, 24), QLatin1Char('e'), 0);
    apbEnter = MakeButton(this, QStringLiteral("Enter"), QRect(6, 279, 76, 24), QChar(13), kKeypadOK);
    // Escape drops what the keypad's editor was given; the button's own modal result closes.
    apbCancel = MakeButton(this, QStringLiteral("Cancel"), QRect(86, 279, 76, 24), QChar(27), kKeypadCancel);

    btnInvisibleEnabled = new QPushButton(this);
    btnInvisibleEnabled->setDefault(true);
    QObject::connect(btnInvisibleEnabled, &QPushButton::clicked, this, [this] {
        PressButton(QChar(13));
        done(kKeypadOK);
    });
    btnInvisibleCancel = new QPushButton(this);
    QObject::connect(btnInvisibleCancel, &QPushButton::clicked, this, [this] {
        PressButton(QChar(27));
        done(kKeypadCancel);
    });
}

void TCalc_SM_Apple::PressButton(QChar Ch)
{
    if (Ch == QLatin1Char('?')) return;
    FDirect = CalcValue_FloatComp->DevelopPressedKeyFromCalculator(Ch);
}

void TCalc_SM_Apple::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only their Enter and Escape keys remain.
    btnInvisibleEnabled->resize(0, 0);
    btnInvisibleCancel->resize(0, 0);
    CalcValue_FloatComp->setFocus();
}

bool TCalc_SM_Apple::eventFilter(QObject* o, QEvent* e)
{
    // Enter and Escape belong to the keypad's default and cancel buttons, not to its editor.
    if (o == CalcValue_FloatComp && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnInvisibleEnabled->click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            btnInvisibleCancel->click();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TCalc_SM_Apple::reject()
{
    btnInvisibleCancel->click();
}

// ---- module ------------------------------------------------------------------------------

void AddCalcKeypadHandlers()
{
    TRootTreeSpider* root = RootTreeSpider;
    if (!root) return;
    root->AddCheckSwCommand(0, QStringLiteral("Shadow:SetTo"), QStringLiteral("m1, m2, m3"), &OnKeypadSetTo);
    root->AddCheckSwCommand(0, QStringLiteral("Shadow:Digits"),
                            QStringLiteral("n7, n8, n9, n4, n5, n6, n1, n2, n3, n0, nDecimal, nMinus, "),
                            &OnKeypadDigits);
    root->AddCheckSwCommand(0, QStringLiteral("Shadow:Suffix"), QStringLiteral("p,n,micro,m,T,G,Meg,K"),
                            &OnKeypadSuffix);
    root->AddCheckSwCommand(0, QStringLiteral("Shadow:Edits"), QStringLiteral("m1, m2, m3"), &OnKeypadEdits);
    OnEditorCalculator = &OpenCalcKeypadProc;
}

void InitializeKeypadPage()
{
    OnUndoSuppressed = &KeypadUndoGate;
}

void FinalizeKeypadPage()
{
    if (OnUndoSuppressed == &KeypadUndoGate) OnUndoSuppressed = nullptr;
    if (OnEditorCalculator == &OpenCalcKeypadProc) OnEditorCalculator = nullptr;
    delete Calc_SM_Apple;
    Calc_SM_Apple = nullptr;
    KeypadEditedHandler = nullptr;
    KeypadStepStarted = false;
}

namespace {

// What happened to the undo buffer while the keypad was open: the steps
// begun, each with the number of frames opened before it and whether the
// keypad or a remote client began it. A step's frame, when it recorded
// anything, is the next one opened.
struct TKeypadSession {
    std::uint64_t FramesAtOpen = 0;
    std::uint64_t MovesAtOpen = 0;
    struct TStep {
        std::uint64_t FramesBefore;
        bool Keypad;
    };
    std::vector<TStep> Steps;

    void Open()
    {
        FramesAtOpen = UndoBuffer ? UndoBuffer->FramesOpened() : 0;
        MovesAtOpen = UndoBuffer ? UndoBuffer->Moves() : 0;
        Steps.clear();
    }
    void NoteStep(bool keypad)
    {
        if (UndoBuffer) Steps.push_back({UndoBuffer->FramesOpened(), keypad});
    }
    // Whether frame number f (counted as FramesOpened counts) holds the
    // keypad's changes; a frame no noted step began is not the keypad's.
    bool KeypadFrame(std::uint64_t f) const
    {
        bool keypad = false;
        for (const TStep& s : Steps)
            if (s.FramesBefore < f) keypad = s.Keypad;
        return keypad;
    }
};
TKeypadSession gSession;

// Cancel: every setting the keypad changed goes back to its value from
// before the keypad opened; what a remote client changed meanwhile stays,
// as a step of its own. The frames made while the keypad was open are
// undone, newest first, down to the keypad's first one; then the clients'
// steps among them are made again, in their order, each as a new step whose
// old values are those from before the keypad. The keypad's steps are gone
// from the history, undo and redo alike.
void TakeBackKeypadSteps()
{
    TUndoBuffer* u = UndoBuffer;
    // The ring was moved (an undo asked for by a client) or cleared while the
    // keypad was open: its frames are no longer the newest, and nothing is
    // taken back.
    if (!u || u->Moves() != gSession.MovesAtOpen) return;
    const std::uint64_t last = u->FramesOpened();
    std::uint64_t first = 0;
    for (std::uint64_t f = gSession.FramesAtOpen + 1; f <= last && !first; ++f)
        if (gSession.KeypadFrame(f)) first = f;
    if (!first || last - first + 1 >= std::uint64_t(TUndoBuffer::kFrames - 1)) return;
    std::vector<TUndoFrame> clientSteps;  // what redo would give back, newest first
    for (std::uint64_t f = last; f >= first; --f) {
        if (u->UndoBufferEmpty()) break;
        const TUndoFrame* frame = u->StartUndo();
        if (!frame) return;
        ReplayUndoFrame(*frame);
        if (!gSession.KeypadFrame(f)) clientSteps.push_back(u->CurrentFrame());
    }
    u->KillRedoBuffer();
    for (auto it = clientSteps.rbegin(); it != clientSteps.rend(); ++it) {
        u->StartPutting();
        ReplayUndoFrame(*it);
    }
}

} // namespace

bool KeypadUndoGate()
{
    if (!Calc_SM_Apple) return false;
    if (!Calc_SM_Apple->isVisible()) {
        KeypadStepStarted = false;
        return false;
    }
    // A remote client's change while the keypad is open is a step of its own,
    // which the keypad's Cancel must never take back; what the keypad changes
    // after it opens a new keypad step.
    if (RemoteCommandRunning()) {
        KeypadStepStarted = false;
        gSession.NoteStep(false);
        return false;
    }
    if (KeypadStepStarted) return true;
    KeypadStepStarted = true;
    gSession.NoteStep(true);
    return false;
}

int OpenCalcKeypad(TApplEditor* E)
{
    TProtoEditApplHandler* h = E ? E->GetMyHandler() : nullptr;
    if (!h) return 0;  // only an editor bound to a numeric edit handler has a keypad
    if (!Calc_SM_Apple) Calc_SM_Apple = new TCalc_SM_Apple();
    TCalc_SM_Apple* k = Calc_SM_Apple;
    k->setWindowTitle(E->ApplCompLabel() ? E->ApplCompLabel()->Caption() : QString());
    k->CalcValue_FloatComp->SetMnemonics(E->GetFullMnemonic());
    KeypadEditedHandler = h;
    k->CalcValue_FloatComp->FreePopUpMenu();
    h->SetCalcChange(cchFromCalc);
    gSession.Open();
    // A client's change while the keypad is open is a step of its own (see
    // KeypadStepStarted): the keypad does not hold remote settings back.
    const int R = platform::ExecModal(*k, platform::TModalKind::EditsOneSetting);
    if (R != kKeypadOK) {
        if (k->Direct()) E->DevelopPressedKeyFromCalculator(QChar(27));
        // Key presses alone open the keypad's step without recording
        // anything: then no frame is the keypad's and nothing is undone.
        TakeBackKeypadSteps();
    }
    KeypadStepStarted = false;
    gSession.Steps.clear();
    // The handler may have gone while the keypad was open (a rebuilt tree).
    if (KeypadEditedHandler == h && h->CalculatorSensitive()) {
        h->SetCalcChange(R != kKeypadOK ? cchAfterCalcCancel : cchAfterCalcOK);
        h->CallAfterChangeFromCalculator();
    }
    if (KeypadEditedHandler == h) h->SetCalcChange(cchNoCalc);
    return R == kKeypadOK ? kKeypadOK : kKeypadCancel;
}

void OnKeypadSetTo(TAppleHandler* h)
{
    TCheckSwApplHandler* c = KeyHandler(h);
    if (!c) return;
    const std::uint64_t v = c->GetValueForProgram();
    int mmm = -1;
    if (v == 1) mmm = 0;
    else if (v == 2) mmm = 1;
    else if (v == 4) mmm = 2;
    if (mmm >= 0 && KeypadEditedHandler) {
        KeypadEditedHandler->MakeMinMidMaxValueFormSwitcher(TAMinMidMax(mmm));
        KeypadEditedHandler->UpdateAllSwitchers();
    }
    if (v != 0) c->ChangeValueFromProgram(0);
}

void OnKeypadDigits(TAppleHandler* h)
{
    TCheckSwApplHandler* c = KeyHandler(h);
    if (!c) return;
    const std::uint64_t v = TakeKeys(c);
    if (v == 0) return;
    const QChar ch = KeyOfBit(v, "7894561230.-", 12);
    if (Calc_SM_Apple) Calc_SM_Apple->PressButton(ch);
}

void OnKeypadSuffix(TAppleHandler* h)
{
    TCheckSwApplHandler* c = KeyHandler(h);
    if (!c) return;
    const std::uint64_t v = TakeKeys(c);
    if (v == 0) return;
    const QChar ch = KeyOfBit(v, "pnumtgak", 8);
    if (!Calc_SM_Apple) return;
    const bool direct = Calc_SM_Apple->CalcValue_FloatComp->GetDirectEnter();
    Calc_SM_Apple->PressButton(ch);
    if (direct) Calc_SM_Apple->done(kKeypadOK);
}

void OnKeypadEdits(TAppleHandler* h)
{
    TCheckSwApplHandler* c = KeyHandler(h);
    if (!c) return;
    const std::uint64_t v = TakeKeys(c);
    if (v == 0) return;
    QChar ch = QLatin1Char('?');
    if (v == 1) ch = QChar(27);
    else if (v == 2) ch = QLatin1Char('z');
    else if (v == 4) ch = QLatin1Char('e');
    if (Calc_SM_Apple) Calc_SM_Apple->PressButton(ch);
}
