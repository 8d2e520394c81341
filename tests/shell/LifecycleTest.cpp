// The program's own life cycle through its real start-up and shutdown: two
// starts share one data folder where a restart is the point.
#include "ProgramFixture.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>

#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "framework/CommandTree.h"
#include "framework/DataFolders.h"
#include "framework/Hints.h"
#include "framework/Hooks.h"
#include "framework/LabelPanels.h"
#include "framework/TabOrder.h"
#include "framework/OtherHandlers.h"
#include "framework/SideMenuPage.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/CommandProtocol.h"
#include "shell/ExceptionDialog.h"
#include "shell/MainLoop.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "shell/TopCommands.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformSave.h"

namespace {

using LifecycleTest = ProgramFixture;

TEST_F(LifecycleTest, DefaultPowerOffAndFactorySetupsAcrossARestart)
{
    Start();
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "SAMPLE");
    Remote(QStringLiteral(":Acq:Mode Average;:*DefSetup SaveAsDef;:Acq:Mode EnvMinMax;:TB:TrigPos 30"));
    Restart();
    EXPECT_TRUE(QFile::exists(SetupFile(GetPowerOffSetupFileName())));
    // The start restores the default setup; the settings at the close come
    // back on request; the factory settings are those of a fresh program.
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "AVERAGE");
    Remote(QStringLiteral("*DefSetup PowerOff"));
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "ENVMINMAX");
    EXPECT_EQ(std::stod(Remote(QStringLiteral(":TB:TrigPos?"))), 30);
    Remote(QStringLiteral("*DefSetup Factory"));
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "SAMPLE");
    Remote(QStringLiteral("*DefSetup"));
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "AVERAGE");
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
    // The run control is no setup value: every start runs the instrument.
    EXPECT_EQ(GetRunControl(), 2);
}

// The side-menu pages look their settings up in the program's command tree:
// once the program has ended nothing may build one (a later start in the same
// process, or anything run between, found the ended program's page classes
// and built pages over no tree). The next start registers them all again.
TEST_F(LifecycleTest, AnEndedProgramLeavesNoPageClassAndTheNextStartHasThemAll)
{
    Start();
    ASSERT_TRUE(IsSideMenuPageClassRegistered(SMMath));
    CloseAndFinish();
    for (int k = 0; k < kSideMenuKinds; ++k)
        EXPECT_FALSE(IsSideMenuPageClassRegistered(TSMKinds2(k))) << "page kind " << k;
    Start();
    for (TSMKinds2 k : {SMTbAcq, SMTrig, SMDisp, SMMeas, SMMath, SMMask, SMEye, SMUtility})
        EXPECT_TRUE(IsSideMenuPageClassRegistered(k)) << "page kind " << int(k);
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Math"));
    EXPECT_EQ(ShownSideMenuKinds[0], SMMath);
    EXPECT_NE(SideMenuPageForms[0], nullptr);
}

// The routines a start fills into the lower layers' hooks go with the ended
// program: a lower layer that runs on in the same process (its own tests, a
// later start) calls none of them, and the next start fills them again.
TEST_F(LifecycleTest, AnEndedProgramLeavesNoHookFilledAndTheNextStartFillsThemAgain)
{
    const auto filled = [] {
        std::set<std::string> names;
        for (const THookBase* h : AllHooks())
            if (!dynamic_cast<const THookView*>(h) && h->IsSet()) names.insert(h->Name());
        return names;
    };
    const std::set<std::string> before = filled();
    Start();
    const std::set<std::string> started = filled();
    for (const char* name : {"TdrPrepareChannel", "AcqHandOver.TdrNormalization", "JitterAnalysisHandOver"})
        ASSERT_EQ(started.count(name), 1u) << name;
    CloseAndFinish();
    for (const std::string& name : filled())
        EXPECT_EQ(before.count(name), 1u) << name << " is still filled";
    EXPECT_FALSE(FindHook("TdrPrepareChannel")->IsSet());
    Start();
    EXPECT_EQ(filled(), started);
}

