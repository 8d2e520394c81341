/*
 * Turns mouse presses, strip drags, arrow keys and typed characters into step commands and values
 * for an edit handler, and paints what the handler reports back. Buttons and arrows go through one
 * state machine, SetControlStatus, which starts, repeats and ends a change; drags send their steps
 * directly and close the change in EndDrag. Typed characters collect in an entry string that
 * covers the value until it is applied, cancelled or dropped by a refresh. Global hooks link
 * editors to a keypad and an enlarged copy, and LastClickedEditor lets that copy hand the focus
 * back.
 */
#include "framework/Editors.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/Rounding.h"
#include "platform/Errors.h"
#include "platform/Retire.h"
#include "platform/Services.h"

TOnEditorCalculator OnEditorCalculator = nullptr;
TOnKingSizeEditor OnKingSizeEditor = nullptr;
// Does not own the editor. The editor's destructor resets it, or the large editor would call
// setFocus on a deleted widget.
TApplEditor* LastClickedEditor = nullptr;
// Raised by a press on the large editor and lowered when that editor loses the focus; in between,
// focus reports carry it as FromKingSize.
bool KingSizeEditorClicked = false;

namespace {

constexpr QChar kBackspace(8);
constexpr QChar kEnter(13);
constexpr QChar kEscape(27);

const QImage& EditorArrowIcons()
{
    static const QImage img = LoadBitmapResource(QStringLiteral("EDITOR_ARROW_BTNS"));
    return img;
}

int NextUnicalNumber()
{
    static int n = 0;
    return ++n;
}

bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Reads the whole text as a number with '.' as decimal point.
bool ReadDotNumber(const QString& s, double& v)
{
    if (s.isEmpty()) return false;
    const QByteArray b = s.toLatin1();
    // Keeps out forms that strtod itself would take: leading blanks, "inf", "nan" and hexadecimal.
    for (char c : b)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) return false;
    char* end = nullptr;
    v = std::strtod(b.constData(), &end);
    // The end test rejects half a number: for "1e" strtod stops after the 1. isfinite rejects
    // overflow such as "1e999".
    return end == b.constData() + b.size() && std::isfinite(v);
}

// Whether the text is a number or the beginning of one: sign, digits, point,
// digits, exponent letter, sign, digits.
bool IsNumberOrItsBeginning(const QString& s)
{
    // Empty text passes, so Backspace may clear an entry down to nothing. So do "-", "." and
    // "1e-", which further typing can complete, but not ".e", which has no digit before the
    // exponent.
    int i = 0;
    const int n = int(s.size());
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) ++i;
    bool digits = false;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) { ++i; digits = true; }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) { ++i; digits = true; }
    }
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        if (!digits) return false;
        ++i;
        if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) ++i;
    }
    return i == n;
}

// The Russian keyboard layout's letters on the keys of the Latin letters the entry uses.
QChar MapLayoutLetter(QChar c)
{
    // Expects lower case, as KeyPressChar passes it. The targets cover the hexadecimal digits a to
    // f, the multipliers except 'M', and 'x', which applies a decimal entry.
    switch (c.unicode()) {
    case 0x0430: return QLatin1Char('f');
    case 0x0432: return QLatin1Char('d');
    case 0x0433: return QLatin1Char('u');
    case 0x0435: return QLatin1Char('t');
    case 0x0437: return QLatin1Char('p');
    case 0x0438: return QLatin1Char('b');
    case 0x043B: return QLatin1Char('k');
    case 0x043F: return QLatin1Char('g');
    case 0x0441: return QLatin1Char('c');
    case 0x0442: return QLatin1Char('n');
    case 0x0443: return QLatin1Char('e');
    case 0x0444: return QLatin1Char('a');
    case 0x0447: return QLatin1Char('x');
    case 0x044C: return QLatin1Char('m');
    default: return c;
    }
}

double Multiplier(QChar c)
{
    switch (c.unicode()) {
    case 'f': return 1e-15;
    case 'p': return 1e-12;
    case 'n': return 1e-9;
    case 'u': return 1e-6;
    case 'm': return 1e-3;
    case 'k': return 1e3;
    case 'M': return 1e6;
    case 'g': return 1e9;
    case 't': return 1e12;
    default: return 0;
    }
}

} // namespace

// ---- creation ----------------------------------------------------------------------------

TApplEditor::TApplEditor(QWidget* AOwner, bool KingSize) : TAppleStyleControlAbstract(AOwner, true)
{
    // Must come first: the default height and the part widths computed further down depend on it.
    FKingSize = KingSize;
    FPrBarY_Speed = 1;
    FFineOnLeft = true;
    FUnicalNumber = NextUnicalNumber();
    setFocusPolicy(Qt::StrongFocus);
    FEnableFocusByMouseClick = true;
    FEdTimer = new QTimer(this);
    FEdTimer->setSingleShot(true);
    QObject::connect(FEdTimer, &QTimer::timeout, this, [this] { RepeatTick(); });
    BuildPopUpMenu();
    resize(width(), GetDefaultHeight());
    UpdateLayout();
}

