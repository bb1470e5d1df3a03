#pragma once
// The raw link to a USB cutter as the Cutter class drives it: open the device by vendor and product id,
// write whole pieces to pipe 1 (the device's first bulk OUT endpoint), read the number of the last failure,
// close. The program uses libusb (UsbTransport); tests install a fake through the seams (platform/Seams.h).
#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <memory>

class CutterTransport {
public:
    virtual ~CutterTransport() = default;

    int completionTimeout = 0; // ms one write may take in all
    int noDataTimeout = 0;     // ms one write may go without progress
    qint64 VendorID = 0;
    qint64 ProductID = 0;

    // Opens the device with VendorID/ProductID; false (and LastError set) when it cannot be had.
    virtual bool Connect() = 0;
    // Writes every byte of data to the given pipe; false (and LastError set) on failure.
    virtual bool WriteRaw(int pipe, const QByteArray& data) = 0;
    virtual int LastError() const = 0;
    // Releases the device; harmless when it is not open.
    virtual void Close() = 0;
};

namespace CutterTransports {

// A new, unconnected transport: libusb, unless the seams (SeamSet::cutterTransport) give another. Sends make
// theirs on the user-interface thread when the job is frozen; the send thread only uses the object it is given.
std::unique_ptr<CutterTransport> create();

} // namespace CutterTransports
