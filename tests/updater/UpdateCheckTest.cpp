// The asynchronous check: pre-checks, the fetch, statuses, the error dialog and its retry, the completion event,
// the checkers' shared list, and the skip list in "Rore_Preferences".
#include "UpdaterFixture.h"

#include <QFile>

using namespace UpdaterTest;
using Rore::UpdateChecker;

namespace {

// Runs a checker against the fake service and reads the outcome from four places: the checker's
// Result, the count of completion events, the versions offered in the window, and the questions
// the test's Ui recorded.
class CheckTest : public UpdaterFixture {
protected:
    // Counts what reached the manifest's own path. A request for the target of a redirect goes to
    // another path and is not in this number.
    int manifestRequests() {
        return static_cast<int>(service().requestsTo("/upgrade/sorbane/v1/UpdateInformation.json").size());
    }
    QString prefsFile() { return TestEnv::tempDir() + "/Rore_Preferences"; }
};

} // namespace

TEST_F(CheckTest, ANewCheckerHasCheckedNothing) {
    auto c = makeChecker();
    EXPECT_EQ(c->Result(), UpdateChecker::NotChecked);
    EXPECT_FALSE(c->DryRun());
    EXPECT_EQ(c->PreferencesFile(), prefsFile());
    // The first argument is the folder of the preferences file; an empty one is refused at
    // construction.
    EXPECT_THROW(UpdateChecker("", "Rore_Preferences"), NilObjectException);
}

TEST_F(CheckTest, ACheckFindsAnUpdateAndRaisesItsEventOnce) {
    serveSigned(list({entry("5.1")}));
    auto c = makeChecker();
    c->ExecuteAsync();
    // The event loop has not run since ExecuteAsync, so this is the state the call itself leaves
    // behind: already Fetching, listed among the shared checkers, and nothing sent.
    EXPECT_EQ(c->Result(), UpdateChecker::Fetching);
    EXPECT_EQ(manifestRequests(), 0); // scheduled, not sent
    ASSERT_EQ(UpdateChecker::AsyncCheckers().size(), 1u);
    EXPECT_EQ(UpdateChecker::AsyncCheckers()[0], c);
    EXPECT_TRUE(waitFor([&] { return events == 1; }));
    EXPECT_EQ(c->Result(), UpdateChecker::UpdatesAvailable);
    EXPECT_EQ(window.versions(), QStringList({"5.1"}));
    EXPECT_TRUE(UpdateChecker::AsyncCheckers().empty());
    const auto reqs = service().requestsTo("/upgrade/sorbane/v1/UpdateInformation.json");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].header("Cache-Control"), "private, no-cache, max-age=0");
    // Gives a second, late event the time to arrive before the count is read again.
    EventLoop::quiet();
    EXPECT_EQ(events, 1);
}

// One checker goes through all three refusals, so each call must replace the result of the one
// before.
TEST_F(CheckTest, RefusedPreChecksFetchNothingAndRaiseNoEvent) {
    auto c = makeChecker();
    window.open = true;
    c->ExecuteAsync();
    EXPECT_EQ(c->Result(), UpdateChecker::UpdateInProgress);

    // Closed again, so that the next refusal can come from the program folder alone.
    window.open = false;
    QFile::remove(appFolder() + "/" + Rore::kAppFolderMarker); // a folder that is not the program's own
    c->ExecuteAsync();
    EXPECT_EQ(c->Result(), UpdateChecker::NoWritePermission);
    EXPECT_EQ(c->ProgramFolderProblem(), Rore::AppFolderProblem::NotInstalledCopy);
    EXPECT_EQ(c->ProgramFolder(), appFolder());
    // The program folder is derived from the executable's path: "/usr/bin/sorbane" gives
    // "/usr/bin".
    Seams::active().updaterExecutableFile = [] { return QString("/usr/bin/sorbane"); };
    c->ExecuteAsync();
    EXPECT_EQ(c->Result(), UpdateChecker::NoWritePermission);
    EXPECT_EQ(c->ProgramFolderProblem(), Rore::AppFolderProblem::SystemFolder);
    EXPECT_EQ(c->ProgramFolder(), "/usr/bin");

    EventLoop::quiet(); // a fetch would have been scheduled on the checker's 10 ms timer
    EXPECT_EQ(events, 0);
    EXPECT_EQ(manifestRequests(), 0);
    EXPECT_TRUE(UpdateChecker::AsyncCheckers().empty());
}