TApplEditor::~TApplEditor()
{
    // The hook hears that the focus is gone while the pointer still names this editor; only then
    // is the pointer reset.
    if (LastClickedEditor == this) {
        if (OnKingSizeEditor) OnKingSizeEditor(false, this, false, false, false);
        LastClickedEditor = nullptr;
    }
}

void TApplEditor::BuildPopUpMenu()
{
    FPopUpMenu = new QMenu(this);
    const auto add = [this](const QString& caption, const QString& name) {
        QAction* a = FPopUpMenu->addAction(caption);
        a->setObjectName(name);
        // The object name, not the caption, selects the action. The lambda copies it because it
        // runs long after this function has returned.
        QObject::connect(a, &QAction::triggered, this, [this, name] { PopUpMenuItemClick(name); });
        return a;
    };
    FPopUpMenu->setDefaultAction(add(QStringLiteral("Calculator"), QStringLiteral("Calc")));
    FPopUpMenu->addSeparator();
    add(QStringLiteral("Max"), QStringLiteral("Max"));
    add(QStringLiteral("Mid"), QStringLiteral("Mid"));
    add(QStringLiteral("Min"), QStringLiteral("Min"));
}

void TApplEditor::FreePopUpMenu()
{
    // Its own "Calculator" item may be what frees it (the keypad's editor):
    // the menu goes from the event loop.
    platform::RetireLater(FPopUpMenu);
}

QString TApplEditor::KindWord() const
{
    return QStringLiteral("Эдит");
}

TProtoEditApplHandler* TApplEditor::GetMyHandler() const
{
    return dynamic_cast<TProtoEditApplHandler*>(FMyHandler);
}

// ---- layout and parts --------------------------------------------------------------------

void TApplEditor::UpdateLayout()
{
    FUDWidth = UDWidth();
    FMidWidth = MidWidth();
}

// The widths follow the control's width at once (a hidden control gets its
// resize event only when it is shown).
int TApplEditor::UDWidth() const
{
    // The four step buttons share equally what the middle one's reserve leaves. At width 100, W is
    // 95 and each gets (95 - 12) / 4 = 20 pixels.
    const int W = width() - 5;
    const int reserve = FKingSize ? W / 5 : 12;
    return (W - reserve) / 4;
}

int TApplEditor::MidWidth() const
{
    // The middle button also takes what the division by four dropped: at width 100 it gets 95 - 80
    // = 15 pixels, not 12.
    return width() - 5 - 4 * UDWidth();
}

void TApplEditor::resizeEvent(QResizeEvent* e)
{
    // The height is fixed: a layout that stretches the control is overruled, and the corrected
    // size then goes on to the base class.
    if (height() != GetDefaultHeight()) {
        resize(width(), GetDefaultHeight());
        return;  // the resize above delivers its own event
    }
    TAppleStyleControlAbstract::resizeEvent(e);
    UpdateLayout();
}

// Neighbouring buttons share a border column, as each right edge lies one pixel past the next left
// edge. At width 100 the buttons start at 2, 22, 42, 57 and 77, and the last ends at 98. An
// unknown index asserts and yields an empty rectangle.
TRectL TApplEditor::GetPartRect(int Index) const
{
    const TRectL c = ShrinkRect(TRectL{0, 0, width(), height()}, 2, 2);
    if (Index >= 0 && Index <= 4) {
        const int ud = UDWidth(), mid = MidWidth();
        int left = 2;
        for (int k = 0; k < Index; ++k) left += k == kMiddlePart ? mid : ud;
        const int w = Index == kMiddlePart ? mid : ud;
        return {left, FKingSize ? 50 : 25, left + w + 1, c.Bottom};
    }
    if (Index == kProgressPart) return {c.Left, FKingSize ? 26 : 21, c.Right, FKingSize ? 51 : 26};
    if (Index == kValuePart) return {c.Left, c.Top, c.Right, c.Top + (FKingSize ? 25 : 20)};
    KASSERT_FAIL("Assertion failure");
    return {};
}

// Strict comparisons leave out the borders, so the column shared by two buttons belongs to
// neither. At width 100, x = 21 hits the first button, 22 gives -1 and 23 hits the second.
int TApplEditor::ButtonAt(int X, int Y)
{
    for (int p : {0, 1, 2, 3, 4, kProgressPart, kValuePart}) {
        const TRectL r = GetPartRect(p);
        if (r.Left < X && X < r.Right - 1 && r.Top < Y && Y < r.Bottom - 1) return p;
    }
    return -1;
}

// ---- painting ----------------------------------------------------------------------------

