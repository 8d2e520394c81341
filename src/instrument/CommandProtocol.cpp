/*
 * Carries text commands to the instrument over LAN or USB and turns its answers into typed values.
 * A typed query sends its command, reads one answer through ReadAnswerLine, and marks the
 * connection lost when the text does not parse. LAN bytes are gathered in a shared buffer by
 * LanAnswerReceived, while a USB answer is read in one call. Everything hangs on a single state
 * object, which owns the transports and the current interface; InitPriborInterface must run before
 * an interface can be defined. The reconnection and hint functions at the end serve a link that
 * has dropped.
 */
#include "instrument/CommandProtocol.h"

#include <algorithm>
#include <cstring>

#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "instrument/CalibrationState.h"
#include "common/IniFileDot.h"
#include "framework/Dlg555.h"
#include "framework/Hints.h"
#include "instrument/GssGeneratorSelection.h"
#include "instrument/LanTransport.h"
#include "instrument/UsbTransport.h"
#include "platform/Cp1252.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"
#include "framework/LanguageStrings.h"
#include "waveforms/SignalIndex.h"
#include "instrument/InstrumentConnection.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/InstrumentHooks.h"

namespace {

constexpr char16_t kPilcrow = u'\u00B6';   // marks the last character of an answer
constexpr char16_t kNotSign = u'\u00AC';   // marks a CR just before it
constexpr int kUsbReadBufferSize = 66000;
constexpr double kUsbHintDelayMs = 5000.0;

// LanCount is the number of valid bytes in LanAnswer, which carries no terminating zero. HintKey
// means something only while HintShown is true, and a negative HintStartMs means that no USB error
// is being timed.
struct TProtocolState {
    std::unique_ptr<TCurrentInterface> Interface;
    std::unique_ptr<TInstrumentTransport> Lan;
    std::unique_ptr<TInstrumentTransport> Usb;
    bool ConnectionLost = false;
    bool Abort = false;
    char LanAnswer[kLanAnswerCapacity];
    int LanCount = 0;
    QString LanAddress;
    QString Signature;
    TPreSendHook PreSend = nullptr;
    TUsbErrorCallback UsbError = nullptr;
    bool HintShown = false;
    int HintKey = -1;
    double HintStartMs = -1;
};

TProtocolState& State()
{
    static TProtocolState s;
    return s;
}

QString ToUpper(const QString& s) { return s.toUpper(); }


// Adds the end marks every answer carries: the last character becomes the
// pilcrow, and a CR right before it the not sign.
void MarkAnswerEnd(QString& text)
{
    if (text.isEmpty()) return;
    text[text.size() - 1] = QChar(kPilcrow);
    // "ON" CR LF becomes "ON" followed by the not sign and the pilcrow, and ReadAnswerLine then
    // cuts it to "ON". An answer broken off after "12" becomes "1" and a pilcrow, which ParseInt32
    // rejects, so a partial number is not taken for a whole one.
    if (text.size() >= 2 && text[text.size() - 2] == QLatin1Char('\r')) text[text.size() - 2] = QChar(kNotSign);
}

bool LanAnswerComplete(const TProtocolState& s)
{
    // Only the last byte is tested; a full buffer ends the answer too, so an
    // instrument that never sends LF cannot make the answer grow past it.
    return s.LanCount >= kLanAnswerCapacity || (s.LanCount > 0 && s.LanAnswer[s.LanCount - 1] == '\n');
}

QString ReadLanAnswer()
{
    TProtocolState& s = State();
    // This text differs from the "Disconnect" below on purpose of the comparison in ReadAnswer:
    // only "Disconnect" leads to the busy dialog or to freeing the transport.
    if (!s.Lan) return QStringLiteral("Disconnection");
    // One deadline covers the whole answer, so bytes that trickle in do not extend the wait.
    const qint64 deadline = MonotonicNs() + qint64(kLanAnswerTimeoutMs) * 1000000;
    while (!LanAnswerComplete(s)) {
        const qint64 left = deadline - MonotonicNs();
        if (left <= 0) break;
        if (!s.Lan) break;
        // Rounding up keeps the wait at 1 ms or more: with 1 ns left, (1 + 999999) / 1000000 is 1,
        // where plain division would give 0. The loop ends early only if the pumped bytes reach
        // the buffer through LanAnswerReceived.
        s.Lan->PumpLan(int((left + 999999) / 1000000));
        // A closed connection brings no more bytes: the answer ends now
        // instead of after the whole wait.
        if (s.Lan && s.Lan->Closed() && !LanAnswerComplete(s)) break;
    }
    // Only an answer without a single byte counts as a disconnection; a partial one is passed on
    // with its end marked.
    if (s.LanCount == 0) return QStringLiteral("Disconnect");
    QString text;
    text.reserve(s.LanCount);
    for (int i = 0; i < s.LanCount; ++i) {
        const unsigned char b = static_cast<unsigned char>(s.LanAnswer[i]);
        // Replacing bytes from 128 up also keeps the two mark characters, 0xB6 and 0xAC in
        // Latin-1, from appearing in the text before MarkAnswerEnd sets them.
        text.append(b >= 128 ? QLatin1Char('_') : QLatin1Char(char(b)));
    }
    MarkAnswerEnd(text);
    return text;
}

QString ReadUsbAnswer()
{
    TProtocolState& s = State();
    static_assert(kUsbReadMaxBytes <= kUsbReadBufferSize);
    QByteArray data(kUsbReadMaxBytes, Qt::Uninitialized);
    int count = 0;
    if (!s.Usb || !s.Usb->ReadUsb(reinterpret_cast<uint8_t*>(data.data()), kUsbReadMaxBytes, count, kUsbReadTimeoutMs))
        return QStringLiteral("Timeout");
    // The array was created uninitialized, so what lies beyond the received count must be cut off
    // before the text is decoded. The clamp keeps a count outside the buffer from reaching
    // truncate.
    data.truncate(std::clamp(count, 0, kUsbReadMaxBytes));
    // An empty read is a successful one, unlike "Timeout". It yields the end mark alone, which no
    // typed query accepts as a value.
    if (data.isEmpty()) return QString(QChar(kPilcrow));
    QString text = QString::fromUtf8(data);
    MarkAnswerEnd(text);
    return text;
}

// Parses a signed 32-bit decimal number: optional leading blanks and sign,
// then digits only.
bool ParseInt32(const QString& text, int32_t& value)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text, blanks alone and a lone sign end here as failures.
    if (i >= n) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - u'0');
        // Checking after each digit keeps v far from overflowing 64 bits, however long the text
        // is. 2147483648 is let through because "-2147483648" is valid; without the minus, the
        // range check below rejects it.
        if (v > int64_t(2147483648LL)) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

} // namespace

