// The program asked for its usage or its version in a terminal without a
// display: the answer on standard output, status 0, and nothing started.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "TestSupport.h"
#include "Version.h"

namespace {

// Runs the built program as a child process and checks its output, its exit code and the folders
// it leaves behind. Each test passes arguments to Run, which starts the program in a prepared
// environment and returns what came back as a TAnswer. ProgramStarted then looks for the data
// folder below the XDG_DATA_HOME that Run set, so it means something only after a Run. The runs of
// one test share FDir: a data folder made by one of them also fails the checks after the later
// ones.
QString ProgramFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/kestra4"); }

// The initial values are those of a failure, so a Run that gives up early also fails the caller's
// checks for NormalExit and the exit code.
struct TAnswer {
    QProcess::ExitStatus Status = QProcess::CrashExit;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

class CommandLineHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
    }

    // The program started with no display, no platform choice and no bus, on
    // a home of its own.
    TAnswer Run(const QStringList& args, const QString& outputFile = QString())
    {
        // A copy of the tester's environment, less the display variables: on a desktop the child
        // would inherit them, and an answer that needs a display would go unnoticed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), FDir.File(QStringLiteral("home")));
        // The XDG variables take precedence over HOME, so inherited ones would lead the child to
        // the tester's own folders.
        env.insert(QStringLiteral("XDG_DATA_HOME"), FDir.File(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.File(QStringLiteral("config")));
        QProcess p;
        p.setProcessEnvironment(env);
        // Must be set before start. The output then goes to the file and Out stays empty, while
        // Err is still captured.
        if (!outputFile.isEmpty()) p.setStandardOutputFile(outputFile);
        p.start(ProgramFile(), args);
        TAnswer a;
        if (!p.waitForFinished(testsupport::kGuardMs)) {
            p.kill();
            // Waits for the killed child to end, so that p is not destroyed with its process still
            // running.
            p.waitForFinished();
            // ADD_FAILURE records the failure without returning, so it can be used in a function
            // that returns a value, where ASSERT macros cannot.
            ADD_FAILURE() << "no answer within a minute to " << args.join(QLatin1Char(' ')).toStdString();
            return a;
        }
        a.Status = p.exitStatus();
        a.ExitCode = p.exitCode();
        a.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
        a.Err = QString::fromLocal8Bit(p.readAllStandardError());
        return a;
    }

    // A started program makes its data folders first of all.
    bool ProgramStarted() const { return QDir(FDir.File(QStringLiteral("data/Carrow SW"))).exists(); }

    testsupport::TTempDir FDir;
};

// Every argument the program understands, as typed.
const char* const kArguments[] = {"USB",       "LAN_IP=",          "Demo",       "REGSERVER",          "UNREGSERVER",
                                  "REGSERVERPERUSER", "UNREGSERVERPERUSER", "-Embedding", "AUTOMATION", "EMBEDDING",
                                  "-h",        "--help",           "--version"};

} // namespace

TEST_F(CommandLineHelpTest, HelpListsEveryArgumentOfTheManualPage)
{
    QFile page(QStringLiteral(KESTRA_SOURCE_DIR "/packaging/kestra4.1.in"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(page.readAll());

    const QStringList askings[] = {{QStringLiteral("--help")},
                                   {QStringLiteral("-h")},
                                   // Asked for anywhere on the command line, also after an instrument.
                                   {QStringLiteral("Demo"), QStringLiteral("--help")}};
    for (const QStringList& args : askings) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const TAnswer a = Run(args);
        EXPECT_EQ(a.Status, QProcess::NormalExit);
        EXPECT_EQ(a.ExitCode, 0) << a.Err.toStdString();
        EXPECT_TRUE(a.Out.startsWith(QLatin1String("Usage: kestra4 "))) << a.Out.toStdString();
        for (const char* argument : kArguments) {
            const QString typed = QString::fromLatin1(argument);
            EXPECT_TRUE(a.Out.contains(typed)) << argument;
            // The manual page writes a minus as "\-".
            EXPECT_TRUE(manual.contains(QString(typed).replace(QLatin1String("-"), QLatin1String("\\-")))) << argument;
        }
        // At most 79 characters, which fits a terminal of 80 columns; the empty piece after the
        // last newline passes too.
        for (const QString& line : a.Out.split(QLatin1Char('\n')))
            EXPECT_LT(line.size(), 80) << line.toStdString();
        EXPECT_TRUE(a.Err.isEmpty()) << a.Err.toStdString();
        EXPECT_FALSE(ProgramStarted());
    }
}

TEST_F(CommandLineHelpTest, VersionIsTheProjectVersion)
{
    const struct {
        QStringList args;
        bool version;
    } rows[] = {
        {{QStringLiteral("--version")}, true},
        {{QStringLiteral("-"), QStringLiteral("Demo"), QStringLiteral("--version")}, true},
        // The first of two askings is answered.
        {{QStringLiteral("--version"), QStringLiteral("--help")}, true},
        {{QStringLiteral("-h"), QStringLiteral("--version")}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(QLatin1Char(' ')).toStdString());
        const TAnswer a = Run(row.args);
        EXPECT_EQ(a.Status, QProcess::NormalExit);
        EXPECT_EQ(a.ExitCode, 0) << a.Err.toStdString();
        // The version is compared whole, its single newline included; for the usage the first word
        // is enough to tell which asking was answered.
        if (row.version)
            EXPECT_EQ(a.Out, QStringLiteral("kestra4 " KESTRA_VERSION_STRING "\n"));
        else
            EXPECT_TRUE(a.Out.startsWith(QLatin1String("Usage: "))) << a.Out.toStdString();
        EXPECT_FALSE(ProgramStarted());
    }
}

TEST_F(CommandLineHelpTest, AnAnswerThatCannotBeWrittenFails)
{
    // On Linux this device opens normally but refuses every write as if the disk were full.
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    for (const char* argument : {"--help", "--version"}) {
        const TAnswer a = Run({QString::fromLatin1(argument)}, QStringLiteral("/dev/full"));
        EXPECT_EQ(a.Status, QProcess::NormalExit) << argument;
        EXPECT_EQ(a.ExitCode, 1) << argument;
        EXPECT_TRUE(a.Err.startsWith(QLatin1String("kestra4: cannot write"))) << a.Err.toStdString();
    }
}