void TApplEditor::PaintControl(QPainter& p)
{
    const bool enabled = isEnabled();
    if (FKingSize) {
        QFont f = font();
        f.setPixelSize(13);  // 10 points at 96 dpi
        p.setFont(f);
    }
    TThemaRecord rec;
    InitThemaRecord(rec, &p, GetPartRect(kValuePart), Color());
    rec.Caption = FDirectEnter ? FDirectEnteredString : FValueStr + FAddString;
    rec.Stage = enabled ? isEditor : isDisabled;
    rec.InnerBottom = true;
    rec.EditBgColor = FDirectEnter ? QColor(Qt::white) : ColorWordToQColor(FBG_Color);
    rec.EditTextColor = FDirectEnter ? QColor(Qt::black) : ColorWordToQColor(FMainColor);
    Thema().DrawThema(rec);

    TThemaRecord pr;
    InitThemaRecord(pr, &p, GetPartRect(kProgressPart), Color());
    pr.Caption.clear();
    pr.Stage = enabled ? isProgress : isDisabled;
    pr.InnerTop = pr.InnerBottom = true;
    pr.EditProgressType = FProgressType;
    pr.EditProgressVal = FProgressValue;
    Thema().DrawThema(pr);

    static const int kIcons[4][4] = {
        {6, 7, 4, 5},      // itVertical
        {2, 3, 0, 1},      // itHorizontal
        {13, 12, 11, 10},  // itVoltScale
        {17, 16, 15, 14},  // itTimeScale
    };
    const QImage& icons = EditorArrowIcons();
    for (int k = 0; k <= 4; ++k) {
        // The input that took over last decides which button looks pressed. In csMouseCapt none
        // does, since the pointer has left the button.
        bool pressed = false;
        if (FControlStatus == csMouseAct || FControlStatus == csMouseAct_Cbd) pressed = FMouseBtn == k;
        else if (FControlStatus == csKbdAct || FControlStatus == csKbdAct_Mouse) pressed = FKbdBtn == k;
        TThemaRecord b;
        InitThemaRecord(b, &p, GetPartRect(k), Color());
        b.Caption.clear();  // the buttons show their pictures only
        b.Stage = !enabled ? isDisabled : pressed ? isDownAfterUp : isUp;
        b.InnerTop = true;
        b.InnerBottom = false;
        b.InnerLeft = k >= 1;
        b.InnerRight = k <= 3;
        int n = FMiddleD ? 9 : 8;
        // The table has no column for the middle button, so parts 3 and 4 use columns 2 and 3.
        if (k != kMiddlePart) n = kIcons[int(FIncrementType)][k < 2 ? k : k - 1];
        if (!icons.isNull()) {
            b.aIcone = &icons;
            b.IconZone = {20 * n, 0, 20 * n + 20, 16};
            b.IconBG_On = false;
        }
        Thema().DrawThema(b);
    }
    if (FHasFocus) {
        TThemaRecord f;
        InitThemaRecord(f, &p, ShrinkRect(ClientRectL(), 2, 2), Color());
        f.Stage = isFocus;
        Thema().DrawThema(f);
    }
}

// ---- handler -----------------------------------------------------------------------------

void TApplEditor::SetMnemonics(const QString& Value)
{
    TAppleStyleControlAbstract::SetMnemonics(Value);
    if (OnKingSizeEditor) OnKingSizeEditor(FHasFocus, this, true, false, false);
}

void TApplEditor::HandlerAttached()
{
    TAppleStyleControlAbstract::HandlerAttached();
    TProtoEditApplHandler* h = GetMyHandler();
    if (!h) return;  // the refresh reports the wrong kind
    // Copied at attachment and refreshed nowhere else, so a handler setting changed later reaches
    // the editor only when a handler is attached again.
    FIncrementType = h->IncrementType();
    FMiddleD = h->GetMiddleD();
    FBehavReverseOn = h->Reverse();
    FProgressType = h->GetBehavProgrType();
    if (auto* ih = dynamic_cast<TIntEditApplHandler*>(h)) FBehavIntHex = ih->IntHexMode();
    else FBehavIntHex = false;
    FPrBarY_Speed = h->GetYSpeed();
    FFineStepNone = h->WithoutFineStep();
    update();
}

void TApplEditor::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (TProtoEditApplHandler* h = GetMyHandler()) {
        QString s = h->GetStringOfResult(false);
        // The hyphen becomes a true minus sign, and "MEG" shrinks to "M": "10 MEG" is shown as "10
        // M". The comparison below needs this converted text, the form FValueStr holds.
        s.replace(QLatin1Char('-'), QChar(0x2212));
        FProgressValue = h->GetBehavProgrValue();
        const int meg = int(s.indexOf(QLatin1String("MEG")));
        if (meg >= 0) s.remove(meg + 1, 2);
        // A refresh ends an open entry even if the value text is unchanged, so half-typed digits
        // are dropped.
        if (s != FValueStr || FDirectEnter) {
            FDirectEnter = false;
            FDirectEnteredString.clear();
            FValueStr = s;
        }
        update();
        SetYellowOnRed(h->ColorRedYellow());
        if (!FYellowOnRed) UpdateColorsFromHandler();
    } else {
        LogControlError(QStringLiteral("У Крутилки Name: %1 (Caption: %2) Хандлер не TProtoEditApplHandler")
                            .arg(objectName(), FApplCompLabel ? FApplCompLabel->Caption() : Caption()));
    }
    TAppleStyleControlAbstract::UpdateFromHandler();
}

