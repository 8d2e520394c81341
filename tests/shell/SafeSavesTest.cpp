// Saves of the running program under hostile and failing file systems, as a
// remote client or the window's user asks for them: whatever someone put
// beside a file (a hard or symbolic link to another file, a named pipe at the
// name a save once used for its temporary file) is never opened or written
// through; a save that cannot write every byte fails for whoever asked and
// leaves the old file whole; names of the longest length a folder allows are
// saved; a print never replaces a file of another kind; and the next start
// removes what a killed save left, and nothing of anyone else's.
#include "ProgramFixture.h"
#include "ProgramProcess.h"

#include <QDBusPendingCall>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileAccess.h"

namespace {

// A named pipe. A helper process opens its reading end only after a while,
// as a last guard: a save that opened the pipe to write (the fault) is then
// let go, and the test fails on what followed instead of hanging.
class TPipeTrap {
public:
    explicit TPipeTrap(const QString& path) : FPath(path)
    {
        const QByteArray name = QFile::encodeName(path);
        FMade = ::mkfifo(name.constData(), 0600) == 0;
        if (!FMade) return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::sleep(15);
            const int fd = ::open(name.constData(), O_RDONLY);
            char buffer[4096];
            while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {}
            ::_exit(0);
        }
        FHelper = pid;
    }
    ~TPipeTrap()
    {
        if (FHelper > 0) {
            ::kill(FHelper, SIGKILL);
            ::waitpid(FHelper, nullptr, 0);
        }
    }
    TPipeTrap(const TPipeTrap&) = delete;
    TPipeTrap& operator=(const TPipeTrap&) = delete;
    bool Made() const { return FMade; }

private:
    QString FPath;
    bool FMade = false;
    pid_t FHelper = -1;
};

// A small file system of its own (tmpfs), where the disk can be filled. Only
// where this process may mount one (as root); otherwise Reason says why not.
class TSmallDisk {
public:
    explicit TSmallDisk(const QString& folder) : FFolder(folder)
    {
        QDir().mkpath(folder);
        if (::geteuid() != 0) {
            FReason = "mounting a small file system needs root";
            return;
        }
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700")
            != 0) {
            FReason = std::string("tmpfs could not be mounted: ") + std::strerror(errno);
            return;
        }
        FMounted = true;
    }
    ~TSmallDisk()
    {
        if (FMounted) ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return FMounted; }
    const std::string& Reason() const { return FReason; }
    // Takes every byte still free with one file.
    void Fill()
    {
        QFile f(FFolder + QStringLiteral("/filler"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
        const QByteArray block(64 * 1024, 'x');
        while (f.write(block) > 0) {}
        QByteArray last(1, 'x');
        while (f.write(last) > 0) {}
    }
    void Free() { QFile::remove(FFolder + QStringLiteral("/filler")); }

private:
    QString FFolder;
    bool FMounted = false;
    std::string FReason;
};

// The kinds of file a client saves, each with the remote command that saves
// it under a base name, the file it becomes, the first bytes it holds, and
// the answer of a save that failed (a remote save runs before its answer,
// so its failure is the command's error, never a box).
struct TSaveKind {
    const char* name;
    const char* extension;
    const char* command;  // %1 is the base name
    const char* head;
    QString failure;  // %1 is the file

    QString File(const QString& base) const { return base + QLatin1String(extension); }
    QString Command(const QString& base) const { return QString::fromLatin1(command).arg(base); }
};

const TSaveKind kKinds[] = {
    {"setup", ".set", ":Save:Setup:FileName %1.set;:Save:Setup:Save", "Signature = 2.2.5\r\n",
     QStringLiteral("ERROR Saving File %1")},
    {"mask", ".pcm", ":Mask:MaskFile %1;:Mask:SaveUser", "[COMMON]",
     QStringLiteral("Don't Create Mask File %1")},
    {"pdf", ".pdf", ":Print:ToFile %1.pdf", "%PDF-", QStringLiteral("Write Error to file \"%1\"")},
    {"binary waveform", ".wfm",
     ":Save:Disk:FileType Wfm;:Save:Disk:Source Ch1;:Save:Disk:FileFormat Binary;:Save:Disk:FileName %1;:Save:Disk:ExecSave",
     "", QStringLiteral("Write Error to file \"%1\"")},
    {"text waveform", ".txt",
     ":Save:Disk:FileType Wfm;:Save:Disk:Source Ch1;:Save:Disk:FileFormat Verbose;:Save:Disk:FileName %1;:Save:Disk:ExecSave",
     "This is text form of saved signal", QStringLiteral("Write Error to file \"%1\"")},
    {"waveform values", ".txty",
     ":Save:Disk:FileType Wfm;:Save:Disk:Source Ch1;:Save:Disk:FileFormat YOnly;:Save:Disk:FileName %1;:Save:Disk:ExecSave",
     "", QStringLiteral("Write Error to file \"%1\"")},
};

class SafeSavesTest : public ProgramFixture {
protected:
    static struct stat Stat(const QString& path)
    {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) st.st_mode = 0;
        return st;
    }
    static mode_t Kind(const QString& path) { return Stat(path).st_mode & S_IFMT; }
    // Saves a kind under base as a remote client does; every save runs
    // before its answer. The answer of the command.
    QString Save(const TSaveKind& kind, const QString& base) { return Try(kind.Command(base)); }
    static bool Saved(const TSaveKind& kind, const QString& file)
    {
        const QByteArray bytes = ReadFile(file);
        return !bytes.isEmpty() && bytes.startsWith(kind.head);
    }
};

