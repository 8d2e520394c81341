/*
 * Decides which instrument the program talks to and carries a connection from the stored choice to
 * a checked link. SelectAndConnectInstrument ends the old work, releases the lock and calls
 * ConnectWithRetries, which goes down through ConnectFirstAvailable and TryConnectInstrument to
 * ConnectInstrument; the result code comes back up and decides between a retry, the demo
 * instrument and giving up. The functions share one TConnectionState, reached through
 * Connection(). At most one instrument lock is held, so the old one must be released before the
 * next is taken. The remote commands and the dialogs' switch callback enter through the same
 * SelectAndConnectInstrument.
 */
#include "instrument/InstrumentConnection.h"
#include "framework/TreeLookup.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <memory>

#include "waveforms/AcquisitionState.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/AcquisitionHooks.h"
#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanConfig.h"
#include "instrument/LanDialogs.h"
#include "instrument/LanTransport.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "instrument/UsbTransport.h"
#include "platform/Errors.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"
#include "platform/UserPaths.h"

namespace {

// Our own prefix of the per-instrument lock names.
const QString kLockPrefix = QStringLiteral("{5C2E83A1-7D44-4F0B-9E61-K4INSTRLOCK}");
// An answer line made of just this character means that no answer came; ConnectInstrument tests
// for it after the signature query.
const QChar kPilcrow(0x00B6);

// The state behind the free functions below. Lock is set only while this process holds a hardware
// instrument, and Current names the instrument last chosen or connected, Demo until then.
struct TConnectionState {
    std::vector<TInstrument> List;
    TInstrument Current{QStringLiteral("Demo"), QString()};
    std::unique_ptr<QLockFile> Lock;
    // Result of the first pass of ConnectWithRetries. It is kept apart because a later pass with
    // the demo instrument succeeds and would hide that the instrument asked for was not reached.
    int FirstAttempt = kConnectNotTried;
    bool GuiReady = false;
    TOnOffAppleHandler* GuiReadyHandler = nullptr;
    TGuiReadyProc GuiReadyProc = nullptr;
};

// Built on the first call, so it does not depend on the order in which static objects of other
// files are initialised.
TConnectionState& Connection()
{
    static TConnectionState s;
    return s;
}

TInstrument MakeInstrument(const char* intf, const QString& addr = QString())
{
    return TInstrument{QString::fromLatin1(intf), addr};
}

TInstrument DemoInstrument() { return MakeInstrument("Demo"); }

void SplashText(const QString& text) { SetSplashStatusHook(text); }

// Ends the work with the instrument in use before another is connected: the
// run stops, the start phase begins again and the acquisition steps rest
// until the next instrument is started.
void StopWorkWithCurrentUnit()
{
    // The acquisition is broken off first, while the link still exists; SelectAndConnectInstrument
    // drops the links only after this function has returned.
    BreakAcquisitionHook(true);
    // Undo steps belong to the instrument they were made on.
    InitializeUndoBuffer();
    UndoBuffer->SetEnabled(false);
    SetStoppingUnit(true);
    // Clears the stopping flag even when a call below leaves by an exception. On the normal path
    // the flag is already cleared before SetUnitRunning, and the guard merely repeats it.
    struct TEnd {
        ~TEnd() { SetStoppingUnit(false); }
    } end;
    SetTopRunControlHook(0);
    SetStoppingUnit(false);
    SetForceChangeActionsFlag(true);
    SetUnitRunning(false);
}

// Gives up the links of a failed attempt.
void DropLinks()
{
    // Both kinds are closed without asking which one was in use, so callers need not know how the
    // failed attempt was made.
    CloseUsbLink();
    FreeLanConnection();
}

QString CurrentTextForDialogs() { return InstrumentToText(Connection().Current); }

// Handed to the dialogs by BuildInstrumentList. A text without a usable address is refused before
// anything is stopped, so the present connection stays as it is. True can also mean that the user
// settled for the demo instrument.
bool SwitchToInstrumentText(const QString& text)
{
    TInstrument target;
    if (!TryTextToInstrument(text, target)) {
        platform::Dialogs().MessageDlg(QStringLiteral("IP not found"), platform::TMsgDlgType::mtError, platform::mbOK);
        return false;
    }
    return SelectAndConnectInstrument(false, target);
}

// Accepts 0 up to the list size less one. With USB, one LAN address and Demo in the list, 0 to 2
// pass, while 3, -1 and a text that is no number are refused.
bool ParseListIndex(const QString& argument, int& index)
{
    bool ok = false;
    index = argument.trimmed().toInt(&ok);
    return ok && index >= 0 && index < int(Connection().List.size());
}

QString ListCountFunction(TAppleHandler*, const QString&, bool Querry, int)
{
    if (!Querry) return QString();
    return QLatin1Char(' ') + QString::number(Connection().List.size());
}

// The error answer begins with a blank and repeats the argument; the instrument text itself comes
// without a leading blank.
QString ListUnitFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    if (!Querry) return QString();
    int index = 0;
    if (!ParseListIndex(ins, index)) return QStringLiteral(" BAD PARAMETER ") + ins;
    return InstrumentToText(Connection().List[size_t(index)]);
}