TEST_F(CheckTest, ABlankAddressRaisesTheUpdatersError) {
    auto c = makeChecker();
    // An address of blanks counts as missing, just like an empty one.
    c->UpdateURL = "  ";
    try {
        c->ExecuteAsync();
        // Reached when no exception came, which would otherwise let the test pass unnoticed.
        ADD_FAILURE();
    } catch (const Rore::RoreException& e) {
        EXPECT_EQ(e.message(), "The update URL is missing.");
        EXPECT_EQ(e.location(), "Rore.UpdateChecker.Precheck");
    }
    // The exception leaves before any result is set, so the checker still counts as never having
    // checked.
    EXPECT_EQ(c->Result(), UpdateChecker::NotChecked);
}

TEST_F(CheckTest, ClientAndRedirectStatusesEndTheCheckWithoutADialog) {
    const struct {
        int status;
        UpdateChecker::ResultType result;
    } cases[] = {{403, UpdateChecker::NotFound},
                 {404, UpdateChecker::NotFound},
                 {410, UpdateChecker::NotFound},
                 {499, UpdateChecker::NotFound},
                 {304, UpdateChecker::Redirected}};
    // A new checker for each status, so that no result is carried over from the round before.
    for (const auto& c : cases) {
        host().setManifestAnswer({"nope", "text/plain", c.status, {}});
        auto k = makeChecker();
        check(k);
        EXPECT_EQ(k->Result(), c.result) << c.status;
    }
    // A redirect that is not to be followed.
    for (const int status : {301, 302, 307}) {
        host().setManifestAnswer({"", "text/plain", status, packageUrl("elsewhere.json")});
        auto k = makeChecker();
        k->AllowRedirection = false;
        check(k);
        EXPECT_EQ(k->Result(), UpdateChecker::Redirected) << status;
    }
    // Questions pile up over the whole test, so this one line covers all eight checks above.
    EXPECT_TRUE(testUi().questions.empty());
}

TEST_F(CheckTest, AServerErrorPageIsProcessedAsAPacket) {
    // Unlike the 4xx statuses, a 500 does not decide the result. Its body is read as a packet and
    // fails at the signature marker, which is why the dialog speaks of the marker and not of the
    // status.
    host().setManifestAnswer({"<html>Internal Server Error</html>", "text/html", 500, {}});
    auto c = makeChecker();
    check(c);
    EXPECT_EQ(c->Result(), UpdateChecker::ErrorTryLater);
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].explanation, "The update packet signature marker was incorrect.");
}

TEST_F(CheckTest, AFailedRequestOffersTryAgainThenLater) {
    auto c = makeChecker();
    c->UpdateURL = "https://127.0.0.1:1/upgrade/sorbane/v1/UpdateInformation.json";
    // Answers are used in order: the first failure gets Action and is tried again, the second gets
    // Cancel and ends the check. That makes two questions but a single event.
    testUi().answers = {Ui::Answer::Action, Ui::Answer::Cancel};
    check(c);
    EXPECT_EQ(c->Result(), UpdateChecker::ErrorTryLater);
    EXPECT_EQ(events, 1);
    ASSERT_EQ(testUi().questions.size(), 2u); // the second answer came from the retried request
    EXPECT_EQ(testUi().questions[0].explanation, "The server refused the connection.");
    ASSERT_TRUE(c->LastError.has_value());
    EXPECT_EQ(c->LastError->className, "NetworkException");

    // Without the dialog allowed: no dialog, no retry.
    auto quiet = makeChecker();
    quiet->UpdateURL = c->UpdateURL;
    quiet->AllowedInteraction = 128;
    // The two questions of the first checker are still recorded and would hide whether this one
    // asked.
    testUi().questions.clear();
    check(quiet);
    EXPECT_EQ(quiet->Result(), UpdateChecker::ErrorTryLater);
    EXPECT_TRUE(testUi().questions.empty());
}