// The name the program once gave the temporary file of a save.
QString OldTemporaryName(const QString& file)
{
    const QFileInfo info(file);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".~tmp");
}

// Someone has put, at the name beside the target where a save once wrote
// first, a hard link to another file, a symbolic link to another file, or a
// named pipe. Every save of every kind writes the target all the same, and
// what was put there stays as it was: the other file keeps its text, the
// links and the pipe stay, nothing waits on the pipe. A target that is itself
// a hard link is replaced, not written through: the other name keeps the old
// text.
TEST_F(SafeSavesTest, WhatStandsBesideATargetIsNeitherOpenedNorReplaced)
{
    Start();
    const QString elsewhere = FDir.File(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QByteArray victimText = "someone else's file\n";
    std::vector<std::unique_ptr<TPipeTrap>> pipes;
    for (const TSaveKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const QString dir = FDir.File(QString::fromLatin1(kind.name));
        QDir().mkpath(dir);
        const QString hardVictim = elsewhere + QLatin1Char('/') + QLatin1String(kind.name) + QStringLiteral("-hard");
        const QString softVictim = elsewhere + QLatin1Char('/') + QLatin1String(kind.name) + QStringLiteral("-soft");
        const QString targetVictim = elsewhere + QLatin1Char('/') + QLatin1String(kind.name) + QStringLiteral("-target");
        for (const QString& v : {hardVictim, softVictim, targetVictim}) WriteFile(v, victimText);

        const QString hardBase = dir + QStringLiteral("/hard"), softBase = dir + QStringLiteral("/soft");
        const QString pipeBase = dir + QStringLiteral("/pipe"), linkedBase = dir + QStringLiteral("/linked");
        ASSERT_EQ(::link(QFile::encodeName(hardVictim).constData(),
                         QFile::encodeName(OldTemporaryName(kind.File(hardBase))).constData()), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(softVictim).constData(),
                            QFile::encodeName(OldTemporaryName(kind.File(softBase))).constData()), 0);
        pipes.push_back(std::make_unique<TPipeTrap>(OldTemporaryName(kind.File(pipeBase))));
        ASSERT_TRUE(pipes.back()->Made());
        ASSERT_EQ(::link(QFile::encodeName(targetVictim).constData(), QFile::encodeName(kind.File(linkedBase)).constData()),
                  0);

        for (const QString& base : {hardBase, softBase, pipeBase, linkedBase}) {
            SCOPED_TRACE(base.toStdString());
            platform::HeadlessDialogs()->Clear();
            EXPECT_EQ(Save(kind, base), QString());
            EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Kind(kind.File(base)), mode_t(S_IFREG));
            EXPECT_TRUE(Saved(kind, kind.File(base)));
            EXPECT_EQ(Stat(kind.File(base)).st_nlink, nlink_t(1));
        }
        for (const QString& v : {hardVictim, softVictim, targetVictim}) EXPECT_EQ(ReadFile(v), victimText) << v.toStdString();
        EXPECT_EQ(Stat(hardVictim).st_nlink, nlink_t(2)) << "the hard link stays";
        EXPECT_EQ(Stat(targetVictim).st_nlink, nlink_t(1)) << "the target's old name was replaced";
        EXPECT_EQ(Kind(OldTemporaryName(kind.File(softBase))), mode_t(S_IFLNK));
        EXPECT_EQ(Kind(OldTemporaryName(kind.File(pipeBase))), mode_t(S_IFIFO));
        // Beside the targets only what was there before: no temporary file stays.
        QStringList expected;
        for (const QString& base : {hardBase, softBase, pipeBase, linkedBase})
            expected << kind.File(base) << OldTemporaryName(kind.File(base));
        expected.removeOne(OldTemporaryName(kind.File(linkedBase)));
        for (QString& e : expected) e = QFileInfo(e).fileName();
        expected.sort();
        QStringList present = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                  QDir::Name);
        present.sort();
        EXPECT_EQ(present, expected);
    }
    // A pipe or a link to a pipe as the target is refused as before, and the
    // program still answers at once.
    const QString fifoTarget = FDir.File(QStringLiteral("setup/fifo"));
    pipes.push_back(std::make_unique<TPipeTrap>(fifoTarget + QStringLiteral(".set")));
    EXPECT_EQ(Save(kKinds[0], fifoTarget), QStringLiteral("error: ") + kKinds[0].failure.arg(fifoTarget + QStringLiteral(".set")));
    EXPECT_EQ(Kind(fifoTarget + QStringLiteral(".set")), mode_t(S_IFIFO));
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "SAMPLE");
}

