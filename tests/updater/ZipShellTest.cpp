/*
 * Exercises the packing and unpacking of update packages with archives built in memory. A test
 * typically writes an archive below its temporary folder, starts an operation on the shell and
 * turns the event loop until a callback has recorded success or failure. It then checks the
 * recorded events, the error texts and the files on disk. For refused or stopped packages, a
 * listing of the whole temporary folder from before must match the one from after.
 */
#include "updater/ZipShell.h"

#include "UpdaterTestUtil.h"
#include "fakeservice/routes/UpdateHost.h"
#include "support/EventLoop.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "updater/Rore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace UpdaterTest;
using FakeService::ArchiveEntry;
using Type = FakeService::ArchiveEntry::Type;

namespace {

// Records what the shell reports. The shell and the records are new for each test, but not for
// each operation within one: completed and errors must be reset before another wait, or waitEnd()
// returns at once on the old result.
class ZipShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = TestEnv::tempDir() + "/zip";
        QDir().mkpath(root + "/work");
        // An unpacking adds two strings and a packing one, so comparing the whole list also shows
        // which event came and that it came once.
        shell.DecompressCompleted = [this](Rore::ZipShell&, const QString& archive, const QString& folder) {
            completed << archive << folder;
        };
        shell.CompressCompleted = [this](Rore::ZipShell&, const QString& archive) { completed << archive; };
        shell.Error = [this](Rore::ZipShell&) { ++errors; };
    }
    QString archive(const std::string& bytes, const QString& name = "p.zip") {
        const QString path = root + "/work/" + name;
        writeFile(path, QByteArray::fromStdString(bytes));
        return path;
    }
    void waitEnd() {
        // Either outcome ends the wait, so a failure shows up at once instead of after the ten
        // seconds waitFor() allows.
        EXPECT_TRUE(waitFor([&] { return !completed.isEmpty() || errors > 0; }));
    }
    // Every path under the test's folder, for "nothing was written anywhere else".
    static QStringList everything() {
        QStringList all;
        // Hidden takes in names that begin with a dot, System takes in pipes and broken links;
        // without them such leftovers would go unseen.
        QDirIterator it(TestEnv::tempDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    }

    QString root;
    Rore::ZipShell shell;
    QStringList completed;
    int errors = 0;
};

// lib/ has no entry of its own, so unpacking must create it from the file's name. The 200000 bytes
// of the library are what exceeds the 100000-byte limit in a later test.
const std::vector<ArchiveEntry> kProgram = {
    {"Sorbane/", Type::Folder, {}, 0755, {}},
    {"Sorbane/sorbane", Type::File, "#!/bin/sh\necho new\n", 0755, {}},
    {"Sorbane/lib/libsorbane.so", Type::File, std::string(200000, 'l'), 0644, {}},
    {"Sorbane/.sorbane-app", Type::File, "", 0644, {}},
};

} // namespace

TEST_F(ZipShellTest, UnpacksAProgramIntoAFreshFolder) {
    // Both formats are saved as p.zip, so the tar.gz is unpacked although its name says zip.
    for (const auto& bytes : {FakeService::makeZip(kProgram), FakeService::makeTarGz(kProgram)}) {
        completed.clear();
        const QString pkg = archive(bytes);
        const QString dest = root + "/work/decompressed";
        shell.Decompress(pkg, dest);
        // The end is delivered by the event loop, which hasn't turned since the call, so the
        // operation still counts as running.
        EXPECT_EQ(shell.CurrentOperation(), Rore::ZipShell::Operation::Decompressing);
        EXPECT_TRUE(shell.IsRunning());
        waitEnd();
        ASSERT_EQ(completed, QStringList({pkg, dest}));
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(shell.CurrentOperation(), Rore::ZipShell::Operation::None);
        EXPECT_EQ(readFile(dest + "/Sorbane/sorbane"), "#!/bin/sh\necho new\n");
        EXPECT_TRUE(QFileInfo(dest + "/Sorbane/sorbane").isExecutable());
        EXPECT_FALSE(QFileInfo(dest + "/Sorbane/lib/libsorbane.so").isExecutable());
        EXPECT_EQ(readFile(dest + "/Sorbane/lib/libsorbane.so").size(), 200000);
        EXPECT_TRUE(QFileInfo::exists(dest + "/Sorbane/.sorbane-app"));
        // Nothing else: no staging folder left beside.
        EXPECT_EQ(QDir(root + "/work").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"decompressed", "p.zip"}));
        // The next format needs a fresh folder too; names left from this one would already be
        // taken.
        Rore::DeleteRecursive(dest);
    }
}