void TApplEditor::SetYellowOnRed(bool Value)
{
    // The colours are copied here, not looked up while painting, which is why both colour setters
    // call this again when the mode is on.
    FYellowOnRed = Value;
    if (Value) {
        FMainColor = FTxt_Color_Yellow;
        FBG_Color = FBG_Color_Red;
    } else {
        UpdateColorsFromHandler();
    }
    update();
}

void TApplEditor::SetBG_Color_Red(TColor Value)
{
    FBG_Color_Red = Value;
    if (FYellowOnRed) SetYellowOnRed(true);
}

void TApplEditor::SetTxt_Color_Yellow(TColor Value)
{
    FTxt_Color_Yellow = Value;
    if (FYellowOnRed) SetYellowOnRed(true);
}

void TApplEditor::SetAddString(const QString& Value)
{
    FAddString = Value;
    update();
}

QString TApplEditor::GetKingSizeLabel() const
{
    if (!FKingSizeLabel.isEmpty()) return FKingSizeLabel;
    return FApplCompLabel ? FApplCompLabel->Caption() : QString();
}

void TApplEditor::SetKingSizeLabel(const QString& Value)
{
    if (Value == FKingSizeLabel) return;
    FKingSizeLabel = Value;
    if (OnKingSizeEditor) OnKingSizeEditor(FHasFocus, this, false, false, true);
}

QString TApplEditor::GetUnicalName() const
{
    return objectName() + GetKingSizeLabel() + QStringLiteral("(%1)").arg(FUnicalNumber);
}

void TApplEditor::SetHasFocus(bool Value)
{
    TAppleStyleControlAbstract::SetHasFocus(Value);
    repaint();
    if (OnKingSizeEditor) OnKingSizeEditor(Value, this, false, KingSizeEditorClicked, false);
}

// ---- button stepping ---------------------------------------------------------------------

bool TApplEditor::RepeatTimerActive() const
{
    return FEdTimer->isActive();
}

int TApplEditor::RepeatTimerInterval() const
{
    return FEdTimer->interval();
}

// Runs the step state machine. FMouseBtn or FKbdBtn must be set before the call, since the
// transition acts on them. While both inputs are held, csKbdAct_Mouse means the arrow key took
// over and csMouseAct_Cbd that the mouse did; releasing one falls back to the other.
void TApplEditor::SetControlStatus(TControlStatus New)
{
    if (New == FControlStatus) return;
    EndDrag();
    const TControlStatus old = FControlStatus;
    switch (New) {
    case csOff:
        FEdTimer->stop();
        EndChange();
        break;
    case csMouseAct:
        if (old == csOff) StartChange(FMouseBtn);
        else if (old == csMouseCapt) {
            // Coming back onto the held button resumes the repeat without a new first step. The
            // middle button has no repeat to resume.
            if (FMouseBtn != kMiddlePart) FEdTimer->start();
        } else if (old == csKbdAct_Mouse) SwitchPart(FKbdBtn, FMouseBtn);
        break;
    case csMouseCapt:
        // Pauses the repeat but sends no ehStop, so the change stays open in case the pointer
        // returns.
        FEdTimer->stop();
        break;
    case csKbdAct:
        if (old == csOff || old == csMouseCapt) StartChange(FKbdBtn);
        else if (old == csMouseAct_Cbd) SwitchPart(FMouseBtn, FKbdBtn);
        break;
    case csKbdAct_Mouse:
        SwitchPart(FMouseBtn, FKbdBtn);
        break;
    case csMouseAct_Cbd:
        SwitchPart(FKbdBtn, FMouseBtn);
        break;
    }
    // Assigned last: code called during the transition still sees the old status.
    FControlStatus = New;
    update();
}

void TApplEditor::MiddleValue()
{
    if (TProtoEditApplHandler* h = GetMyHandler()) {
        h->MakeMinMidMaxValueFormSwitcher(ammmMid);
        // An entry still open after the jump would go on covering the value, so a refresh drops
        // it.
        if (FDirectEnter) UpdateFromHandler();
    }
}

// Sends the first step at once and arms the timer for the repeats. Parts 0 and 1 are fine, 3 and 4
// coarse; 1 and 4 go up unless the handler is reversed, so part 4 then sends ehDecreaseCoarse. The
// middle button is a single jump without a repeat.
void TApplEditor::StartChange(int Part)
{
    if (Part == kMiddlePart) {
        MiddleValue();
        return;
    }
    TProtoEditApplHandler* h = GetMyHandler();
    FBeginAccelerationTime = MonotonicMs();
    const bool fine = Part <= 1;
    bool up = Part == 1 || Part == 4;
    if (FBehavReverseOn) up = !up;
    FLastChangingIsFine = fine;
    if (h) {
        h->SetChangingCommand(ehInitFineStep, 1);
        h->SetChangingCommand(fine ? (up ? ehIncreaseFine : ehDecreaseFine) : (up ? ehIncreaseCoarse : ehDecreaseCoarse), 1);
    }
    // A quarter of a second passes before the repeats, so a short click makes one step; RepeatTick
    // then shortens the interval to 40 ms.
    FEdTimer->setInterval(250);
    FEdTimer->start();
}