// File names of 250 and of 255 bytes, the longest a folder allows, are
// saved as any other name, by every kind of save.
TEST_F(SafeSavesTest, NamesOfTheLongestLengthAreSaved)
{
    Start();
    const QString dir = FDir.File(QStringLiteral("long"));
    QDir().mkpath(dir);
    for (const TSaveKind& kind : kKinds) {
        for (const int length : {250, 255}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(length) + " bytes");
            // The base name is as long as the whole name less the extension.
            const QString stem = QString(length - int(qstrlen(kind.extension)), QLatin1Char(kind.name[0]));
            const QString base = dir + QLatin1Char('/') + stem;
            ASSERT_EQ(QFile::encodeName(QFileInfo(kind.File(base)).fileName()).size(), length);
            platform::HeadlessDialogs()->Clear();
            EXPECT_EQ(Save(kind, base), QString());
            EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(Saved(kind, kind.File(base)));
            // Saved again over itself.
            EXPECT_EQ(Save(kind, base), QString());
            EXPECT_TRUE(Saved(kind, kind.File(base)));
        }
    }
    EXPECT_EQ(testsupport::FilesIn(dir).size(), 2 * int(std::size(kKinds)));
}

// A save that cannot write every byte, on a full disk or past the size the
// system allows a file, fails for whoever asked for it (the remote command's
// error, or the box of a waveform save) and leaves the old file as it was,
// with nothing beside it.
TEST_F(SafeSavesTest, ASaveThatCannotWriteEveryByteFailsAndKeepsTheOldFile)
{
    Start();
    auto tryAll = [&](const QString& dir, const std::function<void()>& before, const std::function<void()>& after) {
        for (const TSaveKind& kind : kKinds) {
            SCOPED_TRACE(kind.name);
            const QString base = dir + QLatin1Char('/') + QLatin1String(kind.name);
            const QString file = kind.File(base);
            ASSERT_EQ(Save(kind, base), QString());
            const QByteArray old = ReadFile(file);
            ASSERT_TRUE(Saved(kind, file));
            const QStringList files = testsupport::FilesIn(dir);
            platform::HeadlessDialogs()->Clear();
            before();
            const QString answer = Save(kind, base);
            after();
            EXPECT_EQ(answer, QStringLiteral("error: ") + kind.failure.arg(file));
            EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(ReadFile(file) == old) << "the old file stays whole";
            EXPECT_EQ(testsupport::FilesIn(dir), files);
        }
    };
    {
        SCOPED_TRACE("file size limit");
        const QString dir = FDir.File(QStringLiteral("limited"));
        QDir().mkpath(dir);
        std::unique_ptr<testsupport::TFileSizeLimit> limit;
        // Every file here holds more than 16 bytes.
        tryAll(dir, [&] { limit = std::make_unique<testsupport::TFileSizeLimit>(16); ASSERT_TRUE(limit->Active()); },
               [&] { limit.reset(); });
    }
    TSmallDisk disk(FDir.File(QStringLiteral("small")));
    if (!disk.Mounted()) GTEST_SKIP() << "no full disk tried: " << disk.Reason();
    SCOPED_TRACE("full disk");
    tryAll(FDir.File(QStringLiteral("small")), [&] { disk.Fill(); }, [&] { disk.Free(); });
}

