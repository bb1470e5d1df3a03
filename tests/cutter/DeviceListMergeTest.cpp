// The device list merge as a table: the texts of the sources and the candidate entries in, the device list
// (and the completed candidates) out. Then the merge over the real source seams: what it publishes, and the
// previous list taking part in the next merge.
#include "cutter/CutterUtilities.h"
#include "cutter/DeviceListMerge.h"
#include "cutter/DeviceSources.h"
#include "cutter/USBdevice.h"

#include "support/FakeUsbEnumerator.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "data/App.h"
#include "platform/Seams.h"
#include "platform/Settings.h"

#include "support/QtPrint.h"

#include <QFile>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;

namespace {

// One entry as a row of text: DeviceName|Mfg|ProductName|QueName|SerialNo|URI|VendorID|ProductID, then
// " +supported" and " +cups" for the flags that are set.
QString describe(const USBdevice& d) {
    // Empty fields stay visible as neighbouring bars: "Plotter||Plotter||S1||1|10" has no maker,
    // no queue and no URI.
    QString s =
        QStringList{d.DeviceName, d.Mfg, d.ProductName, d.QueName, d.SerialNo, d.URI, d.VendorID, d.ProductID}.join(
            u'|');
    if (d.supported)
        s += QStringLiteral(" +supported");
    if (d.CUPS)
        s += QStringLiteral(" +cups");
    return s;
}

// The rows keep the order of the list, so a comparison also checks the order of the devices.
QStringList describe(const CU::DeviceList& list) {
    QStringList rows;
    for (const auto& d : list)
        rows << describe(*d);
    return rows;
}

// A candidate: a CUPS destination as the destination reader makes it, or an entry of an earlier merge.
struct Candidate {
    QString queName;
    // "nil" is the serial number of a destination for which no backend line has been found yet.
    // Candidates that stand for entries of an earlier merge give their own serial number instead.
    QString serialNo = QStringLiteral("nil");
    QString productName = {};
    QString uri = {};
};

// The merge completes these entries in place. The list shares its pointers with the test, which
// can therefore look at the same objects again after the call.
CU::DeviceList candidates(const std::vector<Candidate>& cs) {
    CU::DeviceList out;
    for (const Candidate& c : cs) {
        auto d = std::make_shared<USBdevice>();
        d->QueName = c.queName;
        d->SerialNo = c.serialNo;
        d->ProductName = c.productName;
        d->URI = c.uri;
        out.push_back(d);
    }
    return out;
}

// MergeDevices takes the USB and the backend lines as one text, separated by carriage returns.
QString lines(const QStringList& l) {
    return l.join(u'\r');
}

// A vendor id may be a number or a text holding a number, as "6790" does here. Cases below call
// the members n and v instead and are read in the same way.
const QString kVendors = QStringLiteral(R"([{"name":"Apple","vid":1452},{"name":"Vinylcraft","vid":1137},
    {"name":"Acme Plotters","vid":"6790"},{"name":"Vendor","vid":500},{"name":"Vendor Two","vid":501}])");

// Before "~m~" stands the kind, where CUPS sets the cups flag. After it come the entries,
// separated by "|~|", each with maker, vendor id, model name and a last field whose number after
// the colon is the product id. More may follow a second colon: "usb:4661:b" still means product
// 4661.
const QString kModels = QStringLiteral(
    R"({"Acme Plotters":{"Model":"USB~m~Acme Plotters|6790|Acme_X100|usb:4660|~|Acme Plotters|6790|Acme_X200|usb:4661:b"},)"
    R"("Vinylcraft":{"Model":"CUPS~m~Vinylcraft|1137|Vinylcraft_Pro60|usb:22136|~|Vinylcraft|1137|Vinylcraft_Pro120|usb:22137"}})");

