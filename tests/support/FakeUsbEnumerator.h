#pragma once
// USB devices that exist only in the test: present({...}) makes every later enumeration report them.
#include "cutter/DeviceSources.h"
#include "platform/Seams.h"

#include <QVariantMap>

class FakeUsbEnumerator : public UsbEnumerators::Enumerator {
public:
    explicit FakeUsbEnumerator(std::vector<UsbEnumerators::Report> devices) : devices_(std::move(devices)) {}
    std::vector<UsbEnumerators::Report> presentDevices() override { return devices_; }

    // Installs the devices for every enumeration until the next test (or the next call).
    static void present(std::vector<UsbEnumerators::Report> devices) {
        Seams::active().usbEnumerator = [devices] { return std::make_unique<FakeUsbEnumerator>(devices); };
    }
    // A device as the platform reports it: its name, serial number and ids.
    static UsbEnumerators::Report device(const QString& name, const QString& serial, int vendor, int product) {
        return {name, QVariantMap{{QStringLiteral("USB Serial Number"), serial},
                                  {QStringLiteral("idVendor"), vendor},
                                  {QStringLiteral("idProduct"), product},
                                  {QStringLiteral("ProductName"), name}}};
    }

private:
    std::vector<UsbEnumerators::Report> devices_;
};
