// The program that the install script starts: after a failed install ("--rore-fail") it tells the user the update
// was not installed, keeps the script's log in the data folder and names it, and removes what the install left in
// the temporary folder; after a good one ("--rore-success") it only clears. Each start is the program's whole start
// against the stand-in, as the script makes it.
#include "app/AppStartup.h"
#include "data/RORA.h"
#include "dialogs/WindowEULA.h"
#include "mainwindow/WindowMain.h"
#include "updater/InstallOutcome.h"
#include "updater/UpdateInitiater.h"

#include "updater/UpdaterFixture.h"

#include <QDialog>

using namespace UpdaterTest;

namespace {

class InstallOutcome : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        Rore::UpdateInitiater::setPollSecondsForTests("0.05");
        Rore::UpdateInitiater::Hold = std::chrono::milliseconds(200);
        testUi().modalHandler = [](QDialog& d) {
            if (auto* eula = qobject_cast<WindowEULA*>(&d))
                eula->PushButtonEULA_accept().Press();
            return int(QDialog::Accepted);
        };
    }
    // What the temporary folder holds.
    static QStringList temporaryItems() {
        return QDir(tmpDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // The questions asked whose message is that of a failed install.
    static std::vector<Ui::Question> toldNotInstalled() {
        std::vector<Ui::Question> told;
        for (const Ui::Question& q : testUi().questions) {
            if (q.message == "The update was not installed")
                told.push_back(q);
        }
        return told;
    }
    // An install's leftovers as a failed script leaves them, and its note.
    Rore::PendingInstall leftovers(const QString& log) {
        Rore::PendingInstall install{Rore::GetTemporaryFolder(), Rore::GetTemporaryFolder(), "5.1"};
        writeFile(install.scriptFolder + "/rore_updater.sh", "#!/bin/bash\n");
        writeFile(install.scriptFolder + "/rore_updater.log", log.toUtf8());
        makeProgramFolder(install.downloadFolder + "/decompressed/Sorbane", "new");
        EXPECT_TRUE(Rore::NotePendingInstall(install));
        return install;
    }
};

} // namespace

TEST_F(InstallOutcome, AFailedInstallIsToldAtTheNextStartWithItsLogKeptAndItsLeftoversGone) {
    // A real install whose script refuses the new program (put in its place once the script was written) and
    // starts the old one with "--rore-fail".
    const QString download = Rore::GetTemporaryFolder();
    const QString replacement = download + "/decompressed/Sorbane";
    makeProgramFolder(replacement, "new");
    Seams::active().installScriptWritten = [&](const QString&) {
        writeFile(replacement + "/sorbane", programForMachine(183) + "\ntouch PWNED\n", kExecutable);
    };
    auto installer = std::make_shared<Rore::UpdateInitiater>();
    installer->ReplacementAppFolder = replacement;
    installer->ReplacementExecutableName = "sorbane";
    installer->DownloadFolder = download;
    installer->ReplacementVersion = "5.1";
    Rore::StartUpdate(installer);
    installer.reset();
    App::UpdateInitiater.reset(); // the program quits
    ASSERT_TRUE(waitFor([] { return !readFile(startedFile()).isEmpty(); }, 15000));
    EXPECT_EQ(readFile(startedFile()), "old --rore-fail");
    EXPECT_TRUE(QFileInfo::exists(Rore::PendingInstallFile()));
    Seams::active().installScriptWritten = {};

    // The program the script started.
    ASSERT_TRUE(App::Start({"sorbane", "--rore-fail"}));
    ASSERT_TRUE(WindowMain::exists());
    const std::vector<Ui::Question> told = toldNotInstalled();
    ASSERT_EQ(told.size(), 1u);
    const QString kept = RORA::AppSupport() + "/rore_updater.log";
    EXPECT_EQ(told[0].explanation,
              "Version 5.1 could not be put in place of this one, so the program you had before was started again, "
              "unchanged. The installer's log, which tells what went wrong, is kept in " +
                  kept + ". Help > Check for New Version offers the update again.");
    EXPECT_EQ(told[0].actionCaption, "OK");
    EXPECT_TRUE(told[0].cancelCaption.isEmpty());
    EXPECT_TRUE(readFile(kept).contains("The new program sorbane cannot run on this computer"))
        << readFile(kept).toStdString();
    // The unpacked copy, the download's folder, the script's folder and the note are gone; the program is as it was.
    EXPECT_EQ(temporaryItems(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(Rore::PendingInstallFile()));
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library old");
}

TEST_F(InstallOutcome, AGoodInstallsStartClearsWhatIsLeftAndTellsNothing) {
    const Rore::PendingInstall install = leftovers("STARTING UPDATE OF sorbane\n");
    ASSERT_TRUE(App::Start({"sorbane", "--rore-success", "5.0_64-bit"}));
    EXPECT_TRUE(toldNotInstalled().empty());
    EXPECT_EQ(temporaryItems(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(Rore::PendingInstallFile()));
    EXPECT_FALSE(QFileInfo::exists(Rore::KeptInstallLogFile()));
}

TEST_F(InstallOutcome, AStartOfItsOwnLeavesANotedInstallAlone) {
    const Rore::PendingInstall install = leftovers("log");
    ASSERT_TRUE(App::Start({"sorbane"}));
    EXPECT_TRUE(toldNotInstalled().empty());
    EXPECT_TRUE(QFileInfo::exists(install.scriptFolder + "/rore_updater.log"));
    EXPECT_TRUE(QFileInfo::exists(install.downloadFolder + "/decompressed/Sorbane/sorbane"));
    EXPECT_TRUE(QFileInfo::exists(Rore::PendingInstallFile()));
}

TEST_F(InstallOutcome, ANoteNamingOtherFoldersRemovesNothingOfThem) {
    // Only the updater's own temporary folders go: not a folder elsewhere, not the temporary folder itself, not a
    // link to one of the updater's folders.
    const QString own = Rore::GetTemporaryFolder();
    writeFile(own + "/rore_updater.log", "kept");
    ASSERT_TRUE(QFile::link(own, tmpDir() + "/rore-link"));
    for (const QString& named : {sandbox() + "/apps", tmpDir(), tmpDir() + "/rore-link"}) {
        SCOPED_TRACE(named.toStdString());
        testUi().questions.clear();
        ASSERT_TRUE(Rore::NotePendingInstall({named, named, ""}));
        Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
        EXPECT_TRUE(QFileInfo::exists(appFolder() + "/sorbane"));
        EXPECT_TRUE(QFileInfo::exists(own + "/rore_updater.log"));
        EXPECT_TRUE(QFileInfo(tmpDir() + "/rore-link").isSymLink());
        // Still told, without a log to name.
        const std::vector<Ui::Question> told = toldNotInstalled();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].explanation, "The new version could not be put in place of this one, so the program you had "
                                       "before was started again, unchanged. Help > Check for New Version offers the "
                                       "update again.");
    }
    // Without a note at all the user is told the same.
    QFile::remove(Rore::PendingInstallFile());
    testUi().questions.clear();
    Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
    EXPECT_EQ(toldNotInstalled().size(), 1u);
}
