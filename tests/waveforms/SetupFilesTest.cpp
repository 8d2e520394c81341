// Setup files through real files: the whole registered tree written and
// recalled, signature checks, the three setup kinds and the setup commands.
#include "SaveFixture.h"

#include <QFileInfo>

namespace {

// Settings of several features, each away from its registered value.
const char* const kChanges =
    ":Acq:Mode Average;:Acq:NAvg 16;:TB:TrigPos 30;:Save:Disk:FileFormat Binary;"
    ":Save:Disk:NameMode Auto;:Save:Disk:RunUntil 500";

// Gives the tests a settled factory state and its text, FFactory, against which they judge whether
// a recall or a refused load left the right settings.
class SetupFilesTest : public SaveFixture {
protected:
    void SetUp() override
    {
        SaveFixture::SetUp();
        // A few settings of other features come back from their own setup
        // lines slightly changed (rounded texts, dependent limits); one replay
        // brings the tree to the state every later replay reproduces.
        SaveSetupOfKind(skFactory);
        // The first snapshot is replayed once so that the second one, and FFactory with it, hold
        // the settled texts. Without this replay a later factory recall could differ from FFactory
        // by a rounded value.
        RecallSetupOfKind(skFactory);
        SaveSetupOfKind(skFactory);
        FFactory = Lines();
    }
    // Uses the setup folder in force at the time of the call, and that folder moves when a name
    // with a path or a dialog choice is taken.
    QString SetupFile(const QString& name) const { return SetupFolder() + name; }
    QStringList FFactory;
};

TEST_F(SetupFilesTest, SavedSetupRestoresEverySettingAsOneUndoStep)
{
    ASSERT_FALSE(FFactory.isEmpty());
    Run(QLatin1String(kChanges));
    const QStringList changed = Lines();
    // If the commands changed nothing, the comparisons further down would pass without proving
    // anything.
    ASSERT_NE(changed, FFactory);

    const QString file = SetupFile(QStringLiteral("all.set"));
    ASSERT_TRUE(SaveSetupFile(file, true));
    const QByteArray bytes = ReadFile(file);
    EXPECT_TRUE(bytes.startsWith("Signature = 2.2.5\r\nSHADOW:Setup:Writer\r\n"));
    // The leading line break in the expected text makes sure the end mark stands on a line of its
    // own.
    EXPECT_TRUE(bytes.endsWith("\r\nSHADOW:Setup:End\r\n"));
    // No byte-order mark is written, although a file that starts with one is accepted on loading.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The signature, the writer's line, the settings and the end line.
    EXPECT_EQ(bytes.count("\r\n"), Lines(true).size() + 3);

    // Going back to the factory state first means the load has to bring the changes back itself.
    RecallSetupOfKind(skFactory);
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);

    ASSERT_TRUE(LoadSetupFile(file, true));
    EXPECT_TRUE(Lines() == changed) << Diff(Lines(), changed);
    EXPECT_EQ(Ask(QStringLiteral("Save:Disk:FileFormat?")), QStringLiteral("BINARY"));
    EXPECT_FALSE(SetupFileLoading());

