// The updater's file and address helpers.
#include "updater/Rore.h"

#include "data/App.h"
#include "platform/Seams.h"
#include "platform/Ui.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace Rore {

namespace {

bool lstatPath(const QString& path, struct stat& st) {
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Writeable for the program's effective identity, the item itself (a link is not followed).
bool writeable(const QString& path) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// Every entry of a folder, hidden ones included, in name order; links are listed as themselves.
QStringList entriesOf(const QString& folder) {
    QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList paths;
    for (const QString& n : names)
        paths << ChildPath(folder, n);
    return paths;
}

bool isRealFolder(const QString& path) {
    struct stat st {};
    return lstatPath(path, st) && S_ISDIR(st.st_mode);
}

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A folder that is only passed through, as a path is: it needs no leave to be read.
#ifdef O_PATH
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kPassFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool sameItem(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names in an open folder, "." and ".." left out, in byte order. Listed through a handle of their own, so that
// the folder's handle keeps its place.
std::vector<QByteArray> namesIn(int folder) {
    std::vector<QByteArray> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Which item an open folder or an entry is, and on which mount. The device number alone does not tell a folder
// bound onto a place of the same filesystem (a bind mount): the mount's number does, where the kernel gives it.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    std::uint64_t mount = 0;
    bool knowsMount = false;
};

// What an entry of an open folder is, a link as itself ("" names the open folder). A mount point is looked at, never
// mounted on the way (an automount).
bool identify(int folder, const char* name, Identity& id) {
    struct statx sx {};
    const int flags = (*name ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH) | AT_NO_AUTOMOUNT;
    if (::statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) != 0)
        return false;
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = sx.stx_ino;
    id.mode = sx.stx_mode;
    id.knowsMount = (sx.stx_mask & STATX_MNT_ID) != 0;
    id.mount = sx.stx_mnt_id;
    return true;
}

bool sameItem(const Identity& a, const Identity& b) {
    return a.dev == b.dev && a.ino == b.ino;
}

bool sameFilesystem(const Identity& a, const Identity& b) {
    return a.dev == b.dev && (!a.knowsMount || !b.knowsMount || a.mount == b.mount);
}

void leftOnAnotherFilesystem(const QString& shown) {
    Ui::debugLogWithPath(QStringLiteral("%1 is left as it is, with everything in it: it lies on another filesystem "
                                        "mounted there, which the removal of the updater's files never enters.")
                             .arg(shown));
}

// Opens a subfolder by its name in an open folder: never through a link and, where the kernel can refuse it
// (openat2), never across a mount point.
int openSubfolder(int folder, const QByteArray& name) {
#if defined(SYS_openat2) && defined(RESOLVE_NO_XDEV)
    static std::atomic<bool> unavailable{false};
    if (!unavailable.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = kFolderFlags;
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, folder, name.constData(), &how, sizeof how);
        // An older kernel, or a sandbox that filters the call: the mount is then told after the open.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return static_cast<int>(fd);
        unavailable.store(true, std::memory_order_relaxed);
    }
#endif
    return ::openat(folder, name.constData(), kFolderFlags);
}

// The subfolders of an open folder that the walk is to enter, once everything else in it is removed. A subfolder
// on another filesystem (a mount point) is left and logged.
std::vector<QByteArray> emptyOfFiles(int folder, const QString& shown, const Identity& top) {
    if (const auto& entered = Seams::active().updaterFolderEntered)
        entered(shown);
    std::vector<QByteArray> folders;
    for (const QByteArray& name : namesIn(folder)) {
        Identity id;
        if (!identify(folder, name.constData(), id))
            continue;
        if (!S_ISDIR(id.mode))
            ::unlinkat(folder, name.constData(), 0);
        else if (!sameFilesystem(id, top))
            leftOnAnotherFilesystem(ChildPath(shown, QFile::decodeName(name)));
        else
            folders.push_back(name);
    }
    return folders;
}

// Opens a listed subfolder to walk into; -1 when it is left (not writeable, on another filesystem) or gone. What
// has taken its name since it was listed and is no folder (a link, a file) is removed itself.
int enterSubfolder(int folder, const QByteArray& name, const QString& shown, const Identity& top, Identity& id) {
    if (::faccessat(folder, name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    Fd sub(openSubfolder(folder, name));
    if (sub.get() < 0) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR)
            ::unlinkat(folder, name.constData(), 0);
        else if (err == EXDEV)
            leftOnAnotherFilesystem(shown);
        return -1;
    }
    if (!identify(sub.get(), "", id))
        return -1;
    if (!sameFilesystem(id, top)) {
        leftOnAnotherFilesystem(shown);
        return -1;
    }
    return sub.release();
}

// One folder on the walk's way down: its name in the folder above, what it is, and its subfolders still to go.
struct Level {
    QByteArray name;
    Identity id;
    std::vector<QByteArray> folders;
    std::size_t next = 0;
};

// The folder above the current one, the last of levels: through "..", which finds the folder wherever it has been
// moved meanwhile, when that is still the folder the walk came from; otherwise again from the top, name by name,
// each checked. The levels that cannot be found so any more (moved out of the tree) are dropped.
int folderAbove(int current, int top, std::vector<Level>& levels) {
    Identity id;
    Fd up(::openat(current, "..", kFolderFlags));
    if (up.get() >= 0 && identify(up.get(), "", id) && sameItem(id, levels.back().id))
        return up.release();
    Fd at(::openat(top, ".", kFolderFlags));
    std::size_t reached = 1;
    for (; at.get() >= 0 && reached < levels.size(); ++reached) {
        Fd next(::openat(at.get(), levels[reached].name.constData(), kFolderFlags));
        if (next.get() < 0 || !identify(next.get(), "", id) || !sameItem(id, levels[reached].id))
            break;
        at.reset(next.release());
    }
    levels.resize(reached);
    return at.release();
}

// Removes everything inside an open folder. Every step names an entry relative to the handle of the folder that
// holds it, so nothing is reached through a link, and a folder renamed or swapped for a link meanwhile is never
// entered: a subfolder is opened with O_NOFOLLOW, and what it was swapped for is removed itself. The walk stays on
// the folder's own filesystem: a subfolder that is a mount point is left with its contents and logged. Subfolders
// that are not writeable stay with their contents. Failures leave the entry in place; the walk goes on.
// It holds a few handles at any depth, not one per level: the folder it is in, and the top (the caller's).
void removeInside(int folder, const QString& shown) {
    Identity top;
    Fd current(::openat(folder, ".", kFolderFlags));
    if (current.get() < 0 || !identify(current.get(), "", top))
        return;
    QString where = shown;
    std::vector<Level> levels;
    levels.push_back({{}, top, emptyOfFiles(current.get(), where, top), 0});
    while (true) {
        Level& level = levels.back();
        if (level.next < level.folders.size()) {
            const QByteArray name = level.folders[level.next++];
            const QString inside = ChildPath(where, QFile::decodeName(name));
            Identity id;
            const int sub = enterSubfolder(current.get(), name, inside, top, id);
            if (sub < 0)
                continue;
            current.reset(sub);
            where = inside;
            levels.push_back({name, id, emptyOfFiles(current.get(), where, top), 0});
            continue;
        }
        if (levels.size() == 1)
            return;
        const QByteArray name = level.name;
        levels.pop_back();
        const std::size_t depth = levels.size();
        current.reset(folderAbove(current.get(), folder, levels));
        for (std::size_t up = levels.size(); up <= depth; ++up)
            where.truncate(where.lastIndexOf(u'/'));
        if (current.get() < 0)
            return;
        if (levels.size() < depth)
            continue; // the emptied folder's own folder is no longer in the tree
        if (::unlinkat(current.get(), name.constData(), AT_REMOVEDIR) != 0 && errno == ENOTDIR)
            ::unlinkat(current.get(), name.constData(), 0);
    }
}

// Removes an open folder, found as name in the open folder parent: first what is inside it, then the folder
// itself, unless another item has taken its name meanwhile.
bool removeFolderAt(int parent, const QByteArray& name, int folder, const QString& shown) {
    removeInside(folder, shown);
    struct stat opened {};
    struct stat named {};
    if (::fstat(folder, &opened) != 0 || ::fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameItem(opened, named))
        return false;
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
}

// Which plain files a read takes: any, or only a file of one name (no hard link to a file elsewhere).
enum class Names { Any, One };

// Reads a plain file by its name relative to an open folder (AT_FDCWD: a path), never following a link there.
PlainFileRead readPlainAt(int folder, const QByteArray& name, qint64 maxBytes, Names names = Names::Any) {
    PlainFileRead r;
    const auto refuse = [&](PlainFileRead::Result result, const QString& why) {
        r.result = result;
        r.why = why;
        return r;
    };
    const auto notPlain = [&](const struct stat& st) {
        return refuse(PlainFileRead::Result::NotPlain, S_ISLNK(st.st_mode)   ? QStringLiteral("it is a link")
                                                       : S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder")
                                                                             : QStringLiteral("it is no plain file"));
    };
    const auto linked = [&](const struct stat& st) { return names == Names::One && st.st_nlink != 1; };
    const auto refuseLinked = [&](const struct stat& st) {
        return refuse(PlainFileRead::Result::NotPlain,
                      QStringLiteral("it is a hard link (one file under %1 names)").arg(st.st_nlink));
    };
    const auto tooLarge = [&] {
        return refuse(PlainFileRead::Result::TooLarge, QStringLiteral("it is larger than %1").arg(SizeText(maxBytes)));
    };
    struct stat st {};
    // Looked at before it is opened: a device is never opened at all.
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        return refuse(err == ENOENT ? PlainFileRead::Result::Missing : PlainFileRead::Result::Failed,
                      err == ENOENT ? QStringLiteral("it is not there") : qt_error_string(err));
    }
    if (!S_ISREG(st.st_mode))
        return notPlain(st);
    if (linked(st))
        return refuseLinked(st);
    if (st.st_size > maxBytes)
        return tooLarge();
    // Opened so that nothing swapped in meanwhile can be followed or make the read wait.
    const Fd fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int err = errno;
        return refuse(err == ELOOP ? PlainFileRead::Result::NotPlain : PlainFileRead::Result::Failed,
                      err == ELOOP ? QStringLiteral("it is a link") : qt_error_string(err));
    }
    if (::fstat(fd.get(), &st) != 0)
        return refuse(PlainFileRead::Result::Failed, qt_error_string(errno));
    if (!S_ISREG(st.st_mode))
        return notPlain(st);
    // What was opened decides: a name swapped for a hard link after the look above is refused here.
    if (linked(st))
        return refuseLinked(st);
    // One byte more than allowed tells a file that has grown since.
    QByteArray data(static_cast<qsizetype>(std::min<qint64>(st.st_size, maxBytes) + 1), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + got, static_cast<size_t>(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(PlainFileRead::Result::Failed, qt_error_string(errno));
        if (n == 0)
            break;
        got += n;
        if (got > maxBytes)
            return tooLarge();
        if (got == data.size())
            data.resize(std::min<qsizetype>(data.size() * 2, static_cast<qsizetype>(maxBytes) + 1));
    }
    data.truncate(got);
    r.result = PlainFileRead::Result::Read;
    r.data = data;
    return r;
}

