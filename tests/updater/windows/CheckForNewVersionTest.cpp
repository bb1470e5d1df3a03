// Help > Check for New Version where no update can be installed: the user who asked learns why and what to do; the
// check the program makes at start in such a folder stays silent. Nothing is fetched either way.
#include "app/AppStartup.h"
#include "data/Module1.h"
#include "dialogs/MainMenuBar.h"
#include "updater/AppUpdate.h"

#include "updater/UpdaterFixture.h"

#include <QCoreApplication>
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
