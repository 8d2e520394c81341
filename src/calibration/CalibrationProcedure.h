#pragma once
// What the calibration procedures share: their window (a modal window that
// never blocks its caller: the procedure is advanced by one step per
// completed acquisition from the acquisition hand-over, and its end runs the
// procedure's closing work from the event loop), the queue that runs several
// procedures one after another, the procedure-running flag, and the set-up
// helpers that put channels, display and timebase into a calibration state.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class TApplePassiveBtn;

class TCalibrationWindow : public QDialog {
public:
    // formName and logName are the names by which the language file knows
    // the window and its log; an empty form name leaves the window untranslated.
    TCalibrationWindow(const QString& caption, const char* formName = nullptr, const char* logName = nullptr,
                       QWidget* parent = nullptr);
    ~TCalibrationWindow() override;

    QLabel* lblName = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TApplePassiveBtn* btnOK = nullptr;
    TApplePassiveBtn* btnCancel = nullptr;

    // Progress bar shown, log and label hidden, client height 68, centred on
    // the main window.
    void SetCompactView();
    void AddLog(const QString& line);
    void AppendToLastLog(const QString& text);
    void ClearLog();
    QString LogText() const;
    // The end: label in bold, green "Calibration complete!" or red
    // "Calibration failed", OK enabled on success.
    void ShowFinish(bool success);
    // Opens the window without waiting; Ended runs from the event loop once
    // the window closed, with its result (2 for the close box).
    void OpenWindow(std::function<void(int)> Ended);
    // Closes with a result (once).
    void CloseWith(int result);
    // Closes and runs the closing work before returning.
    void CloseNow(int result);
    bool Closing() const { return FClosing; }

protected:
    void reject() override;
    void done(int r) override;

private:
    void CloseWindow(int r);
    std::function<void(int)> FEnded;
    bool FClosing = false;
    bool FOpen = false;
};

// The main window's procedure-running flag: a calibration or another modal
// procedure is open; the calibration schedule waits meanwhile.
bool IsProcedureRunning();
void SetProcedureRunning(bool value);
// Some calibration procedure (time base, channels, ADC) has its window open.
bool IsCalibrationProcedureRunning();

// Procedures run one after another: Next starts the next queued launch when
// the running one ended. A launch returns false when it did not start (the
// queue then goes on). StopOnFailure: a failed procedure clears the queue.
void QueueCalibrationLaunch(std::function<bool()> launch);
void StartQueuedCalibrations(bool stopOnFailure);
void CalibrationProcedureEnded(bool success);
void ClearCalibrationQueue();
bool CalibrationQueueEmpty();

// ---- set-up helpers ------------------------------------------------------------------
// Breaks the acquisition (counter reset), run control Stop, screens cleared.
void StopAndClearScreen();
// "Displ:SideMenu" refuses commands (blocked) while a procedure owns the screen.
void BlockSideMenuCommands(bool blocked);
// Measurements, histogram, markers, functions, eye and mask test off.
void ResetAnalysisForCalibration();
// Channels of the mask (bit n = channel n+1) displayed as Visible and
// acquired; the others off.
void SelectCalibrationChannels(uint8_t channelMask, bool visible);
void SetCalibrationParams(bool visible, uint8_t channelMask, int samplingMode, int32_t recordLength, double scale,
                          double resolution, bool vectors, double offset12, double offset34);
// The calibration windows show a progress bar instead of their log.
inline bool IsCompactCalibrationView() { return true; }
// The mask of the channels the model has.
uint8_t AllChannelsMask();
// A single acquisition (run control Single).
void RequestSingleAcquisition();
// A trigger setting by its command when it exists, else straight to the
// acquisition's value (and the demo).
void SetTriggerStyle(int style);
void SetTriggerIntClkPeriod(double seconds);
void SetTriggerLevelOf(int input, double volts);
// Source and level only (the style stays).
void SetTriggerSourceLevel(int input, double volts);
// Trigger and holdoff settings the procedures change. While the trigger
// commands exist the undo group restores them; without them the procedure
// puts the saved values back itself.
struct TTriggerSnapshot {
    int Style = 0;
    int Source = 0;
    double Level[5] = {};
    int Slope[5] = {};
    double IntClkPeriod = 0;
    double Holdoff = 0;
};
TTriggerSnapshot SaveTriggerState();
void RestoreTriggerState(const TTriggerSnapshot& s);
// Channel calibrator voltage ("SHADOW:Ch<n>:CalVolt").
void SetChannelCalibrator(int channel, double volts);
void SetAllCalibrators(double volts);
// The channel top texts shown or hidden (main window).
void SetChannelTopTextsVisible(bool visible);
// Frees the windows kept between runs and the schedule timer.
void FinalizeCalibrationWindows();
// Places a window relative to the main window's top-left corner.
void PlaceRelativeToMainWindow(QWidget* w, int dx, int dy);
void CenterOnMainWindow(QWidget* w);
QWidget* CalibrationOwnerWindow();