QString CurrentGetFunction(TAppleHandler*, const QString&, bool Querry, int)
{
    if (!Querry) return QString();
    return InstrumentToText(Connection().Current);
}

// Switches by list index and answers how the first attempt went. An instrument that could not be
// had is replaced by the previous one, so a failed command does not leave the program on the demo
// fall-back if the previous one can be connected again.
QString CurrentSetFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    int index = 0;
    if (!ParseListIndex(ins, index))
        return Querry ? QStringLiteral(" BAD SPECIFIER OF THE INSTRUMENT \"") + ins + QLatin1Char('"') : QString();
    const TInstrument target = Connection().List[size_t(index)];
    // The instrument already in use counts as success without a reconnect, so its run is not
    // interrupted.
    if (IsSameInstrument(target, Connection().Current)) return Querry ? QStringLiteral(" OK") : QString();
    // A copy taken before the switch, because a successful connection, the demo fall-back
    // included, overwrites Connection().Current.
    const TInstrument previous = Connection().Current;
    SelectAndConnectInstrument(false, target);
    const int first = Connection().FirstAttempt;
    // The instrument asked for could not be had: back to the one in use.
    if (first != kConnectOk) {
        SelectAndConnectInstrument(false, previous);
        // Connecting the previous instrument has stored its own first result; the one of the
        // instrument asked for is put back, so that FirstAttemptResult still tells about the
        // command.
        Connection().FirstAttempt = first;
    }
    if (!Querry) return QString();
    if (first == kConnectOk) return QStringLiteral(" OK");
    if (first == kConnectBusy) return QStringLiteral(" BUSY");
    // A silent LAN instrument (kConnectLanBusy) and a failed connection are both reported this
    // way; BUSY is kept for an instrument locked by another process.
    return QStringLiteral(" NOT DETECTED");
}

// Every process must arrive at the same folder, or their lock files would not meet. The temporary
// folder serves where the system names no runtime folder.
QString RuntimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return platform::ReachableUserPath(dir);
}

// Only prepares the lock object; nothing is held until the caller's tryLock succeeds.
std::unique_ptr<QLockFile> MakeLock(const TInstrument& instrument)
{
    auto lock = std::make_unique<QLockFile>(InstrumentLockFileName(instrument));
    // A lock is held for the whole life of a process: only a dead owner makes it stale.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

// ---- instruments as text -------------------------------------------------------------

QString InstrumentToText(const TInstrument& instrument)
{
    if (instrument.INTF == QLatin1String("LAN")) return QStringLiteral("LAN_IP=") + instrument.Addr;
    return instrument.INTF;
}

// On false the caller's instrument is left unchanged. BuildInstrumentList and
// SwitchToInstrumentText use this form because their text comes from outside and may be wrong.
bool TryTextToInstrument(const QString& text, TInstrument& instrument)
{
    if (text == QLatin1String("USB")) {
        instrument = MakeInstrument("USB");
        return true;
    }
    if (text.startsWith(QLatin1String("LAN"))) {
        // Skips the seven characters of "LAN_IP=". Only "LAN" has been checked, so a shorter text
        // simply leaves nothing here and is refused below.
        const QString rest = text.mid(7);
        auto inRun = [](QChar c) { return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); };
        qsizetype i = 0;
        while (i < rest.size() && !inRun(rest[i])) ++i;
        qsizetype j = i;
        while (j < rest.size() && inRun(rest[j])) ++j;
        const QString address = rest.mid(i, j - i);
        bool ok = false;
        TTcpIpProperty ip;
        // An empty run is not converted at all: ok stays false and the text is refused.
        if (!address.isEmpty()) IPv4TextToBytes(address, ok, ip);
        if (!ok) return false;
        instrument = MakeInstrument("LAN", address);
        return true;
    }
    if (text == QLatin1String("AutoDetect")) {
        instrument = MakeInstrument("AutoDetect");
        return true;
    }
    // Any other text, the empty one included, means Demo and counts as success.
    instrument = DemoInstrument();
    return true;
}

