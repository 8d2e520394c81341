#pragma once
// The line-oriented text protocol between the program and one instrument:
// the current-interface record, sending a command line, reading one answer
// per transport with its end marks and time-outs, the typed senders and
// queries, the connection-lost flag and the communication hint.
//
// Failures are reported in-band, never by exception: fixed answer texts
// ("Not Pribor", "Disconnect", "Disconnection", "Timeout", "Stop Busy LAN
// Device", "Stop Device and Close SW"), kFailedQueryValue for a numeric query
// that got no number, and the connection-lost flag.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// ---- transports ---------------------------------------------------------------
// The wire under the protocol. A USB transport answers ReadUsb; a LAN transport
// delivers received bytes through LanAnswerReceived() while it is pumped.
// Tests plug a scripted transport in here; the real USB and LAN links do the same.
enum class TTransportKind { tkUsb, tkLan };

class TInstrumentTransport {
public:
    virtual ~TInstrumentTransport() = default;
    virtual TTransportKind Kind() const = 0;
    // Writes one command line, CR LF included. False when the bytes did not go out.
    virtual bool WriteLine(const QByteArray& line) = 0;
    // LAN: serves pending socket notifications, waiting at most waitMs for one;
    // received bytes go to LanAnswerReceived().
    virtual void PumpLan(int waitMs) { (void)waitMs; }
    // USB: one read of at most maxBytes within timeoutMs straight into buffer,
    // count the bytes read; false when the read failed or timed out.
    virtual bool ReadUsb(uint8_t* buffer, int maxBytes, int& count, int timeoutMs)
    {
        (void)buffer; (void)maxBytes; (void)timeoutMs;
        count = 0;
        return false;
    }
    // Re-establishes a lost link (USB device re-opened, TCP reconnected).
    virtual bool Reconnect() { return false; }
    // LAN: the peer has closed the connection and every byte it sent has been
    // delivered, so nothing more can arrive.
    virtual bool Closed() const { return false; }
};

// The connection object of each interface. The protocol owns it; installing
// null frees it (an unanswered LAN query without dialogs frees the LAN one).
void SetLanTransport(std::unique_ptr<TInstrumentTransport> transport);
void SetUsbTransport(std::unique_ptr<TInstrumentTransport> transport);
TInstrumentTransport* LanTransport();
TInstrumentTransport* UsbTransport();

// Called by the LAN transport when bytes arrive. The answer buffer holds
// kLanAnswerCapacity bytes; bytes beyond that are dropped and the answer ends
// there.
void LanAnswerReceived(const char* data, int count);
inline constexpr int kLanAnswerCapacity = 10000;
int LanAnswerCount();
// Forgets the LAN answer read last, so that the next read waits for a line of
// its own (a send does the same); used to drop a stale line that trails it.
void DiscardLanAnswer();

// ---- limits of the wire -------------------------------------------------------
inline constexpr int kLanAnswerTimeoutMs = 5000;
inline constexpr int kUsbReadMaxBytes = 65530;
inline constexpr int kUsbReadTimeoutMs = 2000;
// The value of a numeric query whose answer was no number.
inline constexpr int32_t kFailedQueryValue = -2147483647;

// ---- the current interface ----------------------------------------------------
// "USB", "LAN", "Demo" or empty. Define also sets the demo simulator's four
// generator selections: with a real instrument they are Off and the Off button
// is free; with the demo instrument the Off button is disabled and channel i
// takes generator i.
class TCurrentInterface {
public:
    void Define(const QString& aInterface);
    QString Get() const { return FInterfaceType; }
    QString FInterfaceType;
};

// The process-wide record; null outside InitPriborInterface/FinalizePriborInterface.
TCurrentInterface* CurrentInterface();
// Text of the current interface, empty when the record does not exist.
QString GetCurrentInterface();

// Start-up and shutdown of the protocol layer's process-wide state.
void InitPriborInterface();
// Fills the hooks the waveform objects offer for the instrument link (called
// by InitPriborInterface).
void InstallInstrumentHooks();
void FinalizePriborInterface();

// True when the current interface is "USB" or "LAN".
bool IsInstrumentConnected();

// ---- connection-lost flag, abort flag, identity texts ------------------------
bool IsConnectionLost();
void SetConnectionLost();
void ClearConnectionLost();

// Set when the instrument or the user demands that the program stop; ends every
// connection loop, and the main-loop timer closes the main window while it is set.
bool IsAbortRequested();
void SetAbortRequested(bool value);

// LAN address of the last connection attempt, empty for USB (used in messages).
QString LanAddress();
void SetLanAddress(const QString& address);

// The last accepted answer to "Info:GetSign?", cut to 64 characters, or "Bad Signature".
QString InstrumentSignature();
void SetInstrumentSignature(const QString& signature);

// ---- hooks ----------------------------------------------------------------------
// Called before every send with settingsChanged = not keep-count; the start-up
// installs the acquisition break here.
using TPreSendHook = void (*)(bool settingsChanged);
void SetPreSendHook(TPreSendHook hook);
TPreSendHook PreSendHook();

// Receives the texts of failed USB transfers; empty until the first USB
// connection attempt sets it.
using TUsbErrorCallback = void (*)(const QString& text);
void SetUsbErrorCallback(TUsbErrorCallback callback);
TUsbErrorCallback UsbErrorCallback();

// ---- sending and reading ------------------------------------------------------
// Sends one command line (CR LF appended). keepCount: the command changes no
// setting (queries, "Run:GO", ...). Without an instrument nothing goes on the
// wire and the result is success.
bool SendCommand(const QString& text, bool keepCount = false);
// One answer over the current transport, with its end marks: the last
// character is U+00B6 and a CR before it is U+00AC.
QString ReadAnswer(bool dialogs);
// ReadAnswer cut before its first U+00AC.
QString ReadAnswerLine(bool dialogs);

// ---- typed senders ---------------------------------------------------------------
// The number text of a command: 8 significant digits, '.' as decimal separator.
QString FormatCommandFloat(double value);
void SendCommandInt(const QString& command, int32_t value, bool keepCount = false);
void SendCommandOnOff(const QString& command, bool value);
void SendCommandFloat(const QString& command, bool keepCount, double value);

// ---- typed queries ----------------------------------------------------------------
// "?" is appended unless noMark. waitMs > 0 waits that long between send and
// read. Without an instrument 0; an answer that is no number sets the
// connection-lost flag and gives kFailedQueryValue.
int32_t QueryInt(const QString& command, int waitMs = 0, bool noMark = false, bool keepCount = false);
int32_t QueryIntWithArg(const QString& command, int32_t arg);
// "ON" gives true; any answer but "ON"/"OFF" sets the connection-lost flag and gives false.
bool QueryOnOff(const QString& command, bool noMark = false, bool keepCount = false);
bool QueryOnOffWithArg(const QString& command, bool arg);
double QueryFloat(const QString& command, bool noMark = false, bool keepCount = false);
double QueryFloatWithArg(const QString& command, bool keepCount, double arg);

// ---- reconnection and the communication hint ----------------------------------
// Re-establishes the link of the current interface through its transport.
bool ReconnectInstrument();
// After a successful reconnect: holdoff limit, information window, calibration
// data and every feature's per-instrument initialization inside a start phase.
void RefreshStateAfterReconnect();
// Puts "CommunicationErr" + suffix on the hint stack (over USB only once the
// error has lasted 5 s).
void ShowCommunicationErrorHint(const QString& suffix);
void ClearCommunicationErrorHint();
bool CommunicationHintShown();