struct MergeCase {
    const char* name;
    // Each line holds name, serial number, vendor id and product id, with an optional fifth field
    // that does not show up in the result. A line with fewer than four fields names no device, so
    // "Half|S|1" is skipped and "Whole|S|1|2" is listed.
    QStringList usb;
    // Text that is no JSON list, such as an error text or an HTML page, counts as a failed fetch.
    // Makers then stay empty, and devices that would be dropped for their vendor's name remain in
    // the list, because that test needs the name. The name has to match as a whole, in any case; a
    // vendor whose name merely begins that way stays.
    QString vendors;
    // Devices are matched by product id alone. A device with vendor id 9999 and product id 4660
    // still becomes Acme_X100 and takes its maker from the table, over the one from the vendor
    // list. Makers without "~m~" or with a single entry, and entries with too few fields or no
    // colon, list no model, and a table that does not parse marks nothing.
    QString models;
    // A device is paired with a candidate whose serial number is contained in its own: AB0012345
    // contains both AB001 and 12345, and the later candidate wins. The serial numbers "none" and
    // "nil" stand for no number and pair with nothing, even where a real one such as VANILLA01
    // contains those letters.
    std::vector<Candidate> candidates;
    // Each line holds a name, a serial number and a URI. "Vendor PX24" names the queue
    // Vendor_PX24, with a blank for the "_" and in any case, and the last line that does so wins.
    // The queue Vendor_PX-24 is not named by "Vendor PX-24" and keeps its "nil".
    QStringList backend;
    QStringList rows;
    QStringList candidatesAfter = {}; // checked when not empty
};
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class Merge : public ::testing::TestWithParam<MergeCase> {};

// Where a device gets its queue follows an order that the cases pin down. A paired candidate comes
// first, with its queue name or else the one read from its URI. Next, queue and URI are built from
// the maker and the product name, if the model table contains that name. Failing that, the display
// name is used, but only for a device with a serial number. Last comes a backend line that names
// the device.
TEST_P(Merge, RowsFromTheSources) {
    const MergeCase& c = GetParam();
    // The candidates are kept in a variable because the call changes them: they are compared after
    // the merge, not before.
    const CU::DeviceList cands = candidates(c.candidates);
    const CU::DeviceList result = CU::MergeDevices(lines(c.usb), c.vendors.toUtf8(), c.models, cands, lines(c.backend));
    EXPECT_EQ(describe(result), c.rows);
    if (!c.candidatesAfter.isEmpty()) {
        EXPECT_EQ(describe(cands), c.candidatesAfter);
    }
    // Broken input from a source makes the list poorer but must not disturb the user with a
    // message.
    EXPECT_TRUE(testUi().messages.isEmpty());
}

