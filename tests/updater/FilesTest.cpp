#include "platform/Seams.h"
#include "updater/Rore.h"

#include "UpdaterTestUtil.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace UpdaterTest;

namespace {

QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString tmp(const QString& name) {
    return QDir(TestEnv::tempDir()).filePath(name);
}

// The descriptors this process holds.
int openDescriptors() {
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr)
        return -1;
    int n = 0;
    while (const dirent* e = ::readdir(listing))
        n += e->d_name[0] != '.';
    ::closedir(listing);
    return n - 1; // the listing's own
}

// A chain of folders "d" depth deep in top, each holding a file "f". Made by handles: its path is far longer than a
// path may be.
void makeDeepTree(const QString& top, int depth) {
    QDir().mkpath(top);
    int at = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && at >= 0; ++i) {
        ::close(::openat(at, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ::mkdirat(at, "d", 0700);
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    if (at >= 0)
        ::close(at);
}

// The process's limit of open descriptors lowered, until the object ends.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t most) {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = std::min(most, previous_.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &previous_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit previous_{};
};

bool logged(const QString& part) {
    return testUi().logLines.join(u'\n').contains(part);
}

} // namespace

TEST(HashOfFile, DigestsWholeFilesOfAnySize) {
    const QString empty = tmp("empty");
    writeFile(empty, {});
    EXPECT_EQ(Rore::HashOfFile(empty), "d41d8cd98f00b204e9800998ecf8427e");

    // One block exactly, one byte more (a second block), and several blocks.
    for (const int size : {1000000, 1000001, 2500000}) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131) ^ (i >> 7));
        const QString file = tmp(QStringLiteral("f%1").arg(size));
        writeFile(file, bytes);
        EXPECT_EQ(Rore::HashOfFile(file), md5Of(bytes)) << size;
    }
}

TEST(HashOfFile, UnreadableGivesEmpty) {
    EXPECT_EQ(Rore::HashOfFile(tmp("missing")), "");
    EXPECT_EQ(Rore::HashOfFile(""), "");
    EXPECT_EQ(Rore::HashOfFile(TestEnv::tempDir()), ""); // a folder
}

TEST(HashesEqual, OnlyTwoWellFormedEqualDigestsMatch) {
    const QString d = "9e107d9d372bb6826bd81d3542a419d6";
    EXPECT_TRUE(Rore::HashesEqual(d, d));
    EXPECT_TRUE(Rore::HashesEqual(d, d.toUpper()));
    EXPECT_FALSE(Rore::HashesEqual(d, "9e107d9d372bb6826bd81d3542a419d7"));
    // The empty digest of an unreadable file never matches an entry without a hash.
    EXPECT_FALSE(Rore::HashesEqual("", ""));
    EXPECT_FALSE(Rore::HashesEqual(d + " ", d + " "));
    EXPECT_FALSE(Rore::HashesEqual("xyz", "xyz"));
    EXPECT_FALSE(Rore::HashesEqual(d.left(31), d.left(31)));
    EXPECT_FALSE(Rore::HashesEqual("zz107d9d372bb6826bd81d3542a419d6", "zz107d9d372bb6826bd81d3542a419d6"));
}

TEST(TemporaryFolder, EachCallGivesANewEmptyPrivateFolder) {
    qputenv("TMPDIR", TestEnv::tempDir().toUtf8());
    const QString a = Rore::GetTemporaryFolder();
    const QString b = Rore::GetTemporaryFolder();
    EXPECT_NE(a, b);
    for (const QString& f : {a, b}) {
        EXPECT_TRUE(QFileInfo(f).isDir());
        EXPECT_TRUE(QDir(f).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        EXPECT_TRUE(f.startsWith(TestEnv::tempDir()));
        EXPECT_EQ(QFileInfo(f).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther), 0);
    }
}