TEST_F(ZipShellTest, WithoutADestinationItUnpacksBesideTheArchiveAndNeverReplaces) {
    const QString pkg = archive(FakeService::makeZip(kProgram));
    shell.Decompress(pkg);
    waitEnd();
    EXPECT_EQ(completed, QStringList({pkg, root + "/work"}));
    EXPECT_TRUE(QFileInfo::exists(root + "/work/Sorbane/sorbane"));

    // Again: the name is taken now.
    completed.clear();
    writeFile(root + "/work/Sorbane/sorbane", "mine");
    shell.Decompress(pkg);
    waitEnd();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(shell.ErrorMessage(), "The folder to unpack into holds files of that name already.");
    // The message stays general; the name that was taken appears in the detail.
    EXPECT_TRUE(shell.ErrorDetail().contains("Sorbane already")) << shell.ErrorDetail().toStdString();
    EXPECT_EQ(readFile(root + "/work/Sorbane/sorbane"), "mine");
}

TEST_F(ZipShellTest, HostileArchivesAreRefusedWholeAndLeaveNothing) {
    const QString leadsOut = "The package holds a file whose name leads out of its own folder.";
    const QString link = "The package holds a link, which the updater never installs.";
    // In the first row a harmless file precedes the bad name, so refusing only the bad entry would
    // leave Sorbane/ok behind. In the row with the linked folder, Sorbane points to .., and
    // writing Sorbane/escape.txt through it would land one folder up.
    const struct {
        const char* what;
        std::vector<ArchiveEntry> entries;
        QString shown;        // the cause in words, without the archive's names
        bool tarOnly = false; // zip cannot hold it
    } cases[] = {
        {"climbs with ../",
         {{"Sorbane/ok", Type::File, "x", 0644, {}}, {"../escape.txt", Type::File, "x", 0644, {}}},
         leadsOut},
        {"climbs inside", {{"Sorbane/../../escape.txt", Type::File, "x", 0644, {}}}, leadsOut},
        {"climbs with backslashes", {{"Sorbane\\..\\..\\escape.txt", Type::File, "x", 0644, {}}}, leadsOut},
        {"absolute", {{"/tmp/escape.txt", Type::File, "x", 0644, {}}}, leadsOut},
        {"symlink",
         {{"Sorbane/", Type::Folder, {}, 0755, {}}, {"Sorbane/passwd", Type::Symlink, {}, 0777, "/etc/passwd"}},
         link},
        {"symlink folder then file through it",
         {{"Sorbane", Type::Symlink, {}, 0777, ".."}, {"Sorbane/escape.txt", Type::File, "x", 0644, {}}},
         link},
        {"hard link",
         {{"Sorbane/a", Type::File, "x", 0644, {}}, {"Sorbane/b", Type::Hardlink, {}, 0644, "/etc/passwd"}},
         link,
         true},
        {"fifo",
         {{"Sorbane/pipe", Type::Fifo, {}, 0644, {}}},
         "The package holds a special file (a device or a pipe), which the updater never installs.",
         true},
        {"twice",
         {{"Sorbane/a", Type::File, "x", 0644, {}}, {"Sorbane/a", Type::File, "y", 0644, {}}},
         "The package holds the same file twice."},
        {"file and folder",
         {{"Sorbane/a", Type::File, "x", 0644, {}}, {"Sorbane/a/b", Type::File, "y", 0644, {}}},
         "The package holds one name both as a file and as a folder."},
    };
    // Taken before any package exists, which is why each round deletes its package before
    // comparing. The destination isn't in the list either, so a refusal may not leave even an
    // empty folder.
    const QStringList before = everything();
    for (const auto& c : cases) {
        for (const bool zip : {true, false}) {
            if (zip && c.tarOnly)
                continue;
            completed.clear();
            errors = 0;
            const QString pkg = archive(zip ? FakeService::makeZip(c.entries) : FakeService::makeTarGz(c.entries));
            shell.Decompress(pkg, root + "/work/decompressed");
            waitEnd();
            EXPECT_EQ(errors, 1) << c.what << (zip ? " zip" : " tar");
            EXPECT_TRUE(completed.isEmpty()) << c.what;
            EXPECT_EQ(shell.ErrorMessage(), c.shown) << c.what;
            EXPECT_TRUE(shell.ErrorDetail().startsWith("The package was not unpacked: ")) << c.what;
            QFile::remove(pkg);
            EXPECT_EQ(everything(), before) << c.what << (zip ? " zip" : " tar");
        }
    }
    EXPECT_FALSE(QFileInfo::exists(TestEnv::tempDir() + "/escape.txt"));
    // everything() lists only what is below the test's folder, so the target of the absolute name
    // is looked at separately.
    EXPECT_FALSE(QFileInfo::exists("/tmp/escape.txt"));
}

