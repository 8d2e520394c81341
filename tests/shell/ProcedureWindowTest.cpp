// Procedures that set what they need and put it back when they end, started
// from the window as a user starts them: the page's button, the question box
// answered with a click, the OK of the final box, the control that chooses a
// mode which starts one. What counts is the setup the program writes: every
// line of it before the procedure and after it, but for what the procedure
// sets (what it found, or for the procedures that set what they found, after
// that one step is undone). While one runs, a client's setting is refused
// with what the procedure does and a query is answered.
// The user has worked first, as users do: measurements with their own
// thresholds on both channels, settings sent by a remote client while the
// instrument ran, pages switched.
#include "WindowFixture.h"

#include "OtherClient.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

#include "acquisition/AcquisitionPages.h"
#include "acquisition/Autoscale.h"
#include "acquisition/LowJitterAdaptation.h"
#include "acquisition/LowJitterPage.h"
#include "acquisition/PatternLength.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationProcedure.h"
#include "calibration/UtilityPage.h"
#include "common/IniFileDot.h"
#include "framework/Buttons.h"
#include "framework/Dlg555.h"
#include "framework/SideMenuPage.h"
#include "instrument/CalibrationState.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Services.h"
#include "shell/InstrumentStart.h"

namespace {

using testsupport::WaitFor;

// Runs a routine when the watched widget is hidden (a window that closes).
class THideWatch : public QObject {
public:
    THideWatch(QObject* watched, std::function<void()> hidden) : FHidden(std::move(hidden)) { watched->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide) FHidden();
        return false;
    }

private:
    std::function<void()> FHidden;
};

class ProcedureWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        // The real boxes, answered by clicks.
        platform::UseInteractiveServices();
    }
    void TearDown() override
    {
        platform::UseHeadlessServices();
        QDBusConnection::disconnectFromBus(kClient);
        WindowTest::TearDown();
    }

    // What a user did before: measurements with statistics on both
    // channels, Ch2's thresholds in percent of its own, the timebase changed
    // and Ch2's scale changed by a client while running.
    void WorkFirst()
    {
        Ask(QStringLiteral(":Meas:Display Statistic;:Meas:Ch1:YParam Ampl;:Meas:Ch2:YParam Ampl;:Meas:Ch2:XParam Rise;"
                           ":Meas:Ch2:Thresh Custom;:Meas:Ch2:Unit Percent;:Meas:Ch2:UpThPerc 80;"
                           ":Meas:Ch2:LowThPerc 25;:Ch2:Display ON"));
        WaitAcquisitions(2);
        Ask(QStringLiteral(":TB:Scale 50n"));
        WaitAcquisitions(1);
        Ask(QStringLiteral(":Ch2:Scale 0.2"));
        WaitAcquisitions(2);
    }

    // The setup the program writes now, one setting a line, without the
    // levels the measurements take from the signal itself (its top and base
    // and the thresholds between them, which move with its noise).
    QStringList SavedSetup(const QString& name)
    {
        const QString file = FDir.File(name);
        Ask(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        static const QRegularExpression measured(QStringLiteral("^Meas:Ch\\d:(Base|Top|UpThresh|MidThresh|LowThresh) "));
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& l) { return measured.match(l).hasMatch(); });
        return lines;
    }
    // The setup once the running instrument no longer changes it: the
    // limit editors follow the statistics until they hold enough values.
    QStringList SteadySetup()
    {
        QStringList last = SavedSetup(QStringLiteral("steady.set"));
        for (;;) {
            WaitAcquisitions(5);
            if (HasFatalFailure()) return last;
            QStringList now = SavedSetup(QStringLiteral("steady.set"));
            if (now == last) return now;
            last = now;
        }
    }
    // The lines of after that differ from before, each with its old form;
    // lines the procedure sets (both forms matched by sets) left out.
    static std::vector<std::string> Changed(const QStringList& before, const QStringList& after,
                                            const QRegularExpression& sets = QRegularExpression(QStringLiteral("(?!)")))
    {
        std::vector<std::string> out;
        for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
            const QString b = before.value(i), a = after.value(i);
            if (a != b && !(sets.match(b).hasMatch() && sets.match(a).hasMatch()))
                out.push_back(b.toStdString() + "  ->  " + a.toStdString());
        }
        return out;
    }

    // While open runs, the next question box of the three buttons that
    // comes up is answered by a click on the button with this text.
    void AnswerNextBox(const QString& button)
    {
        FAnswer = button;
        FBoxes.setInterval(20);
        QObject::connect(&FBoxes, &QTimer::timeout, &FBoxes, [this] {
            auto* box = dynamic_cast<TfrmDlg555*>(QApplication::activeModalWidget());
            if (!box || FAnswer.isEmpty()) return;
            for (TApplePassiveBtn* b : {box->bpIgnore, box->bpOK, box->bpCancel})
                if (b->isVisible() && b->Caption() == FAnswer) {
                    FAnswer.clear();
                    ++FAnswered;
                    ClickMiddle(b);
                    return;
                }
        });
        FBoxes.start();
    }

    // Utility > Calibrate, the unit chosen on its page.
    TUtil_SM_Apple* CalibratePage(int unit)
    {
        QAction* a = W->Menus()->Action(QStringLiteral("actPage1610"));
        EXPECT_TRUE(a && a->isEnabled());
        if (a) a->trigger();
        auto* p = dynamic_cast<TUtil_SM_Apple*>(SideMenuPageForms[somLeft]);
        EXPECT_NE(p, nullptr);
        if (p) ClickGridButton(p->rgUnit, unit);
        return p;
    }

    // Runs a calibration from the Proceed.. button of the page: "Calibrate
    // Anyway" where the question comes, and OK on the final box once the
    // user has read it.
    void CalibrateFromThePage(TUtil_SM_Apple* p, int unit, TCalibrationWindow* (*window)())
    {
        AnswerNextBox(QStringLiteral("Calibrate Anyway"));
        ClickMiddle(unit == 0 ? static_cast<QWidget*>(p->cmdVertProceed) : static_cast<QWidget*>(p->cmdTBProceed));
        ASSERT_TRUE(WaitFor([&] { return window() != nullptr; })) << "the calibration's window";
        QPointer<TCalibrationWindow> w = window();
        ASSERT_TRUE(WaitFor([&] { return !w || w->btnOK->isEnabled(); })) << "the final box";
        ASSERT_TRUE(w) << "the window went without its OK";
        // The user reads the box while the program goes on.
        Settle(6);
        ClickMiddle(w->btnOK);
        ASSERT_TRUE(WaitFor([&] {
            return !window() && Ask(QStringLiteral(":FLASH:Calibr:AutocalResult?")).trimmed() != QLatin1String("-1");
        })) << "the calibration's end";
        Settle();
    }

    // The trigger page's Pattern Sync panel opened with the mouse; its
    // Pattern Lock buttons (Off, Auto, Manual).
    TApplRadioBtnsGrid* PatternLockButtons()
    {
        ClickGridButton(W->MainToolbars, SMTrig);
        auto* page = dynamic_cast<TTrig_SM_Apple*>(SideMenuPageForms[somLeft]);
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        ClickGridButton(page->PanelSelector(), 1);
        return page->findChild<TApplRadioBtnsGrid*>(QStringLiteral("ApplRadioBtnsGrid10"));
    }

    // Once open() holds (the procedure's window is up and it runs), a client
    // of its own asks a query and then sends a setting; the answers are in
    // FQuery and FSetting once the procedure is over.
    void AskWhile(std::function<bool()> open, const QString& query, const QString& setting)
    {
        FQuery = FSetting = {};
        QObject::disconnect(&FAsk, nullptr, nullptr, nullptr);
        QObject::connect(&FAsk, &QTimer::timeout, &FAsk, [this, open, query, setting] {
            if (!open()) return;
            FAsk.stop();
            FQuery = CallFromOtherClient(kClient, query);
            FSetting = CallFromOtherClient(kClient, setting);
        });
        FAsk.start(5);
    }
    // The query was answered and the setting refused with this text.
    void ExpectQueryAnsweredSettingRefused(const std::string& refusal)
    {
        FAsk.stop();
        EXPECT_TRUE(FQuery.Ok) << FQuery.Text.toStdString();
        EXPECT_FALSE(FSetting.Ok) << "the client's setting was answered as done";
        EXPECT_EQ(FSetting.Text.toStdString(), refusal);
    }

    static inline const QString kClient = QStringLiteral("procedure-test-client");

    QTimer FAsk;
    TClientAnswer FQuery, FSetting;
    QTimer FBoxes;
    QString FAnswer;
    int FAnswered = 0;
};

