// The update packet: its marker line and RSA signature, and the choice of updates it offers.
#include "UpdaterFixture.h"
#include "data/Module1.h"
#include "updater/AppUpdate.h"

#include <random>

using namespace UpdaterTest;
using Rore::UpdateChecker;

namespace {

// Signed packets are built in memory and passed to the update checker, and each outcome is read
// from three places: the checker's result, the window's record of offers and the dialogs kept by
// the test UI. ProcessRaw returns true when the fetch should be repeated and false when the matter
// is settled, so most tests expect false. Dialogs and offers pile up within a test, so the
// table-driven tests clear them before each row. A new checker is made for every test, after the
// base set-up has run.
class PacketTest : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        checker = makeChecker();
    }
    // Signs with the fixture's own key, the one the checker verifies with by default, so a packet
    // built here passes the signature check unless a test alters it or changes the key.
    QByteArray packet(const std::string& data, const std::string& lineBreak = "\n") {
        return QByteArray::fromStdString(FakeService::signedPacket(*key, data, lineBreak));
    }
    // The text of the one error dialog shown, "" when none was.
    QString errorShown() {
        // Besides returning the explanation, this checks the parts every retryable error shares.
        // More than one recorded dialog is a failure, so a test that provokes several errors must
        // clear the list between them.
        if (testUi().questions.empty())
            return {};
        EXPECT_EQ(testUi().questions.size(), 1u);
        const Ui::Question& q = testUi().questions.back();
        EXPECT_EQ(q.message, "An error has occurred. Would you like to try again now or later?");
        EXPECT_EQ(q.actionCaption, "Try Again");
        EXPECT_EQ(q.cancelCaption, "Later");
        return q.explanation;
    }
    std::shared_ptr<UpdateChecker> checker;
};

} // namespace

