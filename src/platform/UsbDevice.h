#pragma once
// The USB system under the instrument's USB link: one device at a time,
// reached by its vendor and product identifiers, with bulk transfers on its
// endpoints. The libusb implementation is the default; a test puts an
// emulated device in its place.
#include <QString>
#include <cstdint>
#include <memory>

// Result codes of the device layer (0 is success); the values are libusb's.
inline constexpr int kUsbErrorIo = -1;
inline constexpr int kUsbErrorInvalidParam = -2;
inline constexpr int kUsbErrorAccess = -3;
inline constexpr int kUsbErrorNoDevice = -4;
inline constexpr int kUsbErrorBusy = -6;
inline constexpr int kUsbErrorTimeout = -7;
inline constexpr int kUsbErrorOverflow = -8;
inline constexpr int kUsbErrorOther = -99;

// The system's text of a result code.
QString UsbErrorText(int code);

// What the instrument's access layer asks of the USB system. Results are the
// codes above.
class TUsbDeviceIo {
public:
    virtual ~TUsbDeviceIo() = default;
    virtual int Init() = 0;
    // Opens identity 0 (tried first) or 1 of the instrument: kUsbErrorNoDevice
    // when no such device is attached, kUsbErrorAccess when one is but the
    // user may not open it.
    virtual int Open(int candidate) = 0;
    // Claims the instrument's interface on the open device.
    virtual int Claim() = 0;
    virtual void Close() = 0;
    virtual int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeoutMs) = 0;
    virtual int ClearHalt(uint8_t endpoint) = 0;
    // Largest packet of the endpoint; reads are asked in whole packets.
    virtual int MaxPacketSize(uint8_t endpoint) = 0;
};

// The vendor and product identifiers of the instrument, first tried first.
struct TUsbDeviceId {
    uint16_t Vendor;
    uint16_t Product;
};
inline constexpr TUsbDeviceId kUsbDeviceIds[2] = {{0x1A0B, 0x0470}, {0x1A0B, 0x0471}};
// The udev rule installed with the program that gives the logged-in user
// access to these devices.
inline constexpr const char* kUsbAccessRuleName = "70-kestra4.rules";

// The device layer over libusb.
std::unique_ptr<TUsbDeviceIo> CreateLibUsbDeviceIo();