TInstrument TextToInstrument(const QString& text)
{
    TInstrument instrument;
    if (!TryTextToInstrument(text, instrument)) KASSERT_FAIL(QStringLiteral("IP not found"));
    return instrument;
}

// The address matters only between two LAN instruments; for the other kinds the interface text
// alone decides.
bool IsSameInstrument(const TInstrument& a, const TInstrument& b)
{
    if (a.INTF != b.INTF) return false;
    return a.INTF != QLatin1String("LAN") || a.Addr == b.Addr;
}

bool IsHardwareInstrument(const TInstrument& instrument)
{
    return instrument.INTF == QLatin1String("USB") || instrument.INTF == QLatin1String("AutoDetect")
        || instrument.INTF == QLatin1String("LAN");
}

// ---- the list ---------------------------------------------------------------------------------

void BuildInstrumentList()
{
    TConnectionState& s = Connection();
    // Makes a repeated call start afresh instead of adding the entries twice.
    s.List.clear();
    s.List.push_back(MakeInstrument("USB"));
    for (const QString& address : ReadLanInstrumentList(false)) s.List.push_back(MakeInstrument("LAN", address));
    s.List.push_back(DemoInstrument());
    SetCurrentInstrumentTextProc(&CurrentTextForDialogs);
    SetSwitchInstrumentProc(&SwitchToInstrumentText);

    const QStringList& params = CommandLineParams();
    QString wanted;
    // A lone "-" in first place is skipped when more follows: the parameters "-" and "usb" give
    // "usb", which the upper-casing below turns into "USB".
    if (!params.isEmpty()) wanted = params.size() > 1 && params[0] == QLatin1String("-") ? params[1] : params[0];
    wanted = wanted.toUpper();
    // Only a parameter that matches a list entry, letter case aside, decides here. One that
    // matches nothing is passed over, and Shift or the configuration file decides as if it were
    // absent.
    if (!wanted.isEmpty())
        for (const TInstrument& entry : s.List)
            if (InstrumentToText(entry).toUpper() == wanted) {
                s.Current = entry;
                return;
            }
    // The text from the configuration file need not match a list entry: Current may become
    // AutoDetect or a LAN address that the list does not contain.
    const QString text = ShiftAtStart() ? QStringLiteral("USB") : ReadStartupInstrument();
    // A hand-edited configuration whose LAN entry names no address is no
    // reason to stop: it reads as Demo, like any other unknown value.
    if (!TryTextToInstrument(text, s.Current)) s.Current = DemoInstrument();
}

const std::vector<TInstrument>& InstrumentList() { return Connection().List; }
TInstrument CurrentInstrument() { return Connection().Current; }
// Only records the instrument; no link is opened and no lock changes hands.
void SetCurrentInstrument(const TInstrument& instrument) { Connection().Current = instrument; }

QString GetInstrumentWithModelName()
{
    return InstrumentToText(Connection().Current) + QLatin1Char('_') + GetModelNameStr(CurrentModel(), false);
}

// ---- connection ----------------------------------------------------------------------------

bool ConnectStartupInstrument()
{
    // The list comes first because building it also sets Current, which the next line connects.
    BuildInstrumentList();
    return SelectAndConnectInstrument(true, Connection().Current);
}