// ":Print:ToFile" writes a PDF file, and a name that does not end in ".pdf"
// (in any letter case) gets it added: a file of another kind under the name
// stays as it was. A place that cannot be written is the command's error.
TEST_F(SafeSavesTest, APrintWritesAPdfFileAndReplacesNoFileOfAnotherKind)
{
    Start();
    const QString dir = FDir.File(QStringLiteral("print"));
    QDir().mkpath(dir);
    const QByteArray notes = "my notes, not a PDF\n";
    const struct {
        const char* asked;
        const char* written;
    } names[] = {
        {"notes.txt", "notes.txt.pdf"}, {"report", "report.pdf"},          {"Report.PDF", "Report.PDF"},
        {"scan.Pdf", "scan.Pdf"},       {"scan.pdf.bak", "scan.pdf.bak.pdf"}, {".profile", ".profile.pdf"},
    };
    for (const auto& n : names) WriteFile(dir + QLatin1Char('/') + QLatin1String(n.asked), notes);
    for (const auto& n : names) {
        SCOPED_TRACE(n.asked);
        const QString asked = dir + QLatin1Char('/') + QLatin1String(n.asked);
        const QString written = dir + QLatin1Char('/') + QLatin1String(n.written);
        EXPECT_EQ(Try(QStringLiteral(":Print:ToFile ") + asked), QString());
        const QByteArray pdf = ReadFile(written);
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
        if (asked != written) {
            EXPECT_EQ(ReadFile(asked), notes);
        }
    }
    // Poppler reads the page, where it is installed.
    const QString pdf = dir + QStringLiteral("/notes.txt.pdf");
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        ASSERT_TRUE(info.waitForFinished(testsupport::kGuardMs));
        EXPECT_EQ(info.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("20"),
                                                  QStringLiteral("-singlefile"), pdf, FDir.File(QStringLiteral("page"))});
        ASSERT_TRUE(render.waitForFinished(testsupport::kGuardMs));
        EXPECT_EQ(render.exitCode(), 0);
        EXPECT_FALSE(QImage(FDir.File(QStringLiteral("page.png"))).isNull());
    }

    // Places nothing can be written to: a missing folder, a "folder" that is
    // a file, and a folder of the system that holds no files.
    const QString unwritable[] = {dir + QStringLiteral("/missing/x.pdf"), dir + QStringLiteral("/notes.txt/x.pdf"),
                                  QStringLiteral("/proc/kestra4-print.pdf")};
    for (const QString& place : unwritable) {
        SCOPED_TRACE(place.toStdString());
        EXPECT_EQ(Try(QStringLiteral(":Print:ToFile ") + place),
                  QStringLiteral("error: Write Error to file \"") + place + QLatin1Char('"'));
        EXPECT_FALSE(QFileInfo::exists(place));
    }
    EXPECT_EQ(ReadFile(dir + QStringLiteral("/notes.txt")), notes);
    EXPECT_EQ(testsupport::FilesIn(dir).size(), 10);
}

class SafeSavesFromOutside : public ProgramProcessTest {
protected:
    // The answer of a command, or "error: " and the text the call failed with.
    static QString Answer(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage) return QStringLiteral("error: ") + reply.errorMessage();
        return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
    }
    QString Try(const QString& command) const
    {
        return Answer(QDBusConnection::sessionBus().call(Call(command), QDBus::Block, testsupport::kGuardMs));
    }
    // A client's setup save into folder, which is made first.
    void SaveSetupIn(const QString& folder) const
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(Try(QStringLiteral(":Save:Setup:FileName ") + folder + QStringLiteral("/a.set;:Save:Setup:Save")), QString())
            << folder.toStdString();
    }
    // The program ends as a killed one ends: nothing of its close runs.
    void Kill()
    {
        FProcess.kill();
        ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
    }
    void Close()
    {
        FProcess.terminate();
        ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
    }
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(Launch());
        ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    }
    // What a save killed while it wrote into folder leaves there: its new
    // contents under a temporary name of the program's. Held, the file is
    // that of a save still under way in another program.
    static QString Leftover(const QString& folder) { return folder + QStringLiteral("/.kestra4-KilledSave01.~tmp"); }
    static void LeaveKilledSave(const QString& folder)
    {
        QFile f(Leftover(folder));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("half of a setup"), 15);
    }
    // Saves into folder, then into 70 other folders beside it.
    void SaveThenSaveIn70Others(const QString& folder) const
    {
        ASSERT_NO_FATAL_FAILURE(SaveSetupIn(folder));
        for (int i = 0; i < 70; ++i) ASSERT_NO_FATAL_FAILURE(SaveSetupIn(folder + QStringLiteral("-%1").arg(i)));
    }
    QString RecordFile() const { return FDir.File(QStringLiteral("data/Carrow SW/DRVL_1k-2k/Others/SaveFolders.lst")); }
    // The folders the record of save folders names.
    QStringList Recorded() const
    {
        QFile f(RecordFile());
        QStringList names;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& name : f.readAll().split('\0'))
                if (!name.isEmpty()) names << QFile::decodeName(name);
        return names;
    }
};

