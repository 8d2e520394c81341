// Numeric editor controls: geometry, the command stream of buttons, keys and
// drags, typed values with suffixes, and binding to real edit handlers.
#include "ControlBindingTest.h"

#include <QAction>
#include <QMenu>
#include <cmath>

#include "framework/Editors.h"
#include "platform/Services.h"

using namespace ctltest;

namespace {

// An edit handler that records what the editor asks of it.
class TRecEdit : public TProtoEditApplHandler {
public:
    TRecEdit() : TProtoEditApplHandler(QStringLiteral("?"), nullptr, nullptr) {}
    bool GetMiddleD() override { return false; }
    double GetYSpeed() override { return YSpeed; }
    bool WithoutFineStep() override { return NoFine; }
    // The enum value indexes the table, so the names must stay in the order of TAMinMidMax.
    void MakeMinMidMaxValueFormSwitcher(TAMinMidMax m) override
    {
        static const char* names[] = {"Min", "Mid", "Max", "None"};
        Log << QString::fromLatin1(names[m]);
    }
    QString GetStringOfResult(bool) override { return Text; }
    // Same indexing by enum order. A repeat count is appended only when it is not 1: one coarse
    // step up logs "IncC", two at once log "IncC2".
    void SetChangingCommand(TAEditHandlerChangingCommand c, int k) override
    {
        static const char* names[] = {"IncC", "DecC", "IncF", "DecF", "Rep", "Stop", "Accel", "Init"};
        Log << QString::fromLatin1(names[c]) + (k != 1 ? QString::number(k) : QString());
    }
    // Typed values are kept apart from Log, so a test can show that an entry sent a number and no
    // step command.
    void SetValueFromSwitcher(double v) override { Values.push_back(v); }
    TEditProgressType GetBehavProgrType() override { return teptPositive; }
    // A fixed value that ValueTextAndColours expects to read back through the editor's
    // ProgressValue.
    double GetBehavProgrValue() override { return 30; }
    // Lets a test play a handler whose state has changed: every bound editor is told to update and
    // reads Text again.
    void Refresh() { UpdateAllSwitchers(); }

