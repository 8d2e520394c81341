/*
 * Starts and ends the whole program inside the test process and checks what each stage leaves
 * behind: data folders, splash messages, registration steps, hooks, the demo instrument's run and
 * the D-Bus activation file. Tests that need the running program call StartProgram, which returns
 * before the event loop has run; work left for the loop happens only while a WaitFor spins it.
 * FinishProgram then takes the window and the command tree down. The terminated and initialization
 * flags outlive it and the fixture does not reset them, so these tests put them back for the next
 * start in the same process. The window layout tests need no started program and build the window
 * directly.
 */
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>

#include "acquisition/AcquisitionServices.h"
#include "framework/LabelPanels.h"
#include "framework/AutomationObject.h"
#include "framework/CommandTree.h"
#include "framework/DataFolders.h"
#include "framework/Hooks.h"
#include "instrument/FirmwareVersions.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Splash.h"
#include "shell/Startup.h"
#include "waveforms/SignalStatus.h"

using StartupTest = ShellFixture;

TEST_F(StartupTest, CommandLineParameters)
{
    const struct {
        QStringList params;
        const char* param;
        // The two modes differ by more than case. Without exact, the parameter is found at any
        // position and in any case; with exact, it must match in case and be the sole parameter,
        // so {"Demo", "X"} does not count as "Demo".
        bool exact;
        bool result;
    } rows[] = {
        {{QStringLiteral("Demo"), QStringLiteral("-EMBEDDING")}, "-Embedding", false, true},
        {{QStringLiteral("-embedding")}, "-Embedding", false, true},
        {{QStringLiteral("Demo")}, "-Embedding", false, false},
        {{QStringLiteral("Demo")}, "Demo", true, true},
        {{QStringLiteral("demo")}, "Demo", true, false},
        {{QStringLiteral("Demo"), QStringLiteral("X")}, "Demo", true, false},
        {{}, "Demo", true, false},
    };
    for (const auto& row : rows) {
        SetCommandLineParams(row.params);
        EXPECT_EQ(HasCommandLineParam(QString::fromLatin1(row.param), row.exact), row.result)
            << row.params.join(QLatin1Char(' ')).toStdString() << " / " << row.param;
    }
    // The instrument choice is the parameter that does not begin with '-', so both a bare "-" and
    // "-Embedding" are passed over. It comes back as typed, "dEMO" included, and empty when
    // nothing but switches was given.
    EXPECT_EQ(StartupInstrumentChoice({QStringLiteral("-"), QStringLiteral("lan_ip=10.0.0.5")}),
              QStringLiteral("lan_ip=10.0.0.5"));
    EXPECT_EQ(StartupInstrumentChoice({QStringLiteral("-Embedding"), QStringLiteral("dEMO")}), QStringLiteral("dEMO"));
    EXPECT_TRUE(StartupInstrumentChoice({QStringLiteral("-Embedding")}).isEmpty());
    // The parameter list is shared by the whole process; left filled, it would reach later tests.
    SetCommandLineParams({});
}

TEST_F(StartupTest, FirstStartCreatesEveryDataFolder)
{
    // The root follows XDG_DATA_HOME, which the fixture has pointed into its temporary folder, so
    // creating folders here does not touch the user's own data.
    const QString root = FDir.File(QStringLiteral("data")) + QStringLiteral("/Carrow SW/DRVL_1k-2k/");
    EXPECT_EQ(DataRootFolder(), root);
    CreateDataFolders();
    const char* expected[] = {"Setup Files/",
                              "User Masks/",
                              "Waveforms/Acquisition Limit Files/",
                              "Waveforms/Waveform Files/",
                              "Waveforms/Database Files/",
                              "Waveforms/Limit Test Files/",
                              "Waveforms/Mask Test Files/",
                              "Database/",
                              "Others/"};
    for (const char* sub : expected) EXPECT_TRUE(QDir(root + QString::fromLatin1(sub)).exists()) << sub;
    // Standard masks lie beside the executable, not below the data root, so the fixture's private
    // folder does not cover them.
    EXPECT_EQ(GetDataFolder(TDataFolder::StandardMasks),
              QCoreApplication::applicationDirPath() + QStringLiteral("/Masks/Standard/"));
    EXPECT_TRUE(QDir(GetDataFolder(TDataFolder::StandardMasks)).exists());
    // The closing slash is part of each folder's value: a file name can be appended without a
    // separator.
    for (int i = 0; i < DataFolderCount; ++i) EXPECT_TRUE(GetDataFolder(TDataFolder(i)).endsWith(QLatin1Char('/')));
}

