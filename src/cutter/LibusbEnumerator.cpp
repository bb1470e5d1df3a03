/*
 * Takes a one-time snapshot of the USB devices present. presentDevices starts a libusb context of
 * its own, walks the device list, builds each device's sysfs folder from its bus and port numbers,
 * and lets report read the strings there. Trouble shrinks the result instead of raising an error:
 * a missing attribute drops its keys, an unreadable descriptor drops its device. The sysfs root
 * given at construction is the only state kept.
 */
#include "cutter/LibusbEnumerator.h"

#include "cutter/Libusb.h"
#include "platform/Ui.h"

#include <QFile>

namespace {

// A sysfs string attribute: the kernel's UTF-8 copy of a string descriptor, one line.
std::optional<QString> readAttribute(const QString& folder, const char* name) {
    // Without this check a device with no known folder would be looked up as "/serial" at the file
    // system root.
    if (folder.isEmpty())
        return std::nullopt;
    QFile f(folder + u'/' + QLatin1StringView(name));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.read(4096);
    // Only the one closing newline goes; spaces that belong to the string stay. An empty file
    // yields an empty text, not nullopt, so its key is still reported.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

} // namespace

LibusbEnumerator::LibusbEnumerator(QString sysfsDevices) : sysfsDevices_(std::move(sysfsDevices)) {}

QString LibusbEnumerator::sysfsName(int busNumber, const QVector<int>& portNumbers) {
    if (portNumbers.isEmpty())
        return QStringLiteral("usb%1").arg(busNumber);
    // Bus 1 with ports 2 and 4 gives "1-2.4"; bus 2 with the single port 3 gives "2-3".
    QStringList ports;
    for (int p : portNumbers)
        ports << QString::number(p);
    return QString::number(busNumber) + u'-' + ports.join(u'.');
}

UsbEnumerators::Report LibusbEnumerator::report(int vendorId, int productId, const QString& sysfsFolder) {
    UsbEnumerators::Report r;
    QVariantMap props;
    props.insert(QStringLiteral("idVendor"), vendorId);
    props.insert(QStringLiteral("idProduct"), productId);
    if (const auto serial = readAttribute(sysfsFolder, "serial"))
        props.insert(QStringLiteral("USB Serial Number"), *serial);
    if (const auto product = readAttribute(sysfsFolder, "product")) {
        // The product string is stored under two keys because the notification lines read
        // "ProductName" for an added device and "USB Product Name" for a removed one.
        props.insert(QStringLiteral("ProductName"), *product);
        props.insert(QStringLiteral("USB Product Name"), *product);
        r.deviceName = *product;
    }
    if (const auto maker = readAttribute(sysfsFolder, "manufacturer"))
        props.insert(QStringLiteral("USB Vendor Name"), *maker);
    r.properties = std::move(props);
    return r;
}

std::vector<UsbEnumerators::Report> LibusbEnumerator::presentDevices() {
    std::vector<UsbEnumerators::Report> reports;
    libusb_context* ctx = nullptr;
    if (const int rc = Libusb::init(&ctx); rc != 0) {
        // No USB support here (no bus, no device nodes): there are simply no USB devices to list.
        Ui::debugLogWithPath(QStringLiteral("USB devices cannot be listed: ") +
                             QString::fromUtf8(Libusb::strerror(rc)));
        return reports;
    }
    libusb_device** list = nullptr;
    const ssize_t count = Libusb::get_device_list(ctx, &list);
    if (count < 0)
        Ui::debugLogWithPath(QStringLiteral("USB devices cannot be listed: ") +
                             QString::fromUtf8(Libusb::strerror(static_cast<int>(count))));
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (Libusb::get_device_descriptor(list[i], &desc) != 0)
            continue;
        uint8_t ports[8];
        // A root hub has depth 0, so its port list stays empty and it is named "usb<bus>"; a
        // negative depth is an error code.
        const int depth = Libusb::get_port_numbers(list[i], ports, sizeof ports);
        QVector<int> portNumbers;
        for (int p = 0; p < depth; ++p)
            portNumbers << ports[p];
        // A device deeper than USB allows has no sysfs name we could build: it is listed without its strings.
        const QString folder =
            depth < 0 ? QString() : sysfsDevices_ + u'/' + sysfsName(Libusb::get_bus_number(list[i]), portNumbers);
        reports.push_back(report(desc.idVendor, desc.idProduct, folder));
    }
    // The 1 also drops the list's reference on each device, which must happen before the context
    // ends. After a negative count there is no list to free, but the context still has to be
    // closed.
    if (count >= 0)
        Libusb::free_device_list(list, 1);
    Libusb::exit(ctx);
    return reports;
}
