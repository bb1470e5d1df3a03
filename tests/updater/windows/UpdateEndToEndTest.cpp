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
#include "updater/windows/UpdateWindowControls.h"

#include "updater/ScriptedServer.h"
#include "updater/UpdaterFixture.h"
#include "support/windows/ShowingUi.h"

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

// Starts from the fixture's program entries marked "new", so file contents carry that word, and
// adds share/notes.txt holding "5.1". The first test reads that text back to see that an added
// file is installed too.
std::vector<ArchiveEntry> newProgram() {
    std::vector<ArchiveEntry> entries = UpdaterFixture::programEntries("new");
    entries.push_back({"Sorbane/share/notes.txt", Type::File, "5.1", 0644, {}});
    return entries;
}

// The new program with its own file swapped for other bytes.
std::vector<ArchiveEntry> newProgramWith(const QByteArray& program) {
    std::vector<ArchiveEntry> entries = newProgram();
    // Picks the program's file by position: the entry list from programEntries() must keep it
    // second. If the order changes there, some other entry gets these bytes and the cases about
    // unusable programs no longer test the program file.
    entries[1].content = program.toStdString();
    return entries;
}

// Adds to the fixture what a whole update run needs: offer() and the useKey helpers set up the
// host's answers, run() drives the checker and the window like a user, and
// outsideTheTemporaryFolder() takes the picture of the disk that is compared before and after.
class EndToEnd : public UpdaterFixture {
public:
    void SetUp() override {
        UpdaterFixture::SetUp();
        // Both settings are static and shared by the whole process, so they must be in place
        // before a run creates its installer. They shorten the waits to a tenth of a second
        // between polls and a hold of 200 ms.
        Rore::UpdateInitiater::setPollSecondsForTests("0.1");
        Rore::UpdateInitiater::Hold = std::chrono::milliseconds(200);
    }
    void TearDown() override {
        // A window left ready to install would install when it is let go after the test.
        if (RoreUpdateWindow::exists()) {
            // Initiater() can be null while the window exists, for example after a failed
            // download, hence the check. Cancelling has to come before the base class tears down
            // the sandbox, or the installer could still act on it.
            if (const Rore::UpdateInitiaterPtr installer = RoreUpdateWindow::instance()->Initiater())
                installer->Cancel();
        }
        UpdaterFixture::TearDown();
    }

    // A server of the test's own, for answers the stand-in does not give (no length, interim replies only).
    std::unique_ptr<ScriptedServer> scripted;