TEST_F(StartupTest, StartRunsTheStepsInOrderAndServesCommands)
{
    // The splash history outlives a single start. The exact comparison below would otherwise
    // include entries of an earlier test.
    ClearSplashHistory();
    int exitCode = -1;
    ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);

    EXPECT_EQ(SplashHistory(), (QStringList{QStringLiteral("Start in Demo Mode..."), QStringLiteral("delay 500"),
                                            QStringLiteral("Creating forms..."),
                                            QStringLiteral("Initialization Of All Vars And Handlers..."),
                                            QStringLiteral("All done."), QStringLiteral("delay 100")}));
    EXPECT_FALSE(SplashExists());
    EXPECT_TRUE(InitializationDone());
    ASSERT_NE(Morda_fr(), nullptr);
    EXPECT_EQ(Morda_fr()->windowTitle(), QStringLiteral("Kestra IV"));
    EXPECT_TRUE(QDir(GetDataFolder(TDataFolder::Others)).exists());

    // The registration routines ran once each, in their fixed order.
    const QStringList& log = RegistrationRunLog();
    // Requiring a strictly rising position catches three faults at once: a step out of order, a
    // step run twice (positions 0, 3, 3 fail at the second 3), and a logged name absent from the
    // sequence, whose -1 is never above last.
    int last = -1;
    for (const QString& name : log) {
        int at = -1;
        for (size_t i = 0; i < RegistrationSequence().size(); ++i)
            if (QString::fromLatin1(RegistrationSequence()[i].Name) == name) at = int(i);
        EXPECT_GT(at, last) << name.toStdString();
        last = at;
    }
    // Adding or removing a registration step means changing this count too.
    EXPECT_EQ(RegistrationSequence().size(), 45u);
    EXPECT_TRUE(log.contains(QStringLiteral("CreateRootTreeSpider")));

    // Commands reach the tree as a remote client's would, and "Gui:Control"
    // acts on the window.
    QString respond, error;
    // Only the query adds to the answer, so the two settings before it leave no trace in respond.
    // With headers off the answer is the bare value, without its path.
    EXPECT_TRUE(TCOMRC::Execute(QStringLiteral(":Header OFF;:Gui:Control Invisible;:Gui:Control?"), respond, error));
    EXPECT_EQ(respond, QStringLiteral("INVISIBLE"));
    EXPECT_FALSE(Morda_fr()->isVisible());
    EXPECT_TRUE(TCOMRC::Execute(QStringLiteral(":Gui:Control RemoteLocal"), respond, error));
    EXPECT_TRUE(Morda_fr()->isVisible());
    // A demo-instrument setting set and queried with joined answers; an
    // unknown path answers "ERROR" in its place.
    EXPECT_TRUE(TCOMRC::Execute(QStringLiteral(":GSS:A:Horiz:Frequency 2.5MEG;:GSS:A:Horiz:Frequency?;:Nothing:Here?"),
                                respond, error));
    EXPECT_TRUE(respond.startsWith(QStringLiteral("2.5")) && respond.contains(QStringLiteral("MHz")))
        << respond.toStdString();
    EXPECT_TRUE(respond.endsWith(QStringLiteral(";ERROR"))) << respond.toStdString();
    // The trailing ';' leaves an empty command at the end. Unlike an unknown path, which only
    // answers "ERROR" in its place, this fails the whole string and drops the answer that
    // ":Header?" would have given.
    EXPECT_FALSE(TCOMRC::Execute(QStringLiteral(":Header?;"), respond, error));
    EXPECT_EQ(error, QStringLiteral("ERROR!  Mnemonics is Absent"));
    EXPECT_TRUE(respond.isEmpty());

    FinishProgram();
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_EQ(Morda_fr(), nullptr);
    EXPECT_EQ(RootTreeSpider, nullptr);
    SetApplicationTerminated(false);
    SetInitializationDone(false);
}

