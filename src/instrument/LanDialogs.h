#pragma once
// The three dialogs that edit the network configuration: the common LAN
// settings (zone, mask, gateway), the scan of the zone for instruments, and
// the change of instrument (switch now, start-up instrument, desktop shortcut).
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTcpSocket;
class QTimer;

// ---- common LAN settings --------------------------------------------------------------
class TfrmCommonLanSettings : public QDialog {
public:
    enum { mrOkResult = 1, mrCancelResult = 2 };
    explicit TfrmCommonLanSettings(QWidget* parent = nullptr);

    // Colours every address field (white valid, light red not) and enables
    // "OK" only while all are valid.
    void CheckFields();
    // Checks the zone against the mask; shows what is wrong and gives false.
    bool SettingsAllowed();
    // Stores the zone (the addresses in ascending order).
    void StoreSettings();

    QComboBox* cbSubnetMask = nullptr;
    QLineEdit* edFirstIP = nullptr;
    QLineEdit* edLastIP = nullptr;
    QLineEdit* edGateway = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OkClicked();
    int FStoredMaskIndex = -1;
    bool FShownOnce = false;
};

// ---- LAN scan -------------------------------------------------------------------------------
class TfrmScanLAN_Instrs : public QDialog {
public:
    enum { mrOkResult = 1, mrCancelResult = 2 };
    // Probes run at once at most; the rest start as these finish.
    static constexpr int kMaxOpenProbes = 200;

    explicit TfrmScanLAN_Instrs(QWidget* parent = nullptr);
    ~TfrmScanLAN_Instrs() override;

    // Starts probing the zone; false (with the message, and the dialog closing)
    // when the zone's addresses do not parse.
    bool StartScan();
    // Ends the scan by the user's choice.
    void TerminateScan();
    bool Scanning() const { return FScanning; }
    int Checked() const { return FChecked; }
    int Found() const { return FFound; }
    int Total() const { return FTotal; }
    QStringList ListedAddresses() const;
    // The elapsed-time line as the timer shows it.
    QString TimeText() const;

    QListWidget* lbInstruments = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblScanning = nullptr;
    QLabel* lblHint1 = nullptr;
    QLabel* lblHint2 = nullptr;
    QLabel* lblTime = nullptr;
    QPushButton* btnTerminate = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* tmElapsed = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartMoreProbes();
    void ProbeDone(QTcpSocket* socket, bool found);
    void CountChanged();
    void EndScan(bool byUser);
    void AbortProbes();

    bool FShownOnce = false;
    bool FScanning = false;
    bool FStartingProbes = false;
    uint32_t FFirst = 0;
    int FTotal = 0;
    int FNext = 0;  // offset of the next address to probe
    int FChecked = 0;
    int FFound = 0;
    QString FSkipAddress;  // served by this process already
    bool FSkip = false;    // ... and inside the zone
    uint32_t FSkipValue = 0;
    std::vector<QTcpSocket*> FProbes;
    QElapsedTimer FSince;
};

// ---- change of instrument ------------------------------------------------------------
class TfrmChangeInstruments : public QDialog {
public:
    enum { mrSwitchNow = 1, mrCancelResult = 2, mrSetAsStartup = -5, mrCreateShortcut = -55 };
    explicit TfrmChangeInstruments(QWidget* parent = nullptr);

    // Makes the list entry the chosen instrument.
    void ChooseEntry(int row);
    QString ChosenInstrument() const { return FChosen; }

    QListWidget* lbInstruments = nullptr;
    QLabel* lblCurrentValue = nullptr;
    QLabel* lblStartupValue = nullptr;
    QLabel* lblChosenValue = nullptr;
    QPushButton* btnSwitchNow = nullptr;
    QPushButton* btnSetAsStartup = nullptr;
    QPushButton* btnCreateShortcut = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString FCurrent;
    QString FStartup;
    QString FChosen;
};

// Who knows the current instrument's text and who switches to another one;
// installed by the instrument connection code. Without them the text comes
// from the current interface ("LAN_IP=" and the address for LAN) and a
// switch does nothing.
using TCurrentInstrumentTextProc = QString (*)();
using TSwitchInstrumentProc = bool (*)(const QString& instrumentText);
void SetCurrentInstrumentTextProc(TCurrentInstrumentTextProc proc);
void SetSwitchInstrumentProc(TSwitchInstrumentProc proc);
QString CurrentInstrumentText();

// Shows a dialog modally and carries out its result.
void ShowCommonLanSettingsDialog(QWidget* parent = nullptr);
void ShowScanLanInstrumentsDialog(QWidget* parent = nullptr);
// The result of the switch; true when nothing was switched.
bool ShowChangeInstrumentDialog(QWidget* parent = nullptr);
// Carries out a closed change-instrument dialog's result.
bool ApplyChangeInstrumentResult(int result, const QString& chosen);

// A desktop entry that starts the program with the instrument's text as its
// argument. The folder defaults to the user's desktop. Reports the outcome by
// message ("ShortcutWasCreatedSuccessfully" / "ErrorCreatingShortcut").
bool CreateInstrumentShortcut(const QString& instrument, const QString& folder = QString());
// The file name of that entry (no '/' in it).
QString InstrumentShortcutFileName(const QString& instrument);
