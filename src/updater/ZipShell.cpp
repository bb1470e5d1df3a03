/*
 * Unpacks update packages and packs a file or folder into a zip through libarchive, on a worker
 * thread or, with Mode 0, inside the call. Decompress and Compress first stop a running job, then
 * fill a Job and hand it to run; runJob picks unpack or pack, and DoCompleted copies the outcome
 * into the shell before it calls a handler. Unpacking goes into a temporary folder beside the
 * destination and is renamed into place at the end, packing goes into a ".part" file that is
 * renamed likewise. Inside the unpacking code a refused archive travels as a thrown Refusal, which
 * unpack turns into the job's error texts. The Job is shared with the worker, and cancelling it is
 * how Close gets the worker to stop early.
 */
#include "updater/ZipShell.h"

#include "updater/Rore.h"

#include "platform/LazyLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libarchive, and the compression and XML libraries it brings, are opened for the first archive instead of at
// start-up. Each way in checks that every function was found, and reports the library's absence otherwise.
struct LibArchive {
    // Members are initialised in the order they are declared, and the initialisers of the function
    // pointers below call need(), which uses both lib and missing. These two must therefore stay
    // first.
    LazyLibrary lib{"libarchive.so.13"};
    bool missing = false;
    // One absent function is enough to set missing for good; the later lookups cannot clear it.
    // The pointer may be null, so callers ask unavailable() before they use any of them.
    template <class F> F* need(const char* name) {
        F* f = lib.function<F>(name);
        missing = missing || !f;
        return f;
    }
// NOLINTNEXTLINE(bugprone-macro-parentheses): it declares a member, which parentheses would not be.
#define SORBANE_ARCHIVE_FUNCTION(f) decltype(::f)* f = need<decltype(::f)>(#f)
    // Each line declares a pointer with the function's own name and the type from the libarchive
    // header, so a call through la() is checked like a direct one. A function newly used in this
    // code has to be added to the list.
    SORBANE_ARCHIVE_FUNCTION(archive_entry_filetype);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_free);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_hardlink);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_new);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_pathname);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_pathname_utf8);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_perm);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_set_filetype);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_set_mtime);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_set_pathname_utf8);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_set_perm);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_set_size);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_size);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_size_is_set);
    SORBANE_ARCHIVE_FUNCTION(archive_entry_symlink);
    SORBANE_ARCHIVE_FUNCTION(archive_error_string);
    SORBANE_ARCHIVE_FUNCTION(archive_read_data);
    SORBANE_ARCHIVE_FUNCTION(archive_read_free);
    SORBANE_ARCHIVE_FUNCTION(archive_read_new);
    SORBANE_ARCHIVE_FUNCTION(archive_read_next_header);
    SORBANE_ARCHIVE_FUNCTION(archive_read_open_filename);
    SORBANE_ARCHIVE_FUNCTION(archive_read_support_filter_all);
    SORBANE_ARCHIVE_FUNCTION(archive_read_support_format_gnutar);
    SORBANE_ARCHIVE_FUNCTION(archive_read_support_format_tar);
    SORBANE_ARCHIVE_FUNCTION(archive_read_support_format_zip);
    SORBANE_ARCHIVE_FUNCTION(archive_write_close);
    SORBANE_ARCHIVE_FUNCTION(archive_write_data);
    SORBANE_ARCHIVE_FUNCTION(archive_write_free);
    SORBANE_ARCHIVE_FUNCTION(archive_write_header);
    SORBANE_ARCHIVE_FUNCTION(archive_write_new);
    SORBANE_ARCHIVE_FUNCTION(archive_write_open_filename);
    SORBANE_ARCHIVE_FUNCTION(archive_write_set_format_zip);
#undef SORBANE_ARCHIVE_FUNCTION

    // Why archives cannot be handled; empty when they can.
    QString unavailable() {
        return missing ? lib.error() + QStringLiteral(" (libarchive)") : QString();
    }
};