// ehRepeat carries no direction; that was given by the step command from StartChange. Without a
// handler the timer is not armed again, which ends the repeat.
void TApplEditor::RepeatTick()
{
    FEdTimer->stop();
    TProtoEditApplHandler* h = GetMyHandler();
    if (!h) return;
    // While a fine button is held, ehIncreaseFineStep goes out about once a second and the clock
    // starts anew. Coarse stepping does not send it.
    if (FLastChangingIsFine && MonotonicMs() - FBeginAccelerationTime >= 1000.0) {
        FBeginAccelerationTime = MonotonicMs();
        h->SetChangingCommand(ehIncreaseFineStep, 1);
    }
    h->SetChangingCommand(ehRepeat, 1);
    FEdTimer->setInterval(40);
    FEdTimer->start();
}

void TApplEditor::EndChange()
{
    if (TProtoEditApplHandler* h = GetMyHandler()) h->SetChangingCommand(ehStop, 1);
}

// Hands the stepping from one button to another. For the middle button the running change is
// closed before the jump; between step buttons StartChange follows without an ehStop. B must be a
// button, 0 to 4.
void TApplEditor::SwitchPart(int A, int B)
{
    RedrawPart(A);
    KASSERT(B >= 0 && B <= 4, "Assertion failure");
    if (B == kMiddlePart) {
        EndChange();
        FEdTimer->stop();
        MiddleValue();
    } else {
        StartChange(B);
    }
    update();
}

// ---- mouse -------------------------------------------------------------------------------

void TApplEditor::mousePressEvent(QMouseEvent* e)
{
    // Raised before the base class handles the press, so a focus change it sets off is already
    // reported as coming from the large editor.
    if (FKingSize) KingSizeEditorClicked = true;
    TAppleStyleControlAbstract::mousePressEvent(e);
    // The large editor does not register itself, or it would later hand the focus back to itself.
    if (!FKingSize && FEnableFocusByMouseClick && e->button() == Qt::LeftButton) LastClickedEditor = this;
    if (OnKingSizeEditor && FHasFocus) OnKingSizeEditor(true, this, false, false, false);
}

void TApplEditor::ButtonDown(int Index, int X, int Y)
{
    // The flag comes from the last mouse move, not from Index. The drag starts with no direction;
    // DragStep finds it from the movement that follows.
    if (FInProgressBarZone) {
        FProgressBarCaptured = true;
        FProgressBarBeginChangingX = X;
        FProgressBarBeginChangingY = Y;
        FProgressBarBeginDetectAzimut = QPoint(X, Y);
        FMouseDirection = tmdUndefined;
        return;
    }
    if (Index >= 0 && Index <= 4) {
        FMouseBtn = Index;
        if (FControlStatus == csOff) SetControlStatus(csMouseAct);
        else if (FControlStatus == csKbdAct) SetControlStatus(csMouseAct_Cbd);
        update();
        return;
    }
    if (Index == kProgressPart || Index == kValuePart) return;
    KASSERT_FAIL("Bad Button");
}

void TApplEditor::ButtonUp(int)
{
    EndDrag();
    // With an arrow key still held, the state falls back to keyboard stepping instead of ending.
    if (FControlStatus == csMouseAct || FControlStatus == csMouseCapt) SetControlStatus(csOff);
    else if (FControlStatus == csKbdAct_Mouse || FControlStatus == csMouseAct_Cbd) SetControlStatus(csKbdAct);
}

void TApplEditor::EndDrag()
{
    if (!FProgressBarCaptured) return;
    FProgressBarCaptured = false;
    unsetCursor();
    // The steps of one drag were one undo step; the next change opens its own.
    EndChange();
}

void TApplEditor::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    // Leaving the control ends a button press, but not a drag on the strip,
    // which goes on across the screen edges.
    if (!FProgressBarCaptured && FMouseDowned && !rect().contains(pt)) EndMousePress();
    QWidget::mouseMoveEvent(e);
    const int h = ButtonAt(pt.x(), pt.y());
    // The strip is a drag zone only while no button or arrow is stepping, so a drag does not start
    // in the middle of a repeat.
    FInProgressBarZone = h == kProgressPart && FControlStatus == csOff;
    if (FInProgressBarZone || FProgressBarCaptured) setCursor(Qt::SizeAllCursor);
    else unsetCursor();
    // Sliding off the held button pauses its repeat and sliding back resumes it. While an arrow
    // key is held too, sliding off gives the stepping to the key, and sliding back does not return
    // it.
    if (FControlStatus == csMouseAct && h != FMouseBtn) SetControlStatus(csMouseCapt);
    else if (FControlStatus == csMouseCapt && h == FMouseBtn) SetControlStatus(csMouseAct);
    else if ((FControlStatus == csKbdAct_Mouse || FControlStatus == csMouseAct_Cbd) && h != FMouseBtn)
        SetControlStatus(csKbdAct);
    if (FProgressBarCaptured) {
        DragStep(pt.x(), pt.y());
        WrapAtScreenEdge(e->globalPosition().toPoint());
    }
}

