/*
 * Runs the modal window in which the user edits the formula of one math function F1..F4.
 * OpenFormulaEditor reads the stored text, shows the window and writes the text back after OK.
 * Text comes from typing, from the two function grids through their OnUpdateMe callbacks, and from
 * the source and keypad groups, whose command tree actions reach the window through gEditor. Each
 * text change runs CheckFormula, which parses the joined lines, evaluates them at the first point,
 * fills the label and decides whether OK is enabled. ShowErrorPart later reads the positions that
 * this check left in the process-wide error record. RegisterFormulaEditorCommands must have run
 * with a command tree present, or the group actions are not connected.
 */
#include "waveforms/FormulaEditor.h"
#include "framework/TreeLookup.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <cmath>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/DropDownLists.h"
#include "framework/Interpreter.h"
#include "framework/LabelPanels.h"
#include "framework/SelectorHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/ProgramState.h"
#include "framework/UndoBuffer.h"
#include "framework/WindowServices.h"
#include "platform/Errors.h"
#include "platform/ModalLoop.h"
#include "waveforms/Formula.h"
#include "waveforms/MathSettings.h"

namespace {

// The open editor, or null. The command actions below are registered apart from any window and can
// run when none is open, so each tests this pointer first.
QPointer<TFormulaEditor_SmA> gEditor;

const char* const kAlgebraItems[14] = {"Cube (x³)", "Differentiate", "Exp (e)",   "Exp (10)",    "Exp (a)",
                                       "Integrate", "Inverse",       "Ln",        "Lg",          "Log (a)",
                                       "Power (a)", "Square (x²)",   "Square Root", "SqRt of the Sum"};
// Parallel to kAlgebraItems: entry i is the text inserted for button i. The empty entries 1 and 5
// belong to Differentiate and Integrate, which the constructor disables through the mask (1 << 1)
// | (1 << 5). A change of order must be made in both arrays and in that mask.
const char* const kAlgebraTexts[14] = {"^3",  "",    "e^",       "10^",      "( )^", "", "1/",
                                       "ln( )", "lg( )", "log( , )", "( )^", "^2", "Sqrt( )", "Sqrt( + )"};
const char* const kTrigItems[12] = {"Sine",      "ASine",      "Cosine", "ACosine", "Tangent",  "ATangent",
                                    "Cotangent", "ACotangent", "SineH",  "CosineH", "TangentH", "CotangentH"};
// Parallel to kTrigItems. Entries 8 to 11, the hyperbolic functions, are empty and match the
// disabling mask 0xF00.
const char* const kTrigTexts[12] = {"Sin( )", "ArcSin( )", "Cos( )", "ArcCos( )", "Tg( )", "ArcTg( )",
                                    "Ctg( )", "ArcCtg( )", "",       "",          "",      ""};
const char* const kDigitCaptions[24] = {"+", "−", "×", "∕", "7",  "8", "9", "^ ", "4", "5", "6", "pi",
                                        "1", "2", "3", "e", "0",  ".", ",", "",   "[", "]", "(", ")"};
// Parallel to kDigitCaptions, but with the plain ASCII operators that the parser reads: the
// captions show typographic signs for minus, times and divide. Entry 19 has an empty caption and
// inserts a blank.
const char* const kDigitTexts[24] = {"+", "-", "*", "/", "7", "8", "9", "^", "4", "5", "6", "pi",
                                     "1", "2", "3", "e", "0", ".", ",", " ", "[", "]", "(", ")"};
// The order must follow the mnemonics C1..C4, F1..F4, M1..M4 of the Shadow:Formula:Src command,
// because TakePressedItem uses the bit number as the index here.
const char* const kSourceTexts[12] = {"Ch1", "Ch2", "Ch3", "Ch4", "F1", "F2", "F3", "F4", "M1", "M2", "M3", "M4"};

const QColor kErrorColour(193, 0, 0);
const QColor kValueColour(0, 128, 0);

QStringList Utf8List(const char* const* items, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) out << QString::fromUtf8(items[i]);
    return out;
}

