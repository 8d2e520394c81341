// Procedures that set what they need and put it back when they end, started
// from the window as a user starts them: the page's button, the question box
// answered with a click, the OK of the final box. What counts is the setup
// the program writes: every line of it before the procedure and after it, and
// for the procedures that set what they found, after that one step is undone.
// The user has worked first, as users do: measurements with their own
// thresholds on both channels, settings sent by a remote client while the
// instrument ran, pages switched.
#include "WindowFixture.h"

#include "OtherClient.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

#include "acquisition/Autoscale.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationProcedure.h"
#include "calibration/UtilityPage.h"
#include "framework/Buttons.h"
#include "framework/Dlg555.h"
#include "framework/SideMenuPage.h"
#include "platform/Services.h"

namespace {

using testsupport::WaitFor;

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
    // The lines of after that differ from before, each with its old form.
    static std::vector<std::string> Changed(const QStringList& before, const QStringList& after)
    {
        std::vector<std::string> out;
        for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
            const QString b = before.value(i), a = after.value(i);
            if (a != b) out.push_back(b.toStdString() + "  ->  " + a.toStdString());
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

    static inline const QString kClient = QStringLiteral("procedure-test-client");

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
    TClientAnswer query, setting;
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &ask, [&] {
        TAutoScalFrm* f = AutoscaleWindow();
        if (!f || !f->isVisible() || !setting.Text.isEmpty()) return;
        ask.stop();
        query = CallFromOtherClient(kClient, QStringLiteral(":TB:TrigPos?"));
        setting = CallFromOtherClient(kClient, QStringLiteral(":TB:TrigPos 33"));
    });
    ask.start(5);
    ClickMiddle(W->mcbAutoScale);  // the autoscale runs in its window and ends
    ask.stop();
    ASSERT_EQ(AutoscaleWindow(), nullptr);
    EXPECT_TRUE(query.Ok) << query.Text.toStdString();
    EXPECT_FALSE(setting.Ok);
    EXPECT_EQ(setting.Text.toStdString(),
              "Not done: \"Autoscaling...\" is under way and puts back the settings of its trials and sets the scales "
              "and trigger it finds when it ends; queries are answered meanwhile, settings only once it has ended");
    Settle();
    EXPECT_NE(Changed(before, SavedSetup(QStringLiteral("found.set"))), std::vector<std::string>())
        << "autoscale found nothing to set";
    ClickMiddle(W->mcbUndo);
    Settle();
    EXPECT_EQ(Changed(before, SavedSetup(QStringLiteral("undone.set"))), std::vector<std::string>());
}
