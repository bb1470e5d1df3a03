// The USB device listing: one "name|serial|vendor|product|product name" line per present device, from a fake
// enumerator; the libusb enumerator on this machine; the sysfs strings it names devices with.
#include "cutter/DeviceSources.h"
#include "cutter/LibusbEnumerator.h"
#include "cutter/UsbNotification.h"

#include "support/FakeUsbEnumerator.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using UsbEnumerators::Report;

namespace {

// Feeds made-up device reports to the USB listing and the notification class and compares the
// lines they build, then checks how LibusbEnumerator makes such reports from ids and sysfs files.
// A report is a device name plus an optional property map, and the listing takes the fields after
// the name from that map. Tests must call this function before they ask for a listing; a later
// call replaces the earlier devices. The last test joins both halves by listing a report that
// LibusbEnumerator made.
void present(std::vector<Report> devices) {
    FakeUsbEnumerator::present(std::move(devices));
}

// The result has a property map even when props is empty, which lists as "none" fields. A device
// with no map at all has to be written as a Report with std::nullopt.
Report device(const QString& name, const QVariantMap& props) {
    return Report{name, props};
}

// The ids are given in hex but listed in decimal: 0x0b4d becomes 2893 and 0x1F4 becomes 500.
const QVariantMap kCutter{{QStringLiteral("USB Serial Number"), QStringLiteral("AB0012345")},
                          {QStringLiteral("idVendor"), 0x0b4d},
                          {QStringLiteral("idProduct"), 0x1F4},
                          {QStringLiteral("ProductName"), QStringLiteral("CE7000-60")}};

struct ListingCase {
    const char* name;
    std::vector<Report> devices;
    QString listing;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

// Only the TEST_P below uses this class. The plain TEST(UsbListing, ...) cases share its name but
// derive from ::testing::Test.
class UsbListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(UsbListing, LinesAsTheDevicesReportThem) {
    present(GetParam().devices);
    EXPECT_EQ(CU::Mac_USB_GetDevices_MBS(), GetParam().listing);
}

// Lines are joined by \r with none after the last. A report without properties still takes a line,
// so Ghost, A, Ghost gives an empty line, A's line and an empty line. Separators inside strings
// turn into one blank per character, which is why \r\n leaves two. The case names become test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbListing,
    ::testing::Values(
        ListingCase{"NoDevice", {}, QString()},
        ListingCase{"OneDeviceNoLineEnd",
                    {device(QStringLiteral("CE7000-60"), kCutter)},
                    QStringLiteral("CE7000-60|AB0012345|2893|500|CE7000-60")},
        ListingCase{"ThreeInReportedOrderTwinsKept",
                    {device(QStringLiteral("A"), {{QStringLiteral("idVendor"), 1}}),
                     device(QStringLiteral("B"), {{QStringLiteral("idVendor"), 2}}),
                     device(QStringLiteral("B"), {{QStringLiteral("idVendor"), 2}})},
                    QStringLiteral("A|none|1|none|none\rB|none|2|none|none\rB|none|2|none|none")},
        ListingCase{"MissingKeysAreNone", {device(QStringLiteral("X"), {})}, QStringLiteral("X|none|none|none|none")},
        ListingCase{"EmptyNameLeadsWithSeparator",
                    {device(QString(), {{QStringLiteral("idProduct"), 7}})},
                    QStringLiteral("|none|none|7|none")},
        ListingCase{"NoPropertiesGiveEmptyLines",
                    {Report{QStringLiteral("Ghost"), std::nullopt}, device(QStringLiteral("A"), {}),
                     Report{QStringLiteral("Ghost"), std::nullopt}},
                    QStringLiteral("\rA|none|none|none|none\r")},
        // A device's own strings never add lines or fields.
        ListingCase{
            "SeparatorsInStringsBecomeBlanks",
            {device(QStringLiteral("Cut|ter\r2"), {{QStringLiteral("USB Serial Number"), QStringLiteral("S|1\n2")},
                                                   {QStringLiteral("ProductName"), QStringLiteral("P\tQ\r\nR")}})},
            QStringLiteral("Cut ter 2|S 1 2|none|none|P Q  R")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsbListing, EachCallListsTheDevicesOfThatMoment) {
    present({device(QStringLiteral("First"), {})});
    // Held across the second present() to show that a new listing does not alter an earlier
    // result.
    const QString first = CU::Mac_USB_GetDevices_MBS();
    present({device(QStringLiteral("Second"), {})});
    EXPECT_EQ(first, QStringLiteral("First|none|none|none|none"));
    EXPECT_EQ(CU::Mac_USB_GetDevices_MBS(), QStringLiteral("Second|none|none|none|none"));
}

TEST(UsbListing, RemovalLineIsLabelledWithZeroForMissingKeys) {
    MyMacUSBNotificationMBS n;
    const QVariantMap props{{QStringLiteral("USB Product Name"), QStringLiteral("CE7000")},
                            {QStringLiteral("idVendor"), 0x0b4d}};
    // The name argument "ignored" must not show up in the line, which is built from the properties
    // alone.
    n.DeviceRemoved(&props, false, QString(), QStringLiteral("ignored"), 0);
    n.DeviceRemoved(nullptr, false, QString(), QString(), 0);
    // Each removal appends one entry, in call order. Missing keys read 0 here, where the listing
    // says "none", and a null property map gives an empty entry.
    EXPECT_EQ(n.returnprop, QStringList({QStringLiteral("USB Vendor Name : 0|USB Product Name : CE7000|idVendor : "
                                                        "2893|idProduct : 0"),
                                         QString()}));
}

TEST(UsbListing, ConstructorWithIdsReportsOnlyThatDevice) {
    // A shares the vendor id with B and differs only in the product id, so a match on the vendor
    // alone would report both.
    present({device(QStringLiteral("A"), {{QStringLiteral("idVendor"), 1}, {QStringLiteral("idProduct"), 2}}),
             device(QStringLiteral("B"), {{QStringLiteral("idVendor"), 1}, {QStringLiteral("idProduct"), 3}}),
             Report{QStringLiteral("C"), std::nullopt}});
    MyMacUSBNotificationMBS n;
    n.Constructor(1, 3);
    // C has no properties and so no ids to match; it is left out entirely, while the plain listing
    // would give it an empty line.
    EXPECT_EQ(n.returnprop, QStringList{QStringLiteral("B|none|1|3|none")});
}

// This machine has no USB bus: libusb lists nothing, and that is no error.
TEST(LibusbEnumerator, MachineWithoutUsbBusListsNothingQuietly) {
    // This asks the real enumerator, so the result depends on the machine that runs the test.
    const auto reports = LibusbEnumerator().presentDevices();
    if (!QDir(QStringLiteral("/sys/bus/usb/devices")).exists()) {
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(CU::Mac_USB_GetDevices_MBS(), QString());
    }
    // On a machine with USB devices only the form of the reports can be checked: each has
    // properties and a vendor id.
    for (const auto& r : reports) {
        ASSERT_TRUE(r.properties);
        EXPECT_TRUE(r.properties->contains(QStringLiteral("idVendor")));
    }
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST(LibusbEnumerator, SysfsFolderNames) {
    // An empty port path stands for the root hub of the bus. Otherwise the bus number is followed
    // by a dash and the ports from the root outwards, joined by dots.
    EXPECT_EQ(LibusbEnumerator::sysfsName(1, {}), u"usb1");
    EXPECT_EQ(LibusbEnumerator::sysfsName(3, {2}), u"3-2");
    EXPECT_EQ(LibusbEnumerator::sysfsName(1, {1, 4, 2}), u"1-1.4.2");
}

TEST(LibusbEnumerator, NamesAndSerialFromSysfsStrings) {
    const QString folder = TestEnv::tempDir() + QStringLiteral("/1-1.4");
    QDir().mkpath(folder);
    // The file closes when the lambda returns, so its bytes are on disk before report() reads
    // them. A failed ASSERT leaves only the lambda, not the test.
    const auto write = [&](const char* file, const QByteArray& bytes) {
        QFile f(folder + u'/' + QLatin1StringView(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The bytes C3 BC are ü in UTF-8, so this checks the decoding as well as the removal of the
    // final newline.
    write("product", "Plotter Pro \xC3\xBC\n");
    write("serial", "AB0012345\n");
    write("manufacturer", "Vinylcraft\n");

    const Report r = LibusbEnumerator::report(1137, 22136, folder);
    EXPECT_EQ(r.deviceName, QStringLiteral("Plotter Pro ü"));
    ASSERT_TRUE(r.properties);
    // The product string is stored under two keys because the listing reads ProductName and the
    // removal line reads USB Product Name.
    const QVariantMap expected{{QStringLiteral("idVendor"), 1137},
                               {QStringLiteral("idProduct"), 22136},
                               {QStringLiteral("USB Serial Number"), QStringLiteral("AB0012345")},
                               {QStringLiteral("ProductName"), QStringLiteral("Plotter Pro ü")},
                               {QStringLiteral("USB Product Name"), QStringLiteral("Plotter Pro ü")},
                               {QStringLiteral("USB Vendor Name"), QStringLiteral("Vinylcraft")}};
    EXPECT_EQ(*r.properties, expected);

    // A device without string descriptors has no such files: only its ids, and the listing says "none".
    const Report bare = LibusbEnumerator::report(1, 2, TestEnv::tempDir() + QStringLiteral("/missing"));
    // With no product file the name stays empty, so the line below starts with the separator.
    EXPECT_EQ(bare.deviceName, QString());
    present({bare});
    EXPECT_EQ(CU::Mac_USB_GetDevices_MBS(), QStringLiteral("|none|1|2|none"));
}

} // namespace
