// The Cutter's USB send through an in-memory cutter: how a job is cut into pieces, what each piece looks
// like on the wire, and the status a send leaves.
#include "support/FakeCutterTransport.h"

#include "cutter/Cutter.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace {

// n pen-down commands of 12 characters each ("PD1000,2000;" and so on).
QString penDowns(int n, int first = 0) {
    // The remainders keep the numbers within 1000 to 9999 and 2000 to 9999, so each has four
    // digits and the length of a command never changes. Within a job of 500 the commands all
    // differ, so a swapped or repeated piece is noticed.
    QString job;
    for (int i = 0; i < n; ++i)
        job += QStringLiteral("PD%1,%2;").arg(1000 + (first + i) % 9000, 4).arg(2000 + (first + i) % 8000, 4);
    return job;
}

// The lengths count the text before trimming, so the position moves on by the full length while
// the piece itself is trimmed as it is on the wire. The check at the end catches a table row whose
// lengths do not add up to its job.
std::vector<QByteArray> expectedPieces(const QString& job, const std::vector<int>& lengths) {
    std::vector<QByteArray> out;
    int at = 0;
    for (int len : lengths) {
        out.push_back(job.mid(at, len).trimmed().toUtf8());
        at += len;
    }
    EXPECT_EQ(at, job.size()) << "the lengths must cover the job";
    return out;
}

class CutterUsbSend : public ::testing::Test {
protected:
    // Members are built in this order, so the fake is in place before the Cutter exists. The
    // Cutter gets empty ids and opens nothing by itself; the ids set in SetUp are first used by
    // Send.
    std::shared_ptr<FakeUsbCutter> device = installFakeUsbCutter();
    Cutter cutter{QString(), QString()};
    void SetUp() override {
        cutter.VendorID = 0x0b4d;
        cutter.ProductID = 0x110a;
    }
};

// Commands end at positions 11, 23 and so on. The first end at or after 2032 is 2039, which gives
// a piece of 2040 characters. The 3960 left still hold 330 semicolons and are cut again; the last
// 1920 are too short for another cut.
TEST_F(CutterUsbSend, LongJobGoesInPiecesEndingOnSemicolonsFromPosition2032) {
    const QString job = penDowns(500);
    ASSERT_EQ(job.size(), 6000);

    cutter.Send(job);

    const auto writes = device->payloads();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].size(), 2040);
    EXPECT_EQ(writes[1].size(), 2040);
    EXPECT_EQ(writes[2].size(), 1920);
    EXPECT_EQ(writes, expectedPieces(job, {2040, 2040, 1920}));
    // The status names just the last piece, not the whole job.
    EXPECT_EQ(cutter.response, QStringLiteral("sent: ") + job.right(1920));
    for (const auto& w : device->writes) {
        EXPECT_EQ(w.pipe, 1);
        EXPECT_EQ(w.vendorId, 0x0b4d);
        EXPECT_EQ(w.productId, 0x110a);
    }
    EXPECT_EQ(device->timeoutsSeen, 5000);
    // After a good send the device is closed and the Cutter holds no connection object any more.
    EXPECT_EQ(device->openConnections, 0);
    EXPECT_EQ(cutter.m, nullptr);
}

struct PieceCase {
    const char* name;
    QString job;
    std::vector<int> lengths; // untrimmed piece lengths, in order
};

// GoogleTest finds this function through the namespace of PieceCase. Without it, a failure would
// print the bytes of the struct and not the name of the case.
void PrintTo(const PieceCase& c, std::ostream* os) {
    *os << c.name;
}

class CutterUsbPieces : public CutterUsbSend, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(CutterUsbPieces, WritesTheExpectedPieces) {
    const PieceCase& c = GetParam();
    cutter.Send(c.job);
    EXPECT_EQ(device->payloads(), expectedPieces(c.job, c.lengths));
    // The start is counted with untrimmed lengths, because the status keeps the white space that
    // the written piece has lost.
    const int lastStart = c.job.size() - c.lengths.back();
    EXPECT_EQ(cutter.response, QStringLiteral("sent: ") + c.job.mid(lastStart));
}

// 129 commands padded to well over 2032 characters.
QString longCommands(int n) {
    // Each command has 33 characters: "PD", thirty digits and ";". So 129 of them make 4257
    // characters.
    QString job;
    for (int i = 0; i < n; ++i)
        job += QStringLiteral("PD%1;").arg(QString(30, u'1'));
    return job;
}