TEST_F(CheckTest, ATryAgainAfterABadPacketFetchesAtOnce) {
    // The first answer is garbage, the retried request finds a good packet.
    serveSigned(list({entry("5.1")}));
    FakeService::Failure garbage;
    garbage.pathPattern = "/upgrade/sorbane/v1/UpdateInformation.json";
    garbage.status = 200;
    garbage.body = "garbage";
    // Used up by the first request, so the retry gets the signed packet served above.
    garbage.times = 1;
    service().injectFailure(garbage);
    auto c = makeChecker();
    testUi().answers = {Ui::Answer::Action};
    check(c);
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(c->Result(), UpdateChecker::UpdatesAvailable);
    EXPECT_EQ(manifestRequests(), 2);
}

TEST_F(CheckTest, TwoStartsInOneMomentMakeOneRequestAndOneEvent) {
    serveSigned("[]");
    auto c = makeChecker();
    c->ExecuteAsync();
    // The checker is already Fetching here, so the second start must join the running check: still
    // one list entry, one request and one event.
    c->ExecuteAsync();
    EXPECT_EQ(UpdateChecker::AsyncCheckers().size(), 1u);
    EXPECT_TRUE(waitFor([&] { return events == 1; }));
    EventLoop::quiet();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(manifestRequests(), 1);
    EXPECT_EQ(c->Result(), UpdateChecker::NoUpdates);
}

TEST_F(CheckTest, ACheckerLetGoDuringItsFetchStillEndsAndThenSavesItsList) {
    serveSigned("[]");
    // Keeps the answer back until release, so that the checker can be let go while its fetch is
    // surely under way.
    const int held = service().hold("/upgrade/sorbane/v1/UpdateInformation.json");
    auto c = makeChecker();
    // Leaves an unsaved change, whose writing later shows when the checker was destroyed.
    c->IgnoreVersion("4.5");
    UpdateChecker::ResultType seen = UpdateChecker::NotChecked;
    // This replaces the fixture's handler, so it has to count the event itself. It also notes the
    // result, since c is empty by then.
    c->ExecuteAsyncComplete = [&](UpdateChecker& k) {
        seen = k.Result();
        ++events;
    };
    c->ExecuteAsync();
    c.reset(); // the shared list keeps it
    EXPECT_TRUE(waitFor([&] { return manifestRequests() == 1; }));
    // The list is saved on destruction, so a missing file shows that the checker is still alive.
    EXPECT_FALSE(QFile::exists(prefsFile()));
    service().release(held);
    EXPECT_TRUE(waitFor([&] { return events == 1; }));
    EXPECT_EQ(seen, UpdateChecker::NoUpdates);
    EXPECT_TRUE(UpdateChecker::AsyncCheckers().empty());
    EXPECT_TRUE(readFile(prefsFile()).contains("4.5"));
}

TEST_F(CheckTest, AnOversizedPacketIsRefusedUnread) {
    UpdateChecker::MaxPacketBytes = 64 * 1024;
    // The notes alone are 100 * 1024 = 102400 bytes, well over the limit of 65536, though the
    // packet is properly signed.
    serveSigned(list({entry("5.1", R"("ReleaseNotes": ")" + std::string(100 * 1024, 'x') + "\"")}));
    auto c = makeChecker();
    check(c);
    EXPECT_EQ(c->Result(), UpdateChecker::ErrorTryLater);
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].explanation, "The answer is larger than the 65536 bytes the updater accepts.");
    EXPECT_EQ(window.offers, 0);
}

