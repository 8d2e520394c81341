// Memories, waveform files and the disk commands through the command tree,
// real files and the headless file dialog.
#include "SaveFixture.h"

#include <QFileInfo>

#include "waveforms/WaveformFiles.h"

namespace {

class WaveformSaveTest : public SaveFixture {
protected:
    // Asks the source registry, not the sample buffer: a signal object exists and has a point
    // count even when it holds no data.
    static bool HasData(int s) { return SignalSources().GetEnablity(s); }
    // memory counts from 0 and the command from 1, so memory 1 asks for Save:M2:Visible.
    static bool Visible(int memory)
    {
        return Ask(QStringLiteral("Save:M%1:Visible?").arg(memory + 1)) == QLatin1String("ON");
    }
    // Checks the lengths first, so the loop never indexes past the shorter record. The samples may
    // differ by the few last-place units that ASSERT_DOUBLE_EQ allows.
    static void ExpectSameSamples(int a, int b)
    {
        ASSERT_EQ(SignalObj(a).KolPointsAbs(), SignalObj(b).KolPointsAbs());
        for (int i = 0; i < SignalObj(a).KolPointsAbs(); ++i)
            ASSERT_DOUBLE_EQ(SignalObj(a).FReVAW[size_t(i)], SignalObj(b).FReVAW[size_t(i)]) << i;
    }
    // Presses a side-menu command as the user would.
    static void Press(const char* path)
    {
        auto* h = dynamic_cast<TSideCommandAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QLatin1String(path)));
        // The cast gives null for an unknown path as well as for a handler of another type, and
        // the test helper returns before using it.
        ASSERT_NE(h, nullptr) << path;
        h->CommandBtnPressedFromSwither();
    }
};

TEST_F(WaveformSaveTest, MemoryStoredFromAChannelIsWrittenToItsFileAndErased)
{
    FillChannel(Ch1, 0.01);
    EXPECT_FALSE(HasData(snM2));
    // No ProcessSaveRequests follows, unlike for the disk commands: storing into a memory has to
    // be finished when the command returns.
    Run(QStringLiteral(":Save:Memo:Source Ch1;:Save:M2:Save"));
    ASSERT_TRUE(HasData(snM2)) << "a remote store is done before its answer";
    EXPECT_TRUE(Visible(1));
    ExpectSameSamples(Ch1, snM2);
    EXPECT_TRUE(QFileInfo::exists(MemoryFileName(1)));
    EXPECT_TRUE(MemoryFileName(1).endsWith(QLatin1String("/~memzona.no2")));
    // The memory file is internal, so a hint left by the store must not name it. No hint at all is
    // fine too.
    EXPECT_TRUE(THintStack::Hints().empty() ||
                !THintStack::Hints().back().Text.contains(QLatin1String("~memzona")));

    // Erasing deletes the file and the data.
    EraseMemoryFile(1);
    EXPECT_FALSE(HasData(snM2));
    EXPECT_FALSE(QFileInfo::exists(MemoryFileName(1)));
}

TEST_F(WaveformSaveTest, StoringAnEmptySourceIsRefused)
{
    // The refusal is only proven if F1 really has no data at the start.
    ASSERT_FALSE(HasData(snF1));
    SaveSignalIntoMemory(snF1, 0);
    EXPECT_FALSE(HasData(snM1));
    EXPECT_FALSE(QFileInfo::exists(MemoryFileName(0)));
    // The whole list is compared, so a second message for the same refusal would fail as well.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Signal is absent")});
}

