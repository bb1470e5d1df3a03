// Feeds arbitrary bytes to the updater's unpacking as a downloaded package, under small limits, and checks that
// nothing escapes the folder it unpacks into: an unpacked package is plain files and folders within the limits, a
// refused one leaves nothing behind, and nothing beside the folder (the package, a folder next to it) changes.
#include "FuzzEnvironment.h"
#include "updater/ZipShell.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdint>
#include <sys/stat.h>

namespace {

constexpr qint64 kMaxBytes = 256 * 1024;
constexpr int kMaxEntries = 64;

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        FuzzEnvironment::finding("the fuzz target cannot write its files", path);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString base = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/zipshell-fuzz-%1").arg(::getpid());
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    }();
    // The package in a folder of its own, the unpacking into "out/decompressed" beside it, and a folder "near" with
    // a file that an escaping entry would reach.
    const QString work = base + QStringLiteral("/work");
    QDir(work).removeRecursively();
    QDir().mkpath(work + QStringLiteral("/out"));
    QDir().mkpath(work + QStringLiteral("/near"));
    const QByteArray package(reinterpret_cast<const char*>(data), qsizetype(size));
    write(work + QStringLiteral("/package"), package);
    write(work + QStringLiteral("/near/program"), "program");
    const QString target = work + QStringLiteral("/out/decompressed");

    Rore::ZipShell shell;
    shell.Mode = 0;
    shell.MaxUnpackedBytes = kMaxBytes;
    shell.MaxEntries = kMaxEntries;
    shell.Decompress(work + QStringLiteral("/package"), target);

    if (entries(work) != QStringList({"near", "out", "package"}))
        FuzzEnvironment::finding("the unpacking wrote beside its folder", entries(work).join(u' '));
    if (entries(work + QStringLiteral("/near")) != QStringList({"program"}) ||
        read(work + QStringLiteral("/near/program")) != "program")
        FuzzEnvironment::finding("the unpacking changed a folder beside its own");
    if (read(work + QStringLiteral("/package")) != package)
        FuzzEnvironment::finding("the unpacking changed the package");

    if (shell.ErrorCode() != 0) {
        if (shell.ErrorMessage().isEmpty())
            FuzzEnvironment::finding("a refusal without its cause");
        if (!entries(work + QStringLiteral("/out")).isEmpty())
            FuzzEnvironment::finding("a refused package left something behind",
                                     entries(work + QStringLiteral("/out")).join(u' ') + u'\n' + shell.ErrorDetail());
        return 0;
    }
    if (entries(work + QStringLiteral("/out")) != QStringList({"decompressed"}))
        FuzzEnvironment::finding("the unpacking left more than its folder",
                                 entries(work + QStringLiteral("/out")).join(u' '));
    // Plain files and folders only, within the limits, every one inside the folder.
    const QString root = QDir(target).canonicalPath();
    qint64 bytes = 0;
    int items = 0;
    QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            FuzzEnvironment::finding("an unpacked item that cannot be looked at", path);
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            FuzzEnvironment::finding("an unpacked item that is no plain file or folder", path);
        if (!QFileInfo(path).canonicalFilePath().startsWith(root + u'/'))
            FuzzEnvironment::finding("an unpacked item outside the folder", path);
        if ((st.st_mode & (S_ISUID | S_ISGID | S_IWOTH)) != 0)
            FuzzEnvironment::finding("an unpacked item that others may write or that runs as its owner", path);
        if (S_ISREG(st.st_mode))
            bytes += st.st_size;
        ++items;
    }
    if (bytes > kMaxBytes || items > kMaxEntries)
        FuzzEnvironment::finding("an unpacked package larger than the limits",
                                 QStringLiteral("%1 bytes, %2 items").arg(bytes).arg(items));
    return 0;
}
