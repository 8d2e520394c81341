/*
 * Gives calibration procedures their window, runs them one after another and prepares the
 * instrument for them. RunNextQueued starts queued launches until one reports that it started; the
 * chain then rests until CalibrationProcedureEnded is called, which clears or continues the queue.
 * TCalibrationWindow opens without waiting and passes its result to the function given to
 * OpenWindow. The queue, the failure rule and the count of open windows are shared through
 * ProcedureState. The helpers at the end set channels, display and trigger, and fall back to
 * direct writes where a trigger command does not take the value.
 */
#include "calibration/CalibrationProcedure.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationHost.h"
#include "display/DisplayServices.h"
#include "display/Markers.h"
#include "display/ScreenContainer.h"
#include "framework/LanguageForm.h"
#include "framework/Buttons.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "measurements/MeasurementServices.h"
#include "instrument/TypedSetters.h"
#include "platform/Retire.h"
#include "framework/LanguageStrings.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/MathSettings.h"

namespace {

// OpenWindows goes up in OpenWindow and comes down once per window, in CloseWindow or in the
// destructor, so both places have to agree on who subtracts.
struct TProcedureState {
    std::deque<std::function<bool()>> Queue;
    bool StopOnFailure = false;
    int OpenWindows = 0;
};

TProcedureState& ProcedureState()
{
    static TProcedureState s;
    return s;
}

constexpr int kWidth = 420;
constexpr int kFullHeight = 300;

} // namespace

// ---- window ---------------------------------------------------------------------------------