// With automatic names a save inserts a five-digit number before the extension. The name reported
// afterwards is that of the last file, and the next save replaces its number instead of adding
// another.
TEST_F(WaveformSaveTest, RemoteSaveWithAutoNamesNumbersTheFiles)
{
    FillChannel(Ch1, 0.01);
    const QString base = FDir.File(QStringLiteral("wave"));
    Run(QStringLiteral(":Save:Disk:FileFormat Binary;:Save:Disk:NameMode Auto;:Save:Disk:Source Ch1;"
                       ":Save:Disk:FileName ") + base + QStringLiteral(".wfm"));
    EXPECT_EQ(Ask(QStringLiteral("Save:Disk:FileName?")), base + QStringLiteral(".wfm"));
    for (int i = 0; i < 2; ++i) {
        Run(QStringLiteral(":Save:Disk:ExecSave"));
        // The command alone leaves the save pending; this call carries it out, so the files are
        // checked only after it.
        ProcessSaveRequests();
    }
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("_00001.wfm")));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("_00002.wfm")));
    EXPECT_EQ(Ask(QStringLiteral("Save:Disk:FileName?")), base + QStringLiteral("_00002.wfm"));
    EXPECT_EQ(FileDialogs(), 0);

    // A new name restarts the count.
    Run(QStringLiteral(":Save:Disk:FileName ") + base + QStringLiteral("b;:Save:Disk:ExecSave"));
    ProcessSaveRequests();
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("b_00001.wfm")));

    // The saved file loads back into a memory, without a dialog from a remote command.
    Run(QStringLiteral(":Save:Disk:NameMode Manual;:Save:Disk:FileName ") + base + QStringLiteral("_00002;:Save:M4:LoadFromDsk"));
    ProcessSaveRequests();
    ASSERT_TRUE(HasData(snM4));
    ExpectSameSamples(Ch1, snM4);
    EXPECT_EQ(FileDialogs(), 0);
    // A binary load does not write the memory file.
    EXPECT_FALSE(QFileInfo::exists(MemoryFileName(3)));
}

// A remote client has nobody to answer a dialog, so a save without a name must end quietly, with
// neither a dialog nor a message.
TEST_F(WaveformSaveTest, RemoteSaveWithoutANameDoesNothing)
{
    FillChannel(Ch1, 0.01);
    Run(QStringLiteral(":Save:Disk:ExecSave"));
    ProcessSaveRequests();
    EXPECT_EQ(FileDialogs(), 0);
    EXPECT_TRUE(Messages().isEmpty());
}

