#pragma once
// Device notifications as the USB device listing is written against them: an object that, when constructed,
// is told of every USB device present (DeviceAdded), one call per device, before Constructor returns. Here
// the devices come from the UsbEnumerators source; a snapshot, so DeviceRemoved is never raised by it.
#include <QString>
#include <QStringList>
#include <QVariantMap>

class UsbNotification {
public:
    virtual ~UsbNotification() = default;

    // Raises DeviceAdded for each present device whose ids match (0 matches any id).
    void Constructor(qint64 vendor = 0, qint64 product = 0);

    // properties is null when the platform gave no property dictionary.
    virtual void DeviceAdded(const QVariantMap* properties, bool NewDevice, const QString& ClassName,
                             const QString& DeviceName, qint64 DeviceHandle);
    virtual void DeviceRemoved(const QVariantMap* properties, bool NewDevice, const QString& ClassName,
                               const QString& DeviceName, qint64 DeviceHandle);
};

// Writes one line per notification into returnprop: "name|serial|vendor id|product id|product name" for an
// added device ("none" for a missing key), and a labelled line for a removed one ("0" for a missing key).
class MyMacUSBNotificationMBS : public UsbNotification {
public:
    QStringList returnprop;

    void DeviceAdded(const QVariantMap* properties, bool NewDevice, const QString& ClassName, const QString& DeviceName,
                     qint64 DeviceHandle) override;
    void DeviceRemoved(const QVariantMap* properties, bool NewDevice, const QString& ClassName,
                       const QString& DeviceName, qint64 DeviceHandle) override;
};