// A file the test holds as a save under way holds it: locked, until the
// save ends or its program is killed.
class THeldFile {
public:
    explicit THeldFile(const QString& path)
    {
        FFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (FFd >= 0 && (::write(FFd, "half of a setup", 15) != 15 || ::flock(FFd, LOCK_EX | LOCK_NB) != 0)) Release();
    }
    ~THeldFile() { Release(); }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;
    bool Held() const { return FFd >= 0; }
    // The program holding it is killed: the file stays, no longer held.
    void Release()
    {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

// A client saves into a folder, then into 70 others beside it. A save into
// the first folder is killed there later; the program is killed too. The next start
// removes what that save left, however many folders were saved in after
// the first one, and keeps every saved setup; the folders whose saves
// ended, and the one whose leftover is gone, are no longer recorded.
TEST_F(SafeSavesFromOutside, AKilledSaveLeavesNothingHoweverManyFoldersWereSavedInSince)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    const QString saves = FDir.File(QStringLiteral("saves"));
    const QString first = saves + QStringLiteral("/first");
    ASSERT_NO_FATAL_FAILURE(SaveThenSaveIn70Others(first));
    ASSERT_NO_FATAL_FAILURE(LeaveKilledSave(first));
    ASSERT_NO_FATAL_FAILURE(Kill());

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(QFileInfo::exists(Leftover(first)));
    EXPECT_EQ(testsupport::FilesIn(first), QStringList{QStringLiteral("a.set")});
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(testsupport::FilesIn(first + QStringLiteral("-%1").arg(i)), QStringList{QStringLiteral("a.set")}) << i;
    EXPECT_EQ(Recorded().filter(saves), QStringList());
}

// A folder where a save of another program is under way (a file of the
// program's temporary names that the save holds) stays on the record across
// a start that leaves the file alone, however many folders were saved in
// after it; once that save is killed, the next start removes its leftover.
TEST_F(SafeSavesFromOutside, AFolderWithASaveUnderWayStaysRecordedUntilItsLeftoverGoes)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    const QString busy = FDir.File(QStringLiteral("saves/busy"));
    ASSERT_NO_FATAL_FAILURE(SaveThenSaveIn70Others(busy));
    THeldFile running(Leftover(busy));
    ASSERT_TRUE(running.Held());
    ASSERT_NO_FATAL_FAILURE(Kill());

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(QFileInfo::exists(Leftover(busy))) << "a save under way keeps its file";
    running.Release();
    ASSERT_NO_FATAL_FAILURE(Close());
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(QFileInfo::exists(Leftover(busy)));
    EXPECT_EQ(testsupport::FilesIn(busy), QStringList{QStringLiteral("a.set")});
}

// A program saves into a folder; a second program starts on the same data
// folders (and forgets that folder, whose save ended). The first program
// saves there again and is killed during that save: the next start still
// removes what the save left.
TEST_F(SafeSavesFromOutside, ASaveAfterAnotherProgramsStartIsRecordedAgain)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    const QString again = FDir.File(QStringLiteral("saves/again"));
    ASSERT_NO_FATAL_FAILURE(SaveSetupIn(again));
    QProcess second;
    QString secondService;
    ASSERT_NO_FATAL_FAILURE(LaunchIn(second, secondService));
    ASSERT_EQ(Recorded().filter(again), QStringList()) << "the second start forgot the folder";
    ASSERT_NO_FATAL_FAILURE(SaveSetupIn(again));
    ASSERT_NO_FATAL_FAILURE(LeaveKilledSave(again));
    ASSERT_NO_FATAL_FAILURE(Kill());
    second.kill();
    ASSERT_TRUE(second.waitForFinished(testsupport::kGuardMs));

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(QFileInfo::exists(Leftover(again)));
    EXPECT_EQ(testsupport::FilesIn(again), QStringList{QStringLiteral("a.set")});
}

