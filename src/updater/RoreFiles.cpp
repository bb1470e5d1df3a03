// The updater's file and address helpers.
#include "updater/Rore.h"

#include "data/App.h"
#include "platform/Seams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
    if (S_ISDIR(st.st_mode)) {
        QStringList folders;
        QStringList others;
        for (const QString& entry : entriesOf(path))
            (isRealFolder(entry) ? folders : others) << entry;
        for (const QString& f : folders)
            DeleteRecursive(f);
        for (const QString& o : others)
            ::unlink(QFile::encodeName(o).constData());
        ::rmdir(native.constData());
        return;
    }
    ::unlink(native.constData());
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

QString StripURLCredentials(const QString& url) {
    static const QRegularExpression rx(QStringLiteral(R"((://|^)(\w+:\w*)@)"));
    const QRegularExpressionMatch m = rx.match(url);
    if (!m.hasMatch())
        return url;
    return url.left(m.capturedStart(0)) + m.captured(1) + url.mid(m.capturedEnd(0));
}

} // namespace Rore