// Drives the save and load buttons with file names queued in the headless dialog. The steps build
// on one another: the saved text is loaded, then cut in half and loaded again.
TEST_F(WaveformSaveTest, DialogSavesEachFormatAndTextLoadsLeaveAMemoryFile)
{
    FillChannel(snCh2, 0.003);
    Run(QStringLiteral(":Save:Disk:Source Ch2"));
    auto* dialogs = platform::HeadlessDialogs();
    struct Case {
        const char* file;
        const char* format;
    };
    // The extension of the chosen name decides the format, so the format query must change with
    // each save.
    const Case cases[] = {{"bin.wfm", "BINARY"}, {"verb.txt", "VERBOSE"}, {"y.txty", "YONLY"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The name is queued before the button is pressed, because the dialog takes its answer
        // from the queue.
        dialogs->QueueFileName(FDir.File(QLatin1String(c.file)));
        Press("Save:Disk:ExecSave");
        ProcessSaveRequests();
        EXPECT_TRUE(QFileInfo::exists(FDir.File(QLatin1String(c.file))));
        EXPECT_EQ(Ask(QStringLiteral("Save:Disk:FileFormat?")), QLatin1String(c.format));
    }
    EXPECT_EQ(dialogs->Shown().back().Caption, QStringLiteral("Save Waveform As"));
    // The last save was of type Y values: the dialog still offers the types in their order.
    EXPECT_EQ(dialogs->Shown().back().Buttons,
              QStringList{QStringLiteral("Binary format (*.wfm);;Verbose format (*.txt);;Y values formats (*.txty)")});
    EXPECT_TRUE(ReadFile(FDir.File(QStringLiteral("verb.txt"))).startsWith("This is text form of saved signal"));

    // Loading with YOnly switches to Verbose; the text load writes M1's memory file.
    dialogs->QueueFileName(FDir.File(QStringLiteral("verb.txt")));
    Press("Save:M1:LoadFromDsk");
    ProcessSaveRequests();
    EXPECT_EQ(Ask(QStringLiteral("Save:Disk:FileFormat?")), QStringLiteral("VERBOSE"));
    ASSERT_TRUE(HasData(snM1));
    EXPECT_TRUE(Visible(0));
    EXPECT_TRUE(QFileInfo::exists(MemoryFileName(0)));
    EXPECT_TRUE(Messages().isEmpty());

    // A damaged file is reported once and leaves the memory without data.
    QByteArray text = ReadFile(FDir.File(QStringLiteral("verb.txt")));
    WriteFile(FDir.File(QStringLiteral("bad.txt")), text.left(text.size() / 2));
    dialogs->QueueFileName(FDir.File(QStringLiteral("bad.txt")));
    Press("Save:M1:LoadFromDsk");
    ProcessSaveRequests();
    // M1 held data from the load before, so a failed load also takes away what was there.
    EXPECT_FALSE(HasData(snM1));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("File \"") + FDir.File(QStringLiteral("bad.txt")) +
                                      QStringLiteral("\" damaged!")});

    // Cancel loads nothing.
    platform::HeadlessDialogs()->Clear();
    Press("Save:M2:LoadFromDsk");
    ProcessSaveRequests();
    EXPECT_FALSE(HasData(snM2));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(WaveformSaveTest, SpecialAndOversizedWaveformFilesAreRefusedWithTheReason)
{
    const QString notRegular = QStringLiteral("It is no regular file (a folder, pipe or device) and is not read.");
    // Opening a pipe to read can wait for ever for a writer, and /dev/zero never ends. Such paths
    // therefore have to be refused by their kind before any reading starts.
    testsupport::TNamedPipe pipe(FDir.File(QStringLiteral("pipe.wfm")));
    const QString bigBinary = FDir.File(QStringLiteral("big.wfm"));
    // One byte over the limit, in a sparse file that takes hardly any disk space. The limit of
    // 4000451 bytes is 451 + 16 * 250000, a complex record of the largest point count.
    testsupport::MakeSparseFile(bigBinary, kMaxBinaryFileBytes + 1);
    const QString bigText = FDir.File(QStringLiteral("big.txt"));
    testsupport::MakeSparseFile(bigText, kMaxTextFileBytes + 1);
    const struct {
        QString file;
        bool text;
        QString reason;
    } cases[] = {
        {pipe.Path(), false, notRegular},
        {pipe.Path(), true, notRegular},
        {QStringLiteral("/dev/zero"), false, notRegular},
        {QStringLiteral("/dev/zero"), true, notRegular},
        {FDir.Path(), false, notRegular},
        {bigBinary, false,
         QStringLiteral("It is larger than 4000451 bytes, the most a file of its kind may hold, and is not read.")},
        {bigText, true, QStringLiteral("It is larger than 64 MB, the most a file of its kind may hold, and is not read.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + (c.text ? " as text" : " as binary"));
        // Empties the dialog record, so the list compared below holds the message for this file
        // only.
        platform::HeadlessDialogs()->Clear();
        EXPECT_FALSE(c.text ? LoadWaveformText(0, c.file) : LoadWaveformBinary(0, c.file, false));
        EXPECT_FALSE(HasData(snM1));
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("File \"") + c.file + QStringLiteral("\" damaged!\n") + c.reason});
    }
}

// The two saves fail for different reasons, and each must leave one message, in the order of the
// calls.
TEST_F(WaveformSaveTest, SavingASourceWithoutDataAndAnUnwritableFileAreReported)
{
    ASSERT_FALSE(HasData(snCh3));
    EXPECT_FALSE(SaveSignalToFileOfType(snCh3, FDir.File(QStringLiteral("none")), 0));
    FillChannel(Ch1, 0.01);
    const QString bad = FDir.File(QStringLiteral("missing/dir/w"));
    // Type 1 is the verbose form. The extension is added to the name before the write is tried, so
    // the message ends in .txt.
    EXPECT_FALSE(SaveSignalToFileOfType(Ch1, bad, 1));
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Signal is absent"),
                                       QStringLiteral("Write Error to file \"") + bad + QStringLiteral(".txt\"")}));
}

