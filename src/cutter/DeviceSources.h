#pragma once
// The sources the device list is built from, each read afresh on every build: the USB devices present, the
// CUPS usb backend's listing, the public USB vendor-ID list and the CUPS destinations; and the creation of a
// CUPS queue for a chosen cutter.
//
// The text sources join their lines with a carriage return and their fields with "|". Values that come from
// a device or a tool have those separators (and TAB, the list box's cell separator) turned into blanks, so a
// line always splits into the fields it was made of.
#include "platform/TextRows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class USBdevice;

namespace CutterUtilities {

// How long the usb backend and lpadmin may run before they are stopped: a hung tool must not hold the
// program. Tests shorten it.
inline std::chrono::milliseconds ToolTimeout{30000};

// A value from a device or a tool made fit to be one field of a line: "|", carriage return, line feed and
// TAB become blanks.
QString CleanDeviceField(const QString& value);

// --- USB devices present ------------------------------------------------------------------------------------
// The USB device listing: one line per present device, "name|serial|vendor id|product id|product name",
// ids in decimal, "none" for what the device does not report; lines joined by carriage returns; "" when no
// device is present (also on a machine without a USB bus).
QString Mac_USB_GetDevices_MBS();

// --- CUPS usb backend ---------------------------------------------------------------------------------------
// Runs the usb backend (the cupsUsbBackend setting) with no arguments and returns its backend device listing:
// one "name|serial|uri" line per device line of its output, joined by carriage returns. A backend this user may
// not run (not executable for this user, as CUPS installs it for root alone, or one that cannot be started) is
// left out: one debug-log line, the empty listing, no message. A non-zero exit code (also a backend that does not
// end within ToolTimeout, shown as -1) is shown as "Error: <code> for Command: <path>"; what the backend printed
// is read all the same.
QString Mac_USB_GetDevices_backend();
// The cutting of the backend's standard output into the backend device listing.
QString CutBackendOutput(const QString& output);

// --- USB vendor list ----------------------------------------------------------------------------------------
// Fetches "usbif.json" from the vendorListUrl setting + "/usb/api/" without credentials. The body as received, as
// UTF-8 (HTTP::HTTP_Get_noauth), or a failure text ("error.Network", "error.NotFound").
QByteArray GetVendorIndex();

// The vendor list as the device list reads it: names and ids in document order. Held as one block of text (the
// list runs to a hundred thousand vendors), each name and id made when asked for.
class VendorIndex {
public:
    void add(const QString& name, const QString& id);
    qsizetype size() const { return rows_.size(); }
    bool isEmpty() const { return rows_.empty(); }
    QString name(qsizetype i) const { return rows_.cell(i, 0); }
    QString id(qsizetype i) const { return rows_.cell(i, 1); }
    // The name for a device's vendor id: the first equal id (letter case ignored); nullopt when none is.
    std::optional<QString> nameFor(const QString& vendorId) const;

private:
    TextRows rows_{2};
};
// Reads a vendor reply: a JSON array of objects, each giving the vendor's name in its first member and its
// decimal id in its second (strings as they are, numbers as their digits). An empty reply, a failure text
// ("error..." in any case) or a body that is not such an array gives no vendor at all; an object with fewer
// than two members is passed over.
VendorIndex ReadVendorIndex(const QByteArray& reply);

// --- CUPS destinations and queues ---------------------------------------------------------------------------
// Appends one entry per CUPS destination (QueName the destination's name, SerialNo "nil") to USBdevices and
// returns USBdevices itself. When the destinations cannot be had, USBdevices is returned unchanged.
std::vector<std::shared_ptr<USBdevice>>& CUPS_ReadPrinters_MBS();
// Creates or updates the queue with lpadmin (the lpadminPath setting):
//   -p queue -v uri -o printer-error-policy=abort-job -E
// with every character 24 of the uri written "%18". A failure (non-zero exit, not started, ToolTimeout) is
// shown as "Error: <code><output> for Command: <command>". The current cutter's QueName becomes the queue
// either way; without a current cutter that raises NilObjectException (after lpadmin has run).
void CUPS_AddCutter(const QString& queue, const QString& uri);

} // namespace CutterUtilities

// Where the USB devices come from: libusb and sysfs unless the seams give another enumerator.
namespace UsbEnumerators {

// One present device as the platform reports it: its name and its properties, under the keys
// "USB Serial Number", "idVendor", "idProduct" (numbers), "ProductName", "USB Vendor Name" and
// "USB Product Name"; a key is missing when the device does not report it.
struct Report {
    QString deviceName;
    std::optional<QVariantMap> properties;
};

class Enumerator {
public:
    virtual ~Enumerator() = default;
    // The devices present now, in the platform's order.
    virtual std::vector<Report> presentDevices() = 0;
};

// libusb and sysfs, unless the seams (SeamSet::usbEnumerator) give another.
std::unique_ptr<Enumerator> create();

} // namespace UsbEnumerators

// Where the CUPS destination names come from: libcups (cupsGetDests2) unless the seams give another source
// (SeamSet::cupsDestinations).
namespace CupsDestinations {

// The destination names in the library's order; nullopt when the scheduler could not be asked.
std::optional<QStringList> names();

} // namespace CupsDestinations