// The one pressed item of a check group, cleared again; "?" for an unknown combination.
QString TakePressedItem(TAppleHandler* h, const char* const* texts, int count)
{
    // A handler of another class gives an empty string, which the callers treat as nothing to
    // insert.
    auto* c = dynamic_cast<TCheckSwApplHandler*>(h);
    if (!c) return QString();
    const std::uint64_t bits = c->GetValueForProgram();
    if (bits == 0) return QString();
    // Bit i stands for item i: with the source texts, bits = 16 is 1 << 4 and gives "F1". A value
    // with two bits set, such as 3, equals no single bit and leaves the "?".
    QString text = QStringLiteral("?");
    for (int i = 0; i < count; ++i)
        if (bits == (std::uint64_t(1) << i)) text = QString::fromUtf8(texts[i]);
    // Releases the button, so that the group acts as a set of push buttons and the same item can
    // be pressed again.
    c->ChangeValueFromProgram(0);
    return text;
}

void ApplyFormulaCategoryAction(TAppleHandler* h)
{
    auto* r = dynamic_cast<TRadioSwApplHandler*>(h);
    if (r && gEditor) gEditor->ApplyFormulaCategory(r->GetValueForProgram());
}

void InsertSourceName(TAppleHandler* h)
{
    const QString text = TakePressedItem(h, kSourceTexts, 12);
    if (!text.isEmpty() && gEditor) gEditor->AddStringToCurrentPosOfEdit(text);
}

void InsertKeypadText(TAppleHandler* h)
{
    const QString text = TakePressedItem(h, kDigitTexts, 24);
    if (!text.isEmpty() && gEditor) gEditor->AddStringToCurrentPosOfEdit(text);
}

void SetLabelColour(QLabel* l, const QColor& c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

bool IsBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

} // namespace

// Null while no editor is open.
TFormulaEditor_SmA* FormulaEditorWindow() { return gEditor; }

