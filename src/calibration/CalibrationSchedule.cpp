/*
 * Decides when an automatic calibration is due, asks which parts to run and queues them. The
 * timer's tick does no work itself: it sets a request and stops the timer, and
 * CalibrationRefreshStep carries the request out once nothing else is in the way, then starts the
 * timer again. The check reads time and temperature, EvaluateScheduleRules turns them into a
 * reason, and PerformScheduledCalibration passes the user's choice to the calibration queue.
 * ScheduleState holds the baselines and marks between checks. A language change takes the same
 * route: noted by the handler, carried out by the refresh pass.
 */
#include "calibration/CalibrationSchedule.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cmath>
#include <memory>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationProcedure.h"
#include "calibration/CalibrationState.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "display/ScreenContainer.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/SelectorHandlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/FrontPanel.h"
#include "instrument/GssGeneratorSelection.h"
#include "instrument/InstrumentConnection.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"

namespace {

// Bits of the "Util:CalibrWhen" value, in the order of its items PowerOn, Period, Temperat.
constexpr uint64_t kPowerOn = 1, kPeriod = 2, kTemperature = 4;

// Days on the monotonic clock: a correction of the system clock neither
// fires a calibration nor holds one back.
double NowDays() { return double(MonotonicNs()) / 86400e9; }

std::unique_ptr<QTimer>& AutoCalTimer()
{
    // Empty until StartAutoCalTimer first creates the timer, which is why the other users test it
    // before use.
    static std::unique_ptr<QTimer> t;
    return t;
}

// Carries the request from the timer's tick to the refresh pass. It stays set while the pass is
// held up, so a due check is delayed and not lost.
bool gCheckRequested = false;

void ApplyCalibrWhenEnabling()
{
    const TCalibrationHandlers& t = CalHandlers();
    const auto bits = uint64_t(SilentValue(t.CalibrWhen));
    // A limit can be edited only while its rule is chosen. A value of 5 (power-on and temperature)
    // disables CalPeriod and enables TempChange.
    SilentDisable(t.CalPeriod, !(bits & kPeriod));
    SilentDisable(t.TempChange, !(bits & kTemperature));
}

void CalibrWhenChanged(TAppleHandler*) { ApplyCalibrWhenEnabling(); }

// Only notes the change; LanguageChangeRefreshStep carries it out later, outside this handler's
// call.
void LanguageChanged(TAppleHandler*) { ScheduleState().LanguageChangePending = true; }

// The language list replaces the selector's placeholder item.
void RefreshLanguageItems()
{
    TRadioSwApplHandler* h = CalHandlers().Lang;
    if (!h) return;
    const TCalibrationHost& host = CalibrationHost();
    const int n = host.LanguageCount ? host.LanguageCount() : 0;
    // Without a list of languages there is nothing to choose, so the selector is disabled and
    // keeps its placeholder.
    if (n <= 0) {
        h->SetDisabled(true);
        return;
    }
    QStringList items;
    for (int i = 0; i < n; ++i) items << (host.LanguageName ? host.LanguageName(i) : QString::number(i + 1));
    h->SetNewItemMnemonics(items.join(QLatin1Char(',')));
    // Clamped because the host's index may lie outside the list: with 3 languages, 5 becomes 2 and
    // -1 becomes 0.
    if (host.CurrentLanguage) h->SetInitValue(std::clamp(host.CurrentLanguage(), 0, n - 1));
    h->SetDisabled(false);
}

// "Gui:Control" is RemoteLocal: the window takes a person's input.
bool GuiControlIsRemoteLocal() { return !IsRemoteControlled(); }

bool MainWindowActive()
{
    const TCalibrationHost& host = CalibrationHost();
    // A host that gives no answer counts as active, so the schedule is not held back by it.
    return host.MainWindowActive ? host.MainWindowActive() : true;
}

// ---- the choice dialog ------------------------------------------------------------------

class TfrmAutocalDlg : public QDialog {
public:
    explicit TfrmAutocalDlg(const QString& text)
    {
        setWindowTitle(QStringLiteral("Confirm Autocalibration"));
        resize(440, 170);
        Label1 = new QLabel(text, this);
        Label1->setWordWrap(true);
        Label1->setGeometry(10, 10, 420, 110);
        // The results are the codes that AskAutocalibrationChoice returns, so the two have to be
        // changed together.
        const struct {
            const char* Caption;
            int Result;
        } buttons[4] = {{"Timebase", 222}, {"Channels", 555}, {"Both", 1}, {"None", 2}};
        for (int i = 0; i < 4; ++i) {
            auto* b = new TApplePassiveBtn(this);
            b->SetCaption(QString::fromLatin1(buttons[i].Caption));
            b->SetModalResult(buttons[i].Result);
            // The buttons start at 10, 116, 222 and 328, each 100 wide with gaps of 6; the last
            // ends at 428 in a window 440 wide.
            b->setGeometry(10 + i * 106, 130, 100, 30);
            if (buttons[i].Result == 1) {
                b->SetDefault(true);
                btnBoth = b;
            }
            if (buttons[i].Result == 2) b->SetCancel(true);
        }
    }
    QLabel* Label1 = nullptr;
    TApplePassiveBtn* btnBoth = nullptr;

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        if (btnBoth) btnBoth->setFocus();
    }
};

} // namespace