// The library is opened by the first call, from whichever thread makes it. C++ runs the
// initialiser of a local static once even when two threads arrive together, so a worker and a
// caller of ContentsOf can share it.
LibArchive& la() {
    static LibArchive library;
    return library;
}

} // namespace

namespace Rore {

struct ZipShell::Job {
    enum class Kind { Unpack, Pack };
    // A packing job leaves both limits at 0, which pack does not read. An unpacking job has to
    // pass them, since with 0 the first file or folder would already be one too many.
    Job(Kind k, QString f, QString t, qint64 bytes = 0, int entries = 0)
        : kind(k), from(std::move(f)), to(std::move(t)), maxBytes(bytes), maxEntries(entries) {}
    Kind kind;
    QString from; // the archive to unpack, or the item to pack
    QString to;   // the folder to unpack into, or the archive to write
    qint64 maxBytes = 0;
    int maxEntries = 0;
    // The one field that both threads touch while the job runs, hence atomic. The inputs are set
    // before the worker starts, and error and detail are read after it has ended.
    std::atomic<bool> cancelled{false};
    QString error;  // empty: success; else the cause in words
    QString detail; // what the log gets
};

namespace {

using Archive = std::unique_ptr<archive, int (*)(archive*)>;

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    // The source is left at -1, so that its destructor does not close a descriptor that now
    // belongs to this object.
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            // The descriptor held so far is closed first. openFolders relies on this as it steps
            // down: each assignment lets go of the parent folder.
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Why an archive is refused: the cause in words for the user (no name from the archive), and the detail for the
// log.
struct Refusal {
    QString shown;
    QString detail;
};

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// To be called straight after the failed system call, because errno is what explains the failure.
// The text is taken once, before the messages are built, so that both carry the same cause.
Refusal cannotWrite(const QString& what) {
    const QString why = errnoText();
    return {QStringLiteral("Its files could not be written into the temporary folder (%1).").arg(why),
            QStringLiteral("cannot write %1: %2").arg(what, why)};
}

Refusal leadsOut(const QString& detail) {
    return {QStringLiteral("The package holds a file whose name leads out of its own folder."), detail};
}

// The path of an entry as plain folder names. Absolute names, ".." anywhere (also between backslashes, as zip
// tools on other systems write them) and names with a NUL are refused.
QStringList entrySegments(const QString& name) {
    if (name.isEmpty())
        throw Refusal{QStringLiteral("The package holds an entry without a name."),
                      QStringLiteral("an entry without a name")};
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        throw leadsOut(QStringLiteral("an entry with an absolute name: ") + name);
    if (name.contains(QChar(0)))
        throw Refusal{QStringLiteral("The package holds a file name that no file can have."),
                      QStringLiteral("an entry name with a NUL character")};
    // Empty parts and "." are dropped: "./app//lib/x" gives app, lib, x, and "./" gives an empty
    // list. Backslashes are split only to look for "..", so "a\b" stays one name while "a\..\b" is
    // refused.
    QStringList segments;
    for (const QString& s : name.split(u'/')) {
        for (const QString& part : s.split(u'\\')) {
            if (part == u"..")
                throw leadsOut(QStringLiteral("an entry that climbs out of its folder: ") + name);
        }
        if (s.isEmpty() || s == u".")
            continue;
        segments << s;
    }
    return segments;
}

// What an unpacking has made so far, against the job's limits.
struct Made {
    ZipShell::Job& job;
    qint64 bytes = 0;
    int items = 0; // files and folders, those a name implies included