bool IsStartedAsAutomationServer()
{
    return IsRemoteControlled() || HasCommandLineParam(QStringLiteral("-Embedding"), false);
}

// At start-up there is no old work to end, so only the unlocking, the connection and the
// temperature query run. At run time the order is: report not ready, stop the work, drop the
// links, connect, start the work, report ready.
bool SelectAndConnectInstrument(bool atStartup, const TInstrument& instrument)
{
    if (!atStartup) {
        SetGuiReady(false);
        // The stream of the instrument given up is not drained: its link goes.
        SetDrainStopWorkSwitch(true);
        StopWorkWithCurrentUnit();
        DropLinks();
        SetDrainStopWorkSwitch(false);
        // The interface is put on the demo instrument while no link exists, so that it does not
        // keep naming the link just closed.
        if (CurrentInterface()) CurrentInterface()->Define(QStringLiteral("Demo"));
    }
    // Must come before the connection: LockInstrument asserts that no lock is held, and
    // IsInstrumentInUse counts our own lock too, so choosing the same instrument again would end
    // as busy.
    UnlockInstrument();
    // A switch asked for by a remote command asks nobody either: the retry
    // window would wait inside the call for no one.
    const bool result = ConnectWithRetries(instrument, IsStartedAsAutomationServer() || RemoteCommandRunning());
    if (!atStartup) {
        // Given up at run time, the program goes on with the demo instrument
        // rather than with no instrument at all.
        if (!result && !IsAbortRequested() && CurrentInterface()) {
            CurrentInterface()->Define(QStringLiteral("Demo"));
            Connection().Current = DemoInstrument();
        }
        // Runs whether or not the connection succeeded, since StopWorkWithCurrentUnit has ended
        // the old work in either case.
        StartWorkWithCurrentUnitHook();
        SetGuiReady(true);
    }
    QueryInstrumentTemperature(true, true);
    return result;
}

// Repeats until an instrument is connected, the user gives up or the abort flag is set. When
// quiet, a failed USB attempt stores its code in FirstAttempt, the choice becomes Demo and the
// second pass returns true, because the demo instrument connects without a link.
bool ConnectWithRetries(const TInstrument& instrument, bool quiet)
{
    // A copy: the choice may change to Demo below, and the argument can be a reference to
    // Connection().Current itself, as at start-up.
    TInstrument choice = instrument;
    Connection().FirstAttempt = kConnectNotTried;
    bool first = true;
    for (int attempt = 1;; ++attempt) {
        const int r = ConnectFirstAvailable(choice, quiet);
        if (first) Connection().FirstAttempt = r;
        first = false;
        if (r == kConnectOk) return true;
        if (IsAbortRequested()) return false;
        if (quiet) {
            choice = DemoInstrument();
            // ConnectInstrument clears this mark for hardware, but the demo instrument never gets
            // that far, so a mark left by the failed attempt has to go here.
            ClearConnectionLost();
            continue;
        }
        const int answer = AskConnectionRetry(attempt, choice);
        if (answer == kRetryAgain) continue;
        // Whatever is neither a retry nor Demo ends the run, which includes every answer from the
        // third question on.
        if (answer != kRetryDemo) return false;
        choice = DemoInstrument();
        ClearConnectionLost();
    }
}

// AutoDetect becomes USB followed by the configured LAN addresses in list order; any other choice
// is a single candidate. When all fail, the result is that of the last one: USB busy and then a
// LAN address failing gives kConnectFailed.
int ConnectFirstAvailable(const TInstrument& choice, bool quiet)
{
    std::vector<TInstrument> candidates;
    if (choice.INTF == QLatin1String("AutoDetect")) {
        candidates.push_back(MakeInstrument("USB"));
        for (const QString& address : ReadLanInstrumentList(false))
            if (!address.isEmpty()) candidates.push_back(MakeInstrument("LAN", address));
    } else {
        candidates.push_back(choice);
    }
    int r = kConnectNotTried;
    for (const TInstrument& candidate : candidates) {
        r = TryConnectInstrument(candidate, quiet);
        if (r == kConnectOk) {
            // Stores the instrument actually found, so after an AutoDetect run Current reads USB
            // or LAN and not AutoDetect.
            Connection().Current = candidate;
            return r;
        }
        // An abort hides the candidate's own code; ConnectWithRetries tests the same flag and
        // stops without a question.
        if (IsAbortRequested()) return kConnectNotTried;
    }
    return r;
}

