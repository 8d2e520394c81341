#include "instrument/UsbTransport.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "platform/Services.h"

namespace {

const QString kLoadPrefix =
    QStringLiteral("Error loading WinUSB.dll. Make sure device USB driver is installed.\r\n\r\n");
const QString kOpenPrefix = QStringLiteral(
    "Cannot connect to device via USB. Make sure the device is connected and device USB driver is installed.\r\n\r\n");
const QString kModule = QStringLiteral("QeshWinUSB");

// How many lines a reconnect reads in search of a known signature before it
// gives up on a device that keeps talking nonsense.
constexpr int kMaxSignatureLines = 64;

struct TUsbState {
    std::unique_ptr<TUsbDeviceIo> Io;
    bool Loaded = false;
    bool Open = false;
    // Bytes of the last packet that did not fit the caller's buffer; served
    // first by the next read, so that a small read never loses data.
    QByteArray Carry;
    // The last probe found the instrument but was not allowed to open it.
    bool AccessDenied = false;
    // A wrong signature was reported since the link was last restored: the
    // loop retries the reconnect at every step, and one box tells enough.
    bool BadSignatureReported = false;
};

TUsbState& State()
{
    static TUsbState s;
    return s;
}

TUsbDeviceIo& Io()
{
    TUsbState& s = State();
    if (!s.Io) s.Io = CreateLibUsbDeviceIo();
    return *s.Io;
}

[[noreturn]] void RaiseUsb(int code) { throw EQeshWinUSBError(UsbErrorText(code)); }

void ReportUsbFailure(const char* operation, const QString& message)
{
    if (TUsbErrorCallback callback = UsbErrorCallback())
        callback(QString::fromLatin1(operation) + QStringLiteral("() failed (") + message + QLatin1Char(')'));
}

bool IsAcceptedSignature(const QString& s)
{
    static const QStringList accepted = {QStringLiteral("Dravel Falk Type"), QStringLiteral("Dravel R251A"),
                                         QStringLiteral("Orvane Q470A"), QStringLiteral("Orvane Falker")};
    return accepted.contains(s);
}

} // namespace

EQeshWinUSBTimeout::EQeshWinUSBTimeout(int timeoutMs)
    : EKestraError(QStringLiteral("WinUSB ReadPipe Timeout (") + QString::number(timeoutMs) + QStringLiteral(" ms)")),
      FTimeoutMs(timeoutMs)
{
}

void SetUsbDeviceIo(std::unique_ptr<TUsbDeviceIo> io)
{
    CloseUsbDevice();
    TUsbState& s = State();
    s.Io = std::move(io);
    s.Loaded = false;
}

// ---- access layer -----------------------------------------------------------------------

void EnsureWinUsbLoaded()
{
    TUsbState& s = State();
    if (s.Loaded) return;
    const int rc = Io().Init();
    if (rc != 0) throw EQeshWinUSBError(kLoadPrefix + UsbErrorText(rc));
    s.Loaded = true;
}

void OpenUsbDevice()
{
    TUsbState& s = State();
    EnsureWinUsbLoaded();
    KASSERT(!s.Open, kModule);
    TUsbDeviceIo& io = Io();
    int rc = io.Open(0);
    if (rc != 0) {
        const int first = rc;
        io.Close();
        rc = io.Open(1);
        if (rc != 0) {
            io.Close();
            // A device that is there but may not be opened is worth more to
            // the user than the second identity's "not found".
            if (first == kUsbErrorAccess || rc == kUsbErrorAccess)
                throw EUsbAccessDenied(kOpenPrefix + UsbErrorText(kUsbErrorAccess) + QStringLiteral("\r\n\r\n")
                                       + UsbAccessDeniedHint());
            throw EQeshWinUSBError(kOpenPrefix + UsbErrorText(rc));
        }
    }
    rc = io.Claim();
    if (rc != 0) {
        io.Close();
        RaiseUsb(rc);
    }
    s.Carry.clear();
    s.Open = true;
}