    // The whole load is one step back to the factory settings.
    const TUndoFrame* frame = UndoBuffer->StartUndo();
    // The frame is dereferenced next, so a null one must end the test here.
    ASSERT_NE(frame, nullptr);
    // The tree was at the factory settings just before the load. Had the load been recorded as
    // several steps, replaying one frame would take back just part of it and the comparison would
    // fail.
    ReplayUndoFrame(*frame);
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(SetupFilesTest, OnlyExactlySignedFilesLoad)
{
    Run(QLatin1String(kChanges));
    const QString good = SetupFile(QStringLiteral("good.set"));
    ASSERT_TRUE(SaveSetupFile(good, false));
    // Cuts off the 19 bytes of the signature line (17 characters and the line break), so each case
    // can put its own head before the same settings.
    const QByteArray body = ReadFile(good).mid(QByteArray("Signature = 2.2.5\r\n").size());
    RecallSetupOfKind(skFactory);

    struct Case {
        const char* name;
        QByteArray head;
        bool loads;
    };
    // Only the head varies. In the plain line feed case the body keeps its CR LF breaks, so the
    // file mixes both kinds, and with an empty head the writer's line comes first.
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBFSignature = 2.2.5\r\n", true},
        {"plain line feeds", "Signature = 2.2.5\n", true},
        {"letter case", "signature = 2.2.5\r\n", false},
        {"trailing blank", "Signature = 2.2.5 \r\n", false},
        {"other version", "Signature = 2.2.4\r\n", false},
        {"no signature", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecallSetupOfKind(skFactory);
        platform::HeadlessDialogs()->Clear();
        const QString file = SetupFile(QStringLiteral("case.set"));
        WriteFile(file, c.head + body);
        EXPECT_EQ(LoadSetupFile(file, false), c.loads);
        // The body holds the changed settings, so a file that loads must move the tree away from
        // the factory state, and a refused one must leave it there.
        EXPECT_EQ(Lines() != FFactory, c.loads);
        EXPECT_TRUE(Messages().isEmpty());
        // A load asked for says that the file was refused.
        RecallSetupOfKind(skFactory);
        // The quiet load above left no message, so the list checked next holds what this load
        // reported.
        EXPECT_EQ(LoadSetupFile(file, true), c.loads);
        EXPECT_EQ(Messages(), c.loads ? QStringList() : QStringList{QStringLiteral("File \"%1\" damaged!").arg(file)});
    }

    // Empty and missing files are refused; on request the refusal is reported.
    const QString empty = SetupFile(QStringLiteral("empty.set"));
    WriteFile(empty, QByteArray());
    platform::HeadlessDialogs()->Clear();
    EXPECT_FALSE(LoadSetupFile(empty, false));
    EXPECT_TRUE(Messages().isEmpty());
    // An empty file gets the same message as a wrong signature, while a missing one is reported as
    // an opening error.
    EXPECT_FALSE(LoadSetupFile(empty, true));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("File \"%1\" damaged!").arg(empty)});
    platform::HeadlessDialogs()->Clear();
    const QString missing = SetupFile(QStringLiteral("missing.set"));
    EXPECT_FALSE(LoadSetupFile(missing, false));
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_FALSE(LoadSetupFile(missing, true));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("ERROR Opening File ") + missing});
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
}