    double YSpeed = 1;
    bool NoFine = false;
    QString Text = QStringLiteral("1.000 V");
    QStringList Log;
    std::vector<double> Values;
};

// Adds a recording handler at Test:Rec and a clock that moves only when a test advances it, so
// command order and repeat timing can be checked exactly.
class EditorTest : public ControlsTest {
protected:
    void SetUp() override
    {
        // The base must run first, because it provides the Root tree that the recorder is added
        // to.
        ControlsTest::SetUp();
        Rec = new TRecEdit;
        Root->AddCommand(QStringLiteral("Test:Rec"), Rec, false);
        platform::SetClock(&Clock);
        if (platform::HeadlessSound()) platform::HeadlessSound()->Clear();
    }
    void TearDown() override
    {
        // Clock is a member and dies with the fixture, so the platform must let go of its address
        // before that.
        platform::SetClock(nullptr);
        ControlsTest::TearDown();
    }
    // Paths are passed with a leading colon, which makes them absolute. Without it a control
    // placed straight on the form gets the N/U prefix, and Test:Rec would be looked up as
    // N/U:Test:Rec.
    TApplEditor* MakeEditor(const QString& path, int width = 104)
    {
        auto* e = new TApplEditor(Form);
        e->setGeometry(10, 40, width, 45);
        e->SetMnemonics(path);
        e->show();
        return e;
    }
    // Returns the commands and empties the log, so each check covers only what was sent since the
    // previous call. Calls that ignore the result discard what binding the editor may have logged.
    QStringList TakeLog()
    {
        QStringList l = Rec->Log;
        Rec->Log.clear();
        return l;
    }
    // Gives 0 when there is no headless sound; tests that compare beep counts check for it first.
    int Beeps() const { return platform::HeadlessSound() ? int(platform::HeadlessSound()->Calls().size()) : 0; }
    // Centre of a part.
    static QPoint At(const TApplEditor* e, int part)
    {
        // Part 0 at {2, 25, 24, 43}, for example, gives the point (13, 34).
        const TRectL r = e->GetPartRect(part);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // Feeds characters straight to the editor, past Qt's key events. Nothing is added at the end,
    // so the entry stays open unless the text itself closes it with a suffix, Enter or Esc.
    void Type(TApplEditor* e, const QString& s)
    {
        for (QChar c : s) e->KeyPressChar(c);
    }

    TRecEdit* Rec = nullptr;
    platform::TManualClock Clock;
};

} // namespace

TEST_F(EditorTest, LayoutAndHitTest)
{
    auto* e = MakeEditor(QStringLiteral(":Test:Rec"));
    EXPECT_EQ(e->height(), 45);  // forced whatever the form asks
    EXPECT_EQ(e->UDWidth(), 21);
    EXPECT_EQ(e->MidWidth(), 15);
    // Part rectangles are one pixel wider than their pitch: part 0 spans 2 to 24 although UDWidth
    // is 21, and part 2 starts at 2 + 2 * 21 = 44. Neighbours therefore overlap on a border
    // column, and a hit on it, such as x = 23, belongs to no part.
    EXPECT_EQ(e->GetPartRect(0), (TRectL{2, 25, 24, 43}));
    EXPECT_EQ(e->GetPartRect(2), (TRectL{44, 25, 60, 43}));
    EXPECT_EQ(e->GetPartRect(4), (TRectL{80, 25, 102, 43}));
    struct Hit { int x, y, part; };
    for (const Hit h : {Hit{3, 30, 0}, Hit{22, 30, 0}, Hit{23, 30, -1}, Hit{24, 30, 1}, Hit{50, 30, 2},
                        Hit{100, 30, 4}, Hit{50, 23, 5}, Hit{50, 10, 10}, Hit{50, 2, -1}}) {
        EXPECT_EQ(e->ButtonAt(h.x, h.y), h.part) << h.x << "," << h.y;
    }
    auto* k = new TApplKingSizeEditor(Form);
    // The width is kept and the height is forced. Four side buttons and the middle one fill both
    // sizes with 5 pixels to spare: 4 * 21 + 15 + 5 = 104 and 4 * 37 + 39 + 5 = 192.
    k->resize(192, 10);
    k->show();
    EXPECT_EQ(k->height(), 77);
    EXPECT_EQ(k->UDWidth(), 37);
    EXPECT_EQ(k->MidWidth(), 39);
    EXPECT_EQ(k->ButtonAt(50, 60), 1);
}

// Calls RepeatTick by hand after moving the clock, so the repeat rate and the acceleration are
// checked without waiting for real timers.
TEST_F(EditorTest, HeldButtonRepeatsAndAccelerates)
{
    auto* e = MakeEditor(QStringLiteral(":Test:Rec"));
    TakeLog();
    Press(e, At(e, 1));
    EXPECT_EQ(TakeLog(), (QStringList{"Init", "IncF"}));
    EXPECT_EQ(e->ControlStatus(), csMouseAct);
    EXPECT_TRUE(e->RepeatTimerActive());
    EXPECT_EQ(e->RepeatTimerInterval(), 250);
    Clock.AdvanceMs(250);
    e->RepeatTick();
    // The first tick ends the long initial delay of 250 ms; from then on the timer runs at 40 ms.
    EXPECT_EQ(e->RepeatTimerInterval(), 40);
    // 250 + 760 = 1010 ms since the press, just past the second. The next tick logs "Accel" before
    // its "Rep", and the one after it logs "Rep" alone.
    Clock.AdvanceMs(760);  // a second since the press: accelerate once
    e->RepeatTick();
    e->RepeatTick();
    EXPECT_EQ(TakeLog(), (QStringList{"Rep", "Accel", "Rep", "Rep"}));

    // Sliding off the button pauses, coming back resumes; the release ends the change.
    MoveTo(e, At(e, 3), Qt::LeftButton);
    EXPECT_EQ(e->ControlStatus(), csMouseCapt);
    EXPECT_FALSE(e->RepeatTimerActive());
    MoveTo(e, At(e, 1), Qt::LeftButton);
    EXPECT_EQ(e->ControlStatus(), csMouseAct);
    EXPECT_TRUE(e->RepeatTimerActive());
    Release(e, At(e, 1));
    EXPECT_EQ(e->ControlStatus(), csOff);
    EXPECT_FALSE(e->RepeatTimerActive());
    // Only "Stop" is logged for the whole slide: neither leaving the button nor coming back sends
    // a command, so the handler sees one unbroken change.
    EXPECT_EQ(TakeLog(), (QStringList{"Stop"}));

    // Coarse stepping does not accelerate; the middle button asks for the middle value only.
    Press(e, At(e, 4));
    Clock.AdvanceMs(2000);
    e->RepeatTick();
    Release(e, At(e, 4));
    Press(e, At(e, 2));
    EXPECT_FALSE(e->RepeatTimerActive());
    Release(e, At(e, 2));
    // Two seconds on the coarse button give "Rep" without "Accel". The middle button sends no
    // "Init" and starts no timer, yet its release still sends "Stop".
    EXPECT_EQ(TakeLog(), (QStringList{"Init", "IncC", "Rep", "Stop", "Mid", "Stop"}));
}

// The mouse may take over while an arrow is held, and the arrow's change resumes when the button
// is let go.
TEST_F(EditorTest, KeyboardAndMouseHandOver)
{
    auto* e = MakeEditor(QStringLiteral(":Test:Rec"));
    TakeLog();
    Key(e, QEvent::KeyPress, Qt::Key_Left);
    Key(e, QEvent::KeyPress, Qt::Key_Left);  // a repeat of the held arrow
    EXPECT_EQ(e->ControlStatus(), csKbdAct);
    Press(e, At(e, 4));
    EXPECT_EQ(e->ControlStatus(), csMouseAct_Cbd);
    Release(e, At(e, 4));
    EXPECT_EQ(e->ControlStatus(), csKbdAct);
    Key(e, QEvent::KeyRelease, Qt::Key_Left);
    EXPECT_EQ(e->ControlStatus(), csOff);
    // The second press of Left adds nothing. Each hand-over starts a new "Init" with its own
    // direction but sends no "Stop"; that comes once, when the arrow is finally released.
    EXPECT_EQ(TakeLog(), (QStringList{"Init", "DecF", "Init", "IncC", "Init", "DecF", "Stop"}));

    // Home, End and the page keys; reversed behaviour exchanges Home and End
    // and up and down.
    for (int k : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp}) Key(e, QEvent::KeyPress, k);
    // These keys ask for a value directly, with no "Init" or "Stop" around it.
    EXPECT_EQ(TakeLog(), (QStringList{"Max", "Min", "Mid"}));
    Rec->SetReverse(true);
    // Setting the path a control already has does not register it again. Going through another
    // handler and back forces a new binding, made with the reverse flag already set.
    e->SetMnemonics(QStringLiteral(":Acq:Mode"));
    e->SetMnemonics(QStringLiteral(":Test:Rec"));
    TakeLog();
    Key(e, QEvent::KeyPress, Qt::Key_Home);
    Key(e, QEvent::KeyPress, Qt::Key_Up);
    Key(e, QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_EQ(TakeLog(), (QStringList{"Min", "Init", "DecC", "Stop"}));
}

TEST_F(EditorTest, DragOnTheStrip)
{
    auto* e = MakeEditor(QStringLiteral(":Test:Rec"));
    TakeLog();
    // Vertical: the first 8 pixels detect the direction, then 17 more give two coarse steps.
    MoveTo(e, {50, 23});
    Press(e, {50, 23});
    EXPECT_TRUE(e->ProgressBarCaptured());
    MoveTo(e, {50, 15}, Qt::LeftButton);
    EXPECT_EQ(e->MouseDirection(), tmdVert);
    // The pixels used to find the direction are not turned into steps, so the log is still empty
    // here.
    EXPECT_TRUE(TakeLog().isEmpty());
    MoveTo(e, {50, -2}, Qt::LeftButton);  // beyond the control: the drag goes on
    EXPECT_EQ(TakeLog(), (QStringList{"IncC2"}));
    Release(e, {50, -2});
    EXPECT_FALSE(e->ProgressBarCaptured());
    EXPECT_EQ(TakeLog(), (QStringList{"Stop"}));  // the drag's steps end there

    // Horizontal: one fine step per pixel; downward and leftward steps decrease.
    MoveTo(e, {50, 23});
    Press(e, {50, 23});
    MoveTo(e, {58, 23}, Qt::LeftButton);
    MoveTo(e, {63, 23}, Qt::LeftButton);
    MoveTo(e, {60, 23}, Qt::LeftButton);
    Release(e, {60, 23});
    // The move from 50 to 58 only settles the direction. Then 63 - 58 = 5 pixels step up and 63 -
    // 60 = 3 step down, each move sent as one command with a count.
    EXPECT_EQ(TakeLog(), (QStringList{"IncF5", "DecF3", "Stop"}));

    // Without fine steps the horizontal drag steps every 10 / speed pixels.
    Rec->NoFine = true;
    Rec->YSpeed = 2;
    // Bound elsewhere and back again, so that the new binding is made with NoFine and YSpeed as
    // just set.
    e->SetMnemonics(QStringLiteral(":Acq:Mode"));
    e->SetMnemonics(QStringLiteral(":Test:Rec"));
    TakeLog();
    MoveTo(e, {20, 23});
    Press(e, {20, 23});
    MoveTo(e, {30, 23}, Qt::LeftButton);
    MoveTo(e, {41, 23}, Qt::LeftButton);
    Release(e, {41, 23});
    // At speed 2 a step takes 10 / 2 = 5 pixels. The whole 21 pixels would make 4 steps, but the
    // first stretch goes to finding the direction and 2 remain. They are still sent as fine
    // commands.
    EXPECT_EQ(TakeLog(), (QStringList{"IncF2", "Stop"}));
}

TEST_F(EditorTest, ADragIsOneUndoStepAndTheNextChangeItsOwn)
{
    auto* e = MakeEditor(QStringLiteral(":Ch1:Scale"));
    Ch1Scale->ChangeValueFromProgram(0.5);
    // Emptied after the starting value is set, so the buffer holds only the drag and the typed
    // entry when the undo starts.
    UndoBuffer->ClearUndoRedoObject();
    // Coarse steps up the 1-2-5 series by a vertical drag, then a typed value.
    MoveTo(e, {50, 23});
    Press(e, {50, 23});
    MoveTo(e, {50, 15}, Qt::LeftButton);
    MoveTo(e, {50, -40}, Qt::LeftButton);
    Release(e, {50, -40});
    const double dragged = Ch1Scale->GetValueForProgram();
    EXPECT_GT(dragged, 0.5);
    // The suffix completes the entry without Enter: 200 * 0.001 = 0.2.
    Type(e, QStringLiteral("200m"));
    EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), 0.2);
    // Undo runs backwards: the first frame takes back the typed 0.2 and restores the dragged
    // value, the second takes back all the drag's steps at once and restores 0.5. A frame for each
    // step would leave the buffer non-empty below.
    for (double before : {dragged, 0.5}) {
        const TUndoFrame* f = UndoBuffer->StartUndo();
        ASSERT_NE(f, nullptr);
        ReplayUndoFrame(*f);
        EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), before);
    }
    EXPECT_TRUE(UndoBuffer->UndoBufferEmpty());
}