TEST_F(CheckTest, TheSkipListLivesInItsPreferencesFile) {
    {
        auto c = makeChecker();
        EXPECT_TRUE(c->IgnoreVersionsPref().isEmpty());
        // An empty version is not added, and the repeated "5.1" below is kept once.
        c->IgnoreVersion("");
        c->IgnoreVersion("5.1");
        c->IgnoreVersion("5.1");
        c->IgnoreVersion("5.2b1");
        EXPECT_EQ(c->IgnoreVersionsPref(), QStringList({"5.1", "5.2b1"}));
        EXPECT_FALSE(QFile::exists(prefsFile())); // written when the checker goes
    }
    const QByteArray text = readFile(prefsFile());
    const Json saved = Json::parse(text.toStdString());
    EXPECT_EQ(saved, Json::parse(R"({"IgnoreVersionsPref": ["5.1", "5.2b1"]})"));
    EXPECT_TRUE(text.contains('\n')); // the readable form
    auto again = makeChecker();
    EXPECT_EQ(again->IgnoreVersionsPref(), QStringList({"5.1", "5.2b1"}));
}

TEST_F(CheckTest, OtherFilesAreReadAsWellAsTheyCanBeAndNeverStopTheProgram) {
    // Inside a proper array each item becomes text: the number 5.1 gives "5.1" and true gives
    // "True". Duplicates stay, unlike with IgnoreVersion. Whatever has no such array gives an
    // empty list.
    const struct {
        const char* text;
        QStringList list;
    } cases[] = {
        {R"({"Other": 1})", {}},
        {R"({"IgnoreVersionsPref": [5.1, "5.2", "5.2", true]})", {"5.1", "5.2", "5.2", "True"}},
        {"", {}},
        {"   \n", {}},
        {"{not json", {}},
        {"[\"5.1\"]", {}},
        {R"({"IgnoreVersionsPref": "5.1"})", {}},
        {R"({"IgnoreVersionsPref": {"a": 1}})", {}},
    };
    for (const auto& c : cases) {
        writeFile(prefsFile(), c.text);
        auto k = makeChecker();
        EXPECT_EQ(k->IgnoreVersionsPref(), c.list) << c.text;
        // Marks the list as changed, so the checker writes the file when it goes at the end of the
        // round.
        k->ResetIgnored();
    }
    // The next save writes the one key.
    EXPECT_EQ(Json::parse(readFile(prefsFile()).toStdString()), Json::parse(R"({"IgnoreVersionsPref": []})"));
    // Unreadable files leave a trace in the log but show the user no message.
    EXPECT_FALSE(testUi().logLines.isEmpty());
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(CheckTest, AnUnwritableFolderIsLoggedWhenTheCheckerGoes) {
    auto c = std::make_shared<UpdateChecker>(TestEnv::tempDir() + "/missing/folder", "Rore_Preferences");
    c->IgnoreVersion("1");
    // Saving happens in the destructor, so a failed write has to end in the log: an exception
    // leaving it would end the program.
    c.reset();
    EXPECT_FALSE(testUi().logLines.isEmpty());
}

TEST_F(CheckTest, TheBlockingCheckTakesARedirectForTheAnswerUnlessRedirectsAreAllowed) {
    serveSigned(list({entry("9.1")}));
    auto direct = makeChecker();
    direct->AllowRedirection = false;
    // Execute returns with the check finished, so the result is read at once without waiting for
    // an event.
    direct->Execute();
    EXPECT_EQ(direct->Result(), UpdateChecker::UpdatesAvailable);
    EXPECT_EQ(window.versions(), QStringList({"9.1"}));

    host().setManifestAnswer({"", "text/plain", 302, packageUrl("elsewhere.json")});
    auto refused = makeChecker();
    refused->AllowRedirection = false;
    refused->Execute();
    EXPECT_EQ(refused->Result(), UpdateChecker::Redirected);
    EXPECT_TRUE(service().requestsTo("/upgrade/sorbane/v1/packages/elsewhere.json").empty());

    // The redirect's target offers 9.2 where the first packet had 9.1, so the version in the
    // window tells which of the two was read.
    host().addPackage("elsewhere.json", FakeService::signedPacket(*key, list({entry("9.2")})));
    auto following = makeChecker();
    following->Execute();
    EXPECT_EQ(following->Result(), UpdateChecker::UpdatesAvailable);
    EXPECT_EQ(window.versions(), QStringList({"9.2"}));
    EXPECT_EQ(events, 0); // a blocking check raises no event
}