TFormulaEditor_SmA::TFormulaEditor_SmA(QWidget* AOwner)
    : TLanguageForm(AOwner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormulaEditor_SmA"));
    setWindowTitle(QStringLiteral("Formula Editor"));
    setProperty("HelpContext", 936);
    FEquator = std::make_unique<TExpression>();

    mpFormulaEditor = new TApplMenuPanel(this);
    mpFormulaEditor->setObjectName(QStringLiteral("mpFormulaEditor"));
    mpFormulaEditor->SetGroupMnemonics(QStringLiteral("Shadow:Formula"));
    mpFormulaEditor->SetColor(Qt::white);
    QWidget* p = mpFormulaEditor;

    Label1 = new QLabel(p);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 6, 200, 16);
    edFormula = new QPlainTextEdit(p);
    edFormula->setObjectName(QStringLiteral("edFormula"));
    edFormula->setGeometry(8, 24, 440, 60);
    edFormula->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // CheckFormula and this lambda use lblError, pbtnShow and pbtnOK, which are created further
    // down, so the text must not be changed before the constructor has built them.
    QObject::connect(edFormula, &QPlainTextEdit::textChanged, this, [this] {
        const bool ok = CheckFormula();
        pbtnOK->setEnabled(ok);
    });
    lblError = new QLabel(p);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setGeometry(8, 86, 440, 16);

    auto radio = [p](TApplRadioBtnsGrid* g, const char* name, const char* caption, QStringList items, int columns,
                     const char* path, QRect r) {
        g->setObjectName(QString::fromLatin1(name));
        g->SetCaption(QString::fromUtf8(caption));
        g->SetItems(items);
        g->SetColumns(columns);
        g->setGeometry(r);
        g->SetMnemonics(QString::fromLatin1(path));
        (void)p;
    };
    ApplRadioBtnsGrid1 = new TApplRadioBtnsGrid(p);
    radio(ApplRadioBtnsGrid1, "ApplRadioBtnsGrid1", "Category", {QStringLiteral("Algebra"), QStringLiteral("Trigonometry")},
          2, "Cat", QRect(8, 122, 212, 25));
    ApplCheckBtnsGrid2 = new TApplCheckBtnsGrid(p);
    ApplCheckBtnsGrid2->setObjectName(QStringLiteral("ApplCheckBtnsGrid2"));
    ApplCheckBtnsGrid2->SetCaption(QStringLiteral("Source"));
    ApplCheckBtnsGrid2->SetItems(Utf8List(kSourceTexts, 12));
    ApplCheckBtnsGrid2->SetColumns(4);
    // Row by row: the channels, the functions, the memories; the keypad
    // likewise reads as its keys are listed (7 8 9 over 4 5 6 over 1 2 3).
    ApplCheckBtnsGrid2->SetByString(true);
    ApplCheckBtnsGrid2->setGeometry(8, 166, 212, 65);
    ApplCheckBtnsGrid2->SetMnemonics(QStringLiteral("Src"));
    DropDownListBox1 = new TDropDownListBox(p);
    DropDownListBox1->setObjectName(QStringLiteral("DropDownListBox1"));
    DropDownListBox1->SetCaption(QStringLiteral("Measurements"));
    QStringList mr;
    for (int i = 0; i < 10; ++i) mr << QString::number(i);
    DropDownListBox1->SetItems(mr);
    DropDownListBox1->setGeometry(8, 250, 120, 24);
    DropDownListBox1->SetMnemonics(QStringLiteral("MR"));
    DropDownListBox1->setEnabled(false);
    ApplePassiveBtn4 = new TApplePassiveBtn(p);
    ApplePassiveBtn4->setObjectName(QStringLiteral("ApplePassiveBtn4"));
    ApplePassiveBtn4->SetCaption(QStringLiteral("Insert Measurement"));
    ApplePassiveBtn4->setGeometry(8, 278, 212, 24);
    ApplePassiveBtn4->setEnabled(false);
    chbDigits = new TApplCheckBtnsGrid(p);
    chbDigits->setObjectName(QStringLiteral("chbDigits"));
    chbDigits->SetCaption(QStringLiteral("Keypad"));
    chbDigits->SetLabelInvisible(true);
    chbDigits->SetItems(Utf8List(kDigitCaptions, 24));
    chbDigits->SetColumns(4);
    chbDigits->SetByString(true);
    chbDigits->setGeometry(8, 306, 212, 125);
    chbDigits->SetMnemonics(QStringLiteral("Dig"));

    // Builds one function grid. Both grids get the same place in the window, and
    // ApplyFormulaCategory decides which of them is visible.
    auto grid = [p](const char* name, const char* caption, const char* const* items, int n, std::uint64_t disabled) {
        auto* g = new TApplPassiveBtnsGrid(p);
        g->setObjectName(QString::fromLatin1(name));
        g->SetCaption(QString::fromUtf8(caption));
        g->SetItems(Utf8List(items, n));
        g->SetColumns(2);
        // Two columns, with the row count rounded up: 14 items give 7 rows and a height of 145, 12
        // items give 6 rows and 125.
        g->setGeometry(236, 122, 212, (n + 1) / 2 * 20 + 5);
        g->SetDisabledBtns(disabled);
        return g;
    };
    pgAlgebra = grid("pgAlgebra", "Algebra Functions", kAlgebraItems, 14, (1u << 1) | (1u << 5));
    pgTrigonometry = grid("pgTrigonometry", "Trigonometry Functions", kTrigItems, 12, 0xF00);
    pgAlgebra->OnUpdateMe = [this](TAppl_Switcher*) {
        const int i = pgAlgebra->ItemIndex();
        if (i >= 0 && i < 14) AddStringToCurrentPosOfEdit(QString::fromUtf8(kAlgebraTexts[i]));
    };
    pgTrigonometry->OnUpdateMe = [this](TAppl_Switcher*) {
        const int i = pgTrigonometry->ItemIndex();
        if (i >= 0 && i < 12) AddStringToCurrentPosOfEdit(QString::fromUtf8(kTrigTexts[i]));
    };
    mpFormulaEditor->setGeometry(0, 0, 456, 440);

    // Builds one button of the lower rows. The action is captured by value because the callback
    // outlives this call.
    auto button = [this](const char* name, const char* caption, int x, int y, int w, std::function<void()> run) {
        auto* b = new TApplePassiveBtn(this);
        b->setObjectName(QString::fromLatin1(name));
        b->SetCaption(QString::fromUtf8(caption));
        b->setGeometry(x, y, w, 24);
        b->OnUpdateMe = [run](TAppl_Switcher*) { run(); };
        return b;
    };
    pbCursorToBegin = button("pbCursorToBegin", "|←", 8, 446, 40, [this] { CursorToBegin(); });
    pbCursorLeft = button("pbCursorLeft", "←", 52, 446, 40, [this] { CursorLeft(); });
    pbCursorRight = button("pbCursorRight", "→", 96, 446, 40, [this] { CursorRight(); });
    pbCursorToEnd = button("pbCursorToEnd", "→|", 140, 446, 40, [this] { CursorToEnd(); });
    pbDelChar = button("pbDelChar", "Del", 184, 446, 40, [this] { DelChar(); });
    ApplePassiveBtn3 = button("ApplePassiveBtn3", "Clear", 236, 446, 60, [this] { Clear(); });
    pbtnShow = button("pbtnShow", "Show", 8, 476, 60, [this] { ShowErrorPart(); });
    pbtnOK = button("pbtnOK", "OK", 300, 476, 70, [this] { Done(mrOk); });
    ApplePassiveBtn2 = button("ApplePassiveBtn2", "Cancel", 378, 476, 70, [this] { Done(mrCancel); });
    resize(456, 508);
    // Set after all widgets exist, so an action that arrives through gEditor finds a complete
    // window.
    gEditor = this;
    ApplyLanguage();
}