int TryConnectInstrument(const TInstrument& candidate, bool quiet)
{
    const bool usb = candidate.INTF == QLatin1String("USB");
    const bool demo = candidate.INTF == QLatin1String("Demo");
    // The demo instrument needs no link, so there is nothing to report for it.
    if (!quiet && !demo) {
        const QString what = usb ? QStringLiteral("USB") : QStringLiteral("LAN") + candidate.Addr;
        SplashText(FillPercentS(GetS(QStringLiteral("InitializingConnection_")), {what}));
    }
    if (demo) {
        if (CurrentInterface()) CurrentInterface()->Define(QStringLiteral("Demo"));
        return kConnectOk;
    }
    // Another process may take the instrument between the test and the lock.
    if (IsInstrumentInUse(candidate) || !LockInstrument(candidate)) return kConnectBusy;
    const int r = ConnectInstrument(usb, candidate.Addr);
    // A failed candidate gives its lock back at once; otherwise the next one would run into the
    // assertion in LockInstrument.
    if (r != kConnectOk) UnlockInstrument();
    return r;
}

bool IsAcceptedConnectSignature(const QString& signature)
{
    // The instruments a reconnect accepts are accepted at connection too:
    // otherwise an instrument of the other brand could be served after a
    // lost link but never be connected in the first place.
    return signature == QLatin1String("Dravel Falk Type") || signature == QLatin1String("Dravel R251A")
        || signature == QLatin1String("Orvane Q470A") || signature == QLatin1String("Orvane Falker");
}

// Opens the link, defines the interface, checks the signature and brings questions and answers
// into step. The order matters: the queries need the link and the interface, and the register test
// makes sense only once the device is known. Each failure gives up its link before returning; the
// lock is the caller's to release.
int ConnectInstrument(bool usb, const QString& address)
{
    SetLanAddress(usb ? QString() : address);
    ClearConnectionLost();
    bool opened = false;
    if (usb) {
        SetUsbErrorCallback(&SplashText);
        opened = ProbeUsbInstrument();
        if (opened)
            CurrentInterface()->Define(QStringLiteral("USB"));
        else
            CloseUsbLink();
    } else {
        std::unique_ptr<TMyTSPIPPribor> link = ConnectLan(address, kLanConnectWaitStartupS);
        if (link) {
            // The link now belongs to the LAN transport, and FreeLanConnection is what ends it
            // from here on.
            SetLanTransport(std::move(link));
            CurrentInterface()->Define(QStringLiteral("LAN"));
            opened = true;
        }
    }
    if (!opened) return kConnectFailed;

    SendCommand(QStringLiteral("Info:GetSign?"), true);
    const QString answer = ReadAnswerLine(true);
    if (answer == QString(kPilcrow)) {
        // Nothing to talk to: the link of this attempt is given up.
        CurrentInterface()->Define(QString());
        DropLinks();
        return kConnectFailed;
    }
    // The device is known to be a LAN one here, so only that connection is freed. The separate
    // code lets callers tell this case from a plain failure.
    if (answer == QLatin1String("Stop Busy LAN Device")) {
        CurrentInterface()->Define(QString());
        FreeLanConnection();
        return kConnectLanBusy;
    }
    SetInstrumentSignature(answer.left(64));
    if (!IsAcceptedConnectSignature(answer.left(64))) {
        SetInstrumentSignature(QStringLiteral("Bad Signature"));
        if (answer == QLatin1String("Stop Device and Close SW")) {
            // This answer asks the program itself to end: the flag stops the candidate loop and
            // the retry loop, so neither a dialog nor the demo fall-back follows.
            SetAbortRequested(true);
            CurrentInterface()->Define(QString());
            CloseUsbLink();
            return kConnectFailed;
        }
        // A device that is no instrument of ours is closed at once, so that
        // the next attempt can open it afresh.
        DropLinks();
        CurrentInterface()->Define(QStringLiteral("Demo"));
        return kConnectFailed;
    }

    // Each register answers its own number: a sum other than 21 means the
    // answers run one line behind, and the stale line is read off.
    const int64_t sum = int64_t(QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 5)) +
                        QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 7) +
                        QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 9);
    bool lost = false;
    // In step, the registers give 5 + 7 + 9 = 21. With a line reading 0 still waiting in front,
    // the three reads give 0 + 5 + 7 = 12.
    if (sum != 21) {
        if (!usb) DiscardLanAnswer();
        const QString extra = ReadAnswerLine(false);
        // A timeout here means no late line was waiting: the sum was wrong because answers are
        // missing, and the link counts as lost.
        lost = extra.toUpper() == QLatin1String("TIMEOUT");
    }
    // A LAN instrument that stopped answering has had its connection freed.
    if (!usb && !LanTransport()) lost = true;
    if (lost) {
        SetConnectionLost();
        CurrentInterface()->Define(QString());
        DropLinks();
        return kConnectFailed;
    }
    SendCommand(QStringLiteral("Info:GetVer:SW?"), false);
    // The version is not used here, but its line must be read, or the next query would receive it
    // as its own answer.
    ReadAnswerLine(false);
    return kConnectOk;
}