// The name the updater gives its temporary folders (GetTemporaryFolder: "rore-XXXXXX").
bool isUpdatersFolderName(const QString& name) {
    static const QRegularExpression rx(QStringLiteral("\\Arore-[A-Za-z0-9_-]{6}\\z"));
    return rx.match(name).hasMatch();
}

unsigned int userId() {
    const auto& seam = Seams::active().updaterUserId;
    return seam ? seam() : static_cast<unsigned int>(::geteuid());
}

} // namespace

QString HashOfFile(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash md5(QCryptographicHash::Md5);
    constexpr qint64 kBlock = 1000000;
    QByteArray block;
    while (!file.atEnd()) {
        block = file.read(kBlock);
        if (block.isEmpty() && file.error() != QFileDevice::NoError)
            return {};
        md5.addData(block);
    }
    if (file.error() != QFileDevice::NoError)
        return {};
    return QString::fromLatin1(md5.result().toHex());
}

bool HashesEqual(const QString& fileHash, const QString& entryHash) {
    static const QRegularExpression md5(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
    return md5.match(fileHash).hasMatch() && md5.match(entryHash).hasMatch() &&
           fileHash.compare(entryHash, Qt::CaseInsensitive) == 0;
}

QString GetTemporaryFolder() {
    // A private folder (mode 0700) made in one step: nobody can slip a link in under its name.
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("rore-XXXXXX")));
    if (!dir.isValid())
        throw IOException(QStringLiteral("Could not make a temporary folder: ") + dir.errorString());
    dir.setAutoRemove(false);
    return dir.path();
}

