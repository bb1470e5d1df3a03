// Help > Check for New Version where no update can be installed: the user who asked learns why and what to do; the
// check the program makes at start in such a folder stays silent. Nothing is fetched either way. Where one can be,
// the check goes on, an update window already open is brought to the front, and a host that redirects slowly is
// answered within one deadline from either start.
#include "app/AppStartup.h"
#include "data/Module1.h"
#include "dialogs/MainMenuBar.h"
#include "updater/AppUpdate.h"

#include "updater/UpdaterFixture.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>

using namespace UpdaterTest;
using Rore::UpdateChecker;

namespace {

class CheckForNewVersion : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        serveSigned(list({entry("5.1")}));
        App::_EarlyStartup();
        Module1::updater = std::make_shared<UpdateChecker>(TestEnv::tempDir(), "Rore_Preferences");
        Module1::updater->ExecuteAsyncComplete = &App::Checker_ExecuteAsyncComplete;
    }
    void TearDown() override {
        Module1::updater.reset();
        App::upgMenu = false;
        UpdaterFixture::TearDown();
    }
    int manifestRequests() {
        return static_cast<int>(service().requestsTo("/upgrade/sorbane/v1/UpdateInformation.json").size());
    }
};

const QString kInstall =
    "install the program with scripts/install, as the Install section of the README says, and start that copy.";

} // namespace

TEST_F(CheckForNewVersion, WhereNoUpdateCanBeInstalledTheUserWhoAskedIsToldWhyAndWhatToDo) {
    const QString buildTree = QCoreApplication::applicationDirPath();
    const struct {
        const char* name;
        std::function<void()> arrange;
        Rore::AppFolderProblem problem;
        QString explanation;
    } cases[] = {
        {"the build tree", [] { Seams::active().updaterExecutableFile = {}; }, Rore::AppFolderProblem::NotInstalledCopy,
         "The program in " + buildTree +
             " is not a copy installed with scripts/install (it runs from a build folder or was installed another "
             "way), and the updater replaces only such a copy. To get updates, " +
             kInstall},
        {"a package manager's install",
         [] { Seams::active().updaterExecutableFile = [] { return QString("/usr/bin/sorbane"); }; },
         Rore::AppFolderProblem::SystemFolder,
         "The program in /usr/bin lies in a folder of the system or of a package manager, which the updater never "
         "changes; a package manager's install is updated by that package manager. To get updates from here, " +
             kInstall},
        {"a folder that cannot be written",
         [] {
             Seams::active().updaterExecutableFile = [] { return appFolder() + "/sorbane"; };
             QFile::setPermissions(appFolder() + "/lib",
                                   QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
         },
         Rore::AppFolderProblem::NotWriteable,
         "The program folder " + appFolder() +
             ", something in it or the folder that holds it cannot be written by you, so the updater cannot replace "
             "it. To get updates, make that folder writable for you, or " +
             kInstall},
    };
    OrdinaryUser user(sandbox()); // permission bits bind the check as they bind an ordinary user
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        testUi().questions.clear();

        // The check at start, which nobody asked for, says nothing.
        {
            auto acting = user.act();
            App::CheckUpgrade(false);
        }
        EXPECT_EQ(Module1::updater->Result(), UpdateChecker::NoWritePermission);
        EXPECT_EQ(Module1::updater->ProgramFolderProblem(), c.problem);
        EXPECT_TRUE(testUi().questions.empty());

        // The user's Check for New Version answers at once.
        {
            auto acting = user.act();
            MainMenuBar::instance().action("UpgradeMenu")->trigger();
        }
        ASSERT_EQ(testUi().questions.size(), 1u);
        const Ui::Question& q = testUi().questions[0];
        EXPECT_EQ(q.message, "No update can be installed here");
        EXPECT_EQ(q.explanation, c.explanation);
        EXPECT_EQ(q.actionCaption, "OK");
        EXPECT_TRUE(q.cancelCaption.isEmpty());
        EXPECT_FALSE(App::upgMenu);
    }
    EventLoop::quiet(); // a fetch would have been scheduled on the checker's 10 ms timer
    EXPECT_EQ(manifestRequests(), 0);
}

TEST_F(CheckForNewVersion, WhereAnUpdateCanBeInstalledTheCheckGoesOn) {
    MainMenuBar::instance().action("UpgradeMenu")->trigger();
    EXPECT_EQ(Module1::updater->Result(), UpdateChecker::Fetching);
    EXPECT_TRUE(waitFor([&] { return manifestRequests() == 1; }));
    EXPECT_TRUE(testUi().questions.empty());
}

TEST_F(CheckForNewVersion, WhileAnUpdateWindowIsOpenItIsBroughtToTheFront) {
    window.open = true; // from the check at start, say, and since gone behind the main window
    MainMenuBar::instance().action("UpgradeMenu")->trigger();
    EXPECT_EQ(Module1::updater->Result(), UpdateChecker::UpdateInProgress);
    EXPECT_EQ(window.broughtToFront, 1);
    EXPECT_FALSE(App::upgMenu);
    EXPECT_TRUE(testUi().questions.empty());
    EventLoop::quiet();
    EXPECT_EQ(manifestRequests(), 0);

    // The check the program makes by itself never pulls the window forward.
    App::CheckUpgrade(false);
    EXPECT_EQ(window.broughtToFront, 1);
}

TEST_F(CheckForNewVersion, AHostThatRedirectsSlowlyIsAnsweredWithinOneDeadline) {
    // The list's host answers each request with a redirect after 150 ms, four times before the list: each request
    // is answered within the limit (400 ms here for its 60 s), the whole chain is not.
    Rore::HTTPSocketAsync::RequestTimeout = std::chrono::milliseconds(400);
    const std::string at = service().baseUrl() + "/upgrade/sorbane/v1/notes/";
    host().setManifestAnswer({"", "text/plain", 302, at + "hop1"});
    for (int i = 1; i <= 3; ++i)
        host().setAnswer("notes", "hop" + std::to_string(i),
                         {"", "text/plain", 302, at + (i < 3 ? "hop" + std::to_string(i + 1) : "list")});
    host().setAnswer("notes", "list", {FakeService::signedPacket(*key, list({entry("5.1")})), "text/plain", 200, {}});
    service().delay("/upgrade/sorbane/v1/(UpdateInformation\\.json|notes/hop.*)", std::chrono::milliseconds(150));

    const struct {
        const char* name;
        std::function<void()> start;
    } starts[] = {
        {"the check at start", [] { App::CheckUpgrade(false); }},
        {"Help > Check for New Version", [] { MainMenuBar::instance().action("UpgradeMenu")->trigger(); }},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        testUi().questions.clear();
        s.start();
        ASSERT_TRUE(waitFor([] { return !testUi().questions.empty(); }));
        // The user reads the cause, the limit with it, and may try again.
        const Ui::Question& q = testUi().questions[0];
        EXPECT_EQ(q.message, "An error has occurred. Would you like to try again now or later?");
        EXPECT_TRUE(q.explanation.startsWith("The server did not answer within 0.4 seconds"))
            << q.explanation.toStdString();
        EXPECT_EQ(q.actionCaption, "Try Again");
        EXPECT_EQ(q.cancelCaption, "Later");
        EXPECT_EQ(Module1::updater->Result(), UpdateChecker::ErrorTryLater);
    }
    EXPECT_EQ(host().served("notes", "list"), 0);
    EXPECT_EQ(window.offers, 0);
}
