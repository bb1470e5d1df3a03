#pragma once
// Unpacks a downloaded package (zip, or tar with gzip, bzip2 or xz) and packs folders into zip archives, on a
// worker thread, announcing the end through events on the main loop.
//
// Unpacking takes nothing on trust: it writes into a fresh folder of its own beside the destination, refuses the
// whole archive at the first entry that is not a plain file or folder (links, devices, pipes), whose name is
// absolute or climbs with "..", that appears twice, or that goes over the size and count limits, and only then
// moves the result into place. A refused or broken archive leaves nothing behind.
//
//   shell.DecompressCompleted = [](Rore::ZipShell&, const QString& archive, const QString& folder) { ... };
//   shell.Error = [](Rore::ZipShell& s) { ... s.ErrorMessage() ... };
//   shell.Decompress(package, unpackFolder);
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace Rore {

class ZipShell : public QObject {
    Q_OBJECT
public:
    enum class Operation { None = 0, Compressing = 1, Decompressing = 2 };

    ZipShell();
    ~ZipShell() override; // stops a running operation and waits for it

    // 0: synchronous (the call returns when done, and no completion event follows); otherwise asynchronous.
    int Mode = 1;
    // Limits of what an archive may unpack to, far above any update of this program (whose folder holds about ten
    // items and some tens of megabytes; a debugging build with sanitizers, stripped, about 120 MB): an archive
    // that would go over either is refused as it unpacks, and nothing of it stays. Folders that an entry's name
    // implies count as items too.
    qint64 MaxUnpackedBytes = kMaxUnpackedBytes;
    int MaxEntries = kMaxEntries;
    static constexpr qint64 kMaxUnpackedBytes = qint64(1024) * 1024 * 1024;
    static constexpr int kMaxEntries = 10000;

    // Unpacks archive into destination (the archive's own folder when empty). A destination that exists gets the
    // archive's items beside its own and never loses one: a name that is taken fails the unpacking.
    void Decompress(const QString& archive, const QString& destination = {});
    // Packs source (a file or a folder, under its own name) into a zip archive: beside it as <name>.zip when
    // destination is empty, inside destination when that is a folder, else into destination itself.
    void Compress(const QString& source, const QString& destination = {});
    // The name of the archive's first entry, without one trailing "/"; "" when it cannot be read.
    static QString ContentsOf(const QString& archive);
    // Always raises RoreException: there is no Windows here.
    void WindowsUnzip(const QString& archive, const QString& destination);

    Operation CurrentOperation() const { return mCurrentOperation; }
    bool IsRunning() const;
    // Stops a running operation; it leaves nothing behind and raises no event.
    void Close();
    // 0 after success, 1 after a failure; ErrorMessage says why in words for the user (without the archive's own
    // names), ErrorDetail says it for the log.
    int ErrorCode() const { return errorCode_; }
    const QString& ErrorMessage() const { return errorMessage_; }
    const QString& ErrorDetail() const { return errorDetail_; }

    std::function<void(ZipShell&, const QString& archive)> CompressCompleted;
    std::function<void(ZipShell&, const QString& archive, const QString& folder)> DecompressCompleted;
    std::function<void(ZipShell&)> Error;

    struct Job; // one operation, shared with its worker thread

private:
    void run(const std::shared_ptr<Job>& job);
    void DoCompleted(const std::shared_ptr<Job>& job);

    Operation mCurrentOperation = Operation::None;
    QString ResultFolderItem;
    QString ZipFile;
    QThread* thread_ = nullptr;
    std::shared_ptr<Job> job_;
    int errorCode_ = 0;
    QString errorMessage_;
    QString errorDetail_;
};

} // namespace Rore
