/*
 * Implements the USB device layer over libusb, holding one context and at most one open handle.
 * Calls go in the order Init, Open, Claim, then transfers; without an open handle, claiming,
 * transfers and halt clearing answer kUsbErrorNoDevice. Results of libusb pass through unchanged,
 * as the layer's codes have the same values.
 */
#include "platform/UsbDevice.h"

#include <libusb.h>

namespace {

class TLibUsbDeviceIo : public TUsbDeviceIo {
public:
    ~TLibUsbDeviceIo() override
    {
        Close();
        if (FContext) libusb_exit(FContext);
    }
    int Init() override
    {
        if (FContext) return 0;
        return libusb_init(&FContext);
    }
    int Open(int candidate) override
    {
        Close();
        if (candidate < 0 || candidate > 1) return kUsbErrorInvalidParam;
        const TUsbDeviceId id = kUsbDeviceIds[candidate];
        // Looked up by hand rather than with libusb's open by identifiers,
        // which answers "not found" also for a device the user may not open.
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(FContext, &list);
        if (count < 0) return int(count);
        // Stays "no device" unless a matching device was found and could not be opened; then the
        // last open error is returned. If the only match refuses with -3, the caller gets
        // kUsbErrorAccess. A further match is still tried after a failure.
        int rc = kUsbErrorNoDevice;
        for (ssize_t i = 0; i < count && !FHandle; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
            if (d.idVendor != id.Vendor || d.idProduct != id.Product) continue;
            rc = libusb_open(list[i], &FHandle);
            if (rc != 0) FHandle = nullptr;
        }
        // Also drops the list's device references; an open handle keeps its own.
        libusb_free_device_list(list, 1);
        return FHandle ? 0 : rc;
    }
    int Claim() override
    {
        if (!FHandle) return kUsbErrorNoDevice;
        // Must come before the claim, which then detaches a kernel driver bound to the interface;
        // releasing the interface attaches it again.
        libusb_set_auto_detach_kernel_driver(FHandle, 1);
        const int rc = libusb_claim_interface(FHandle, 0);
        FClaimed = rc == 0;
        return rc;
    }
    void Close() override
    {
        if (!FHandle) return;
        // The interface has to be released while the handle is still open.
        if (FClaimed) libusb_release_interface(FHandle, 0);
        libusb_close(FHandle);
        FHandle = nullptr;
        FClaimed = false;
    }
    int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeoutMs) override
    {
        if (!FHandle) return kUsbErrorNoDevice;
        return libusb_bulk_transfer(FHandle, endpoint, data, length, transferred, timeoutMs);
    }
    int ClearHalt(uint8_t endpoint) override
    {
        if (!FHandle) return kUsbErrorNoDevice;
        return libusb_clear_halt(FHandle, endpoint);
    }
    int MaxPacketSize(uint8_t endpoint) override
    {
        if (!FHandle) return 512;
        const int size = libusb_get_max_packet_size(libusb_get_device(FHandle), endpoint);
        // Errors come back negative; the fallback keeps the size positive for callers that round
        // to whole packets.
        return size > 0 ? size : 512;
    }

private:
    libusb_context* FContext = nullptr;
    libusb_device_handle* FHandle = nullptr;
    bool FClaimed = false;
};

} // namespace

QString UsbErrorText(int code) { return QString::fromUtf8(libusb_strerror(code)); }

std::unique_ptr<TUsbDeviceIo> CreateLibUsbDeviceIo() { return std::make_unique<TLibUsbDeviceIo>(); }
