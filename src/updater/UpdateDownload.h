#pragma once
// The steps between choosing an update and installing it, for the update window to drive: download the chosen
// package into a new temporary folder, require status 200 and the entry's MD5, unpack it, find the new program
// folder in it and make the installer for it.
//
//   download = std::make_unique<Rore::UpdateDownload>(entry->PlatformBinarySameBitness());
//   download->Progress = [](Rore::UpdateDownload&, qint64 received, qint64 total) { ... };
//   download->Ready = [](Rore::UpdateDownload&, const Rore::UpdateInitiaterPtr& installer) {
//       ... on "Quit && Install": Rore::StartUpdate(installer); quit ...
//   };
//   download->Failed = [](Rore::UpdateDownload&, const QString& why) { ... };
//   download->Start();
//
// A failed or cancelled download removes its temporary folder; after Ready the folder belongs to the installer.
#include "updater/BinaryInformation.h"
#include "updater/UpdateInitiater.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace Rore {

class HTTPSocketAsync;
class ZipShell;

class UpdateDownload {
public:
    explicit UpdateDownload(BinaryInformationPtr binary);
    ~UpdateDownload(); // cancels what still runs
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    // Starts the download. A package without a usable address fails at once (Failed is raised).
    void Start();
    // Stops whatever runs and removes the temporary folder; no event follows.
    void Cancel();
    const QString& TemporaryFolder() const { return folder_; }

    // A download that receives nothing for this long is stopped (5 seconds).
    static std::chrono::milliseconds InactivityTimeout;

    std::function<void(UpdateDownload&, qint64 received, qint64 total)> Progress;
    std::function<void(UpdateDownload&, const UpdateInitiaterPtr& installer)> Ready;
    std::function<void(UpdateDownload&, const QString& why)> Failed;

private:
    void fileReceived(int status, const QString& file);
    void unpacked(const QString& archive, const QString& folder);
    void fail(const QString& why);
    void stop();

    BinaryInformationPtr binary_;
    QString folder_;
    std::unique_ptr<HTTPSocketAsync> socket_;
    std::unique_ptr<ZipShell> zipper_;
    std::unique_ptr<QTimer> inactivity_;
    bool handedOver_ = false;
};

} // namespace Rore