// Choosing the database type while M2 is selected moves the source back to Ch1, since memories are
// not allowed for it. The commands that fit the type are shown or hidden along with it.
TEST_F(WaveformSaveTest, DatabaseFileTypeLimitsTheDiskSource)
{
    Run(QStringLiteral(":Save:Disk:Source M2"));
    Run(QStringLiteral(":Save:Disk:FileType Db"));
    EXPECT_EQ(Ask(QStringLiteral("Save:Disk:Source?")), QStringLiteral("Ch1"));
    auto* src = dynamic_cast<TSourceApplHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Save:Disk:Source")));
    ASSERT_NE(src, nullptr);
    // Reads the mask anew on each call, one bit per source, so the same helper serves before and
    // after the type changes.
    const auto own = [src](int item) { return (src->IndividualDisableBtns() >> item) & 1; };
    EXPECT_FALSE(own(snF4));
    EXPECT_TRUE(own(snM1));
    EXPECT_TRUE(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Save:M1:LoadFromDsk"))->Invisible());
    EXPECT_FALSE(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Save:Disk:RunUntil"))->Invisible());
    Run(QStringLiteral(":Save:Disk:FileType Wfm"));
    EXPECT_FALSE(own(snM4));
    EXPECT_TRUE(own(snXY));
}

TEST_F(WaveformSaveTest, FileNameHelpers)
{
    // Descriptions and masks alternate, so this string holds two pairs. Index 2 is past the last
    // one and gives an empty extension.
    const QString filter = QStringLiteral("Binary format (*.wfm)|*.wfm|Verbose format (*.txt)|*.txt");
    EXPECT_EQ(GetFilterExtension(filter, 0), QStringLiteral(".wfm"));
    EXPECT_EQ(GetFilterExtension(filter, 1), QStringLiteral(".txt"));
    EXPECT_EQ(GetFilterExtension(filter, 2), QString());
    EXPECT_EQ(DropFileExtension(QStringLiteral("a/b.WFM"), QStringLiteral(".wfm")), QStringLiteral("a/b"));
    // The extension must match to the end of the name: .txty contains .txt but is left whole. The
    // case above shows that letter case is ignored.
    EXPECT_EQ(DropFileExtension(QStringLiteral("a/b.txty"), QStringLiteral(".txt")), QStringLiteral("a/b.txty"));
    EXPECT_EQ(GetWaveformFileExtension(2), QStringLiteral(".txty"));
    EXPECT_THROW(GetWaveformFileExtension(3), EAssertionFailed);
}

// A stored position is used only if all five values are present, the state is not 1 and the shift
// at start is off. The outputs are read only after a successful load, as they have no values
// before it.
TEST_F(WaveformSaveTest, WindowPositionIsRestoredOnlyWhenWholeAndNotMinimized)
{
    int t, l, w, h, s;
    EXPECT_FALSE(LoadMainWindowPosition(t, l, w, h, s));
    SaveMainWindowPosition(10, 20, 800, 600, 2);
    ASSERT_TRUE(LoadMainWindowPosition(t, l, w, h, s));
    EXPECT_EQ((std::vector<int>{t, l, w, h, s}), (std::vector<int>{10, 20, 800, 600, 2}));
    SetShiftAtStart(true);
    EXPECT_FALSE(LoadMainWindowPosition(t, l, w, h, s));
    SetShiftAtStart(false);
    SaveMainWindowPosition(10, 20, 800, 600, 1);
    EXPECT_FALSE(LoadMainWindowPosition(t, l, w, h, s));
    // Height and state are missing here, so the three values that are present must not be used on
    // their own.
    WriteFile(WindowPositionFileName(), "[Window]\r\nTop=1\r\nLeft=2\r\nWidth=3\r\n");
    EXPECT_FALSE(LoadMainWindowPosition(t, l, w, h, s));
}

} // namespace
