/*
 * Turns the list of present USB devices into text, one line per device. Mac_USB_GetDevices_MBS
 * creates a notification object, whose Constructor takes a snapshot from the enumerator and calls
 * DeviceAdded for each match; the override appends a line to returnprop, and the lines are then
 * joined. The base class handlers do nothing, so a subclass overrides just what it needs.
 */
#include "cutter/DeviceSources.h"
#include "cutter/LibusbEnumerator.h"
#include "cutter/UsbNotification.h"

#include "platform/Seams.h"

namespace UsbEnumerators {

std::unique_ptr<Enumerator> create() {
    // A factory set in Seams takes precedence over libusb, so the device source can be replaced
    // without touching the callers.
    if (const auto& factory = Seams::active().usbEnumerator)
        return factory();
    return std::make_unique<LibusbEnumerator>();
}

} // namespace UsbEnumerators

namespace {

// A property value as text: numbers in decimal, texts as they are.
QString valueText(const QVariant& v) {
    return CutterUtilities::CleanDeviceField(v.toString());
}

} // namespace

// An ordinary method, not a C++ constructor: it runs on the finished object, so the virtual
// DeviceAdded reaches the subclass.
void UsbNotification::Constructor(qint64 vendor, qint64 product) {
    const auto devices = UsbEnumerators::create()->presentDevices();
    for (const auto& d : devices) {
        // Points into the report, so handlers may use it only during the call.
        const QVariantMap* props = d.properties ? &*d.properties : nullptr;
        const auto differs = [props](const char* key, qint64 wanted) {
            // A wanted id of 0 never differs. For any other id, a device without properties or
            // without that key counts as different and is skipped.
            return wanted != 0 && (!props || props->value(QString::fromLatin1(key)).toLongLong() != wanted);
        };
        if (differs("idVendor", vendor) || differs("idProduct", product))
            continue;
        DeviceAdded(props, true, QStringLiteral("IOUSBHostDevice"), d.deviceName, 0);
    }
}

void UsbNotification::DeviceAdded(const QVariantMap*, bool, const QString&, const QString&, qint64) {}
void UsbNotification::DeviceRemoved(const QVariantMap*, bool, const QString&, const QString&, qint64) {}

void MyMacUSBNotificationMBS::DeviceAdded(const QVariantMap* properties, bool, const QString&,
                                          const QString& DeviceName, qint64) {
    QStringList fields;
    if (properties) {
        fields << CutterUtilities::CleanDeviceField(DeviceName);
        for (const char* key : {"USB Serial Number", "idVendor", "idProduct", "ProductName"})
            fields << valueText(properties->value(QString::fromLatin1(key), QStringLiteral("none")));
    }
    // Without properties this appends an empty line, so returnprop still gets one entry per
    // notification.
    returnprop << fields.join(u'|');
}

void MyMacUSBNotificationMBS::DeviceRemoved(const QVariantMap* properties, bool, const QString&, const QString&,
                                            qint64) {
    QStringList fields;
    if (properties) {
        for (const char* key : {"USB Vendor Name", "USB Product Name", "idVendor", "idProduct"}) {
            const QString k = QString::fromLatin1(key);
            fields << k + QStringLiteral(" : ") + valueText(properties->value(k, 0));
        }
    }
    returnprop << fields.join(u'|');
}

namespace CutterUtilities {

QString CleanDeviceField(const QString& value) {
    QString s = value;
    for (QChar& c : s) {
        // These characters would break the listing: "|" separates fields and a carriage return
        // separates devices. "A|B" becomes "A B", which keeps the field count right.
        if (c == u'|' || c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    }
    return s;
}

QString Mac_USB_GetDevices_MBS() {
    MyMacUSBNotificationMBS notification;
    notification.Constructor(0, 0);
    return notification.returnprop.join(u'\r');
}

} // namespace CutterUtilities