TEST_F(SetupFilesTest, AWriteFailureIsReportedAndKeepsTheOldFile)
{
    const QString file = SetupFile(QStringLiteral("keep.set"));
    ASSERT_TRUE(SaveSetupFile(file, true));
    const QByteArray before = ReadFile(file);
    // The folders in this path do not exist and saving does not create them, so the write must
    // fail.
    const QString bad = FDir.File(QStringLiteral("no/such/folder/x.set"));
    // The second argument decides whether a failure is shown; the return value tells of it either
    // way.
    EXPECT_FALSE(SaveSetupFile(bad, false));
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_FALSE(SaveSetupFile(bad, true));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("ERROR Saving File ") + bad});
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(SetupFilesTest, DefaultAndPowerOffSetupsLiveInTheSetupFolderPerInstrumentAndModel)
{
    // Blanks are taken out of the model name before it becomes part of the file name: a model "AB
    // 12" would give ~SetpDefaultForAB12.set.
    const QString model = GetInstrumentWithModelName().remove(QLatin1Char(' '));
    EXPECT_EQ(GetDefaultSetupFileName(), QStringLiteral("~SetpDefaultFor") + model + QStringLiteral(".set"));
    EXPECT_EQ(GetPowerOffSetupFileName(), QStringLiteral("~SetpPwrOffFor") + model + QStringLiteral(".set"));
    EXPECT_FALSE(GetDefaultSetupFileName().contains(QLatin1Char(' ')));

    // No default file yet: the restore gives the factory setup, silently.
    Run(QLatin1String(kChanges));
    // The changes made just before ensure that this recall has something to reset.
    RecallSetupOfKind(skDefault);
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
    RecallSetupOfKind(skPowerOff);
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
    EXPECT_TRUE(Messages().isEmpty());

    // Default holds one state, power-off another.
    Run(QStringLiteral(":Save:Disk:FileFormat YOnly"));
    SaveSetupOfKind(skDefault, true);
    const QStringList asDefault = Lines();
    // Builds on the default state: that one holds YOnly with the factory average count, this one
    // Binary with 32. A mix-up of the two files would therefore show in two settings.
    Run(QStringLiteral(":Save:Disk:FileFormat Binary;:Acq:NAvg 32"));
    SaveSetupOfKind(skPowerOff, true);
    const QStringList asPowerOff = Lines();
    EXPECT_TRUE(QFileInfo::exists(SetupFolder() + GetDefaultSetupFileName()));
    EXPECT_TRUE(QFileInfo::exists(SetupFolder() + GetPowerOffSetupFileName()));

    // Starting from the factory state, the next two commands must each read their own file;
    // RecLast stands for the power-off setup.
    Run(QStringLiteral(":Save:Setup:RecFact"));
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
    Run(QStringLiteral(":Save:Setup:RecDefault"));
    EXPECT_TRUE(Lines() == asDefault) << Diff(Lines(), asDefault);
    Run(QStringLiteral(":Save:Setup:RecLast"));
    EXPECT_TRUE(Lines() == asPowerOff) << Diff(Lines(), asPowerOff);

    // A damaged default file falls back to the factory setup.
    WriteFile(SetupFolder() + GetDefaultSetupFileName(), "garbage\r\n");
    // The tree still holds the power-off state here, so matching the factory lines proves that the
    // fallback really ran.
    RecallSetupOfKind(skDefault);
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
    EXPECT_TRUE(Messages().isEmpty());

    // Taking the factory snapshot again replaces it rather than doubling it.
    SaveSetupOfKind(skFactory);
    // The stored list passes through Settings because FFactory was taken without the computed
    // readout.
    EXPECT_TRUE(Settings(FactorySetupList()) == FFactory) << Diff(Settings(FactorySetupList()), FFactory);
}

// A setup file holds settings: lines that would recall a setup (itself,
// another one, or by a dialog) are skipped, the settings around them taken.
TEST_F(SetupFilesTest, ASetupFileRecallsNoOtherSetup)
{
    const QString defaultFile = SetupFolder() + GetDefaultSetupFileName();
    const QString powerOffFile = SetupFolder() + GetPowerOffSetupFileName();
    const QString other = SetupFile(QStringLiteral("other.set"));
    // This file and the power-off file set trigger positions 30 and 40, so a recall that slipped
    // through would show in TB:TrigPos.
    WriteFile(other, "Signature = 2.2.5\r\nTB:TrigPos 30\r\n");
    WriteFile(powerOffFile, "Signature = 2.2.5\r\nTB:TrigPos 40\r\n");
    // The first entry would recall the very file being loaded, which would then start itself
    // again. The last has no name before it, the case in which a dialog could be asked for.
    const QString recalls[] = {QStringLiteral("Save:Setup:RecDefault"), QStringLiteral("Save:Setup:RecLast"),
                               QStringLiteral("Save:Setup:RecFact"), QStringLiteral("*DefSetup PowerOff"),
                               QStringLiteral("Save:Setup:FileName ") + other + QStringLiteral(";Save:Setup:Recall"),
                               QStringLiteral("Save:Setup:Recall")};
    RecallSetupOfKind(skFactory);
    const QString factoryPosition = Ask(QStringLiteral("TB:TrigPos?"));
    for (const QString& recall : recalls) {
        SCOPED_TRACE(recall.toStdString());
        // The recall stands between two settings: the average count shows that the line before it
        // survived, and the mode shows that the load went on after it. A factory recall would have
        // undone the count.
        WriteFile(defaultFile, "Signature = 2.2.5\r\nAcq:NAvg 16\r\n" + recall.toUtf8() + "\r\nAcq:Mode AVERAGE\r\n");
        RecallSetupOfKind(skFactory);
        // If a dialog did open, it would get this name and load the other file, so the position
        // check would catch it as well as the dialog count.
        platform::HeadlessDialogs()->QueueFileName(other);
        RecallSetupOfKind(skDefault);
        EXPECT_FALSE(SetupFileLoading());
        EXPECT_EQ(Ask(QStringLiteral("Acq:Mode?")), QStringLiteral("AVERAGE"));
        EXPECT_EQ(Ask(QStringLiteral("Acq:NAvg?")), QStringLiteral("16"));
        EXPECT_EQ(Ask(QStringLiteral("TB:TrigPos?")), factoryPosition);
        EXPECT_EQ(FileDialogs(), 0);
        EXPECT_TRUE(Messages().isEmpty());
        platform::HeadlessDialogs()->Clear();
    }
}