TFormulaEditor_SmA::~TFormulaEditor_SmA()
{
    // Clears the pointer before the members and base parts are destroyed. The test keeps the
    // destruction of one window from dropping a pointer to another.
    if (gEditor == this) gEditor = nullptr;
}

void TFormulaEditor_SmA::SetFunctionName(const QString& Name)
{
    FFunctionName = Name;
    Label1->setText(Name + QStringLiteral(" ="));
}

QString TFormulaEditor_SmA::Formula() const
{
    // What the check evaluated: the lines joined, so that the stored formula
    // is the one that was found valid.
    return edFormula->toPlainText().remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
}

// The change of text fires textChanged and so runs CheckFormula. SetFunctionName should come
// first, since the result label contains that name.
void TFormulaEditor_SmA::SetFormula(const QString& Text)
{
    edFormula->clear();
    edFormula->setPlainText(Text);
    edFormula->moveCursor(QTextCursor::End);
}

// Checks in two steps: a parse, then an evaluation with every source read at its first point.
// Returns false when either step raises an error, which disables OK. An empty text is accepted,
// and so is a formula whose value is NaN: that one is shown as an error but can still be
// confirmed.
bool TFormulaEditor_SmA::CheckFormula()
{
    const QString text = Formula();
    lblError->setVisible(!text.isEmpty());
    if (text.isEmpty()) {
        lblError->setText(QStringLiteral("%1[0] undefined").arg(FFunctionName));
        return true;
    }
    pbtnShow->setEnabled(false);
    // Shared end of both failing steps: drops the tree so that no half-parsed formula stays
    // evaluable, shows the message and enables Show. Its false result becomes the result of the
    // check.
    auto fail = [this](const QString& message) {
        FEquator->Clear();
        FEquator->SetEquationValid(false);
        SetLabelColour(lblError, kErrorColour);
        lblError->setText(message);
        pbtnShow->setEnabled(true);
        StopFormulaErrorCollection();
        return false;
    };
    StartFormulaErrorCollection();
    try {
        FEquator->LoadFromString(text);
        FEquator->SetEquationValid(true);
    } catch (const EKestraError&) {
        return fail(FormulaErrorText());
    }
    StopFormulaErrorCollection();
    // Starting again clears the record. It keeps just the first error, so anything left from the
    // parse would hide an error of the evaluation.
    StartFormulaErrorCollection();
    double value = 0;
    try {
        // With true the result is a number and not a waveform, so Scalar holds the whole result.
        TResVariant v = FEquator->Eval(true);
        value = double(v.Scalar());
    } catch (const EKestraError& e) {
        return fail(e.Message());
    }
    StopFormulaErrorCollection();
    // A function error during evaluation does not raise but makes the value NaN, and its message
    // is in the record. The record is read here, and by ShowErrorPart, after collection has
    // stopped, so stopping must leave its contents in place.
    if (std::isnan(value)) {
        SetLabelColour(lblError, kErrorColour);
        lblError->setText(FormulaErrorText());
        pbtnShow->setEnabled(true);
    } else {
        SetLabelColour(lblError, kValueColour);
        // For F1 and the formula 2*3 the label reads "F1[0] = 6". %g keeps six significant digits,
        // so 1234567 appears as 1.23457e+06.
        lblError->setText(QString::asprintf("%s[0] = %g", FFunctionName.toUtf8().constData(), value));
    }
    return true;
}

// Inserts at the cursor and leaves the cursor behind the new text. Selected text is kept, not
// replaced, because the selection is dropped first. textCursor returns a copy, so the move shows
// in the edit only after setTextCursor; the other cursor methods work the same way.
void TFormulaEditor_SmA::AddStringToCurrentPosOfEdit(const QString& Text)
{
    QTextCursor c = edFormula->textCursor();
    c.clearSelection();
    c.insertText(Text);
    edFormula->setTextCursor(c);
}