// With 130 commands the 61st ends at 2012, still before 2032, so the 62nd closes a piece of 2046
// characters. The 68 left are fewer than 130 and go in one piece. In the last case the line feed
// is inserted at 2046, so it opens the second piece: it counts in the length but is not written.
INSTANTIATE_TEST_SUITE_P(Cases, CutterUsbPieces,
                         ::testing::Values(
                             // Fewer than 130 ";" never split, however long.
                             PieceCase{"semicolons129", longCommands(129), {129 * 33}},
                             // 130 ";": cut after the first ";" at or after 2032 (the 62nd command ends at 2045).
                             PieceCase{"semicolons130", longCommands(130), {62 * 33, 68 * 33}},
                             // Short enough to have no position 2032: one piece even with many ";".
                             PieceCase{"shortManySemicolons", QString(2032, u';'), {2032}},
                             // The ";" exactly at 2032 ends the first piece.
                             PieceCase{"semicolonAt2032", QString(2033, u';') + QStringLiteral("PU;"), {2033, 3}},
                             // White space around a piece is not written; the status keeps it.
                             PieceCase{"trailingLineFeed", QStringLiteral("\nIN;PU0,0;PD400,0;PU;\n"), {22}},
                             PieceCase{"lineFeedAfterCut",
                                       longCommands(130).replace(62 * 33, 0, QStringLiteral("\n")),
                                       {62 * 33, 68 * 33 + 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The job has three pieces, so the cases make the first, the middle and the last write fail. The
// failed write is counted by the fake as well, hence one more write than the index of the failure,
// and no piece follows it.
TEST_F(CutterUsbSend, FailedWriteStopsTheJobAndClosesTheDevice) {
    struct Case {
        int failAt;
        int writesTried;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}}) {
        SCOPED_TRACE(c.failAt);
        // A new fake for each round starts its counts of writes and closes at zero again.
        device = installFakeUsbCutter();
        device->failWriteAt = c.failAt;
        device->writeError = -7;
        cutter.response = QStringLiteral("earlier");

        cutter.Send(penDowns(500));

        EXPECT_EQ(device->writes.size(), static_cast<size_t>(c.writesTried));
        EXPECT_EQ(cutter.response, QStringLiteral("Failed to write: -7"));
        EXPECT_EQ(device->closes, 1);
        EXPECT_EQ(device->openConnections, 0);
        EXPECT_EQ(cutter.m, nullptr);
    }
}

// The error code of the connection goes into the status, and no piece is tried after it.
TEST_F(CutterUsbSend, UnpluggedCutterReportsFailedToConnectAndWritesNothing) {
    device->present = false;
    device->connectError = -4;
    cutter.Send(QStringLiteral("IN;PU0,0;PD400,0;PU;"));
    EXPECT_EQ(cutter.response, QStringLiteral("Failed to connect: -4"));
    EXPECT_TRUE(device->writes.empty());
    EXPECT_NE(cutter.m, nullptr); // the unconnected object stays until the next send
}

// A job without text still opens and closes the device once. As the status is set by a write or a
// failure, it keeps its earlier text here.
TEST_F(CutterUsbSend, EmptyJobConnectsWritesNothingAndKeepsTheLastStatus) {
    cutter.response = QStringLiteral("sent: earlier");
    cutter.Send(QString());
    EXPECT_EQ(device->connects, 1);
    EXPECT_TRUE(device->writes.empty());
    EXPECT_EQ(device->closes, 1);
    EXPECT_EQ(cutter.response, QStringLiteral("sent: earlier"));
}

// Whether the device is opened depends on both texts being non-empty, not on the numbers in them.
// An id is the leading whole number of its text, so "2893.9" gives 2893 and "CUPS" gives 0. If one
// text is empty, both ids stay 0.
TEST(CutterConstruction, ReadsIdsAndOpensTheDeviceOnlyWhenBothAreGiven) {
    struct Case {
        const char* vendor;
        const char* product;
        qint64 vendorId;
        qint64 productId;
        bool connects;
    };
    const Case cases[] = {
        {"2893", "4362", 2893, 4362, true},
        {"2893.9", "12abc", 2893, 12, true},
        {"CUPS", "Graphtec_CE7000", 0, 0, true}, // how a stored CUPS cutter is rebuilt
        {"CUPS", "42queue", 0, 42, true},
        {"", "4362", 0, 0, false},
        {"2893", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor + std::string("|") + c.product);
        auto device = installFakeUsbCutter();
        // With the device absent, each attempt to connect leaves a status, which shows that the
        // constructor really tried.
        device->present = false;
        Cutter cutter{QString::fromUtf8(c.vendor), QString::fromUtf8(c.product)};
        EXPECT_EQ(cutter.VendorID, c.vendorId);
        EXPECT_EQ(cutter.ProductID, c.productId);
        EXPECT_EQ(device->connects, c.connects ? 1 : 0);
        EXPECT_EQ(cutter.response, c.connects ? QStringLiteral("Failed to connect: -4") : QString());
        EXPECT_FALSE(cutter.CUPS);
    }
}

// Send opens a connection of its own, so two are counted. None may be left open afterwards; if
// Send merely replaced the pointer, the one made by the constructor would remain.
TEST(CutterConstruction, ConnectionOfTheConstructorIsReplacedByTheFirstSend) {
    auto device = installFakeUsbCutter();
    Cutter cutter{QStringLiteral("2893"), QStringLiteral("4362")};
    EXPECT_EQ(device->openConnections, 1);
    EXPECT_TRUE(cutter.response.isEmpty());

    cutter.Send(QStringLiteral("IN;PU0,0;PD400,0;PU;"));

    EXPECT_EQ(device->connects, 2);
    EXPECT_EQ(device->openConnections, 0);
    EXPECT_EQ(cutter.response, QStringLiteral("sent: IN;PU0,0;PD400,0;PU;"));
}

// The count says how many copies are added to the first, so 2 gives three copies and -1 gives
// none.
TEST(CutterRepeat, AnswersTheTextOneMoreTimeThanTheCount) {
    Cutter cutter{QString(), QString()};
    EXPECT_EQ(cutter.repeatstring(QStringLiteral("ab"), 2), QStringLiteral("ababab"));
    EXPECT_EQ(cutter.repeatstring(QStringLiteral("ab"), 0), QStringLiteral("ab"));
    EXPECT_EQ(cutter.repeatstring(QStringLiteral("ab"), -1), QString());
    EXPECT_EQ(cutter.repeatstring(QString(), 5), QString());
}

} // namespace