// A line the interpreter refuses ends the load and takes back what the lines
// before it set; the message names the line (the signature is line 1).
TEST_F(SetupFilesTest, ALineTheInterpreterRefusesEndsTheLoad)
{
    const QString file = SetupFile(QStringLiteral("bad.set"));
    const QString defaultFile = SetupFolder() + GetDefaultSetupFileName();
    // Both lines contain an empty command, one after a valid setting and one at the very start. In
    // the first case the setting in front of the empty command must not remain either.
    for (const char* line : {"Acq:NAvg 16;;Acq:Mode AVERAGE", ";Acq:Mode AVERAGE"}) {
        SCOPED_TRACE(line);
        const QByteArray text = QByteArray("Signature = 2.2.5\r\nTB:TrigPos 30\r\n") + line + "\r\n";
        WriteFile(file, text);
        RecallSetupOfKind(skFactory);
        platform::HeadlessDialogs()->Clear();
        EXPECT_FALSE(LoadSetupFile(file, true));
        EXPECT_FALSE(SetupFileLoading());
        EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("ERROR Opening File ") + file + QStringLiteral("\nSetup line 3 (") +
                                          QLatin1String(line) +
                                          QStringLiteral("): ERROR!  Mnemonics is Absent\nNothing of the setup was "
                                                         "applied; the settings stay as they were.")});
        // A damaged default setup falls back to the factory setup, silently.
        WriteFile(defaultFile, text);
        platform::HeadlessDialogs()->Clear();
        // Moves the tree off the factory state. Taking back the failed load alone would leave 50,
        // so equality with FFactory shows that the factory setup was recalled after it.
        Run(QStringLiteral(":TB:TrigPos 50"));
        RecallSetupOfKind(skDefault);
        EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
        EXPECT_TRUE(Messages().isEmpty());
    }
}