// After the real start of `kestra4 Demo` (its post-show start included) every
// registration step has its routine and every hook of the lower layers is
// filled. Hooks a test sets do not count: the check runs in a process of its
// own that no other test touched.
TEST_F(StartupTest, StartFillsEveryStepAndHook)
{
    // The first pass runs this same test again in a child process. The variable set for the child
    // makes it skip this branch, which also keeps it from starting children of its own.
    if (qEnvironmentVariableIsEmpty("KESTRA_FRESH_PROCESS")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTRA_FRESH_PROCESS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StartupTest.StartFillsEveryStepAndHook")});
        ASSERT_TRUE(child.waitForFinished(testsupport::kGuardMs));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // An exit code of 0 is not enough, since a filter that matches no test can also end with
        // 0. This line proves that the test ran, so renaming the test means changing the filter
        // above.
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    int exitCode = -1;
    ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
    // Part of the start happens in the event loop, after StartProgram has returned. Looking at the
    // hooks before the instrument runs could report some that are still to be filled.
    ASSERT_TRUE(testsupport::WaitFor([] { return UnitRunning(); })) << "the instrument start";

    QStringList empty;
    for (const TRegistrationStep& step : RegistrationSequence())
        if (!step.Routine) empty << QString::fromLatin1(step.Name);
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(AllHooks().empty());
    for (const THookBase* hook : AllHooks())
        if (!hook->IsSet()) empty << QString::fromStdString(hook->Name());
    FinishProgram();
    SetApplicationTerminated(false);
    SetInitializationDone(false);

    // The names are gathered while the program runs and judged after it has ended, so one failure
    // lists every gap and the shutdown still takes place.
    EXPECT_TRUE(empty.isEmpty()) << "empty after the start: " << empty.join(QLatin1Char(' ')).toStdString();
}

// After the window shows, the main loop runs and the demo instrument starts:
// the first channel fills with a waveform within the run's first moments.
TEST_F(StartupTest, PostShowStartRunsTheDemoInstrument)
{
    int exitCode = -1;
    ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
    // The count is not reset between tests, so it is read before the loop first spins and compared
    // as a difference.
    const int starts = InstrumentStartCount();
    ASSERT_TRUE(testsupport::WaitFor([] { return AcquisitionCount() >= 3; })) << "three acquisitions";
    EXPECT_TRUE(Morda_fr()->MainLoopRunning());
    EXPECT_EQ(InstrumentStartCount(), starts + 1);
    EXPECT_EQ(GetRunControl(), 2);
    EXPECT_GE(AcquisitionCount(), 3);
    EXPECT_TRUE(IsStatusReady(MainStatusTable().GetSigStatus(Ch1)));
    // The demo's built-in firmware without an instrument link.
    EXPECT_TRUE(FWHasHoldoffTime());
    EXPECT_TRUE(FWHasFeatureValue());
    EXPECT_TRUE(FWHasInterpDelay());
    EXPECT_FALSE(FWHasInstallLowJitter());
    EXPECT_FALSE(FWHasFlashIdent());

    FinishProgram();
    SetApplicationTerminated(false);
    SetInitializationDone(false);
}

TEST_F(StartupTest, RegistrationSwitchesWriteAndRemoveTheActivationFileAndEnd)
{
    const QString file = FDir.File(QStringLiteral("data")) + QStringLiteral("/dbus-1/services/org.carrow.Kestra4.service");
    EXPECT_EQ(ActivationFilePath(true), file);
    int exitCode = -1;
    // A registration switch does its work and asks the caller to end with exitCode; no window is
    // built.
    ASSERT_EQ(StartProgram({QStringLiteral("/RegServerPerUser")}, exitCode), TStartResult::EndProgram);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Morda_fr(), nullptr);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The command line written here ends in "-Embedding", the switch by which IsAutomationStart
    // recognises a start made through the bus.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("[D-BUS Service]\nName=org.carrow.Kestra4\nExec=") + QCoreApplication::applicationFilePath()
                  + QStringLiteral(" -Embedding\n"));
    f.close();
    // Switches are taken with '/' or '-' and in any case.
    ASSERT_EQ(StartProgram({QStringLiteral("-UNREGSERVERPERUSER")}, exitCode), TStartResult::EndProgram);
    EXPECT_FALSE(QFile::exists(file));
    SetCommandLineParams({});

    // A path with a blank is put in quotes, as the Exec line would otherwise be split at the
    // blank.
    EXPECT_EQ(ActivationFileText(QStringLiteral("/opt/my dir/kestra4")),
              QStringLiteral("[D-BUS Service]\nName=org.carrow.Kestra4\nExec=\"/opt/my dir/kestra4\" -Embedding\n"));
    EXPECT_TRUE(IsAutomationStart({QStringLiteral("Demo"), QStringLiteral("-Embedding")}));
    EXPECT_TRUE(IsAutomationStart({QStringLiteral("/automation")}));
    EXPECT_FALSE(IsAutomationStart({QStringLiteral("Demo")}));
}