TScheduleState& ScheduleState()
{
    // The first call fixes the start of the schedule's time. The 1e-6 days taken off are about
    // 0.09 s, so the elapsed time is above zero from the first check on.
    static TScheduleState s{NowDays() - 1e-6};
    return s;
}

void CreateCalibrWhenHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    TCalibrationHandlers& t = CalHandlers();
    // Without a command tree nothing can be registered, and an existing CalibrWhen shows that
    // registration has been done, so a second call changes nothing.
    if (!r || t.CalibrWhen) return;
    t.Lang = r->AddRadioSwCommand(0, QStringLiteral("Shadow:Lang"), QStringLiteral("1"), &LanguageChanged);
    t.CalibrWhen = r->AddCheckSwCommand(0, QStringLiteral("Util:CalibrWhen"), QStringLiteral("PowerOn,Period,Temperat"),
                                        &CalibrWhenChanged);
    t.CalPeriod = r->AddNumericSetting({.Path = QStringLiteral("Util:CalPeriod"), .Initial = 1,
                                        .Unit = QStringLiteral("h"), .Digits = 4, .Min = 0.25, .Mid = 4, .Max = 16,
                                        .CoarseMode = tasm24816, .CoarseStep = 1, .FineMode = tasmValueAbs,
                                        .FineStep = 0.25, .Atom = 0.01, .Increment = itHorizontal});
    t.TempChange = r->AddNumericSetting({.Path = QStringLiteral("Util:TempChange"), .Initial = 2,
                                         .Unit = QStringLiteral("°C"), .Digits = 4, .Min = 0.5, .Mid = 3, .Max = 10,
                                         .CoarseMode = tasmValueAbs, .CoarseStep = 1, .FineMode = tasmValueAbs,
                                         .FineStep = 0.5, .Atom = 0.01});
    // Both calls read the handlers stored above, so they have to follow the registrations.
    RefreshLanguageItems();
    ApplyCalibrWhenEnabling();
    // Ties the timer to the readiness of the user interface: no check is requested before it is
    // ready, and the timer stops when it no longer is.
    SetGuiReadyTimerProc([](bool ready) {
        if (ready) StartAutoCalTimer();
        else StopAutoCalTimer();
    });
}

void InitCalibrWhenHandlers()
{
    ApplyCalibrWhenEnabling();
    RefreshLanguageItems();
}

QString GetCalibrationReasonText(uint8_t Reason)
{
    switch (Reason) {
    // EvaluateScheduleRules has already moved LastMinutes to the current check, so the text names
    // the present running time: 9.93 minutes appears as 10.
    case 5: return FillPercentS(GetS(QStringLiteral("PowerOnCal")), {NearestInt(ScheduleState().LastMinutes)});
    case 6: return FillPercentS(GetS(QStringLiteral("TempChangeCal")), {SilentValue(CalHandlers().TempChange, 2)});
    case 7: return FillPercentS(GetS(QStringLiteral("PeriodCal")), {SilentValue(CalHandlers().CalPeriod, 1)});
    default: return QString();
    }
}

