// One cut's exchange with the stand-in Data API: the four requests, what each failure answers and shows, the
// session closed on every path that opened it, and reading the find answer.
#include "support/QtPrint.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"

#include "cutter/CutterUtilities.h"
#include "cutting/CutExchange.h"
#include "cutting/CutRecord.h"
#include "fakeservice/routes/DataApi.h"
#include "platform/Settings.h"
#include "service/HTTP.h"
#include "service/JSONFormatter.h"

#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using namespace std::chrono_literals;

namespace {

// Shown whenever no template could be fetched: after a failed or tokenless login, a find that
// timed out, or a template the service does not have. Only a template without plotter data gets a
// text of its own.
const QString kUnable = QStringLiteral("Unable to connect to Template Library");
// Starts with a blank because it directly follows the logged answer, as in "error.Network while
// attempting to post cut data to CutREST".
const QString kSuffix = QStringLiteral(" while attempting to post cut data to CutREST");
const char* kHood = "IN;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU;";

class CutExchange : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::CreateConnections();
        api().addRecord("RestTemplatePLT", {{"Path", "HC2016_S_Hood"}, {"CodeBuffer", kHood}});
        // A failed exchange must leave this text as it is; a successful one replaces it with the
        // template's CodeBuffer.
        CU::pltData = QStringLiteral("previous job");
    }
    FakeService::DataApiState& api() { return service().state<FakeService::DataApiState>(); }

    // The first entry of what BuildCutData returns is the text to post. Tests that do not look at
    // the stored record pass just "x" as its path.
    static QString record(const QString& path) {
        return Cutting::BuildCutData(path, QStringLiteral("Hood"), QStringLiteral("60.0"), QStringLiteral("20.0"),
                                     QString(), QString())[0];
    }
    // Method and path of every request, in order.
    std::vector<std::string> requestLine() {
        std::vector<std::string> out;
        for (const auto& r : service().requests())
            out.push_back(r.method + " " + r.path);
        return out;
    }
    static std::string sessions() { return Cutting::kSessionsPath.toStdString(); }
    // The set drops repeated tokens, so equal sizes mean that none was closed twice: closing A, A
    // would give 1 against 2. It also holds when no session was opened at all, so tests that need
    // a login check the requests or the result as well.
    void expectEveryOpenedSessionClosedOnce() {
        EXPECT_TRUE(api().openSessions().empty());
        const auto closed = api().closedSessions();
        EXPECT_EQ(std::set<std::string>(closed.begin(), closed.end()).size(), closed.size());
    }
};

// The full exchange in its required order: login, record, find, logout. The token from the login
// has to be carried by the three requests after it.
TEST_F(CutExchange, PostsTheRecordFindsTheTemplateAndClosesTheSession) {
    const QString cutRecord = record(QStringLiteral("HC2016_S_Hood"));

    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("HC2016_S_Hood"), cutRecord), u"ok");

    EXPECT_EQ(CU::pltData, QString::fromUtf8(kHood));
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_TRUE(testUi().logLines.isEmpty());
    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 4u);
    // The token is taken from the closed session, as the exchange does not hand it out. The
    // expected DELETE path and the headers are then built from it.
    const std::string token = api().closedSessions().at(0);
    EXPECT_EQ(requestLine(), (std::vector<std::string>{
                                 "POST " + sessions(),
                                 "POST /fmi/data/vLatest/databases/TemplateData/layouts/CutREST/records",
                                 "POST /fmi/data/vLatest/databases/TemplateData/layouts/RestTemplatePLT/_find",
                                 "DELETE " + sessions() + "/" + token,
                             }));
    // Starts at 1 because request 0 is the login that obtains the token and cannot carry it yet.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(reqs[i].header("Authorization"), "Bearer " + token) << i;
    EXPECT_EQ(QString::fromStdString(reqs[1].body), cutRecord); // laid out already: posted as built
    // The find query, unlike the record, is laid out by JSONFormatter before it is sent, so the
    // expected body goes through the same formatter.
    EXPECT_EQ(QString::fromStdString(reqs[2].body),
              JSONFormatter(Cutting::templateFindQuery(QStringLiteral("HC2016_S_Hood"))).Format());
    const auto stored = api().records("CutREST");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].fieldData["Path"], "HC2016_S_Hood");
    EXPECT_EQ(stored[0].script, "UploadCutData");
    expectEveryOpenedSessionClosedOnce();
}

