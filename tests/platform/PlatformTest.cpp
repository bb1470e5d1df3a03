#include "platform/Colour.h"
#include "platform/Exceptions.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "support/HostileInput.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Json, KeepsMemberOrderAndReadsByPosition) {
    auto j = JsonUtil::parse(QStringLiteral(R"({"zeta":1,"Alpha":"a","mid":2.5,"t":true})"));
    ASSERT_TRUE(j);
    EXPECT_EQ(JsonUtil::memberAt(*j, 0).first, "zeta");
    EXPECT_EQ(JsonUtil::memberAt(*j, 1).first, "Alpha");
    EXPECT_EQ(JsonUtil::valueText(*JsonUtil::memberCI(*j, "alpha")), "a");
    EXPECT_EQ(JsonUtil::valueText((*j)["mid"]), "2.5");
    EXPECT_EQ(JsonUtil::valueText((*j)["t"]), "True");
    QString err;
    EXPECT_FALSE(JsonUtil::parse(QStringLiteral("{oops"), &err));
    EXPECT_FALSE(err.isEmpty());
}

// Nesting is refused before the library's recursive parser sees it; brackets inside strings do not count.
TEST(Json, DeepNestingIsRefusedNotACrash) {
    QString err;
    EXPECT_FALSE(JsonUtil::parse(HostileInput::deepJson(), &err));
    EXPECT_TRUE(err.contains(u"nested deeper")) << err.toStdString();
    EXPECT_FALSE(JsonUtil::parse(HostileInput::deepJson(JsonUtil::kMaxDepth)));
    // The array and the object around the deep member are two levels more.
    EXPECT_TRUE(JsonUtil::parse(HostileInput::deepJson(JsonUtil::kMaxDepth - 2)));
    const QByteArray inString = "[\"" + QByteArray(100000, '[') + "\\\"{\"]";
    const auto j = JsonUtil::parse(inString);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)[0].get<std::string>().size(), 100002u);
}

// Both readers build what the library's own reader builds, members in their order, a repeated name in its first
// place with its last value, also for objects of many members.
TEST(Json, ReadsAsTheLibraryDoes) {
    const char* texts[] = {
        R"({"b":1,"a":{"x":[1,2.5,"s",null,true,{"y":[]}],"x":false},"b":"again","c":-3,"d":18446744073709551615})",
        R"([[],{},"\u00e9\ud83d\ude97",1e300,-0.0])",
        R"("just a string")",
        "42",
    };
    for (const char* text : texts) {
        const auto ours = JsonUtil::parse(QByteArray(text));
        ASSERT_TRUE(ours) << text;
        EXPECT_EQ(ours->dump(), Json::parse(text).dump()) << text;
        const auto fromText = JsonUtil::parse(QString::fromUtf8(text));
        ASSERT_TRUE(fromText) << text;
        EXPECT_EQ(fromText->dump(), Json::parse(text).dump()) << text;
        QString damage;
        EXPECT_EQ(JsonUtil::parseSalvaging(QByteArray(text), &damage).dump(), Json::parse(text).dump()) << text;
        EXPECT_TRUE(damage.isEmpty()) << text;
    }
    std::string many = "{";
    for (int i = 0; i < 20000; ++i)
        many += (i ? ",\"m" : "\"m") + std::to_string(i % 15000) + "\":" + std::to_string(i);
    many += "}";
    const auto ours = JsonUtil::parse(QByteArray::fromStdString(many));
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->size(), 15000u);
    EXPECT_EQ(JsonUtil::memberAt(*ours, 0).first, "m0");
    EXPECT_EQ((*ours)["m0"], 15000);
    EXPECT_EQ((*ours)["m14999"], 14999);
    EXPECT_EQ(JsonUtil::parseSalvaging(QByteArray::fromStdString(many)).dump(), ours->dump());
    // Cut off in the middle, the salvaged object keeps the members before the damage, each once.
    const Json salvaged = JsonUtil::parseSalvaging(QByteArray::fromStdString(many.substr(0, many.size() - 30)));
    ASSERT_EQ(salvaged.size(), 15000u);
    EXPECT_EQ(salvaged["m0"], 15000);
    for (const char* broken : {"{\"a\":}", "[1,2", "", "{\"a\" 1}", "nul"}) {
        QString err;
        EXPECT_FALSE(JsonUtil::parse(QByteArray(broken), &err)) << broken;
        EXPECT_FALSE(err.isEmpty()) << broken;
    }
}