// Selects the part of the text named by the error record, whose positions count from 1 while the
// cursor counts from 0. Begin 3 and end 5 put the anchor at 2 and the cursor at 5, which selects
// the third to fifth characters.
void TFormulaEditor_SmA::ShowErrorPart()
{
    const int length = int(edFormula->toPlainText().size());
    int begin = FormulaErrorBeginPos();
    const int end = FormulaErrorEndPos();
    if (begin < 1) return;  // an error without a position selects nothing
    // An error reported just behind the last character has nothing to select there, so the last
    // character is taken instead.
    if (begin == length + 1) --begin;
    QTextCursor c = edFormula->textCursor();
    c.setPosition(std::clamp(begin - 1, 0, length));
    // An end before begin still selects one character, and the clamp keeps both ends inside the
    // text, since setPosition must not go beyond the document.
    c.setPosition(std::clamp(begin - 1 + std::max(end - begin + 1, 1), 0, length), QTextCursor::KeepAnchor);
    edFormula->setTextCursor(c);
}

// True when the two characters before the cursor are both line breaks; CursorLeft and DelChar then
// step by two. The test p >= 2 comes first because it keeps both indexes inside the text.
bool TFormulaEditor_SmA::PrevIsLineBreakPair() const
{
    const QString t = edFormula->toPlainText();
    const int p = edFormula->textCursor().position();
    return p >= 2 && IsBreak(t.at(p - 1)) && IsBreak(t.at(p - 2));
}

// The counterpart for the two characters after the cursor, used by CursorRight. The bound p + 1 <
// size covers the second index, so the last position and the one before it give false.
bool TFormulaEditor_SmA::NextIsLineBreakPair() const
{
    const QString t = edFormula->toPlainText();
    const int p = edFormula->textCursor().position();
    return p + 1 < t.size() && IsBreak(t.at(p)) && IsBreak(t.at(p + 1));
}

void TFormulaEditor_SmA::CursorToBegin() { edFormula->moveCursor(QTextCursor::Start); }

void TFormulaEditor_SmA::CursorToEnd() { edFormula->moveCursor(QTextCursor::End); }

void TFormulaEditor_SmA::CursorLeft()
{
    QTextCursor c = edFormula->textCursor();
    const int step = PrevIsLineBreakPair() ? 2 : 1;
    c.clearSelection();
    c.setPosition(std::max(0, c.position() - step));
    edFormula->setTextCursor(c);
}

void TFormulaEditor_SmA::CursorRight()
{
    QTextCursor c = edFormula->textCursor();
    const int step = NextIsLineBreakPair() ? 2 : 1;
    // The cursor may stand behind the last character, so the limit is the length itself and not
    // length - 1.
    const int length = int(edFormula->toPlainText().size());
    c.clearSelection();
    c.setPosition(std::min(length, c.position() + step));
    edFormula->setTextCursor(c);
}