// Without a login there is no token, so neither record nor find may be tried and there is no
// session to close.
TEST_F(CutExchange, FailedLoginSendsNothingMoreAndKeepsThePreviousJob) {
    service().failWith(".*/sessions", 502, "<html>Bad Gateway</html>");

    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("HC2016_S_Hood"), record(QStringLiteral("x"))),
              u"error.Network");

    EXPECT_EQ(testUi().messages, QStringList{kUnable});
    // One request in all: the failed login is not repeated and no DELETE follows it.
    EXPECT_EQ(requestLine(), std::vector<std::string>{"POST " + sessions()});
    EXPECT_EQ(CU::pltData, u"previous job");
    EXPECT_TRUE(api().closedSessions().empty());
}

// Two silences in turn: first the login, then the find. The first ends before a token is received,
// the second with a session open that still has to be closed.
TEST_F(CutExchange, SilentServerEndsInTimeWithTheSessionClosed) {
    // Well short of the silent server's 10 s, and long enough for the login before the silent find to come
    // through on a busy machine (a TLS exchange under the sanitizers).
    HTTP::RequestTimeout = 2s;
    {
        // Ten seconds against a limit of two, so the client gives up first. The returned number is
        // needed to remove this delay before the second half.
        const int silent = service().delay(".*/sessions", 10s);
        EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("HC2016_S_Hood"), record(QStringLiteral("x"))),
                  u"error.Network");
        EXPECT_EQ(testUi().messages, QStringList{kUnable});
        service().removeFailure(silent);
    }
    testUi().messages.clear();
    // Drops the requests of the first half, so that the count of four below belongs to the second
    // exchange alone.
    service().clearRequests();

    FakeService::Failure find;
    // Method and pattern together pick out the find, so login, record post and logout are still
    // answered at once.
    find.method = "POST";
    find.pathPattern = ".*/_find";
    find.delay = 10s;
    service().injectFailure(find);
    // A find that fails in transport ends in "error", whereas a failed login ends in
    // "error.Network".
    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("HC2016_S_Hood"), record(QStringLiteral("x"))), u"error");

    EXPECT_EQ(testUi().messages, QStringList{kUnable});
    EXPECT_EQ(CU::pltData, u"previous job");
    // Login, record, find and DELETE: the timeout does not cut the exchange short, the logout is
    // still sent.
    ASSERT_EQ(service().requests().size(), 4u);
    EXPECT_EQ(service().requests().back().method, "DELETE");
    expectEveryOpenedSessionClosedOnce();
}

// Here the service does answer, so the result is "not ok" and not "error", though the user reads
// the same message as for a lost connection.
TEST_F(CutExchange, TemplateTheServiceDoesNotKnowIsNotOkAfterTheSessionIsClosed) {
    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("NoSuchTemplate"), record(QStringLiteral("x"))), u"not ok");

    EXPECT_EQ(testUi().messages, QStringList{kUnable});
    EXPECT_EQ(CU::pltData, u"previous job");
    ASSERT_EQ(testUi().logLines.size(), 1);
    // The service's answer goes into the log line, and its code 401 is what tells an unknown
    // template from other failures there.
    EXPECT_TRUE(testUi().logLines[0].contains(u"\"401\"")) << testUi().logLines[0].toStdString();
    EXPECT_TRUE(testUi().logLines[0].endsWith(kSuffix));
    EXPECT_EQ(service().requests().size(), 4u);
    expectEveryOpenedSessionClosedOnce();
    // The record of the attempted cut is at the service all the same.
    EXPECT_EQ(api().records("CutREST").size(), 1u);
}