TEST_F(ZipShellTest, NamesThatBeginWithAColonStayInTheirFolder) {
    // Qt takes such a name for a resource of its own. The current folder holds an item of the same name, which
    // stays whatever the package does.
    const QString current = QDir::currentPath();
    const QString here = root + "/current";
    writeFile(here + "/:notes.txt", "mine");
    // The current folder decides where relative names lead, which is the point here: a plain
    // system call on the bare name :notes.txt would reach the file just written.
    ASSERT_TRUE(QDir::setCurrent(here));
    const QStringList before = everything();

    // Refused (a name twice) after its first entries were written: nothing of it stays.
    const QString refused = archive(FakeService::makeZip(
        {{":Sorbane/:sorbane", Type::File, "x", 0755, {}}, {":Sorbane/:sorbane", Type::File, "y", 0755, {}}}));
    shell.Decompress(refused, root + "/work/decompressed");
    waitEnd();
    EXPECT_EQ(errors, 1);
    QFile::remove(refused);
    EXPECT_EQ(everything(), before);

    // Unpacked beside what a folder holds already: into that folder.
    errors = 0;
    // This time the destination exists and isn't empty; unpacking there is allowed as long as the
    // package's names are free.
    writeFile(root + "/work/decompressed/other.txt", "other");
    const QString good = archive(FakeService::makeZip({{":notes.txt", Type::File, "package", 0644, {}}}));
    shell.Decompress(good, root + "/work/decompressed");
    waitEnd();
    // Put back before the results are checked, as the setting belongs to the whole process and
    // would carry over to later tests; the paths below are absolute and don't depend on it.
    QDir::setCurrent(current);
    EXPECT_EQ(errors, 0) << shell.ErrorDetail().toStdString();
    EXPECT_EQ(readFile(root + "/work/decompressed/:notes.txt"), "package");
    EXPECT_EQ(readFile(here + "/:notes.txt"), "mine");
}

TEST_F(ZipShellTest, DamagedOrOversizedArchivesAreRefused) {
    const std::string good = FakeService::makeZip(kProgram);
    const QStringList before = everything();
    // Folders that deep names imply count as items as well: this one file makes five items.
    const std::string deep = FakeService::makeTarGz({{"Sorbane/a/b/c/file", Type::File, "x", 0644, {}}});
    // A small archive that unpacks to much more: 4 MB of zeros, as zip and as tar.
    const std::string bomb =
        FakeService::makeZip({{"Sorbane/zeros", Type::File, std::string(4 << 20, '\0'), 0644, {}}});
    const std::string streamedBomb =
        FakeService::makeTarGz({{"Sorbane/zeros", Type::File, std::string(4 << 20, '\0'), 0644, {}}});
    // Half a zip still starts like one and counts as damaged; plain text and an empty file count
    // as no archive at all.
    const QString damaged = "The package is damaged.";
    const QString unreadable = "The package is no archive the updater can read.";
    const QString tooLarge = "The package unpacks to more than 1 MB, more than any update of this program.";
    // A row tightens one limit at most and leaves the other at 1 << 30 bytes or 1000 items, so the
    // two can't be confused. kProgram makes five items with lib/ counted, against a limit of 3;
    // the deep name makes Sorbane, a, b, c and file against a limit of 4.
    const struct {
        const char* what;
        std::string bytes;
        qint64 maxBytes;
        int maxEntries;
        QString shown;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), qint64(1) << 30, 1000, damaged},
        {"not an archive", "<html>Not Found</html>", qint64(1) << 30, 1000, unreadable},
        {"empty file", "", qint64(1) << 30, 1000, unreadable},
        {"too large", good, 100000, 1000,
         "The package unpacks to more than 100000 bytes, more than any update of this program."},
        {"a small package that unpacks to much more", bomb, 1 << 20, 1000, tooLarge},
        {"the same in a tar", streamedBomb, 1 << 20, 1000, tooLarge},
        {"too many entries", good, qint64(1) << 30, 3,
         "The package holds more than 3 files and folders, more than any update of this program."},
        {"folders implied by names", deep, qint64(1) << 30, 4,
         "The package holds more than 4 files and folders, more than any update of this program."},
    };
    for (const auto& c : cases) {
        errors = 0;
        completed.clear();
        shell.MaxUnpackedBytes = c.maxBytes;
        shell.MaxEntries = c.maxEntries;
        const QString pkg = archive(c.bytes);
        shell.Decompress(pkg, root + "/work/decompressed");
        waitEnd();
        EXPECT_EQ(errors, 1) << c.what;
        EXPECT_EQ(shell.ErrorCode(), 1) << c.what;
        EXPECT_EQ(shell.ErrorMessage(), c.shown) << c.what;
        QFile::remove(pkg);
        EXPECT_EQ(everything(), before) << c.what;
    }
}