// A text is read through its UTF-8 form a block at a time: what it reads, and what it says of a broken text, is
// what reading its whole UTF-8 form gives, also where a block ends inside a surrogate pair or on a lone surrogate.
TEST(Json, TextReadsAsItsUtf8Form) {
    const QString car = QString::fromUtf8("\xF0\x9F\x9A\x97");
    const QString lone(QChar(0xD83D));
    for (const qsizetype at : {qsizetype(16382), qsizetype(16383), qsizetype(16384), qsizetype(32767)}) {
        for (const QString& odd : {car, lone, car + car}) {
            const QString text = QStringLiteral("[\"") + QString(at - 2, u'a') + odd + QString(20000, u'b') +
                                 QStringLiteral("\", 1, \"\u00e9\"]");
            const auto ours = JsonUtil::parse(text);
            const auto utf8 = JsonUtil::parse(text.toUtf8());
            ASSERT_EQ(bool(ours), bool(utf8)) << at;
            if (ours) {
                EXPECT_EQ(ours->dump(), utf8->dump()) << at;
            }
            QString oursError, utf8Error;
            const QString broken = text.chopped(1);
            EXPECT_FALSE(JsonUtil::parse(broken, &oursError));
            EXPECT_FALSE(JsonUtil::parse(broken.toUtf8(), &utf8Error));
            EXPECT_EQ(oursError, utf8Error) << at;
        }
    }
}

// Half a surrogate pair escaped alone ("\ud800", as JavaScript writes a string cut between the halves) reads as
// U+FFFD, as bytes that are no UTF-8 do, in every reader: the rest of the text stays. Whole pairs, escaped
// backslashes and broken escapes read as before.
TEST(Json, LoneSurrogateEscapesReadAsTheReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* text;
        std::string first; // the first element, as UTF-8
    } cases[] = {
        {R"(["a\ud800b", "kept"])", "a" + fffd + "b"},
        {R"(["\udc00", "kept"])", fffd},
        {R"(["\uDBFF\uDBFF", "kept"])", fffd + fffd},
        {R"(["\ud800\u0041", "kept"])", fffd + "A"},
        {R"(["\udc00\ud800", "kept"])", fffd + fffd},
        {R"(["\ud83d\ude97 \ud83d", "kept"])", "\xF0\x9F\x9A\x97 " + fffd},
        {R"(["\ud800\udc00", "kept"])", "\xF0\x90\x80\x80"},
        {R"(["\\ud800", "kept"])", "\\ud800"},
        {R"(["\\\ud800", "kept"])", "\\" + fffd},
        {R"(["x\"\udfff", "kept"])", "x\"" + fffd},
    };
    for (const auto& c : cases) {
        const QByteArray utf8(c.text);
        std::vector<Json> read;
        for (const auto& j : {JsonUtil::parse(utf8), JsonUtil::parse(QString::fromUtf8(utf8))}) {
            ASSERT_TRUE(j) << c.text;
            read.push_back(*j);
        }
        read.push_back(JsonUtil::parseSalvaging(utf8));
        for (const bool asText : {false, true}) {
            Json entries = Json::array();
            const auto each = [&](std::string&&, Json&& v) { entries.push_back(std::move(v)); };
            const auto streamed =
                asText ? JsonUtil::forEachEntry(QString::fromUtf8(utf8), each) : JsonUtil::forEachEntry(utf8, each);
            EXPECT_EQ(streamed.kind, JsonUtil::Streamed::Array) << c.text;
            read.push_back(entries);
        }
        for (const Json& j : read) {
            ASSERT_TRUE(j.is_array() && j.size() == 2) << c.text << " " << j.dump();
            EXPECT_EQ(j[0].get<std::string>(), c.first) << c.text;
            EXPECT_EQ(j[1], "kept") << c.text;
        }
    }
    // In a member's name too; outside a string an escape is no JSON at all.
    const auto named = JsonUtil::parse(QByteArray(R"({"\ud800":1})"));
    ASSERT_TRUE(named);
    EXPECT_EQ(JsonUtil::memberAt(*named, 0).first, QString(QChar(0xFFFD)));
    for (const char* broken : {R"(["\ud800)", R"(["\ud8"])", R"(["\ud8zz"])", R"([\ud800])", R"(["\ud800\u"])"})
        EXPECT_FALSE(JsonUtil::parse(QByteArray(broken))) << broken;
    // A salvaged file keeps its members up to the damage, lone halves read the same way.
    const Json salvaged = JsonUtil::parseSalvaging(R"({"a":"\ud800","b":"\ud800)");
    EXPECT_EQ(salvaged.dump(), "{\"a\":\"" + fffd + "\"}");
}

