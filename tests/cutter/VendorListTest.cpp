// The USB vendor list: fetched from the stand-in without any credentials, and read into names and ids in
// document order; anything but an array of objects names no vendor.
#include "cutter/DeviceSources.h"

#include "support/FakeServiceFixture.h"
#include "support/TestEnv.h"

#include "platform/Settings.h"
#include "service/HTTP.h"

#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using FakeService::Request;
using FakeService::Response;

namespace {

// Walks the index by position from 0 to size() - 1, so comparing the result with a list checks
// count, order and text together. An empty index gives an empty list, which the cases expecting no
// vendor rely on.
QStringList namesOf(const CU::VendorIndex& index) {
    QStringList names;
    for (qsizetype i = 0; i < index.size(); ++i)
        names << index.name(i);
    return names;
}
QStringList idsOf(const CU::VendorIndex& index) {
    QStringList ids;
    for (qsizetype i = 0; i < index.size(); ++i)
        ids << index.id(i);
    return ids;
}

class VendorFetch : public FakeServiceFixture {
protected:
    // The base fixture is set up first; a new connector then replaces whatever HTTP::URLConnect
    // held, so no test fetches through one left by another.
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::URLConnect = std::make_shared<HTTP::URLConnector>();
    }
    // Counts the matching headers instead of stopping at the first. Header names ignore case in
    // HTTP, hence the case-insensitive compare; each match adds 1 because the comparison's bool is
    // what gets summed.
    static int authorizations(const Request& r) {
        int n = 0;
        for (const auto& h : r.headers)
            n += QString::fromStdString(h.first).compare(u"Authorization", Qt::CaseInsensitive) == 0;
        return n;
    }
};