TEST_F(SetupFilesTest, SpecialAndOversizedSetupFilesAreRefusedWithTheReason)
{
    const QString notRegular = QStringLiteral("It is no regular file (a folder, pipe or device) and is not read.");
    // Opening a pipe for reading normally waits for a writer, so a loader that did not check the
    // file type first would hang here.
    testsupport::TNamedPipe pipe(SetupFile(QStringLiteral("pipe.set")));
    const QString big = SetupFile(QStringLiteral("big.set"));
    // The size is 16,777,217 bytes, one more than the limit. As a sparse file it takes up hardly
    // any disk space.
    testsupport::MakeSparseFile(big, 16 * 1024 * 1024 + 1);
    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {pipe.Path(), notRegular},
        {QStringLiteral("/dev/zero"), notRegular},
        {SetupFolder(), notRegular},
        {big, QStringLiteral("It is larger than 16 MB, the most a file of its kind may hold, and is not read.")},
    };
    // /dev/zero never comes to an end, so reading it whole could not finish; the folder and the
    // oversized file must be turned down in the same way, each with its reason on a second line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        platform::HeadlessDialogs()->Clear();
        EXPECT_FALSE(LoadSetupFile(c.file, true));
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("ERROR Opening File ") + c.file + QLatin1Char('\n') + c.reason});
    }
    // A remote recall of such a file ends at once: the command fails with the
    // same text, and no box waits for a user.
    platform::HeadlessDialogs()->Clear();
    try {
        Run(QStringLiteral(":Save:Setup:FileName ") + pipe.Path() + QStringLiteral(";:Save:Setup:Recall"));
        // Reached only if Run returns without throwing; it records a failure but does not stop the
        // test.
        ADD_FAILURE() << "the recall of a pipe succeeded";
    } catch (const EKestraError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ERROR Opening File ") + pipe.Path() + QLatin1Char('\n') + notRegular);
    }
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(SetupFilesTest, FileNameCommandAndRemoteSaveAndRecall)
{
    const QString folder = SetupFolder();
    struct Case {
        QString arg;
        QString name;
        QString folderAfter;
    };
    // The trailing slash matches the form in which SetupFolder returns a folder, so the two can be
    // compared and joined directly.
    const QString d = FDir.File(QStringLiteral("D")) + QLatin1Char('/');
    QDir().mkpath(d);
    const Case cases[] = {
        {QStringLiteral("abc.SET"), folder + QStringLiteral("abc.set"), folder},
        {QStringLiteral("abc"), folder + QStringLiteral("abc.set"), folder},
        {d + QStringLiteral("abc.txt"), d + QStringLiteral("abc.txt.set"), d},
        {QStringLiteral("next"), d + QStringLiteral("next.set"), d},
    };
    // The cases depend on their order. "next" has no path and lands in D because the case before
    // it chose that folder. Only .set counts as the extension: abc.SET becomes abc.set, while
    // abc.txt becomes abc.txt.set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg.toStdString());
        Run(QStringLiteral(":Save:Setup:FileName ") + c.arg);
        EXPECT_EQ(SetupFileName(), c.name);
        EXPECT_EQ(SetupFolder(), c.folderAfter);
        // Run is used instead of Ask because the blank before the name belongs to the expected
        // reply, and Ask would trim it.
        EXPECT_EQ(Run(QStringLiteral(":Header OFF;:Save:Setup:FileName?")), QLatin1Char(' ') + c.name);
    }
    // The default setup stays in the user's setup folder, whatever folder
    // was chosen last.
    SaveSetupOfKind(skDefault);
    // The chosen folder is D by now, so looking in both places tells the user's own folder from
    // the last one chosen.
    EXPECT_TRUE(QFileInfo::exists(UserSetupFolder() + GetDefaultSetupFileName()));
    EXPECT_FALSE(QFileInfo::exists(d + GetDefaultSetupFileName()));

    // Remote save and recall use the name without dialogs.
    Run(QStringLiteral(":Save:Disk:FileFormat YOnly;:Save:Setup:Save"));
    const QStringList saved = Lines();
    // The name is still the one left by the last case above.
    EXPECT_TRUE(QFileInfo::exists(d + QStringLiteral("next.set")));
    RecallSetupOfKind(skFactory);
    Run(QStringLiteral(":Save:Setup:Recall"));
    EXPECT_TRUE(Lines() == saved) << Diff(Lines(), saved);
    EXPECT_EQ(FileDialogs(), 0);
}

