#pragma once
// CutterTransport on libusb-1.0. Each object has its own libusb context, so a send never shares USB state
// with anything else. LastError is libusb's error number (negative: -3 access denied, -4 no device,
// -5 not found, -6 busy, -7 time-out, -99 other).
#include "cutter/CutterTransport.h"

struct libusb_context;
struct libusb_device_handle;

class UsbTransport : public CutterTransport {
public:
    UsbTransport() = default;
    ~UsbTransport() override;
    UsbTransport(const UsbTransport&) = delete;
    UsbTransport& operator=(const UsbTransport&) = delete;

    bool Connect() override;
    bool WriteRaw(int pipe, const QByteArray& data) override;
    int LastError() const override { return lastError_; }
    void Close() override;

private:
    bool fail(int error);

    libusb_context* ctx_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    int interface_ = -1;
    unsigned char outEndpoint_ = 0;
    int detachedInterface_ = -1; // interface taken from a kernel driver, given back on Close
    int lastError_ = 0;
};