void CloseUsbDevice()
{
    TUsbState& s = State();
    s.Carry.clear();
    if (!s.Open) return;
    s.Open = false;
    if (s.Io) s.Io->Close();
}

bool UsbDeviceOpen() { return State().Open; }

void WriteUsbPipe(uint8_t pipe, const uint8_t* buffer, int length)
{
    KASSERT(State().Open, kModule);
    int done = 0;
    // A bulk write may be split by the system; all of it has to go out.
    while (done < length) {
        int sent = 0;
        const int rc = Io().BulkTransfer(pipe, const_cast<uint8_t*>(buffer) + done, length - done, &sent,
                                         kUsbWriteTimeoutMs);
        done += std::max(sent, 0);
        if (rc != 0) RaiseUsb(rc);
        if (sent <= 0) RaiseUsb(kUsbErrorIo);
    }
}

int ReadUsbPipe(uint8_t pipe, uint8_t* buffer, int length, int timeoutMs)
{
    TUsbState& s = State();
    KASSERT(s.Open, kModule);
    if (length <= 0) return 0;
    if (!s.Carry.isEmpty()) {
        const int n = std::min<int>(length, int(s.Carry.size()));
        std::memcpy(buffer, s.Carry.constData(), size_t(n));
        s.Carry.remove(0, n);
        return n;
    }
    TUsbDeviceIo& io = Io();
    // The device sends whole packets; a read shorter than a packet would
    // overflow, so the read is asked in whole packets and the rest kept.
    const int packet = std::max(1, io.MaxPacketSize(pipe));
    const int asked = (length + packet - 1) / packet * packet;
    QByteArray spare;
    uint8_t* target = buffer;
    if (asked != length) {
        spare.resize(asked);
        target = reinterpret_cast<uint8_t*>(spare.data());
    }
    int got = 0;
    const int rc = io.BulkTransfer(pipe, target, asked, &got, unsigned(std::clamp(timeoutMs, 0, 65535)));
    got = std::clamp(got, 0, asked);
    // A time-out after part of the data arrived still delivers that part.
    if (rc == kUsbErrorTimeout && got == 0) throw EQeshWinUSBTimeout(timeoutMs);
    if (rc != 0 && rc != kUsbErrorTimeout) RaiseUsb(rc);
    if (target != buffer) {
        const int n = std::min(got, length);
        std::memcpy(buffer, target, size_t(n));
        if (got > n) s.Carry = spare.mid(n, got - n);
        return n;
    }
    return got;
}

void ResetUsbPipe(uint8_t pipe)
{
    KASSERT(State().Open, kModule);
    const int rc = Io().ClearHalt(pipe);
    if (rc != 0) RaiseUsb(rc);
}

// ---- link ----------------------------------------------------------------------------------

QString UsbAccessDeniedHint()
{
    return QStringLiteral("The instrument is attached over USB, but this user has no permission to open it. "
                          "The udev rule \"") + QLatin1String(kUsbAccessRuleName)
           + QStringLiteral("\" gives the logged-in user access: it comes with the installed program "
                            "(lib/udev/rules.d under its prefix); otherwise copy it to /etc/udev/rules.d/. "
                            "Then plug the instrument in again.");
}

bool UsbAccessDenied() { return State().AccessDenied; }

bool ProbeUsbInstrument()
{
    State().AccessDenied = false;
    try {
        OpenUsbDevice();
        ResetUsbPipe(kUsbPipeIn);
        ResetUsbPipe(kUsbPipeOut);
    } catch (const EUsbAccessDenied&) {
        State().AccessDenied = true;
        SetConnectionLost();
        return false;
    } catch (const std::exception&) {
        SetConnectionLost();
        return false;
    }
    // Whatever the instrument still had queued belongs to an earlier session.
    QByteArray drain(kUsbProbeDrainBytes, Qt::Uninitialized);
    try {
        ReadUsbPipe(kUsbPipeIn, reinterpret_cast<uint8_t*>(drain.data()), kUsbProbeDrainBytes, kUsbProbeDrainTimeoutMs);
    } catch (const std::exception&) {
        // Normally the time-out: nothing was pending.
    }
    State().Carry.clear();
    if (!dynamic_cast<TUsbTransport*>(UsbTransport())) SetUsbTransport(std::make_unique<TUsbTransport>());
    return true;
}