// The library answered: its record of the template is there but holds nothing to cut, and the message says so
// instead of blaming the connection.
TEST_F(CutExchange, ATemplateWithoutPlotterDataIsRefusedAndSaidSo) {
    // An empty CodeBuffer in a record that is found, as opposed to no record at all in the test
    // before.
    api().addRecord("RestTemplatePLT", {{"Path", "Empty"}, {"CodeBuffer", ""}});

    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("Empty"), record(QStringLiteral("Empty"))), u"not ok");

    EXPECT_EQ(testUi().messages, QStringList{"The Template Library has no plotter data for this template, so nothing "
                                             "was sent to the cutter."});
    // The old job must not be overwritten with the empty plotter data.
    EXPECT_EQ(CU::pltData, u"previous job");
    ASSERT_EQ(testUi().logLines.size(), 1);
    EXPECT_TRUE(testUi().logLines[0].endsWith(kSuffix));
    expectEveryOpenedSessionClosedOnce();
}

// The login itself succeeds here but its answer lacks the token, so this is "not ok" and not the
// network error of a failed login.
TEST_F(CutExchange, LoginWithoutATokenEndsNotOk) {
    api().setOmitToken(true);
    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("HC2016_S_Hood"), record(QStringLiteral("x"))), u"not ok");
    EXPECT_EQ(testUi().messages, QStringList{kUnable});
    EXPECT_EQ(CU::pltData, u"previous job");
    // The record of the cut was not stored either, as posting it needs the token.
    EXPECT_TRUE(api().records("CutREST").empty());
}

// The record is a by-product of the cut: losing it costs one log line, while the find still runs
// and its plotter data replace the old job.
TEST_F(CutExchange, FailedRecordPostIsOnlyLoggedAndTheCutGoesOn) {
    service().dropConnection(".*/CutREST/records");

    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("HC2016_S_Hood"), record(QStringLiteral("x"))), u"ok");

    EXPECT_EQ(CU::pltData, QString::fromUtf8(kHood));
    EXPECT_TRUE(testUi().messages.isEmpty());
    ASSERT_EQ(testUi().logLines.size(), 1);
    EXPECT_TRUE(testUi().logLines[0].endsWith(QStringLiteral("error.Network") + kSuffix));
    expectEveryOpenedSessionClosedOnce();
}

// Only a post that fails in transport is logged. A refusal that arrives as an ordinary answer
// leaves no trace on the client, as the empty log and the empty record list show together.
TEST_F(CutExchange, RecordRefusedByTheServerIsNotExamined) {
    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(QStringLiteral("HC2016_S_Hood"), QStringLiteral("not a record")), u"ok");
    EXPECT_TRUE(testUi().logLines.isEmpty());
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_TRUE(api().records("CutREST").empty());
}

TEST_F(CutExchange, PathWithQuoteAndBackslashIsSentAsItIs) {
    // The quotes, the backslash and the closing "}] would end the string and the query early if
    // the path were put into the JSON unescaped.
    const QString path = QStringLiteral("Odd \"12\\\" strip\"}]");
    api().addRecord("RestTemplatePLT", {{"Path", path.toStdString()}, {"CodeBuffer", "IN;PD9,9;"}});

    EXPECT_EQ(Cutting::getTemplatePLTRESTNew(path, record(path)), u"ok");

    EXPECT_EQ(CU::pltData, u"IN;PD9,9;");
    const auto finds = service().requestsTo(".*/_find");
    ASSERT_EQ(finds.size(), 1u);
    // Parsed back instead of compared as text, so the check is on the value the service receives,
    // whatever the layout or escaping.
    const auto query = JsonUtil::parse(QString::fromStdString(finds[0].body));
    ASSERT_TRUE(query) << finds[0].body;
    // The equals sign is set before the path as part of the value; the stored record below has the
    // path without it.
    EXPECT_EQ(JsonUtil::valueText((*query)["query"][0]["Path"]), QStringLiteral("=") + path);
    EXPECT_EQ(api().records("CutREST").at(0).fieldData["Path"], path.toStdString());
}

TEST(CutExchangeQuery, IsTheFindOfOnePathWithoutBlanks) {
    EXPECT_EQ(Cutting::templateFindQuery(QStringLiteral("HC2016_S_Hood")),
              u"{\"query\":[{\"Path\":\"=HC2016_S_Hood\"}]}");
    // Quote and backslash each get a backslash before them, and the line break becomes \n, so the
    // query stays on one line.
    EXPECT_EQ(Cutting::templateFindQuery(QStringLiteral("a\"b\\c\n")), u"{\"query\":[{\"Path\":\"=a\\\"b\\\\c\\n\"}]}");
}

