// The nest cut against the stand-in Data API, and end to end through a real queue of the private scheduler to
// the virtual cutter: the four requests of the exchange with their bodies byte for byte, the records the service
// keeps, the session closed on every way, and the cut's stops (empty nest, the overlap warning, no cutter, the
// service, the queue) with what each leaves behind.
#include "support/QtPrint.h"
#include "support/EventLoop.h"
#include "support/FakeServiceFixture.h"
#include "support/FakeWindowHost.h"
#include "support/RecordingUi.h"
#include "support/SampleCutRecord.h"
#include "support/TestEnv.h"
#include "support/VirtualCutterQueue.h"

#include "../geometry/GeometryTestUtil.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutting/CutExchange.h"
#include "cutting/CutRecord.h"
#include "data/Module1.h"
#include "fakeservice/routes/DataApi.h"
#include "nesting/Nest.h"
#include "nesting/NestCut.h"
#include "nesting/NestState.h"
#include "platform/Json.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "service/HTTP.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;

namespace {

const QString kUnable = QStringLiteral("Unable to connect to Template Library");
const std::string kApi = "/fmi/data/vLatest/databases/TemplateData";

class Panel : public Nesting::NestCutPanel {
public:
    QString width = QStringLiteral("60");
    QString filmWidthText() override { return width; }
};

class NestCutExchange : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::CreateConnections();
        Seams::active().clock = [this] { return when; };
        chooseSampleVehicle();
        PLTUtilities::NestPanelOpened();
        PLTUtilities::FilmWidthText(QStringLiteral("60"), false);
        window.cutButton = [this] { ++cutButtonRepaints; };
    }

    const QDateTime when = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
    FakeWindowHost window;
    int cutButtonRepaints = 0; // the main window's nest Cut button
    Panel panel;

    FakeService::DataApiState& api() { return service().state<FakeService::DataApiState>(); }

    static TemplateRef placedAt(qint64 x, qint64 y, qint64 size, const QString& path) {
        auto t = templateOf({square(x, y, size)});
        t->Path = path;
        t->Description = QStringLiteral("Ford FF150 ") + path;
        return t;
    }
    // Two templates apart on the film: the hood, then the door.
    void placeTwo() {
        PLTUtilities::PLTO = RefArray<TemplateRef>(
            std::vector<TemplateRef>{placedAt(1000, 1000, 20000, QStringLiteral("FF150_T_Hood")),
                                     placedAt(25000, 2000, 10000, QStringLiteral("FF150_T_Door"))});
    }
    // Method and path of every request, in order.
    std::vector<std::string> requestLines() {
        std::vector<std::string> out;
        for (const auto& r : service().requests())
            out.push_back(r.method + " " + r.path);
        return out;
    }
    std::vector<std::string> exchangeLines(const std::string& token) {
        return {"POST " + kApi + "/sessions", "POST " + kApi + "/layouts/TemplatePLTNest/records",
                "POST " + kApi + "/layouts/CutREST/records", "DELETE " + kApi + "/sessions/" + token};
    }
    void expectEveryOpenedSessionClosedOnce() {
        EXPECT_TRUE(api().openSessions().empty());
        const auto closed = api().closedSessions();
        EXPECT_EQ(std::set<std::string>(closed.begin(), closed.end()).size(), closed.size());
    }
    // The two records the service keeps for a nest cut, each asserted whole.
    void expectRecords(const std::string& paths, const std::string& job, const std::string& length,
                       const std::string& width) {
        const auto nest = api().records("TemplatePLTNest");
        ASSERT_EQ(nest.size(), 1u);
        EXPECT_EQ(nest[0].fieldData,
                  (Json{{"Path", paths}, {"CodeBuffer", job}, {"Description", "Custom"}, {"Saved", "0"}}));
        EXPECT_EQ(nest[0].script, "");
        const auto cut = api().records("CutREST");
        ASSERT_EQ(cut.size(), 1u);
        EXPECT_EQ(cut[0].fieldData, (Json{{"Path", paths},
                                          {"Date", Cutting::cutRecordDate(when).toStdString()},
                                          {"Template", "Custom"},
                                          {"Length", length},
                                          {"Width", width},
                                          {"f1", "Nesting"},
                                          {"MainFile_Version", Cutting::cutRecordVersion().toStdString()},
                                          {"Extfile1_Version", "0.008"},
                                          {"Type", "Tint"},
                                          {"Software", "Sorbane"}}))
            << cut[0].fieldData.dump();
        EXPECT_EQ(cut[0].script, "UploadCutData");
    }
    // An lp that notes that it ran, behind a queue nobody listens to.
    QString fakeLp() {
        const QString lp =
            TestEnv::writeScript(QStringLiteral("lp"), QStringLiteral("cat >'%1/lp-ran'\n").arg(TestEnv::tempDir()));
        Settings s = Settings::get();
        s.lpPath = lp;
        Settings::set(s);
        auto c = std::make_shared<Cutter>(QString(), QString());
        c->DeviceName = QStringLiteral("Queue Cutter");
        c->QueName = QStringLiteral("AnyQueue");
        CU::mycutter = c;
        CU::CUPS = true;
        return TestEnv::tempDir() + QStringLiteral("/lp-ran");
    }
};