void CloseUsbLink() { CloseUsbDevice(); }

bool SendBufferToUSB(const uint8_t* buffer, int length)
{
    ClearConnectionLost();
    try {
        WriteUsbPipe(kUsbPipeOut, buffer, length);
        return true;
    } catch (const EKestraError& e) {
        SetConnectionLost();
        ReportUsbFailure("SendBufferToUSB", e.Message());
    } catch (const std::exception& e) {
        SetConnectionLost();
        ReportUsbFailure("SendBufferToUSB", QString::fromUtf8(e.what()));
    }
    return false;
}

bool ReadBufferFromUSB(uint8_t* buffer, int size, int& count, int timeoutMs)
{
    ClearConnectionLost();
    count = 0;
    try {
        count = ReadUsbPipe(kUsbPipeIn, buffer, size, std::clamp(timeoutMs, 0, 65535));
        return true;
    } catch (const EKestraError& e) {
        SetConnectionLost();
        ReportUsbFailure("ReadBufferFromUSB", e.Message());
    } catch (const std::exception& e) {
        SetConnectionLost();
        ReportUsbFailure("ReadBufferFromUSB", QString::fromUtf8(e.what()));
    }
    return false;
}

bool ReconnectUsbInstrument()
{
    CloseUsbLink();
    if (!ProbeUsbInstrument()) return false;
    SendCommand(QStringLiteral("Info:GetSign?"), true);
    for (int line = 0; line < kMaxSignatureLines; ++line) {
        const QString answer = ReadAnswerLine(true);
        if (answer == QString(QChar(0x00B6))) return false;
        if (!IsInstrumentConnected()) return false;  // the interface was given up meanwhile
        const QString signature = answer.left(64);
        SetInstrumentSignature(signature);
        if (IsAcceptedSignature(signature)) {
            QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 5);
            QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 7);
            // Each register answers its own number: another answer means the
            // answers run one line behind, and the stale line is dropped.
            if (QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 9) != 9) ReadAnswerLine(false);
            State().BadSignatureReported = false;
            return true;
        }
        SetInstrumentSignature(QStringLiteral("Bad Signature"));
        if (!State().BadSignatureReported) {
            State().BadSignatureReported = true;
            platform::Dialogs().MessageDlg(QStringLiteral("Bad Signature ") + answer, platform::TMsgDlgType::mtError,
                                           platform::mbOK);
        }
        if (answer == QLatin1String("Stop Device and Close SW") || answer == QLatin1String("Stop Busy LAN Device")) {
            SetAbortRequested(true);
            if (CurrentInterface()) CurrentInterface()->Define(QString());
            CloseUsbLink();
            return false;
        }
    }
    return false;
}

void FinalizeUsbTransport()
{
    CloseUsbDevice();
    TUsbState& s = State();
    s.Io.reset();
    s.Loaded = false;
    s.BadSignatureReported = false;
}

// ---- the protocol's transport -----------------------------------------------------------------

bool TUsbTransport::WriteLine(const QByteArray& line)
{
    return SendBufferToUSB(reinterpret_cast<const uint8_t*>(line.constData()), int(line.size()));
}

bool TUsbTransport::ReadUsb(uint8_t* buffer, int maxBytes, int& count, int timeoutMs)
{
    count = 0;
    const bool ok = ReadBufferFromUSB(buffer, std::max(maxBytes, 0), count, timeoutMs);
    if (!ok) count = 0;
    return ok;
}
