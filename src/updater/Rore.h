#pragma once
// The updater's module: its error class, version texts and numbers, and the file and address helpers that the
// checker, the download and the installer share. Everything runs on the main thread.
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

namespace Rore {

// The updater's error: a message and the place that raised it.
class RoreException : public RuntimeException {
public:
    RoreException(const QString& message, const QString& location);
    const QString& location() const { return location_; }

    // Localisable texts of the class; language "" is the user's own.
    static QString kErrorCantFindLibsFolder(const QString& language = {});
    static QString kErrorImproperFunction(const QString& language = {});
    static QString kErrorMissingUpdateURL(const QString& language = {});

private:
    QString location_;
};

// --- Versions ---
// A version text as a number that orders versions: major * 1e6 + minor * 1e3 + bug, plus 0 (d), 0.1 (a),
// 0.2 (b) or 0.4 (final), plus the non-release number / 10000. An empty text is 0. Raises RoreException for a
// text the version pattern does not read.
double VersionToDouble(const QString& version);
// "1.2", "1.2.3", "1.2d4", "1.2.4b4", "1.3.4 (232)" from the version data.
QString VersionStringFor(int major, int minor, int bug, int stage, int nonRelease);
// The running program's version text.
QString AppVersionString();
// Whether a version text has one of the strict forms an update entry must use (1, 1.2, 1.2.3, 1.2d4, 1.2b4,
// 1.3.4 (232); letters in either case).
bool IsStrictVersion(const QString& version);

// --- Files and addresses ---
// MD5 of a file's bytes as 32 lower-case hex digits; "" when it cannot be read.
QString HashOfFile(const QString& path);
// Whether a file's digest matches an entry's: both must be 32 hex digits (letter case ignored). An empty or
// malformed digest is never equal to anything, itself included.
bool HashesEqual(const QString& fileHash, const QString& entryHash);
// A new, empty folder with a unique name in the temporary folder ($TMPDIR or /tmp). Raises IOException when it
// cannot be made.
QString GetTemporaryFolder();
// Deletes a file or a folder with everything in it. Links are deleted, never followed; a folder that is not
// writeable, or lies on another filesystem than the folder that holds it (a mount point), is left with its contents.
// A folder is emptied through its handle, as UpdaterTemporaryFolder::remove does.
void DeleteRecursive(const QString& path);

// How a bounded read of a plain file ended.
struct PlainFileRead {
    enum class Result { Read, Missing, NotPlain, TooLarge, Failed };
    Result result = Result::Failed;
    QByteArray data; // what was read, when read
    QString why;     // otherwise the cause in words ("it is a link", "it is larger than 65536 bytes")
    bool ok() const { return result == Result::Read; }
};
// Reads a file only when it is a plain file, not a link, pipe, device or folder, of at most maxBytes bytes. A
// link is never followed, and nothing opened can make the read wait.
PlainFileRead ReadPlainFile(const QString& path, qint64 maxBytes);

// One of the updater's own temporary folders (GetTemporaryFolder), held open by its handle: what is read and
// removed in it is what was checked, whatever happens to its path meanwhile.
class UpdaterTemporaryFolder {
public:
    enum class Refusal { None, Missing, NotTheUpdaters };
    // The folder a path names, when it is one of the updater's: resolved, it lies directly in the temporary folder;
    // its name is one the updater gives ("rore-" and six letters, digits, "-" or "_"); it is a folder, no link,
    // and belongs to the user, and no other filesystem is mounted on it. Otherwise nullptr, with what stood against
    // it.
    static std::unique_ptr<UpdaterTemporaryFolder> open(const QString& path, Refusal* refusal = nullptr,
                                                        QString* why = nullptr);
    ~UpdaterTemporaryFolder();
    UpdaterTemporaryFolder(const UpdaterTemporaryFolder&) = delete;
    UpdaterTemporaryFolder& operator=(const UpdaterTemporaryFolder&) = delete;

    const QString& path() const { return path_; }
    // A file right inside the folder, read as ReadPlainFile reads, and only when it has no other name: what is read
    // here is copied out of the folder, and a hard link would copy a file that lies elsewhere.
    PlainFileRead readFile(const QString& name, qint64 maxBytes) const;
    // Removes everything inside the folder, then the folder. It walks by handles: no link is followed at any
    // depth, and a folder swapped for a link meanwhile is never entered. It stays on the folder's filesystem: a
    // folder inside that is a mount point (another device, a bind mount) is left with its contents and logged. It
    // holds a few handles at any depth. True when the folder is gone.
    bool remove();

private:
    UpdaterTemporaryFolder(QString path, QByteArray name, int parent, int folder);
    QString path_;
    QByteArray name_;
    int parent_ = -1;
    int folder_ = -1;
};

// The path of the item of a folder of that name, whatever the name: QDir::filePath takes a name that begins with ":"
// (which an archive's entry may have) for a path of its own, a resource of Qt's, and then answers the bare name,
// an item of the current folder.
QString ChildPath(const QString& folder, const QString& name);
// True when the item and, for a folder, every entry at any depth are writeable. Links are tested as entries of
// their folder and never followed.
bool IsWriteableRecursive(const QString& path);

// The program's folder: the folder that holds the running executable. Raises NilObjectException when the
// running executable is unknown.
QString TrueExecutableFile();
// The running executable (the application object's, unless the seams give another).
QString ExecutableFile();
// The file whose presence marks a folder as the program's own, installed folder that the updater may replace.
inline constexpr const char* kAppFolderMarker = ".sorbane-app";
// Why the updater may not replace a program folder, the first reason found.
enum class AppFolderProblem {
    None,             // it may: the marker, outside the system's folders, writeable with what holds it
    NotInstalledCopy, // no program folder, or one without the marker: a build tree, another program's folder
    SystemFolder,     // one of the system's or the package manager's folders
    NotWriteable,     // the folder, an item inside or the folder that holds it cannot be written
};
AppFolderProblem ReplaceableAppFolderProblem(const QString& folder);
// Whether the updater may replace this program folder (no problem).
bool IsReplaceableAppFolder(const QString& folder);
// For a user who asked for an update where none can be installed: why, and what to do.
QString CannotReplaceMessage(AppFolderProblem problem, const QString& folder);

// The program folder of an unpacked update: the first entry of the unpacked folder, in name order, that is a
// folder (not a link to one) and whose name begins with neither "." nor "_"; "" when there is none.
QString FindReplacementAppFolder(const QString& unpacked);

// A size limit as its user reads it: "1 GB", "256 MB", "65536 bytes".
QString SizeText(qint64 bytes);
// A time limit as its user reads it: "1 second", "60 seconds", "0.4 seconds".
QString DurationText(std::chrono::milliseconds duration);

// The address without a user name and password in front of the host ("https://u:p@host" -> "https://host").
QString StripURLCredentials(const QString& url);

} // namespace Rore
