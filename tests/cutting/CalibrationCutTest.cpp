// The calibration test cut: the stored pattern of the chosen width, decoded, shaped and sent; what the user is
// told when the database, the pattern, the cutter or the send lets it down.
#include "support/CupsQueue.h"
#include "support/FakeCutterTransport.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutting/CalibrationCut.h"
#include "data/App.h"
#include "data/AppRows.h"
#include "data/Module1.h"
#include "service/MerImport.h"
#include "virtualcutter/VirtualCutter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using Cutting::CalibrationCutResult;

namespace {

// The stand-in's test square with its cross, as its calibration list stores it for every width.
const QString kSquare = QStringLiteral("IN;PU1016,508;PD3048,508;PD3048,2540;PD1016,2540;PD1016,508;PU1016,508;"
                                       "PD3048,2540;PU3048,508;PD1016,2540;PU;");

// Gives the form a stored CodeBuffer has: the job's UTF-8 bytes in Base64. Base64 text is plain
// ASCII, so going through Latin-1 loses nothing.
QString base64Of(const QString& job) {
    return QString::fromLatin1(job.toUtf8().toBase64());
}

// Gives each test a fake USB cutter and a checked database. Many of the values the tests compare
// are globals (CU::pltData, CU::tlength, CU::mycutter), so a test that relies on one of them being
// untouched sets it to a known value first.
class CalibrationCut : public ::testing::Test {
protected:
    // Built with the fixture object, so the fake is in place before SetUp and the test body run.
    // The shared pointer lets a test change its state and count connects and payloads afterwards.
    std::shared_ptr<FakeUsbCutter> usb = installFakeUsbCutter();

    void SetUp() override {
        ASSERT_TRUE(App::dbCheck());
        // A new semaphore with one free permit for each test, so a permit taken in an earlier test
        // cannot hold up a send here.
        Module1::SendAccess = std::make_shared<QSemaphore>(1);
        // Cleared after the database check, because the tests compare the whole message list and
        // must see only what the cut itself says.
        testUi().messages.clear();
    }