// Entries of the outermost array or object come one by one, in order, each as the whole reader builds it; a text
// damaged after some entries, or nested too deep, is Malformed; any other outermost value hands nothing.
TEST(Json, ForEachEntryHandsOnTheOutermostEntriesInOrder) {
    struct Case {
        const char* text;
        JsonUtil::Streamed::Kind kind;
        std::vector<std::pair<std::string, std::string>> entries; // name, value as dumped
    };
    const Case cases[] = {
        {R"([1, "two", {"a":1,"a":[2]}, [[]], null])",
         JsonUtil::Streamed::Array,
         {{"", "1"}, {"", "\"two\""}, {"", R"({"a":[2]})"}, {"", "[[]]"}, {"", "null"}}},
        {R"({"m":{"x":1,"y":{"z":true}},"n":false,"m":2})",
         JsonUtil::Streamed::Object,
         {{"m", R"({"x":1,"y":{"z":true}})"}, {"n", "false"}, {"m", "2"}}},
        {"[]", JsonUtil::Streamed::Array, {}},
        {"{}", JsonUtil::Streamed::Object, {}},
        {R"("alone")", JsonUtil::Streamed::Other, {}},
        {"7", JsonUtil::Streamed::Other, {}},
        {R"([1, {"a":2}, )", JsonUtil::Streamed::Malformed, {{"", "1"}, {"", R"({"a":2})"}}},
        {R"({"a":1} trailing)", JsonUtil::Streamed::Malformed, {{"a", "1"}}},
        {"", JsonUtil::Streamed::Malformed, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        const JsonUtil::Streamed read = JsonUtil::forEachEntry(
            QString::fromUtf8(c.text), [&](std::string&& key, Json&& value) { got.emplace_back(key, value.dump()); });
        EXPECT_EQ(read.kind, c.kind) << c.text;
        EXPECT_EQ(read.error.isEmpty(), c.kind != JsonUtil::Streamed::Malformed) << c.text;
        EXPECT_EQ(got, c.entries) << c.text;
    }
    int handed = 0;
    const JsonUtil::Streamed deep =
        JsonUtil::forEachEntry(QString::fromUtf8(HostileInput::deepJson()), [&](std::string&&, Json&&) { ++handed; });
    EXPECT_EQ(deep.kind, JsonUtil::Streamed::Malformed);
    EXPECT_TRUE(deep.error.contains(u"nested deeper")) << deep.error.toStdString();
    EXPECT_EQ(handed, 0);
}

TEST(Settings, DeeplyNestedFileIsIgnoredLikeAnyBrokenFile) {
    const QString path = TestEnv::tempDir() + "/deep.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"fileServerUser\":\"u\",\"x\":" + HostileInput::deepJson() + "}");
    f.close();
    QStringList warnings;
    const Settings s = Settings::load(path, &warnings);
    EXPECT_EQ(s.fileServerUser, u"");
    EXPECT_EQ(warnings.size(), 1);
}

TEST(Colour, AlphaZeroIsOpaqueAnd255Transparent) {
    EXPECT_EQ(Colour::fromRgb(0xFF0000, 0).alpha(), 255);
    EXPECT_EQ(Colour::fromRgb(0xFF0000, 255).alpha(), 0);
    EXPECT_EQ(Colour::fromRgb(0x12AB34, 200).green(), 0xAB);
}

TEST(Settings, FileThenEnvironmentOverrideDefaults) {
    const QString path = TestEnv::tempDir() + "/settings.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"fileServerUrl":"https://127.0.0.1:1","fileServerPassword":"s3cret","dataApiUser":"api"})");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("SORBANE_DATA_API_USER", "fromenv");
    Settings s = Settings::load(path);
    qunsetenv("SORBANE_DATA_API_USER");
    EXPECT_EQ(s.fileServerUrl, "https://127.0.0.1:1");
    EXPECT_EQ(s.fileServerPassword, "s3cret");
    EXPECT_EQ(s.dataApiUser, "fromenv");
    EXPECT_EQ(s.lpPath, "/usr/bin/lp");
    EXPECT_TRUE(Settings::load(QString()).fileServerPassword.isEmpty()); // nothing built in
}

TEST(Settings, SecretsFromAFileOthersCanReadAreIgnored) {
    const QString path = TestEnv::tempDir() + "/open.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"fileServerPassword":"s3cret","fileServerUser":"u"})");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QStringList warnings;
    Settings s = Settings::load(path, &warnings);
    EXPECT_TRUE(s.fileServerPassword.isEmpty());
    EXPECT_EQ(s.fileServerUser, "u");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_FALSE(warnings[0].contains("s3cret"));
}

