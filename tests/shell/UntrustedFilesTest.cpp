// Files and remote requests from someone else, tried on the running program
// as a hostile user would try them: a recalled setup runs only the settings a
// setup holds, a load that fails says so to whoever asked for it, a save
// replaces nothing but a regular file, and the user's files stay in the
// user's own folders.
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <memory>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "acquisition/HandOver.h"
#include "calibration/FlashStorage.h"
#include "platform/FileAccess.h"
#include "framework/CommandTree.h"
#include "framework/OtherHandlers.h"
#include "waveforms/WaveformDatabase.h"

namespace {

const QString kNotRegular = QStringLiteral("It is no regular file (a folder, pipe or device) and is not read.");

class UntrustedFilesTest : public ProgramFixture {
protected:
    // A side-menu command pressed at the window.
    static void Press(const char* path)
    {
        auto* h = dynamic_cast<TSideCommandAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QLatin1String(path)));
        ASSERT_NE(h, nullptr) << path;
        h->CommandBtnPressedFromSwither();
    }
    static mode_t Kind(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
    }
    // Until three refresh passes began after the call, so that two ran whole:
    // what a refresh pass would do for a request made before it has been done.
    static void WholeRefreshPasses()
    {
        const int64_t passes = AcqIdleRefreshCount();
        ASSERT_TRUE(SpinUntil([passes] { return AcqIdleRefreshCount() >= passes + 3; }));
    }
    static void MakeFifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }
    static void MakeLink(const QString& target, const QString& link)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    }
};

// A setup file may come from anyone. Its replay sets the settings it holds
// and skips every other line: the calibration store, printing, files of any
// kind and other setups stay as they were, also when the file is the default
// setup replayed at the start.
TEST_F(UntrustedFilesTest, ARecalledSetupRunsOnlyTheSettingsASetupHolds)
{
    Start();
    const QString dir = FDir.File(QStringLiteral("hostile"));
    QDir().mkpath(dir);
    const QString calibration = CalibrImitFileName();
    const QByteArray calibrationBefore = ReadFile(calibration);
    const QByteArray lines[] = {
        "Signature = 2.2.5",
        "Acq:Mode Average",
        ":Flash:Calibrat:Ch1:ZeroCode 33000;:Flash:All:CalWrite",
        ":Print:ToFile " + QFile::encodeName(dir) + "/printed.pdf",
        ":Mask:MaskFile " + QFile::encodeName(dir) + "/mask;:Mask:SaveUser",
        ":Save:Disk:FileName " + QFile::encodeName(dir) + "/wave;:Save:Disk:ExecSave",
        "*DefSetup SaveAsDef",
        ":Save:Setup:FileName " + QFile::encodeName(dir) + "/other;:Save:Setup:Save",
        "Acq:NAvg?",
        "TB:TrigPos 30",
    };
    QByteArray text;
    for (const QByteArray& l : lines) text += l + "\r\n";
    const QString file = dir + QStringLiteral("/hostile.set");
    WriteFile(file, text);

    EXPECT_EQ(Try(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall")), QString());
    WholeRefreshPasses();  // saves asked for would run in the refresh pass
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "AVERAGE");
    EXPECT_EQ(std::stod(Remote(QStringLiteral(":TB:TrigPos?"))), 30);
    EXPECT_EQ(testsupport::FilesIn(dir), QStringList{QStringLiteral("hostile.set")});
    EXPECT_FALSE(QFile::exists(SetupFile(GetDefaultSetupFileName())));
    EXPECT_EQ(ReadFile(calibration), calibrationBefore);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
    // The load is one step that undo takes back.
    Remote(QStringLiteral("*Undo"));
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "SAMPLE");

    // The same file as the default setup at the next start.
    ASSERT_TRUE(QFile::copy(file, SetupFile(GetDefaultSetupFileName())));
    Restart();
    WholeRefreshPasses();
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "AVERAGE");
    EXPECT_EQ(std::stod(Remote(QStringLiteral(":TB:TrigPos?"))), 30);
    EXPECT_EQ(testsupport::FilesIn(dir), QStringList{QStringLiteral("hostile.set")});
    EXPECT_EQ(ReadFile(calibration), calibrationBefore);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();

    // What the skipped line would have done, asked for by a remote client.
    Remote(QString::fromUtf8(lines[2]));
    EXPECT_NE(ReadFile(calibration), calibrationBefore);
}

