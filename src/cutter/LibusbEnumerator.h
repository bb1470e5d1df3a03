#pragma once
// The USB devices present, from libusb's device list: ids from the device descriptor, names and serial
// number from the kernel's sysfs copy of the string descriptors, so no device is opened (opening needs
// access rights the user may not have, and would disturb a cutter that is cutting).
#include "cutter/DeviceSources.h"

#include <QString>
#include <QVector>

class LibusbEnumerator : public UsbEnumerators::Enumerator {
public:
    explicit LibusbEnumerator(QString sysfsDevices = QStringLiteral("/sys/bus/usb/devices"));

    // Empty, without any error, when libusb finds no USB bus or cannot start.
    std::vector<UsbEnumerators::Report> presentDevices() override;

    // sysfs's folder name of a device: "usb<bus>" for a root hub, else "<bus>-<port>.<port>...".
    static QString sysfsName(int busNumber, const QVector<int>& portNumbers);
    // A report from a device's ids and the string files of its sysfs folder (product, manufacturer, serial;
    // a missing file leaves its keys out). The device's name is its product string.
    static UsbEnumerators::Report report(int vendorId, int productId, const QString& sysfsFolder);

private:
    QString sysfsDevices_;
};