// ---- transports -------------------------------------------------------------------

void SetLanTransport(std::unique_ptr<TInstrumentTransport> transport) { State().Lan = std::move(transport); }
void SetUsbTransport(std::unique_ptr<TInstrumentTransport> transport) { State().Usb = std::move(transport); }
// The pointer is borrowed and should not be kept: replacing the transport,
// FinalizePriborInterface, and a LAN disconnection in ReadAnswer all destroy the object.
TInstrumentTransport* LanTransport() { return State().Lan.get(); }
TInstrumentTransport* UsbTransport() { return State().Usb.get(); }

void LanAnswerReceived(const char* data, int count)
{
    TProtocolState& s = State();
    if (!data || count <= 0) return;
    // Bytes beyond the capacity are dropped: with room for 10 and 25 arriving, 10 are copied. The
    // full buffer then counts as a complete answer.
    const int room = kLanAnswerCapacity - s.LanCount;
    const int take = count < room ? count : room;
    if (take <= 0) return;
    std::memcpy(s.LanAnswer + s.LanCount, data, size_t(take));
    s.LanCount += take;
}

int LanAnswerCount() { return State().LanCount; }
void DiscardLanAnswer() { State().LanCount = 0; }

// ---- current interface --------------------------------------------------------------

void TCurrentInterface::Define(const QString& aInterface)
{
    FInterfaceType = aInterface;
    // These two names are compared exactly here, in IsInstrumentConnected and in the send and read
    // paths; other text is treated as the demo instrument.
    const bool real = aInterface == QLatin1String("USB") || aInterface == QLatin1String("LAN");
    for (int channel = 0; channel < kChannelCount; ++channel) {
        // A real instrument measures its own inputs: the simulator is off and
        // may be chosen per channel. The demo instrument has nothing else, so
        // Off is not offered and channel i shows generator i.
        if (real)
            SetGssGeneratorSelection(channel, 0, kGssGeneratorOff);
        else
            SetGssGeneratorSelection(channel, uint64_t(1) << kGssGeneratorOff, channel);
    }
}