TEST_F(NestCutExchange, OneSessionPostsTheNestRecordThenTheCutRecordAndLogsOut) {
    placeTwo();
    const QString job = Nesting::nestJob(PLTUtilities::PLTO);
    CU::pltData = job;
    CU::tlength = 60.5;

    EXPECT_EQ(Nesting::getTemplatePLTRESTNest(QStringLiteral("60.9")), u"ok");

    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 4u);
    const std::string token = api().closedSessions().at(0);
    EXPECT_EQ(requestLines(), exchangeLines(token));
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(reqs[i].header("Authorization"), "Bearer " + token) << i;
    // The nest record goes out exactly as built: tab, carriage returns, no layout.
    EXPECT_EQ(
        QString::fromStdString(reqs[1].body),
        QStringLiteral("{\t\"fieldData\" : \r{\r\"Path\" : \"FF150_T_Hood|FF150_T_Door\"\r,\r\"CodeBuffer\" : \"") +
            job + QStringLiteral("\",\r\"Description\" : \"Custom\",\r\"Saved\" : \"0\"\r}\r}"));
    EXPECT_EQ(QString::fromStdString(reqs[2].body),
              Nesting::BuildCutDataNest(QStringLiteral("FF150_T_Hood|FF150_T_Door"), job, QStringLiteral("60.5"),
                                        QStringLiteral("60")));
    expectRecords("FF150_T_Hood|FF150_T_Door", job.toStdString(), "60.5", "60");
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_TRUE(testUi().logLines.isEmpty());
    expectEveryOpenedSessionClosedOnce();
    EXPECT_EQ(CU::pltData, job);
    EXPECT_EQ(CU::tlength, 60.5);
}

TEST_F(NestCutExchange, FailedLoginIsToldAndNothingElseIsRequested) {
    placeTwo();
    service().failWith(".*/sessions", 502, "<html>Bad Gateway</html>");

    EXPECT_EQ(Nesting::getTemplatePLTRESTNest(QStringLiteral("60")), u"error.Network");

    EXPECT_EQ(testUi().messages, QStringList{kUnable});
    EXPECT_EQ(requestLines(), std::vector<std::string>{"POST " + kApi + "/sessions"});
    EXPECT_TRUE(api().records("TemplatePLTNest").empty());
}

// The connection goes after the login: both posts fail in transport, each leaves one line in the debug log (the
// reply and what was attempted, never the token), the session is still closed and the nest is still cut.
TEST_F(NestCutExchange, PostsLostAfterTheLoginAreLoggedAndTheAnswerIsStillOk) {
    placeTwo();
    CU::pltData = Nesting::nestJob(PLTUtilities::PLTO);
    service().dropConnection(".*/records");

    EXPECT_EQ(Nesting::getTemplatePLTRESTNest(QStringLiteral("60")), u"ok");

    EXPECT_EQ(testUi().logLines,
              (QStringList{QStringLiteral("error.Network while attempting to post Nesting data"),
                           QStringLiteral("error.Network while attempting to post cut data to CutREST")}));
    EXPECT_TRUE(testUi().messages.isEmpty());
    const std::string token = api().closedSessions().at(0);
    EXPECT_EQ(requestLines(), exchangeLines(token));
    for (const QString& line : testUi().logLines)
        EXPECT_FALSE(line.contains(QString::fromStdString(token)));
    expectEveryOpenedSessionClosedOnce();
}