QString ChildPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

void DeleteRecursive(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || !lstatPath(path, st))
        return;
    const QByteArray native = QFile::encodeName(path);
    if (S_ISLNK(st.st_mode)) {
        ::unlink(native.constData());
        return;
    }
    if (!writeable(path))
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(native.constData());
        return;
    }
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QFileInfo info(folder);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..")
        return;
    const Fd parent(::open(QFile::encodeName(info.absolutePath()).constData(), kPassFlags));
    if (parent.get() < 0)
        return;
    const Fd opened(::openat(parent.get(), name.constData(), kFolderFlags));
    Identity above;
    Identity top;
    if (opened.get() < 0 || !identify(parent.get(), "", above) || !identify(opened.get(), "", top))
        return;
    // A folder that is itself a mount point is left as a whole, as any inside.
    if (!sameFilesystem(above, top)) {
        leftOnAnotherFilesystem(folder);
        return;
    }
    removeFolderAt(parent.get(), name, opened.get(), folder);
}

PlainFileRead ReadPlainFile(const QString& path, qint64 maxBytes) {
    if (path.isEmpty()) {
        PlainFileRead r;
        r.result = PlainFileRead::Result::Missing;
        r.why = QStringLiteral("it is not there");
        return r;
    }
    return readPlainAt(AT_FDCWD, QFile::encodeName(path), maxBytes);
}