TCalibrationWindow::TCalibrationWindow(const QString& caption, const char* formName, const char* logName,
                                       QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    // Closing hides the window but keeps the object, so its log and widgets can still be read
    // afterwards and its owner has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(kWidth, kFullHeight);
    lblName = new QLabel(QStringLiteral("Process"), this);
    lblName->setGeometry(8, 6, kWidth - 16, 20);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    // 300 - 76 makes the log 224 high, from 30 to 254, which ends 8 above the buttons at 262.
    Memo->setGeometry(8, 30, kWidth - 16, kFullHeight - 76);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    // The bar lies over lblName in the same strip, so one of the two has to be hidden;
    // SetCompactView and ShowFinish swap them.
    ProgressBar1->setGeometry(8, 6, kWidth - 16, 22);
    ProgressBar1->hide();
    btnOK = new TApplePassiveBtn(this);
    btnOK->SetCaption(QStringLiteral("OK"));
    btnOK->SetModalResult(1);
    btnOK->SetDefault(true);
    // OK stays disabled until ShowFinish(true), so a running procedure can be left by its buttons
    // through Cancel alone.
    btnOK->setEnabled(false);
    btnCancel = new TApplePassiveBtn(this);
    btnCancel->SetCaption(QStringLiteral("Cancel"));
    btnCancel->SetModalResult(2);
    btnCancel->SetCancel(true);
    btnOK->setGeometry(kWidth / 2 - 130, kFullHeight - 38, 120, 30);
    btnCancel->setGeometry(kWidth / 2 + 10, kFullHeight - 38, 120, 30);
    if (!formName) return;
    setObjectName(QLatin1String(formName));
    lblName->setObjectName(QStringLiteral("lblName"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    Memo->setObjectName(QLatin1String(logName));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Comes last because the language file finds the window and its log by the object names set
    // above.
    ApplyCurrentLanguage(*this);
}

TCalibrationWindow::~TCalibrationWindow()
{
    // CloseWindow has already taken a closed window out of the count. Only one destroyed while
    // still open is subtracted here; otherwise IsCalibrationProcedureRunning would stay true for
    // good.
    if (FOpen && !FClosing) --ProcedureState().OpenWindows;
}

void TCalibrationWindow::SetCompactView()
{
    Memo->hide();
    lblName->hide();
    ProgressBar1->show();
    constexpr int kCompactHeight = 68;
    resize(kWidth, kCompactHeight);
    // The buttons are 30 high, so at 68 - 36 = 32 they end at 62, inside the compact window and
    // below the bar, which ends at 28.
    btnOK->move(btnOK->x(), kCompactHeight - 36);
    btnCancel->move(btnCancel->x(), kCompactHeight - 36);
    // Has to follow the resize, since the centring uses the window's current width and height.
    CenterOnMainWindow(this);
}

void TCalibrationWindow::AddLog(const QString& line) { Memo->appendPlainText(line); }

void TCalibrationWindow::AppendToLastLog(const QString& text)
{
    QTextDocument* d = Memo->document();
    if (d->isEmpty()) {
        AddLog(text);
        return;
    }
    // A cursor of its own adds the text at the end of the last line, so a selection or cursor
    // position of the user in the log is left alone.
    QTextCursor c(d->lastBlock());
    c.movePosition(QTextCursor::EndOfBlock);
    c.insertText(text);
}

void TCalibrationWindow::ClearLog() { Memo->clear(); }
QString TCalibrationWindow::LogText() const { return Memo->toPlainText(); }

// Also ends the compact view's use of the strip: the bar goes and the result label takes its
// place. After a failure OK is not enabled, so the buttons and the close box all lead to result 2.
void TCalibrationWindow::ShowFinish(bool success)
{
    ProgressBar1->hide();
    QFont f = lblName->font();
    f.setBold(true);
    lblName->setFont(f);
    lblName->show();
    lblName->setText(GetS(success ? QStringLiteral("CalibrationComplete") : QStringLiteral("CalibrationFailed")));
    lblName->setStyleSheet(success ? QStringLiteral("color: green") : QStringLiteral("color: red"));
    btnOK->setEnabled(success);
    if (success) btnOK->setFocus();
}

void TCalibrationWindow::OpenWindow(std::function<void(int)> Ended)
{
    FEnded = std::move(Ended);
    // A second call on an open window replaces the closing function but must not count the window
    // twice.
    if (!FOpen) ++ProcedureState().OpenWindows;
    FOpen = true;
    show();
}

void TCalibrationWindow::CloseWith(int result) { done(result); }

// Escape and the close box arrive here. QDialog would report 0 for them; 2 makes them equal to the
// Cancel button.
void TCalibrationWindow::reject() { done(2); }

void TCalibrationWindow::CloseWindow(int r)
{
    // Set before QDialog::done, whose signals may lead back into done or CloseNow; both return at
    // once when they see the flag, so the closing work runs once.
    FClosing = true;
    QDialog::done(r);
    hide();
    // The count drops before the closing work runs, so that work no longer sees this window as an
    // open procedure.
    if (FOpen) --ProcedureState().OpenWindows;
}

void TCalibrationWindow::done(int r)
{
    if (FClosing) return;
    CloseWindow(r);
    // The procedure's closing work runs outside the caller's stack (an
    // acquisition step or a button's click).
    auto ended = std::move(FEnded);
    // The posted function holds the closing work and the result by value and does not touch the
    // window, which may therefore be deleted before the event loop gets here.
    platform::PostToEventLoop(qApp, [ended, r] {
        if (ended) ended(r);
    });
}

void TCalibrationWindow::CloseNow(int result)
{
    if (FClosing) return;
    CloseWindow(result);
    // Moved to a local first, so the closing work may delete this window while it runs; no member
    // is used after the call.
    auto ended = std::move(FEnded);
    if (ended) ended(result);
}

// ---- flags and the queue --------------------------------------------------------------------------

// The flag lives with the acquisition's process flags, which the low-jitter
// characterization sets as well.
bool IsProcedureRunning() { return CalibrationProcedureRunning(); }
void SetProcedureRunning(bool value) { SetCalibrationProcedureRunning(value); }
// Counts windows and is independent of the flag above, so a caller that must wait for both has to
// ask both, as CalibrationRefreshStep does.
bool IsCalibrationProcedureRunning() { return ProcedureState().OpenWindows > 0; }

void QueueCalibrationLaunch(std::function<bool()> launch) { ProcedureState().Queue.push_back(std::move(launch)); }

namespace {
// An empty launch or one that returns false is dropped and the next one is tried. With launches
// returning false, true, true, the first is passed over, the second ends the loop, and the third
// waits for CalibrationProcedureEnded.
void RunNextQueued()
{
    while (!ProcedureState().Queue.empty()) {
        auto launch = std::move(ProcedureState().Queue.front());
        // Removed before it is called, because a launch may itself add to the queue, clear it or
        // end at once and come back into this function.
        ProcedureState().Queue.pop_front();
        if (launch && launch()) return;
    }
}
} // namespace

void StartQueuedCalibrations(bool stopOnFailure)
{
    // Stays in force for the whole chain, until the next start sets it again.
    ProcedureState().StopOnFailure = stopOnFailure;
    RunNextQueued();
}

void CalibrationProcedureEnded(bool success)
{
    // Clearing first makes the RunNextQueued below find nothing, which ends the chain.
    if (!success && ProcedureState().StopOnFailure) ProcedureState().Queue.clear();
    RunNextQueued();
}

void ClearCalibrationQueue() { ProcedureState().Queue.clear(); }
bool CalibrationQueueEmpty() { return ProcedureState().Queue.empty(); }

// ---- set-up helpers ---------------------------------------------------------------------------

uint8_t AllChannelsMask()
{
    uint8_t m = 0;
    // A last index of 3 gives 1 + 2 + 4 + 8 = 15, a last index of 1 gives 3. The bound of 4 holds
    // whatever the model reports.
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) m |= uint8_t(1u << c);
    return m;
}

void StopAndClearScreen()
{
    BreakAcquisition(true);
    CalSetRunControl(0);
    if (TScopeCRT* crt = ScopeCRT()) crt->ClearScreens();
}

void BlockSideMenuCommands(bool blocked)
{
    if (TAppleHandler* h = DisplayHandlers().SideMenu) h->SetExecCommandBlocked(blocked);
}

void ResetAnalysisForCalibration()
{
    SetMeasDisplayOffFromProgram();
    SetHistAxisOffFromProgram();
    SetMarkerTypeOffFromProgram();
    for (int f = 0; f < 4; ++f)
        if (TMathFunctionHandlers* m = MathHandlers(f)) SilentSet(m->On, 0);
    SetEyeMeasureOffFromProgram();
    MaskTestOnOffFromProgram(false);
}

void SelectCalibrationChannels(uint8_t channelMask, bool visible)
{
    // The chosen channels go on before the others go off. Mask 5 on a four-channel model switches
    // on 0 and 2 here, then switches off 1 and 3 below. With visible false a chosen channel is
    // acquired without being displayed.
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
        if (channelMask & (1u << c)) {
            SetChannelDisplay(c, visible);
            SetChannelAcqOnlySetting(c, true);
        }
    }
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
        if (channelMask & (1u << c)) continue;
        SetChannelDisplay(c, false);
        SetChannelAcqOnlySetting(c, false);
    }
}

