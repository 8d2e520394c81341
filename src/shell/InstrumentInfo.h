#pragma once
// The "Instrument Info" window: the identity of the current instrument
// (model, functionality, options, manufacturing year, serial number, FPGA,
// firmware and program versions, interface) and its internal temperature in
// °C, refreshed every 300 ms; the information file with the adjustment and
// calibration coefficients; the demo instrument's model choice; and the
// "GetInfo" query that gives remote clients the same identity items.
#include <QString>
#include <QStringList>

#include "framework/LanguageForm.h"
#include "instrument/FirmwareVersions.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

// Version numbers joined with "." up to the first negative one (at most
// four); from Kind 2 on the date follows as "  (2008, Jan 20)".
QString FormatSWVersion(const TSHW_Ver& Ver, int Kind);
// "Clock Data Recovery", "PTB", both joined by " + ", or "-".
QString GetOptionsText();
// "LAN  (IP = <address>)", "Instrument not connected" for the demo, else the
// interface name.
QString GetCurrentInterfaceText();
// The manufacturing year, never before 2007.
int ManufacturingYear();
// The program's own version record.
TSHW_Ver ProgramVersion();

// The answer of "GetInfo? <argument>" (the header included when it is on).
QString GetInfoAnswer(const QString& Argument);
// Registers "GetInfo" (the last step of the command-tree build).
void RegisterInfoQuery();

// The information file: UTF-8 text with CR LF line ends, written beside the
// target and renamed over it. False, after the message box, on failure.
bool WriteInstrumentInfoFile(const QString& FileName);
// The lines of the file, without line ends.
QStringList InstrumentInfoFileLines();

class TSysInfoFrm : public TLanguageForm {
public:
    explicit TSysInfoFrm(QWidget* Owner = nullptr);
    ~TSysInfoFrm() override;

    // Refreshes the open window (after a reconnection); nothing without one.
    static void UpdateInfo();
    // The showing procedure: every identity item and the temperature.
    void FormShow();
    void RefreshTemperature();
    // "Save Info File": warns first while calibration changes are unstored
    // (the file reads every copy back), chooses the file and writes it; true
    // when written.
    bool SaveInfoFile();
    // "Change Model": the demo instrument's model choice.
    void ChangeModel();

    QGroupBox* gbIdentity = nullptr;
    QLabel* lblModel = nullptr;
    QLabel* lblFunctionality = nullptr;
    QLabel* lblOption = nullptr;
    QLabel* lblYear = nullptr;
    QLabel* lbSerialNumber = nullptr;
    QLabel* lbFPGA_FWVersion = nullptr;
    QLabel* lbFWVersion = nullptr;
    QLabel* lbShellSWVersion = nullptr;
    QLabel* lblCurrentInterface = nullptr;
    QLabel* lblVectorUnit = nullptr;  // the vector level the program's kernels run at
    QPushButton* btnChangeModel = nullptr;
    QLabel* lblTemperature = nullptr;
    QLabel* pnTB_Temperature = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnSaveInfoFile = nullptr;
    QGroupBox* gbProduction = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool FShortened = false;
};

// The open information window, or null.
TSysInfoFrm* SysInfoFrm();
// Creates the window, shows it modally over the owner and frees it.
void ShowInstrumentInfoDlg(QWidget* Owner);
// The folder the info file was last saved in, kept in an ini file of the
// temporary folder.
QString InfoFileDirIniName();