    // The limit itself is still allowed: with maxEntries 3 the third item passes and the fourth
    // throws. Unpacking "a/b/c.txt" into an empty folder counts three items, a, a/b and the file.
    void oneMore() {
        if (++items > job.maxEntries)
            throw Refusal{QStringLiteral("The package holds more than %1 files and folders, more than any update "
                                         "of this program.")
                              .arg(job.maxEntries),
                          QStringLiteral("more than %1 files and folders").arg(job.maxEntries)};
    }
    // Called with the size of a block before that block is written, so what lands on disk stays
    // within maxBytes even when an entry announces no size or a wrong one.
    void add(qint64 n) {
        bytes += n;
        if (bytes > job.maxBytes)
            throw tooLarge();
    }
    Refusal tooLarge() const {
        return {QStringLiteral("The package unpacks to more than %1, more than any update of this program.")
                    .arg(SizeText(job.maxBytes)),
                QStringLiteral("it unpacks to more than %1 bytes").arg(job.maxBytes)};
    }
};

// Opens (making them when missing) the folders of segments under root, never through a link. Each folder made
// counts as an item.
Fd openFolders(int root, const QStringList& segments, Made& made) {
    // The walk starts from a duplicate, so the returned Fd can be closed without closing the
    // caller's root. With no segments the result is simply a second descriptor for root.
    Fd fd(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const QString& s : segments) {
        const QByteArray native = QFile::encodeName(s);
        // A folder that exists already is accepted and not counted again, since several entries
        // usually share their parents. Working relative to the open parent keeps the walk under
        // root, whatever the process's current folder is.
        if (::mkdirat(fd.get(), native.constData(), 0755) == 0)
            made.oneMore();
        else if (errno != EEXIST)
            throw cannotWrite(QStringLiteral("the folder ") + s);
        // O_DIRECTORY and O_NOFOLLOW make this fail when the name is a file or a link, which
        // mkdirat reported merely as EEXIST.
        Fd next(::openat(fd.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok())
            throw Refusal{QStringLiteral("The package holds one name both as a file and as a folder."),
                          QStringLiteral("an entry that is both a file and a folder: ") + s};
        fd = std::move(next);
    }
    return fd;
}

QString archiveError(archive* a) {
    const char* text = la().archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

QString entryName(archive_entry* e) {
    // The UTF-8 form is preferred; the raw bytes, read in the local encoding, serve when
    // libarchive cannot convert the name. With neither, the result is empty, which entrySegments
    // refuses.
    if (const char* utf8 = la().archive_entry_pathname_utf8(e))
        return QString::fromUtf8(utf8);
    if (const char* local = la().archive_entry_pathname(e))
        return QString::fromLocal8Bit(local);
    return {};
}

Refusal damaged(archive* a) {
    return {QStringLiteral("The package is damaged."), QStringLiteral("the package is damaged: ") + archiveError(a)};
}

Refusal cancelled() {
    return {QStringLiteral("Unpacking was stopped."), QStringLiteral("cancelled")};
}

// Writes the entries below the open folder root and throws a Refusal at the first one it does not
// accept. What was written until then stays there; unpack removes it.
void unpackInto(ZipShell::Job& job, int root) {
    Archive a(la().archive_read_new(), la().archive_read_free);
    la().archive_read_support_format_zip(a.get());
    la().archive_read_support_format_tar(a.get());
    la().archive_read_support_format_gnutar(a.get());
    la().archive_read_support_filter_all(a.get());
    if (la().archive_read_open_filename(a.get(), QFile::encodeName(job.from).constData(), 64 * 1024) != ARCHIVE_OK)
        throw Refusal{QStringLiteral("The package is no archive the updater can read."),
                      QStringLiteral("the package cannot be read: ") + archiveError(a.get())};
    Made made{job};
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        if (job.cancelled)
            throw cancelled();
        archive_entry* e = nullptr;
        const int r = la().archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN and milder results still deliver a usable entry, so only the codes below it
        // stop the work. A fatal error before anything was made is reported as an unreadable
        // package, a later one as damage.
        if (r < ARCHIVE_WARN)
            throw r == ARCHIVE_FATAL && made.items == 0
                ? Refusal{QStringLiteral("The package is no archive the updater can read."),
                          QStringLiteral("the package cannot be read: ") + archiveError(a.get())}
                : damaged(a.get());
        const QString name = entryName(e);
        // The name is checked before the kind of entry is looked at, so folders and links with a
        // bad name are refused for the name.
        const QStringList segments = entrySegments(name);
        if (la().archive_entry_hardlink(e) || la().archive_entry_symlink(e))
            throw Refusal{QStringLiteral("The package holds a link, which the updater never installs."),
                          QStringLiteral("a link in the package: ") + name};
        const mode_t type = la().archive_entry_filetype(e);
        if (type == AE_IFDIR) {
            // The folders are made as a side effect; the returned descriptor is closed at once. An
            // entry for the top folder itself, such as "./", has no segments and makes nothing.
            openFolders(root, segments, made);
            continue;
        }
        if (type != AE_IFREG)
            throw Refusal{QStringLiteral("The package holds a special file (a device or a pipe), which the updater "
                                         "never installs."),
                          QStringLiteral("a special file in the package: ") + name};
        // A file needs a last segment to be created under. Without this check segments.last()
        // below would be called on an empty list.
        if (segments.isEmpty())
            throw Refusal{QStringLiteral("The package holds an entry without a name."),
                          QStringLiteral("a file without a name")};
        // A size the entry announces is refused before anything of it is written.
        if (la().archive_entry_size_is_set(e) && la().archive_entry_size(e) > job.maxBytes - made.bytes)
            throw made.tooLarge();
        const Fd folder = openFolders(root, segments.mid(0, segments.size() - 1), made);
        // Of the archive's permissions only the question "executable by anyone?" survives: 0700
        // becomes 0755 and 0640 becomes 0644. Set-user-ID and similar bits are thereby dropped.
        const mode_t mode = (la().archive_entry_perm(e) & 0111) ? 0755 : 0644;
        // O_EXCL makes the creation fail when the name is taken, so a second entry of the same
        // name cannot overwrite the first.
        Fd out(::openat(folder.get(), QFile::encodeName(segments.last()).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!out.ok())
            throw errno == EEXIST ? Refusal{QStringLiteral("The package holds the same file twice."),
                                            QStringLiteral("an entry that appears twice: ") + name}
                                  : cannotWrite(name);
        made.oneMore();
        for (;;) {
            // Asked again for each block, so that Close need not wait for the end of a large file.
            if (job.cancelled)
                throw cancelled();
            const la_ssize_t n = la().archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0)
                throw damaged(a.get());
            made.add(n);
            // write may take fewer bytes than offered or be interrupted by a signal. The loop goes
            // on from done until the whole block is written.
            for (la_ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    throw cannotWrite(name);
                }
                done += w;
            }
        }
        ::fchmod(out.get(), mode);
    }
}

void unpack(ZipShell::Job& job) {
    const QString destination = QDir::cleanPath(QFileInfo(job.to).absoluteFilePath());
    // The temporary folder is made beside the destination, not in the system's temporary folder,
    // because rename cannot move things between file systems.
    const QString holder = QFileInfo(destination).absolutePath();
    QByteArray pattern = QFile::encodeName(QDir(holder).filePath(QStringLiteral(".unpack-XXXXXX")));
    // mkdtemp replaces the X characters within pattern, so pattern holds the real folder name from
    // here on. Nothing has been made if it fails, hence the return without any cleaning up.
    if (!::mkdtemp(pattern.data())) {
        const Refusal r = cannotWrite(QStringLiteral("a folder to unpack into"));
        job.error = r.shown;
        job.detail = r.detail;
        return;
    }
    const QString staging = QFile::decodeName(pattern);
    try {
        {
            // The inner block closes this descriptor before the finished folder is renamed or
            // removed.
            const Fd root(::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!root.ok())
                throw cannotWrite(QStringLiteral("the folder to unpack into"));
            unpackInto(job, root.get());
        }
        // Published only when whole: a new destination in one rename, an existing one item by item without
        // taking the place of anything there.
        struct stat st {};
        // lstat does not follow links, so a destination that is a link counts as existing and is
        // refused below as not being a folder.
        if (::lstat(QFile::encodeName(destination).constData(), &st) != 0) {
            if (::rename(pattern.constData(), QFile::encodeName(destination).constData()) != 0)
                throw cannotWrite(QStringLiteral("the unpacked files into place"));
            return;
        }
        if (!S_ISDIR(st.st_mode))
            throw Refusal{QStringLiteral("The folder to unpack into is a file."),
                          QStringLiteral("the unpack folder is a file")};
        const QStringList names =
            QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // All names are compared before the first one is moved, so a clash is found while the
        // destination is still untouched. The question about links is needed because exists()
        // follows them and says no for a link whose target is gone.
        for (const QString& n : names) {
            if (QFileInfo::exists(ChildPath(destination, n)) || QFileInfo(ChildPath(destination, n)).isSymLink())
                throw Refusal{QStringLiteral("The folder to unpack into holds files of that name already."),
                              QStringLiteral("the unpack folder holds ") + n + QStringLiteral(" already")};
        }
        for (const QString& n : names) {
            // RENAME_NOREPLACE makes the kernel refuse a name that has come into being since the
            // check above, where a plain rename could replace it.
            if (::renameat2(AT_FDCWD, QFile::encodeName(ChildPath(staging, n)).constData(), AT_FDCWD,
                            QFile::encodeName(ChildPath(destination, n)).constData(), RENAME_NOREPLACE) != 0)
                throw cannotWrite(n + QStringLiteral(" into place"));
        }
        ::rmdir(pattern.constData());
    } catch (const Refusal& r) {
        DeleteRecursive(staging);
        job.error = r.shown;
        job.detail = QStringLiteral("The package was not unpacked: ") + r.detail;
    }
}

// Adds one item without descending into it; pack walks the tree. Failure is reported through
// error, which stays untouched on success and for skipped items.
void addToZip(archive* a, const QString& path, const QString& name, QString& error) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(la().archive_entry_new(), la().archive_entry_free);
    // A trailing slash is how a zip marks a folder.
    la().archive_entry_set_pathname_utf8(e.get(), (S_ISDIR(st.st_mode) ? name + u'/' : name).toUtf8().constData());
    la().archive_entry_set_perm(e.get(), st.st_mode & 07777);
    la().archive_entry_set_mtime(e.get(), st.st_mtime, 0);
    if (S_ISDIR(st.st_mode)) {
        la().archive_entry_set_filetype(e.get(), AE_IFDIR);
        if (la().archive_write_header(a, e.get()) != ARCHIVE_OK)
            error = archiveError(a);
        return;
    }
    if (!S_ISREG(st.st_mode))
        return; // links and special files are not packed
    la().archive_entry_set_filetype(e.get(), AE_IFREG);
    // The size goes into the header, so it has to be set before archive_write_header.
    la().archive_entry_set_size(e.get(), st.st_size);
    if (la().archive_write_header(a, e.get()) != ARCHIVE_OK) {
        error = archiveError(a);
        return;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return;
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(64 * 1024);
        // An empty block before the end of the file means that reading failed, so the cause is
        // taken from the file; otherwise it comes from libarchive.
        if (block.isEmpty() || la().archive_write_data(a, block.constData(), static_cast<size_t>(block.size())) < 0) {
            error = block.isEmpty() ? in.errorString() : archiveError(a);
            return;
        }
    }
}

void pack(ZipShell::Job& job) {
    // The archive grows under another name, so a file already at job.to stays as it was until a
    // complete one replaces it.
    const QString partial = job.to + QStringLiteral(".part");
    Archive a(la().archive_write_new(), la().archive_write_free);
    la().archive_write_set_format_zip(a.get());
    if (la().archive_write_open_filename(a.get(), QFile::encodeName(partial).constData()) != ARCHIVE_OK) {
        job.error = QStringLiteral("Cannot write the archive: ") + archiveError(a.get());
        return;
    }
    const QFileInfo source(job.from);
    const QString top = source.fileName();
    QString error;
    addToZip(a.get(), source.absoluteFilePath(), top, error);
    // The item itself was added above; its contents follow only for a real folder. A link to a
    // folder is neither packed nor followed.
    if (source.isDir() && !source.isSymLink()) {
        QDirIterator it(source.absoluteFilePath(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // Cancelling is noticed between items, so a file already begun is packed to its end.
        while (error.isEmpty() && it.hasNext() && !job.cancelled) {
            const QString path = it.next();
            // Names start with the item's own name: for the source /tmp/App, the file
            // /tmp/App/lib/x is stored as App/lib/x.
            addToZip(a.get(), path, top + u'/' + QDir(source.absoluteFilePath()).relativeFilePath(path), error);
        }
    }
    // Closing writes the zip's directory at the end of the file and can still fail, for example on
    // a full disk. Leaving it to the deleter would lose that error.
    if (error.isEmpty() && la().archive_write_close(a.get()) != ARCHIVE_OK)
        error = archiveError(a.get());
    // Lets go of the output file before it is renamed or removed.
    a.reset();
    if (job.cancelled)
        error = QStringLiteral("cancelled");
    if (!error.isEmpty() ||
        ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(job.to).constData()) != 0) {
        QFile::remove(partial);
        job.error = QStringLiteral("The archive was not written: ") + (error.isEmpty() ? errnoText() : error);
    }
}

void runJob(ZipShell::Job& job) {
    // The library is checked before any of its functions is called, since the pointers may be
    // null. The outcome is left in the job and not thrown, which matters on a worker thread, where
    // nobody could catch it.
    if (const QString why = la().unavailable(); !why.isEmpty()) {
        job.error = QStringLiteral("The archive library (libarchive) cannot be used on this computer.");
        job.detail = why;
    } else if (job.kind == ZipShell::Job::Kind::Unpack)
        unpack(job);
    else
        pack(job);
}

} // namespace

ZipShell::ZipShell() = default;

ZipShell::~ZipShell() {
    Close();
}

// Stays true after the worker has ended until the finished handler has run in the shell's own
// thread.
bool ZipShell::IsRunning() const {
    return thread_ != nullptr;
}

// Stops the job without calling any handler, and blocks until the worker has noticed the
// cancelling. The thread must have ended before it is deleted, so wait comes first.
void ZipShell::Close() {
    if (!thread_)
        return;
    job_->cancelled = true;
    QObject::disconnect(thread_, nullptr, this, nullptr);
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    job_.reset();
    mCurrentOperation = Operation::None;
    ResultFolderItem.clear();
    ZipFile.clear();
}

void ZipShell::Decompress(const QString& archive, const QString& destination) {
    if (archive.isEmpty())
        throw NilObjectException(QStringLiteral("No package to unpack."));
    // Has to come before the fields are set, because Close clears them.
    Close();
    const QString target = destination.isEmpty() ? QFileInfo(archive).absolutePath() : destination;
    ResultFolderItem = target;
    ZipFile = archive;
    auto job = std::make_shared<Job>(Job::Kind::Unpack, archive, target, MaxUnpackedBytes, MaxEntries);
    // With Mode 0 the operation stays None, so DoCompleted calls no completion handler and the
    // caller goes by the error fields once the call returns.
    if (Mode != 0)
        mCurrentOperation = Operation::Decompressing;
    run(job);
}

void ZipShell::Compress(const QString& source, const QString& destination) {
    if (source.isEmpty())
        throw NilObjectException(QStringLiteral("Nothing to pack."));
    Close();
    // For the source /a/b the archive is /a/b.zip without a destination, /c/b.zip when the
    // destination is the folder /c, and otherwise exactly the path given.
    const QString name = QFileInfo(source).fileName() + QStringLiteral(".zip");
    QString archivePath;
    if (destination.isEmpty())
        archivePath = QDir(QFileInfo(source).absolutePath()).filePath(name);
    else if (QFileInfo(destination).isDir())
        archivePath = QDir(destination).filePath(name);
    else
        archivePath = destination;
    ResultFolderItem = archivePath;
    auto job = std::make_shared<Job>(Job::Kind::Pack, source, archivePath);
    run(job);
    // Setting this after the start is early enough when called in the shell's own thread: the
    // finished handler is queued there and cannot run before this function returns.
    if (Mode != 0 && thread_)
        mCurrentOperation = Operation::Compressing;
}

void ZipShell::run(const std::shared_ptr<Job>& job) {
    // The job runs to its end inside the call. job_ and thread_ stay unset, so IsRunning is false
    // and Close has nothing to stop.
    if (Mode == 0) {
        runJob(*job);
        DoCompleted(job);
        return;
    }
    job_ = job;
    // The lambda holds its own reference, so the job outlives the shell's pointer for as long as
    // the worker needs it.
    thread_ = QThread::create([job] { runJob(*job); });
    connect(thread_, &QThread::finished, this, [this, job] {
        // A call that was queued before Close disconnected the signal may still arrive. By then
        // job_ is empty or belongs to a newer job, and the old result is dropped.
        if (job != job_)
            return;
        // The finished signal is sent from the worker shortly before it really ends, so the thread
        // is waited for before it is deleted. All state is cleared before DoCompleted, which lets
        // a handler start the next job.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        job_.reset();
        DoCompleted(job);
    });
    thread_->start();
}

void ZipShell::DoCompleted(const std::shared_ptr<Job>& job) {
    errorCode_ = job->error.isEmpty() ? 0 : 1;
    errorMessage_ = job->error;
    // Packing sets no detail, so the log then gets the error text itself.
    errorDetail_ = job->detail.isEmpty() ? job->error : job->detail;
    // The handlers get copies, because the fields are reset first and a handler may fill them anew
    // by starting another job.
    const Operation operation = mCurrentOperation;
    const QString result =
        ResultFolderItem.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(ResultFolderItem).absoluteFilePath());
    const QString archive = ZipFile;
    ResultFolderItem.clear();
    ZipFile.clear();
    mCurrentOperation = Operation::None;
    // The handlers come last: one may delete this shell.
    if (errorCode_ != 0) {
        if (Error)
            Error(*this);
        return;
    }
    if (operation == Operation::Decompressing && DecompressCompleted)
        DecompressCompleted(*this, archive, result);
    else if (operation == Operation::Compressing && CompressCompleted)
        CompressCompleted(*this, result);
}

// Gives the name of the first entry only, without its trailing slash: "App/" becomes "App". The
// result is empty when the library is absent or the archive cannot be read. The name comes as
// stored, without passing through entrySegments.
QString ZipShell::ContentsOf(const QString& archivePath) {
    if (!la().unavailable().isEmpty())
        return {};
    Archive a(la().archive_read_new(), la().archive_read_free);
    la().archive_read_support_format_zip(a.get());
    la().archive_read_support_format_tar(a.get());
    la().archive_read_support_format_gnutar(a.get());
    la().archive_read_support_filter_all(a.get());
    if (la().archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return {};
    archive_entry* e = nullptr;
    if (la().archive_read_next_header(a.get(), &e) < ARCHIVE_WARN)
        return {};
    QString name = entryName(e);
    if (name.endsWith(u'/'))
        name.chop(1);
    return name;
}

// Not supported here: both paths are ignored and the call always throws.
void ZipShell::WindowsUnzip(const QString&, const QString&) {
    throw RoreException(RoreException::kErrorImproperFunction(), QStringLiteral("Rore.ZipShell.WindowsUnzip"));
}

} // namespace Rore