TEST_F(StartupTest, SplashCallsAfterCloseDoNothing)
{
    ShowSplash();
    // Cleared after the splash is shown, so that the history holds only what the calls below add.
    ClearSplashHistory();
    SetSplashStatus(QStringLiteral("step"));
    EXPECT_EQ(SplashForm()->lblStatus->text(), QStringLiteral("  step"));
    EXPECT_TRUE(SplashForm()->mmVersion->toPlainText().startsWith(
        QStringLiteral("Kestra IV - PC Oscilloscope software version: ")));
    CloseSplash();
    SetSplashStatus(QStringLiteral("late"));
    SplashDelay(100000);  // would hang the test if it waited
    // A working SplashDelay would have logged "delay 100000"; neither it nor "late" may appear.
    EXPECT_EQ(SplashHistory(), QStringList{QStringLiteral("step")});
}

TEST(MainWindowTest, DefaultSizeFollowsTheScreen)
{
    // The rows fit a width of at most 1280 and a height of the screen's less 40, at most 730: 768
    // gives 728, 1080 is cut to 730, and 770 meets the limit exactly.
    EXPECT_EQ(TMorda_fr::DefaultWindowSize(QSize(1024, 768)), QSize(1024, 728));
    EXPECT_EQ(TMorda_fr::DefaultWindowSize(QSize(1920, 1080)), QSize(1280, 730));
    EXPECT_EQ(TMorda_fr::DefaultWindowSize(QSize(1280, 770)), QSize(1280, 730));
}

TEST(MainWindowTest, StripsStackFromTopAndBottom)
{
    TMorda_fr window;
    // The client area lies below the menu bar.
    const int top = window.ClientTop();
    // Adding the menu bar's height keeps the client area at 700 whatever the style makes of the
    // menu. FormResize is called directly because a window that is not shown gets its resize event
    // only later.
    window.resize(1200, 700 + top);
    window.FormResize();
    EXPECT_EQ(window.MiddleWidth(), 1200);
    EXPECT_EQ(window.pnlSystem->geometry(), QRect(0, top + 0, 1200, 28));
    EXPECT_EQ(window.BevelPanelTopText->geometry(), QRect(0, top + 28, 1200, 40));
    EXPECT_EQ(window.HorizontalScroller->geometry(), QRect(0, top + 692, 1200, 8));
    EXPECT_EQ(window.pnlToolBar->geometry(), QRect(0, top + 648, 1200, 44));
    EXPECT_EQ(window.pnPermanentCtrl->geometry(), QRect(0, top + 553, 1200, 95));
    // The result area starts with five text lines.
    EXPECT_EQ(window.pnlMeasurementArea->geometry(), QRect(0, top + 442, 1200, 111));
    // The screens take what is left: the strips above end at 28 + 40 = 68, those below start at
    // 700 - 8 - 44 - 95 - 111 = 442, which leaves 374.
    EXPECT_EQ(window.pnlScreens->geometry(), QRect(0, top + 68, 1200, 374));
    // The area's bottom stays at 553, so shrinking it from 111 to 100 moves its top down by 11 and
    // the screens grow from 374 to 385.
    window.SetMeasurementAreaHeight(100);
    EXPECT_EQ(window.pnlMeasurementArea->geometry(), QRect(0, top + 453, 1200, 100));
    EXPECT_EQ(window.pnlScreens->geometry(), QRect(0, top + 68, 1200, 385));
}