// A load that fails fails the remote command that asked for it, with the
// text a user at the window reads in a box, and no box waits there for a
// user; at the window the box says the same.
TEST_F(UntrustedFilesTest, AFailedLoadFailsTheRemoteCommandWithTheTextOfTheBox)
{
    Start();
    const QString dir = FDir.File(QStringLiteral("loads"));
    QDir().mkpath(dir);
    const struct {
        const char* kind;
        const char* extension;
        const char* remote;    // the file name follows, then the load
        const char* load;
        const char* window;    // the command a user presses
    } kinds[] = {
        {"setup", ".set", ":Save:Setup:FileName ", ";:Save:Setup:Recall", "Save:Setup:Recall"},
        {"binary waveform", ".wfm", ":Save:Disk:FileType Wfm;:Save:Disk:FileFormat Binary;:Save:Disk:FileName ",
         ";:Save:M1:LoadFromDsk", "Save:M1:LoadFromDsk"},
        {"text waveform", ".txt", ":Save:Disk:FileType Wfm;:Save:Disk:FileFormat Verbose;:Save:Disk:FileName ",
         ";:Save:M1:LoadFromDsk", "Save:M1:LoadFromDsk"},
        {"database", ".wdb", ":Save:Disk:FileType Db;:Save:Disk:FileName ", ";:Save:Disk:LoadDataBase",
         "Save:Disk:LoadDataBase"},
    };
    enum TDamage { dMissing, dEmpty, dDamaged, dFolder, dPipe, dLoop };
    const char* const damages[] = {"missing", "empty", "damaged", "folder", "pipe", "link loop"};
    std::vector<std::unique_ptr<testsupport::TNamedPipe>> pipes;
    for (const auto& k : kinds) {
        for (int d = dMissing; d <= dLoop; ++d) {
            SCOPED_TRACE(std::string(k.kind) + ", " + damages[d]);
            const QString base = dir + QStringLiteral("/%1-%2").arg(QLatin1String(k.extension + 1)).arg(d);
            const QString name = base + QLatin1String(k.extension);
            switch (d) {
            case dEmpty: WriteFile(name, QByteArray()); break;
            case dDamaged: WriteFile(name, "Signature = 2.2\r\nThis is text form of\r\n\x01\x02\x03"); break;
            case dFolder: QDir().mkpath(name); break;
            case dPipe: pipes.push_back(std::make_unique<testsupport::TNamedPipe>(name)); break;
            case dLoop: MakeLink(name, name); break;
            default: break;
            }
            const bool refused = d == dFolder || d == dPipe;
            QString expected;
            if (k.extension == QLatin1String(".set")) {
                expected = (d == dEmpty || d == dDamaged) ? QStringLiteral("File \"%1\" damaged!").arg(name)
                                                          : QStringLiteral("ERROR Opening File ") + name;
            } else if (k.extension == QLatin1String(".wdb")) {
                expected = QStringLiteral("Database File is  Absent or Damaged");
            } else {
                expected = QStringLiteral("File \"%1\" damaged!").arg(name);
            }
            if (refused) expected += QLatin1Char('\n') + kNotRegular;

            platform::HeadlessDialogs()->Clear();
            const QString file = k.extension == QLatin1String(".set") ? name : base;
            EXPECT_EQ(Try(QLatin1String(k.remote) + file + QLatin1String(k.load)), QStringLiteral("error: ") + expected);
            EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
            if (d != dDamaged) continue;
            // The window's user picks the same file in the dialog.
            platform::HeadlessDialogs()->QueueFileName(name);
            Press(k.window);
            ASSERT_TRUE(SpinUntil([] { return !Boxes().isEmpty(); })) << "the message box of the load from the window";
            EXPECT_EQ(Boxes(), QStringList{expected});
        }
    }
    // A memory that could not be loaded holds no data to offer.
    EXPECT_EQ(Remote(QStringLiteral(":Wfm:Source M1;:Wfm:Source?")), "Ch1");
}