TEST_F(NestCutExchange, LoginWithoutATokenGoesOnWithNoTokenAcquired) {
    placeTwo();
    api().setOmitToken(true);

    EXPECT_EQ(Nesting::getTemplatePLTRESTNest(QStringLiteral("60")), u"ok");

    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[1].header("Authorization"), "Bearer No Token Acquired");
    EXPECT_EQ(reqs[3].method, "DELETE");
    EXPECT_TRUE(testUi().messages.isEmpty());
    // The service refused both posts in its own words, which the exchange does not read.
    EXPECT_TRUE(testUi().logLines.isEmpty());
}

TEST_F(NestCutExchange, EmptyNestDoesNothingAtAll) {
    fakeLp();
    CU::pltData = QStringLiteral("previous");

    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::Empty);

    EXPECT_TRUE(service().requests().empty());
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_TRUE(testUi().questions.empty());
    EXPECT_EQ(CU::pltData, u"previous");
}

TEST_F(NestCutExchange, WithoutACutterTheJobIsWrittenButNothingIsPostedOrSent) {
    placeTwo();
    window.filmLengthShown = QStringLiteral("abc"); // the main window's film-length field

    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::NoPlotter);

    EXPECT_EQ(testUi().messages, QStringList{QStringLiteral("No Plotter Selected!")});
    EXPECT_TRUE(service().requests().empty());
    EXPECT_EQ(CU::pltData, Nesting::nestJob(PLTUtilities::PLTO));
    EXPECT_EQ(CU::tlength, 0);
}

TEST_F(NestCutExchange, ExchangeThatFailsStopsTheCutBeforeTheSend) {
    placeTwo();
    const QString lpRan = fakeLp();
    service().failWith(".*/sessions", 401, "{}");

    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::NotRecorded);

    EXPECT_EQ(testUi().messages, QStringList{kUnable});
    EXPECT_TRUE(testUi().questions.empty());
    EXPECT_FALSE(QFileInfo::exists(lpRan));
}

class NestCutToCutter : public NestCutExchange {
protected:
    VirtualCutterQueue cutter;
    bool startCutter() {
        if (!cutter.start()) {
            ADD_FAILURE() << cutter.error().toStdString();
            return false;
        }
        return true;
    }
};

// Two templates, the second moved but its move not yet applied to its paths (a drag that has not ended): the
// job carries it where it is drawn, in placing order, and the service keeps both records.
TEST_F(NestCutToCutter, TwoTemplatesReachTheCutterAsOneJob) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(startCutter());
    placeTwo();
    PLTUtilities::PLTO[1] = PLTUtilities::PLTO[1]->AdjustPosition(3000, 4000);
    ASSERT_NE(PLTUtilities::PLTO[1]->Left, PLTUtilities::PLTO[1]->PriorLeft);
    const QString expected = QStringLiteral("IN;PU1000,1000;PD21000,1000;PD21000,21000;PD1000,21000;PD1000,1000;"
                                            "PU28000,6000;PD38000,6000;PD38000,16000;PD28000,16000;PD28000,6000;PU;");

    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::Sent);

    EXPECT_EQ(cutter.nextCut(QStringLiteral("nestcut-two-templates")), (expected + u'\n').toUtf8());
    expectRecords("FF150_T_Hood|FF150_T_Door", expected.toStdString(), "60", "60");
    expectEveryOpenedSessionClosedOnce();
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(u'|').toStdString();
    EXPECT_TRUE(testUi().questions.empty());
    EXPECT_EQ(cutButtonRepaints, 0);
    EXPECT_EQ(PLTUtilities::PLTO.size(), 2u); // the nest stays
    EXPECT_EQ(CU::tlength, 60);
}