TEST(TemporaryFolder, EveryNewFolderIsOneTheUpdaterTakesForItsOwn) {
    // The install's clean-up removes only folders named as the updater names them: every name it may give passes.
    qputenv("TMPDIR", TestEnv::tempDir().toUtf8());
    for (int i = 0; i < 300; ++i) {
        const QString folder = Rore::GetTemporaryFolder();
        writeFile(folder + "/sub/file", "x");
        auto own = Rore::UpdaterTemporaryFolder::open(folder);
        ASSERT_TRUE(own) << folder.toStdString();
        EXPECT_EQ(own->path(), folder);
        EXPECT_TRUE(own->remove());
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST(ReadPlainFile, ReadsOnlyPlainFilesUpToTheBound) {
    using R = Rore::PlainFileRead::Result;
    struct Case {
        const char* name;
        std::function<QString()> make; // the path to read
        qint64 bound;
        R result;
        QByteArray data;
    };
    const std::vector<Case> cases{
        {"a plain file", [] { return writeFile(tmp("plain"), "abc"), tmp("plain"); }, 10, R::Read, "abc"},
        {"an empty file", [] { return writeFile(tmp("empty"), ""), tmp("empty"); }, 10, R::Read, ""},
        {"as large as the bound", [] { return writeFile(tmp("ten"), "0123456789"), tmp("ten"); }, 10, R::Read,
         "0123456789"},
        {"one byte over the bound", [] { return writeFile(tmp("eleven"), "0123456789a"), tmp("eleven"); }, 10,
         R::TooLarge, ""},
        {"missing", [] { return tmp("missing"); }, 10, R::Missing, ""},
        {"a link to a plain file",
         [] {
             writeFile(tmp("target"), "abc");
             QFile::link(tmp("target"), tmp("link"));
             return tmp("link");
         },
         10, R::NotPlain, ""},
        {"a pipe",
         [] {
             ::mkfifo(QFile::encodeName(tmp("fifo")).constData(), 0600);
             return tmp("fifo");
         },
         10, R::NotPlain, ""},
        {"a device", [] { return QString("/dev/zero"); }, 10, R::NotPlain, ""},
        {"a folder", [] { return TestEnv::tempDir(); }, 10, R::NotPlain, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rore::PlainFileRead read = Rore::ReadPlainFile(c.make(), c.bound);
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.data, c.data);
        EXPECT_EQ(read.why.isEmpty(), c.result == R::Read);
    }
    // A file whose size says nothing of its contents (the kernel's, of size 0) is read to its end, and no further
    // than the bound.
    const Rore::PlainFileRead status = Rore::ReadPlainFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status.data.startsWith("Name:"));
    EXPECT_TRUE(status.data.contains("\nPid:"));
    EXPECT_EQ(Rore::ReadPlainFile("/proc/self/status", 16).result, R::TooLarge);
}

TEST(DeleteRecursive, RemovesTreesAndNeverFollowsLinks) {
    const QString outside = tmp("outside");
    writeFile(outside + "/keep.txt", "keep");
    const QString tree = tmp("tree");
    writeFile(tree + "/a.txt", "a");
    writeFile(tree + "/sub/deeper/b.txt", "b");
    writeFile(tree + "/.hidden", "h");
    ASSERT_TRUE(QFile::link(outside, tree + "/link-to-folder"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", tree + "/sub/link-to-file"));

    Rore::DeleteRecursive(tree);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");

    // Nothing to do: no path, a missing path.
    Rore::DeleteRecursive("");
    Rore::DeleteRecursive(tmp("missing"));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST(DeleteRecursive, EmptiesATreeFarDeeperThanTheDescriptorLimitHoldingAFewHandles) {
    // 2,000 folders deep, each with a file, under a limit of 256 open descriptors: the walk holds a few handles at
    // any depth, not one per level, and removes everything. Both ways into the walk: a path, and one of the updater's
    // own folders held open.
    constexpr int kDepth = 2000;
    qputenv("TMPDIR", TestEnv::tempDir().toUtf8());
    struct Case {
        const char* name;
        std::function<QString()> make;                             // the tree's top
        std::function<void(const QString& top, int& held)> remove; // held: descriptors held before the walk
    };
    const std::vector<Case> cases{
        {"a path", [] { return tmp("deep"); },
         [](const QString& top, int& held) {
             held = openDescriptors();
             Rore::DeleteRecursive(top);
         }},
        {"the updater's folder", [] { return Rore::GetTemporaryFolder(); },
         [](const QString& top, int& held) {
             auto folder = Rore::UpdaterTemporaryFolder::open(top);
             ASSERT_TRUE(folder);
             held = openDescriptors();
             EXPECT_TRUE(folder->remove());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString top = c.make();
        makeDeepTree(top, kDepth);
        int entered = 0;
        int most = 0;
        Seams::active().updaterFolderEntered = [&](const QString&) {
            ++entered;
            most = std::max(most, openDescriptors());
        };
        int held = 0;
        {
            const DescriptorLimit limit(256);
            c.remove(top, held);
        }
        Seams::active().updaterFolderEntered = {};
        ASSERT_GT(held, 0);
        ASSERT_LT(held, 200) << "too many descriptors open before the walk for the limit to tell anything";
        EXPECT_FALSE(QFileInfo::exists(top));
        EXPECT_EQ(entered, kDepth + 1);
        // The folder it is in, and for a path the two it opened to begin with.
        EXPECT_LE(most - held, 3);
        if (QFileInfo::exists(top))
            Rore::DeleteRecursive(top); // what the limit left, before the test's folder goes
    }
}

TEST(DeleteRecursive, AFolderMovedWhileTheWalkIsInsideIsEmptiedAndTheWalkGoesOn) {
    // The walk climbs back by "..", and from the top by names when that is no longer the folder it came from. Each
    // case moves something while the walk is inside tree/a/b; nothing outside the tree is touched but what was moved
    // out of it, which the walk held on to and emptied.
    struct Case {
        const char* name;
        QString from, to;     // the move, relative to the test's folder
        QStringList leftOver; // what is left outside the tree, relative to the test's folder
    };
    const std::vector<Case> cases{
        {"within the tree", "tree/a/b", "tree/z/b", {}},
        {"out of the tree", "tree/a/b", "outside/b", {"outside/b"}},
        {"its folder out of the tree", "tree/a", "outside/a", {"outside/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tree = tmp("tree");
        writeFile(tmp("outside/keep.txt"), "keep");
        for (const char* file : {"a/b/deeper/1.txt", "a/b/2.txt", "a/c/3.txt", "a/4.txt", "z/5.txt", "6.txt"})
            writeFile(tree + "/" + file, "x");
        bool moved = false;
        Seams::active().updaterFolderEntered = [&](const QString& folder) {
            if (moved || folder != tree + "/a/b")
                return;
            moved = true;
            EXPECT_TRUE(QDir().rename(tmp(c.from), tmp(c.to)));
        };
        Rore::DeleteRecursive(tree);
        Seams::active().updaterFolderEntered = {};
        EXPECT_TRUE(moved);
        EXPECT_FALSE(QFileInfo::exists(tree));
        EXPECT_EQ(readFile(tmp("outside/keep.txt")), "keep");
        QStringList left;
        for (const QString& name : QDir(tmp("outside")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            left << "outside/" + name;
            EXPECT_TRUE(QDir(tmp("outside/" + name)).isEmpty()) << name.toStdString();
        }
        EXPECT_EQ(left, c.leftOver);
        QDir(tmp("outside")).removeRecursively();
        Rore::DeleteRecursive(tree);
    }
}

TEST(DeleteRecursive, LeavesWhatIsMountedInsideWithItsContentsAndSaysSo) {
    // A folder bound into the tree from elsewhere on the same filesystem (only the mount tells it), a filesystem in
    // memory (another device), and one mounted after the walk had listed it: each is left with what it holds, and
    // logged; the rest goes. A mount point named itself is left as a whole.
    PrivateMounts mounts;
    if (!mounts.available()) {
        GTEST_SKIP() << "mounts cannot be made here (" << mounts.why().toStdString()
                     << "); the test runs where it may mount, as root";
    }
    const QString outside = tmp("outside");
    writeFile(outside + "/keep.txt", "keep");
    const QString tree = tmp("tree");
    writeFile(tree + "/a.txt", "a");
    writeFile(tree + "/sub/b.txt", "b");
    ASSERT_TRUE(QDir().mkpath(tree + "/sub/bound"));
    ASSERT_TRUE(QDir().mkpath(tree + "/memory"));
    writeFile(tree + "/then/c.txt", "c");
    if (!mounts.bind(outside, tree + "/sub/bound")) {
        GTEST_SKIP() << mounts.why().toStdString();
    }
    ASSERT_TRUE(mounts.memory(tree + "/memory")) << mounts.why().toStdString();
    writeFile(tree + "/memory/kept.txt", "kept");
    // "then" is listed with the tree, as a folder of its filesystem; by the time the walk comes to it (after "sub",
    // in name order), another filesystem is mounted there.
    const QString elsewhere = tmp("elsewhere");
    writeFile(elsewhere + "/mine.txt", "mine");
    Seams::active().updaterFolderEntered = [&](const QString& folder) {
        if (folder == tree + "/sub") {
            EXPECT_TRUE(mounts.bind(elsewhere, tree + "/then"));
        }
    };
    Rore::DeleteRecursive(tree);
    Seams::active().updaterFolderEntered = {};

    EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
    EXPECT_EQ(readFile(tree + "/memory/kept.txt"), "kept");
    EXPECT_EQ(readFile(elsewhere + "/mine.txt"), "mine");
    EXPECT_FALSE(QFileInfo::exists(tree + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/sub/b.txt"));
    for (const QString& mount : {tree + "/sub/bound", tree + "/memory", tree + "/then"}) {
        EXPECT_TRUE(QFileInfo(mount).isDir()) << mount.toStdString();
        EXPECT_TRUE(logged(mount + " is left as it is, with everything in it: it lies on another filesystem"))
            << mount.toStdString() << "\n"
            << testUi().logLines.join(u'\n').toStdString();
    }

    testUi().logLines.clear();
    Rore::DeleteRecursive(tree + "/memory");
    Rore::DeleteRecursive(tree + "/sub/bound");
    EXPECT_EQ(readFile(tree + "/memory/kept.txt"), "kept");
    EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
    EXPECT_TRUE(logged(tree + "/memory is left as it is"));
    EXPECT_TRUE(logged(tree + "/sub/bound is left as it is"));
}

TEST(DeleteRecursive, NamesThatBeginWithAColonAreItemsOfTheirFolder) {
    // Qt takes such a name for a resource of its own; an archive's entry may have one. The current folder holds
    // items of the same names, which stay.
    const QString current = QDir::currentPath();
    const QString here = tmp("current");
    writeFile(here + "/:a.txt", "mine");
    writeFile(here + "/:sub/:b.txt", "mine");
    ASSERT_TRUE(QDir::setCurrent(here));
    const QString tree = tmp("tree");
    writeFile(tree + "/:a.txt", "a");
    writeFile(tree + "/:sub/:b.txt", "b");
    writeFile(tree + "/:Sorbane/sorbane", "p");
    EXPECT_EQ(Rore::FindReplacementAppFolder(tree), tree + "/:Sorbane");
    Rore::DeleteRecursive(tree);
    QDir::setCurrent(current);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(readFile(here + "/:a.txt"), "mine");
    EXPECT_EQ(readFile(here + "/:sub/:b.txt"), "mine");
}

TEST(DeleteRecursive, LeavesWhatItMayNotWrite) {
    const QString tree = tmp("tree");
    writeFile(tree + "/a.txt", "a");
    writeFile(tree + "/locked/inside.txt", "i");
    writeFile(tree + "/open/b.txt", "b");
    OrdinaryUser user(tree);
    QFile::setPermissions(tree + "/locked", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    {
        auto acting = user.act();
        Rore::DeleteRecursive(tree);
    }
    EXPECT_TRUE(QFileInfo::exists(tree + "/locked/inside.txt"));
    EXPECT_TRUE(QFileInfo::exists(tree)); // it could not be emptied
    EXPECT_FALSE(QFileInfo::exists(tree + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/open"));

    // A read-only top-level item changes nothing.
    const QString file = tmp("ro.txt");
    writeFile(file, "x");
    OrdinaryUser fileUser(file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther);
    {
        auto acting = fileUser.act();
        Rore::DeleteRecursive(file);
    }
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST(IsWriteableRecursive, FindsAReadOnlyItemAtAnyDepth) {
    const QString tree = tmp("app");
    writeFile(tree + "/one/two/three/file.txt", "x");
    writeFile(tree + "/top.txt", "y");
    QDir().mkpath(tree + "/empty");
    OrdinaryUser user(tree);
    {
        auto acting = user.act();
        EXPECT_TRUE(Rore::IsWriteableRecursive(tree));
        EXPECT_TRUE(Rore::IsWriteableRecursive(tree + "/top.txt"));
        EXPECT_TRUE(Rore::IsWriteableRecursive(tree + "/empty"));
        EXPECT_FALSE(Rore::IsWriteableRecursive(tmp("missing")));
        EXPECT_FALSE(Rore::IsWriteableRecursive(""));
    }
    QFile::setPermissions(tree + "/one/two/three/file.txt", QFile::ReadOwner | QFile::ReadOther);
    {
        auto acting = user.act();
        EXPECT_FALSE(Rore::IsWriteableRecursive(tree));
        EXPECT_TRUE(Rore::IsWriteableRecursive(tree + "/empty"));
    }
}

TEST(IsWriteableRecursive, DoesNotDescendIntoLinks) {
    const QString elsewhere = tmp("elsewhere");
    writeFile(elsewhere + "/locked.txt", "x");
    const QString tree = tmp("app");
    writeFile(tree + "/ok.txt", "y");
    ASSERT_TRUE(QFile::link(elsewhere, tree + "/link"));
    OrdinaryUser user(tree);
    OrdinaryUser other(elsewhere);
    QFile::setPermissions(elsewhere + "/locked.txt", QFile::ReadOwner);
    auto acting = user.act();
    EXPECT_TRUE(Rore::IsWriteableRecursive(tree));
}

TEST(ProgramFolder, IsTheExecutablesFolder) {
    Seams::active().updaterExecutableFile = [] { return tmp("apps/Sorbane/sorbane"); };
    EXPECT_EQ(Rore::TrueExecutableFile(), tmp("apps/Sorbane"));
    Seams::active().updaterExecutableFile = {};
    EXPECT_EQ(Rore::ExecutableFile(), QCoreApplication::applicationFilePath());
}

TEST(ProgramFolder, OnlyAMarkedFolderOutsideTheSystemMayBeReplaced) {
    const QString app = tmp("apps/Sorbane");
    writeFile(app + "/sorbane", "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(Rore::IsReplaceableAppFolder(app)); // no marker
    writeFile(app + "/" + Rore::kAppFolderMarker, "");
    EXPECT_TRUE(Rore::IsReplaceableAppFolder(app));

    // A marker that is a folder or a link does not count.
    QFile::remove(app + "/" + Rore::kAppFolderMarker);
    ASSERT_TRUE(QFile::link(app + "/sorbane", app + "/" + Rore::kAppFolderMarker));
    EXPECT_FALSE(Rore::IsReplaceableAppFolder(app));

    for (const char* system : {"/", "/usr", "/usr/bin", "/usr/lib/sorbane", "/bin", "/etc", "/opt", "/usr/local/bin"})
        EXPECT_FALSE(Rore::IsReplaceableAppFolder(QString::fromLatin1(system))) << system;
    EXPECT_FALSE(Rore::IsReplaceableAppFolder(QDir::homePath()));
    EXPECT_FALSE(Rore::IsReplaceableAppFolder(""));
}

TEST(ProgramFolder, AReadOnlyItemOrParentMakesItNotReplaceable) {
    const QString parent = tmp("apps");
    const QString app = parent + "/Sorbane";
    writeFile(app + "/sorbane", "#!/bin/sh\n");
    writeFile(app + "/" + Rore::kAppFolderMarker, "");
    writeFile(app + "/lib/plugin.so", "x");
    OrdinaryUser user(parent);
    {
        auto acting = user.act();
        EXPECT_TRUE(Rore::IsReplaceableAppFolder(app));
    }
    QFile::setPermissions(app + "/lib/plugin.so", QFile::ReadOwner);
    {
        auto acting = user.act();
        EXPECT_FALSE(Rore::IsReplaceableAppFolder(app));
    }
    QFile::setPermissions(app + "/lib/plugin.so", QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    {
        auto acting = user.act();
        EXPECT_FALSE(Rore::IsReplaceableAppFolder(app));
    }
}

TEST(StripURLCredentials, RemovesOnlyAUserAndPasswordBeforeTheHost) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://user:secret@host/path", "https://host/path"},
        {"https://user:@host/path", "https://host/path"},
        {"https://user@host/path", "https://user@host/path"},         // no colon: unchanged
        {"https://us.er:pw@host/path", "https://us.er:pw@host/path"}, // not word characters: unchanged
        {"user:pw@host/path", "host/path"},
        {"https://host/a?b=c:d@e", "https://host/a?b=c:d@e"},
        {"https://host/path", "https://host/path"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rore::StripURLCredentials(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(DurationText, ALimitReadsAsItsUserSaysIt) {
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {
        {1000, "1 second"},   {5000, "5 seconds"},   {60000, "60 seconds"},
        {300, "0.3 seconds"}, {1500, "1.5 seconds"}, {2000, "2 seconds"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rore::DurationText(std::chrono::milliseconds(c.ms)), QString::fromUtf8(c.text)) << c.ms;
}
