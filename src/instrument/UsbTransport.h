#pragma once
// The instrument over USB: one bulk out pipe (0x01) for command lines and one
// bulk in pipe (0x81) for answers and the acquisition data stream, reached
// through libusb. Three layers: loading the library, the device access layer
// (open, close, pipe transfers with time-outs; failures raise), and the link
// used by the protocol (probe, reconnect, send and read buffers; failures
// become a false result, the connection-lost flag and the error callback).
//
// Reads and writes block the GUI thread up to their time-outs; nothing is
// pumped meanwhile.
#include <QString>
#include <cstdint>
#include <memory>

#include "instrument/CommandProtocol.h"
#include "platform/Errors.h"
#include "platform/UsbDevice.h"

inline constexpr uint8_t kUsbPipeOut = 0x01;
inline constexpr uint8_t kUsbPipeIn = 0x81;
// The longest a command write may take before the link counts as broken.
inline constexpr int kUsbWriteTimeoutMs = 5000;
inline constexpr int kUsbProbeDrainBytes = 65576;
inline constexpr int kUsbProbeDrainTimeoutMs = 50;

// A pipe read that did not complete within its time-out.
class EQeshWinUSBTimeout : public EKestraError {
public:
    explicit EQeshWinUSBTimeout(int timeoutMs);
    int TimeoutMs() const { return FTimeoutMs; }

private:
    int FTimeoutMs;
};

// Any other failure of the USB layer, carrying the system's error text.
class EQeshWinUSBError : public EKestraError {
public:
    explicit EQeshWinUSBError(const QString& message) : EKestraError(message) {}
};

// The instrument is attached but the user may not open it (no udev rule).
class EUsbAccessDenied : public EQeshWinUSBError {
public:
    using EQeshWinUSBError::EQeshWinUSBError;
};

// What the user reads when the instrument cannot be opened for lack of
// permission: the cause and the udev rule that grants the access.
QString UsbAccessDeniedHint();
// The last probe failed because the instrument may not be opened.
bool UsbAccessDenied();

// Replaces the device layer (null: libusb again). Closes an open device and
// forgets the loaded library first.
void SetUsbDeviceIo(std::unique_ptr<TUsbDeviceIo> io);

// ---- access layer (failures raise) ----------------------------------------------------
void EnsureWinUsbLoaded();
void OpenUsbDevice();
void CloseUsbDevice();
bool UsbDeviceOpen();
void WriteUsbPipe(uint8_t pipe, const uint8_t* buffer, int length);
// Bytes read (at most length); EQeshWinUSBTimeout when nothing came in time.
int ReadUsbPipe(uint8_t pipe, uint8_t* buffer, int length, int timeoutMs);
void ResetUsbPipe(uint8_t pipe);

// ---- link (failures give false) ---------------------------------------------------------
// Opens the device, resets both pipes and drains stale bytes. True when the
// device is ready; then the protocol's USB transport is installed. False sets
// the connection-lost flag.
bool ProbeUsbInstrument();
void CloseUsbLink();
bool SendBufferToUSB(const uint8_t* buffer, int length);
bool ReadBufferFromUSB(uint8_t* buffer, int size, int& count, int timeoutMs);
bool ReconnectUsbInstrument();
// Closes the device and frees the library (end of the program).
void FinalizeUsbTransport();

// The protocol's USB transport over this link.
class TUsbTransport : public TInstrumentTransport {
public:
    TTransportKind Kind() const override { return TTransportKind::tkUsb; }
    bool WriteLine(const QByteArray& line) override;
    bool ReadUsb(uint8_t* buffer, int maxBytes, int& count, int timeoutMs) override;
    bool Reconnect() override { return ReconnectUsbInstrument(); }
};