    // ASSERT_TRUE leaves only this helper, not the test that called it. It also needs a function
    // returning void, which is why the helpers here give nothing back.
    static void exec(const QString& sql, const QVariantList& values = {}) {
        ASSERT_TRUE(App::dbconnect());
        App::db->ExecuteSQL(sql, values);
    }
    // Adds one row per call and replaces none, so a test that reuses a width has to empty the
    // table first. The width list test stores 24 twice on purpose.
    static void store(const QString& width, const QString& length, const QString& codeBuffer) {
        exec(QStringLiteral("INSERT INTO Calibration (Width, Length, CodeBuffer) VALUES (?, ?, ?)"),
             {width, length, codeBuffer});
    }
    // The stand-in's own calibration list, through the import the refresh uses.
    static void importSampleList() {
        QFile f(TestEnv::sourceDir() + QStringLiteral("/tools/fakeservice/data/Update50/sprt/calibration.mer"));
        // A failed open ends only this function. Callers wrap it in ASSERT_NO_FATAL_FAILURE so
        // that a test does not go on without its patterns.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Module1::UPD_DB_ImportCalibration(QString::fromUtf8(f.readAll()));
    }
    // Joins the payloads in the order they were sent, so a comparison covers the full byte stream
    // however it was divided.
    QByteArray sentToUsb() const {
        QByteArray all;
        for (const QByteArray& p : usb->payloads())
            all += p;
        return all;
    }
};

// Runs the whole way of a job: stored row, decoding, header and feed, CUPS queue, socket, and the
// file the virtual cutter writes. Everything that receives the job is set up before the cut is
// started.
TEST_F(CalibrationCut, StoredWidthReachesTheVirtualCutterThroughItsQueue) {
    SKIP_WITHOUT_CUPS();
    ASSERT_NO_FATAL_FAILURE(importSampleList());
    const QString cuts = TestEnv::tempDir() + QStringLiteral("/cuts");
    QDir().mkpath(cuts);
    VirtualCutter::Server cutter{QDir(cuts)};
    // Port 0 lets the system pick a free port; the queue's address below takes the real number
    // from cutter.port().
    ASSERT_TRUE(cutter.listen(QStringLiteral("127.0.0.1"), 0)) << cutter.errorString().toStdString();
    // Attached before the cut, since a spy records only the signals emitted after it was made.
    QSignalSpy stored(&cutter, &VirtualCutter::Server::jobStored);
    CupsQueue queue;
    ASSERT_TRUE(queue.createFor(QStringLiteral("socket://127.0.0.1:%1").arg(cutter.port())))
        << queue.error().toStdString();
    auto c = std::make_shared<Cutter>(QString(), QString());
    c->DeviceName = QStringLiteral("Virtual Cutter (CUPS)");
    c->QueName = queue.name();
    CU::mycutter = c;
    CU::CUPS = true;
    // A model with a header and a feed-out: the feed is worked out from the pattern's stored length (3 inches).
    CU::Header = QStringList{QStringLiteral("IN;~esc~IN;VS10;")};
    // The feed expected below, 4064, is 3 × 1016 + 1016: the stored length of 3 in steps of this
    // 1016, and one step more.
    CU::Footer = QStringList{QStringLiteral("1016"), QStringLiteral("PU~esc~IN;")};
    CU::PostFeed = 1;

    EXPECT_EQ(Cutting::CalibrationCut(QStringLiteral("24")), CalibrationCutResult::Sent);

    // The job may be in already when the cut returns. The spy's wait() only answers to a further
    // signal, so waiting without looking first could run the full 30 seconds for a job that had
    // arrived.
    ASSERT_TRUE(!stored.isEmpty() || stored.wait(30000)) << "the virtual cutter received no job";
    const QList<QVariant> job = stored.takeFirst();
    QFile plt(job.at(1).toString());
    ASSERT_TRUE(plt.open(QIODevice::ReadOnly));
    // mid(3) takes the leading "IN;" off the square and chopped(3) its closing "PU;". The header's
    // "IN;VS10;" stands in place of the first and the feed move "PU4064,0;" in place of the
    // second.
    EXPECT_EQ(plt.readAll(), (QStringLiteral("IN;VS10;") + kSquare.mid(3).chopped(3) + "PU4064,0;IN;\n").toUtf8());
    // A stroke begins where the pen goes down after a PU: the four PD moves of the outline count
    // once, each diagonal once, and the final feed move with the pen up adds none.
    EXPECT_EQ(job.at(4).toInt(), 3) << "the square drawn in one stroke, then the two of its cross";
    // QFile::copy does not overwrite, so a picture left from an earlier run would make the copy
    // fail.
    QFile::remove(TestEnv::screenshotPath(QStringLiteral("calibration-cut-24")));
    EXPECT_TRUE(QFile::copy(job.at(2).toString(), TestEnv::screenshotPath(QStringLiteral("calibration-cut-24"))));
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(u'|').toStdString();
    EXPECT_TRUE(testUi().questions.empty());
    // A sent job is cleared from the shared buffer, while the length read from its row stays.
    EXPECT_TRUE(CU::pltData.isEmpty());
    EXPECT_EQ(CU::tlength, 3);
}

// Width 120 is stored before 12, so a lookup by prefix could meet the wrong row first. Pattern and
// length differ between the two rows, which shows which one was read.
TEST_F(CalibrationCut, TheChosenWidthIsLookedUpExactly) {
    useFakeUsbCutter();
    const QString wide = QStringLiteral("IN;PU0,0;PD121920,0;PU;");
    const QString narrow = QStringLiteral("IN;PU0,0;PD12192,0;PU;");
    store(QStringLiteral("120"), QStringLiteral("120"), base64Of(wide));
    store(QStringLiteral("12"), QStringLiteral("12"), base64Of(narrow));
    // With this off, the bytes at the cutter are expected to equal the stored pattern exactly,
    // with nothing added or changed.
    CU::EnableFilters = false;

    EXPECT_EQ(Cutting::CalibrationCut(QStringLiteral("12")), CalibrationCutResult::Sent);
    EXPECT_EQ(sentToUsb(), narrow.toUtf8());
    EXPECT_EQ(CU::tlength, 12);

    // A width that only begins another one has no pattern of its own.
    EXPECT_EQ(Cutting::CalibrationCut(QStringLiteral("1")), CalibrationCutResult::NoPattern);
    EXPECT_EQ(testUi().messages, QStringList{"No calibration pattern is stored for the width 1."});
    // Still the one payload of the first cut; the refused width added none.
    EXPECT_EQ(usb->payloads().size(), 1u);
    EXPECT_EQ(CU::tlength, 12) << "nothing was read for the missing width";
}

TEST_F(CalibrationCut, PatternThatDoesNotDecodeOrIsEmptyIsRefusedAndNothingIsSent) {
    useFakeUsbCutter();
    const QString unreadable = QStringLiteral("The calibration pattern stored for the width 24 cannot be read; nothing "
                                              "was sent.");
    // An empty pattern is told apart: the row is there, it holds nothing to cut.
    const QString empty = QStringLiteral("The calibration pattern stored for the width 24 is empty; nothing was sent.");
    // Unreadable covers both text that is not proper Base64 and proper Base64 whose bytes are not
    // text. Empty is kept for rows with nothing left once line breaks, markers and white space are
    // skipped, so "==" is unreadable although it carries no data.
    const struct {
        const char* name;
        QString codeBuffer;
        CalibrationCutResult result;
    } cases[] = {
        {"a character outside Base64", QStringLiteral("SU47UFUw*LDA7UFU7"), CalibrationCutResult::Unreadable},
        {"a mistyped marker", QStringLiteral("SU47UFUwLDA7<C1O>UFU7"), CalibrationCutResult::Unreadable},
        {"data after the padding", QStringLiteral("SU4=SU47"), CalibrationCutResult::Unreadable},
        {"a page of the server instead of a pattern", QStringLiteral("<html><body>Not Found</body></html>"),
         CalibrationCutResult::Unreadable},
        {"a letter beyond ASCII", QStringLiteral("SU47\u00e9UFU7"), CalibrationCutResult::Unreadable},
        {"bytes that are not text", QStringLiteral("/w=="), CalibrationCutResult::Unreadable},
        {"only padding", QStringLiteral("=="), CalibrationCutResult::Unreadable},
        {"nothing at all", QString(), CalibrationCutResult::Empty},
        {"only line breaks", QStringLiteral("<C13><C10>"), CalibrationCutResult::Empty},
        {"only white space", QStringLiteral(" \r\n\t"), CalibrationCutResult::Empty},
    };
    for (const auto& c : cases) {
        // Leaves exactly one row for width 24 in each round, so no pattern of an earlier case can
        // answer.
        exec(QStringLiteral("DELETE FROM Calibration"));
        store(QStringLiteral("24"), QStringLiteral("3"), c.codeBuffer);
        testUi().messages.clear();
        // Neither value could come from the row, whose length is 3. If they survive, the refusal
        // came before the shared job and length were written.
        CU::pltData = QStringLiteral("previous");
        CU::tlength = 7;

        EXPECT_EQ(Cutting::CalibrationCut(QStringLiteral("24")), c.result) << c.name;
        EXPECT_EQ(testUi().messages, QStringList{c.result == CalibrationCutResult::Empty ? empty : unreadable})
            << c.name;
        EXPECT_EQ(CU::pltData, "previous") << c.name;
        EXPECT_EQ(CU::tlength, 7) << c.name;
    }
    EXPECT_TRUE(usb->payloads().empty());
    // Checked once for all cases together: the cutter was not even connected to, so a refusal
    // comes before any contact with the device.
    EXPECT_EQ(usb->connects, 0);
}

// Calls the decoder directly, so it needs neither the database nor a cutter.
TEST(CalibrationPattern, LineBreaksOfEitherMarkerOrWhiteSpaceAreSkipped) {
    const QString code = base64Of(kSquare);
    // The square has 109 characters, which makes 148 in Base64: pieces of 40, 40 and 68. As 40 is
    // a multiple of four, the breaks fall between whole Base64 groups.
    const QString a = code.left(40), b = code.mid(40, 40), rest = code.mid(80);
    for (const QString& stored : {code, a + "<C13><C10>" + b + "<C13><C10>" + rest, a + "<C10>" + b + "<C10>" + rest,
                                  a + "<C13>" + b + "<C13>" + rest, a + "\r\n" + b + " " + rest + "\n",
                                  a + "<C13><C10><C13><C10>" + b + rest + "<C13><C10>"}) {
        EXPECT_EQ(Cutting::decodeCalibrationPattern(stored), std::optional<QString>(kSquare)) << stored.toStdString();
    }
    // Jobs are text: device escapes and line breaks in the job itself come through as they are.
    const QString escapes = QStringLiteral("\x1b.(IN;PU0,0;\r\nPD10,0;PU;\x1b.)");
    // Only breaks in the stored code are skipped. Those of the job are inside the encoded data and
    // must survive the round trip.
    EXPECT_EQ(Cutting::decodeCalibrationPattern(base64Of(escapes)), std::optional<QString>(escapes));
}

TEST_F(CalibrationCut, WithoutACutterThePatternIsReadButNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(importSampleList());
    CU::mycutter.reset();

    EXPECT_EQ(Cutting::CalibrationCut(QStringLiteral("60")), CalibrationCutResult::NoPlotter);

    EXPECT_EQ(testUi().messages, QStringList{"No Plotter Selected!"});
    // The pattern is put into the shared buffer before the cutter is looked for, so it remains
    // there in this case, unlike after a send.
    EXPECT_EQ(CU::pltData, kSquare);
    EXPECT_EQ(CU::tlength, 3);
    EXPECT_EQ(usb->connects, 0);
}

TEST_F(CalibrationCut, FailedSendIsShownNamingTheCutter) {
    ASSERT_NO_FATAL_FAILURE(importSampleList());
    useFakeUsbCutter();
    // Set after the cutter was chosen, so the cut gets past the check for a plotter and fails only
    // at the send.
    usb->present = false; // unplugged

    EXPECT_EQ(Cutting::CalibrationCut(QStringLiteral("15")), CalibrationCutResult::NotSent);

    // A failed send is put to the user as a question, not as a message, so both lists are checked.
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, QStringLiteral("There was an error sending to the  Graphtec CE7000-60"));
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(u'|').toStdString();
    // The job is cleared after a failed send as well; a new try has to read the pattern again.
    EXPECT_TRUE(CU::pltData.isEmpty());
}