UpdaterTemporaryFolder::UpdaterTemporaryFolder(QString path, QByteArray name, int parent, int folder)
    : path_(std::move(path)), name_(std::move(name)), parent_(parent), folder_(folder) {}

UpdaterTemporaryFolder::~UpdaterTemporaryFolder() {
    if (folder_ >= 0)
        ::close(folder_);
    if (parent_ >= 0)
        ::close(parent_);
}

std::unique_ptr<UpdaterTemporaryFolder> UpdaterTemporaryFolder::open(const QString& path, Refusal* refusal,
                                                                     QString* why) {
    const auto refuse = [&](Refusal r, const QString& text) {
        if (refusal)
            *refusal = r;
        if (why)
            *why = text;
        return std::unique_ptr<UpdaterTemporaryFolder>();
    };
    // The path is taken as it stands, never cleaned as text: "a/link/../b" lies where the link leads.
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const qsizetype slash = folder.lastIndexOf(u'/');
    if (!folder.startsWith(u'/') || slash < 0)
        return refuse(Refusal::NotTheUpdaters, QStringLiteral("it is no absolute path"));
    const QString name = folder.mid(slash + 1);
    if (!isUpdatersFolderName(name))
        return refuse(Refusal::NotTheUpdaters, QStringLiteral("its name is not one the updater gives"));
    const QString parentPath = slash == 0 ? QStringLiteral("/") : folder.left(slash);
    Fd parent(::open(QFile::encodeName(parentPath).constData(), kPassFlags));
    if (parent.get() < 0) {
        const int err = errno;
        return refuse(err == ENOENT ? Refusal::Missing : Refusal::NotTheUpdaters,
                      QStringLiteral("the folder that holds it cannot be opened (%1)").arg(qt_error_string(err)));
    }
    const Fd temporary(::open(QFile::encodeName(QDir::tempPath()).constData(), kPassFlags));
    struct stat parentStat {};
    struct stat temporaryStat {};
    if (temporary.get() < 0 || ::fstat(temporary.get(), &temporaryStat) != 0 ||
        ::fstat(parent.get(), &parentStat) != 0 || !sameItem(parentStat, temporaryStat))
        return refuse(Refusal::NotTheUpdaters, QStringLiteral("it does not lie directly in the temporary folder"));
    const QByteArray native = QFile::encodeName(name);
    Fd opened(::openat(parent.get(), native.constData(), kFolderFlags));
    if (opened.get() < 0) {
        const int err = errno;
        if (err == ENOENT)
            return refuse(Refusal::Missing, QStringLiteral("it is not there"));
        return refuse(Refusal::NotTheUpdaters, err == ELOOP     ? QStringLiteral("it is a link")
                                               : err == ENOTDIR ? QStringLiteral("it is not a folder")
                                                                : qt_error_string(err));
    }
    struct stat st {};
    if (::fstat(opened.get(), &st) != 0)
        return refuse(Refusal::NotTheUpdaters, qt_error_string(errno));
    if (st.st_uid != userId())
        return refuse(Refusal::NotTheUpdaters, QStringLiteral("it belongs to another user"));
    Identity folderId;
    Identity parentId;
    if (!identify(opened.get(), "", folderId) || !identify(parent.get(), "", parentId))
        return refuse(Refusal::NotTheUpdaters, qt_error_string(errno));
    if (!sameFilesystem(folderId, parentId))
        return refuse(Refusal::NotTheUpdaters, QStringLiteral("another filesystem is mounted on it"));
    if (refusal)
        *refusal = Refusal::None;
    return std::unique_ptr<UpdaterTemporaryFolder>(
        new UpdaterTemporaryFolder(folder, native, parent.release(), opened.release()));
}