int FirstAttemptResult() { return Connection().FirstAttempt; }

// ---- retry dialogs ---------------------------------------------------------------------------

namespace {
// Replaces the first occurrence only; 11 is the length of the text searched for. "With Orvane
// Q470" becomes "With Dravel 1k/2k".
QString ModelText(const QString& text)
{
    QString t = text;
    const qsizetype at = t.indexOf(QLatin1String("Orvane Q470"));
    if (at >= 0) t.replace(at, 11, QStringLiteral("Dravel 1k/2k"));
    return t;
}
} // namespace

// Builds labels and buttons from the attempt number. Buttons and Results are filled together and
// share their index, which AskConnectionRetry relies on to turn a button number into a result.
TConnectionRetryDialog::TConnectionRetryDialog(int attempt, bool hardware, QWidget* parent, const QString& cause)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Initialization"));
    // The window's name is its section in the language files.
    setObjectName(attempt <= 1 ? QStringLiteral("Dialog1") : attempt == 2 ? QStringLiteral("Dialog2")
                                                                          : QStringLiteral("Dialog3"));
    QStringList labels;
    struct TButton {
        const char* Text;
        int Result;
        bool Enabled;
    };
    std::vector<TButton> buttons;
    labels << QStringLiteral("Cannot connect to the Orvane Q470.");
    if (attempt <= 1) {
        labels << QStringLiteral("How do you want to continue your work?");
        buttons = {{"With Orvane Q470", kRetryAgain, hardware}, {"Demo", kRetryDemo, true}, {"Exit", kRetryExit, true}};
    } else if (attempt == 2) {
        labels << QStringLiteral("Please check:")
               << QStringLiteral("1. Is the Orvane Q470 connected to PC via USB or LAN ports?")
               << QStringLiteral("2. Is the Orvane Q470 turned ON?")
               << QStringLiteral("3. Is the Orvane Q470 is not used by another SW?");
        buttons = {{"Yes", kRetryAgain, hardware}, {"Exit", kRetryExit, true}};
    } else {
        buttons = {{"Exit", kRetryExit, true}};
    }
    auto* layout = new QVBoxLayout(this);
    for (const QString& text : labels) {
        auto* label = new QLabel(text, this);
        // The number is taken before the label is stored, so it counts from 1. Language files find
        // the texts by these names, so the order of the labels must not change.
        label->setObjectName(QStringLiteral("Label%1").arg(Labels.size() + 1));
        layout->addWidget(label);
        Labels.push_back(label);
    }
    if (!cause.isEmpty()) {
        // Not one of the form's numbered labels: language files do not know it.
        auto* label = new QLabel(cause, this);
        label->setObjectName(QStringLiteral("CauseLabel"));
        label->setWordWrap(true);
        layout->addWidget(label);
        FCause = label;
    }
    auto* row = new QHBoxLayout();
    layout->addLayout(row);
    for (const TButton& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.Text), this);
        button->setObjectName(QStringLiteral("Button%1").arg(Buttons.size() + 1));
        button->setEnabled(b.Enabled);
        // Copied for the lambda, because the list of buttons is gone by the time one is clicked.
        const int result = b.Result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(button);
        Buttons.push_back(button);
        Results.push_back(result);
    }
    // The first enabled button is the default; Escape means Exit.
    for (QPushButton* b : Buttons)
        if (b->isEnabled()) {
            // Without a hardware choice the retry button is disabled, so the default moves on to
            // Demo in the first dialog and to Exit in the second.
            b->setDefault(true);
            break;
        }
    // Translated first; then the model name goes in wherever the text names it.
    if (TMultiLanguages* languages = MultiLanguages(); languages && !NoEnglishLanguageFile)
        if (TLangIniFile* file = languages->CurrentLanguageFile()) ApplyLanguageToForm(*file, *this);
    for (QLabel* l : Labels) l->setText(ModelText(l->text()));
    for (QPushButton* b : Buttons) b->setText(ModelText(b->text()));
}

