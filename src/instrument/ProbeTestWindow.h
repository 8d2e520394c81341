#pragma once
// A service window for the front-panel accessory: device type and unique
// identifier, the eight sense codes once or as a series of readings with
// statistics, the alarm status, alarm windows armed from the current codes and
// the input power. Everything it shows goes into one memo that can be copied.
#include <QDialog>
#include <array>
#include <cstdint>

#include "common/Statistics.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TfrmTestProbe : public QDialog {
public:
    // Readings of one series.
    static constexpr int kSeriesLength = 40;

    explicit TfrmTestProbe(QWidget* parent = nullptr);
    ~TfrmTestProbe() override;

    void btnClearClick();
    void btnStartNNNClick();
    void btnADC_CodesClick();
    void btnGetAlarmClick();
    void btnSetFramesClick();
    void btnCopyClick();
    void cbPlus12VClick();
    void Timer3Timer();

    // Adds text as lines of the memo (its CR LF pairs end lines).
    void AddToMemo(const QString& text);
    QString MemoText() const;
    int FN = 0;

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnStartNNN = nullptr;
    QPushButton* btnADC_Codes = nullptr;
    QPushButton* btnGetAlarm = nullptr;
    QPushButton* btnSetFrames = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnExit = nullptr;
    QCheckBox* cbPlus12V = nullptr;
    QTimer* Timer3 = nullptr;
    std::array<TStat, 8> Sts;

private:
    void FormCreate();
    void FormDestroy();
    void StatisticsReport();
};

// The last code of each channel read by "ADC Codes" (channel order).
std::array<uint16_t, 4> ProbeTestChannelCodes();
// The "+12 V" choice, kept for the program's life.
bool ProbeTestPlus12V();
// Back to the start-up state (tests).
void ResetProbeTestState();

// Opens the window modally with the run stopped, and restores the run control
// once it is closed.
void ShowTestProbeForm(QWidget* owner = nullptr);
// The open window, or null.
TfrmTestProbe* TestProbeForm();