    // Serves a package and a signed manifest that offers it as version 5.1.
    void offer(const std::string& package, const std::string& name = "Sorbane-5.1.zip", const std::string& hash = {},
               const std::string& executable = "sorbane", const std::string& more = {}) {
        host().addPackage(name, package);
        // An empty hash argument means the package's real MD5. A case that wants an unusable hash
        // in the manifest must therefore pass something that is not empty, as EmptyHash does with
        // a single space.
        serveSigned(
            manifestFor(packageUrl(name), hash.empty() ? FakeService::md5Hex(package) : hash, executable, more));
    }
    static std::string manifestFor(const std::string& url, const std::string& hash, const std::string& executable,
                                   const std::string& more = {}) {
        // The JSON is glued together without escaping, so a quote or backslash in an argument
        // breaks it. Text passed as more lands between two members and must bring its own trailing
        // comma. The closing brackets end the platform object, the version object and the list.
        return R"([{"Version": "5.1", "AppName": "Sorbane", "ReleaseNotes": "<p>Faster cuts.</p>", )" + more +
               R"("LinuxBinary64bit": {"URL": ")" + url + R"(", "Hash": ")" + hash + R"(", "ExecutableName": ")" +
               executable + R"("}}])";
    }
    std::string goodPackage() { return FakeService::makeZip(newProgram()); }
    // A key that is none of the process's as the program's key, with a good update signed by the maker's key.
    void useKey(const QString& hex) {
        // Settings are read, changed and stored back as a whole, so the other values stay as the
        // fixture set them. Only the key is replaced; the update offered afterwards is good, which
        // leaves the key as the sole reason for a refusal.
        Settings s = Settings::get();
        s.updatePublicKey = hex;
        Settings::set(s);
        offer(goodPackage());
    }
    // A key of the process's (a weak one) as the program's key, with a good update signed by it.
    void useKeyAndSign(int keyIndex) {
        // Signs with the very key that is put in the settings, so the signature and the key agree.
        // Whatever refuses the update must then judge the key itself and not a mismatch.
        const FakeService::SigningKey& other = FakeService::processSigningKey(keyIndex);
        Settings s = Settings::get();
        s.updatePublicKey = str(other.publicKeyHex);
        Settings::set(s);
        const std::string package = goodPackage();
        host().addPackage("Sorbane-5.1.zip", package);
        // The packet is signed and set directly, because serveSigned(), which offer() uses, signs
        // with the maker's key and would turn this into a case of a wrong signature.
        host().setManifest(FakeService::signedPacket(
            other, manifestFor(packageUrl("Sorbane-5.1.zip"), FakeService::md5Hex(package), "sorbane")));
    }

    // Every file outside the temporary folder, with a digest of its content.
    static std::map<QString, QByteArray> outsideTheTemporaryFolder() {
        std::map<QString, QByteArray> files;
        // Hidden and system entries are included so that dot files and dangling links count as
        // well. The walk covers the whole test folder, with the program's sandbox in it; the
        // entries under tmpDir() are dropped one by one in the loop.
        QDirIterator it(TestEnv::tempDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The preferences file is left out because the checker is given a file of that name in
            // this folder, and a change to it during a check is no sign of an update that got
            // through.
            if (path.startsWith(tmpDir()) || path.endsWith("/Rore_Preferences"))
                continue;
            // Folders get a fixed word instead of a digest, so an empty folder that appears or
            // vanishes still changes the map. A link to a file is followed and digested by the
            // content of its target. Times and permissions are not compared.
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
        QStringList versions;      // offered in the update window
        QString notes;             // the notes page shown
        QString shown;             // the window's message
        QString downloadFailure;   // the window's message, then the reasons logged
        QStringList leftAtFailure; // what the temporary folder held while the message was shown
        // Set only when a run ends ready to install and install was false. Holding it keeps the
        // installer alive, and letting go of the last reference is what starts the installation,
        // so the caller decides when that happens.
        Rore::UpdateInitiaterPtr installer;
    };

    // Runs the check; when the update window offers an update, presses Install Update and, once it is ready,
    // Quit && Install when told to (the program then quits, which installs), else Try Later. inWindow, when given,
    // sets the window up before Install Update is pressed.
    // picture, when given, names the rendering of the window's failure.
    Outcome run(bool install, const std::function<void(RoreUpdateWindow&)>& inWindow = {},
                const QString& picture = {}) {
        Rore::setUpdateWindowHost(previousHost); // the real window
        Outcome o;
        auto checker = makeChecker();
        // Taken before the check starts, so that an event counted in an earlier run is not
        // mistaken for the end of this one.
        const int before = events;
        checker->ExecuteAsync();
        // A check refused before its fetch ends at once, without its event.
        if (checker->Result() == UpdateChecker::Fetching) {
            // EXPECT is used here and below because the ASSERT macros return without a value and
            // cannot stand in a function that returns an Outcome. After a timeout the run goes on
            // and reports what it finds.
            EXPECT_TRUE(waitFor([&] { return events > before; }));
        }
        // Has to be read before the next line gives up the only pointer this function has to the
        // checker.
        o.result = checker->Result();
        checker.reset(); // the window holds it now
        if (!testUi().questions.empty())
            o.errorShown = testUi().questions.back().explanation;
        // No window means the check itself ended the run, by an error or because nothing newer was
        // found. The outcome then goes back with its versions, message and failure empty, which
        // the tests rely on to tell the two kinds of refusal apart.
        o.offered = RoreUpdateWindow::exists();
        if (!o.offered)
            return o;
        RoreUpdateWindow* w = RoreUpdateWindow::instance();
        for (int i = 0; i < w->pumUpdates().RowCount(); ++i)
            o.versions << w->pumUpdates().RowValueAt(i);
        o.notes = w->hvNotes().PageSource();
        // The limits belong to the window's own download and unpacking objects, which can be
        // reached only once the window exists. They must be changed before the button is pressed,
        // since the press starts the download.
        if (inWindow)
            inWindow(*w);
        w->btnOK().Press();
        // The stage leaves Downloading on success and on failure alike, so one wait serves both.
        // If 20 seconds pass without a change, the expectation fails and the run continues in the
        // failure branch.
        EXPECT_TRUE(waitFor([&] { return w->CurrentStage() != RoreUpdateWindow::Stage::Downloading; }, 20000));
        if (w->CurrentStage() == RoreUpdateWindow::Stage::ReadyToInstall) {
            // The window's installer is kept in the outcome first; with install set, the press
            // hands it to the application as well. Several holders then share it until the lines
            // below release them one after another.
            o.installer = w->Initiater();
            if (install) {
                w->btnOK().Press();
                EXPECT_TRUE(App::quitRequested);
                // The outcome's own reference must go, or the installer would outlive the
                // simulated quit and nothing would be installed.
                o.installer.reset();
                Module1::CloseWindows();
                // A widget deleted with deleteLater() is destroyed only when its event is handled.
                // Sending these events now destroys the closed window and its hold on the
                // installer, so that the application's pointer on the next line is the last one.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                App::UpdateInitiater.reset(); // the program quits
            }
        } else {
            o.shown = w->lblInstallMessage().Text();
            // The message comes first and the log lines follow, separated by bars. The text is
            // thus never empty after a failure, even if the window shows nothing, provided that
            // something was logged.
            o.downloadFailure = (QStringList{o.shown} + testUi().logLines).join(" | ");
            // Listed while the message is still on screen. After Try Later, the closing window
            // could tidy up and hide files that the failure had left behind.
            o.leftAtFailure = QDir(tmpDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            if (!picture.isEmpty())
                TestEnv::renderToPng(w, picture);
            // In this branch the button closes the window, and the events sent next carry out its
            // deferred deletion. Without them the window would still exist and the expectation
            // below would fail.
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
    // With install set, run() returns after the installer has been released. The replacement goes
    // on in the background, which is why the checks on its results wait for them.
    const Outcome o = run(true);
    EXPECT_EQ(o.result, UpdateChecker::UpdatesAvailable);
    EXPECT_TRUE(o.errorShown.isEmpty()) << o.errorShown.toStdString();
    EXPECT_TRUE(o.downloadFailure.isEmpty()) << o.downloadFailure.toStdString();
    // ASSERT stops the test here, since without an offered version the waits below could only run
    // into their timeouts.
    ASSERT_EQ(o.versions, QStringList({"5.1"}));
    EXPECT_EQ(o.notes, "<p>Faster cuts.</p>");

    // The started program writes its label and arguments to this file. Waiting for content, and
    // not just for the file, avoids reading it before anything is written; 15 seconds is the upper
    // limit for the script to finish its work.
    EXPECT_TRUE(waitFor([&] { return !readFile(startedFile()).isEmpty(); }, 15000));
    // The version passed on is that of the running program, not of the new one. If the running
    // version were 5.0, the file would hold "new --rore-success 5.0_64-bit".
    EXPECT_EQ(QString::fromUtf8(readFile(startedFile())), "new --rore-success " + Rore::AppVersionString() + "_64-bit");
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library new");
    EXPECT_EQ(readFile(appFolder() + "/share/notes.txt"), "5.1");
    // The folder must end up with Sorbane alone, so neither a set-aside old copy nor a half-moved
    // new one may remain. This is polled because the tidying can still be going on when the new
    // program has already started.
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

// One row of the table below. An empty errorShown means that no error dialog may appear, an empty
// downloadFailure means that the window may not open, and "*" accepts any failure text. Other
// texts are compared as beginnings, so a row may stop before details that vary.
struct Hostile {
    const char* name;
    std::function<void(EndToEnd&)> arrange;
    // What refused it: the checker's error dialog (a text it shows), its result, or the update window (its message,
    // then the reasons it logged).
    QString errorShown;
    // UpdatesAvailable is the right value for a package refused in the window: the check itself
    // succeeded and offered 5.1, and the refusal came later, in the download, the unpacking or the
    // preparation.
    UpdateChecker::ResultType result;
    QString downloadFailure;
    // Sets the update window up before the download (limits shortened, so that a test need not move gigabytes).
    // Every refusal the window shows is rendered to screenshots/update-window-refused-<name>.png.
    std::function<void(RoreUpdateWindow&)> inWindow = {};
};

std::string climbing() {
    // The first three entries look like a proper program folder, so only the last can cause the
    // refusal. In its path the first ".." cancels "Sorbane/" and the other three climb above the
    // folder of unpacking, towards the installed program in the sandbox.
    return FakeService::makeZip({{"Sorbane/", Type::Folder, {}, 0755, {}},
                                 {"Sorbane/sorbane", Type::File, fakeProgram().toStdString(), 0755, {}},
                                 {"Sorbane/.sorbane-app", Type::File, "", 0644, {}},
                                 {"Sorbane/../../../../sandbox/apps/Sorbane/sorbane", Type::File, "evil", 0755, {}}});
}

const QString kWeakKey = "This program's update key is not accepted: it is too short to be safe, so no update it "
                         "verified could be trusted. Updates need a new version of the program from its maker.";
const QString kNoRsaKey = "This program's update key is not accepted: it is no RSA public key, so it cannot verify "
                          "any update. Updates need a new version of the program from its maker.";
const QString kUnpacked = "The update could not be unpacked. ";
const QString kDownloaded = "The update could not be downloaded. ";
const QString kLeadsOut = kUnpacked + "The package holds a file whose name leads out of its own folder.";

// An http server of the test's own that answers every request with only interim (1xx) replies, then closes.
std::string interimOnly(EndToEnd& t) {
    // The server is stored in the fixture because it must go on answering after this function
    // returns. The three replies come at once, then after 20 ms each; the last has status 103,
    // which is the number the expected messages name.
    t.scripted = std::make_unique<ScriptedServer>();
    t.scripted->script = {{0, "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"},
                          {20, "HTTP/1.1 102 Processing\r\n\r\n"},
                          {20, "HTTP/1.1 103 Early Hints\r\n\r\n"}};
    return t.scripted->url("/Sorbane-5.1.zip").toStdString();
}

// The rows run roughly in the order of the update: first what the check refuses, then what the
// download, the unpacking and the test of the program refuse. Each arrange step spoils one thing
// and keeps the rest good, so that the expected text can come only from the rule under test.
const Hostile kHostile[] = {
    {"BadSignature",
     [](EndToEnd& t) { t.host().setManifest("RORE " + std::string(512, 'A') + "\n" + list({entry("5.1")})); },
     "The RSA signature of the update packet cannot be verified.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"OneTamperedByte",
     [](EndToEnd& t) {
         // The packet is signed first and altered afterwards: 5.1 becomes 6.1 while the signature
         // still covers 5.1. The text stays valid JSON of the same length, so nothing but the
         // signature can give the change away.
         std::string p = FakeService::signedPacket(*t.key, EndToEnd::manifestFor("https://h/p.zip", "0", "sorbane"));
         p[p.find("5.1")] = '6';
         t.host().setManifest(p);
     },
     "The RSA signature of the update packet cannot be verified.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"SignedWithAnotherKey",
     [](EndToEnd& t) {
         // The packet is properly built and signed, only not by the key in the settings. It shows
         // that a correct signature alone is not enough.
         t.host().setManifest(FakeService::signedPacket(FakeService::processSigningKey(1), list({entry("5.1")})));
     },
     "The RSA signature of the update packet cannot be verified.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"SignedWithA512BitKeyThatIsTheSetting",
     [](EndToEnd& t) { t.useKeyAndSign(2); },
     kWeakKey,
     UpdateChecker::ErrorTryLater,
     {}},
    {"SignedWithA1024BitKeyThatIsTheSetting",
     [](EndToEnd& t) { t.useKeyAndSign(3); },
     kWeakKey,
     UpdateChecker::ErrorTryLater,
     {}},
    {"AnECKeyThatIsTheSetting",
     [](EndToEnd& t) { t.useKey(EcKey().publicKeyHex()); },
     kNoRsaKey,
     UpdateChecker::ErrorTryLater,
     {}},
    {"RandomBytesThatAreTheSetting",
     [](EndToEnd& t) {
         QByteArray bytes(294, '\0');
         for (qsizetype i = 0; i < bytes.size(); ++i)
             bytes[i] = char(i * 7919 % 251);
         t.useKey(bytes.toHex().toUpper());
     },
     kNoRsaKey,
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
         // The notes alone are 1.5 MB, half as much again as the limit named in the message. The
         // packet is correctly signed, so its size is the only ground for refusing it.
         t.serveSigned(list({entry("5.1", R"("ReleaseNotes": ")" + std::string(1536 * 1024, 'x') + "\"")}));
     },
     "The answer is larger than the 1 MB the updater accepts.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"ManifestWithAFormFeed",
     [](EndToEnd& t) { t.serveSigned("[\f]"); },
     "The update data cannot be read. - The list of updates is not valid JSON: at line 1, column 2 it holds a form "
     "feed (U+000C), which JSON does not allow there.",
     UpdateChecker::ErrorTryLater,
     {}},
    {"ManifestServerNeverLeavesInterimReplies",
     [](EndToEnd& t) {
         // Only the server is wanted here. The package address that is returned goes unused, as
         // this case points the manifest address in the settings at the same server.
         interimOnly(t);
         Settings s = Settings::get();
         s.updateManifestUrl = t.scripted->url("/UpdateInformation.json");
         Settings::set(s);
     },
     "The server never gave a final answer: it sent only interim replies (status 103).",
     UpdateChecker::ErrorTryLater,
     {}},
    {"RedirectToPlainHttp",
     [](EndToEnd& t) {
         // The expected text tells a redirect that was refused from one that was followed and then
         // failed to connect, which would be reported in other words.
         t.host().setManifestAnswer(
             {"", "text/plain", 302, "http://127.0.0.1:9/upgrade/sorbane/v1/UpdateInformation.json"});
     },
     "Redirect refused",
     UpdateChecker::ErrorTryLater,
     {}},
    {"DowngradeOffer",
     [](EndToEnd& t) {
         // The call to offer() puts a good package on the host; the manifest it also sets is
         // replaced by the next statement. What remains is an older version, with a minimum
         // version of 9.0 beside it, and the running version itself, and neither may be offered.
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
         // The hash is computed from the whole package before the body is cut to 200 bytes. The
         // message must therefore name the broken connection, not a corrupted file, so the missing
         // bytes have to be noticed before the digest is compared.
         t.offer(t.goodPackage());
         t.service().truncateBody("/upgrade/sorbane/v1/packages/.*", 200);
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kDownloaded + "The server closed the connection before its answer was complete."},
    {"PackageLargerThanTheLimitWithoutItsLength",
     [](EndToEnd& t) {
         t.scripted = std::make_unique<ScriptedServer>();
         // The header gives no Content-Length, so the size cannot be known in advance and only a
         // count of the bytes received can stop the transfer.
         t.scripted->script.push_back(
             {0, "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n"});
         // Sends 24 pieces of 128 KB, 3 MB in all. Eight pieces fill the 1 MB limit set below
         // exactly, and the ninth goes over it.
         for (int i = 0; i < 24; ++i)
             t.scripted->script.push_back({0, QByteArray(128 * 1024, 'z')});
         // The digest of "x" matches nothing that is sent. As the expected message is about the
         // size, the limit has to strike before any digest is compared.
         t.serveSigned(EndToEnd::manifestFor(t.scripted->url("/Sorbane-5.1.zip").toStdString(),
                                             FakeService::md5Hex("x"), "sorbane"));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kDownloaded + "The answer is larger than the 1 MB the updater accepts.",
     [](RoreUpdateWindow& w) { w.hsSocket().MaxFileBytes = 1024 * 1024; }},
    {"PackageAnnouncingMoreThanTheLimit",
     [](EndToEnd& t) { t.offer(std::string(2 * 1024 * 1024, 'p')); },
     {},
     UpdateChecker::UpdatesAvailable,
     kDownloaded + "The answer is larger than the 1 MB the updater accepts.",
     [](RoreUpdateWindow& w) { w.hsSocket().MaxFileBytes = 1024 * 1024; }},
    {"PackageServerNeverLeavesInterimReplies",
     [](EndToEnd& t) { t.serveSigned(EndToEnd::manifestFor(interimOnly(t), FakeService::md5Hex("x"), "sorbane")); },
     {},
     UpdateChecker::UpdatesAvailable,
     kDownloaded + "The server never gave a final answer: it sent only interim replies (status 103)."},
    {"PackageThatDrips",
     [](EndToEnd& t) {
         // A byte every 200 ms: never silent for the time limits, and never ending. The lowest rate stands at 1 KB
         // in a second here for its 4 KB in 30 seconds.
         t.scripted = std::make_unique<ScriptedServer>();
         t.scripted->script.push_back(
             {0, "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 100000\r\n\r\n"});
         // At 200 ms a byte about 5 bytes arrive in each second, far below the 1024 asked for
         // below. The 300 bytes would take a minute, longer than the 20 seconds run() waits, so
         // the refusal must come from the rate rule and not from the end of the data.
         for (int i = 0; i < 300; ++i)
             t.scripted->script.push_back({200, "z"});
         t.serveSigned(EndToEnd::manifestFor(t.scripted->url("/Sorbane-5.1.zip").toStdString(),
                                             FakeService::md5Hex("x"), "sorbane"));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kDownloaded + "The server sends too slowly: less than 1 KB came in 1 second.",
     [](RoreUpdateWindow& w) {
         // The two values belong together: the message is worded from both, as 1 KB in 1 second.
         // Changing one here means changing the expected text as well.
         w.hsSocket().RateWindow = std::chrono::milliseconds(1000);
         w.hsSocket().MinWindowBytes = 1024;
     }},
    {"TruncatedPackageWithItsOwnHash",
     [](EndToEnd& t) {
         const std::string p = t.goodPackage();
         // The hash that offer() computes is that of the half package, so the digest agrees and
         // the unpacking has to find the damage. A zip file keeps its directory at the end, which
         // is the half that is missing.
         t.offer(p.substr(0, p.size() / 2));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kUnpacked + "The package is"},
    {"PackageThatUnpacksBeyondTheLimit",
     [](EndToEnd& t) {
         auto entries = newProgram();
         // Adds 4 MB of zeros against an unpacked limit of 1 MB. The download limit is left as it
         // is, so that the package arrives and the refusal comes from the unpacking.
         entries.push_back({"Sorbane/share/zeros", Type::File, std::string(4 << 20, '\0'), 0644, {}});
         t.offer(FakeService::makeZip(entries));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kUnpacked + "The package unpacks to more than 1 MB, more than any update of this program.",
     [](RoreUpdateWindow& w) { w.shZipper().MaxUnpackedBytes = 1024 * 1024; }},
    {"PackageWithTooManyEntries",
     [](EndToEnd& t) {
         auto entries = newProgram();
         // Each file sits in a folder of its own that has no entry in the archive. The 40 added
         // entries thus make 80 files and folders, which is over the limit of 50, although the 40
         // files alone would be under it.
         for (int i = 0; i < 40; ++i)
             entries.push_back({"Sorbane/share/" + std::to_string(i) + "/x", Type::File, "x", 0644, {}});
         t.offer(FakeService::makeTarGz(entries), "Sorbane-5.1.tar.gz");
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kUnpacked + "The package holds more than 50 files and folders, more than any update of this program.",
     [](RoreUpdateWindow& w) { w.shZipper().MaxEntries = 50; }},
    {"DotDotEntry", [](EndToEnd& t) { t.offer(climbing()); }, {}, UpdateChecker::UpdatesAvailable, kLeadsOut},
    {"AbsolutePathEntry",
     [](EndToEnd& t) {
         // The second name is the full path of the installed program. If it were written as given,
         // the comparison of the disk before and after would show the changed file.
         t.offer(FakeService::makeZip(
             {{"Sorbane/sorbane", Type::File, "x", 0755, {}},
              {(EndToEnd::appFolder() + "/sorbane").toStdString(), Type::File, "evil", 0755, {}}}));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kLeadsOut},
    {"SymlinkEntry",
     [](EndToEnd& t) {
         auto entries = newProgram();
         // The last field is the link's target, here the installed program's folder. Files
         // unpacked through such a link would land there, outside the temporary folder.
         entries.push_back({"Sorbane/lib/escape", Type::Symlink, {}, 0777, EndToEnd::appFolder().toStdString()});
         t.offer(FakeService::makeZip(entries));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kUnpacked + "The package holds a link, which the updater never installs."},
    {"SpecialFileEntry",
     [](EndToEnd& t) {
         auto entries = newProgram();
         // A pipe is packed in a tar archive, whose format has an entry type for it. The rest of
         // the package is a good program, so the pipe alone decides.
         entries.push_back({"Sorbane/pipe", Type::Fifo, {}, 0644, {}});
         t.offer(FakeService::makeTarGz(entries), "Sorbane-5.1.tar.gz");
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kUnpacked + "The package holds a special file (a device or a pipe), which the updater never installs."},
    {"ShellMetacharactersInTheProgramName",
     [](EndToEnd& t) {
         auto entries = newProgram();
         // The package really holds a file of this name, so it cannot be refused as missing; the
         // name itself must be the reason. In a shell, ${IFS} stands for white space, so the name
         // would run "touch PWNED" without containing a space, and the test looks for such files
         // at the end.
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
    {"ProgramForAnotherProcessor",
     [](EndToEnd& t) { t.offer(FakeService::makeZip(newProgramWith(programForMachine(183) + "\ntouch PWNED\n"))); },
     {},
     UpdateChecker::UpdatesAvailable,
     "The update's program is built for another kind of computer (AArch64 (64-bit ARM)), not for this one ("},
    {"ProgramThatIsAShellScript",
     [](EndToEnd& t) { t.offer(FakeService::makeZip(newProgramWith("#!/bin/sh\ntouch PWNED\n"))); },
     {},
     UpdateChecker::UpdatesAvailable,
     "The update's program is not a program this computer can run: it is no Linux (ELF) program."},
    {"ProgramNeedingALibraryThisComputerLacks",
     [](EndToEnd& t) { t.offer(FakeService::makeZip(newProgramWith(programNaming("libc.so.6", "libq.so.6")))); },
     {},
     UpdateChecker::UpdatesAvailable,
     "The update's program cannot be started on this computer: a library it needs is missing or cannot be "
     "loaded."},
    {"PackageFileNameClimbsOut",
     [](EndToEnd& t) {
         // Saved under its last name part inside the download's own folder, then refused as no package.
         const std::string evil = "#!/bin/sh\necho evil\n";
         // Each %2F decodes to a slash, so the name reads ../../../sandbox/apps/Sorbane/sorbane.
         // The content is stored under both spellings, so the host has an answer whether it looks
         // up the encoded or the decoded name, and the hash fits either way.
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
         // Replaces the answer for the package that offer() has just added. The manifest stays
         // valid and still names the https address, so the check passes and the redirect is met
         // only during the download.
         t.host().setAnswer("packages", "Sorbane-5.1.zip",
                            {"", "text/plain", 302, "http://127.0.0.1:9/Sorbane-5.1.zip"});
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kDownloaded + "Redirect refused"},
    {"PackageNotFound",
     [](EndToEnd& t) {
         t.serveSigned(EndToEnd::manifestFor(t.packageUrl("missing.zip"), FakeService::md5Hex("x"), "sorbane"));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     kDownloaded + "The server answered with status 404 instead of sending the package."},
    {"NoProgramFolderInThePackage",
     [](EndToEnd& t) {
         // The program lies at the top level and the only folder is a hidden one. The case shows
         // that a hidden folder is not taken for the program folder.
         t.offer(
             FakeService::makeZip({{"sorbane", Type::File, "x", 0755, {}}, {".hidden/", Type::Folder, {}, 0755, {}}}));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "The update cannot be installed. The package holds no program folder."},
    {"NotAProgramFolderOfOurs",
     [](EndToEnd& t) {
         // The folder has the right name but lacks the .sorbane-app file that climbing() includes.
         // Its program is a shell script too, yet the expected message is about the folder, so the
         // folder has to be judged before the program in it.
         t.offer(FakeService::makeZip(
             {{"Sorbane/", Type::Folder, {}, 0755, {}}, {"Sorbane/sorbane", Type::File, "#!/bin/sh\n", 0755, {}}}));
     },
     {},
     UpdateChecker::UpdatesAvailable,
     "The update is not a program folder of this program."},
};

// GoogleTest finds this function by the type of its argument and prints the row's name in its
// reports. Without it, the report would show the raw bytes of the struct.
void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

// Joins the fixture with the table's rows as parameters. The arrange functions take an EndToEnd,
// so they work on the running test through this base class.
class HostileHost : public EndToEnd, public ::testing::WithParamInterface<Hostile> {};

} // namespace

TEST_P(HostileHost, IsRefusedWithNothingWrittenOutsideTheTemporaryFolder) {
    const Hostile& h = GetParam();
    // Arranging comes before the picture of the disk is taken, so whatever a row creates while it
    // is set up belongs to the starting state and is not counted against the update.
    h.arrange(*this);
    const auto before = outsideTheTemporaryFolder();
    QStringList scripts;
    // Notes each script at the moment it is written. A script that was written and then deleted
    // would escape a look at the disk afterwards.
    Seams::active().installScriptWritten = [&](const QString& script) { scripts << script; };
    // Asks for the installation although a refusal is expected. If a bad package did become ready,
    // it would really be installed, and the checks below would show the damage.
    const Outcome o = run(true, h.inWindow, QStringLiteral("update-window-refused-%1").arg(h.name));
    EXPECT_EQ(o.result, h.result);
    if (h.errorShown.isEmpty())
        EXPECT_TRUE(o.errorShown.isEmpty()) << o.errorShown.toStdString();
    else
        EXPECT_TRUE(o.errorShown.startsWith(h.errorShown)) << o.errorShown.toStdString();
    // An empty text also demands that no window was opened at all, while the other two forms
    // expect one with a failure in it.
    if (h.downloadFailure.isEmpty()) {
        EXPECT_FALSE(o.offered);
    } else if (h.downloadFailure == u"*") {
        EXPECT_FALSE(o.downloadFailure.isEmpty());
    } else {
        // What the user reads names the cause in words.
        EXPECT_TRUE(o.shown.startsWith(h.downloadFailure)) << o.shown.toStdString();
    }
    // A failed download or check leaves nothing of itself, not even while its message is read.
    EXPECT_EQ(o.leftAtFailure, QStringList());
    // A failed run must leave no installer with the caller or the application, because one that is
    // let go later would install.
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
    // Searches the temporary folder too, which the comparison above leaves out. The pattern ends
    // in a star so that a file with anything added to the name is found as well.
    QDirIterator pwned(TestEnv::tempDir(), {"PWNED*"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(pwned.hasNext());
}

// The names of the rows become parts of the test names, so they must be unique and consist of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Fixtures, HostileHost, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// A key that can verify nothing, as the user reads it: the program's own message box, one button, rendered to
// screenshots/update-key-problem-*.png.
TEST_F(EndToEnd, AKeyProblemIsToldInTheProgramsOwnMessageBoxWithOneButton) {
    // Takes the place of the fixture's own recording dialogs, so the message boxes end up in this
    // object and not in testUi().
    ShowingUi shown;
    Seams::active().ui = &shown;
    offer(goodPackage());
    const struct {
        const char* picture;
        QString key;
    } cases[] = {
        {"update-key-problem-ec-key", EcKey().publicKeyHex()},
        {"update-key-problem-weak-key", str(FakeService::processSigningKey(2).publicKeyHex)},
    };
    for (const auto& c : cases) {
        shown.picture = c.picture;
        // The list of buttons is emptied for each case, since the comparison expects exactly one
        // OK. The questions are left to pile up, which is why the last one is read below.
        shown.buttons.clear();
        Settings s = Settings::get();
        s.updatePublicKey = c.key;
        Settings::set(s);
        // The checker is created after the key has been stored and is put in the global pointer,
        // because the application's own check works on that one.
        Module1::updater = makeChecker();
        App::CheckUpgrade(false);
        // The result can be read without waiting: a key that is not accepted ends the check before
        // anything is fetched.
        EXPECT_EQ(Module1::updater->Result(), UpdateChecker::ErrorTryLater);
        EXPECT_EQ(shown.buttons, QStringList({"OK"})) << c.picture;
        ASSERT_FALSE(shown.questions.empty());
        EXPECT_EQ(shown.questions.back().message, "Updates cannot be checked");
    }
    // The pointer is global and would otherwise carry this test's checker over into the next one.
    Module1::updater.reset();
    EXPECT_EQ(host().served("packages", "Sorbane-5.1.zip"), 0);
}

// The user's whole way: the menu item starts the check, the update window offers the version, Install Update
// downloads, verifies and unpacks it, Quit && Install hands the installer to the application, and the quit installs
// and starts the new program.
TEST_F(EndToEnd, FromTheMenuThroughTheUpdateWindowToTheNewProgram) {
    Rore::setUpdateWindowHost(previousHost); // the real window
    offer(goodPackage());
    App::_EarlyStartup();
    // Built by hand and not with makeChecker(), so that the next line can connect the
    // application's own handler. The test then waits for the window that this handler leads to,
    // not for the fixture's event count.
    Module1::updater = std::make_shared<UpdateChecker>(TestEnv::tempDir(), "Rore_Preferences");
    Module1::updater->ExecuteAsyncComplete = &App::Checker_ExecuteAsyncComplete;

    MainMenuBar::instance().action("UpgradeMenu")->trigger();
    // Must stop the test on failure, since the lines below use the window at once.
    ASSERT_TRUE(waitFor([] { return RoreUpdateWindow::exists(); }));
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Module1::updater->Result(), UpdateChecker::UpdatesAvailable);
    EXPECT_EQ(w->lblMain().Text(), "A new version of Sorbane is available!");
    EXPECT_EQ(w->hvNotes().PlainText(), "Faster cuts.");
    TestEnv::renderToPng(w, "update-end-to-end-offered");

    w->btnOK().Press();
    ASSERT_TRUE(waitFor([&] { return w->CurrentStage() != RoreUpdateWindow::Stage::Downloading; }, 20000));
    // Stops here unless the download succeeded, because the same button means something else in
    // the failure stage. The window's message is added to the report to show the cause.
    ASSERT_EQ(w->CurrentStage(), RoreUpdateWindow::Stage::ReadyToInstall)
        << w->lblInstallMessage().Text().toStdString();
    EXPECT_EQ(w->btnOK().Caption(), "Quit && Install");
    TestEnv::renderToPng(w, "update-end-to-end-ready");

    // The same button as before, now with its second meaning: it passes the installer to the
    // application and asks for the quit, but installs nothing yet.
    w->btnOK().Press();
    ASSERT_NE(App::UpdateInitiater, nullptr);
    EXPECT_TRUE(App::quitRequested);
    // The program's shut-down lets go of the installer, which installs.
    App::Event_Close();
    EXPECT_TRUE(waitFor([&] { return !readFile(startedFile()).isEmpty(); }, 15000));
    EXPECT_EQ(QString::fromUtf8(readFile(startedFile())), "new --rore-success " + Rore::AppVersionString() + "_64-bit");
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library new");
    // A single download served the whole way from the menu to the installed program, so the
    // installer used the package that had been verified and did not fetch it again.
    EXPECT_EQ(host().served("packages", "Sorbane-5.1.zip"), 1);
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("\n").toStdString();
}