// The ages of the listed parameters travel with the setup: the list sorted by
// age comes back in the order the user built it, not in the order the setup
// checks the items again.
TEST_F(LifecycleTest, MeasurementListKeepsItsAgesAcrossARestart)
{
    Start();
    Remote(QStringLiteral(":Meas:Display Param;:Meas:SortResult Age;:Meas:Ch1:YParam Ampl"));
    Remote(QStringLiteral(":Meas:Ch1:XParam Rise;:Meas:Ch1:XParam Include Freq"));
    const std::string list = "\r\n1  Amplitude (Ch1)\r\n2  Rise Time (Ch1)\r\n3  Frequency (Ch1)";
    ASSERT_EQ(Remote(QStringLiteral(":Meas:Res? LIST")), list);
    const std::string history =
        "Ch1:aYPar:Amplitude:N005:Age00,\"Ch1:aXPar:Rise Time:N004:Age01\",Ch1:aXPar:Frequency:N001:Age02";
    EXPECT_EQ(Remote(QStringLiteral(":Meas:History?")), history);
    Restart();
    Remote(QStringLiteral("*DefSetup PowerOff"));
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Res? LIST")), list);
    EXPECT_EQ(Remote(QStringLiteral(":Meas:History?")), history);
    // Removing the oldest makes the others one younger.
    Remote(QStringLiteral(":Meas:Ch1:YParam ClearAll"));
    EXPECT_EQ(Remote(QStringLiteral(":Meas:History?")), "\"Ch1:aXPar:Rise Time:N004:Age00\",Ch1:aXPar:Frequency:N001:Age01");
}

// Shift held while the program starts: the factory settings and the default
// window place, whatever the user kept; the next start without it has the
// default setup back.
TEST_F(LifecycleTest, ShiftHeldAtStartGivesTheFactorySetupAndTheDefaultPlace)
{
    Start();
    Remote(QStringLiteral(":Acq:Mode Average;:*DefSetup SaveAsDef"));
    Morda_fr()->move(30, 40);
    Morda_fr()->resize(700, 500);
    ASSERT_TRUE(SpinUntil([] { return Morda_fr()->pos() == QPoint(30, 40) && Morda_fr()->size() == QSize(700, 500); })) << "the window moved";
    CloseAndFinish();

    QWidget keyboard;
    keyboard.show();
    QTest::keyPress(&keyboard, Qt::Key_Shift, Qt::ShiftModifier);
    Start();
    QTest::keyRelease(&keyboard, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "SAMPLE");
    EXPECT_EQ(Morda_fr()->frameGeometry().size(), TMorda_fr::DefaultWindowSize(QGuiApplication::primaryScreen()->size()));
    CloseAndFinish();

    Start();
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "AVERAGE");
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

// The start replays the default setup as every recall does: line by line,
// each line that does not execute only answering "ERROR". A file that is not
// a setup (unsigned), or only part of one (cut inside a line: the writer ends
// every line with CR LF), gives the factory setup; nothing is reported either
// way.
TEST_F(LifecycleTest, TheDefaultSetupIsReplayedLineByLineAtStart)
{
    Start();
    Remote(QStringLiteral(":Acq:Mode Average;:TB:TrigPos 30;:*DefSetup SaveAsDef"));
    const QString file = SetupFile(GetDefaultSetupFileName());
    const QByteArray good = ReadFile(file);
    ASSERT_TRUE(good.startsWith("Signature = 2.2.5\r\n"));
    ASSERT_LT(good.indexOf("\r\nTB:TrigPos "), good.indexOf("\r\nAcq:Mode "));
    CloseAndFinish();

    const struct {
        const char* what;
        QByteArray bytes;
        bool modeTaken, positionTaken;
    } rows[] = {
        {"unsigned", QByteArray("garbage\r\n:Acq:Mode Average\r\n"), false, false},
        {"a setting this program does not know", QByteArray(good).append("No:Such:Setting 5\r\n"), true, true},
        {"cut inside a setting's name", good.left(good.indexOf("\r\nTB:TrigPos ") + 9), false, false},
        {"cut after a setting's name", good.left(good.indexOf("\r\nAcq:Mode ") + 10), false, false},
        {"whole", good, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(file, row.bytes);
        platform::HeadlessDialogs()->Clear();
        Start();
        EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), std::string(row.modeTaken ? "AVERAGE" : "SAMPLE"));
        EXPECT_EQ(std::stod(Remote(QStringLiteral(":TB:TrigPos?"))) == 30, row.positionTaken);
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(GetRunControl(), 2);
        EXPECT_EQ(ReadFile(file), row.bytes) << "the file stays for the user to look at";
        CloseAndFinish();
    }

    // A four-channel model's default setup with Ch4 on, found under the name
    // of a one-channel model's: the settings the model has are taken, the
    // channel it lacks stays off.
    ChooseDemoModel(tou_ModelB10);
    Start();
    Remote(QStringLiteral(":Ch4:Display ON;:Acq:Mode Average;:*DefSetup SaveAsDef"));
    const QString fourChannels = SetupFile(GetDefaultSetupFileName());
    CloseAndFinish();
    ChooseDemoModel(tou_ModelB01);
    Start();
    const QString oneChannel = SetupFile(GetDefaultSetupFileName());
    CloseAndFinish();
    ASSERT_NE(oneChannel, fourChannels);
    QFile::remove(oneChannel);
    ASSERT_TRUE(QFile::copy(fourChannels, oneChannel));
    platform::HeadlessDialogs()->Clear();
    Start();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), "AVERAGE");
    EXPECT_EQ(Remote(QStringLiteral(":Ch4:Display?")), "OFF");
}

