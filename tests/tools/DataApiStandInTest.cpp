// The stand-in's Data API as other code relies on it: its envelope and error codes, record edits, and the
// plotter-data layout that the demo finds its templates in.
#include "fakeservice/routes/DataApi.h"
#include "support/FakeServiceFixture.h"

#include "platform/Json.h"
#include "platform/Settings.h"
#include "service/HTTP.h"

#include <gtest/gtest.h>

namespace {

const QString kDb = QStringLiteral("/fmi/data/vLatest/databases/TemplateData");

struct Answer {
    int status = 0;
    // Keeps its default value when the reply does not parse as JSON, so the status can still be
    // checked.
    Json body;
};

class DataApiStandIn : public FakeServiceFixture {
protected:
    // Makes a new connection object for each request, so no header or content is left from the
    // call before. An empty token sends no Authorization header.
    Answer call(const QString& method, const QString& path, const QString& body = {}, const QString& token = {}) {
        HTTP::URLAuthenticate conn;
        if (!token.isEmpty())
            conn.RequestHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        // Null and empty differ: QString() sets no content at all, while "" sets an empty JSON
        // body. The rows of ErrorForms use both.
        if (!body.isNull())
            conn.SetRequestContent(body.toUtf8(), QStringLiteral("application/json"));
        const QByteArray reply = conn.SendSync(method, Settings::get().dataApiUrl + path, std::chrono::seconds(20));
        Answer a;
        a.status = conn.HTTPStatusCode();
        const auto json = JsonUtil::parse(reply);
        if (json)
            a.body = *json;
        return a;
    }
    // The reply must hold at least one message, because looking up a missing key in a const Json
    // is undefined. The code is a string: "0", not 0.
    static std::string code(const Answer& a) { return a.body["messages"][0]["code"].get<std::string>(); }
    QString login() {
        // A new object in the shared pointer, so a login does not start with what an earlier case
        // left there.
        HTTP::URLAuth = std::make_shared<HTTP::URLAuthenticate>();
        return HTTP::HTTP_Token_Get(Settings::get().dataApiUrl, kDb + QStringLiteral("/sessions"),
                                    HTTP::DataApiAccount());
    }
};

TEST_F(DataApiStandIn, PlotterDataLayoutHoldsTheSampleTemplates) {
    const QString token = login();
    const Answer a = call(QStringLiteral("POST"), kDb + QStringLiteral("/layouts/RestTemplatePLT/_find"),
                          QStringLiteral("{\"query\":[{\"Path\":\"=TV001_T_Banner\"}]}"), token);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(code(a), "0");
    const Json& record = a.body["response"]["data"][0];
    EXPECT_EQ(record["fieldData"]["Path"], "TV001_T_Banner");
    // A prefix test: with start position 0, rfind can match at the very beginning only.
    EXPECT_EQ(record["fieldData"]["CodeBuffer"].get<std::string>().rfind("IN;", 0), 0u);
    EXPECT_EQ(a.body["response"]["dataInfo"]["foundCount"], 1);
}

// Each row gives the HTTP status and the code in the reply separately, as neither follows from the
// other: a find without a match is status 500 with code 401, a missing token is status 401 with
// code 952.
TEST_F(DataApiStandIn, ErrorForms) {
    const QString token = login();
    struct Case {
        const char* what;
        QString method, path, body, token;
        int status;
        const char* code;
    } cases[] = {
        {"no token", "POST", kDb + "/layouts/CutREST/records", "{\"fieldData\":{}}", "", 401, "952"},
        {"unknown token", "POST", kDb + "/layouts/CutREST/_find", "{\"query\":[{}]}", "nope", 401, "952"},
        {"unknown database", "POST", "/fmi/data/vLatest/databases/Other/sessions", "", "", 500, "802"},
        {"unknown layout", "POST", kDb + "/layouts/Nope/records", "{\"fieldData\":{}}", token, 500, "105"},
        {"body not JSON", "POST", kDb + "/layouts/CutREST/records", "{fieldData", token, 400, "1708"},
        {"find without query", "POST", kDb + "/layouts/RestTemplatePLT/_find", "{}", token, 400, "1708"},
        {"nothing found", "POST", kDb + "/layouts/RestTemplatePLT/_find", "{\"query\":[{\"Path\":\"==none\"}]}", token,
         500, "401"},
        {"logout twice", "DELETE", kDb + "/sessions/unknown", QString(), "", 401, "952"},
        {"unknown command", "GET", kDb + "/scripts", QString(), token, 404, "3"},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body, c.token);
        EXPECT_EQ(a.status, c.status) << c.what;
        // Errors carry a "response" object too. The check is an ASSERT because code() reads the
        // same body next.
        ASSERT_TRUE(a.body.contains("response") && a.body["response"].is_object()) << c.what;
        EXPECT_EQ(code(a), c.code) << c.what;
    }
}

TEST_F(DataApiStandIn, RecordEditChangesOnlyTheGivenFields) {
    const QString token = login();
    auto& api = service().state<FakeService::DataApiState>();
    // Two fields, of which the edit names one: Path is there to show that the other is left alone.
    const std::string id = api.addRecord("TemplatePLTNest", {{"Path", "a"}, {"Saved", "0"}});

    const Answer a = call(QStringLiteral("PATCH"),
                          kDb + QStringLiteral("/layouts/TemplatePLTNest/records/") + QString::fromStdString(id),
                          QStringLiteral("{\"fieldData\":{\"Saved\":\"1\"}}"), token);

    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body["response"]["modId"], "1");
    const auto records = api.records("TemplatePLTNest");
    ASSERT_EQ(records.size(), 1u);
    // Compares the whole object, so a lost Path or an additional field fails as well as a wrong
    // Saved.
    EXPECT_EQ(records[0].fieldData, (Json{{"Path", "a"}, {"Saved", "1"}}));
    const Answer missing = call(QStringLiteral("PATCH"), kDb + QStringLiteral("/layouts/TemplatePLTNest/records/999"),
                                QStringLiteral("{\"fieldData\":{}}"), token);
    EXPECT_EQ(code(missing), "101");
}

} // namespace