TCalibrationWindow* ChannelsWindow() { return AutocalChsWindow(); }
TCalibrationWindow* TimeBaseWindow() { return AutocalTBWindow(); }

} // namespace

// The calibrations leave every setting as the user had it.
TEST_F(ProcedureWindowTest, ACalibrationStartedFromItsPageLeavesEverySettingAsItWas)
{
    struct TRow {
        const char* name;
        int unit;
        TCalibrationWindow* (*window)();
        bool asks;  // the question box before the run
    };
    const TRow rows[] = {
        {"channels", 0, &ChannelsWindow, true},
        {"time base", 1, &TimeBaseWindow, false},
    };
    WorkFirst();
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        TUtil_SM_Apple* page = CalibratePage(r.unit);
        ASSERT_NE(page, nullptr);
        const QStringList before = SteadySetup();
        ASSERT_GT(before.size(), 100);
        FAnswered = 0;
        ASSERT_NO_FATAL_FAILURE(CalibrateFromThePage(page, r.unit, r.window));
        EXPECT_EQ(FAnswered, r.asks ? 1 : 0);
        EXPECT_EQ(Ask(QStringLiteral(":FLASH:Calibr:AutocalResult?")).trimmed(), QStringLiteral("0"));
        EXPECT_EQ(Changed(before, SavedSetup(QStringLiteral("after.set"))), std::vector<std::string>());
    }
}

// Autoscale pressed in the window: its trials go back, what it found is set,
// and that is one step, which one Undo takes back whole. While it runs a
// client's setting is refused with what autoscale does; a query is answered.
TEST_F(ProcedureWindowTest, AutoscaleFromItsButtonIsOneStepThatUndoTakesBack)
{
    if (!AutomationServer() || !AutomationServer()->IsRunning()) GTEST_SKIP() << "no session bus";
    WorkFirst();
    const QStringList before = SteadySetup();
    AskWhile([] { return AutoscaleWindow() && AutoscaleWindow()->isVisible(); }, QStringLiteral(":TB:TrigPos?"),
             QStringLiteral(":TB:TrigPos 33"));
    ClickMiddle(W->mcbAutoScale);  // the autoscale runs in its window and ends
    ASSERT_EQ(AutoscaleWindow(), nullptr);
    ExpectQueryAnsweredSettingRefused(
        "Not done: \"Autoscaling...\" is under way and puts back the settings of its trials and sets the scales "
        "and trigger it finds when it ends; queries are answered meanwhile, settings only once it has ended");
    Settle();
    EXPECT_NE(Changed(before, SavedSetup(QStringLiteral("found.set"))), std::vector<std::string>())
        << "autoscale found nothing to set";
    ClickMiddle(W->mcbUndo);
    Settle();
    EXPECT_EQ(Changed(before, SavedSetup(QStringLiteral("undone.set"))), std::vector<std::string>());
}