void SetCalibrationParams(bool visible, uint8_t channelMask, int samplingMode, int32_t recordLength, double scale,
                          double resolution, bool vectors, double offset12, double offset34)
{
    // Channels outside the mask are switched off here and keep their scale, offset and style,
    // since the loop below skips them.
    SelectCalibrationChannels(channelMask, visible);
    const TDisplayHandlers& d = DisplayHandlers();
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
        if (!(channelMask & (1u << c))) continue;
        SetChannelScale(c, scale);
        SetChannelOffset(c, c < 2 ? offset12 : offset34);
        SetChannelPosition(c, 0);
        SilentSet(d.PersistTime[size_t(c)], 0.5);
        // Vectors and persistence exclude each other: vectors gives Persistence 0 and Style 1,
        // otherwise Persistence 1 and Style 0.
        SilentSet(d.Persistence[size_t(c)], vectors ? 0 : 1);
        SilentSet(d.Style[size_t(c)], vectors ? 1 : 0);
        SilentSet(d.Dot3x3, 0);
    }
    // A refused timebase is noted for the diagnostic trace only; the
    // calibration goes on with what the timebase took.
    SetTBModeLenResolution(samplingMode, recordLength, resolution);
}

void RequestSingleAcquisition() { CalSetRunControl(1); }

void SetTriggerStyle(int style)
{
    // True means that the command took the value; the direct write and the send are for the other
    // case. The trigger setters below follow the same pattern.
    if (SetTrigStyleSetting(style)) return;
    SetTrigBasicStyle(TTrigBasicStyle(style));
    SendTrigStyle(uint8_t(style));
}

