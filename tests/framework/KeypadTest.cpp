// The numeric keypad: its keys reach the edited handler through the keypad's
// own editor, Enter and suffixes close it, and everything done while it is
// open is one undo step that Cancel takes back.
#include "ControlBindingTest.h"

#include <QTimer>
#include <functional>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/Editors.h"
#include "framework/KeypadPage.h"
#include "framework/SelectorHandlers.h"

using namespace ctltest;

namespace {

class KeypadTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        AddCalcKeypadHandlers();
        InitializeKeypadPage();
        Editor = new TApplEditor(Form);
        Editor->setGeometry(10, 40, 104, 45);
        Editor->SetMnemonics(QStringLiteral(":Ch1:Scale"));
        Editor->show();
        // One operator step before the keypad: 0.5 V to 1 V.
        Key(Editor, QEvent::KeyPress, Qt::Key_Up);
        Key(Editor, QEvent::KeyRelease, Qt::Key_Up);
    }
    void TearDown() override
    {
        FinalizeKeypadPage();
        ControlsTest::TearDown();
    }
    // Opens the keypad for an editor and works it from inside its modal loop.
    int Run(TApplEditor* e, std::function<void(TCalc_SM_Apple*)> work)
    {
        QTimer::singleShot(0, [work] {
            ASSERT_NE(Calc_SM_Apple, nullptr);
            TCalc_SM_Apple* k = Calc_SM_Apple;
            EXPECT_TRUE(k->isVisible());
            // Never let a failed step leave the test waiting.
            QTimer::singleShot(3000, k, [k] { k->done(99); });
            work(k);
        });
        return OpenCalcKeypad(e);
    }
    static void Tap(TApplButtonsGrid* g, int i)
    {
        const TRectL r = g->GetButtonRect(i);
        const QPoint c{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        Press(g, c);
        Release(g, c);
    }
    static void Tap(QWidget* b) { Click(b, {b->width() / 2, b->height() / 2}); }
    void UndoOnce()
    {
        if (const TUndoFrame* f = UndoBuffer->StartUndo()) ReplayUndoFrame(*f);
    }
    double Value() const { return Ch1Scale->GetValueForProgram(); }

    TApplEditor* Editor = nullptr;
};

} // namespace

TEST_F(KeypadTest, DigitsAndEnterAreOneUndoStep)
{
    ASSERT_DOUBLE_EQ(Value(), 1);
    const int r = Run(Editor, [this](TCalc_SM_Apple* k) {
        EXPECT_EQ(k->CalcValue_FloatComp->MyHandler(), Ch1Scale);
        EXPECT_EQ(Ch1Scale->CalcChange(), cchFromCalc);
        Tap(k->chgrDigitsKeys, 0);   // 7
        Tap(k->chgrDigitsKeys, 10);  // .
        Tap(k->chgrDigitsKeys, 4);   // 5
        EXPECT_EQ(k->CalcValue_FloatComp->DirectEnteredString(), QStringLiteral("7.5"));
        // The key handler pops back out after every key.
        EXPECT_EQ(dynamic_cast<TCheckSwApplHandler*>(Root->GetHandlerOfCommand(QStringLiteral("SHADOW:DIGITS")))
                      ->GetValueForProgram(),
                  0u);
        Tap(k->apbEnter);
    });
    EXPECT_EQ(r, kKeypadOK);
    EXPECT_DOUBLE_EQ(Value(), 7.5);
    EXPECT_EQ(Ch1Scale->CalcChange(), cchNoCalc);
    EXPECT_EQ(Editor->ValueStr(), Calc_SM_Apple->CalcValue_FloatComp->ValueStr());
    UndoOnce();
    EXPECT_DOUBLE_EQ(Value(), 1);
}

TEST_F(KeypadTest, CancelTakesBackOnlyTheKeypadStep)
{
    // Max acts at once; Cancel restores the value of before the keypad.
    int r = Run(Editor, [this](TCalc_SM_Apple* k) {
        Tap(k->ApplCheckBtnsGrid1, 2);
        EXPECT_DOUBLE_EQ(Value(), 10);
        Tap(k->ApplCheckBtnsGrid1, 0);
        EXPECT_DOUBLE_EQ(Value(), 0.001);
        EXPECT_EQ(k->ApplCheckBtnsGrid1->DownedBtns(), 0u);
        Tap(k->apbCancel);
    });
    EXPECT_EQ(r, kKeypadCancel);
    EXPECT_DOUBLE_EQ(Value(), 1);
    // Digits typed and then the Cancel button: the button's Escape ends the
    // keypad editor's entry before the keypad closes.
    r = Run(Editor, [](TCalc_SM_Apple* k) {
        Tap(k->chgrDigitsKeys, 0);  // 7
        EXPECT_TRUE(k->CalcValue_FloatComp->GetDirectEnter());
        Tap(k->apbCancel);
        EXPECT_FALSE(k->CalcValue_FloatComp->GetDirectEnter());
        EXPECT_TRUE(k->CalcValue_FloatComp->DirectEnteredString().isEmpty());
    });
    EXPECT_EQ(r, kKeypadCancel);
    EXPECT_DOUBLE_EQ(Value(), 1);
    // Keys without a change, then Escape: the step made before the keypad stays.
    r = Run(Editor, [](TCalc_SM_Apple* k) {
        Tap(k->chgrDigitsKeys, 8);
        Key(k->CalcValue_FloatComp, QEvent::KeyPress, Qt::Key_Escape);
    });
    EXPECT_EQ(r, kKeypadCancel);
    EXPECT_DOUBLE_EQ(Value(), 1);
    EXPECT_FALSE(Calc_SM_Apple->CalcValue_FloatComp->GetDirectEnter());
    UndoOnce();
    EXPECT_DOUBLE_EQ(Value(), 0.5);
}