// Pattern Lock's Auto on the trigger page starts the pattern search in its
// window. A 127-bit pattern (the list's first length) on Ch2, triggered by
// its clock on Ch1. Found: the length it found and its added delay are set,
// with the automatic pattern mode the user chose; its trials (the timebase of
// 32 bits, the display and analyses switched off, the lengths it tried) are
// put back. Cancelled after a trial: every setting is as it was. While it
// runs, a client's setting is refused with what the search does; a query is
// answered.
TEST_F(ProcedureWindowTest, PatternSearchFromTheTriggerPagePutsBackItsTrials)
{
    if (!AutomationServer() || !AutomationServer()->IsRunning()) GTEST_SKIP() << "no session bus";
    Ask(QStringLiteral(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;"
                       ":GSS:C:Vert:PrbsMode NRZ;:GSS:C:Vert:TestPatt PRBS7;:GSS:C:Horiz:Frequency 100MEG;"
                       ":GSS:C:Horiz:Jitter 5p;:Ch1:Display OFF;:Trig:Analog:Source Ch1;:Trig:Analog:Style Edge;"
                       ":Trig:PattLen 255"));
    WorkFirst();
    struct TRow {
        const char* name;
        bool cancel;
    };
    for (const TRow& r : {TRow{"found", false}, TRow{"cancelled after a trial", true}}) {
        SCOPED_TRACE(r.name);
        TApplRadioBtnsGrid* lock = PatternLockButtons();
        ASSERT_NE(lock, nullptr);
        const QStringList before = SteadySetup();
        auto running = [] { return PatternSearchWindow() && PatternSearchWindow()->isVisible(); };
        AskWhile(running, QStringLiteral(":Trig:PattLen?"), QStringLiteral(":TB:TrigPos 33"));
        // What the window holds as it closes: its stage and the added delay found.
        int stage = -1;
        bool addDelay = false;
        bool cancelled = false;
        std::unique_ptr<THideWatch> hide;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TfrmFindPatternTrig* f = PatternSearchWindow();
            if (!f || !f->isVisible()) return;
            if (!hide) hide = std::make_unique<THideWatch>(f, [&, f] {
                stage = f->Stage();
                addDelay = f->GetAddDelay();
            });
            // The first length tried once: the user cancels (the client's calls
            // may still be under way; the search's end waits for them).
            if (!r.cancel || cancelled || f->Stage() != 1 || !f->GetAddDelay()) return;
            cancelled = true;
            ClickMiddle(f->findChild<QPushButton*>());
        });
        watch.start(1);
        ClickGridButton(lock, 1);  // Auto: the search runs in its window and ends
        watch.stop();
        hide.reset();
        EXPECT_FALSE(PatternSearchWindowOpen());
        EXPECT_EQ(cancelled, r.cancel);
        ExpectQueryAnsweredSettingRefused(
            "Not done: \"Find Pattern Trigger\" is under way and puts back the settings of its trials and sets the "
            "pattern length it finds when it ends; queries are answered meanwhile, settings only once it has ended");
        Settle();
        const std::vector<std::string> changed = Changed(before, SavedSetup(QStringLiteral("after.set")));
        if (r.cancel) {
            EXPECT_EQ(stage, 1) << "cancelled while it tried a length";
            EXPECT_EQ(changed, std::vector<std::string>());
            continue;
        }
        EXPECT_EQ(stage, 3) << "the length found";
        // The automatic pattern mode the user chose (its "INSTR:" mirrors are
        // not written), the length found (the holdoff's events stay 127, the
        // length's first value), and the delay it found the steadier.
        std::vector<std::string> expected = {
            "NOGPIB:Trig:HoffPattMd TIME  ->  NOGPIB:Trig:HoffPattMd AUTOPATT",
            "Trig:PattLen 255   ->  Trig:PattLen 127 ",
        };
        if (addDelay) expected.push_back("Trig:PattAddDelay OFF  ->  Trig:PattAddDelay ON");
        EXPECT_EQ(changed, expected);
        // Back to the mode of before for the next row.
        ClickGridButton(PatternLockButtons(), 0);
        Settle();
        Ask(QStringLiteral(":Trig:PattLen 255;:Trig:PattAddDelay OFF"));
    }
}

namespace {

// A four-channel demo unit whose flash image holds the feature value of the
// low-jitter timebase, with the reference sine of its generator on channels 3
// and 4 at a frequency well apart from every multiple of the sampling rate.
class LowJitterProcedureWindowTest : public ProcedureWindowTest {
protected:
    void BeforeStart() override
    {
        WriteDemoUnitIdentity(QStringLiteral("Demo"), 420808, 2018, 2, 18, QStringLiteral("Nr.00001"));
        TIniFile_Dot image(GetDataFolder(TDataFolder::Others) + QStringLiteral("CalibrImit.ini"));
        image.WriteInteger(GetModelNameStr(ModelFlashCodeToModel(420808), false) + QStringLiteral("-Flash:Calibrat:Calibre"),
                           QStringLiteral("FeaValue"), int(kFeatureLowJitter));
    }
    void TearDown() override
    {
        ProcedureWindowTest::TearDown();
        SetFeatureValue(0);
    }
    void FeedReference()
    {
        Ask(QStringLiteral(":GSS:Ch3:Generator A;:GSS:Ch3:Output Pusto;:GSS:A:Horiz:Frequency 4.9871GHz;"
                           ":GSS:A:Horiz:Jitter 0;:Ch1:Display ON;:LowJitter:Frequency 4.9871GHz"));
        WaitAcquisitions(2);
    }
    // The low-jitter page, opened with its button above the screens.
    TLowJitter_SmA* LowJitterPage()
    {
        ClickGridButton(W->MainToolbars, SMLJ);
        auto* p = dynamic_cast<TLowJitter_SmA*>(SideMenuPageForms[somLeft]);
        EXPECT_NE(p, nullptr);
        return p;
    }
};

} // namespace