TEST_F(LifecycleTest, MemoryStoredBeforeARestartIsThereAfterIt)
{
    Start();
    Remote(QStringLiteral(":Save:Memo:Source Ch1;:Save:M2:Save"));
    ASSERT_TRUE(SpinUntil([] { return QFile::exists(MemoryFileName(1)); }));
    // A memory without data cannot be chosen as the source of a waveform query.
    ASSERT_EQ(Remote(QStringLiteral(":Wfm:Source M2;:Wfm:Source?")), "M2");
    const std::string stored = Remote(QStringLiteral(":Wfm:Data?"));
    ASSERT_GT(stored.size(), 100u);
    // A damaged memory file of M3 beside it.
    WriteFile(MemoryFileName(2), ReadFile(MemoryFileName(1)).left(40));
    Restart();
    ASSERT_EQ(Remote(QStringLiteral(":Wfm:Source M2;:Wfm:Source?")), "M2");
    EXPECT_TRUE(Remote(QStringLiteral(":Wfm:Data?")) == stored);
    // The damaged one is read silently, leaves M3 empty and stays on disk.
    EXPECT_EQ(Remote(QStringLiteral(":Wfm:Source M3;:Wfm:Source?")), "M2");
    EXPECT_EQ(ReadFile(MemoryFileName(2)).size(), 40);
    // The visible switch of a memory without data is disabled.
    EXPECT_TRUE(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Save:M3:Visible"))->Disabled());
    EXPECT_FALSE(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Save:M2:Visible"))->Disabled());
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

// A save that cannot finish leaves the file it would have replaced whole: the
// power-off setup and the window position at the close, a memory on request.
TEST_F(LifecycleTest, ASaveThatCannotFinishLeavesTheOldFileWhole)
{
    Start();
    Remote(QStringLiteral(":Save:Memo:Source Ch1;:Save:M2:Save"));
    ASSERT_TRUE(SpinUntil([] { return QFile::exists(MemoryFileName(1)); }));
    Restart();
    const QStringList files{SetupFile(GetPowerOffSetupFileName()), WindowPositionFileName(), MemoryFileName(1)};
    QList<QByteArray> before;
    for (const QString& f : files) {
        before << ReadFile(f);
        ASSERT_FALSE(before.back().isEmpty()) << f.toStdString();
    }
    {
        // No room for the new contents: every write past the first byte of a file fails.
        testsupport::TFileSizeLimit full(1);
        ASSERT_TRUE(full.Active());
        Remote(QStringLiteral(":Acq:Mode Average;:Save:M2:Save"));
        // The refresh passes carry out the save, which cannot write.
        ASSERT_TRUE(WaitRefreshPasses(3)) << "refresh passes after the save";
        Morda_fr()->move(Morda_fr()->pos() + QPoint(17, 23));
        CloseAndFinish();
    }
    for (int i = 0; i < files.size(); ++i) EXPECT_TRUE(ReadFile(files[i]) == before[i]) << files[i].toStdString();
}

TEST_F(LifecycleTest, WindowPositionSavedAtCloseComesBackUnlessItWasMinimized)
{
    Start();
    const QRect placed(30, 40, 700, 500);
    Morda_fr()->move(placed.topLeft());
    Morda_fr()->resize(placed.size());
    ASSERT_TRUE(SpinUntil([&] { return Morda_fr()->pos() == placed.topLeft() && Morda_fr()->size() == placed.size(); })) << "the window moved";
    Restart();
    EXPECT_EQ(Morda_fr()->pos(), placed.topLeft());
    EXPECT_EQ(Morda_fr()->size(), placed.size());
    CloseAndFinish();

    // A minimized window comes back at the default place and size.
    WriteFile(WindowPositionFileName(), "[Window]\r\nTop=10\r\nLeft=20\r\nWidth=640\r\nHeight=480\r\nState=1\r\n");
    Start();
    EXPECT_NE(Morda_fr()->size(), QSize(640, 480));
    EXPECT_EQ(Morda_fr()->frameGeometry().size(), TMorda_fr::DefaultWindowSize(QGuiApplication::primaryScreen()->size()));
    CloseAndFinish();

    // A title bar on a monitor that is no longer attached: the default place.
    const int beyond = QGuiApplication::primaryScreen()->geometry().right() + 100;
    WriteFile(WindowPositionFileName(), QStringLiteral("[Window]\r\nTop=10\r\nLeft=%1\r\nWidth=640\r\nHeight=480\r\nState=0\r\n")
                                            .arg(beyond)
                                            .toLatin1());
    Start();
    EXPECT_LT(Morda_fr()->x(), beyond);
    EXPECT_EQ(Morda_fr()->frameGeometry().size(), TMorda_fr::DefaultWindowSize(QGuiApplication::primaryScreen()->size()));
}

TEST_F(LifecycleTest, CopyPutsThePictureOnTheClipboard)
{
    Start();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The scope region at once, when the posted message runs.
    Remote(QStringLiteral("*Copy ScopeScreen"));
    ASSERT_TRUE(SpinUntil([&] { return !clipboard->image().isNull(); }, testsupport::kGuardMs));
    EXPECT_EQ(clipboard->image().size(), MainWindowCrtRegion().size());
    EXPECT_EQ(CommandCopyMode(), 4);
    // The whole window waits until open menus have closed.
    clipboard->clear();
    Remote(QStringLiteral("*Copy FullWindow"));
    ASSERT_TRUE(SpinUntil([&] { return CopyTimerActive() || !clipboard->image().isNull(); }))
        << "the posted copy command";
    EXPECT_TRUE(CopyTimerActive()) << "the copy waits for the menus";
    EXPECT_TRUE(clipboard->image().isNull());
    ASSERT_TRUE(SpinUntil([&] { return !clipboard->image().isNull(); }, testsupport::kGuardMs));
    EXPECT_EQ(clipboard->image().size(), Morda_fr()->size());
    // The command without a mode copies in the mode chosen last.
    clipboard->clear();
    Remote(QStringLiteral("*Copy InvScopeScr"));
    ASSERT_TRUE(SpinUntil([&] { return !clipboard->image().isNull(); }, testsupport::kGuardMs));
    clipboard->clear();
    Remote(QStringLiteral("*Copy"));
    ASSERT_TRUE(SpinUntil([&] { return !clipboard->image().isNull(); }, testsupport::kGuardMs));
    EXPECT_EQ(CommandCopyMode(), 5);
    EXPECT_EQ(clipboard->image().size(), MainWindowCrtRegion().size());
    // The Copy button itself copies the whole window at once.
    Remote(QStringLiteral("*Copy FullWindow"));
    ASSERT_TRUE(SpinUntil([&] { return CopyTimerActive(); }, testsupport::kGuardMs));
    ASSERT_TRUE(SpinUntil([&] { return !CopyTimerActive(); }, testsupport::kGuardMs));
    clipboard->clear();
    CopyHandler()->ReportButtonOrMenuEventsFromSwitcher(-1);
    bool timed = false;
    ASSERT_TRUE(SpinUntil([&] {
        timed = timed || CopyTimerActive();
        return !clipboard->image().isNull();
    })) << "the button's copy";
    EXPECT_FALSE(timed);
    EXPECT_EQ(clipboard->image().size(), Morda_fr()->size());
    // So does Ctrl+C, where no menu can be open: the copy never waits.
    clipboard->clear();
    Morda_fr()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Morda_fr(), testsupport::kGuardMs));
    QTest::keyClick(Morda_fr(), Qt::Key_C, Qt::ControlModifier);
    bool waited = false;
    ASSERT_TRUE(SpinUntil([&] {
        waited = waited || CopyTimerActive();
        return !clipboard->image().isNull();
    }, testsupport::kGuardMs));
    EXPECT_FALSE(waited);
    EXPECT_EQ(clipboard->image().size(), Morda_fr()->size());
}

TEST_F(LifecycleTest, CloseStopsTheInstrumentAndSavesWhatAStartRestores)
{
    Start();
    ASSERT_EQ(GetRunControl(), 2);
    const QString powerOff = SetupFile(GetPowerOffSetupFileName());
    ASSERT_FALSE(QFile::exists(powerOff));
    EXPECT_TRUE(Morda_fr()->close());
    EXPECT_EQ(GetRunControl(), 0);
    EXPECT_TRUE(QFile::exists(powerOff));
    EXPECT_TRUE(QFile::exists(WindowPositionFileName()));
    Finish();

    // With the link lost nothing can be stopped or asked: the window closes
    // at once without a power-off setup, and its position is still kept.
    Start();
    QFile::remove(powerOff);
    QFile::remove(WindowPositionFileName());
    SetConnectionLost();
    EXPECT_TRUE(Morda_fr()->close());
    ClearConnectionLost();
    EXPECT_FALSE(QFile::exists(powerOff));
    EXPECT_TRUE(QFile::exists(WindowPositionFileName()));
    EXPECT_TRUE(Messages().isEmpty());
}

// The post-show start shows the version the user runs and orders the
// keyboard's way through the strips.
TEST_F(LifecycleTest, PostShowStartShowsTheVersionAndOrdersTheStrips)
{
    Start();
    TSHW_Ver version;
    Morda_fr()->GetVersion(version);
    ASSERT_FALSE(version.Name.isEmpty());
    const auto& hints = THintStack::Hints();
    EXPECT_TRUE(std::any_of(hints.begin(), hints.end(), [&](const THintEntry& h) {
        return h.Added == version.Name && h.TimeMs == 5000 && h.Type == htInfo;
    }));
    for (const QWidget* w : Morda_fr()->pnlSystem->findChildren<QWidget*>())
        EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
    int numbered = 0;
    for (const QWidget* w : Morda_fr()->pnPermanentCtrl->findChildren<QWidget*>()) numbered += TabOrderOf(w) >= 0;
    EXPECT_GT(numbered, 0);
}

// "*ClrDispl" empties the traces and the statistics; the run goes on from nothing.
TEST_F(LifecycleTest, ClearDisplayEmptiesTracesAndStatisticsAndTheRunStartsAfresh)
{
    Start();
    Remote(QStringLiteral(":Meas:Display Statistic;:Meas:Ch1:YParam Ampl"));
    const auto counted = [] { return QString::fromStdString(Remote(QStringLiteral(":Meas:Res? 1:Wfm"))).toDouble(); };
    ASSERT_TRUE(SpinUntil([&] { return counted() >= 5; }));
    Remote(QStringLiteral("*RunControl Stop"));
    ASSERT_TRUE(IsStatusReady(MainStatusTable().GetSigStatus(Ch1)));
    Remote(QStringLiteral("*ClrDispl"));
    ASSERT_TRUE(WaitRefreshPasses(3)) << "refresh passes of the stopped program";
    // The statistics start again (the waveform still held is measured once).
    EXPECT_LE(counted(), 1);
    EXPECT_FALSE(IsStatusReady(MainStatusTable().GetSigStatus(Ch1)));
    EXPECT_EQ(Remote(QStringLiteral("*RunControl?")), "STOP") << "clearing does not start a run";
    Remote(QStringLiteral("*RunControl Run"));
    ASSERT_TRUE(SpinUntil([&] { return counted() >= 2; }));
    EXPECT_TRUE(IsStatusReady(MainStatusTable().GetSigStatus(Ch1)));
}

// The end of the desktop session closes the program as its user would.
TEST_F(LifecycleTest, SigtermClosesTheWindowWithItsSavingSteps)
{
    Start();
    Remote(QStringLiteral(":Acq:Mode Average"));
    const QString powerOff = SetupFile(GetPowerOffSetupFileName());
    std::raise(SIGTERM);
    ASSERT_TRUE(SpinUntil([] { return !Morda_fr()->isVisible(); }, testsupport::kGuardMs));
    EXPECT_EQ(GetRunControl(), 0);
    EXPECT_TRUE(ReadFile(powerOff).contains("\r\nAcq:Mode AVERAGE\r\n"));
    Finish();
    // Once the program has ended its objects, the signals have their default action again.
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A session end that comes once the window exists, before the post-show
// start ran, ends the program there: its message loop ends as after a
// SIGTERM once it runs, the instrument is not started, and nothing the user
// keeps is replaced by what the program has before the start restores the
// user's (the factory settings, the window's first place).
TEST_F(LifecycleTest, ASessionEndBeforeThePostShowStartEndsTheProgramAndSavesNothing)
{
    CreateDataFolders();
    const QString powerOff = SetupFile(QStringLiteral("~SetpPwrOffForDemo_") +
                                       GetModelNameStr(tou_ModelB03, false).remove(QLatin1Char(' ')) + QStringLiteral(".set"));
    const QByteArray setup = "Signature = 2.2.5\r\nAcq:Mode AVERAGE\r\n";
    WriteFile(powerOff, setup);
    int exitCode = -1;
    ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
    FStarted = true;
    std::raise(SIGTERM);
    // The message loop as the program's main routine runs it; the guard only
    // keeps a program that does not end from hanging the suite.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(testsupport::kGuardMs);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(UnitRunning());
    EXPECT_EQ(ReadFile(powerOff), setup);
    EXPECT_EQ(testsupport::FilesIn(SetupFile(QString())).filter(QStringLiteral("~SetpPwrOffFor")),
              QStringList{QFileInfo(powerOff).fileName()})
        << "no power-off setup under another instrument's name either";
    EXPECT_FALSE(QFile::exists(WindowPositionFileName()));
}

TEST_F(LifecycleTest, MainLoopRunsNoStepWhilePausedAndAGivenUpLinkClosesTheWindow)
{
    Start();
    ASSERT_TRUE(SpinUntil([] { return AcquisitionCount() > 0; }));
    // The exception dialog's pause: acquisition stands still while it is up,
    // however often the main loop's timer ticks.
    SetMainLoopPaused(true);
    // The main loop's timer: the window's own precise one.
    QTimer* mainLoop = nullptr;
    for (QTimer* t : Morda_fr()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (t->timerType() == Qt::PreciseTimer && t->isActive()) mainLoop = t;
    ASSERT_NE(mainLoop, nullptr);
    int ticks = 0;
    const QMetaObject::Connection counting = QObject::connect(mainLoop, &QTimer::timeout, [&ticks] { ++ticks; });
    ASSERT_TRUE(SpinUntil([&] { return ticks >= 2; })) << "ticks of the paused main loop";
    const auto paused = AcquisitionCount();
    ASSERT_TRUE(SpinUntil([&] { return ticks >= 300; })) << "ticks of the paused main loop";
    QObject::disconnect(counting);
    EXPECT_EQ(AcquisitionCount(), paused);
    SetMainLoopPaused(false);
    ASSERT_TRUE(SpinUntil([&] { return AcquisitionCount() > paused; }));

    SetAbortRequested(true);
    ASSERT_TRUE(SpinUntil([] { return !Morda_fr()->isVisible(); }, testsupport::kGuardMs));
    SetAbortRequested(false);
    EXPECT_EQ(MainWindowCloseRequests(), 1);
}

} // namespace