TEST_F(SetupFilesTest, RemoteSaveAndRecallWithoutANameDoNothing)
{
    Run(QLatin1String(kChanges));
    // No file name has been given yet, so both commands have nothing to work on and must not fall
    // back to a dialog.
    Run(QStringLiteral(":Save:Setup:Save;:Save:Setup:Recall"));
    EXPECT_EQ(FileDialogs(), 0);
    // An empty folder also shows that the factory snapshots taken in SetUp write no file there.
    EXPECT_TRUE(QDir(SetupFolder()).entryList(QDir::Files).isEmpty());
    // A query of the empty name proposes Noname in the setup folder.
    EXPECT_EQ(Run(QStringLiteral(":Header OFF;:Save:Setup:FileName?")),
              QLatin1Char(' ') + SetupFolder() + QStringLiteral("Noname.set"));
}

TEST_F(SetupFilesTest, DialogsSaveAndRecallSetupFiles)
{
    auto* dialogs = platform::HeadlessDialogs();
    const QString d = FDir.File(QStringLiteral("picked")) + QLatin1Char('/');
    QDir().mkpath(d);
    Run(QLatin1String(kChanges));
    const QStringList changed = Lines();

    // Save from the page's button: the dialog's folder becomes the setup folder.
    dialogs->QueueFileName(d + QStringLiteral("mine.set"));
    // The cast gives null if the command is missing or has another kind of handler, hence the
    // check before use.
    TSideCommandAppleHandler* save =
        dynamic_cast<TSideCommandAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Save:Setup:Save")));
    ASSERT_NE(save, nullptr);
    // Pressing the button asks for a name by dialog, unlike the same command sent as text, which
    // takes the stored name.
    save->CommandBtnPressedFromSwither();
    EXPECT_TRUE(QFileInfo::exists(d + QStringLiteral("mine.set")));
    EXPECT_EQ(SetupFolder(), d);
    EXPECT_EQ(SetupFileName(), d + QStringLiteral("mine.set"));

    RecallSetupOfKind(skFactory);
    auto* recall = dynamic_cast<TSideCommandAppleHandler*>(
        RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Save:Setup:Recall")));
    ASSERT_NE(recall, nullptr);
    // Another extension is ignored.
    WriteFile(d + QStringLiteral("mine.txt"), ReadFile(d + QStringLiteral("mine.set")));
    // The copy has the same bytes as mine.set, so nothing but its extension can be the reason it
    // is not loaded.
    dialogs->QueueFileName(d + QStringLiteral("mine.txt"));
    recall->CommandBtnPressedFromSwither();
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
    dialogs->QueueFileName(d + QStringLiteral("mine.set"));
    recall->CommandBtnPressedFromSwither();
    EXPECT_TRUE(Lines() == changed) << Diff(Lines(), changed);
    // Cancel changes nothing.
    RecallSetupOfKind(skFactory);
    // No name is queued now, so the dialog acts as cancelled. Loading the remembered mine.set
    // instead would bring the changes back and fail the comparison.
    recall->CommandBtnPressedFromSwither();
    EXPECT_TRUE(Lines() == FFactory) << Diff(Lines(), FFactory);
}

TEST_F(SetupFilesTest, RoundTripDoesNotFollowTheLocale)
{
    // German number format uses a decimal comma, so this locale shows up text conversions that
    // follow the locale. Where it is not installed the test is skipped, not failed.
    testsupport::TScopedLocale german("de_DE.UTF-8");
    if (!german.Active()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // One value has a fraction and the other is above a thousand, so both the decimal and the
    // grouping character would show.
    Run(QStringLiteral(":TB:TrigPos 37.5;:Save:Disk:RunUntil 1500"));
    const QStringList changed = Lines();
    const QString file = SetupFile(QStringLiteral("de.set"));
    ASSERT_TRUE(SaveSetupFile(file, true));
    // The file must hold a point whatever the locale; the load after it checks that reading keeps
    // to the same rule and does not stop at 37.
    EXPECT_TRUE(ReadFile(file).contains("37.5"));
    RecallSetupOfKind(skFactory);
    ASSERT_TRUE(LoadSetupFile(file, true));
    EXPECT_TRUE(Lines() == changed) << Diff(Lines(), changed);
}

} // namespace