TCurrentInterface* CurrentInterface() { return State().Interface.get(); }

QString GetCurrentInterface()
{
    const TCurrentInterface* ci = CurrentInterface();
    return ci ? ci->Get() : QString();
}

void InstallInstrumentHooks()
{
    GetLastChannelIndexHook.Set(&GetLastChannelIndex);
    GetInstrumentWithModelNameHook.Set(&GetInstrumentWithModelName);
}

void InitPriborInterface()
{
    InstallInstrumentHooks();
    // Transports and the two callbacks are left alone, so those set before this call stay in
    // force. The new interface object has to exist before a caller can use CurrentInterface() to
    // define the interface.
    TProtocolState& s = State();
    s.Interface = std::make_unique<TCurrentInterface>();
    s.ConnectionLost = false;
    s.Abort = false;
    s.LanCount = 0;
    s.LanAddress.clear();
    s.Signature.clear();
    s.HintShown = false;
    s.HintKey = -1;
    s.HintStartMs = -1;
}

void FinalizePriborInterface()
{
    // The transports are destroyed first, because the USB library they may use is freed right
    // after. The flags, address and signature keep their values until the next
    // InitPriborInterface.
    TProtocolState& s = State();
    s.Lan.reset();
    s.Usb.reset();
    // The USB device is closed and the USB library freed with the link.
    FinalizeUsbTransport();
    s.Interface.reset();
    s.PreSend = nullptr;
    s.UsbError = nullptr;
    ForgetInstrumentVersions();
}

bool IsInstrumentConnected()
{
    // This tells which interface is chosen, not whether the link works: after a lost connection it
    // still answers true as long as the interface is USB or LAN.
    const QString i = GetCurrentInterface();
    return i == QLatin1String("USB") || i == QLatin1String("LAN");
}

// ---- flags and texts ------------------------------------------------------------------

bool IsConnectionLost() { return State().ConnectionLost; }
void SetConnectionLost() { State().ConnectionLost = true; }
void ClearConnectionLost() { State().ConnectionLost = false; }
bool IsAbortRequested() { return State().Abort; }
void SetAbortRequested(bool value) { State().Abort = value; }
QString LanAddress() { return State().LanAddress; }
void SetLanAddress(const QString& address) { State().LanAddress = address; }
QString InstrumentSignature() { return State().Signature; }
void SetInstrumentSignature(const QString& signature) { State().Signature = signature.left(64); }

void SetPreSendHook(TPreSendHook hook) { State().PreSend = hook; }
TPreSendHook PreSendHook() { return State().PreSend; }
void SetUsbErrorCallback(TUsbErrorCallback callback) { State().UsbError = callback; }
TUsbErrorCallback UsbErrorCallback() { return State().UsbError; }

// ---- sending and reading ----------------------------------------------------------------

bool SendCommand(const QString& text, bool keepCount)
{
    TProtocolState& s = State();
    QByteArray bytes = Cp1252Encode(text);
    // Whatever is left of an earlier answer is dropped before sending, so the next ReadLanAnswer
    // cannot take old bytes for the new reply.
    s.LanCount = 0;
    // The hook runs for every command, also without an instrument, and gets the inverse of
    // keepCount.
    if (s.PreSend) s.PreSend(!keepCount);
    bytes.append("\r\n", 2);
    if (!IsInstrumentConnected()) return true;
    if (GetCurrentInterface() == QLatin1String("LAN")) {
        if (!s.Lan) return false;
        // On LAN, true means only that a transport was there to take the line; a failure shows up
        // when the answer is read. On USB the result of the write itself is returned.
        s.Lan->WriteLine(bytes);
        return true;
    }
    return s.Usb && s.Usb->WriteLine(bytes);
}

