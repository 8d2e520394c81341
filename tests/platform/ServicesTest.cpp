/*
 * Drives the dialog, sound and clock calls without a screen or loudspeaker, and checks file name
 * suffixes, the random generator and assertions beside them. The tests make the same free calls a
 * program would, such as Dialogs() and PlayTone(), and reach the recorders behind them through
 * HeadlessDialogs() and HeadlessSound(). Answers have to be queued before the dialog that takes
 * them; what was shown or played is read back afterwards. Recorders and clock are reached through
 * global calls, so tests clear the records before counting and take their own clock out again.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"

using namespace platform;

TEST(HeadlessServices, QuestionsAreAnsweredFromTheScriptAndRecorded)
{
    auto* d = HeadlessDialogs();
    ASSERT_NE(d, nullptr);
    d->Clear();
    // Nothing is queued yet, so this answer is the recorder's default for a Yes/No question.
    EXPECT_EQ(Dialogs().MessageDlg("Overwrite?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrYes);
    d->QueueAnswer(mrNo);
    EXPECT_EQ(Dialogs().MessageDlg("Again?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
    d->QueueAnswer(3);
    EXPECT_EQ(Dialogs().ThreeButtonDialog("Cal", "Store?", "Yes", "No", "N/U"), 3);
    d->QueueFileName("/tmp/a.wfm");
    EXPECT_EQ(Dialogs().SaveFileName("Save", "/tmp", "*.wfm"), "/tmp/a.wfm");
    // The one queued name went to the save dialog, so this one returns an empty name and is
    // recorded with answer 0.
    EXPECT_EQ(Dialogs().OpenFileName("Open", "/tmp", "*.wfm"), QString());

    ASSERT_EQ(d->Shown().size(), 5u);
    EXPECT_EQ(d->Shown()[0].Text, "Overwrite?");
    EXPECT_EQ(d->Shown()[0].Buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(d->Shown()[2].Kind, "three-button");
    EXPECT_EQ(d->Shown()[4].Answer, 0);
}

// A name typed without an extension in a save dialog takes the extension of
// the filter entry chosen there; a name with one keeps it.
TEST(SaveDialogNames, ANameWithoutExtensionTakesTheChosenEntrysOne)
{
    // The first of several patterns wins (*.set), wildcards and an empty entry add nothing, and
    // the leading dot of .hidden does not count as an extension.
    const struct {
        const char* name;
        const char* entry;
        const char* expected;
    } cases[] = {
        {"/d/run", "Verbose format (*.txt)", "/d/run.txt"},
        {"/d/run", "Y values formats (*.txty)", "/d/run.txty"},
        {"/d/run.wfm", "Verbose format (*.txt)", "/d/run.wfm"},
        {"/d/run", "Setups (*.set *.stp)", "/d/run.set"},
        {"/d/run", "All files (*)", "/d/run"},
        {"/d/run", "All files (*.*)", "/d/run"},
        {"/d/.hidden", "Binary format (*.wfm)", "/d/.hidden.wfm"},
        {"/d/run", "", "/d/run"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithSuffixOfFilter(c.name, c.entry).toStdString(), c.expected) << c.name << " | " << c.entry;
}

TEST(HeadlessServices, TonesAreRecordedAndNegativeValuesRefused)
{
    auto* s = HeadlessSound();
    ASSERT_NE(s, nullptr);
    s->Clear();
    PlayTone(3000, 50);
    DefaultBeep();
    ASSERT_EQ(s->Calls().size(), 2u);
    EXPECT_EQ(s->Calls()[0].FrequencyHz, 3000);
    EXPECT_EQ(s->Calls()[0].DurationMs, 50);
    // The default beep has no pitch of its own and is recorded with frequency 0.
    EXPECT_EQ(s->Calls()[1].FrequencyHz, 0);
    EXPECT_THROW(PlayTone(-1, 10), ERangeError);
}

TEST(HeadlessServices, OnlyTheLatestDialogsAndTonesAreKept)
{
    // A program that runs headless for days keeps a bounded history.
    auto* d = HeadlessDialogs();
    auto* s = HeadlessSound();
    d->Clear();
    s->Clear();
    // With a history of H entries this makes 4H + 3 calls, numbered from 0, so the oldest one kept
    // is number 3H + 3.
    const int n = int(kHeadlessHistory) * 4 + 3;
    for (int i = 0; i < n; ++i) {
        Dialogs().MessageDlg(QString::number(i), TMsgDlgType::mtError, mbOK);
        PlayTone(100 + i, 1);
    }
    ASSERT_EQ(d->Shown().size(), kHeadlessHistory);
    EXPECT_EQ(d->Shown().front().Text, QString::number(n - int(kHeadlessHistory)));
    EXPECT_EQ(d->Shown().back().Text, QString::number(n - 1));
    ASSERT_EQ(s->Calls().size(), kHeadlessHistory);
    EXPECT_EQ(s->Calls().back().FrequencyHz, 100 + n - 1);
    d->Clear();
    s->Clear();
}

TEST(Clock, ManualClockMovesOnlyWhenDriven)
{
    TManualClock clock;
    SetClock(&clock);
    const qint64 t0 = MonotonicNs();
    const QDateTime w0 = WallClockNow();
    EXPECT_EQ(MonotonicNs(), t0);
    clock.AdvanceMs(2.5);
    EXPECT_EQ(MonotonicNs() - t0, 2500000);
    EXPECT_DOUBLE_EQ(MonotonicMs(), 2.5);
    clock.AdvanceMs(1000);
    // 2.5 ms and 1000 ms add up to 1002.5 ms, of which the wall clock shows whole milliseconds.
    EXPECT_EQ(w0.msecsTo(WallClockNow()), 1002);
    // The manual clock is a local object, so it is taken out before the test returns.
    SetClock(nullptr);
    const qint64 a = MonotonicNs();
    EXPECT_GE(MonotonicNs(), a);
}

TEST(Random, SeededSequencesRepeatAndStayInRange)
{
    TFastRandom a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const double x = a.Uniform();
        EXPECT_EQ(x, b.Uniform());
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        differs |= x != c.Uniform();
        const int k = a.Int(7);
        // b and c draw as often as a, so that the next pass still compares the same position in
        // each sequence.
        b.Int(7);
        c.Int(7);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 7);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.Int(0), 0);
}

TEST(Errors, AssertionCarriesTextFileAndLine)
{
    try {
        KASSERT(1 + 1 == 3, QStringLiteral("Incorrect Index"));
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Incorrect Index");
        EXPECT_TRUE(e.File().endsWith("ServicesTest.cpp"));
        EXPECT_GT(e.Line(), 0);
        EXPECT_STREQ(e.what(), "Incorrect Index");
    }
}
