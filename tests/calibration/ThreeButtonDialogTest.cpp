// The three-button window: focus order, headless answers, the twice-asked
// confirmation and the compact look.
#include <gtest/gtest.h>
#include <QLabel>

#include "framework/Buttons.h"
#include "framework/Dlg555.h"
#include "platform/Services.h"

namespace {

// Queued answers and the record of shown windows live behind platform::HeadlessDialogs(), outside
// the fixture object. Clearing on both sides keeps an unused answer of one test from being taken
// by the next.
class ThreeButtonDialogTest : public ::testing::Test {
protected:
    void SetUp() override { platform::HeadlessDialogs()->Clear(); }
    void TearDown() override { platform::HeadlessDialogs()->Clear(); }
};

// The caption that marks a button as absent. A button given this text is hidden, takes no focus
// and cannot supply an answer.
const QString NU = QStringLiteral("N/U");

TEST_F(ThreeButtonDialogTest, FocusGoesToTheFirstVisibleButtonOfTheOrder)
{
    // The wanted button wins if it is visible; otherwise the first visible one in the order
    // Cancel, OK, Ignore or its remainder is not always the nearest: tfMiddle without OK gives
    // Ignore (1) although Cancel is visible too.
    const struct {
        bool ignore, ok, cancel;
        Tfocus focus;
        int expected;  // 1 Ignore, 2 OK, 3 Cancel, 0 none
    } rows[] = {
        {true, true, true, tfLeft, 1},    {true, true, true, tfMiddle, 2}, {true, true, true, tfRight, 3},
        {true, true, false, tfRight, 2},  {true, false, false, tfRight, 1}, {false, true, true, tfLeft, 2},
        {true, false, true, tfMiddle, 1}, {false, false, false, tfLeft, 0}, {false, false, false, tfRight, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(ChooseDlg555Focus(r.ignore, r.ok, r.cancel, r.focus), r.expected);
    }
}

TEST_F(ThreeButtonDialogTest, HeadlessAnswersAreModalResultsOfVisibleButtons)
{
    // Expected values here are modal results, not the positions of the focus test: Ignore gives 5,
    // OK 1 and Cancel 2. Without a script the focused button answers. A scripted result that no
    // visible button has ends as 2, even in the last row, where the only button is OK with result
    // 1.
    const struct {
        QString ignore, ok, cancel;
        Tfocus focus;
        int scripted;  // 0: no script
        int expected;
    } rows[] = {
        {QStringLiteral("Ign"), QStringLiteral("OK"), QStringLiteral("Cancel"), tfRight, 0, 2},  // focused Cancel
        {QStringLiteral("Ign"), QStringLiteral("OK"), NU, tfRight, 0, 1},                        // focused OK
        {QStringLiteral("Ign"), NU, NU, tfRight, 0, 5},                                          // focused Ignore
        {NU, NU, NU, tfRight, 0, 2},                                                             // close box only
        {QStringLiteral("Ign"), QStringLiteral("OK"), QStringLiteral("Cancel"), tfRight, 5, 5},
        {NU, QStringLiteral("OK"), QStringLiteral("Cancel"), tfRight, 5, 2},  // a hidden button cannot be pressed
        {NU, QStringLiteral("OK"), NU, tfRight, 3, 2},                        // nor a result no button has
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.scripted);
        // Clearing for each row makes the size check below count this row's window alone.
        platform::HeadlessDialogs()->Clear();
        if (r.scripted) platform::HeadlessDialogs()->QueueAnswer(r.scripted);
        EXPECT_EQ(ShowDlg555(QStringLiteral("Cap"), QStringLiteral("Text"), r.ignore, r.ok, r.cancel, true, r.focus),
                  r.expected);
        ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
        EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Kind, QStringLiteral("three-button"));
        // The record keeps all three captions in the order Ignore, OK, Cancel, with the N/U of
        // hidden buttons included.
        EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Buttons, (QStringList{r.ignore, r.ok, r.cancel}));
    }
}

TEST_F(ThreeButtonDialogTest, ConfirmationTwiceNeedsTwoOKs)
{
    const struct {
        std::vector<int> answers;
        bool result;
        size_t asked;
    } rows[] = {
        {{1, 1}, true, 2},
        {{1, 2}, false, 2},  // OK, then No
        {{2}, false, 1},     // Cancel skips the second question
    };
    for (const auto& r : rows) {
        platform::HeadlessDialogs()->Clear();
        // Answers are used in the order they are queued, one for each window, so the second value
        // reaches the second question.
        for (int a : r.answers) platform::HeadlessDialogs()->QueueAnswer(a);
        EXPECT_EQ(AskTwiceConfirmation(QStringLiteral("Cap"), QStringLiteral("Erase?"), QStringLiteral("Erase"),
                                       QStringLiteral("Keep"), QStringLiteral("All data go")),
                  r.result);
        const auto& shown = platform::HeadlessDialogs()->Shown();
        ASSERT_EQ(shown.size(), r.asked);
        // A refused first question leaves a single record, so shown[1] may be read only when two
        // were asked.
        if (r.asked == 2) {
            EXPECT_EQ(shown[1].Caption, QStringLiteral("Confirmation"));
            EXPECT_EQ(shown[1].Text, QStringLiteral("All data go\r\r\r\r\n                   Are you sure?"));
            // Yes stands in the place of OK and No in that of Cancel, so they return 1 and 2. That
            // is why the answers 1, 2 end in false.
            EXPECT_EQ(shown[1].Buttons, (QStringList{NU, QStringLiteral("Yes"), QStringLiteral("No")}));
        }
    }
}

TEST_F(ThreeButtonDialogTest, CompactWindowGrowsForItsLinesAndButtonsKeepTheirResults)
{
    // Three lines fit the message label of 60 px; five lines grow the window by 20 px.
    TfrmDlg555 small;
    // Both forms start from the same default height, so the height taken here is also the baseline
    // for the second form.
    const int height = small.height();
    small.ApplyCompact(QStringLiteral("a\rb\rc"));
    EXPECT_EQ(small.height(), height);
    TfrmDlg555 form;
    // SetText takes the captions as Cancel, OK, Ignore, the reverse of ShowDlg555, so the N/U at
    // the end hides Ignore.
    form.SetText(QStringLiteral("Cap"), QStringLiteral("a\rb\rc\rd\re"), QStringLiteral("Cancel"), QStringLiteral("OK"),
                 NU);
    form.ApplyCompact(QStringLiteral("a\rb\rc\rd\re"));
    EXPECT_EQ(form.height(), height + 20);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // The form is never shown, so isVisible() would be false for every child; isVisibleTo() tells
    // whether the button would appear along with the form.
    EXPECT_FALSE(form.bpIgnore->isVisibleTo(&form));
    // 3 is the position of Cancel as ChooseDlg555Focus counts it; the modal result of that button
    // is 2.
    EXPECT_EQ(form.FActiveButton, 3);
    EXPECT_EQ(form.bpIgnore->ModalResult(), 5);
    EXPECT_EQ(form.bpOK->ModalResult(), 1);
    EXPECT_EQ(form.bpCancel->ModalResult(), 2);
    EXPECT_TRUE(form.bpCancel->Cancel());
    EXPECT_TRUE(form.bpOK->Default());

    platform::HeadlessDialogs()->Clear();
    ShowOKDlg555(QStringLiteral("Done"));
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Buttons, (QStringList{NU, QStringLiteral("OK"), NU}));
}

} // namespace