// Covers two troubles in turn: a database that opens but lacks the table, and one that cannot be
// opened because its file is gone.
TEST_F(CalibrationCut, DatabaseTroubleIsToldAndNothingIsSent) {
    useFakeUsbCutter();
    ASSERT_NO_FATAL_FAILURE(importSampleList());
    CU::pltData = QStringLiteral("previous");

    exec(QStringLiteral("DROP TABLE Calibration"));
    EXPECT_EQ(Cutting::CalibrationCut(QStringLiteral("24")), CalibrationCutResult::DatabaseError);
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: no such table: Calibration"});

    testUi().messages.clear();
    // Closes the connection before the file is deleted, so the next cut has to connect anew
    // instead of reading through an open handle.
    App::db.reset();
    ASSERT_TRUE(QFile::remove(QDir(App::AppDataFolderCheck()).filePath(App::dn())));
    EXPECT_EQ(Cutting::CalibrationCut(QStringLiteral("24")), CalibrationCutResult::NoDatabase);
    ASSERT_FALSE(testUi().messages.isEmpty());
    // Only the last message is compared, which leaves room for others before it. The check above
    // is needed because last() must not be called on an empty list.
    EXPECT_EQ(testUi().messages.last(), "Databae Error:  Could not connect to Database");

    EXPECT_EQ(CU::pltData, "previous");
    EXPECT_EQ(usb->connects, 0);
}

