#pragma once
// The instruments the program can serve (USB, the configured LAN addresses,
// the demo instrument), the choice of the start-up instrument, the connection
// sequence with its signature check and resynchronisation, the lock that keeps
// a second program process off a hardware instrument, the retry dialogs with
// their fall-back to the demo instrument, the switch to another instrument at
// run time and the "INSTR:" remote commands.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QPushButton;

// One instrument: INTF is "USB", "LAN", "Demo" or "AutoDetect"; Addr the IPv4
// address for "LAN", else empty.
struct TInstrument {
    QString INTF;
    QString Addr;
};

// "LAN_IP=" and the address for LAN, else the interface text.
QString InstrumentToText(const TInstrument& instrument);
// Case-sensitive: "USB", a text beginning with "LAN" (address from the 8th
// character on, its first run of dots and digits), "AutoDetect", anything else
// Demo. A LAN text without an IPv4 address is an internal error.
TInstrument TextToInstrument(const QString& text);
// The same, but a LAN text without an IPv4 address gives false.
bool TryTextToInstrument(const QString& text, TInstrument& instrument);
bool IsSameInstrument(const TInstrument& a, const TInstrument& b);
// "USB", "AutoDetect" or "LAN".
bool IsHardwareInstrument(const TInstrument& instrument);

// ---- the list and the current instrument ----------------------------------------
// Builds the list (USB, one LAN entry per configured address, Demo) and
// chooses the start-up instrument: the command line, else Shift (USB), else
// the configuration file's start-up instrument.
void BuildInstrumentList();
const std::vector<TInstrument>& InstrumentList();
TInstrument CurrentInstrument();
void SetCurrentInstrument(const TInstrument& instrument);
// Instrument text, "_" and the model name; names the per-instrument setups.
QString GetInstrumentWithModelName();

// ---- connection ------------------------------------------------------------------------
// Result codes of one connection run.
enum : int {
    kConnectOk = 0,
    kConnectBusy = 1,       // another process holds the instrument
    kConnectLanBusy = 2,    // the LAN instrument kept silent (busy dialog shown)
    kConnectFailed = 3,
    kConnectNotTried = 4,
};
// Modal results of the retry dialogs.
enum : int { kRetryAgain = 6, kRetryDemo = 7, kRetryExit = 3 };

// Connects, with dialogs and the demo fall-back (none when quiet). At run time
// the work with the old instrument stops first and starts again afterwards.
// False only when the user chose Exit or the abort flag was set.
bool SelectAndConnectInstrument(bool atStartup, const TInstrument& instrument);
// The start of the program: builds the list and connects the start-up
// instrument. The waits of the connection serve pending events; a remote call
// that comes meanwhile is held, unanswered, until the start has finished.
bool ConnectStartupInstrument();
bool ConnectWithRetries(const TInstrument& instrument, bool quiet);
int ConnectFirstAvailable(const TInstrument& choice, bool quiet);
int TryConnectInstrument(const TInstrument& candidate, bool quiet);
// Opens the link and checks the instrument: 0, 2 or 3.
int ConnectInstrument(bool usb, const QString& address);
int AskConnectionRetry(int attempt, const TInstrument& choice);
// The result of the first attempt of the last connection run.
int FirstAttemptResult();
// The answers the instrument's signature query may give.
bool IsAcceptedConnectSignature(const QString& signature);

// The retry dialog of an attempt (1: continue/demo/exit, 2: check list,
// 3 and later: exit only). Retry buttons are enabled only for hardware. A
// non-empty cause (the USB permission hint) is shown under the texts.
class TConnectionRetryDialog : public QDialog {
public:
    TConnectionRetryDialog(int attempt, bool hardware, QWidget* parent = nullptr, const QString& cause = QString());
    QStringList LabelTexts() const;
    QStringList ButtonTexts() const;
    std::vector<QLabel*> Labels;
    std::vector<QPushButton*> Buttons;
    std::vector<int> Results;  // the modal result of each button

private:
    QLabel* FCause = nullptr;
};

// ---- one process per hardware instrument -----------------------------------------------
QString GetInstrumentMutexName(const TInstrument& instrument);
// The lock file of the instrument (runtime folder).
QString InstrumentLockFileName(const TInstrument& instrument);
// Some process (this one included) holds the instrument.
bool IsInstrumentInUse(const TInstrument& instrument);
// False when another process took the instrument meanwhile.
bool LockInstrument(const TInstrument& instrument);
void UnlockInstrument();
bool InstrumentLocked();

// ---- remote commands and the GUI-ready state --------------------------------------------
// Registers "INSTR:List:Count", "INSTR:List:Unit", "INSTR:Current:Get",
// "INSTR:Current:Set" and "INSTR:GUIReady"; does nothing when they exist.
void RegisterInstrumentCommands();
void SetGuiReady(bool ready);
bool GuiReady();
// The main window's calibration-check timer follows the GUI-ready state.
using TGuiReadyProc = void (*)(bool ready);
void SetGuiReadyTimerProc(TGuiReadyProc proc);
// Started for a remote client: no dialog may appear.
bool IsStartedAsAutomationServer();

// Forgets the list and releases the instrument lock (end of the program, tests).
void FinalizeInstrumentConnection();