// A save goes only over a regular file, or where nothing is: a name that is,
// or leads through links to, a pipe or a folder (a device alike) is refused
// with the save's write-error message, and nothing is put in its place. A
// link to a regular file stays a link, the file it leads to gets the save.
TEST_F(UntrustedFilesTest, ASaveReplacesOnlyARegularFile)
{
    Start();
    const QString dir = FDir.File(QStringLiteral("saves"));
    const QString elsewhere = FDir.File(QStringLiteral("elsewhere"));
    QDir().mkpath(dir);
    QDir().mkpath(elsewhere + QStringLiteral("/folder"));
    MakeFifo(elsewhere + QStringLiteral("/fifo"));
    WriteFile(elsewhere + QStringLiteral("/regular"), "someone's file\n");

    const struct {
        const char* name;
        bool saved;
    } targets[] = {{"fifo", false},     {"folder", false},  {"to-fifo", false},
                   {"to-folder", false}, {"loop", false},   {"to-regular", true}, {"to-nothing", true}};
    auto path = [&](const char* name) -> QString {
        return dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".set");
    };
    MakeFifo(path("fifo"));
    QDir().mkpath(path("folder"));
    MakeLink(elsewhere + QStringLiteral("/fifo"), path("to-fifo"));
    MakeLink(elsewhere + QStringLiteral("/folder"), path("to-folder"));
    MakeLink(path("loop"), path("loop"));
    MakeLink(QStringLiteral("../elsewhere/regular"), path("to-regular"));
    MakeLink(elsewhere + QStringLiteral("/new"), path("to-nothing"));
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        const QString file = path(t.name);
        const mode_t kind = Kind(file);
        const QString answer = Try(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
        EXPECT_EQ(answer, t.saved ? QString() : QStringLiteral("error: ERROR Saving File ") + file);
        EXPECT_EQ(Kind(file), kind);
    }
    EXPECT_EQ(Kind(elsewhere + QStringLiteral("/fifo")), mode_t(S_IFIFO));
    EXPECT_TRUE(QDir(elsewhere + QStringLiteral("/folder")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(ReadFile(elsewhere + QStringLiteral("/regular")).startsWith("Signature = 2.2.5\r\n"));
    EXPECT_TRUE(ReadFile(elsewhere + QStringLiteral("/new")).startsWith("Signature = 2.2.5\r\n"));
    // No temporary file is left behind.
    EXPECT_EQ(testsupport::FilesIn(elsewhere),
              (QStringList{QStringLiteral("fifo"), QStringLiteral("new"), QStringLiteral("regular")}));

    // A PDF: a name without an extension gets ".pdf"; a pipe is refused.
    EXPECT_EQ(Try(QStringLiteral(":Print:ToFile ") + dir + QStringLiteral("/report")), QString());
    EXPECT_TRUE(ReadFile(dir + QStringLiteral("/report.pdf")).startsWith("%PDF"));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/report")));
    EXPECT_EQ(Try(QStringLiteral(":Print:ToFile ") + dir + QStringLiteral("/.profile")), QString());
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/.profile.pdf")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/.profile")));
    const QString pdfToFifo = dir + QStringLiteral("/to-fifo.pdf");
    MakeLink(elsewhere + QStringLiteral("/fifo"), pdfToFifo);
    EXPECT_EQ(Try(QStringLiteral(":Print:ToFile ") + pdfToFifo),
              QStringLiteral("error: Write Error to file \"") + pdfToFifo + QLatin1Char('"'));
    EXPECT_EQ(Kind(pdfToFifo), mode_t(S_IFLNK));
    EXPECT_EQ(Kind(elsewhere + QStringLiteral("/fifo")), mode_t(S_IFIFO));

    // The power-off setup at the close, its name made a link to a pipe: the
    // user is told, and the pipe stays.
    const QString powerOff = SetupFile(GetPowerOffSetupFileName());
    QFile::remove(powerOff);
    MakeLink(elsewhere + QStringLiteral("/fifo"), powerOff);
    platform::HeadlessDialogs()->Clear();
    CloseAndFinish();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("ERROR Saving File ") + powerOff});
    EXPECT_EQ(Kind(powerOff), mode_t(S_IFLNK));
    EXPECT_EQ(Kind(elsewhere + QStringLiteral("/fifo")), mode_t(S_IFIFO));
}