// CR LF counts as one break, while a lone CR or LF is a break by itself. Only the first is
// consumed: "RORE AB\r\r\n" splits at the first CR, since no LF follows it directly, and leaves
// "\r\n" as data. With no break at all, the whole body is the line and the data is empty.
TEST(SeparatePacket, SplitsAtTheFirstLineBreakOnly) {
    const struct {
        const char* body;
        const char* line;
        const char* data;
    } cases[] = {
        {"RORE AB\n[1]\n", "RORE AB", "[1]\n"},
        {"RORE AB\r\n[1]", "RORE AB", "[1]"},
        {"RORE AB\r[1]", "RORE AB", "[1]"},
        {"RORE AB\n\n[1]", "RORE AB", "\n[1]"},
        {"RORE AB", "RORE AB", ""},
        {"\n[1]", "", "[1]"},
        {"RORE AB\r\r\n", "RORE AB", "\r\n"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a value left by the previous row cannot make this one
        // pass.
        QByteArray line, data;
        UpdateChecker::SeparatePacket(c.body, line, data);
        EXPECT_EQ(line, QByteArray(c.line)) << c.body;
        EXPECT_EQ(data, QByteArray(c.data)) << c.body;
    }
}

TEST_F(PacketTest, AGoodPacketOffersTheNewerUpdates) {
    // Three entries go in and two come out: 4.9 is not newer than the running program and is
    // dropped, while the beta 5.2b1 passes with the checker's default stage.
    EXPECT_FALSE(checker->ProcessRaw(packet(list({entry("4.9"), entry("5.1"), entry("5.2b1")}))));
    EXPECT_EQ(checker->Result(), UpdateChecker::UpdatesAvailable);
    EXPECT_EQ(window.offers, 1);
    EXPECT_EQ(window.versions(), QStringList({"5.1", "5.2b1"})); // packet order; the window sorts
    // The window must hold this very checker, not another one with the same result.
    EXPECT_EQ(window.checker, checker);
    EXPECT_EQ(errorShown(), "");
}

// The check has to accept data whose line breaks or outer white space changed on the way, so each
// packet here is put together by hand from a signature and a differently shaped copy of the data.
TEST_F(PacketTest, TheSignatureCoversAnyLineBreakAndTrimmedForm) {
    const std::string data = list({entry("5.1")}) + "\n";
    // Every LF becomes CR LF, so the bytes that arrive differ from the bytes that were signed.
    std::string crlf;
    for (char c : data)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Signed with LF, arriving with CR LF.
    const std::string signature = FakeService::signedPacket(*key, data).substr(0, 5 + 512);
    // The cut at 5 + 512 keeps "RORE " and the 512 hexadecimal digits of a 256-byte signature,
    // which is what a 2,048-bit key gives. The line break and the data are then added anew.
    EXPECT_FALSE(checker->ProcessRaw(QByteArray::fromStdString(signature + "\r\n" + crlf)));
    EXPECT_EQ(checker->Result(), UpdateChecker::UpdatesAvailable);
    // Signed trimmed, arriving with a trailing line break; spaces around the hexadecimal digits.
    const std::string trimmedSig = FakeService::signedPacket(*key, list({entry("5.1")})).substr(5, 512);
    // The data already ends in one LF and two more are added, while the signature was made over
    // the list without any.
    EXPECT_FALSE(checker->ProcessRaw(QByteArray::fromStdString("RORE   " + trimmedSig + "  \n" + data + "\n\n")));
    EXPECT_EQ(checker->Result(), UpdateChecker::UpdatesAvailable);
    // Hexadecimal digits in lower case.
    QByteArray lower = QByteArray::fromStdString(FakeService::signedPacket(*key, data));
    // Only the 512 digits are lowered. The marker keeps its capitals, because "rore " is refused
    // as a wrong marker.
    lower = lower.left(5) + lower.mid(5, 512).toLower() + lower.mid(5 + 512);
    EXPECT_FALSE(checker->ProcessRaw(lower));
    // One look at the end covers all three packets, since no dialog was cleared in between.
    EXPECT_EQ(errorShown(), "");
}

TEST_F(PacketTest, MarkerAndSignatureFailuresAreReportedAndNothingIsRead) {
    const std::string data = list({entry("5.1")});
    const QByteArray good = packet(data);
    QByteArray tampered = good;
    tampered.replace("\"5.1\"", "\"5.9\""); // one byte of the data
    // The rows run from the marker to the signature. An empty body has its own message, and the
    // marker needs both its capitals and its space. The signature rows change the second digit to
    // one that surely differs, drop a digit to leave 511, put in characters that are not
    // hexadecimal, sign with another valid key, and leave the signature empty. All of these give
    // the same message.
    const struct {
        QByteArray body;
        const char* error;
    } cases[] = {
        {"", "No update data was available."},
        {"rore " + good.mid(5), "The update packet signature marker was incorrect."},
        {"RORE" + good.mid(5), "The update packet signature marker was incorrect."},
        {"ROR", "The update packet signature marker was incorrect."},
        {"<html><body>Welcome</body></html>", "The update packet signature marker was incorrect."},
        {tampered, "The RSA signature of the update packet cannot be verified."},
        {good.left(6) + (good[6] == 'A' ? "B" : "A") + good.mid(7),
         "The RSA signature of the update packet cannot be verified."},
        {good.left(5) + good.mid(6), "The RSA signature of the update packet cannot be verified."}, // odd length
        {good.left(5) + "ZZ" + good.mid(7), "The RSA signature of the update packet cannot be verified."},
        {QByteArray::fromStdString(FakeService::signedPacket(FakeService::processSigningKey(1), data)),
         "The RSA signature of the update packet cannot be verified."},
        {"RORE \n" + QByteArray::fromStdString(data), "The RSA signature of the update packet cannot be verified."},
    };
    for (const auto& c : cases) {
        // Without clearing both records, an error or offer from an earlier row would be counted
        // against this one.
        testUi().questions.clear();
        window.offers = 0;
        // No answer is queued for the dialog, so no retry is asked for and the call returns false.
        EXPECT_FALSE(checker->ProcessRaw(c.body)) << c.body.left(40).toStdString();
        EXPECT_EQ(checker->Result(), UpdateChecker::ErrorTryLater);
        EXPECT_EQ(errorShown(), QString::fromUtf8(c.error)) << c.body.left(40).toStdString();
        EXPECT_EQ(window.offers, 0);
    }
}

TEST_F(PacketTest, TheKeyOfTheSettingsIsTheOnlyOneThatVerifies) {
    const QByteArray good = packet(list({entry("5.1")}));
    // Another good key: the packet is not signed with it, which may be the host's fault and is told so.
    checker->ServerPublicRSAKey = QString::fromStdString(FakeService::processSigningKey(1).publicKeyHex);
    // The packet is the same in both halves of the test, so only the configured key can account
    // for the different outcome.
    EXPECT_FALSE(checker->ProcessRaw(good));
    EXPECT_EQ(errorShown(), "The RSA signature of the update packet cannot be verified.");
    checker->ServerPublicRSAKey = QString::fromStdString(key->publicKeyHex).toLower(); // either letter case
    // The first half left its error in the list, and errorShown would return it again.
    testUi().questions.clear();
    EXPECT_FALSE(checker->ProcessRaw(good));
    EXPECT_EQ(errorShown(), "");
}

// Queued answers stand in for the user's clicks, and each dialog uses up one. Choosing the action
// makes ProcessRaw return true, which tells the caller to fetch again.
TEST_F(PacketTest, TryAgainAsksForTheFetchOnceMore) {
    testUi().answers.push_back(Ui::Answer::Action);
    EXPECT_TRUE(checker->ProcessRaw("not a packet"));
    EXPECT_EQ(checker->Result(), UpdateChecker::NotChecked); // unchanged: the fetch is repeated
    testUi().answers.push_back(Ui::Answer::Action);
    // This packet is properly signed but holds an object that is not empty, so the retry is
    // offered for unreadable data as well as for a bad marker.
    EXPECT_TRUE(checker->ProcessRaw(packet("{\"a\": 1}")));
    // Without the dialog allowed, nothing is retried.
    testUi().questions.clear();
    checker->AllowedInteraction = 128;
    // With no dialog there is nobody to choose a retry, so the failure becomes the final result at
    // once.
    EXPECT_FALSE(checker->ProcessRaw("not a packet"));
    EXPECT_EQ(checker->Result(), UpdateChecker::ErrorTryLater);
    EXPECT_TRUE(testUi().questions.empty());
}

// Having nothing to offer is not an error. An empty object passes as an empty list here, although
// an object with members is refused as no list, and white space alone counts as no data.
TEST_F(PacketTest, EmptyDataOffersNothing) {
    for (const std::string& data : {std::string("[]"), std::string("{}"), std::string(""), std::string(" \n ")}) {
        EXPECT_FALSE(checker->ProcessRaw(packet(data)));
        EXPECT_EQ(checker->Result(), UpdateChecker::NoUpdates) << data;
    }
    // A body with no line break has no data; its signature is one of nothing.
    const std::string sig = FakeService::signedPacket(*key, "").substr(0, 5 + 512);
    // The cut falls just before the line break, so the whole body is taken as the marker line. The
    // data is then empty, and that is what the signature was made over.
    EXPECT_FALSE(checker->ProcessRaw(QByteArray::fromStdString(sig)));
    EXPECT_EQ(checker->Result(), UpdateChecker::NoUpdates);
    EXPECT_EQ(window.offers, 0);
    EXPECT_EQ(errorShown(), "");
}

// Every packet here is correctly signed, so the verification passes and the error comes from
// reading the data.
TEST_F(PacketTest, UnreadableDataIsBadDataWithItsReason) {
    const struct {
        std::string data;
        const char* reason;
    } cases[] = {
        {R"({"Version": "5.1"})", " - The update data is not a list of updates"},
        {"\"text\"", " - The update data is not a list of updates"},
        {list({entry("5.x1")}), " - Version is not properly formatted: 5.x1"},
        {list({entry("5.1", R"("MinimumRequiredVersion": "five")")}), " - Version is not properly formatted: five"},
        {list({entry("5.1"), R"({"Version": 6})"}), " - The member \"Version\" must be a text"},
        {list({R"({"Version": "6.0", "LinuxBinary64bit": "https://h/p.zip"})"}),
         " - The member \"LinuxBinary64bit\" must be an object"},
        {list({"[1]"}), " - A manifest record must be a JSON object"},
        // Text that is no JSON is named in words, never in the parser's own terms.
        {"[\f]", " - The list of updates is not valid JSON: at line 1, column 2 it holds a form feed (U+000C), which "
                 "JSON does not allow there."},
        {"[\n{\"Version\": \"5\f1\"}]",
         " - The list of updates is not valid JSON: at line 2, column 15 it holds a form feed (U+000C), which JSON "
         "does not allow there."},
        {"[{\"Version\": \"5.1\",}]", " - The list of updates is not valid JSON: it stops being JSON at line 1, "
                                      "column 20."},
    };
    for (const auto& c : cases) {
        testUi().questions.clear();
        window.offers = 0;
        EXPECT_FALSE(checker->ProcessRaw(packet(c.data)));
        EXPECT_EQ(checker->Result(), UpdateChecker::ErrorTryLater);
        // The general sentence comes first and the reason follows it, with its own leading " - ".
        EXPECT_EQ(errorShown(), "The update data cannot be read." + QString::fromUtf8(c.reason)) << c.data;
        EXPECT_EQ(window.offers, 0);
    }
    testUi().questions.clear();
    // The log is emptied too, so the parser text looked for below must come from this packet.
    testUi().logLines.clear();
    EXPECT_FALSE(checker->ProcessRaw(packet("[{")));
    EXPECT_TRUE(errorShown().startsWith("The update data cannot be read. - The list of updates is not valid JSON"));
    // The parser's exception texts carry this prefix, so finding it would mean that raw parser
    // wording had reached the user.
    EXPECT_FALSE(errorShown().contains("json.exception"));
    // The parser's own text is for the log.
    EXPECT_TRUE(testUi().logLines.join("\n").contains("parse error")) << testUi().logLines.join("\n").toStdString();
}

TEST_F(PacketTest, TheChoiceFollowsPlatformStageVersionRequirementAndSkipList) {
    // Has builds under MacBinary and LinuxBinary but none under LinuxBinary64bit, so it is passed
    // over although 6.0 is newer.
    const std::string noLinux = R"({"Version": "6.0", "AppName": "S", "MacBinary": {"URL": "u", "Hash": "h"},
                                    "LinuxBinary": {"URL": "u", "Hash": "h", "ExecutableName": "s"}})";
    // A minimum version counts only on an entry that is newer and of an allowed stage: 3.9 or a
    // beta held back by stage 3 forces nothing, even when it demands 9.0. Stage 2 drops 6.0a1 and
    // keeps 6.0b1. Skipping every candidate gives UpdatesIgnored, not NoUpdates. A required update
    // overrides the skip list, so 5.1 is offered though skipped, while a minimum of 4.0 is already
    // met and requires nothing.
    const struct {
        std::vector<std::string> entries;
        int allowedStage;
        QStringList ignored;
        bool honour;
        UpdateChecker::ResultType result;
        QStringList offered;
    } cases[] = {
        {{entry(QString(Rore::AppVersionString()).toStdString())}, 0, {}, true, UpdateChecker::NoUpdates, {}},
        {{entry("4.0"), entry("3.9", R"("MinimumRequiredVersion": "9.0")")}, 0, {}, true, UpdateChecker::NoUpdates, {}},
        {{noLinux}, 0, {}, true, UpdateChecker::NoUpdates, {}},
        {{entry("6.0b1", R"("MinimumRequiredVersion": "9.0")")}, 3, {}, true, UpdateChecker::NoUpdates, {}},
        {{entry("6.0a1"), entry("6.0b1"), entry("6.0")},
         2,
         {},
         true,
         UpdateChecker::UpdatesAvailable,
         {"6.0b1", "6.0"}},
        {{entry("5.1"), entry("5.2")}, 0, {"5.1"}, true, UpdateChecker::UpdatesAvailable, {"5.2"}},
        {{entry("5.1"), entry("5.2")}, 0, {"5.1", "5.2"}, true, UpdateChecker::UpdatesIgnored, {}},
        {{entry("5.1"), entry("5.2")}, 0, {"5.1", "5.2"}, false, UpdateChecker::UpdatesAvailable, {"5.1", "5.2"}},
        {{entry("5.1", R"("MinimumRequiredVersion": "5.1")"), entry("5.2")},
         0,
         {"5.1"},
         true,
         UpdateChecker::RequiredUpdate,
         {"5.1", "5.2"}},
        {{entry("5.1", R"("MinimumRequiredVersion": "4.0")")}, 0, {}, true, UpdateChecker::UpdatesAvailable, {"5.1"}},
    };
    for (const auto& c : cases) {
        // A new checker for each row keeps the stage and skip list of one row out of the next.
        auto k = makeChecker();
        k->AllowedStage = c.allowedStage;
        k->HonorIgnored = c.honour;
        for (const QString& v : c.ignored)
            k->IgnoreVersion(v);
        window.offers = 0;
        // The versions are compared even in rows that offer nothing, so the last offer must not
        // linger.
        window.offered.clear();
        EXPECT_FALSE(k->ProcessRaw(packet(list(c.entries))));
        EXPECT_EQ(k->Result(), c.result) << list(c.entries);
        EXPECT_EQ(window.versions(), c.offered) << list(c.entries);
        // However many versions are offered, the window is opened once for all of them.
        EXPECT_EQ(window.offers, c.offered.isEmpty() ? 0 : 1);
        k->ResetIgnored(); // nothing of this table reaches the preferences file
    }
    EXPECT_EQ(errorShown(), "");
}

TEST_F(PacketTest, WithoutTheWindowAllowedTheResultStandsAndNothingOpens) {
    checker->AllowedInteraction = 8;
    // The minimum of 6 is above the running version, so the update is required, and that result
    // must hold even when no window may show it.
    EXPECT_FALSE(checker->ProcessRaw(packet(list({entry("5.1", R"("MinimumRequiredVersion": "6")")}))));
    EXPECT_EQ(checker->Result(), UpdateChecker::RequiredUpdate);
    EXPECT_EQ(window.offers, 0);
}

TEST_F(PacketTest, ADryRunTakesEveryEntryAsNewer) {
    // The list is given as plain JSON, without marker or signature. Both offered versions are
    // older than the program, and the minimum of 0.1 makes the update required although the
    // running version really meets it. The entry for 9 names no build for this platform and is
    // still dropped.
    checker->TestUpdate(QString::fromStdString(
        list({entry("0.1"), entry("0.2", R"("MinimumRequiredVersion": "0.1")"), R"({"Version": "9"})"})));
    EXPECT_TRUE(checker->DryRun());
    EXPECT_EQ(checker->Result(), UpdateChecker::RequiredUpdate);
    EXPECT_EQ(window.versions(), QStringList({"0.1", "0.2"}));
    // With the window already open, a second dry run is turned away before it begins, so the other
    // checker is not in dry-run mode afterwards.
    window.open = true;
    auto other = makeChecker();
    other->TestUpdate("[]");
    EXPECT_EQ(other->Result(), UpdateChecker::UpdateInProgress);
    EXPECT_FALSE(other->DryRun());
}

// A key that can never verify is a fault of the program, not of the host. It must therefore be
// found before any request is made, and reported without offering a retry.
TEST_F(PacketTest, AnUpdateKeyThatCannotVerifyIsToldAsTheProgramsOwnWithoutTryAgain) {
    const QString good = str(key->publicKeyHex);
    EXPECT_EQ(UpdateChecker::PublicKeyBits(good), 2048);
    // Text that is valid hexadecimal but holds no key counts as 0 bits.
    EXPECT_EQ(UpdateChecker::PublicKeyBits("00"), 0);
    EXPECT_EQ(UpdateChecker::PublicKeyProblem(good), UpdateChecker::KeyProblem::None);
    const EcKey ec;
    QByteArray randomBytes(294, '\0'); // as long as a key of 2,048 bits
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(64);
    for (char& b : randomBytes)
        b = char(random());

    // The user is told one of two things about a key that is present, too short or no RSA key,
    // while the finer differences between the rows appear only in the log.
    const QString tooShort = "This program's update key is not accepted: it is too short to be safe, so no update it "
                             "verified could be trusted. Updates need a new version of the program from its maker.";
    const QString noRsaKey = "This program's update key is not accepted: it is no RSA public key, so it cannot verify "
                             "any update. Updates need a new version of the program from its maker.";
    // The cut key keeps 100 digits, which is 50 bytes, and the longer one gains "00", which is one
    // byte. The logged column is only a part of the expected line, since it is searched for within
    // the log.
    const struct {
        const char* name;
        QString key;
        QByteArray signature; // of "x" with the key, when it has a private half here
        QString explanation;
        QString logged;
    } cases[] = {
        // 512 and 1,024 bits: both can be factored.
        {"512-bit RSA key", str(FakeService::processSigningKey(2).publicKeyHex),
         QByteArray::fromStdString(FakeService::signData(FakeService::processSigningKey(2), "x")), tooShort,
         "it has 512 bits, fewer than the 2048"},
        {"1,024-bit RSA key", str(FakeService::processSigningKey(3).publicKeyHex),
         QByteArray::fromStdString(FakeService::signData(FakeService::processSigningKey(3), "x")), tooShort,
         "it has 1024 bits"},
        {"EC key", ec.publicKeyHex(), ec.sign("x"), noRsaKey, "it is a key of another kind (EC)"},
        {"random bytes", randomBytes.toHex().toUpper(), {}, noRsaKey, "its 294 bytes are no public key"},
        {"no hexadecimal text", "XYZ", {}, noRsaKey, "it is no hexadecimal text"},
        {"the key cut short", good.left(100), {}, noRsaKey, "its 50 bytes are no public key"},
        {"the key with a byte more", good + "00", {}, noRsaKey, "the text goes on after the key (1 bytes more)"},
        {"no key",
         "",
         {},
         "This program has no update key, so it cannot verify any update. Updates need a new "
         "version of the program from its maker.",
         "there is none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program's check, with the key of its settings and a packet signed on the host with the key the check
        // is not refused for.
        testUi().logLines.clear();
        testUi().questions.clear();
        // The key is changed in a copy of the settings, which is then set as a whole, so the other
        // settings keep their values.
        Settings s = Settings::get();
        s.updatePublicKey = c.key;
        Settings::set(s);
        // CheckUpgrade works with the checker held here. Sharing the fixture's one lets its result
        // be read after the call.
        Module1::updater = checker;
        App::upgMenu = true;
        App::CheckUpgrade(false);
        EXPECT_EQ(checker->Result(), UpdateChecker::ErrorTryLater);
        // Stops the test when the count is wrong, because the next line takes the first element
        // and an empty list has none.
        ASSERT_EQ(testUi().questions.size(), 1u);
        // Refers into the recorded list, so it must not be used after the list is cleared further
        // down.
        const Ui::Question& q = testUi().questions[0];
        EXPECT_EQ(q.message, "Updates cannot be checked");
        EXPECT_EQ(q.explanation, c.explanation);
        // One button: trying again could never work.
        EXPECT_EQ(q.actionCaption, "OK");
        EXPECT_TRUE(q.cancelCaption.isEmpty());
        EXPECT_TRUE(q.alternateCaption.isEmpty());
        // What the key is goes to the log, not to the user.
        EXPECT_TRUE(testUi().logLines.join("\n").contains(c.logged)) << testUi().logLines.join("\n").toStdString();
        EXPECT_FALSE(q.explanation.contains(c.logged));
        // Nothing was asked of the host, and nothing follows.
        EventLoop::quiet();
        // Counted only after the event loop has gone quiet, so that a request started late would
        // still be seen.
        EXPECT_EQ(service().requestsTo("/upgrade/sorbane/v1/UpdateInformation.json").size(), 0u);
        EXPECT_EQ(events, 0);
        EXPECT_EQ(window.offers, 0);
        EXPECT_EQ(testUi().questions.size(), 1u);

        // A packet handed over some other way is refused the same way, and nothing verifies with the key, not even
        // a signature its own private half made.
        testUi().questions.clear();
        // Set on the checker directly, so this half covers ProcessRaw without going through
        // CheckUpgrade.
        checker->ServerPublicRSAKey = c.key;
        EXPECT_FALSE(checker->ProcessRaw(packet(list({entry("5.1")}))));
        ASSERT_EQ(testUi().questions.size(), 1u);
        EXPECT_EQ(testUi().questions[0].explanation, c.explanation);
        // Only the two short RSA keys and the EC key come with a signature. For these the refusal
        // must be due to the key, since the signature itself was made with its private half.
        if (!c.signature.isEmpty()) {
            EXPECT_FALSE(UpdateChecker::VerifySignature("x", c.signature, c.key));
        }
        EXPECT_EQ(window.offers, 0);
    }
    // Both are globals that outlive the fixture, so they are put back for the tests that run
    // later.
    Module1::updater.reset();
    App::upgMenu = false;
}