QStringList TConnectionRetryDialog::LabelTexts() const
{
    QStringList out;
    for (const QLabel* l : Labels) out << l->text();
    if (FCause) out << FCause->text();
    return out;
}

QStringList TConnectionRetryDialog::ButtonTexts() const
{
    QStringList out;
    for (const QPushButton* b : Buttons) out << b->text();
    return out;
}

// Puts the question through the real window or, when headless, through the dialog service, and
// reduces each outcome to again, Demo or Exit. The USB permission hint is added only if USB was
// among the things tried.
int AskConnectionRetry(int attempt, const TInstrument& choice)
{
    const bool usbTried = choice.INTF == QLatin1String("USB") || choice.INTF == QLatin1String("AutoDetect");
    TConnectionRetryDialog dialog(attempt, IsHardwareInstrument(choice), nullptr,
                                  usbTried && UsbAccessDenied() ? UsbAccessDeniedHint() : QString());
    int result = kRetryExit;
    if (platform::IsHeadless()) {
        // The service takes three button texts, so the second dialog with its two buttons is
        // filled up with one "N/U".
        QStringList texts = dialog.ButtonTexts();
        while (texts.size() < 3) texts << QStringLiteral("N/U");
        const int pressed = platform::Dialogs().ThreeButtonDialog(dialog.windowTitle(), dialog.LabelTexts().join(QLatin1Char('\n')),
                                                                  texts[0], texts[1], texts[2]);
        // The pressed number counts from 1. For 0 the index would wrap to a huge value, which is
        // why pressed is tested first. In the second dialog, 2 gives index 1, Exit, and 3 lies
        // beyond the buttons and also stays Exit.
        const size_t index = size_t(pressed - 1);
        // A disabled button cannot be pressed: that answer is a cancel.
        if (pressed >= 1 && index < dialog.Buttons.size() && dialog.Buttons[index]->isEnabled())
            result = dialog.Results[index];
    } else {
        dialog.adjustSize();
        const int r = platform::ExecModal(dialog);
        // A window closed with Escape ends with 0, the rejected result of QDialog, and so counts
        // as Exit.
        result = r == kRetryAgain || r == kRetryDemo ? r : kRetryExit;
    }
    // Bounds the loop in ConnectWithRetries: the third question can only end it.
    if (attempt >= 3) result = kRetryExit;
    return result;
}

// ---- the instrument lock ---------------------------------------------------------------------

QString GetInstrumentMutexName(const TInstrument& instrument)
{
    // Every kind other than LAN shares the USB name, so one lock covers USB as a whole, while each
    // LAN address has its own. Upper case keeps the names equal between processes.
    const QString what = instrument.INTF == QLatin1String("LAN") ? QStringLiteral("LAN_IP=") + instrument.Addr
                                                                 : QStringLiteral("USB");
    return (kLockPrefix + what).toUpper();
}