// In LastMatchDecidesAndCupsStays product 77 is listed as B_77, E_77 and E_77b. The last one gives
// name and maker, while the cups flag set by B stays although E is of another kind. A pairing
// copies the product name even if it is empty, as in AQueueFromTheDevicesOwnUri, where that field
// ends up blank. In a built URI the blank in "PX 24" becomes %20 and in the queue name "-", but a
// blank in the maker's name is left as it is in both.
INSTANTIATE_TEST_SUITE_P(
    Devices, Merge,
    ::testing::Values(
        MergeCase{"NothingPresent", {}, kVendors, kModels, {}, {}, {}},
        MergeCase{"HubsBusesDisplaysAndInputDevicesAreLeftOut",
                  {"USB3.0 Hub|none|1|1|x", "THUNDERBOLT HUB|none|1|2|x", "Root bus|none|1|3|x",
                   "Studio Display|none|1|4|x", "Magic Keyboard|none|1|5|x", "Internal TRACKPAD|none|1|6|x",
                   "Xbox Controller|none|1|7|x", "Unifying Receiver|none|1|8|x", "Displayport adapter|none|1|9|x",
                   "Plotter|S1|1|10|Plotter Pro"},
                  QString(),
                  QString(),
                  {},
                  {},
                  {"Plotter||Plotter||S1||1|10"}},
        MergeCase{"ShortAndEmptyLinesNameNoDevice",
                  {"", "Half|S|1", "Whole|S|1|2"},
                  QString(),
                  QString(),
                  {},
                  {},
                  {"Whole||Whole||S||1|2"}},
        MergeCase{"VendorNamesAndAppleDroppedByExactNameInAnyCase",
                  {"Mouse|none|1452|1|x", "Cutter|C1|6790|99|x", "Other|none|42|1|x", "Pad|none|1452|2|x"},
                  QStringLiteral(R"([{"n":"APPLE","v":1452},{"n":"Acme Plotters","v":6790},{"n":"Acme","v":6790}])"),
                  QString(),
                  {},
                  {},
                  {"Cutter|Acme Plotters|Cutter||C1||6790|99", "Other||Other||none||42|1"}},
        MergeCase{"AVendorThatOnlyBeginsWithAppleStays",
                  {"Dock|none|1452|1|x"},
                  QStringLiteral(R"([{"n":"Apple Inc.","v":1452}])"),
                  QString(),
                  {},
                  {},
                  {"Dock|Apple Inc.|Dock||none||1452|1"}},
        MergeCase{"VendorFailureTextNamesNobodyAndKeepsApple",
                  {"Mouse|none|1452|1|x"},
                  QStringLiteral("error.Network"),
                  QString(),
                  {},
                  {},
                  {"Mouse||Mouse||none||1452|1"}},
        MergeCase{"VendorBodyThatIsNoListIsAFailedFetch",
                  {"Mouse|none|1452|1|x"},
                  QStringLiteral("<html><body>Service Unavailable</body></html>"),
                  QString(),
                  {},
                  {},
                  {"Mouse||Mouse||none||1452|1"}},
        MergeCase{"ModelsByProductIdOnlyWithDisplayNameMakerAndCupsFlag",
                  {"X100 Cutter|none|9999|4660|x", "Pro60 Cutter|none|1137|22136|x", "Rev2|none|6790|4661|x",
                   "Unknown|none|6790|1|x"},
                  kVendors,
                  kModels,
                  {},
                  {},
                  {"Acme_X100|Acme Plotters|X100 Cutter||none||9999|4660 +supported",
                   "Vinylcraft_Pro60|Vinylcraft|Pro60 Cutter||none||1137|22136 +supported +cups",
                   "Acme_X200|Acme Plotters|Rev2||none||6790|4661 +supported",
                   "Unknown|Acme Plotters|Unknown||none||6790|1"}},
        MergeCase{"LastMatchDecidesAndCupsStays",
                  {"Twin|none|1|77|x", "Twin|none|2|77|x"},
                  QString(),
                  QStringLiteral(R"({"A":{"Model":"x~m~A|1|A_One|id:88|~|A|1|A_Two|id:89"},)"
                                 R"("B":{"Model":"CUPS~m~B|1|B_77|id:77|~|B|1|B_78|id:78"},)"
                                 R"("C":{"Model":"x~m~C|1|C_1|id:1|~|C|1|C_2|id:2"},)"
                                 R"("D":{"Model":"x~m~D|1|D_1|id:1|~|D|1|D_2|id:2"},)"
                                 R"("E":{"Model":"usb~m~E|1|E_77|id:77|~|E|1|E_77b|id:77"}})"),
                  {},
                  {},
                  {"E_77b|E|Twin||none||1|77 +supported +cups", "E_77b|E|Twin||none||2|77 +supported +cups"}},
        MergeCase{
            "MalformedMakersAndEntriesListNoModel",
            {"Qz|none|1|5|x"},
            QString(),
            QStringLiteral(R"({"NoSeparator":{"Model":"A|1|Whole|id:5|~|A|1|W|id:5"},)"
                           R"("OneEntry":{"Model":"x~m~A|1|Single|id:5"},)"
                           R"("NoModel":{"Header":"IN"},"NotAnObject":"x~m~A|1|S|id:5|~|A|1|S|id:5",)"
                           R"("Short":{"Model":"x~m~id:5|~|A|id:5"},"NoColon":{"Model":"x~m~A|1|N|5|~|A|1|N|5"}})"),
            {},
            {},
            {"Qz||Qz||none||1|5"}},
        MergeCase{"ModelTableThatDoesNotParseMarksNothing",
                  {"Pro60 Cutter|S1|1137|22136|x"},
                  kVendors,
                  QStringLiteral(R"({"Vinylcraft":{"Model":"CUPS~m~Vinylcraft|1137|Pro60 Cutter|usb:22136|~|)"),
                  {},
                  {},
                  {"Pro60 Cutter|Vinylcraft|Pro60 Cutter||S1||1137|22136"}},
        // Queues and URIs ---------------------------------------------------------------------------------
        MergeCase{"DestinationsCompletedFromTheBackendLineThatNamesThem",
                  {},
                  QString(),
                  QString(),
                  {{"Vendor_PX24"}, {"Office"}, {"Vendor_PX-24"}},
                  {"Vendor PX24|AB001|usb://Vendor/PX24?serial=AB001", "Vendor PX-24|AB002|usb://Vendor/PX-24"},
                  {},
                  {"||Vendor PX24|Vendor_PX24|AB001|usb://Vendor/PX24?serial=AB001||", "|||Office|nil|||",
                   "|||Vendor_PX-24|nil|||"}},
        MergeCase{"TheLastBackendLineThatNamesADestinationWins",
                  {},
                  QString(),
                  QString(),
                  {{"Vendor_PX24"}},
                  {"Vendor PX24|AB001|usb://one", "other|x|y", "VENDOR PX24|AB009|usb://two"},
                  {},
                  {"||Vendor PX24|Vendor_PX24|AB009|usb://two||"}},
        MergeCase{"DevicePairsWithTheDestinationWhoseSerialItsOwnContains",
                  {"PX24|AB0012345|500|500|x"},
                  kVendors,
                  QStringLiteral(R"({"Vendor":{"Model":"CUPS~m~Vendor|500|PX24|usb:500|~|Vendor|500|PX25|usb:501"}})"),
                  {{"Office"}, {"Vendor_PX24"}},
                  {"Vendor PX24|AB001|usb://Vendor/PX24?serial=AB001"},
                  {"PX24|Vendor|Vendor PX24|Vendor_PX24|AB0012345|usb://Vendor/PX24?serial=AB001|500|500 "
                   "+supported +cups"}},
        MergeCase{"OfTwoPairedDestinationsTheLaterInCupsOrderWins",
                  {"Plotter|AB0012345|500|500|Plotter"},
                  QString(),
                  QStringLiteral(R"({"V":{"Model":"x~m~V|500|Cutter_One|usb:500|~|V|500|C2|usb:501"}})"),
                  {{"First", "AB001", "First", "usb://first"}, {"Second", "12345", "Second", "usb://second"}},
                  {},
                  // The second pairing reads the product name the first one gave.
                  {"Cutter_One|V|Second|Second|AB0012345|usb://second|500|500 +supported"}},
        MergeCase{
            "APreviousEntryStillGivesItsQueue",
            {"PX24|AB001|500|500|x"},
            QString(),
            QStringLiteral(R"({"Vendor":{"Model":"CUPS~m~Vendor|500|PX24|usb:500|~|Vendor|500|PX25|usb:501"}})"),
            {{"Vendor_PX24", "AB001", "Vendor PX24", "usb://Vendor/PX24?serial=AB001"}},
            {},
            {"PX24|Vendor|Vendor PX24|Vendor_PX24|AB001|usb://Vendor/PX24?serial=AB001|500|500 +supported +cups"}},
        MergeCase{"NoSerialPairsWithNothing",
                  {"PX24|none|500|500|x"},
                  QString(),
                  QStringLiteral(R"({"x":{"Model":"a~m~b|c|PX24|u:7|~|q"}})"),
                  {{"Q", "none", "Q", "usb://q"}, {"N", "NONE", "N", "usb://n"}},
                  {},
                  {"PX24||PX24|_PX24|none|usb:///PX24?serial=none|500|500"}},
        // "nil" marks a destination no backend line named: a serial holding those letters is no match for it.
        MergeCase{"AnUnnamedDestinationPairsWithNoDevice",
                  {"Cutter|VANILLA01|500|500|x"},
                  kVendors,
                  QStringLiteral(R"({"Vendor":{"Model":"CUPS~m~Vendor|500|Cutter_A|usb:500|~|Vendor|500|B|usb:1"}})"),
                  {{"Office"}},
                  {},
                  {"Cutter_A|Vendor|Cutter|Vendor_Cutter|VANILLA01|usb://Vendor/Cutter?serial=VANILLA01|500|500 "
                   "+supported +cups"}},
        MergeCase{"AQueueFromTheDevicesOwnUri",
                  {"Plotter|AB001|500|500|x"},
                  QString(),
                  QStringLiteral(R"({"x":"Plotter"})"),
                  // An earlier entry that had a URI but no queue.
                  {{"", "AB001", "", "usb://Vendor/PX-24?serial=AB001"}},
                  {},
                  {"Plotter|||Vendor_PX-24|AB001|usb://Vendor/PX-24?serial=AB001|500|500"}},
        MergeCase{"BuiltUriEncodesOnlyTheProductName",
                  {"PX 24|AB001|500|1|x", "PX 24|AB001|501|1|x"},
                  kVendors,
                  QStringLiteral(R"({"Other":{"Model":"USB~m~O|1|PX 24 Series|usb:9|~|O|1|Y|usb:8"}})"),
                  {},
                  {},
                  {"PX 24|Vendor|PX 24|Vendor_PX-24|AB001|usb://Vendor/PX%2024?serial=AB001|500|1",
                   "PX 24|Vendor Two|PX 24|Vendor Two_PX-24|AB001|usb://Vendor Two/PX%2024?serial=AB001|501|1"}},
        MergeCase{"BuiltFromTheDisplayNameWhenOnlyThatIsInTheTable",
                  {"Pro60 Cutter|VC0001|1137|22136|x", "Pro60 Cutter|none|1137|22136|x"},
                  kVendors,
                  kModels,
                  {},
                  {},
                  {"Vinylcraft_Pro60|Vinylcraft|Vinylcraft_Pro60|Vinylcraft_Vinylcraft_Pro60|VC0001|"
                   "usb://Vinylcraft/Vinylcraft_Pro60?serial=VC0001|1137|22136 +supported +cups",
                   "Vinylcraft_Pro60|Vinylcraft|Pro60 Cutter||none||1137|22136 +supported +cups"}},
        MergeCase{"OtherwiseFromTheBackendLineThatNamesTheDevice",
                  {"Gizmo|G1|7|7|x", "Nameless|none|7|8|x"},
                  QString(),
                  kModels,
                  {},
                  {"Something else|X|usb://else", "Vendor GIZMO 2|G1|usb://Vendor/Gizmo%202?serial=G1",
                   "Vendor Gizmo|G1|usb://Vendor/Gizmo?serial=G1"},
                  {"Gizmo||Gizmo|Vendor_Gizmo|G1|usb://Vendor/Gizmo?serial=G1|7|7", "Nameless||Nameless||none||7|8"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The scheme and everything from the first "?" on are cut off, each "/" becomes "_" and %20
// becomes "-". A plain blank is not changed, so a queue name can still contain one. The
// parameterized tests above run under the name Devices/Merge, so this plain test does not clash
// with their fixture.
TEST(Merge, QueueNamesOfUris) {
    EXPECT_EQ(CU::QueueNameOfUri("usb://Vendor/PX-24?serial=AB001"), u"Vendor_PX-24");
    EXPECT_EQ(CU::QueueNameOfUri("usb://Vendor/PX%2024?serial=AB001"), u"Vendor_PX-24");
    EXPECT_EQ(CU::QueueNameOfUri("usb://Vendor Two/PX%2024"), u"Vendor Two_PX-24");
    EXPECT_EQ(CU::QueueNameOfUri("USB://a/b/c?x?y"), u"a_b_c");
    EXPECT_EQ(CU::QueueNameOfUri(""), u"");
}

// --- The merge over its sources ------------------------------------------------------------------------------

using Usb = FakeUsbEnumerator;

// Runs the merge with each source replaced at its seam: the model table in the local database, a
// fake USB list, a function for the CUPS destinations and a shell script as the usb backend. All
// four describe the same plotter, so a test can take one source away and see what the others still
// give.
class MergeSources : public ::testing::Test {
protected:
    void SetUp() override {
        // The order counts: the database has to be checked and connected before a row can be
        // inserted through App::db.
        ASSERT_TRUE(App::dbCheck());
        // Makes the merge take its models from the local table, where the row inserted below is
        // the only one this setup adds.
        CU::localsettings = true;
        ASSERT_TRUE(App::dbconnect());
        App::db->ExecuteSQL("INSERT INTO Cutter (Mfg, Model) VALUES (?, ?)",
                            {"Vinylcraft", "CUPS~m~Vinylcraft|1137|Vinylcraft_Pro60|usb:22136|~|Vinylcraft|1137|"
                                           "Vinylcraft_Pro120|usb:22137"});
        // The hub is there to be left out; it must not appear in the published list.
        Usb::present({Usb::device("Pro60 Cutter", "VC0001234", 1137, 22136), Usb::device("Root Hub", "h", 1, 1)});
        destinations = {"Office", "Vinylcraft_Pro60"};
        // The function reads the member when it is called, so a test can change the destinations
        // after SetUp and the next merge sees the change.
        Seams::active().cupsDestinations = [this] { return destinations; };
        // The settings are copied, changed in one field and set again, which leaves the other
        // values of the test environment as they were.
        Settings s = Settings::get();
        // The script prints one line in the form of a CUPS backend's device listing: class, URI,
        // make and model, description, device id and location. The serial number in it equals that
        // of the fake USB device, which is what lets the two be paired.
        s.cupsUsbBackend = TestEnv::writeScript(
            "usb", "echo 'direct usb://Vinylcraft/Pro60?serial=VC0001234 \"Vinylcraft Pro60\" \"Vinylcraft Pro60\" "
                   "\"MFG:Vinylcraft;MDL:Pro60;SERN:VC0001234;\" \"\"'");
        Settings::set(s);
    }
    // An empty list means that CUPS has no queues; no value means that CUPS could not be asked.
    std::optional<QStringList> destinations;
};

TEST_F(MergeSources, PublishesTheUsbDevicesOnlyWithTheirQueues) {
    // The return value is empty even when a device was found, as the result is published in
    // CU::USBdevices.
    EXPECT_EQ(CU::Mac_GetInstalledDevices(false), QString());
    // "Office" is missing although it is a destination: destinations complete the USB devices but
    // add no entries of their own.
    EXPECT_EQ(describe(CU::USBdevices),
              QStringList({"Vinylcraft_Pro60|Vinylcraft|Vinylcraft_Pro60|Vinylcraft_Pro60|VC0001234|"
                           "usb://Vinylcraft/Pro60?serial=VC0001234|1137|22136 +supported +cups"}));
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(" / ").toStdString();
}

// The queue was deleted after the first merge: the device's own earlier entry still names it.
TEST_F(MergeSources, ThePreviousListTakesPartInTheNextMerge) {
    CU::Mac_GetInstalledDevices(false);
    // From here on the queue can come only from the entry published by the first merge. Without
    // that entry the name would be built from maker and display name and hold the maker twice, as
    // in the next test, so the check below can tell the two apart.
    destinations = QStringList();
    CU::Mac_GetInstalledDevices(false);
    ASSERT_EQ(CU::USBdevices.size(), 1u);
    EXPECT_EQ(CU::USBdevices[0]->QueName, u"Vinylcraft_Pro60");
    EXPECT_EQ(CU::USBdevices[0]->URI, u"usb://Vinylcraft/Pro60?serial=VC0001234");
}

// A scheduler that cannot be asked and a backend that fails: shorter information, never a failed merge.
TEST_F(MergeSources, SourcesThatFailGiveAShorterList) {
    // Both sources are taken away at once: there are no destinations to complete, and the script's
    // output names no device.
    destinations = std::nullopt;
    Settings s = Settings::get();
    s.cupsUsbBackend = TestEnv::writeScript("usb-fails", "echo 'garbage'; exit 2");
    Settings::set(s);
    CU::Mac_GetInstalledDevices(false);
    // Maker and model still come from the table. Queue and URI are built from the maker and the
    // display name, which itself begins with the maker, so the maker appears twice in both.
    EXPECT_EQ(describe(CU::USBdevices),
              QStringList({"Vinylcraft_Pro60|Vinylcraft|Vinylcraft_Pro60|Vinylcraft_Vinylcraft_Pro60|VC0001234|"
                           "usb://Vinylcraft/Vinylcraft_Pro60?serial=VC0001234|1137|22136 +supported +cups"}));
    // Just the failing backend is reported, not the missing destinations. The size is asserted
    // because the next line reads the first message.
    ASSERT_EQ(testUi().messages.size(), 1);
    // Only the beginning is compared, with the script's exit code 2 in it; what follows depends on
    // the command that was run.
    EXPECT_TRUE(testUi().messages[0].startsWith("Error: 2 for Command: "));
}

// A usb backend this user may not run (as CUPS installs it, for root alone): the devices are listed from libusb
// all the same, with no message.
TEST_F(MergeSources, BackendThisUserMayNotRunIsLeftOutAndTheDevicesListedAllTheSame) {
    // Without any execute bit the script cannot be started by root either, so the test does not
    // depend on the user who runs it.
    QFile::setPermissions(Settings::get().cupsUsbBackend, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    CU::Mac_GetInstalledDevices(false);
    // Named and given its queue name from the model table, as without a backend line.
    EXPECT_EQ(describe(CU::USBdevices),
              QStringList({"Vinylcraft_Pro60|Vinylcraft|Vinylcraft_Pro60|Vinylcraft_Vinylcraft_Pro60|VC0001234|"
                           "usb://Vinylcraft/Vinylcraft_Pro60?serial=VC0001234|1137|22136 +supported +cups"}));
    // A backend that runs and fails gives a message, as in the test before; one that may not be
    // run is an ordinary state of the system and leaves a single line in the log.
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(" / ").toStdString();
    EXPECT_EQ(testUi().logLines.filter("usb backend is left out").size(), 1)
        << testUi().logLines.join(" / ").toStdString();
}

} // namespace