// Overlapping templates that no mark showed: the warning comes all the same. Cancel stops before any request;
// "Cut" sends the nest as it lies.
TEST_F(NestCutToCutter, OverlapWarningCancelStopsAndCutSends) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(startCutter());
    PLTUtilities::PLTO = RefArray<TemplateRef>(std::vector<TemplateRef>{
        placedAt(1000, 1000, 5000, QStringLiteral("A")), placedAt(4000, 4000, 5000, QStringLiteral("B"))});
    ASSERT_FALSE(Nesting::CheckforOverlapped());
    testUi().answers = {Ui::Answer::Cancel};

    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::Cancelled);

    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, u"Overlapped Templates!");
    EXPECT_EQ(cutButtonRepaints, 1);            // through the main window, as every change of the marks
    EXPECT_TRUE(Nesting::CheckforOverlapped()); // the button stays red
    EXPECT_TRUE(service().requests().empty());
    EXPECT_EQ(cutter.jobCount(), 0);

    testUi().answers = {Ui::Answer::Action};
    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::Sent);

    const QString job = Nesting::nestJob(PLTUtilities::PLTO);
    EXPECT_EQ(PLTUtilities::PLTO[0]->Path, u"A"); // placing order kept
    EXPECT_EQ(cutter.nextCut(QStringLiteral("nestcut-overlapping")), (job + u'\n').toUtf8());
    EXPECT_EQ(testUi().questions.size(), 2u);
    expectRecords("A|B", job.toStdString(), "60", "60");
}

TEST_F(NestCutToCutter, TemplateUnderEditIsJoinedBackAndCutWithTheRest) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(startCutter());
    placeTwo();
    auto& nest = Nesting::Nest::instance();
    const auto framed = templateOf({square(40000, 1000, 8000), square(42000, 3000, 2000)});
    nest.editTemplate(framed);
    ASSERT_TRUE(nest.editing());

    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::Sent);

    EXPECT_FALSE(nest.editing());
    ASSERT_EQ(PLTUtilities::PLTO.size(), 3u);
    const QString job = Nesting::nestJob(PLTUtilities::PLTO);
    EXPECT_TRUE(job.endsWith(PLTUtilities::PLTO[2]->ToPLT() + QStringLiteral("PU;")));
    EXPECT_EQ(cutter.nextCut(QStringLiteral("nestcut-after-edit")), (job + u'\n').toUtf8());
}

TEST_F(NestCutToCutter, QueueThatRefusesTheJobShowsTheSendWarningNamingTheCutter) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(startCutter());
    ASSERT_TRUE(cutter.queue().reject()) << cutter.queue().error().toStdString();
    placeTwo();

    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::NotSent);

    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message,
              QStringLiteral("There was an error sending to the  Virtual Cutter (CUPS)"));
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_TRUE(CU::response.startsWith(QStringLiteral("Error: "))) << CU::response.toStdString();
    EXPECT_EQ(api().records("CutREST").size(), 1u); // recorded before the send
    EXPECT_EQ(cutter.jobCount(), 0);
}

// A second Cut while the first waits on the service does nothing: one pair of records, one job.
TEST_F(NestCutToCutter, SecondCutWhileTheFirstRunsDoesNothing) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(startCutter());
    placeTwo();
    std::optional<Nesting::NestCutResult> second;
    service().whenRequested(".*/TemplatePLTNest/records", [&](const FakeService::Request&) {
        EventLoop::onMainThread(QCoreApplication::instance(), [&] { second = Nesting::CutNest(panel); });
    });

    EXPECT_EQ(Nesting::CutNest(panel), Nesting::NestCutResult::Sent);

    EXPECT_EQ(second, Nesting::NestCutResult::Running);
    EXPECT_FALSE(cutter.nextCut(QStringLiteral("nestcut-once")).isEmpty());
    EventLoop::quiet();
    EXPECT_EQ(cutter.jobCount(), 1);
    EXPECT_EQ(api().records("TemplatePLTNest").size(), 1u);
    EXPECT_EQ(api().records("CutREST").size(), 1u);
    EXPECT_FALSE(Nesting::cutRunning());
}

} // namespace