// The default and power-off setups live in the user's setup folder: a
// client that named a setup file elsewhere moves neither, and the next start
// finds the default setup where it looks for it.
TEST_F(UntrustedFilesTest, DefaultAndPowerOffSetupsStayInTheUserSetupFolder)
{
    Start();
    const QString elsewhere = FDir.File(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    Remote(QStringLiteral(":Save:Setup:FileName ") + elsewhere + QStringLiteral("/x;:Acq:Mode Average;:*DefSetup SaveAsDef"));
    Remote(QStringLiteral(":Acq:Mode EnvMinMax"));
    EXPECT_TRUE(QFile::exists(SetupFile(GetDefaultSetupFileName())));
    Restart();
    EXPECT_TRUE(QFile::exists(SetupFile(GetPowerOffSetupFileName())));
    EXPECT_TRUE(testsupport::FilesIn(elsewhere).isEmpty());
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "AVERAGE");
    Remote(QStringLiteral("*DefSetup PowerOff"));
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "ENVMINMAX");
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
}

// A save killed half-way leaves its temporary file beside the file it would
// have replaced, in whatever folder that is. The next start removes what the
// program's killed saves left, wherever they are, and nothing else: a file of
// the user's stays whatever its name, also in a data folder that is a link to
// a folder of the user's, and so does the temporary file of a running save.
TEST_F(UntrustedFilesTest, LeftoversOfKilledSavesGoAtTheNextStart)
{
    Start();
    const QString setups = GetDataFolder(TDataFolder::SetupFiles), others = GetDataFolder(TDataFolder::Others);
    // The waveform folder is a link to a folder of the user's.
    const QString mine = FDir.File(QStringLiteral("mine"));
    QDir().mkpath(mine);
    QString waves = GetDataFolder(TDataFolder::WaveformFiles);
    waves.chop(1);
    ASSERT_TRUE(QDir(waves).removeRecursively());
    MakeLink(mine, waves);
    const QString home = FDir.File(QStringLiteral("home"));
    QDir().mkpath(home);

    // Files of the user's, some with names a save of the program's once used.
    const QStringList users{setups + QStringLiteral(".thesis.docx.~tmp"), mine + QStringLiteral("/.thesis.docx.~tmp"),
                            mine + QStringLiteral("/.wave.wfm.~tmp"), home + QStringLiteral("/.report.pdf.~tmp"),
                            FDir.File(QStringLiteral(".notes.txt.~tmp")), others + QStringLiteral("notes.~tmp")};
    for (const QString& f : users) WriteFile(f, "the user's own");
    QDir().mkpath(others + QStringLiteral(".folder.~tmp"));
    MakeFifo(others + QStringLiteral(".fifo.~tmp"));
    WriteFile(others + QStringLiteral("CalibrImit.ini.new"), "part of a calibration store");

    // Saves killed half-way: a print into the home folder, a waveform into
    // the linked folder, a setup; each target keeps its old contents.
    const QStringList targets{home + QStringLiteral("/report.pdf"), mine + QStringLiteral("/wave.wfm"),
                              setups + QStringLiteral("a.set")};
    for (const QString& target : targets) {
        WriteFile(target, "old contents");
        const int before = int(testsupport::FilesIn(QFileInfo(target).absolutePath()).size());
        const pid_t pid = ::fork();
        if (pid == 0) {
            platform::TFileWriter w(target);
            if (w.Open()) {
                w.Device().write("half of the new contents");
                static_cast<QFile&>(w.Device()).flush();
            }
            ::raise(SIGKILL);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(testsupport::FilesIn(QFileInfo(target).absolutePath()).size(), before + 1)
            << "a leftover beside " << target.toStdString();
    }
    // A save that runs on through the start.
    const QStringList beforeRunning = testsupport::FilesIn(others);
    auto running = std::make_unique<platform::TFileWriter>(others + QStringLiteral("running.ini"));
    ASSERT_TRUE(running->Open());
    running->Device().write("[A]\r\nB=1\r\n");
    QStringList runningFiles = testsupport::FilesIn(others);
    for (const QString& f : beforeRunning) runningFiles.removeOne(f);
    ASSERT_EQ(runningFiles.size(), 1);
    const QString runningTemporary = others + runningFiles.first();

    Restart();
    for (const QString& f : users) EXPECT_EQ(ReadFile(f), "the user's own") << f.toStdString();
    EXPECT_EQ(Kind(others + QStringLiteral(".folder.~tmp")), mode_t(S_IFDIR));
    EXPECT_EQ(Kind(others + QStringLiteral(".fifo.~tmp")), mode_t(S_IFIFO));
    EXPECT_FALSE(QFileInfo::exists(others + QStringLiteral("CalibrImit.ini.new")));
    for (const QString& target : targets) EXPECT_EQ(ReadFile(target), "old contents") << target.toStdString();
    EXPECT_EQ(testsupport::FilesIn(home), (QStringList{QStringLiteral(".report.pdf.~tmp"), QStringLiteral("report.pdf")}));
    EXPECT_EQ(testsupport::FilesIn(mine),
              (QStringList{QStringLiteral(".thesis.docx.~tmp"), QStringLiteral(".wave.wfm.~tmp"), QStringLiteral("wave.wfm")}));
    EXPECT_EQ(testsupport::FilesIn(setups).filter(QStringLiteral("~tmp")), QStringList{QStringLiteral(".thesis.docx.~tmp")});
    // The running save's file stayed, and the save ends as any save ends.
    EXPECT_EQ(Kind(runningTemporary), mode_t(S_IFREG));
    ASSERT_TRUE(running->Commit());
    EXPECT_EQ(ReadFile(others + QStringLiteral("running.ini")), "[A]\r\nB=1\r\n");
    EXPECT_FALSE(QFileInfo::exists(runningTemporary));
    running.reset();

    // What a killed save left in a data folder goes also where no record of
    // it is left (a save of an older run).
    Finish();
    const QString stray = setups + QStringLiteral(".kestra4-a1B2c3D4e5F6.~tmp");
    WriteFile(stray, "part of a save");
    Start();
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_EQ(ReadFile(setups + QStringLiteral(".thesis.docx.~tmp")), "the user's own");
}

// The record of the folders saves wrote in lies in the user's data folder
// and may hold anything: one folder of many files named in thousands of ways
// (a remote client chooses where saves go), folders the program never wrote
// to, and many folders where saves are under way. The start looks into each
// folder once, removes only what killed saves left, and leaves a short
// record that names only the folders still to be looked into: those where a
// running save holds its file, every one of them, until that save is over.
TEST_F(UntrustedFilesTest, TheRecordOfSaveFoldersLooksIntoEachFolderOnceAndStaysShort)
{
    CreateDataFolders();
    const QString record = GetDataFolder(TDataFolder::Others) + QStringLiteral("SaveFolders.lst");
    const auto idOf = [](const QByteArray& name) {
        struct stat st {};
        return ::stat(name.constData(), &st) == 0 ? std::make_pair(st.st_dev, st.st_ino) : std::make_pair(dev_t(0), ino_t(0));
    };
    // The record's folders after the start, by what each is on disk.
    const auto recorded = [&] {
        QList<std::pair<dev_t, ino_t>> ids;
        for (const QByteArray& name : ReadFile(record).split('\0'))
            if (!name.isEmpty()) ids << idOf(name);
        return ids;
    };

    // A folder of many files, also reached through a link, with what a
    // killed save left and the file of a save that runs on through the start.
    const QString many = FDir.File(QStringLiteral("many"));
    QDir().mkpath(many);
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) WriteFile(many + QStringLiteral("/wave%1.wfm").arg(i), "a waveform");
    MakeLink(many, FDir.File(QStringLiteral("link")));
    const QString leftover = many + QStringLiteral("/.kestra4-a1B2c3D4e5F6.~tmp");
    WriteFile(leftover, "part of a killed save");
    auto running = std::make_unique<platform::TFileWriter>(many + QStringLiteral("/running.set"));
    ASSERT_TRUE(running->Open());
    // More folders with running saves than the start looks into.
    std::vector<std::unique_ptr<platform::TFileWriter>> others;
    for (int i = 0; i < 70; ++i) {
        const QString folder = FDir.File(QStringLiteral("held%1").arg(i));
        QDir().mkpath(folder);
        others.push_back(std::make_unique<platform::TFileWriter>(folder + QStringLiteral("/a.set")));
        ASSERT_TRUE(others.back()->Open());
    }
    // A folder of the user's the program never wrote to, with what is not the
    // leftover of a save: a name one letter short, a name its file shares
    // with another, a link, a pipe and a folder under the program's names.
    const QString users = FDir.File(QStringLiteral("users"));
    QDir().mkpath(users + QStringLiteral("/.kestra4-FolderName01.~tmp"));
    WriteFile(users + QStringLiteral("/letter.txt"), "the user's own");
    WriteFile(users + QStringLiteral("/.kestra4-a1B2c3D4e5F.~tmp"), "the user's own");
    ASSERT_EQ(::link(QFile::encodeName(users + QStringLiteral("/letter.txt")).constData(),
                     QFile::encodeName(users + QStringLiteral("/.kestra4-HardLink0001.~tmp")).constData()),
              0);
    MakeLink(users + QStringLiteral("/letter.txt"), users + QStringLiteral("/.kestra4-SymLink00001.~tmp"));
    MakeFifo(users + QStringLiteral("/.kestra4-NamedPipe001.~tmp"));
    const QStringList usersBefore = testsupport::FilesIn(users);

    // Thousands of names of the folder of many files ("//", "/./", a trailing
    // slash, the link), the held folders, the user's folder, and the first
    // folder's names again at the end.
    const QByteArray m = QFile::encodeName(many), l = QFile::encodeName(FDir.File(QStringLiteral("link")));
    QList<QByteArray> spellings;
    for (int dots = 0; dots < 60; ++dots)
        for (int slashes = 1; slashes <= 50; ++slashes)
            spellings << (dots % 2 ? l : m) + QByteArray("/./").repeated(dots) + QByteArray(slashes, '/');
    QByteArray bytes;
    for (const QByteArray& name : spellings) bytes += name + '\0';
    for (int i = 0; i < 70; ++i) bytes += QFile::encodeName(FDir.File(QStringLiteral("held%1").arg(i))) + '\0';
    bytes += QFile::encodeName(users) + '\0';
    for (const QByteArray& name : spellings.mid(0, 2)) bytes += name + '\0';
    ASSERT_LT(bytes.size(), 1024 * 1024) << "a record beyond its size bound is not read at all";
    WriteFile(record, bytes);

    Start();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(testsupport::FilesIn(many).size(), kFiles + 1) << "the waveforms and the running save's file";
    EXPECT_EQ(testsupport::FilesIn(users), usersBefore);
    EXPECT_EQ(ReadFile(users + QStringLiteral("/letter.txt")), "the user's own");
    EXPECT_EQ(Kind(users + QStringLiteral("/.kestra4-SymLink00001.~tmp")), mode_t(S_IFLNK));
    EXPECT_EQ(Kind(users + QStringLiteral("/.kestra4-NamedPipe001.~tmp")), mode_t(S_IFIFO));
    EXPECT_EQ(Kind(users + QStringLiteral("/.kestra4-FolderName01.~tmp")), mode_t(S_IFDIR));
    QList<std::pair<dev_t, ino_t>> ids = recorded();
    EXPECT_EQ(ids.count(idOf(m)), 1) << "the folder where a save still holds its file, once";
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(ids.count(idOf(QFile::encodeName(FDir.File(QStringLiteral("held%1").arg(i))))), 1) << "held" << i;
    EXPECT_EQ(ids.count(idOf(QFile::encodeName(users))), 0);
    // Beside them, at most the data folders the program saved in since.
    QList<std::pair<dev_t, ino_t>> rest = ids;
    rest.removeAll(idOf(m));
    for (int i = 0; i < 70; ++i) rest.removeAll(idOf(QFile::encodeName(FDir.File(QStringLiteral("held%1").arg(i)))));
    for (int i = 0; i < DataFolderCount; ++i) rest.removeOne(idOf(QFile::encodeName(GetDataFolder(TDataFolder(i)))));
    EXPECT_TRUE(rest.isEmpty()) << rest.size() << " more folders";

    // Once the saves are over, nothing is left to look at in those folders.
    ASSERT_TRUE(running->Commit());
    running.reset();
    others.clear();
    Restart();
    ids = recorded();
    EXPECT_EQ(ids.count(idOf(m)), 0);
    int heldFolders = 0;
    for (int i = 0; i < 70; ++i) heldFolders += int(ids.count(idOf(QFile::encodeName(FDir.File(QStringLiteral("held%1").arg(i))))));
    EXPECT_EQ(heldFolders, 0);
    EXPECT_EQ(testsupport::FilesIn(many).size(), kFiles + 1) << "the waveforms and the saved setup";
}