TEST_F(KeypadTest, SuffixClosesDirectEntryAndEditKeys)
{
    const int r = Run(Editor, [](TCalc_SM_Apple* k) {
        Tap(k->chgrDigitsKeys, 7);  // 2
        Tap(k->chgrDigitsKeys, 9);  // 0
        Tap(k->pbtnBack);           // back to "2"
        Tap(k->pbtnE);
        EXPECT_EQ(k->CalcValue_FloatComp->DirectEnteredString(), QStringLiteral("2e"));
        Tap(k->pbtnBack);
        Tap(k->chgrPostfixs, 3);  // m: closes with OK
    });
    EXPECT_EQ(r, kKeypadOK);
    EXPECT_DOUBLE_EQ(Value(), 0.002);
    // Without direct entry a suffix key does not close; the mega key multiplies by 1e6.
    auto* freq = new TApplEditor(Form);
    freq->SetMnemonics(QStringLiteral(":Gen:Freq"));
    const int r2 = Run(freq, [this](TCalc_SM_Apple* k) {
        EXPECT_EQ(k->CalcValue_FloatComp->MyHandler(), GenFreq);  // rebound to the second control
        Tap(k->chgrPostfixs, 6);
        EXPECT_TRUE(k->isVisible());
        Tap(k->chgrDigitsKeys, 7);  // 2
        Tap(k->chgrPostfixs, 6);    // M
    });
    EXPECT_EQ(r2, kKeypadOK);
    EXPECT_DOUBLE_EQ(GenFreq->GetValueForProgram(), 2e6);
    EXPECT_EQ(Editor->MyHandler(), Ch1Scale);
}

TEST_F(KeypadTest, EditorWithoutNumericHandlerGetsNoKeypad)
{
    auto* e = new TApplEditor(Form);
    e->SetMnemonics(QStringLiteral(":No:Such"));
    EXPECT_EQ(OpenCalcKeypad(e), 0);
    EXPECT_EQ(Calc_SM_Apple, nullptr);
    // The editor's "Calculator" item opens the keypad once installed.
    ASSERT_NE(OnEditorCalculator, nullptr);
    bool opened = false;
    QTimer::singleShot(0, [&opened] {
        opened = Calc_SM_Apple && Calc_SM_Apple->isVisible();
        if (Calc_SM_Apple) Calc_SM_Apple->done(kKeypadCancel);
    });
    Editor->PopUpMenuItemClick(QStringLiteral("Calc"));
    EXPECT_TRUE(opened);
    EXPECT_DOUBLE_EQ(Value(), 1);
}

// The keypad shows all its keys within its 168 x 303 client area: every
// button as high as the side-menu buttons (24 pixels), none over another, and
// the label of the "Set to..." keys clear of the editor above them.
TEST_F(KeypadTest, KeysFitTheWindowWithoutOverlapping)
{
    Run(Editor, [](TCalc_SM_Apple* k) {
        EXPECT_EQ(k->size(), QSize(168, 303));
        const QList<QWidget*> keys{k->CalcValue_FloatComp, k->ApplCheckBtnsGrid1, k->chgrDigitsKeys, k->chgrPostfixs,
                                   k->pbtnClear,           k->pbtnBack,           k->pbtnE,          k->apbEnter,
                                   k->apbCancel};
        for (int i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(keys[i]->objectName().toStdString() + " " + std::to_string(i));
            EXPECT_TRUE(k->rect().contains(keys[i]->geometry()));
            for (int j = i + 1; j < keys.size(); ++j) EXPECT_FALSE(keys[i]->geometry().intersects(keys[j]->geometry())) << j;
        }
        for (QWidget* b : {static_cast<QWidget*>(k->pbtnClear), static_cast<QWidget*>(k->pbtnBack),
                           static_cast<QWidget*>(k->pbtnE), static_cast<QWidget*>(k->apbEnter),
                           static_cast<QWidget*>(k->apbCancel)})
            EXPECT_EQ(b->height(), 24);
        TMyBoundLabel* label = k->ApplCheckBtnsGrid1->ApplCompLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_GT(label->y(), k->CalcValue_FloatComp->geometry().bottom());
        k->done(kKeypadCancel);
    });
}
