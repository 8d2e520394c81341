#pragma once
// What the calibration windows and procedures need of the program above
// them (the main window, the run control, undo, the service pages). The
// application fills every entry at start-up, and the start-up check of empty
// slots names one left null; the calibration still does without a null
// entry (it then skips the step that entry serves).
//
// Also the way the calibration reaches its instrument: a USB or LAN
// instrument over the wire, the demo instrument through its own answers.
#include <QString>
#include <cstdint>

class QWidget;

struct TCalibrationHost {
    // The main window (owner and placement of the calibration windows).
    QWidget* (*MainWindow)() = nullptr;
    // The main window is the active window.
    bool (*MainWindowActive)() = nullptr;
    // Shows or hides the channel zones of the top text.
    void (*SetChannelTopTextsVisible)(bool visible) = nullptr;
    // The main menu's "Adjustment" item is checked (full time-base procedure).
    bool (*AdjustmentMenuChecked)() = nullptr;
    // The Adjustment page is shown in a side-menu slot.
    bool (*AdjustmentPageShown)() = nullptr;
    // Access to the service pages was granted for this run.
    bool (*AdjustmentAccessGranted)() = nullptr;
    // Lets the Adjustment page re-target its controls.
    void (*RetargetAdjustmentPage)() = nullptr;
    // The run control through its command ("*RunControl": 0 Stop, 1 Single, 2 Run).
    void (*SetRunControl)(int value) = nullptr;
    // The screens are copied to their windows again.
    void (*RefreshScreens)() = nullptr;
    // A language change asked for by "Shadow:Lang".
    void (*ChangeLanguage)(int index) = nullptr;
    // Names of the installed languages (empty when there is no language file).
    int (*LanguageCount)() = nullptr;
    QString (*LanguageName)(int index) = nullptr;
    int (*CurrentLanguage)() = nullptr;
};
TCalibrationHost& CalibrationHost();

// ---- the instrument of the calibration ---------------------------------------------
// A USB or LAN instrument, or the demo instrument: the calibrations run.
bool CalibrationInstrumentPresent();
// The demo instrument stands in for the hardware.
bool IsDemoCalibrationTarget();
// One command line without answer, and one with an answer line.
void CalSendCommand(const QString& line);
QString CalQueryLine(const QString& line);
// "<path>?" as an integer answer (0 without an instrument, -2147483647 for a
// bad answer); "<path>? <arg>" likewise.
int32_t CalQueryInt(const QString& path);
int32_t CalQueryIntWithArg(const QString& path, int32_t arg);
bool CalQueryOnOff(const QString& path);
void CalSendOnOff(const QString& path, bool on);
// The ADC branch report of a channel 0..3.
QString CalQueryDebugInfo(int channel);
// The trigger comparator output of an input 0..4 at the level just set.
int CalQueryTrigComparator(int input, double level);
// The demo instrument's connectors are free while a procedure owns the inputs.
void CalSetInputsFree(bool free);
// Sets the run control through its command when the program has one.
void CalSetRunControl(int value);