// Runs each key sequence on the same editor and compares the values sent, the text left open and
// the beeps.
TEST_F(EditorTest, TypedEntry)
{
    auto* e = MakeEditor(QStringLiteral(":Test:Rec"));
    struct Case {
        QString keys;
        std::vector<double> sent;
        QString left;  // the entry text still shown
        int beeps;
    };
    const QChar esc(27), bs(8), enter(13);
    // A suffix sends at once, and x sends the number unscaled. Enter on the unfinished "1e" sends
    // nothing and keeps the entry open, a misplaced minus is refused with a beep, and Esc drops
    // the text. Backspace turns "12" into "1", so "5k" then makes 15 * 1000 = 15000.
    const Case cases[] = {
        {QStringLiteral("2.5m"), {0.0025}, QString(), 0},
        {QStringLiteral("1e") + enter, {}, QStringLiteral("1e"), 0},
        {QStringLiteral("1-"), {}, QStringLiteral("1"), 1},
        {QStringLiteral("-4x"), {-4}, QString(), 0},
        {QStringLiteral("3") + QChar(0x043B), {3000}, QString(), 0},        // Russian layout k
        {QStringLiteral("7") + QChar(0x042C), {7e6}, QString(), 0},         // capital soft sign: mega
        {QStringLiteral("7M"), {7e-3}, QString(), 0},                       // a bare M is milli
        {QStringLiteral("12") + bs + QStringLiteral("5k"), {15000}, QString(), 0},
        {QStringLiteral("99") + esc, {}, QString(), 0},
        {QStringLiteral(".5") + enter, {0.5}, QString(), 0},
        {QString(enter), {}, QString(), 0},
    };
    for (const Case& c : cases) {
        Rec->Values.clear();
        const int b0 = Beeps();
        Type(e, c.keys);
        EXPECT_EQ(Rec->Values, c.sent) << c.keys.toStdString();
        EXPECT_EQ(e->DirectEnteredString(), c.left) << c.keys.toStdString();
        EXPECT_EQ(e->GetDirectEnter(), !c.left.isEmpty()) << c.keys.toStdString();
        if (platform::HeadlessSound()) {
            EXPECT_EQ(Beeps() - b0, c.beeps) << c.keys.toStdString();
        }
        // The editor is shared by all cases, so text left by one, such as "1e", would otherwise
        // run into the next.
        Key(e, QEvent::KeyPress, Qt::Key_Delete);  // ends any entry left
        EXPECT_FALSE(e->GetDirectEnter());
    }
    // Real key events: the text of the key is typed, arrows do nothing during entry.
    Rec->Values.clear();
    TakeLog();
    for (const char* k : {"4", "2"}) {
        // The key code is 0 and only the text is set, so the digit must be taken from the event's
        // text.
        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(k));
        QApplication::sendEvent(e, &ev);
    }
    Key(e, QEvent::KeyPress, Qt::Key_Up);
    Key(e, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(Rec->Values, std::vector<double>{42});
    EXPECT_TRUE(TakeLog().isEmpty());
    // Losing the focus drops the entry.
    Type(e, QStringLiteral("5"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(e, &out);
    EXPECT_FALSE(e->GetDirectEnter());
}

// In hexadecimal mode the entry carries a fixed 0x prefix, and letters are shown in lower case
// whichever way they are typed.
TEST_F(EditorTest, HexadecimalEntry)
{
    auto* h = Root->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Test:Hex"), .Initial = 0,
                                                            .Digits = 8, .Min = 0, .Mid = 0, .Max = 1e9,
                                                            .CoarseMode = tasmValueAbs, .CoarseStep = 16,
                                                            .FineMode = tasmValueAbs, .FineStep = 1});
    // Set before the editor is made, so the mode is already there when the editor binds.
    h->SetIntHexMode(true);
    auto* e = MakeEditor(QStringLiteral(":Test:Hex"));
    EXPECT_TRUE(e->BehavIntHex());
    e->KeyPressChar(QChar(8));
    EXPECT_EQ(e->DirectEnteredString(), QStringLiteral("0x"));  // never shortened
    e->KeyPressChar(QLatin1Char('f'));
    e->KeyPressChar(QLatin1Char('F'));
    e->KeyPressChar(QLatin1Char('g'));  // not a hexadecimal digit: ignored
    EXPECT_EQ(e->DirectEnteredString(), QStringLiteral("0xff"));
    e->KeyPressChar(QChar(13));
    EXPECT_EQ(h->GetValueForProgram(), 255);
    // Digits after the eighth significant one are ignored.
    for (QChar c : QStringLiteral("123456789")) e->KeyPressChar(c);
    e->KeyPressChar(QChar(13));
    // The ninth digit is dropped, leaving 0x12345678 = 305419896, which is within the maximum of
    // 1e9. With the 9 kept it would be 0x123456789, too large for 32 bits.
    EXPECT_EQ(h->GetValueForProgram(), 0x12345678);
}