TEST_F(ZipShellTest, SynchronousModeRecordsNoOperation) {
    shell.Mode = 0;
    const QString pkg = archive(FakeService::makeZip(kProgram));
    // The work is done when the call returns, so the results are read without waitEnd().
    shell.Decompress(pkg, root + "/work/out");
    EXPECT_TRUE(completed.isEmpty()); // no completion event in synchronous mode
    EXPECT_EQ(shell.ErrorCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(root + "/work/out/Sorbane/sorbane"));
    // Failure still raises Error in this mode, although success raises no event.
    shell.Decompress(archive("junk", "junk.zip"), root + "/work/out2");
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(shell.CurrentOperation(), Rore::ZipShell::Operation::None);
}

TEST_F(ZipShellTest, CloseStopsAndLeavesNothing) {
    std::vector<ArchiveEntry> big = kProgram;
    // 40 files of 500000 bytes add 20 MB, to give the unpacking work that is unlikely to be over
    // before Close() is called.
    for (int i = 0; i < 40; ++i)
        big.push_back(
            {"Sorbane/data/" + std::to_string(i), Type::File, std::string(500000, char('a' + i % 26)), 0644, {}});
    const QString pkg = archive(FakeService::makeZip(big));
    const QStringList before = everything();
    shell.Decompress(pkg, root + "/work/decompressed");
    shell.Close();
    EXPECT_FALSE(shell.IsRunning());
    EventLoop::quiet(); // the stopped tool's end is delivered, and heard by nobody
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(everything(), before);
}

TEST_F(ZipShellTest, PacksAndListsArchives) {
    const QString src = root + "/src/Sorbane";
    writeFile(src + "/sorbane", "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(src + "/lib/a.so", "a");

    // The second argument decides the place: without it the zip goes beside the folder, an
    // existing folder receives Sorbane.zip, and a path ending in .zip is taken as the file itself.
    shell.Compress(src);
    waitEnd();
    EXPECT_EQ(completed, QStringList({root + "/src/Sorbane.zip"}));
    EXPECT_EQ(Rore::ZipShell::ContentsOf(root + "/src/Sorbane.zip"), "Sorbane");

    completed.clear();
    shell.Compress(src, root + "/work");
    waitEnd();
    EXPECT_EQ(completed, QStringList({root + "/work/Sorbane.zip"}));

    completed.clear();
    shell.Compress(src, root + "/work/named.zip");
    waitEnd();
    EXPECT_EQ(completed, QStringList({root + "/work/named.zip"}));

    // What was packed unpacks to the same.
    completed.clear();
    shell.Decompress(root + "/work/named.zip", root + "/work/back");
    waitEnd();
    EXPECT_EQ(readFile(root + "/work/back/Sorbane/lib/a.so"), "a");
    EXPECT_TRUE(QFileInfo(root + "/work/back/Sorbane/sorbane").isExecutable());

    EXPECT_EQ(Rore::ZipShell::ContentsOf(archive(FakeService::makeZip({{"a.txt", Type::File, "x", 0644, {}}}))),
              "a.txt");
    // One closing slash is dropped and no more, so a// comes out as a/.
    EXPECT_EQ(Rore::ZipShell::ContentsOf(archive(FakeService::makeZip({{"a//", Type::Folder, {}, 0755, {}}}))), "a/");
    EXPECT_EQ(Rore::ZipShell::ContentsOf(root + "/none.zip"), "");
}

TEST_F(ZipShellTest, ThereIsNoWindowsUnzipHere) {
    try {
        shell.WindowsUnzip("a", "b");
        ADD_FAILURE();
    } catch (const Rore::RoreException& e) {
        EXPECT_EQ(e.message(), "This function cannot be used on this platform.");
        EXPECT_EQ(e.location(), "Rore.ZipShell.WindowsUnzip");
    }
    // An empty path throws from the call itself, while a bad package is reported through Error.
    EXPECT_THROW(shell.Decompress(""), NilObjectException);
    EXPECT_THROW(shell.Compress(""), NilObjectException);
}
