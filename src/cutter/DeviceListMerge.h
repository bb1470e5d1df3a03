#pragma once
// The device list: the USB devices present, named by their vendor, marked where the cutter model table knows
// them, each with the CUPS queue name and device URI through which it is reached. Built afresh from the device
// sources (DeviceSources.h) on every plotter setup.
//
// MergeDevices is the whole merge on the sources' texts, so it runs without a device, a scheduler or a server;
// Mac_GetInstalledDevices reads the sources and publishes its result as CutterUtilities::USBdevices.
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class USBdevice;

namespace CutterUtilities {

using DeviceList = std::vector<std::shared_ptr<USBdevice>>;

// Reads the sources in this order: the USB devices present, the USB vendor list, the cutter model table, the
// CUPS destinations (appended to USBdevices as candidates) and the usb backend's listing; merges them and
// replaces USBdevices with the result. The argument is not read; the result is always the empty text.
QString Mac_GetInstalledDevices(bool unused);

// The merge. usbListing, vendorReply, modelText and backendListing are the sources' texts as they return them;
// candidates are the previous device list followed by one entry per CUPS destination, and are completed in
// place from the backend's lines. Sources that cannot be read (a failure text, a body that does not parse)
// count as sources that returned nothing.
//
//  1. One entry per USB device line, except hubs, buses, displays, keyboards, trackpads, controllers and
//     receivers (by name, letter case ignored).
//  2. Mfg from the vendor list; a device whose vendor is named "Apple" (letter case ignored) is dropped.
//  3. A device whose product id a model entry lists becomes supported with the entry's display name and its
//     maker key as Mfg (the last matching entry decides), and CUPS when the maker's models are driven through
//     CUPS.
//  4. Each device takes the queue and URI of the candidates whose serial number its own contains, or a queue
//     named from its URI, from a URI built of its maker, product name and serial, or from a backend line that
//     names it.
DeviceList MergeDevices(const QString& usbListing, const QByteArray& vendorReply, const QString& modelText,
                        const DeviceList& candidates, const QString& backendListing);

// The queue name CUPS is given for a device URI: the text behind "usb://" up to "?", with "/" as "_" and
// "%20" as "-" (usb://Vendor/PX%2024?serial=AB001 gives Vendor_PX-24).
QString QueueNameOfUri(const QString& uri);
// "usb://" + Mfg + "/" + ProductName (blanks as "%20") + "?serial=" + SerialNo.
QString BuiltDeviceUri(const USBdevice& device);

} // namespace CutterUtilities
