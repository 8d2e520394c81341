// Setups the started program writes can be read back: a setup larger than
// a setup file may be (long label texts) is refused before anything is
// written, for the client that asked and for the power-off setup at the
// close, and the files saved before stay whole, so that the next start
// still finds the user's default setup; a power-off setup that could not be
// written is said on the program's error stream, and the close goes on.
#include "ProgramProcess.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most a setup file may hold: 16 MB.
constexpr qint64 kSetupBound = 16LL * 1024 * 1024;
const QString kTooLarge = QStringLiteral(
    "The setup would be larger than 16 MB, the most a setup file may hold, and could not be read back; nothing was "
    "written.");

// A folder that no save can write to while the object lives: bound read-only
// onto itself (as root, whom the rights of a folder do not stop), or without
// write rights. Reason says why it could not be made so.
class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(const QString& folder) : FName(QFile::encodeName(folder))
    {
        if (::geteuid() != 0) {
            FMode = Chmod;
            if (::chmod(FName.constData(), 0555) != 0) Fail("chmod");
            return;
        }
        FMode = Bound;
        if (::mount(FName.constData(), FName.constData(), nullptr, MS_BIND, nullptr) != 0) {
            Fail("bind mount");
        } else if (::mount(nullptr, FName.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            Fail("read-only remount");
            ::umount2(FName.constData(), MNT_DETACH);
        }
    }
    ~TReadOnlyFolder()
    {
        if (!FReason.empty()) return;
        if (FMode == Bound) ::umount2(FName.constData(), MNT_DETACH);
        else ::chmod(FName.constData(), 0700);
    }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;
    bool Made() const { return FReason.empty(); }
    const std::string& Reason() const { return FReason; }
    // What the system says of a file made in the folder.
    QString SystemText() const { return QString::fromLocal8Bit(std::strerror(FMode == Bound ? EROFS : EACCES)); }

private:
    void Fail(const char* what) { FReason = std::string(what) + ": " + std::strerror(errno); }
    enum { Chmod, Bound } FMode = Chmod;
    QByteArray FName;
    std::string FReason;
};

// A process held back as on a machine busy with other work: each of its
// threads kept on one processor at the lowest priority, beside a busy loop
// of normal priority there. There it gets about one part in seventy of the
// processor: slow, but working. Let go with the object (the busy loop ends).
class THeldBack {
public:
    explicit THeldBack(qint64 pid) : FPid(pid)
    {
        sched_getaffinity(0, sizeof FAllowed, &FAllowed);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &FAllowed)) ++cpu;
        CPU_ZERO(&FOne);
        CPU_SET(cpu, &FOne);
        FBusy.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        if (!FBusy.waitForStarted(testsupport::kGuardMs)) return;
        sched_setaffinity(pid_t(FBusy.processId()), sizeof FOne, &FOne);
        for (const pid_t thread : Threads()) {
            if (sched_setaffinity(thread, sizeof FOne, &FOne) != 0 || setpriority(PRIO_PROCESS, id_t(thread), 19) != 0)
                return;
        }
        FHeld = true;
    }
    ~THeldBack()
    {
        FBusy.kill();
        FBusy.waitForFinished(testsupport::kGuardMs);
        for (const pid_t thread : Threads()) sched_setaffinity(thread, sizeof FAllowed, &FAllowed);
    }
    THeldBack(const THeldBack&) = delete;
    THeldBack& operator=(const THeldBack&) = delete;
    bool Held() const { return FHeld; }
    // The processor time the process has used, in clock ticks.
    qint64 Work() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(FPid));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QByteArray stat = f.readAll();
        // The fields after the name (which may hold blanks), from the state on.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
    }