QString ReadAnswer(bool dialogs)
{
    // Without an instrument this returns at once, with no wait for a time-out.
    if (!IsInstrumentConnected()) return QStringLiteral("Not Pribor");
    TProtocolState& s = State();
    const bool lan = GetCurrentInterface() == QLatin1String("LAN");
    QString answer = lan ? ReadLanAnswer() : ReadUsbAnswer();
    const QString upper = ToUpper(answer);
    // The status texts cannot be confused with received ones, since MarkAnswerEnd replaces the
    // last character of everything that arrives by a pilcrow.
    if (lan && upper == QLatin1String("DISCONNECT")) {
        if (dialogs) {
            const QString& ip = s.LanAddress;
            ShowDlg555(QStringLiteral("Dravel 1k/2k with IP Address = ") + ip,
                       QStringLiteral("Sorry, the Dravel 1k/2k (IP = ") + ip + QStringLiteral(") is busy.") +
                           QStringLiteral("\nIt probably works with another program.\n\n") +
                           QStringLiteral("Perhaps another program is no longer in use\nand can it be closed?"),
                       QStringLiteral("N/U"), QStringLiteral("OK"), QStringLiteral("N/U"));
            answer = QStringLiteral("Stop Busy LAN Device");
        } else {
            // Freeing the transport makes ReconnectInstrument take its other path, ReconnectLan.
            // In the dialog case the transport stays and the caller gets the replaced text
            // instead.
            s.Lan.reset();
            s.ConnectionLost = true;
        }
    } else if (!lan && upper == QLatin1String("TIMEOUT") && dialogs) {
        ShowDlg555(QStringLiteral("Communication error"),
                   QStringLiteral("Communication with the instrument hardware\nhas been lost.\n\n") +
                       QStringLiteral("Please check and re-establish the connection.\n") +
                       QStringLiteral("A software or hardware re-start may berequired."),
                   QStringLiteral("N/U"), QStringLiteral("Close"), QStringLiteral("N/U"));
        answer = QStringLiteral("Stop Device and Close SW");
    }
    return answer;
}

QString ReadAnswerLine(bool dialogs)
{
    QString answer = ReadAnswer(dialogs);
    // The cut is at the first not sign. Status texts such as "Timeout" contain none and pass
    // through whole.
    const qsizetype at = answer.indexOf(QChar(kNotSign));
    if (at >= 0) answer.truncate(at);
    return answer;
}

// ---- typed senders -------------------------------------------------------------------------

QString FormatCommandFloat(double value)
{
    QString text = DotFloatToStrF(value, ffGeneral, 8, 0);
    // The instrument's number text must have a point as decimal separator, so a comma from the
    // formatter is replaced.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) text[comma] = QLatin1Char('.');
    return text;
}

static QString OnOffText(bool value) { return value ? QStringLiteral("On") : QStringLiteral("Off"); }

void SendCommandInt(const QString& command, int32_t value, bool keepCount)
{
    SendCommand(command + QLatin1Char(' ') + QString::number(value), keepCount);
}

void SendCommandOnOff(const QString& command, bool value)
{
    SendCommand(command + QLatin1Char(' ') + OnOffText(value), false);
}

void SendCommandFloat(const QString& command, bool keepCount, double value)
{
    SendCommand(command + QLatin1Char(' ') + FormatCommandFloat(value), keepCount);
}

// ---- typed queries ----------------------------------------------------------------------------

int32_t QueryInt(const QString& command, int waitMs, bool noMark, bool keepCount)
{
    SendCommand(noMark ? command : command + QLatin1Char('?'), keepCount);
    // The pause sits between sending and reading, for commands whose answer takes time; a request
    // for 70000 ms waits 65535.
    if (waitMs > 0) BusyWaitMs(waitMs > 65535 ? 65535 : waitMs);
    const QString line = ReadAnswerLine(false);
    // Without an instrument the line is "Not Pribor", which would fail to parse; returning 0 first
    // keeps the demo instrument from being marked as a lost connection.
    if (!IsInstrumentConnected()) return 0;
    int32_t value = 0;
    if (!ParseInt32(line, value)) {
        SetConnectionLost();
        return kFailedQueryValue;
    }
    return value;
}