TEST_F(EditorTest, BoundToRealHandlerWithinLimits)
{
    auto* e = MakeEditor(QStringLiteral(":Ch1:Scale"));
    Ch1Scale->ChangeValueFromProgram(0.5);
    // Coarse up by key follows the 1-2-5 series and stops at the maximum.
    for (int i = 0; i < 8; ++i) {
        Key(e, QEvent::KeyPress, Qt::Key_Up);
        Key(e, QEvent::KeyRelease, Qt::Key_Up);
    }
    EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), 10);
    Key(e, QEvent::KeyPress, Qt::Key_End);
    EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), 0.001);
    // A typed value beyond the limits is limited by the handler; the box shows its text.
    Type(e, QStringLiteral("50") + QChar(13));
    EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), 10);
    // The editor shows a true minus sign (U+2212) where the handler's text has a hyphen, so the
    // expected text is converted the same way.
    EXPECT_EQ(e->ValueStr(), Ch1Scale->GetStringOfResult(false).replace(QLatin1Char('-'), QChar(0x2212)));
    Type(e, QStringLiteral("200m"));
    EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), 0.2);
    // The pop-up menu's Max, Mid, Min.
    e->PopUpMenuItemClick(QStringLiteral("Max"));
    EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), 10);
    e->PopUpMenuItemClick(QStringLiteral("Min"));
    EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), 0.001);
    // Steps are control changes.
    fwtest::Calls.clear();
    Key(e, QEvent::KeyPress, Qt::Key_Up);
    Key(e, QEvent::KeyRelease, Qt::Key_Up);
    ASSERT_FALSE(fwtest::Calls.empty());
    EXPECT_EQ(fwtest::Calls.back().Cause, wcvFromSwitcherA);
}