TEST_F(VendorFetch, StandInListArrivesWithoutCredentialsAndReadsInOrder) {
    // The stand-in's file server and the vendor list share one address here, yet the file-server account
    // must not go along.
    ASSERT_EQ(Settings::get().vendorListUrl, Settings::get().fileServerUrl);
    const QByteArray reply = CU::GetVendorIndex();

    QFile file(TestEnv::sourceDir() + QStringLiteral("/tools/fakeservice/data/usb/api/usbif.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(reply, file.readAll());
    const auto reqs = service().requests();
    // An assertion, because reqs[0] is read next. Exactly one request also shows that the list is
    // not asked for again in another form.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/usb/api/usbif.json");
    EXPECT_EQ(authorizations(reqs[0]), 0);

    const CU::VendorIndex index = CU::ReadVendorIndex(reply);
    ASSERT_FALSE(index.isEmpty());
    EXPECT_EQ(index.name(0), u"Apple");
    EXPECT_EQ(index.id(0), u"1452");
    EXPECT_EQ(index.nameFor(QStringLiteral("6790")), std::optional<QString>(QStringLiteral("Acme Plotters")));
    // A name with letters beyond ASCII shows that the reply's bytes are decoded as UTF-8.
    EXPECT_EQ(index.nameFor(QStringLiteral("11032")), std::optional<QString>(QStringLiteral("Örebro Skärteknik AB")));
}

TEST_F(VendorFetch, ChallengeIsDeclined) {
    Settings s = Settings::get();
    s.vendorListUrl += QStringLiteral("/guarded");
    Settings::set(s);
    // The route gives a vendor only to a request that carries an Authorization header and refuses
    // any other. Credentials sent by mistake would therefore show up twice: in the recorded
    // request and as the vendor "Leaked".
    service().addRoute("GET", "/guarded/usb/api/usbif.json", [](const Request& r) {
        return r.hasHeader("Authorization") ? Response::json("[{\"n\":\"Leaked\",\"v\":1}]")
                                            : Response::unauthorized("Vendors");
    });

    const QByteArray reply = CU::GetVendorIndex();

    const auto reqs = service().requestsTo("/guarded/.*");
    // One request means that the refusal was not answered by a second try with an account.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(authorizations(reqs[0]), 0);
    EXPECT_FALSE(reply.contains("Leaked"));
    EXPECT_TRUE(CU::ReadVendorIndex(reply).isEmpty());
}

TEST_F(VendorFetch, FailuresComeBackAsText) {
    // A dropped connection must come back as ordinary reply text, not as an exception; the
    // FailureText case below feeds the same text to the reader and gets no vendor.
    service().dropConnection("/usb/api/usbif.json");
    EXPECT_EQ(CU::GetVendorIndex(), "error.Network");
    service().clearFailures();

    // A vendor whose name says "not found" is a vendor: the reply is a JSON document, not an error page.
    Settings s = Settings::get();
    s.vendorListUrl += QStringLiteral("/odd");
    Settings::set(s);
    service().addRoute("GET", "/odd/usb/api/usbif.json", [](const Request&) {
        return Response::json("[{\"name\":\"Lost & Not Found Ltd\",\"vid\":9}]");
    });
    EXPECT_EQ(CU::GetVendorIndex(), "[{\"name\":\"Lost & Not Found Ltd\",\"vid\":9}]");
}

struct ReadCase {
    const char* name;
    QString reply;
    QStringList names;
    QStringList ids;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case is shown by its
// name instead of a dump of its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class VendorRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(VendorRead, NamesAndIdsInDocumentOrder) {
    const CU::VendorIndex index = CU::ReadVendorIndex(GetParam().reply.toUtf8());
    EXPECT_EQ(namesOf(index), GetParam().names);
    EXPECT_EQ(idsOf(index), GetParam().ids);
}

// In the second object of FirstTwoMembersByPosition "vid" comes first, so its value 0B4D is taken
// as the name and "Swapped" as the id; 65535.0 reads as 65535. Bar, carriage return and line feed
// each turn into one space, so "A|B\r\nC" ends with two spaces before the C. An object with fewer
// than two members is merely skipped, but an element that is no object empties the whole index,
// Apple before it included. The lambda's names must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, VendorRead,
    ::testing::Values(
        ReadCase{"Empty", QString(), {}, {}}, ReadCase{"EmptyArray", QStringLiteral("[]"), {}, {}},
        ReadCase{"FailureText", QStringLiteral("error.Network"), {}, {}},
        ReadCase{"FailureTextAnyCase", QStringLiteral("Error: [{\"a\":\"X\",\"b\":1}]"), {}, {}},
        // Members by position, whatever their names; numbers as their digits; later members ignored.
        ReadCase{
            "FirstTwoMembersByPosition",
            QStringLiteral(" [{\"zz\":\"Zeta\",\"aa\":1452,\"more\":\"x\"},{\"vid\":\"0B4D\",\"name\":\"Swapped\"},"
                           "{\"n\":\"Big\",\"v\":65535.0}]\n"),
            {QStringLiteral("Zeta"), QStringLiteral("0B4D"), QStringLiteral("Big")},
            {QStringLiteral("1452"), QStringLiteral("Swapped"), QStringLiteral("65535")}},
        ReadCase{"ObjectWithoutAnIdIsPassedOver",
                 QStringLiteral("[{\"name\":\"Lonely\"},{},{\"name\":\"Kept\",\"vid\":7}]"),
                 {QStringLiteral("Kept")},
                 {QStringLiteral("7")}},
        ReadCase{"NamesAreCleanedOfSeparators",
                 QStringLiteral("[{\"name\":\"A|B\\r\\nC\",\"vid\":1}]"),
                 {QStringLiteral("A B  C")},
                 {QStringLiteral("1")}},
        // Not the expected JSON: no vendor at all, never a crash.
        ReadCase{"HtmlErrorPage", QStringLiteral("<html><body>502 Bad Gateway</body></html>"), {}, {}},
        ReadCase{"Truncated", QStringLiteral("[{\"name\":\"Apple\",\"vid\":14"), {}, {}},
        ReadCase{"ObjectNotArray", QStringLiteral("{\"name\":\"Apple\",\"vid\":1452}"), {}, {}},
        ReadCase{"ElementNotObject", QStringLiteral("[{\"name\":\"Apple\",\"vid\":1452},[\"Other\",2]]"), {}, {}},
        ReadCase{"ScalarJson", QStringLiteral("42"), {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VendorLookup, FirstEqualIdDecidesAndHexNeverMatchesDecimal) {
    // 0x1F4 is 500 in decimal and stands first, yet looking up "500" gives "First": ids are
    // compared as text, not as values. The number 500 and the string "500" become equal texts, so
    // the earlier entry wins over "Second".
    const CU::VendorIndex index = CU::ReadVendorIndex(
        "[{\"n\":\"Hex\",\"v\":\"0x1F4\"},{\"n\":\"First\",\"v\":500},{\"n\":\"Second\",\"v\":\"500\"},"
        "{\"n\":\"Letters\",\"v\":\"ab\"}]");
    EXPECT_EQ(index.nameFor(QStringLiteral("500")), std::optional<QString>(QStringLiteral("First")));
    EXPECT_EQ(index.nameFor(QStringLiteral("AB")), std::optional<QString>(QStringLiteral("Letters")));
    EXPECT_EQ(index.nameFor(QStringLiteral("1F4")), std::nullopt);
    EXPECT_EQ(index.nameFor(QStringLiteral("none")), std::nullopt);
    EXPECT_EQ(CU::VendorIndex().nameFor(QStringLiteral("500")), std::nullopt);
}

// The index holds its texts in one block: an empty name is still a vendor's name, an empty id an id, and letters
// beyond ASCII compare ignoring their case as they did.
TEST(VendorLookup, EmptyTextsAndLettersBeyondAscii) {
    const CU::VendorIndex index =
        CU::ReadVendorIndex(QStringLiteral("[{\"n\":\"\",\"v\":7},{\"n\":\"No id\",\"v\":\"\"},"
                                           "{\"n\":\"Škoda Řezání\",\"v\":\"Ä1\"}]")
                                .toUtf8());
    ASSERT_EQ(index.size(), 3);
    // The optional tells the two outcomes apart: a vendor without a name gives an engaged optional
    // with an empty string, an unknown id gives nullopt.
    EXPECT_EQ(index.nameFor(QStringLiteral("7")), std::optional<QString>(QString()));
    EXPECT_EQ(index.nameFor(QString()), std::optional<QString>(QStringLiteral("No id")));
    EXPECT_EQ(index.nameFor(QStringLiteral("ä1")), std::optional<QString>(QStringLiteral("Škoda Řezání")));
    // Only the comparison ignores case; the id is still returned as it was written.
    EXPECT_EQ(index.id(2), QStringLiteral("Ä1"));
}

} // namespace
