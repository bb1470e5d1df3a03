/*
 * Carries one chosen package from its address to a ready installer as a chain of callbacks. Start
 * makes the folder, the socket and the timer; the socket's answer goes to fileReceived, which
 * checks it and starts the unpacking; the unpacker's answer goes to unpacked, which checks the
 * program folder and raises Ready. Errors on the way meet in fail, which stops the parts, deletes
 * the folder and raises Failed. folder_ and handedOver_ together decide who removes the files.
 */
#include "updater/UpdateDownload.h"

#include "platform/ModuleState.h"
#include "updater/HTTPSocketAsync.h"
#include "updater/Rore.h"
#include "updater/ZipShell.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace Rore {

std::chrono::milliseconds UpdateDownload::InactivityTimeout{5000};

namespace {
const bool registered =
    (ModuleState::registerReset([] { UpdateDownload::InactivityTimeout = std::chrono::milliseconds(5000); }), true);
} // namespace

UpdateDownload::UpdateDownload(BinaryInformationPtr binary) : binary_(std::move(binary)) {}

UpdateDownload::~UpdateDownload() {
    Cancel();
}

// Halts the parts but keeps the objects, because fail calls it from inside the handlers of the
// socket, the timer and the unpacker. Each pointer is tested, since a failure can come before it
// is made.
void UpdateDownload::stop() {
    if (inactivity_)
        inactivity_->stop();
    if (socket_)
        socket_->Disconnect();
    if (zipper_)
        zipper_->Close();
}

void UpdateDownload::Cancel() {
    stop();
    if (!handedOver_ && !folder_.isEmpty())
        DeleteRecursive(folder_);
    folder_.clear();
}

void UpdateDownload::fail(const QString& why) {
    stop();
    if (!folder_.isEmpty())
        DeleteRecursive(folder_);
    folder_.clear();
    // Last: the owner may delete this download in its handler.
    if (Failed)
        Failed(*this, why);
}

void UpdateDownload::Start() {
    Cancel();
    // Reset only after Cancel, which reads it: the folder of an earlier Ready must survive a
    // second Start.
    handedOver_ = false;
    if (!binary_ || binary_->URL.trimmed().isEmpty()) {
        fail(QStringLiteral("The update names no package to download."));
        return;
    }
    try {
        folder_ = GetTemporaryFolder();
        QString name = binary_->FileName();
        if (name.isEmpty())
            name = QStringLiteral("package");
        const QString package = QDir(folder_).filePath(name);

        socket_ = std::make_unique<HTTPSocketAsync>();
        socket_->FileReceived = [this](HTTPSocketAsync&, const QString&, int status, const QString& file) {
            fileReceived(status, file);
        };
        socket_->Error = [this](HTTPSocketAsync&, const RuntimeException& e) {
            fail(QStringLiteral("The download failed: ") + e.message());
        };
        socket_->ReceivingProgressed = [this](HTTPSocketAsync&, qint64 received, qint64 total) {
            inactivity_->start();
            if (Progress)
                Progress(*this, received, total);
        };
        // Made before Get, since the progress handler and fileReceived use it without a null test.
        inactivity_ = std::make_unique<QTimer>();
        inactivity_->setSingleShot(true);
        inactivity_->setInterval(InactivityTimeout);
        QObject::connect(inactivity_.get(), &QTimer::timeout, inactivity_.get(),
                         [this] { fail(QStringLiteral("The download stopped: nothing arrived for a while.")); });
        socket_->Get(binary_->URL.trimmed(), package, true);
        inactivity_->start();
    } catch (const RuntimeException& e) {
        fail(QStringLiteral("The download could not start: ") + e.message());
    }
}

void UpdateDownload::fileReceived(int status, const QString& file) {
    // Nothing restarts the timer during unpacking, so left running it would end a long one as a
    // stalled download.
    inactivity_->stop();
    if (status != 200) {
        fail(QStringLiteral("The download failed (status %1).").arg(status));
        return;
    }
    if (!binary_->MatchesHash(HashOfFile(file))) {
        fail(QStringLiteral("The downloaded package is damaged: its digest is not the one the update gives."));
        return;
    }
    zipper_ = std::make_unique<ZipShell>();
    zipper_->DecompressCompleted = [this](ZipShell&, const QString& archive, const QString& folder) {
        unpacked(archive, folder);
    };
    zipper_->Error = [this](ZipShell& z) { fail(z.ErrorMessage()); };
    zipper_->Decompress(file, QDir(folder_).filePath(QStringLiteral("decompressed")));
}

void UpdateDownload::unpacked(const QString& archive, const QString& folder) {
    QFile::remove(archive);
    const QString program = FindReplacementAppFolder(folder);
    if (program.isEmpty()) {
        fail(QStringLiteral("The update holds no program folder."));
        return;
    }
    auto installer = std::make_shared<UpdateInitiater>();
    installer->ReplacementAppFolder = program;
    installer->ReplacementExecutableName = binary_->ExecutableName;
    try {
        installer->CheckReplacement();
    } catch (const RuntimeException& e) {
        // Dropping an UpdateInitiater runs its install script, so this one is cancelled before the
        // pointer lets go.
        installer->Cancel();
        fail(e.message());
        return;
    }
    // Set before Ready, so that a handler destroying this download does not delete the folder the
    // installer needs.
    handedOver_ = true;
    if (Ready)
        Ready(*this, installer);
}

} // namespace Rore