PlainFileRead UpdaterTemporaryFolder::readFile(const QString& name, qint64 maxBytes) const {
    return readPlainAt(folder_, QFile::encodeName(name), maxBytes, Names::One);
}

bool UpdaterTemporaryFolder::remove() {
    return removeFolderAt(parent_, name_, folder_, path_);
}

bool IsWriteableRecursive(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || !lstatPath(path, st))
        return false;
    if (!S_ISDIR(st.st_mode))
        return writeable(path);
    if (!writeable(path))
        return false;
    QStringList queue{path};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        for (const QString& entry : entriesOf(queue[i])) {
            if (!writeable(entry))
                return false;
            if (isRealFolder(entry))
                queue << entry;
        }
    }
    return true;
}

QString ExecutableFile() {
    const auto& seam = Seams::active().updaterExecutableFile;
    return seam ? seam() : App::ExecutableFile();
}

QString TrueExecutableFile() {
    const QString exe = ExecutableFile();
    if (exe.isEmpty())
        throw NilObjectException(QStringLiteral("The running program's file is unknown."));
    return QFileInfo(exe).absolutePath();
}

namespace {

// Folders that belong to the system or to the package manager: a program found in one of them was installed by
// other means and is never replaced by the updater.
bool isSystemFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    static const QStringList exact = {"/",     "/bin",   "/sbin",      "/lib",    "/lib32", "/lib64", "/libx32",
                                      "/usr",  "/opt",   "/usr/local", "/etc",    "/var",   "/tmp",   "/home",
                                      "/root", "/boot",  "/dev",       "/proc",   "/sys",   "/run",   "/srv",
                                      "/mnt",  "/media", "/snap",      "/var/tmp"};
    if (exact.contains(path))
        return true;
    if (path == QDir::cleanPath(QDir::homePath()) || path == QDir::cleanPath(QDir::tempPath()))
        return true;
    static const QStringList trees = {"/bin/",  "/sbin/", "/lib/",  "/lib32/", "/lib64/", "/libx32/", "/etc/",
                                      "/boot/", "/dev/",  "/proc/", "/sys/",   "/run/",   "/snap/"};
    for (const QString& t : trees) {
        if (path.startsWith(t))
            return true;
    }
    // /usr is the package manager's, except what the administrator keeps under /usr/local/<program>.
    if (path.startsWith(QStringLiteral("/usr/")) && !path.startsWith(QStringLiteral("/usr/local/")))
        return true;
    static const QStringList localShared = {"/usr/local/bin",   "/usr/local/sbin",    "/usr/local/lib",
                                            "/usr/local/share", "/usr/local/include", "/usr/local/etc"};
    return localShared.contains(path);
}

} // namespace