void TApplEditor::leaveEvent(QEvent* e)
{
    // WrapAtScreenEdge can throw the pointer out of the control, so the styled base class does not
    // hear of leaving during a drag.
    if (FProgressBarCaptured) {
        QWidget::leaveEvent(e);
        return;
    }
    TAppleStyleControlAbstract::leaveEvent(e);
}

// Vertical movement gives coarse steps, upwards meaning more; horizontal gives fine steps,
// rightwards meaning more. The origins advance by the pixels already turned into steps, so a
// remainder counts towards the next one.
void TApplEditor::DragStep(int X, int Y)
{
    QPoint& R = FProgressBarBeginDetectAzimut;
    const int e = std::abs(X - R.x());
    const int h = std::abs(Y - R.y());
    // Direction is judged in strides of more than 7 pixels, and a new one needs one axis to exceed
    // twice the other. From tmdUndefined, 10 across and 3 down gives tmdHoriz; 9 across and 6 down
    // turns a vertical drag into tmdUndefined. The stride that changes the direction makes no step
    // itself.
    if (std::max(e, h) > 7) {
        R = QPoint(X, Y);
        const bool sw = (FMouseDirection == tmdVert && h < e) || (FMouseDirection == tmdHoriz && e < h) ||
                        (FMouseDirection == tmdUndefined && (2 * h < e || 2 * e < h));
        if (sw) {
            if (2 * h < e) {
                FMouseDirection = tmdHoriz;
                FProgressBarBeginChangingX = X;
            } else if (2 * e < h) {
                FMouseDirection = tmdVert;
                FProgressBarBeginChangingY = Y;
            } else {
                FMouseDirection = tmdUndefined;
            }
            return;
        }
    }
    // Pixels per step: 10 at speed 1, 5 at speed 2. A speed of zero or less counts as 1, which
    // also prevents a division by zero.
    const double D = 10.0 / (FPrBarY_Speed > 0 ? FPrBarY_Speed : 1.0);
    int n = 0;
    switch (FMouseDirection) {
    case tmdVert:
        // 24 pixels up at D = 10 give n = 2; the origin moves by 20 and the other 4 stay for the
        // next move.
        n = NearestInt((FProgressBarBeginChangingY - Y) / D);
        FProgressBarBeginChangingY -= NearestInt(D * n);
        break;
    case tmdHoriz:
        // Normally each pixel is one fine step; for a handler without fine steps the movement is
        // divided by D, as in the vertical case.
        if (FFineStepNone) {
            n = NearestInt((X - FProgressBarBeginChangingX) / D);
            FProgressBarBeginChangingX += NearestInt(D * n);
        } else {
            n = X - FProgressBarBeginChangingX;
            FProgressBarBeginChangingX = X;
        }
        break;
    case tmdUndefined:
        break;
    }
    if (n == 0) return;
    TProtoEditApplHandler* hd = GetMyHandler();
    if (!hd) return;
    if (hd->ChangingCommandBisy()) DefaultBeep();
    // After a reversed handler has swapped the sign, the sign picks the command and the count goes
    // out positive.
    if (FBehavReverseOn) n = -n;
    TAEditHandlerChangingCommand cmd;
    if (FMouseDirection == tmdVert) cmd = n > 0 ? ehIncreaseCoarse : ehDecreaseCoarse;
    else cmd = n > 0 ? ehIncreaseFine : ehDecreaseFine;
    hd->SetChangingCommand(cmd, std::abs(n));
}

void TApplEditor::WrapAtScreenEdge(const QPoint& Global)
{
    QScreen* s = screen();
    if (!s) return;
    const QRect g = s->geometry();
    // The origins move by exactly as much as the cursor, so the value does not jump.
    int dx = 0, dy = 0;
    // The pointer lands one pixel inside the opposite edge, so it does not wrap straight back: on
    // a screen 1920 wide starting at 0, x = 0 goes to 1918 and x = 1919 goes to 1.
    if (Global.x() == g.left()) dx = g.width() - 2;
    else if (Global.x() == g.left() + g.width() - 1) dx = -(g.width() - 2);
    if (Global.y() == g.top()) dy = g.height() - 2;
    else if (Global.y() == g.top() + g.height() - 1) dy = -(g.height() - 2);
    if (dx == 0 && dy == 0) return;
    FProgressBarBeginChangingX += dx;
    FProgressBarBeginChangingY += dy;
    FProgressBarBeginDetectAzimut += QPoint(dx, dy);
    QCursor::setPos(s, Global + QPoint(dx, dy));
}

// ---- keyboard ----------------------------------------------------------------------------