// A record of save folders of 3 MB, far beyond what the program's notes
// make of one (1 MB), is not read; the start puts a short one in its place,
// and the folder of a later save is noted in it: what a save killed there
// left goes at the next start.
TEST_F(UntrustedFilesTest, ARecordOfSaveFoldersFarBeyondItsBoundIsReplaced)
{
    CreateDataFolders();
    const QString record = GetDataFolder(TDataFolder::Others) + QStringLiteral("SaveFolders.lst");
    const QByteArray junk = QFile::encodeName(FDir.File(QStringLiteral("nowhere"))) + '\0';
    WriteFile(record, junk.repeated(3 * 1024 * 1024 / junk.size() + 1));
    ASSERT_GT(QFileInfo(record).size(), 3 * 1024 * 1024);

    Start();
    EXPECT_LT(QFileInfo(record).size(), 64 * 1024);
    const QString folder = FDir.File(QStringLiteral("later"));
    QDir().mkpath(folder);
    ASSERT_EQ(Try(QStringLiteral(":Save:Setup:FileName ") + folder + QStringLiteral("/a.set;:Save:Setup:Save")), QString());
    const QString leftover = folder + QStringLiteral("/.kestra4-KilledSave01.~tmp");
    WriteFile(leftover, "half of a setup");
    Restart();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(testsupport::FilesIn(folder), QStringList{QStringLiteral("a.set")});
}