// The characterisation started from its page as a user starts it: by
// choosing Free Run (the timebase is characterised before it runs) and then
// with the Characterize.. button. Each sets what the Part gives it: the
// reference it measured (amplitudes and offsets of channels 3 and 4, their
// phase and whether channel 4 lags, the reference deskew), with the readouts
// that show them, channels 3 and 4 at the Full band; choosing Free Run
// besides acquires channels 3 and 4 and samples in random equivalent time at
// 200 ps/div. Every other setting it made for its acquisitions is put back:
// the horizontal position the user gave as a trigger position stays one.
// While it runs, a client's setting is refused with what it does; a query is
// answered.
TEST_F(LowJitterProcedureWindowTest, CharacterisationFromItsPagePutsBackAllButWhatItMeasured)
{
    if (!AutomationServer() || !AutomationServer()->IsRunning()) GTEST_SKIP() << "no session bus";
    FeedReference();
    WorkFirst();
    const QString measured = QStringLiteral(
        "LowJitter:(Ch[34]:(Ampl|Offset|ShowAmpl|ShowOffset)|Phase|ShowPhase|Ch4Del|RefDeskew|ShowEstimAmpl|ShowPower|"
        "ShowEstimQual)|Ch[34]:Band");
    struct TRow {
        const char* name;
        bool chooseFreeRun;  // else Characterize..
        QString sets;        // the paths it may change
    };
    const TRow rows[] = {
        {"Free Run chosen", true,
         measured + QStringLiteral("|LowJitter:Mode|Ch[34]:AcqOnlyEn|NOGPIB:TBObj|TB:BitScale|Acq:Segment:MaxNSeg")},
        {"Characterize..", false, measured},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        TLowJitter_SmA* page = LowJitterPage();
        ASSERT_NE(page, nullptr);
        const QStringList before = SteadySetup();
        AskWhile([] { return AdaptationWindow() && AdaptationWindow()->isVisible(); },
                 QStringLiteral(":LowJitter:Frequency?"), QStringLiteral(":TB:TrigPos 33"));
        // Runs in its window and ends.
        if (r.chooseFreeRun) ClickGridButton(page->rgLJ_Mode, 1);
        else ClickMiddle(page->cmdAdaptation);
        ASSERT_EQ(AdaptationWindow(), nullptr);
        ExpectQueryAnsweredSettingRefused(
            "Not done: \"Characterization\" is under way and puts back the settings it changed when it ends; queries "
            "are answered meanwhile, settings only once it has ended");
        Settle();
        EXPECT_EQ(Ask(QStringLiteral(":LowJitter:Mode?")).trimmed(), QStringLiteral("FREE")) << "characterised";
        const QStringList after = SavedSetup(QStringLiteral("after.set"));
        EXPECT_EQ(Changed(before, after, QRegularExpression(QStringLiteral("^(") + r.sets + QStringLiteral(") "))),
                  std::vector<std::string>());
        if (!r.chooseFreeRun) continue;
        // Random equivalent time chosen, and 2000 points over 2 ns: a point a picosecond.
        static const QRegularExpression timebase(QStringLiteral("^NOGPIB:TBObj "));
        QString expected = before.filter(timebase).value(0);
        expected.replace(QRegularExpression(QStringLiteral("SmplMdSelect=\\d+")), QStringLiteral("SmplMdSelect=1"));
        expected.replace(QRegularExpression(QStringLiteral("SamplRate=\\d+")), QStringLiteral("SamplRate=1000000000000"));
        EXPECT_EQ(after.filter(timebase).value(0), expected);
        EXPECT_TRUE(expected.contains(QStringLiteral("Length=2000"))) << expected.toStdString();
    }
}