// A client saves into 300 folders of names near the longest a path may be
// (3,900 bytes): their notes would take the record past 1 MB. It
// never grows past 1 MB; what a killed save left in the first folder is
// removed while the program runs, and what one left in the last folder, at
// the next start: no folder was forgotten on the way.
TEST_F(SafeSavesFromOutside, TheRecordOfSaveFoldersStaysBoundedAndForgetsNoFolder)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    // Names of folders below one another, 250 letters each, to 3,900 bytes.
    const auto folder = [&](int i) -> QString {
        QString f = FDir.File(QStringLiteral("long/%1").arg(i, 3, 10, QLatin1Char('0')));
        for (qsizetype room = 3900 - f.size(); room > 1; room = 3900 - f.size())
            f += QLatin1Char('/') + QString(std::min<qsizetype>(250, room - 1), QLatin1Char('d'));
        return f;
    };
    ASSERT_EQ(QFile::encodeName(folder(0)).size(), 3900);
    constexpr qint64 kBound = 1024 * 1024;
    constexpr int kFolders = 300;
    ASSERT_GT(kFolders * QFile::encodeName(folder(0)).size(), kBound);
    qint64 largest = 0;
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_NO_FATAL_FAILURE(SaveSetupIn(folder(i)));
        if (i == 0) ASSERT_NO_FATAL_FAILURE(LeaveKilledSave(folder(0)));
        largest = std::max(largest, QFileInfo(RecordFile()).size());
    }
    EXPECT_LE(largest, kBound);
    EXPECT_FALSE(QFileInfo::exists(Leftover(folder(0))));
    ASSERT_NO_FATAL_FAILURE(LeaveKilledSave(folder(kFolders - 1)));
    ASSERT_NO_FATAL_FAILURE(Kill());

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(QFileInfo::exists(Leftover(folder(kFolders - 1))));
    for (int i = 0; i < kFolders; ++i) EXPECT_EQ(testsupport::FilesIn(folder(i)), QStringList{QStringLiteral("a.set")}) << i;
}

// Two clients of the started program, where a save that waited on a pipe
// would show: the first asks for a save of a setup beside which, at the name
// a save once wrote first, stands a named pipe that nothing reads, and for
// one whose name is such a pipe; the second asks a question meanwhile. Both
// get their answers, the pipes stay pipes, and the program still ends when
// it is told to.
TEST_F(SafeSavesFromOutside, APipeAtOrBesideATargetHoldsUpNoClient)
{
    const QString dir = FDir.File(QStringLiteral("outside"));
    QDir().mkpath(dir);
    const QString beside = dir + QStringLiteral("/beside.set"), fifo = dir + QStringLiteral("/fifo.set");
    for (const QString& pipe : {OldTemporaryName(beside), fifo})
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString secondName = QStringLiteral("second client");
    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, secondName);
    ASSERT_TRUE(second.isConnected());

    QDBusConnection first = QDBusConnection::sessionBus();
    QDBusPendingCall saved = first.asyncCall(
        Call(QStringLiteral(":Header OFF;:Save:Setup:FileName ") + beside + QStringLiteral(";:Save:Setup:Save")),
        testsupport::kGuardMs);
    QDBusPendingCall refused = first.asyncCall(
        Call(QStringLiteral(":Save:Setup:FileName ") + fifo + QStringLiteral(";:Save:Setup:Save")), testsupport::kGuardMs);
    // The time-out of the calls is only the last guard: a program that waits
    // on the pipe never answers.
    const QString mode = Answer(second.call(Call(QStringLiteral(":Acq:Mode?")), QDBus::Block, testsupport::kGuardMs));
    ASSERT_TRUE(mode.endsWith(QStringLiteral("SAMPLE"))) << "the second client's answer: " << mode.toStdString();
    saved.waitForFinished();
    EXPECT_EQ(Answer(saved.reply()), QString());
    refused.waitForFinished();
    // The message of a failed setup save, "ERROR Saving File " and the name.
    EXPECT_EQ(Answer(refused.reply()), QStringLiteral("error: ERROR Saving File ") + fifo);
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("Signature = 2.2.5\r\n"));
    struct stat st {};
    for (const QString& pipe : {OldTemporaryName(beside), fifo}) {
        ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << pipe.toStdString();
    }
    QDBusConnection::disconnectFromBus(secondName);

    FProcess.terminate();
    EXPECT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
}

} // namespace