bool TApplEditor::event(QEvent* e)
{
    // The editor asks for the arrow keys (Tab still moves the focus).
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride makes Qt deliver the arrow as a normal key press even where a
        // shortcut uses it.
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
            e->accept();
            return true;
        default: break;
        }
    }
    return TAppleStyleControlAbstract::event(e);
}

void TApplEditor::HandleKeyDown(QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Delete) {
        SetDirectEnter(false);
        return;
    }
    // While typing, arrows, Home, End and the page keys are ignored, so they cannot change the
    // value under the entry.
    if (FDirectEnter) return;
    int part = -1;
    switch (key) {
    case Qt::Key_Left: part = 0; break;
    case Qt::Key_Right: part = 1; break;
    case Qt::Key_Down: part = 3; break;
    case Qt::Key_Up: part = 4; break;
    default: break;
    }
    if (part >= 0) {
        // Also blocks a second arrow until the first is released, because one key is remembered at
        // a time.
        if (FPressedKBD != 0) return;  // repeats of a held arrow
        FPressedKBD = key;
        FKbdBtn = part;
        if (FControlStatus == csOff) SetControlStatus(csKbdAct);
        else if (FControlStatus == csMouseAct) SetControlStatus(csKbdAct_Mouse);
        return;
    }
    TAMinMidMax mmm = ammmNone;
    switch (key) {
    case Qt::Key_Home: mmm = FBehavReverseOn ? ammmMin : ammmMax; break;
    case Qt::Key_End: mmm = FBehavReverseOn ? ammmMax : ammmMin; break;
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Clear: mmm = ammmMid; break;
    default: return;
    }
    // Ends a running change before the jump, so the repeat timer cannot step away from the new
    // value.
    SetControlStatus(csOff);
    if (TProtoEditApplHandler* h = GetMyHandler()) h->MakeMinMidMaxValueFormSwitcher(mmm);
}

void TApplEditor::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    HandleKeyDown(e);
    QChar ch;
    switch (key) {
    case Qt::Key_Backspace: ch = kBackspace; break;
    case Qt::Key_Return: case Qt::Key_Enter: ch = kEnter; break;
    case Qt::Key_Escape: ch = kEscape; break;
    default:
        if (!arrow && e->text().size() == 1 && e->text()[0].isPrint()) ch = e->text()[0];
        break;
    }
    if (!ch.isNull()) KeyPressChar(ch);
    e->accept();
}

void TApplEditor::keyReleaseEvent(QKeyEvent* e)
{
    // Qt can report releases between the repeats of a held key; heeding them would stop the
    // stepping each time.
    if (e->isAutoRepeat()) return;
    if (FPressedKBD != 0 && e->key() == FPressedKBD) {
        FPressedKBD = 0;
        if (FControlStatus == csKbdAct) SetControlStatus(csOff);
        else if (FControlStatus == csKbdAct_Mouse || FControlStatus == csMouseAct_Cbd) SetControlStatus(csMouseAct);
    }
    e->accept();
}