// Sorted as text, 12, 9 and 120 would come out as 12, 120, 9; the list has to follow the numbers.
TEST_F(CalibrationCut, WidthsAreListedByValue) {
    const struct {
        const char* name;
        QStringList stored;
        QStringList listed;
    } cases[] = {
        {"ascending whatever the stored order", {"48", "24", "60", "36"}, {"24", "36", "48", "60"}},
        {"by value, not as text", {"12", "9", "120"}, {"9", "12", "120"}},
        {"fractions", {"30.5", "30", "4.75"}, {"4.75", "30", "30.5"}},
        {"duplicates stay", {"24", "15", "24"}, {"15", "24", "24"}},
        {"a bar splits a stored width", {"24|36"}, {"24", "36"}},
        {"an empty table lists nothing", {}, {}},
    };
    for (const auto& c : cases) {
        exec(QStringLiteral("DELETE FROM Calibration"));
        // Stores in the given order, so a sorted result comes from the query or the row reading
        // and not from the table. With an empty list nothing is stored and the table stays empty.
        for (const QString& w : c.stored)
            store(w, QStringLiteral("3"), base64Of(kSquare));
        const AppRows::PopupRows rows =
            AppRows::fromQuery(QStringLiteral("Widths"), Cutting::CalibrationWidthsQuery(), {});
        // Compares order and count together. The single row "24|36" has to come back as two
        // entries, because the bar separates entries.
        EXPECT_EQ(rows.rows, c.listed) << c.name;
        EXPECT_TRUE(rows.messages.isEmpty()) << c.name;
    }
}

} // namespace