// The start tells the user of the passwords a file others can read kept from use: those that were there and would
// have counted, never an empty one or one the environment gives anyway.
TEST(Settings, NameThePasswordsOfAFileOthersCanReadThatWereNotUsed) {
    struct Case {
        const char* name;
        QByteArray json;
        QFileDevice::Permissions others; // beside the owner's read and write
        const char* environment;         // a variable set while loading, or nullptr
        QStringList notUsed;
    };
    const QByteArray both = R"({"fileServerUser":"u","fileServerPassword":"f1","dataApiPassword":"d1"})";
    const Case cases[] = {
        {"readable by all", both, QFileDevice::ReadOther, nullptr, {"fileServerPassword", "dataApiPassword"}},
        {"readable by the group", both, QFileDevice::ReadGroup, nullptr, {"fileServerPassword", "dataApiPassword"}},
        {"the owner's alone", both, {}, nullptr, {}},
        {"only an empty password",
         R"({"fileServerPassword":"","fileServerUser":"u"})",
         QFileDevice::ReadOther,
         nullptr,
         {}},
        {"no password", R"({"fileServerUser":"u"})", QFileDevice::ReadOther, nullptr, {}},
        {"the environment gives one",
         both,
         QFileDevice::ReadOther,
         "SORBANE_FILE_SERVER_PASSWORD",
         {"dataApiPassword"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestEnv::tempDir() + "/settings.json";
        QFile::remove(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.json);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | c.others);
        if (c.environment)
            qputenv(c.environment, "from-environment");
        const Settings s = Settings::load(path);
        if (c.environment)
            qunsetenv(c.environment);
        EXPECT_EQ(s.passwordsNotUsed, c.notUsed);
        EXPECT_EQ(s.filePath, path);
        // Still not used: the file's passwords count only when it is the owner's alone.
        EXPECT_EQ(s.dataApiPassword.isEmpty(), c.others != QFileDevice::Permissions{});
    }
    EXPECT_TRUE(Settings::load(TestEnv::tempDir() + "/none.json").passwordsNotUsed.isEmpty());
}

TEST(Process, ArgumentVectorAndStandardInput) {
    ProcessResult r = runProcess("/bin/cat", {}, "IN;PU0,0;");
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "IN;PU0,0;");
    // An argument with shell characters stays one argument.
    r = runProcess("/bin/echo", {"a; rm -rf /tmp/x"});
    EXPECT_EQ(r.out.trimmed(), "a; rm -rf /tmp/x");
    r = runProcess("/nonexistent/tool", {});
    EXPECT_FALSE(r.started);
    r = runProcess("/bin/sleep", {"5"}, {}, 100);
    EXPECT_TRUE(r.timedOut);
}

TEST(Process, InputFedPieceByPieceArrivesWholeWhileTheOutputIsRead) {
    // Far more than the pipes hold either way: the writer must keep reading cat's output while it feeds it.
    int made = 0;
    QByteArray expected;
    const auto piece = [&] {
        if (made == 100)
            return QByteArray();
        const QByteArray p = QByteArray(64 * 1024, char('a' + made % 26));
        expected += p;
        ++made;
        return p;
    };
    ProcessResult r = runProcessFeeding("/bin/cat", {}, piece, 20000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected);

    // A program that reads nothing ends the feeding, not the run.
    made = 0;
    r = runProcessFeeding("/bin/true", {}, piece, 20000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.timedOut);
    EXPECT_LT(made, 100);

    // One that neither reads nor ends is stopped at the time-out, however much input is still to go.
    made = 0;
    r = runProcessFeeding("/bin/sleep", {"30"}, piece, 300);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    r = runProcessFeeding("/nonexistent/tool", {}, piece, 300);
    EXPECT_FALSE(r.started);
}

TEST(Guard, ExceptionLeavingAnEventIsReportedAndTheProgramGoesOn) {
    bool after = false;
    QTimer::singleShot(0, [] { throw NilObjectException(QStringLiteral("boom")); });
    QTimer::singleShot(0, [&] { after = true; });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(after);
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_TRUE(testUi().messages[0].startsWith("NilObjectException\n\n"));
}

TEST(Guard, AStandardExceptionKeepsItsTextAndWhereItWasCaughtInTheLog) {
    QTimer::singleShot(0, [] { throw std::out_of_range("vector index 12 of 3"); });
    QCoreApplication::processEvents();

    // The user's box: the class, an empty line, the text (there is no stack of its own).
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_EQ(testUi().messages[0], "std::out_of_range\n\nvector index 12 of 3");
    // The log: the text, then the named frames of the event that let it out, the guard's own first.
    const QString log = testUi().logLines.join(u'\n');
    EXPECT_TRUE(log.contains("Unhandled std::out_of_range: vector index 12 of 3\n    caught\n    at "))
        << log.toStdString();
    EXPECT_TRUE(log.contains("at GuardedApplication::notify(")) << log.toStdString();
}