// A row expects either a failure, with logged set and plotterData null, or a success, with logged
// null and plotterData holding the new job.
struct AnswerCase {
    const char* name;
    const char* answer;
    const char* logged; // what the debug log gets before the suffix; nullptr when the data are read
    const char* plotterData;
};
// GoogleTest finds this by argument type and prints the case's name in failure reports instead of
// the raw contents of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class FindAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(FindAnswers, AreReadOrLeaveThePlotterDataAlone) {
    const AnswerCase& c = GetParam();
    CU::pltData = QStringLiteral("previous job");

    // The return value is true on failure, the reverse of what a caller might assume.
    const bool failed = Cutting::ParseCutData(QString::fromUtf8(c.answer));

    EXPECT_EQ(failed, c.logged != nullptr);
    if (c.logged) {
        // On failure the old job has to survive, since the caller may already have one in place.
        EXPECT_EQ(CU::pltData, u"previous job");
        ASSERT_EQ(testUi().logLines.size(), 1);
        // Compares only the end of the line, so whatever the log puts in front of the answer does
        // not matter.
        EXPECT_TRUE(testUi().logLines[0].endsWith(QString::fromUtf8(c.logged) + kSuffix))
            << testUi().logLines[0].toStdString();
    } else {
        EXPECT_EQ(CU::pltData, QString::fromUtf8(c.plotterData));
        EXPECT_TRUE(testUi().logLines.isEmpty());
    }
    // Reading the answer only logs; telling the user is left to the exchange that calls it.
    EXPECT_TRUE(testUi().messages.isEmpty());
}

// What is logged depends on how far the reading got. If data is missing or is plain text, the
// whole answer is logged; once data is a list or an object, only that part is, so
// {"response":{"data":[]}} leaves "[]". Of several records the first counts, giving "A;", and the
// number 12 is read as the text "12". The names become part of the test names, so they must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Answers, FindAnswers,
    ::testing::Values(
        AnswerCase{"found", R"({"response":{"data":[{"fieldData":{"CodeBuffer":"IN;PD1,1;"}}]}})", nullptr,
                   "IN;PD1,1;"},
        AnswerCase{"firstOfSeveral",
                   R"({"response":{"data":[{"fieldData":{"CodeBuffer":"A;"}},{"fieldData":{"CodeBuffer":"B;"}}]}})",
                   nullptr, "A;"},
        AnswerCase{"numberAsText", R"({"response":{"data":[{"fieldData":{"CodeBuffer":12}}]}})", nullptr, "12"},
        AnswerCase{"notJson", "<html>502</html>", "<html>502</html>", nullptr},
        AnswerCase{"noResponse", R"({"messages":[{"code":"952"}]})", R"({"messages":[{"code":"952"}]})", nullptr},
        AnswerCase{"errorEnvelope", R"({"response":{},"messages":[{"code":"401"}]})",
                   R"({"response":{},"messages":[{"code":"401"}]})", nullptr},
        AnswerCase{"dataNotAList", R"({"response":{"data":"x"}})", R"({"response":{"data":"x"}})", nullptr},
        AnswerCase{"dataAnObject", R"({"response":{"data":{"fieldData":{}}}})", R"({"fieldData":{}})", nullptr},
        AnswerCase{"emptyData", R"({"response":{"data":[]}})", "[]", nullptr},
        AnswerCase{"noCodeBuffer", R"({"response":{"data":[{"fieldData":{"Path":"p"}}]}})",
                   R"([{"fieldData":{"Path":"p"}}])", nullptr},
        AnswerCase{"emptyCodeBuffer", R"({"response":{"data":[{"fieldData":{"CodeBuffer":""}}]}})",
                   R"([{"fieldData":{"CodeBuffer":""}}])", nullptr},
        AnswerCase{"recordNotAnObject", R"({"response":{"data":[7]}})", "[7]", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