TEST_F(EditorTest, ValueTextAndColours)
{
    auto* e = MakeEditor(QStringLiteral(":Test:Rec"));
    Rec->Text = QStringLiteral("-2.5 MEGHz");
    Rec->Refresh();
    // Two changes are made for display: the hyphen becomes U+2212, and the handler's "MEG" is
    // shortened to "M".
    EXPECT_EQ(e->ValueStr(), QString(QChar(0x2212)) + QStringLiteral("2.5 MHz"));
    EXPECT_DOUBLE_EQ(e->ProgressValue(), 30);
    // A refresh ends direct entry.
    Type(e, QStringLiteral("3"));
    Rec->Refresh();
    EXPECT_FALSE(e->GetDirectEnter());
    Rec->SetColorRedYellow(true);
    EXPECT_TRUE(e->YellowOnRed());
    // TColor keeps red in the lowest byte: 255 is pure red, and 65535 is red plus green, which is
    // yellow.
    EXPECT_EQ(e->MainColor(), 65535u);
    EXPECT_EQ(e->BGColor(), 255u);
    Rec->SetColorRedYellow(false);
    EXPECT_EQ(e->MainColor(), Rec->MainColor());
    e->SetAddString(QStringLiteral(" *"));
    const QImage img = Grab(e);  // paints without faults
    EXPECT_FALSE(img.isNull());
}

