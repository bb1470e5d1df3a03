#pragma once
// The updater's test setting: the stand-in update host, a signing key made at test time whose public half is the
// program's setting, a sandbox program folder that the updater may replace, and a window that records what it is
// offered.
#include "UpdaterTestUtil.h"
#include "data/App.h"
#include "fakeservice/routes/UpdateHost.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "support/EventLoop.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "updater/Rore.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateInformation.h"
#include "updater/UpdateInitiater.h"

#include <QDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace UpdaterTest {

class RecordingWindow : public Rore::UpdateWindowHost {
public:
    bool open = false;
    int offers = 0;
    std::shared_ptr<Rore::UpdateChecker> checker;
    std::vector<Rore::UpdateInformationPtr> offered;
    bool isOpen() override { return open; }
    void ChooseUpdate(const std::shared_ptr<Rore::UpdateChecker>& c,
                      const std::vector<Rore::UpdateInformationPtr>& updates) override {
        ++offers;
        checker = c;
        offered = updates;
    }
    void close() override { open = false; }
    int broughtToFront = 0;
    void bringToFront() override { ++broughtToFront; }
    QStringList versions() const {
        QStringList v;
        for (const auto& u : offered)
            v << u->Version;
        return v;
    }
};

// A manifest entry for this program's platform.
inline std::string entry(const std::string& version, const std::string& more = {}) {
    return R"({"Version": ")" + version + R"(", "AppName": "Sorbane", )" + (more.empty() ? "" : more + ", ") +
           R"("LinuxBinary64bit": {"URL": "https://h/p.zip", "Hash": "9e107d9d372bb6826bd81d3542a419d6",)"
           R"( "ExecutableName": "sorbane"}})";
}

inline std::string list(const std::vector<std::string>& entries) {
    std::string out = "[";
    for (size_t i = 0; i < entries.size(); ++i)
        out += (i ? ", " : "") + entries[i];
    return out + "]";
}

class UpdaterFixture : public FakeServiceFixture {
public:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        // Made once for the process, so not in this test's own temporary folder, which goes with the test.
        key = &FakeService::processSigningKey(0);
        qputenv("TMPDIR", tmpDir().toUtf8());
        QDir().mkpath(tmpDir());
        Settings s = Settings::get();
        s.updatePublicKey = QString::fromStdString(key->publicKeyHex);
        Settings::set(s);
        qputenv("SORBANE_TEST_STARTED_FILE", startedFile().toUtf8());
        makeProgramFolder(appFolder(), "old");
        Seams::active().updaterExecutableFile = [] { return appFolder() + "/sorbane"; };
        previousHost = Rore::updateWindowHost();
        Rore::setUpdateWindowHost(&window);
    }
    void TearDown() override {
        // An install the test did not run itself never runs after it: its script would start once the test's folders
        // are gone and leave its own folder behind.
        if (App::UpdateInitiater) {
            App::UpdateInitiater->Cancel();
            App::UpdateInitiater.reset();
        }
        Rore::setUpdateWindowHost(previousHost);
        qunsetenv("SORBANE_TEST_STARTED_FILE");
        // TMPDIR stays in the test's folder until the harness restores the environment, after it has let go of the
        // program's state: what is made in the temporary folder till then goes with the test's folder.
        FakeServiceFixture::TearDown();
    }

    static QString tmpDir() { return TestEnv::tempDir() + "/tmp"; }
    static QString sandbox() { return TestEnv::tempDir() + "/sandbox"; }
    static QString appFolder() { return sandbox() + "/apps/Sorbane"; }
    static QString startedFile() { return sandbox() + "/started.txt"; }

    // A program folder: the marker, the stand-in program (which notes how it was started: "<tag> <arguments>" in
    // startedFile()) with its tag, and a library.
    static void makeProgramFolder(const QString& folder, const QString& tag) {
        writeFile(folder + "/" + Rore::kAppFolderMarker, "");
        writeFile(folder + "/sorbane", fakeProgram(), kExecutable);
        writeFile(folder + "/tag", tag.toUtf8());
        writeFile(folder + "/lib/libsorbane.so", ("library " + tag).toUtf8());
    }
    // The entries of a package that holds such a program folder, "Sorbane/".
    static std::vector<FakeService::ArchiveEntry> programEntries(const QString& tag) {
        using Type = FakeService::ArchiveEntry::Type;
        return {
            {"Sorbane/", Type::Folder, {}, 0755, {}},
            {"Sorbane/sorbane", Type::File, fakeProgram().toStdString(), 0755, {}},
            {"Sorbane/tag", Type::File, tag.toStdString(), 0644, {}},
            {"Sorbane/.sorbane-app", Type::File, "", 0644, {}},
            {"Sorbane/lib/libsorbane.so", Type::File, "library " + tag.toStdString(), 0644, {}},
        };
    }
    static constexpr QFile::Permissions kExecutable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;

    using FakeServiceFixture::service;
    FakeService::UpdateHostState& host() { return service().state<FakeService::UpdateHostState>(); }
    QString manifestUrl() const { return Settings::get().manifestUrl(); }
    std::string packageUrl(const std::string& name) {
        return service().baseUrl() + "/upgrade/sorbane/v1/packages/" + name;
    }
    void serveSigned(const std::string& json) { host().setManifest(FakeService::signedPacket(*key, json)); }

    std::shared_ptr<Rore::UpdateChecker> makeChecker() {
        auto c = std::make_shared<Rore::UpdateChecker>(TestEnv::tempDir(), "Rore_Preferences");
        c->UpdateURL = manifestUrl();
        c->ServerPublicRSAKey = Settings::get().updatePublicKey;
        c->AllowedInteraction = 136;
        c->AllowRedirection = true;
        c->AllowedStage = 0;
        c->ExecuteAsyncComplete = [this](Rore::UpdateChecker&) { ++events; };
        return c;
    }
    // Runs one asynchronous check to its event.
    void check(const std::shared_ptr<Rore::UpdateChecker>& c) {
        const int before = events;
        c->ExecuteAsync();
        EXPECT_EQ(c->Result(), Rore::UpdateChecker::Fetching);
        EXPECT_TRUE(waitFor([&] { return events > before; }));
    }

    const FakeService::SigningKey* key = nullptr;
    RecordingWindow window;
    Rore::UpdateWindowHost* previousHost = nullptr;
    int events = 0;
};

} // namespace UpdaterTest