private:
    QList<pid_t> Threads() const
    {
        QList<pid_t> threads;
        for (const QString& t : QDir(QStringLiteral("/proc/%1/task").arg(FPid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            threads << pid_t(t.toInt());
        return threads;
    }
    qint64 FPid;
    cpu_set_t FAllowed, FOne;
    QProcess FBusy;
    bool FHeld = false;
};

class SetupReadBackTest : public ProgramProcessTest {
protected:
    SetupReadBackTest() { FErrorFile = FDir.File(QStringLiteral("errors.txt")); }

    // The answer of a command, or "error: " and the text the call failed with.
    QString Try(const QString& command) const
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(Call(command), QDBus::Block, testsupport::kGuardMs);
        if (reply.type() != QDBusMessage::ReplyMessage) return QStringLiteral("error: ") + reply.errorMessage();
        return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
    }
    // The close at the end of the desktop session, to the end of the process.
    void CloseProgram()
    {
        FProcess.terminate();
        ASSERT_NO_FATAL_FAILURE(ExpectOwnExit());
    }
    // The program ends (or has ended) by its own exit with status 0, not by a signal.
    void ExpectOwnExit()
    {
        if (FProcess.state() != QProcess::NotRunning) ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
        EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit) << "ended by signal " << FProcess.exitCode();
        EXPECT_EQ(FProcess.exitCode(), 0);
    }
    void Relaunch()
    {
        ASSERT_NO_FATAL_FAILURE(CloseProgram());
        ASSERT_NO_FATAL_FAILURE(Launch());
        ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    }
    QString SetupFolder() const { return FDir.File(QStringLiteral("data/Carrow SW/DRVL_1k-2k/Setup Files")); }
    // The one file of the folder whose name begins with prefix.
    QString SetupFileOf(const QString& prefix) const
    {
        const QStringList names = QDir(SetupFolder()).entryList({prefix + QLatin1Char('*')}, QDir::Files);
        EXPECT_EQ(names.size(), 1) << prefix.toStdString();
        return names.isEmpty() ? QString() : SetupFolder() + QLatin1Char('/') + names.first();
    }
    static QByteArray Bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList ErrorLines() const { return QString::fromLocal8Bit(Bytes(FErrorFile)).split(QLatin1Char('\n')); }
    QString SaveAs(const QString& file) const
    {
        return Try(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
    }
    QString Recall(const QString& file) const
    {
        return Try(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall"));
    }
    QString SetLabel(int channel, qsizetype letters) const
    {
        return Try(QStringLiteral(":Label:Ch%1:Text ").arg(channel) + QString(letters, QLatin1Char('x')));
    }
};

// With labels of 9 MB and 8 MB the setup would be 17 MB and more: the
// client's save, the save as default and the power-off setup of the close
// are refused, and each file saved before (the default setup with the
// averaging mode, a setup of the client's, the power-off setup of an earlier
// close) stays as it was, with nothing beside it. The close says on the
// error stream which power-off setup it did not save and why, and ends as
// always. The next start restores the default setup of before, not the
// factory one.
TEST_F(SetupReadBackTest, ASetupTooLargeToReadBackIsNotSavedAndTheOldFilesStay)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    const QString mine = FDir.File(QStringLiteral("mine.set"));
    ASSERT_EQ(Try(QStringLiteral(":Acq:Mode Average;:Save:Setup:SvAsDefault")), QString());
    ASSERT_EQ(SaveAs(mine), QString());
    ASSERT_NO_FATAL_FAILURE(Relaunch());
    ASSERT_EQ(Try(QStringLiteral(":Acq:Mode?")), QStringLiteral("AVERAGE"));
    const QString defaultSetup = SetupFileOf(QStringLiteral("~SetpDefaultFor"));
    const QString powerOff = SetupFileOf(QStringLiteral("~SetpPwrOffFor"));
    const QByteArray defaultBytes = Bytes(defaultSetup), mineBytes = Bytes(mine), powerOffBytes = Bytes(powerOff);
    for (const QByteArray* b : {&defaultBytes, &mineBytes, &powerOffBytes}) ASSERT_TRUE(b->startsWith("Signature = 2.2.5\r\n"));
    const QStringList setupsBefore = testsupport::FilesIn(SetupFolder()), mineBefore = testsupport::FilesIn(FDir.Path());
    const QString labelBefore = Try(QStringLiteral(":Label:Ch1:Text?"));

    ASSERT_EQ(SetLabel(1, 9 * 1024 * 1024), QString());
    ASSERT_EQ(SetLabel(2, 8 * 1024 * 1024), QString());
    EXPECT_EQ(SaveAs(mine), QStringLiteral("error: ERROR Saving File ") + mine + QLatin1Char('\n') + kTooLarge);
    EXPECT_EQ(Try(QStringLiteral(":Save:Setup:SvAsDefault")),
              QStringLiteral("error: ERROR Saving File ") + defaultSetup + QLatin1Char('\n') + kTooLarge);
    EXPECT_EQ(Try(QStringLiteral(":*DefSetup SaveAsDef")),
              QStringLiteral("error: ERROR Saving File ") + defaultSetup + QLatin1Char('\n') + kTooLarge);
    ASSERT_NO_FATAL_FAILURE(CloseProgram());
    EXPECT_EQ(ErrorLines().count(QStringLiteral("The power-off setup was not saved to ") + powerOff +
                                 QStringLiteral(": ") + kTooLarge),
              1)
        << ErrorLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Bytes(defaultSetup) == defaultBytes);
    EXPECT_TRUE(Bytes(mine) == mineBytes);
    EXPECT_TRUE(Bytes(powerOff) == powerOffBytes);
    EXPECT_EQ(testsupport::FilesIn(SetupFolder()), setupsBefore);
    EXPECT_EQ(testsupport::FilesIn(FDir.Path()), mineBefore);

    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    EXPECT_EQ(Try(QStringLiteral(":Acq:Mode?")), QStringLiteral("AVERAGE"));
    EXPECT_EQ(Try(QStringLiteral(":Label:Ch1:Text?")), labelBefore);
}

