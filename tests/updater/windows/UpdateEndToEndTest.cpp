// The whole update against the stand-in update host: check, choice, download, digest, unpacking, installer and
// script. One good update ends with the new program started in the sandbox; every hostile answer is refused with
// nothing written outside the temporary folder and nothing started.
#include "updater/windows/RoreUpdateWindow.h"

#include "app/AppStartup.h"
#include "data/Module1.h"
#include "dialogs/MainMenuBar.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/HTMLViewer.h"
#include "platform/widgets/PopupMenu.h"
#include "updater/AppUpdate.h"

#include "updater/UpdaterFixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <functional>
#include <map>

using namespace UpdaterTest;
using FakeService::ArchiveEntry;
using Rore::UpdateChecker;
using Type = FakeService::ArchiveEntry::Type;

namespace {

std::vector<ArchiveEntry> newProgram(const QString& programText) {
    return {
        {"Sorbane/", Type::Folder, {}, 0755, {}},
        {"Sorbane/sorbane", Type::File, programText.toStdString(), 0755, {}},
        {"Sorbane/.sorbane-app", Type::File, "", 0644, {}},
        {"Sorbane/lib/libsorbane.so", Type::File, "library new", 0644, {}},
        {"Sorbane/share/notes.txt", Type::File, "5.1", 0644, {}},
    };
}

class EndToEnd : public UpdaterFixture {
public:
    void SetUp() override {
        UpdaterFixture::SetUp();
        Rore::UpdateInitiater::setPollSecondsForTests("0.1");
        Rore::UpdateInitiater::Hold = std::chrono::milliseconds(200);
    }

    // Serves a package and a signed manifest that offers it as version 5.1.
    void offer(const std::string& package, const std::string& name = "Sorbane-5.1.zip", const std::string& hash = {},
               const std::string& executable = "sorbane", const std::string& more = {}) {
        host().addPackage(name, package);
        serveSigned(
            manifestFor(packageUrl(name), hash.empty() ? FakeService::md5Hex(package) : hash, executable, more));
    }
    static std::string manifestFor(const std::string& url, const std::string& hash, const std::string& executable,
                                   const std::string& more = {}) {
        return R"([{"Version": "5.1", "AppName": "Sorbane", "ReleaseNotes": "<p>Faster cuts.</p>", )" + more +
               R"("LinuxBinary64bit": {"URL": ")" + url + R"(", "Hash": ")" + hash + R"(", "ExecutableName": ")" +
               executable + R"("}}])";
    }
    std::string goodPackage() { return FakeService::makeZip(newProgram(programText("new"))); }
    // A key of the process's (a weak one) as the program's key, with a good update signed by it.
    void useKeyAndSign(int keyIndex) {
        const FakeService::SigningKey& other = FakeService::processSigningKey(keyIndex);
        Settings s = Settings::get();
        s.updatePublicKey = str(other.publicKeyHex);
        Settings::set(s);
        const std::string package = goodPackage();
        host().addPackage("Sorbane-5.1.zip", package);
        host().setManifest(FakeService::signedPacket(
            other, manifestFor(packageUrl("Sorbane-5.1.zip"), FakeService::md5Hex(package), "sorbane")));
    }

    // Every file outside the temporary folder, with a digest of its content.
    static std::map<QString, QByteArray> outsideTheTemporaryFolder() {
        std::map<QString, QByteArray> files;
        QDirIterator it(TestEnv::tempDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(tmpDir()) || path.endsWith("/Rore_Preferences"))
                continue;
            files[path] = QFileInfo(path).isFile() ? QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5)
                                                   : QByteArray("folder");
        }
        return files;
    }

    // What one update run came to.
    struct Outcome {
        UpdateChecker::ResultType result = UpdateChecker::NotChecked;
        QString errorShown; // the checker's error dialog, if any
        bool offered = false;
        QStringList versions;    // offered in the update window
        QString notes;           // the notes page shown
        QString downloadFailure; // the window's message, then the reasons logged
        Rore::UpdateInitiaterPtr installer;
    };

    // Runs the check; when the update window offers an update, presses Install Update and, once it is ready,
    // Quit && Install when told to (the program then quits, which installs), else Try Later.
    Outcome run(bool install) {
        Rore::setUpdateWindowHost(previousHost); // the real window
        Outcome o;
        auto checker = makeChecker();
        check(checker);
        o.result = checker->Result();
        checker.reset(); // the window holds it now
        if (!testUi().questions.empty())
            o.errorShown = testUi().questions.back().explanation;
        o.offered = RoreUpdateWindow::exists();
        if (!o.offered)
            return o;
        RoreUpdateWindow* w = RoreUpdateWindow::instance();
        for (int i = 0; i < w->pumUpdates().RowCount(); ++i)
            o.versions << w->pumUpdates().RowValueAt(i);
        o.notes = w->hvNotes().PageSource();
        w->btnOK().Press();
        EXPECT_TRUE(waitFor([&] { return w->CurrentStage() != RoreUpdateWindow::Stage::Downloading; }, 20000));
        if (w->CurrentStage() == RoreUpdateWindow::Stage::ReadyToInstall) {
            o.installer = w->Initiater();
            if (install) {
                w->btnOK().Press();
                EXPECT_TRUE(App::quitRequested);
                o.installer.reset();
                Module1::CloseWindows();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                App::UpdateInitiater.reset(); // the program quits
            }
        } else {
            o.downloadFailure = (QStringList{w->lblInstallMessage().Text()} + testUi().logLines).join(" | ");
            w->btnCancel().Press(); // Try Later
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(RoreUpdateWindow::exists());
        }
        return o;
    }
};

} // namespace