// Removes the character before the cursor, as Backspace does: at position 5 it takes the fifth
// character and leaves the cursor at 4. At position 0 nothing happens. A selection is dropped, not
// deleted.
void TFormulaEditor_SmA::DelChar()
{
    QTextCursor c = edFormula->textCursor();
    c.clearSelection();
    const int p = c.position();
    if (p == 0) return;
    const int n = PrevIsLineBreakPair() ? 2 : 1;
    c.setPosition(p - std::min(n, p), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    edFormula->setTextCursor(c);
}

// An empty text passes the check, so OK is enabled afterwards and an empty formula can be stored.
void TFormulaEditor_SmA::Clear()
{
    edFormula->clear();
    pbtnOK->setEnabled(CheckFormula());
}

// Category 0 shows the algebra grid and 1 the trigonometry grid, in the order of the mnemonics
// "Alg,Trig"; another value hides both.
void TFormulaEditor_SmA::ApplyFormulaCategory(int Category)
{
    pgAlgebra->SetSwitherVisible(Category == 0);
    pgTrigonometry->SetSwitherVisible(Category == 1);
}

// Returns the value given to Done. The result is reset first, because closeEvent takes 0 to mean
// that no choice has been made yet.
int TFormulaEditor_SmA::ShowModal()
{
    FModalResult = 0;
    CenterFormOnMainForm(this);
    // The category is held by the command handler, not by this window, so a new window must take
    // over its current value for the visible grid to agree with it.
    if (auto* cat = HandlerAt<TRadioSwApplHandler>("Shadow:Formula:Cat"))
        ApplyFormulaCategory(cat->GetValueForProgram());
    // The program's one modal loop: the remote gate counts the window as one
    // that waits for a person. Done hides the window, which ends the loop.
    if (FModalResult == 0) platform::ShowModalOnLocalLoop(this);
    hide();
    return FModalResult;
}

// Stores the result before hiding, since hiding ends the loop in ShowModal, which then returns
// this value.
void TFormulaEditor_SmA::Done(int Result)
{
    FModalResult = Result;
    hide();
}

void TFormulaEditor_SmA::closeEvent(QCloseEvent* e)
{
    // Closing the window by its title bar counts as Cancel, unless Done has already stored a
    // result.
    if (FModalResult == 0) Done(mrCancel);
    e->accept();
}

void TFormulaEditor_SmA::keyPressEvent(QKeyEvent* e)
{
    // Escape acts as Cancel; other keys go on to the base form.
    if (e->key() == Qt::Key_Escape) {
        Done(mrCancel);
        return;
    }
    TLanguageForm::keyPressEvent(e);
}

// ---- the function's formula --------------------------------------------------------------------

QString GetFunctionFormula(int n)
{
    // The range test runs before MathHandlers is called, so a number outside 0..3 never reaches
    // it. A bad number or a missing handler reads as an empty formula.
    TMathFunctionHandlers* x = n >= 0 && n < 4 ? MathHandlers(n) : nullptr;
    return x && x->Formula ? x->Formula->GetValueForProgram() : QString();
}

void SetFunctionFormula(int n, const QString& Text)
{
    // With a bad number or a missing handler the text is dropped without notice.
    TMathFunctionHandlers* x = n >= 0 && n < 4 ? MathHandlers(n) : nullptr;
    if (x && x->Formula) x->Formula->ChangeValueFromProgram(Text);
}

// Edits the formula of function n, 0..3 for F1..F4, and returns true only after OK. The test of
// gEditor allows one editor at a time, which matters because the modal loop keeps handling events
// and this function could be entered again.
bool OpenFormulaEditor(int n)
{
    if (n < 0 || n > 3 || gEditor) return false;
    // A remote client gives the formula with "F<n>:Formula": the function
    // waits for it as it would for a cancelled editor.
    if (RemoteCommandRunning()) return false;
    const QString text = GetFunctionFormula(n);
    auto* editor = new TFormulaEditor_SmA(MainWindowWidget());
    editor->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    editor->SetFunctionName(QStringLiteral("F%1").arg(n + 1));
    editor->SetFormula(text);
    // Sets OK and the label for the initial text directly, without depending on a textChanged
    // signal having come.
    editor->pbtnOK->setEnabled(editor->CheckFormula());
    const bool ok = editor->ShowModal() == TFormulaEditor_SmA::mrOk;
    // The text lives in the editor's widget, so it is copied out before the editor is deleted.
    const QString result = editor->Formula();
    delete editor;
    if (ok) {
        // The undo call comes before the change of the formula. A cancelled editor reaches neither
        // step.
        UndoStartPutting();
        SetFunctionFormula(n, result);
    }
    return ok;
}

// Connects the group paths to their actions; without a command tree it does nothing. The number
// and order of the mnemonics must match the text arrays at the top: C1 is bit 0 and yields
// kSourceTexts[0].
void RegisterFormulaEditorCommands()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    r->AddRadioSwCommand(0, QStringLiteral("Shadow:Formula:Cat"), QStringLiteral("Alg,Trig"), &ApplyFormulaCategoryAction);
    r->AddCheckSwCommand(0, QStringLiteral("Shadow:Formula:Op"),
                         QStringLiteral("o1,o2,o3,o4,o5,o6,o7,o8,o9,o10,o11,o12,o13,o14"), nullptr);
    r->AddCheckSwCommand(0, QStringLiteral("Shadow:Formula:Src"),
                         QStringLiteral("C1,C2,C3,C4,F1,F2,F3,F4,M1,M2,M3,M4"), &InsertSourceName);
    if (TAppleHandler* mr = r->AddRadioSwCommand(0, QStringLiteral("Shadow:Formula:MR"),
                                                 QStringLiteral("R1,R2,R3,R4,R5,R6,R7,R8,R9,R10"), nullptr))
        mr->SetDisabled(true);
    // Builds the names o1 to o24, one for each entry of kDigitTexts, so o5 is bit 4 and inserts
    // "7".
    QStringList dig;
    for (int i = 1; i <= 24; ++i) dig << QStringLiteral("o%1").arg(i);
    r->AddCheckSwCommand(0, QStringLiteral("Shadow:Formula:Dig"), dig.join(QLatin1Char(',')), &InsertKeypadText);
}