AppFolderProblem ReplaceableAppFolderProblem(const QString& folder) {
    if (folder.isEmpty() || !isRealFolder(folder))
        return AppFolderProblem::NotInstalledCopy;
    if (isSystemFolder(folder))
        return AppFolderProblem::SystemFolder;
    struct stat st {};
    if (!lstatPath(QDir(folder).filePath(QString::fromLatin1(kAppFolderMarker)), st) || !S_ISREG(st.st_mode))
        return AppFolderProblem::NotInstalledCopy;
    const QString parent = QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).absolutePath();
    if (!writeable(parent) || !IsWriteableRecursive(folder))
        return AppFolderProblem::NotWriteable;
    return AppFolderProblem::None;
}

bool IsReplaceableAppFolder(const QString& folder) {
    return ReplaceableAppFolderProblem(folder) == AppFolderProblem::None;
}

QString CannotReplaceMessage(AppFolderProblem problem, const QString& folder) {
    const QString where = QDir::toNativeSeparators(folder);
    // What every user can do: the install the updater replaces, as the README's Install section gives it.
    const QString install = QStringLiteral("install the program with scripts/install, as the Install section of the "
                                           "README says, and start that copy");
    switch (problem) {
    case AppFolderProblem::None:
        break;
    case AppFolderProblem::NotInstalledCopy:
        return QStringLiteral("The program in %1 is not a copy installed with scripts/install (it runs from a build "
                              "folder or was installed another way), and the updater replaces only such a copy. "
                              "To get updates, %2.")
            .arg(where, install);
    case AppFolderProblem::SystemFolder:
        return QStringLiteral("The program in %1 lies in a folder of the system or of a package manager, which the "
                              "updater never changes; a package manager's install is updated by that package "
                              "manager. To get updates from here, %2.")
            .arg(where, install);
    case AppFolderProblem::NotWriteable:
        return QStringLiteral("The program folder %1, something in it or the folder that holds it cannot be written "
                              "by you, so the updater cannot replace it. To get updates, make that folder writable "
                              "for you, or %2.")
            .arg(where, install);
    }
    return {};
}

QString FindReplacementAppFolder(const QString& unpacked) {
    // Names beginning "." or "_" are the archiver's own (__MACOSX, .DS_Store), never the program.
    QDir dir(unpacked);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!name.startsWith(u'.') && !name.startsWith(u'_') && isRealFolder(ChildPath(unpacked, name)))
            return ChildPath(unpacked, name);
    }
    return {};
}

QString SizeText(qint64 bytes) {
    constexpr qint64 kMB = 1024 * 1024;
    if (bytes >= 1024 * kMB && bytes % (1024 * kMB) == 0)
        return QStringLiteral("%1 GB").arg(bytes / (1024 * kMB));
    if (bytes >= kMB)
        return QStringLiteral("%1 MB").arg(bytes / kMB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString DurationText(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    if (ms == 1000)
        return QStringLiteral("1 second");
    if (ms % 1000 == 0)
        return QStringLiteral("%1 seconds").arg(ms / 1000);
    return QStringLiteral("%1 seconds").arg(double(ms) / 1000.0);
}

QString StripURLCredentials(const QString& url) {
    static const QRegularExpression rx(QStringLiteral(R"((://|^)(\w+:\w*)@)"));
    const QRegularExpressionMatch m = rx.match(url);
    if (!m.hasMatch())
        return url;
    return url.left(m.capturedStart(0)) + m.captured(1) + url.mid(m.capturedEnd(0));
}

} // namespace Rore