QString InstrumentLockFileName(const TInstrument& instrument)
{
    QString name = GetInstrumentMutexName(instrument);
    // '=' and the braces are fine in a file name; nothing else may split it.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return RuntimeFolder() + QLatin1Char('/') + name + QStringLiteral(".lock");
}

// Tests by taking the lock for a moment and giving it back. The answer can be outdated at once, so
// LockInstrument must still be checked afterwards.
bool IsInstrumentInUse(const TInstrument& instrument)
{
    TConnectionState& s = Connection();
    if (s.Lock && s.Lock->fileName() == InstrumentLockFileName(instrument)) return true;
    std::unique_ptr<QLockFile> probe = MakeLock(instrument);
    // Does not wait. A lock file that cannot be created counts as in use as well.
    if (!probe->tryLock(0)) return true;
    probe->unlock();
    return false;
}

// Demo succeeds without a lock, so several processes can use it at the same time. For hardware the
// lock is stored only once it is really held.
bool LockInstrument(const TInstrument& instrument)
{
    TConnectionState& s = Connection();
    if (!IsHardwareInstrument(instrument)) return true;
    KASSERT(!s.Lock, QStringLiteral("The instrument is locked already"));
    std::unique_ptr<QLockFile> lock = MakeLock(instrument);
    if (!lock->tryLock(0)) return false;
    s.Lock = std::move(lock);
    return true;
}

// Destroying a QLockFile releases it, so dropping the pointer is enough; with no lock held nothing
// happens.
void UnlockInstrument() { Connection().Lock.reset(); }
bool InstrumentLocked() { return Connection().Lock != nullptr; }

// ---- remote commands ---------------------------------------------------------------------------

void RegisterInstrumentCommands()
{
    TRootTreeSpider* root = RootTreeSpider;
    if (!root) return;
    // The first command stands for the whole group: they are registered together, so a second call
    // adds nothing.
    if (FindHandlerAt("INSTR:List:Count")) return;
    root->AddGpibStringHandler(QStringLiteral("INSTR:List:Count"), &ListCountFunction)->SetUndoDisabled(true);
    root->AddGpibStringHandler(QStringLiteral("INSTR:List:Unit"), &ListUnitFunction)->SetUndoDisabled(true);
    root->AddGpibStringHandler(QStringLiteral("INSTR:Current:Get"), &CurrentGetFunction)->SetUndoDisabled(true);
    root->AddGpibStringHandler(QStringLiteral("INSTR:Current:Set"), &CurrentSetFunction)->SetUndoDisabled(true);
    // Hands over the state reached so far, since SetGuiReady may have been called before the
    // command tree existed.
    Connection().GuiReadyHandler = root->AddOnOffCommand(Connection().GuiReady, QStringLiteral("INSTR:GUIReady"));
    if (Connection().GuiReadyHandler) Connection().GuiReadyHandler->SetUndoDisabled(true);
}

// The state is stored before anyone is told, so a callback that asks GuiReady() already gets the
// new value.
void SetGuiReady(bool ready)
{
    TConnectionState& s = Connection();
    s.GuiReady = ready;
    if (s.GuiReadyProc) s.GuiReadyProc(ready);
    // Readiness is also told before any command tree exists: nothing to follow it then.
    if (RootTreeSpider)
        if (auto* h = HandlerAt<TOnOffAppleHandler>("INSTR:GUIReady")) h->ChangeValueFromProgram(ready);
}

bool GuiReady() { return Connection().GuiReady; }
void SetGuiReadyTimerProc(TGuiReadyProc proc) { Connection().GuiReadyProc = proc; }

// Puts the state back to that of a fresh start and takes back the two callbacks given to the
// dialogs. The links are not closed here, and GuiReadyProc stays registered.
void FinalizeInstrumentConnection()
{
    TConnectionState& s = Connection();
    s.Lock.reset();
    s.List.clear();
    s.Current = DemoInstrument();
    s.FirstAttempt = kConnectNotTried;
    s.GuiReady = false;
    s.GuiReadyHandler = nullptr;
    SetCurrentInstrumentTextProc(nullptr);
    SetSwitchInstrumentProc(nullptr);
}