TEST_F(EndToEnd, AGoodUpdateReplacesTheProgramAndStartsTheNewOne) {
    offer(goodPackage());
    const Outcome o = run(true);
    EXPECT_EQ(o.result, UpdateChecker::UpdatesAvailable);
    EXPECT_TRUE(o.errorShown.isEmpty()) << o.errorShown.toStdString();
    EXPECT_TRUE(o.downloadFailure.isEmpty()) << o.downloadFailure.toStdString();
    ASSERT_EQ(o.versions, QStringList({"5.1"}));
    EXPECT_EQ(o.notes, "<p>Faster cuts.</p>");

    EXPECT_TRUE(waitFor([&] { return !readFile(startedFile()).isEmpty(); }, 15000));
    EXPECT_EQ(QString::fromUtf8(readFile(startedFile())), "new --rore-success " + Rore::AppVersionString() + "_64-bit");
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library new");
    EXPECT_EQ(readFile(appFolder() + "/share/notes.txt"), "5.1");
    EXPECT_TRUE(waitFor([&] {
        return QDir(sandbox() + "/apps").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
               QStringList({"Sorbane"});
    }));
    EXPECT_EQ(host().served("packages", "Sorbane-5.1.zip"), 1);
    EXPECT_TRUE(testUi().messages.isEmpty());
    // Nothing of the update stays behind: no download, no unpacked copy, no script, no PID file.
    EXPECT_TRUE(waitFor([&] {
        return QDir(tmpDir())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty();
    })) << QDir(tmpDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();
}

// --- Hostile update host ---

namespace {

struct Hostile {
    const char* name;
    std::function<void(EndToEnd&)> arrange;
    // What refused it: the checker's error dialog (a text it shows), its result, or the update window (its message,
    // then the reasons it logged).
    QString errorShown;
    UpdateChecker::ResultType result;
    QString downloadFailure;
};

std::string climbing(const std::string& program) {
    return FakeService::makeZip({{"Sorbane/", Type::Folder, {}, 0755, {}},
                                 {"Sorbane/sorbane", Type::File, program, 0755, {}},
                                 {"Sorbane/.sorbane-app", Type::File, "", 0644, {}},
                                 {"Sorbane/../../../../sandbox/apps/Sorbane/sorbane", Type::File, program, 0755, {}}});
}

const Hostile kHostile[] = {
    {"BadSignature",
     [](EndToEnd& t) { t.host().setManifest("RORE " + std::string(512, 'A') + "\n" + list({entry("5.1")})); },
     "The RSA signature of the update packet cannot be verified.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"OneTamperedByte",
     [](EndToEnd& t) {
         std::string p = FakeService::signedPacket(*t.key, EndToEnd::manifestFor("https://h/p.zip", "0", "sorbane"));
         p[p.find("5.1")] = '6';
         t.host().setManifest(p);
     },
     "The RSA signature of the update packet cannot be verified.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"SignedWithAnotherKey",
     [](EndToEnd& t) {
         t.host().setManifest(FakeService::signedPacket(FakeService::processSigningKey(1), list({entry("5.1")})));
     },
     "The RSA signature of the update packet cannot be verified.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"SignedWithA512BitKeyThatIsTheSetting",
     [](EndToEnd& t) { t.useKeyAndSign(2); },
     "The RSA signature of the update packet cannot be verified.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"SignedWithA1024BitKeyThatIsTheSetting",
     [](EndToEnd& t) { t.useKeyAndSign(3); },
     "The RSA signature of the update packet cannot be verified.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"UnsignedManifest",
     [](EndToEnd& t) { t.host().setManifest(list({entry("5.1")}), "application/json"); },
     "The update packet signature marker was incorrect.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"HtmlInsteadOfAManifest",
     [](EndToEnd& t) { t.host().setManifest("<!DOCTYPE html><html><body>Login</body></html>", "text/html"); },
     "The update packet signature marker was incorrect.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"OversizedManifest",
     [](EndToEnd& t) {
         t.serveSigned(list({entry("5.1", R"("ReleaseNotes": ")" + std::string(1536 * 1024, 'x') + "\"")}));
     },
     "The answer is larger than the updater accepts",
     UpdateChecker::ErrorTryLater,
     {}},
    {"RedirectToPlainHttp",
     [](EndToEnd& t) {
         t.host().setManifestAnswer(
             {"", "text/plain", 302, "http://127.0.0.1:9/upgrade/sorbane/v1/UpdateInformation.json"});
     },
     "Redirect refused",
     UpdateChecker::ErrorTryLater,
     {}},
    {"DowngradeOffer",
     [](EndToEnd& t) {
         t.offer(t.goodPackage());
         t.serveSigned(
             list({entry("4.9", R"("MinimumRequiredVersion": "9.0")"), entry(Rore::AppVersionString().toStdString())}));
     },
     {},
     UpdateChecker::NoUpdates,
     {}},
    {"MembersOfTheWrongType",
     [](EndToEnd& t) { t.serveSigned(R"([{"Version": 5.1, "LinuxBinary64bit": 1}])"); },
     "The update data cannot be read. - ",
     UpdateChecker::ErrorTryLater,
     {}},
    {"WrongHash",
     [](EndToEnd& t) { t.offer(t.goodPackage(), "Sorbane-5.1.zip", std::string(32, '0')); },
     {},
     UpdateChecker::UpdatesAvailable,
     "The downloaded file appears to be corrupted."},
    {"EmptyHash",
     [](EndToEnd& t) { t.offer("", "Sorbane-5.1.zip", " "); },
     {},
     UpdateChecker::UpdatesAvailable,
     "The downloaded file appears to be corrupted."},
    {"PackageCutShort",
     [](EndToEnd& t) {
         t.offer(t.goodPackage());
         t.service().truncateBody("/upgrade/sorbane/v1/packages/.*", 200);
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "Request failed: RemoteHostClosedError  ("},
    {"TruncatedPackageWithItsOwnHash",
     [](EndToEnd& t) {
         const std::string p = t.goodPackage();
         t.offer(p.substr(0, p.size() / 2));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "The package was not unpacked: "},
    {"DotDotEntry",
     [](EndToEnd& t) { t.offer(climbing(EndToEnd::programText("evil").toStdString())); },
     {},
     UpdateChecker::UpdatesAvailable,
     "climbs out of its folder"},
    {"AbsolutePathEntry",
     [](EndToEnd& t) {
         t.offer(FakeService::makeZip(
             {{"Sorbane/sorbane", Type::File, "x", 0755, {}},
              {(EndToEnd::appFolder() + "/sorbane").toStdString(), Type::File, "evil", 0755, {}}}));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "absolute name"},
    {"SymlinkEntry",
     [](EndToEnd& t) {
         auto entries = newProgram(EndToEnd::programText("new"));
         entries.push_back({"Sorbane/lib/escape", Type::Symlink, {}, 0777, EndToEnd::appFolder().toStdString()});
         t.offer(FakeService::makeZip(entries));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "a link in the package"},
    {"SpecialFileEntry",
     [](EndToEnd& t) {
         auto entries = newProgram(EndToEnd::programText("new"));
         entries.push_back({"Sorbane/pipe", Type::Fifo, {}, 0644, {}});
         t.offer(FakeService::makeTarGz(entries), "Sorbane-5.1.tar.gz");
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "a special file"},
    {"ShellMetacharactersInTheProgramName",
     [](EndToEnd& t) {
         auto entries = newProgram(EndToEnd::programText("new"));
         entries.push_back({"Sorbane/sorbane;touch${IFS}PWNED", Type::File, "#!/bin/sh\ntouch PWNED\n", 0755, {}});
         t.offer(FakeService::makeZip(entries), "Sorbane-5.1.zip", {}, "sorbane;touch${IFS}PWNED");
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "The update names no usable program file."},
    {"ProgramNameClimbsOut",
     [](EndToEnd& t) { t.offer(t.goodPackage(), "Sorbane-5.1.zip", {}, "../../bin/sh"); },
     {},
     UpdateChecker::UpdatesAvailable,
     "The update names no usable program file."},
    {"PackageFileNameClimbsOut",
     [](EndToEnd& t) {
         // Saved under its last name part inside the download's own folder, then refused as no package.
         const std::string evil = "#!/bin/sh\necho evil\n";
         const std::string name = "..%2F..%2F..%2Fsandbox%2Fapps%2FSorbane%2Fsorbane";
         t.host().addPackage(name, evil);
         t.host().addPackage("../../../sandbox/apps/Sorbane/sorbane", evil);
         t.serveSigned(EndToEnd::manifestFor(t.packageUrl(name), FakeService::md5Hex(evil), "sorbane"));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "*"},
    {"PackageRedirectedToPlainHttp",
     [](EndToEnd& t) {
         t.offer(t.goodPackage());
         t.host().setAnswer("packages", "Sorbane-5.1.zip",
                            {"", "text/plain", 302, "http://127.0.0.1:9/Sorbane-5.1.zip"});
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "Redirect refused"},
    {"PackageNotFound",
     [](EndToEnd& t) {
         t.serveSigned(EndToEnd::manifestFor(t.packageUrl("missing.zip"), FakeService::md5Hex("x"), "sorbane"));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "status 404"},
    {"NoProgramFolderInThePackage",
     [](EndToEnd& t) {
         t.offer(
             FakeService::makeZip({{"sorbane", Type::File, "x", 0755, {}}, {".hidden/", Type::Folder, {}, 0755, {}}}));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "The update holds no program folder."},
    {"NotAProgramFolderOfOurs",
     [](EndToEnd& t) {
         t.offer(FakeService::makeZip(
             {{"Sorbane/", Type::Folder, {}, 0755, {}}, {"Sorbane/sorbane", Type::File, "#!/bin/sh\n", 0755, {}}}));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "not a program folder of this program"},
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

class HostileHost : public EndToEnd, public ::testing::WithParamInterface<Hostile> {};

} // namespace

TEST_P(HostileHost, IsRefusedWithNothingWrittenOutsideTheTemporaryFolder) {
    const Hostile& h = GetParam();
    h.arrange(*this);
    const auto before = outsideTheTemporaryFolder();
    QStringList scripts;
    Seams::active().installScriptWritten = [&](const QString& script) { scripts << script; };
    const Outcome o = run(true);
    EXPECT_EQ(o.result, h.result);
    if (h.errorShown.isEmpty())
        EXPECT_TRUE(o.errorShown.isEmpty()) << o.errorShown.toStdString();
    else
        EXPECT_TRUE(o.errorShown.startsWith(h.errorShown)) << o.errorShown.toStdString();
    if (h.downloadFailure.isEmpty())
        EXPECT_FALSE(o.offered);
    else if (h.downloadFailure == u"*")
        EXPECT_FALSE(o.downloadFailure.isEmpty());
    else
        EXPECT_TRUE(o.downloadFailure.contains(h.downloadFailure)) << o.downloadFailure.toStdString();
    EXPECT_EQ(o.installer, nullptr);
    EXPECT_EQ(App::UpdateInitiater, nullptr);

    // No install script was written, so none runs later.
    EXPECT_EQ(scripts, QStringList());
    EXPECT_TRUE(readFile(startedFile()).isEmpty());
    EXPECT_EQ(outsideTheTemporaryFolder(), before);
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library old");
    // The failed download took its temporary folder with it.
    EXPECT_TRUE(QDir(tmpDir()).entryList({"rore-*"}, QDir::Dirs).isEmpty())
        << QDir(tmpDir()).entryList({"rore-*"}, QDir::Dirs).join(", ").toStdString();
    QDirIterator pwned(TestEnv::tempDir(), {"PWNED*"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(pwned.hasNext());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileHost, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// The user's whole way: the menu item starts the check, the update window offers the version, Install Update
// downloads, verifies and unpacks it, Quit && Install hands the installer to the application, and the quit installs
// and starts the new program.
TEST_F(EndToEnd, FromTheMenuThroughTheUpdateWindowToTheNewProgram) {
    Rore::setUpdateWindowHost(previousHost); // the real window
    offer(goodPackage());
    App::_EarlyStartup();
    Module1::updater = std::make_shared<UpdateChecker>(TestEnv::tempDir(), "Rore_Preferences");
    Module1::updater->ExecuteAsyncComplete = &App::Checker_ExecuteAsyncComplete;

    MainMenuBar::instance().action("UpgradeMenu")->trigger();
    ASSERT_TRUE(waitFor([] { return RoreUpdateWindow::exists(); }));
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Module1::updater->Result(), UpdateChecker::UpdatesAvailable);
    EXPECT_EQ(w->lblMain().Text(), "A new version of Sorbane is available!");
    EXPECT_EQ(w->hvNotes().PlainText(), "Faster cuts.");
    TestEnv::renderToPng(w, "update-end-to-end-offered");

    w->btnOK().Press();
    ASSERT_TRUE(waitFor([&] { return w->CurrentStage() != RoreUpdateWindow::Stage::Downloading; }, 20000));
    ASSERT_EQ(w->CurrentStage(), RoreUpdateWindow::Stage::ReadyToInstall)
        << w->lblInstallMessage().Text().toStdString();
    EXPECT_EQ(w->btnOK().Caption(), "Quit && Install");
    TestEnv::renderToPng(w, "update-end-to-end-ready");

    w->btnOK().Press();
    ASSERT_NE(App::UpdateInitiater, nullptr);
    EXPECT_TRUE(App::quitRequested);
    // The program's shut-down lets go of the installer, which installs.
    App::Event_Close();
    EXPECT_TRUE(waitFor([&] { return !readFile(startedFile()).isEmpty(); }, 15000));
    EXPECT_EQ(QString::fromUtf8(readFile(startedFile())), "new --rore-success " + Rore::AppVersionString() + "_64-bit");
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library new");
    EXPECT_EQ(host().served("packages", "Sorbane-5.1.zip"), 1);
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("\n").toStdString();
}