// The close at the end of the session saves a large setup (a label of 8 MB)
// while the program is held back on a busy processor: the close works,
// slowly, and is not cut however long it takes. It is held back for 40 s,
// longer than any time a close was once given, then let go: the program
// ends by its own exit with status 0, and the power-off setup is the setup
// as a client saved it just before, byte for byte.
TEST_F(SetupReadBackTest, ASlowCloseIsNeverCutAndSavesThePowerOffSetupWhole)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    const QString mine = FDir.File(QStringLiteral("mine.set"));
    ASSERT_EQ(SetLabel(1, 8 * 1024 * 1024), QString());
    ASSERT_EQ(SaveAs(mine), QString());
    const QByteArray setup = Bytes(mine);
    ASSERT_GT(setup.size(), 8 * 1024 * 1024);

    {
        THeldBack held(FProcess.processId());
        ASSERT_TRUE(held.Held()) << "the program could not be held back";
        const qint64 before = held.Work();
        FProcess.terminate();
        // Ends early only when the close is cut.
        if (!FProcess.waitForFinished(40000)) {
            EXPECT_GT(held.Work(), before) << "the close did no work while held back";
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectOwnExit());
    EXPECT_TRUE(Bytes(SetupFileOf(QStringLiteral("~SetpPwrOffFor"))) == setup);
}

// The bound is the reader's: a setup of exactly 16 MB (a label long enough
// to make it so, found from the size of the same setup with a label of one
// letter) is saved and recalled whole; one letter more and the save is
// refused, and the 16 MB file stays.
TEST_F(SetupReadBackTest, ASetupOfExactlyTheBoundIsSavedAndRecalledAndOneByteMoreIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    const QString probe = FDir.File(QStringLiteral("probe.set")), full = FDir.File(QStringLiteral("full.set"));
    ASSERT_EQ(SetLabel(1, 1), QString());
    ASSERT_EQ(SaveAs(probe), QString());
    // The label's line holds its letters as typed: each letter is one byte more.
    const qint64 letters = kSetupBound - QFileInfo(probe).size() + 1;
    ASSERT_GT(letters, 0);

    ASSERT_EQ(SetLabel(1, letters), QString());
    ASSERT_EQ(SaveAs(full), QString());
    EXPECT_EQ(QFileInfo(full).size(), kSetupBound);
    ASSERT_EQ(SetLabel(1, 3), QString());
    EXPECT_EQ(Recall(full), QString());
    EXPECT_EQ(Try(QStringLiteral(":Label:Ch1:Text?")).size(), letters);

    ASSERT_EQ(SetLabel(1, letters + 1), QString());
    EXPECT_EQ(SaveAs(full), QStringLiteral("error: ERROR Saving File ") + full + QLatin1Char('\n') + kTooLarge);
    EXPECT_EQ(QFileInfo(full).size(), kSetupBound);
    EXPECT_EQ(testsupport::FilesIn(FDir.Path()),
              (QStringList{QStringLiteral("errors.txt"), QStringLiteral("full.set"), QStringLiteral("probe.set")}));
}

// The setup folder cannot be written at the close: the close still ends the
// program as always, the power-off setup of before stays whole, and the
// error stream names the file and what the system said.
TEST_F(SetupReadBackTest, APowerOffSetupThatCannotBeWrittenIsSaidAndTheCloseGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    ASSERT_EQ(Try(QStringLiteral(":Acq:Mode Average")), QString());
    ASSERT_NO_FATAL_FAILURE(Relaunch());
    const QString powerOff = SetupFileOf(QStringLiteral("~SetpPwrOffFor"));
    const QByteArray powerOffBytes = Bytes(powerOff);
    ASSERT_TRUE(powerOffBytes.contains("\r\nAcq:Mode AVERAGE\r\n"));
    ASSERT_EQ(Try(QStringLiteral(":Acq:Mode Envelope")), QString());
    {
        TReadOnlyFolder readOnly(SetupFolder());
        if (!readOnly.Made()) GTEST_SKIP() << "the setup folder could not be made read-only: " << readOnly.Reason();
        ASSERT_NO_FATAL_FAILURE(CloseProgram());
        QStringList said;
        for (const QString& line : ErrorLines())
            if (line.startsWith(QStringLiteral("The power-off setup was not saved to ") + powerOff + QStringLiteral(": ")))
                said << line;
        ASSERT_EQ(said.size(), 1) << ErrorLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(said.first().endsWith(QStringLiteral(": ") + readOnly.SystemText())) << said.first().toStdString();
    }
    EXPECT_TRUE(Bytes(powerOff) == powerOffBytes);
    EXPECT_EQ(QDir(SetupFolder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("~tmp")), QStringList());
}

} // namespace