void TApplEditor::KeyPressChar(QChar Key)
{
    // The capital letter 0x042C is caught before lower-casing, because its small form maps to 'm':
    // the capital means 1e6, the small one 1e-3.
    QChar c = Key.unicode() == 0x042C ? QLatin1Char('M') : MapLayoutLetter(Key.toLower());
    if (FBehavIntHex) {
        if (c == kBackspace) AppendEntryChar(c);
        else if (c == kEnter) ApplyEntry(1);
        else if (c == kEscape) SetDirectEnter(false);
        else if (c.unicode() < 128 && IsHexDigit(c)) AppendEntryChar(c);
        return;
    }
    // 'x' works like Enter. A multiplier letter applies the entry as well: "4.7" followed by 'k'
    // sends 4700.
    if (c == kBackspace) AppendEntryChar(c);
    else if (c == kEnter || c == QLatin1Char('x')) ApplyEntry(1);
    else if (c == kEscape) SetDirectEnter(false);
    else if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('e') ||
             (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
        AppendEntryChar(c);
    else if (const double m = Multiplier(c); m != 0) ApplyEntry(m);
}

bool TApplEditor::DevelopPressedKeyFromCalculator(QChar Key)
{
    QChar k = Key;
    if (k == QLatin1Char('z')) k = kBackspace;
    else if (k == QLatin1Char('y')) k = kEscape;
    // The keypad's mega key sends 'a'; typed entry knows mega as the capital M.
    else if (k == QLatin1Char('a') && !FBehavIntHex) k = QChar(0x042C);
    KeyPressChar(k);
    return FDirectEnter;
}

void TApplEditor::SetDirectEnter(bool Value)
{
    if (Value == FDirectEnter) {
        if (!Value) FDirectEnteredString.clear();
        return;
    }
    FDirectEnter = Value;
    // A hexadecimal entry opens with its prefix in place; the later checks rely on the digits
    // starting at index 2.
    FDirectEnteredString = Value && FBehavIntHex ? QStringLiteral("0x") : QString();
    update(GetPartRect(kValuePart).ToQRect());
}

void TApplEditor::AppendEntryChar(QChar Ch)
{
    SetControlStatus(csOff);
    if (!FDirectEnter) SetDirectEnter(true);
    // The edit is tried on a copy: if the result could not begin a number, as with a second point
    // after "1.2", it beeps and the entry stays as it was. In hexadecimal mode Backspace stops at
    // the prefix.
    QString cand = FDirectEnteredString;
    if (Ch == kBackspace) {
        if (!(FBehavIntHex && cand.size() <= 2)) cand.chop(1);
    } else {
        cand += Ch;
    }
    bool ok;
    if (FBehavIntHex) {
        ok = cand.size() > 1;
        for (int i = 2; ok && i < cand.size(); ++i) ok = IsHexDigit(cand[i]);
    } else {
        ok = IsNumberOrItsBeginning(cand);
    }
    if (!ok) {
        DefaultBeep();
        return;
    }
    FDirectEnteredString = cand;
    update(GetPartRect(kValuePart).ToQRect());
}

void TApplEditor::ApplyEntry(double Multiplier)
{
    const QString t = FDirectEnteredString;
    if (t.isEmpty()) {
        SetDirectEnter(false);
        return;
    }
    double v = 0;
    if (FBehavIntHex) {
        bool ok = t.size() > 2 && t.startsWith(QLatin1String("0x"));
        for (int i = 2; ok && i < t.size(); ++i) ok = IsHexDigit(t[i]);
        if (!ok) {
            SetDirectEnter(false);
            return;
        }
        quint64 n = 0;
        for (int i = 2; i < t.size(); ++i) {
            // At 0x10000000 n has eight significant digits, and one more would exceed 32 bits:
            // "0x123456789" gives 0x12345678. Leading zeros do not count, since they leave n at 0.
            if (n >= (quint64(1) << 28)) break;  // digits after the eighth significant one
            n = n * 16 + quint64(QString(t[i]).toUInt(nullptr, 16));
        }
        v = double(n);
    } else {
        if (!ReadDotNumber(t, v)) return;  // "1e": the entry stays as it is
        v *= Multiplier;
    }
    // Closed before the value goes out, so a refresh from the handler finds no entry to drop.
    // Closing clears the typed text, hence the copy in t.
    SetDirectEnter(false);
    if (TProtoEditApplHandler* h = GetMyHandler()) h->SetValueFromSwitcher(v);
}

// ---- focus, context menu -----------------------------------------------------------------

void TApplEditor::ExitStep()
{
    SetControlStatus(csOff);
    // After the focus is lost the release of a held arrow goes to another widget; left set,
    // FPressedKBD would block the arrow keys on return.
    FPressedKBD = 0;
    SetDirectEnter(false);
}

void TApplEditor::focusOutEvent(QFocusEvent* e)
{
    TAppleStyleControlAbstract::focusOutEvent(e);
    ExitStep();
}

void TApplEditor::contextMenuEvent(QContextMenuEvent* e)
{
    // popup returns at once, and the choice arrives later through PopUpMenuItemClick. The event is
    // accepted even without a menu, so it does not go on to the parent.
    if (FPopUpMenu) FPopUpMenu->popup(e->globalPos());
    e->accept();
}

void TApplEditor::PopUpMenuItemClick(const QString& Name)
{
    if (Name == QLatin1String("Calc")) {
        if (OnEditorCalculator) OnEditorCalculator(this);
        return;
    }
    // Max and Min are passed on as named, even for a reversed handler, unlike Home and End, which
    // trade places there.
    TAMinMidMax mmm;
    if (Name == QLatin1String("Max")) mmm = ammmMax;
    else if (Name == QLatin1String("Mid")) mmm = ammmMid;
    else if (Name == QLatin1String("Min")) mmm = ammmMin;
    else {
        KASSERT_FAIL("Unknovn Menu Item");
        return;
    }
    if (TProtoEditApplHandler* h = GetMyHandler()) {
        h->MakeMinMidMaxValueFormSwitcher(mmm);
        if (FDirectEnter) UpdateFromHandler();
    }
}

// ---- the large editor --------------------------------------------------------------------

void TApplKingSizeEditor::focusOutEvent(QFocusEvent* e)
{
    TApplEditor::focusOutEvent(e);
    // After a click on the large editor the focus goes back to the last clicked normal one. The
    // flag is lowered afterwards, so a focus report made during setFocus still carries
    // FromKingSize.
    if (KingSizeEditorClicked && LastClickedEditor) LastClickedEditor->setFocus();
    KingSizeEditorClicked = false;
}

void TApplKingSizeEditor::mouseReleaseEvent(QMouseEvent* e)
{
    TApplEditor::mouseReleaseEvent(e);
    // Gives the focus back once the click is over, so the next keys reach the normal editor. The
    // flag is left for focusOutEvent to lower.
    if (KingSizeEditorClicked && LastClickedEditor) LastClickedEditor->setFocus();
}