// The rules are tried in a fixed order and the first branch that applies decides. While power-on
// is chosen and the 30 minute point is open, temperature and period are not examined, even if no
// point is reached in this check. The baselines start at -1000000, so with power-on not chosen the
// first check already meets a chosen temperature or period rule.
uint8_t EvaluateScheduleRules(double minutes, double temperature)
{
    TScheduleState& s = ScheduleState();
    const TCalibrationHandlers& t = CalHandlers();
    const auto bits = uint64_t(SilentValue(t.CalibrWhen));
    uint8_t reason = 0;
    if ((bits & kPowerOn) && !s.Points[2].Done) {
        bool marked = false;
        // Marks all points reached so far but gives one reason. A first check at 12 minutes marks
        // 0.1 and 10 together and leaves 30 open. The slack of 0.1 makes the first point due from
        // the start and the second from 9.9 minutes.
        for (auto& p : s.Points)
            if (minutes + 0.1 >= p.Threshold && !p.Done) {
                p.Done = true;
                marked = true;
            }
        if (marked) reason = 5;
    } else if ((bits & kTemperature) &&
               std::fabs(temperature - s.LastTemperature) >= SilentValue(t.TempChange, 2) + 0.15) {
        // The margin of 0.15 is added to the limit: with 2 °C chosen, the temperature has to move
        // by 2.15 °C from the baseline.
        reason = 6;
    } else if ((bits & kPeriod) && std::fabs(minutes - s.LastMinutes) + 0.1 > SilentValue(t.CalPeriod, 1) * 60) {
        // The period is in hours and the baseline in minutes: 1 h is met once more than 59.9
        // minutes have passed since the last reason of whatever kind.
        reason = 7;
    }
    // Without a reason the baselines stay, so slow drift adds up over many checks until it reaches
    // the limit.
    if (reason == 0) return 0;
    // The baselines move even when the calibration is then skipped.
    s.LastMinutes = minutes;
    s.LastTemperature = temperature;
    return reason;
}

void CheckAutoCalibrationSchedule()
{
    TScheduleState& s = ScheduleState();
    // Days to minutes, 1440 to a day.
    s.Minutes = (NowDays() - s.StartDays) * 1440;
    if (IsInstrumentConnected()) {
        s.Temperature = QueryInstrumentTemperature(s.Minutes < 0.1, true);
    } else {
        // Without an instrument the temperature creeps towards 50, by 1/200 of the remaining
        // distance at each check: 20 becomes 20.15. This lets the temperature rule work in the
        // demo as well.
        s.SimulatedTemperature += (50 - s.SimulatedTemperature) / 200;
        s.Temperature = s.SimulatedTemperature;
    }
    CalState().Temperature = s.Temperature;
    const uint8_t reason = EvaluateScheduleRules(s.Minutes, s.Temperature);
    if (reason == 0) return;
    // The rules have already marked their points and moved the baselines, so a reason passed over
    // here is not raised again at the next check.
    if (!GuiControlIsRemoteLocal() || !MainWindowActive()) return;
    // The choice dialog runs its own event loop, in which the timer could otherwise fire and
    // request another check.
    StopAutoCalTimer();
    PerformScheduledCalibration(reason, true);
    StartAutoCalTimer();
}

int AskAutocalibrationChoice(const QString& Text)
{
    TfrmAutocalDlg dlg(Text);
    if (platform::IsHeadless()) {
        const int a = platform::HeadlessDialogs()->AskForm(QStringLiteral("autocal-choice"), dlg.windowTitle(), Text,
                                                           {QStringLiteral("Timebase"), QStringLiteral("Channels"),
                                                            QStringLiteral("Both"), QStringLiteral("None")},
                                                           1);
        return a == 222 || a == 555 || a == 1 ? a : 2;
    }
    CenterOnMainWindow(&dlg);
    const int r = platform::ExecModal(dlg);
    // Anything that is not one of the three calibration choices becomes 2, including the 0 that
    // QDialog reports for Escape or the close box.
    return r == 222 || r == 555 || r == 1 ? r : 2;
}