// Covers two cases: a path that names no handler, and a path whose handler is of another kind.
// Both must leave a message in the log and an editor that ignores input.
TEST_F(EditorTest, MissingOrWrongHandlerIsReportedNotFatal)
{
    auto* e = MakeEditor(QStringLiteral(":No:Such"));
    EXPECT_EQ(e->MyHandler(), nullptr);
    EXPECT_TRUE(LogHas(QStringLiteral("No:Such")));
    // Nothing to talk to: every gesture does nothing.
    Key(e, QEvent::KeyPress, Qt::Key_Up);
    Key(e, QEvent::KeyRelease, Qt::Key_Up);
    Press(e, At(e, 4));
    e->RepeatTick();
    Release(e, At(e, 4));
    Type(e, QStringLiteral("5k"));
    e->PopUpMenuItemClick(QStringLiteral("Max"));
    EXPECT_FALSE(e->GetDirectEnter());
    // An unknown menu name is a programming error and throws even with no handler bound, while the
    // known "Max" above does nothing.
    EXPECT_THROW(e->PopUpMenuItemClick(QStringLiteral("Other")), EAssertionFailed);

    ErrorLog->Clear();
    auto* w = MakeEditor(QStringLiteral(":Acq:Mode"));
    EXPECT_TRUE(LogHas(QStringLiteral("У Крутилки Name:")));
    Key(w, QEvent::KeyPress, Qt::Key_Home);
    // Home would ask an edit handler for its maximum; the selector bound here must keep its value.
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);
}

TEST_F(EditorTest, CalculatorItemAndLastClickedEditor)
{
    // Static, so the lambda can write to it without a capture.
    static TApplEditor* asked = nullptr;
    OnEditorCalculator = [](TApplEditor* ed) { asked = ed; };
    auto* e = MakeEditor(QStringLiteral(":Test:Rec"));
    ASSERT_NE(e->PopUpMenu(), nullptr);
    EXPECT_EQ(e->PopUpMenu()->defaultAction()->objectName(), QStringLiteral("Calc"));
    e->PopUpMenuItemClick(QStringLiteral("Calc"));
    EXPECT_EQ(asked, e);
    // The hook is global, so it is reset here to keep this test's lambda from being called by
    // later ones.
    OnEditorCalculator = nullptr;
    Press(e, At(e, 10));
    Release(e, At(e, 10));
    EXPECT_EQ(LastClickedEditor, e);
    delete e;
    // Deleting the editor must clear the global pointer, or it would dangle. The delete also takes
    // the editor off the form, so TearDown does not free it twice.
    EXPECT_EQ(LastClickedEditor, nullptr);
}