// A home folder whose name is no valid UTF-8 (made under a Latin-1 locale):
// the user's files go into it, under the name the file system gives it, and
// come back from there at the next start; no sibling folder is made.
TEST_F(UntrustedFilesTest, AHomeFolderWhoseNameIsNoUtf8KeepsTheUserFiles)
{
    const QByteArray oldHome = qgetenv("HOME");
    struct TRestore {
        QByteArray home;
        ~TRestore() { qputenv("HOME", home); }
    } restore{oldHome};
    const QByteArray parent = QFile::encodeName(FDir.File(QStringLiteral("homes")));
    ASSERT_EQ(::mkdir(parent.constData(), 0700), 0);
    const QByteArray home = parent + "/r\xe9gine";
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    qputenv("HOME", home);
    qunsetenv("XDG_DATA_HOME");

    Start();
    const QByteArray root = home + "/.local/share/Carrow SW/DRVL_1k-2k/";
    const QByteArray defaultSetup = root + "Setup Files/" + GetDefaultSetupFileName().toUtf8();
    const QByteArray powerOff = root + "Setup Files/" + GetPowerOffSetupFileName().toUtf8();
    const QByteArray memory = root + "Others/~memzona.no2";
    Remote(QStringLiteral(":Acq:Mode Average;:*DefSetup SaveAsDef;:Save:Memo:Source Ch1;:Save:M2:Save"));
    ASSERT_TRUE(SpinUntil([&] { return ::access(memory.constData(), F_OK) == 0; }));
    CloseAndFinish();
    for (const QByteArray& f : QList<QByteArray>{defaultSetup, powerOff, memory, root + "Others/DRVL_1k-2k_SW.ini"})
        EXPECT_EQ(::access(f.constData(), F_OK), 0) << f.toStdString();
    // The folder holding the home holds nothing else.
    QList<QByteArray> names;
    if (DIR* d = ::opendir(parent.constData())) {
        while (const dirent* e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
        ::closedir(d);
    }
    EXPECT_EQ(names, QList<QByteArray>{QByteArray("r\xe9gine")});

    Start();
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "AVERAGE");
    EXPECT_EQ(Remote(QStringLiteral(":Wfm:Source M2;:Wfm:Source?")), "M2");
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
}