void PerformScheduledCalibration(uint8_t Reason, bool Ask)
{
    const QString text = GetCalibrationReasonText(Reason) + QStringLiteral("\r\r\n") +
                         GetS(QStringLiteral("AllCalibrPerform")) + GetS(QStringLiteral("DisconnectInputs"));
    const int result = AskAutocalibrationChoice(text);
    if (result == 2) return;
    // Result 1 makes both true, 222 the time base alone and 555 the channels alone; 2 has already
    // returned.
    const bool timeBase = result != 555;
    const bool channels = result != 222;
    // Launches left from an earlier chain would otherwise run ahead of the ones queued here.
    ClearCalibrationQueue();
    if (timeBase)
        QueueCalibrationLaunch([Reason] {
            const bool adjustment = CalibrationHost().AdjustmentMenuChecked && CalibrationHost().AdjustmentMenuChecked();
            RunTBAutocalibration(Reason, !adjustment, true);
            // Tells the queue whether the procedure really started. On false the queue moves on at
            // once and does not wait for an end that would not be reported.
            return TBAutocalRunning() || AutocalTBWindow() != nullptr;
        });
    if (channels)
        QueueCalibrationLaunch([Reason, Ask] {
            RunChannelsAutocalibration(Reason, Ask, true);
            return AutocalChsWindow() != nullptr;
        });
    // Queued last, so the screens are refreshed after the chosen calibrations have ended. It
    // returns false because nothing is left running.
    QueueCalibrationLaunch([] {
        if (CalibrationHost().RefreshScreens) CalibrationHost().RefreshScreens();
        else if (TScopeCRT* crt = ScopeCRT()) crt->update();
        return false;
    });
    // False lets the channels calibration run even when the time base calibration failed.
    StartQueuedCalibrations(false);
}

void ResetGeneratorsOrCalibrWhen()
{
    if (IsInstrumentConnected()) {
        for (int c = 0; c < 4; ++c) SetGssGeneratorValue(c, kGssGeneratorOff);
        return;
    }
    // Clearing all three choices leaves EvaluateScheduleRules without a rule to apply, so the demo
    // raises no calibration.
    SilentSet(CalHandlers().CalibrWhen, 0);
}

// ---- the timer and the refresh pass ------------------------------------------------------------

void StartAutoCalTimer()
{
    auto& t = AutoCalTimer();
    if (!t) {
        t = std::make_unique<QTimer>();
        t->setInterval(2000);
        // The tick stops the timer, so no further request arises until the refresh pass has dealt
        // with this one and started it again.
        QObject::connect(t.get(), &QTimer::timeout, [] {
            gCheckRequested = true;
            AutoCalTimer()->stop();
        });
    }
    // On a timer that is already running this begins the 2 s anew, so calling it twice in a row
    // does no harm.
    t->start();
}

void StopAutoCalTimer()
{
    if (AutoCalTimer()) AutoCalTimer()->stop();
}

bool AutoCalTimerActive() { return AutoCalTimer() && AutoCalTimer()->isActive(); }
bool AutoCalCheckRequested() { return gCheckRequested; }

void LanguageChangeRefreshStep()
{
    TScheduleState& s = ScheduleState();
    if (!s.LanguageChangePending) return;
    // Cleared before the host is called, so a change made during that call stays pending for the
    // next pass.
    s.LanguageChangePending = false;
    if (CalibrationHost().ChangeLanguage) CalibrationHost().ChangeLanguage(int(SilentValue(CalHandlers().Lang)));
}

void CalibrationRefreshStep(bool inside)
{
    // When held up, the request is kept and tried again at the next pass. Both procedure tests are
    // needed, since one reads a flag and the other counts open windows.
    if (!gCheckRequested || inside || IsProcedureRunning() || IsCalibrationProcedureRunning()) return;
    // Cleared before the check, so a pass that comes in while the choice dialog is open finds no
    // request and does not start a second check.
    gCheckRequested = false;
    CheckAutoCalibrationSchedule();
    // The front panel: its inputs polled, or its alarm checked where the firmware raises one.
    FrontPanelScheduledCheck();
    // Needed after checks without a reason too, because the tick had stopped the timer.
    StartAutoCalTimer();
}
