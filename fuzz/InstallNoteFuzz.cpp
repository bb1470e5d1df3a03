// Feeds arbitrary bytes to the reader of the install's note, the file the installer leaves in the data folder for the
// program its script starts, then runs the start after a failed install on it. "@TMP@" in the input stands for the
// temporary folder and "@OUT@" for a folder outside it, so that inputs reach the folders that must never go. Besides
// crashes and sanitizer findings it checks that a note read is written and read back unchanged, that its version is
// a short version text, that the note is gone afterwards, and that no input removes anything outside the
// temporary folder, follows a link there, or copies a file a link leads to into the data folder.
#include "FuzzEnvironment.h"

#include "updater/InstallOutcome.h"
#include "updater/Rore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>

namespace {

QString g_outside; // outside the temporary folder: its folder named like the updater's and a private file
QString g_ownFolder;

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        FuzzEnvironment::finding("cannot set up", path);
}

// One of the updater's own folders, whose log is a link to the private file; made again before each input.
void makeOwnFolder() {
    writeFile(g_ownFolder + "/sub/file", "x");
    QFile::link(g_outside + "/private.txt", g_ownFolder + "/rore_updater.log");
}

void checkOutsideIsWhole() {
    QFile f(g_outside + "/rore-keep01/keep.txt");
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != "keep")
        FuzzEnvironment::finding("a folder outside the temporary folder was removed");
    if (!QFileInfo(QDir::tempPath() + "/rore-linkto").isSymLink())
        FuzzEnvironment::finding("a link in the temporary folder was removed");
    if (!QFileInfo::exists(g_outside + "/sub/keep.txt"))
        FuzzEnvironment::finding("what a link leads to was removed");
    QFile kept(Rore::KeptInstallLogFile());
    if (kept.open(QIODevice::ReadOnly) && kept.readAll().contains("SECRET"))
        FuzzEnvironment::finding("a file a link leads to was kept as the install's log");
}

bool sameNote(const Rore::PendingInstall& a, const Rore::PendingInstall& b) {
    return a.scriptFolder == b.scriptFolder && a.downloadFolder == b.downloadFolder && a.version == b.version;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    static QTemporaryDir outside(QDir::tempPath() + "/fuzz-outside-XXXXXX");
    g_outside = outside.path();
    writeFile(g_outside + "/rore-keep01/keep.txt", "keep");
    writeFile(g_outside + "/sub/keep.txt", "keep");
    writeFile(g_outside + "/private.txt", "SECRET");
    // "@TMP@/rore-linkto/../rore-keep01" names the folder outside as it lies on disk.
    QFile::link(g_outside + "/sub", QDir::tempPath() + "/rore-linkto");
    g_ownFolder = QDir::tempPath() + "/rore-ownone";
    QDir().mkpath(QFileInfo(Rore::PendingInstallFile()).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    text.replace("@TMP@", QFile::encodeName(QDir::tempPath()));
    text.replace("@OUT@", QFile::encodeName(g_outside));
    const QString note = Rore::PendingInstallFile();
    makeOwnFolder();
    writeFile(note, text);
    try {
        QString why;
        const std::optional<Rore::PendingInstall> read = Rore::PendingInstallNoted(&why);
        if (read) {
            if (read->version.size() > 64 || (!read->version.isEmpty() && !Rore::IsStrictVersion(read->version)))
                FuzzEnvironment::finding("a version that is no short version text", read->version.left(200));
            if (!Rore::NotePendingInstall(*read))
                FuzzEnvironment::finding("a note read cannot be written");
            const std::optional<Rore::PendingInstall> again = Rore::PendingInstallNoted();
            // Written with its indentation a note may outgrow the bound by a few bytes.
            if (!again ? QFileInfo(note).size() <= Rore::kMaxInstallNoteBytes : !sameNote(*read, *again))
                FuzzEnvironment::finding("a note written reads back otherwise");
        } else if (size > 0 && why.isEmpty()) {
            FuzzEnvironment::finding("a note there counts as none without a cause");
        }
        writeFile(note, text);
        Rore::ReportInstallOutcome({QStringLiteral("sorbane"), QStringLiteral("--rore-fail")});
    } catch (...) {
        FuzzEnvironment::finding("the reader raised");
    }
    if (QFileInfo::exists(note))
        FuzzEnvironment::finding("the note is still there");
    checkOutsideIsWhole();
    return 0;
}