void SetTriggerIntClkPeriod(double seconds)
{
    if (SetTrigIntClkPeriodSetting(seconds)) return;
    SendTrigIntClkPeriod(0, seconds);
}

void SetTriggerSourceLevel(int input, double volts)
{
    if (!SetTrigSourceSetting(input)) {
        // Input 4 has number 5 as a hardware source, while the level and the send calls keep using
        // 4. Inputs 0 to 3 are the same in both.
        SetTrigHardwareSource(input == 4 ? 5 : input);
        SendTrigSourceChannel(input);
    }
    if (!SetTrigLevelSetting(input, volts)) {
        SetTrigLevel(input, volts);
        SendTrigLevel(input, volts);
    }
}

TTriggerSnapshot SaveTriggerState()
{
    TTriggerSnapshot s;
    s.Style = int(GetTrigBasicStyle());
    // Kept in hardware numbering, so RestoreTriggerState can pass it back without the 4 to 5
    // mapping.
    s.Source = GetTrigHardwareSource();
    for (int i = 0; i < 5; ++i) {
        s.Level[i] = GetTrigLevel(i);
        s.Slope[i] = GetTrigSlope(i);
    }
    s.IntClkPeriod = DemoMirrors().IntClkPeriod;
    s.Holdoff = GetHoldoffTimeSec();
    return s;
}

void RestoreTriggerState(const TTriggerSnapshot& s)
{
    if (TrigStyleIsSetting()) return;
    SetTrigBasicStyle(TTrigBasicStyle(s.Style));
    SendTrigStyle(uint8_t(s.Style));
    SetTrigHardwareSource(s.Source);
    for (int i = 0; i < 5; ++i) {
        SetTrigLevel(i, s.Level[i]);
        SetTrigSlope(i, s.Slope[i]);
    }
    SendTrigIntClkPeriod(0, s.IntClkPeriod);
    // Holdoff is tested on its own, because it may belong to a setting even when the trigger style
    // does not.
    if (!HoldoffTimeIsSetting()) SetHoldoffTime(s.Holdoff);
}

// Puts the trigger into a full known state: style 0, then source, slope 0 and level for the input.
// Each of them falls back to the direct write separately.
void SetTriggerLevelOf(int input, double volts)
{
    SetTriggerStyle(0);
    if (!SetTrigSourceSetting(input)) {
        SetTrigHardwareSource(input == 4 ? 5 : input);
        SendTrigSourceChannel(input);
    }
    if (!SetTrigSlopeSetting(input, 0)) {
        SetTrigSlope(input, 0);
        SendTrigSlope(input, 0);
    }
    if (!SetTrigLevelSetting(input, volts)) {
        SetTrigLevel(input, volts);
        SendTrigLevel(input, volts);
    }
}

void SetChannelCalibrator(int channel, double volts)
{
    if (!SetCalibratorVoltSetting(channel, volts))
        SendCalibratorVoltage(channel, volts);
}

void SetAllCalibrators(double volts)
{
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) SetChannelCalibrator(c, volts);
}

void SetChannelTopTextsVisible(bool visible)
{
    if (CalibrationHost().SetChannelTopTextsVisible) CalibrationHost().SetChannelTopTextsVisible(visible);
}

QWidget* CalibrationOwnerWindow()
{
    // Without a main window the result is null, and the two placing functions below then leave the
    // window where it is.
    if (CalibrationHost().MainWindow) return CalibrationHost().MainWindow();
    return nullptr;
}

void PlaceRelativeToMainWindow(QWidget* w, int dx, int dy)
{
    if (QWidget* m = CalibrationOwnerWindow()) w->move(m->geometry().topLeft() + QPoint(dx, dy));
}

void CenterOnMainWindow(QWidget* w)
{
    // For a main window centred at (800, 500) and a compact window of 420 by 68, the top-left
    // corner becomes (590, 466).
    if (QWidget* m = CalibrationOwnerWindow())
        w->move(m->geometry().center() - QPoint(w->width() / 2, w->height() / 2));
}