int32_t QueryIntWithArg(const QString& command, int32_t arg)
{
    // The question mark has to stand before the argument, so it is added here and noMark keeps
    // QueryInt from adding another: "X" with 3 is sent as "X? 3".
    return QueryInt(command + QStringLiteral("? ") + QString::number(arg), 0, true, false);
}

bool QueryOnOff(const QString& command, bool noMark, bool keepCount)
{
    SendCommand(noMark ? command : command + QLatin1Char('?'), keepCount);
    const QString upper = ToUpper(ReadAnswerLine(false));
    if (upper == QLatin1String("ON")) return true;
    // A time-out or garbled text also returns false, so the result alone does not tell Off from a
    // failed query; IsConnectionLost does.
    if (upper != QLatin1String("OFF") && !IsConnectionLost()) SetConnectionLost();
    return false;
}

bool QueryOnOffWithArg(const QString& command, bool arg)
{
    return QueryOnOff(command + QStringLiteral("? ") + OnOffText(arg), true, false);
}

double QueryFloat(const QString& command, bool noMark, bool keepCount)
{
    SendCommand(noMark ? command : command + QLatin1Char('?'), keepCount);
    const QString line = ReadAnswerLine(false);
    if (!IsInstrumentConnected()) return 0.0;
    bool ok = false;
    // The separate ok flag is needed because 0.0 is both the default and a valid answer.
    const double value = DotStrToFloatDef(line, 0.0, &ok);
    if (!ok) {
        SetConnectionLost();
        return double(kFailedQueryValue);
    }
    return value;
}

double QueryFloatWithArg(const QString& command, bool keepCount, double arg)
{
    return QueryFloat(command + QStringLiteral("? ") + FormatCommandFloat(arg), true, keepCount);
}

// ---- reconnection and the communication hint --------------------------------------------

bool ReconnectInstrument()
{
    const QString i = GetCurrentInterface();
    TProtocolState& s = State();
    // An answer time-out frees the LAN connection object; reconnecting must
    // not depend on it.
    if (i == QLatin1String("LAN")) return s.Lan ? s.Lan->Reconnect() : ReconnectLan();
    // USB has no fallback like the one for LAN: without a transport object the reconnection fails.
    if (i == QLatin1String("USB")) return s.Usb && s.Usb->Reconnect();
    return false;
}

void RefreshStateAfterReconnect()
{
    SetHoldoffTimeMax15s();
    UpdateSysInfoHook();
    // The two flags bracket the calibration read and the initialization of the units, and are set
    // back in the same order afterwards. A return added in between would leave both switched for
    // the rest of the program.
    SetForceChangeActionsFlag(true);
    SetNormalOperation(false);
    ReadAllCalibrationFromFlashHook();
    InitAllUnitsForInstrumentHook();
    SetForceChangeActionsFlag(false);
    SetNormalOperation(true);
}

void ShowCommunicationErrorHint(const QString& suffix)
{
    TProtocolState& s = State();
    if (GetCurrentInterface() == QLatin1String("USB")) {
        // A USB link drops for a moment now and then; report it only once
        // the error has lasted.
        const double now = MonotonicMs();
        // Only the first error sets the start time. If that was at 1000 ms, a call at 5999 stays
        // silent and one at 6000 shows the hint. On LAN the hint appears at the first call.
        if (s.HintStartMs < 0) s.HintStartMs = now;
        if (now - s.HintStartMs < kUsbHintDelayMs) return;
    }
    const QString text = GetS(QStringLiteral("CommunicationErr")) + suffix;
    // The loop asks on every step while the link is down: one hint is kept
    // and its text replaced, so the stack does not fill with copies.
    s.HintKey = s.HintShown ? THintStack::UpdateHint(s.HintKey, text, htError, true, 0)
                            : THintStack::AddHint(text, 0, htError, true);
    s.HintShown = true;
}

void ClearCommunicationErrorHint()
{
    TProtocolState& s = State();
    // The start time is reset even when no hint was shown, so that separate short USB drops do not
    // add up to the delay.
    s.HintStartMs = -1;
    if (s.HintShown) {
        THintStack::DelHint(s.HintKey);
        s.HintShown = false;
        s.HintKey = -1;
    }
}

bool CommunicationHintShown() { return State().HintShown; }