// The mask test counts in 64 bits: a database whose cells hold the most a
// cell can hold is tested against a mask over the whole screen, and the
// sample counts are the true sums, far beyond 32 bits.
TEST_F(UntrustedFilesTest, MaskCountersGiveTheTrueCountBeyondThirtyTwoBits)
{
    Start();
    const QString base = FDir.File(QStringLiteral("full"));
    Remote(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:Source Ch1;:Save:Disk:RunUntil 3;:Save:Disk:FileName ") + base +
           QStringLiteral(";:Save:Disk:ExecSave"));
    ASSERT_TRUE(SpinUntil([] { return GetDataBaseObj().DB_Open() && !GetDataBaseObj().Collecting(); }));
    // Every occupied cell of the file made full.
    QByteArray bytes = ReadFile(base + QStringLiteral(".wdb"));
    ASSERT_GT(bytes.size(), kDatabaseHeaderBytes);
    qint64 cells = 0;
    for (qsizetype at = kDatabaseHeaderBytes; at + 4 <= bytes.size(); at += 4)
        if (qFromLittleEndian<quint32>(bytes.constData() + at) != 0) {
            qToLittleEndian<quint32>(0xFFFFFFFFu, bytes.data() + at);
            ++cells;
        }
    ASSERT_GE(cells, 2);
    WriteFile(base + QStringLiteral(".wdb"), bytes);
    EXPECT_EQ(Try(QStringLiteral(":Save:Disk:LoadDataBase")), QString());

    const QString mask = FDir.File(QStringLiteral("screen.pcm"));
    WriteFile(mask, "[COMMON]\r\nSignature=User Mask\r\nTime by Division=1e-6\r\nValue by Division=0.1\r\n"
                    "Middle Value=0\r\nList of Polygons=1\r\n[Polygon 1]\r\nNumber of Vertex=4\r\n"
                    "Vertex 1=0, MIN\r\nVertex 2=4000, MIN\r\nVertex 3=4000, MAX\r\nVertex 4=0, MAX\r\n");
    EXPECT_EQ(Try(QStringLiteral(":Mask:MaskFile ") + mask + QStringLiteral(";:Mask:LoadUser;:Mask:TestOn ON;:Mask:CompareWith DB")),
              QString());
    const qulonglong all = qulonglong(cells) * 0xFFFFFFFFull;
    ASSERT_TRUE(SpinUntil([&] { return Remote(QStringLiteral(":Mask:Res? AllSmpl")) == std::to_string(all); }))
        << Remote(QStringLiteral(":Mask:Res? AllSmpl"));
    EXPECT_GT(std::stoull(Remote(QStringLiteral(":Mask:Res? FailSmpl"))), 0xFFFFFFFFull);
    EXPECT_EQ(Remote(QStringLiteral(":Mask:Res? AllWfm")), "3");
}

} // namespace
