#pragma once
// Helpers of the updater's tests: files, waiting on the event loop, acting as a user whom permission bits bind (the
// tests may run as root, whom they do not), and mounts of a test's own.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>
#include "support/QtPrint.h"
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace UpdaterTest {

inline void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions perms = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
    f.close();
    if (perms)
        f.setPermissions(perms);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stand-in program the tests install: an executable of this computer that notes how it was started
// (tests/updater/fakeprogram).
inline const QByteArray& fakeProgram() {
    static const QByteArray bytes = [] {
        QFile f(QStringLiteral(SORBANE_FAKE_PROGRAM));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the stand-in program is missing: " + f.fileName().toStdString());
        return f.readAll();
    }();
    return bytes;
}

// The stand-in program with its header's machine (bytes 18 and 19, little-endian) made another's.
inline QByteArray programForMachine(int machine) {
    QByteArray bytes = fakeProgram();
    bytes[18] = char(machine & 0xff);
    bytes[19] = char(machine >> 8);
    return bytes;
}

// The stand-in program with every occurrence of a NUL-ended name in it replaced by another of the same length (a
// library it needs, the loader it names).
inline QByteArray programNaming(const QByteArray& name, const QByteArray& instead) {
    QByteArray bytes = fakeProgram();
    bytes.replace(name + '\0', instead + '\0');
    return bytes;
}

inline QString str(const std::string& s) {
    return QString::fromStdString(s);
}

// One single-quoted word for a POSIX shell.
inline QString shellQuoted(const QString& s) {
    QString q = s;
    q.replace("'", "'\\''");
    return "'" + q + "'";
}

// Runs the event loop until pred holds or the time is up.
inline bool waitFor(const std::function<bool()>& pred, int ms = 10000) {
    return QTest::qWaitFor(pred, ms);
}

// Permission bits bind an ordinary user only. As root, the tree is handed to "nobody" and the checks run with
// nobody's file-system identity on this thread (the capabilities that pass over the bits go with it).
class OrdinaryUser {
public:
    explicit OrdinaryUser(const QString& tree) {
        if (::geteuid() != 0)
            return;
        root_ = true;
        // The folders above the tree must let nobody through.
        for (QString dir = QFileInfo(tree).absolutePath(); dir != u"/" && !dir.isEmpty();
             dir = QFileInfo(dir).absolutePath()) {
            struct stat st {};
            if (::stat(QFile::encodeName(dir).constData(), &st) == 0)
                ::chmod(QFile::encodeName(dir).constData(), st.st_mode | 0111);
        }
        chownTree(tree);
    }
    // Acting as that user from here until the object ends.
    struct Acting {
        explicit Acting(bool root) : root_(root) {
            if (root_)
                previous_ = ::setfsuid(kNobody);
        }
        ~Acting() {
            if (root_)
                ::setfsuid(previous_);
        }
        bool root_;
        int previous_ = 0;
    };
    Acting act() const { return Acting(root_); }
    static constexpr uid_t kNobody = 65534;

private:
    static void chownTree(const QString& path) {
        ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const QString& n :
                 QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                chownTree(QDir(path).filePath(n));
        }
    }
    bool root_ = false;
};

// Mounts made for a test in a view of the mounts of this thread's own: nobody outside the test sees them, and they
// end with it. Mounting needs root (CAP_SYS_ADMIN); where it is refused, available() is false and why() says why, as
// it does after a mount that failed (a test skips at its first mount where the system forbids mounting).
class PrivateMounts {
public:
    PrivateMounts() {
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ = QStringLiteral("no mount namespace of its own: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // Nothing mounted here reaches the namespace the test came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = QStringLiteral("the mounts cannot be made private: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        available_ = true;
    }
    ~PrivateMounts() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
    }
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;
    bool available() const { return available_; }
    const QString& why() const { return why_; }
    // The folder from seen at the folder at as well (a bind mount: the same filesystem, another mount).
    bool bind(const QString& from, const QString& at) {
        return made(
            ::mount(QFile::encodeName(from).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND, nullptr),
            at);
    }
    // A filesystem in memory at the folder at (another device).
    bool memory(const QString& at) {
        return made(::mount("sorbane-test", QFile::encodeName(at).constData(), "tmpfs", 0, "size=1m,mode=0700"), at);
    }

private:
    bool made(int result, const QString& at) {
        if (result != 0) {
            why_ = QStringLiteral("no mount at %1: %2").arg(at, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        made_.push_back(QFile::encodeName(at));
        return true;
    }
    bool available_ = false;
    QString why_;
    std::vector<QByteArray> made_;
};

// An elliptic-curve key pair (P-256): its public key as the program's setting would hold it, and a signature of
// data made with it.
struct EcKey {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                       EVP_PKEY_free};
    QString publicKeyHex() const {
        unsigned char* der = nullptr;
        const int n = i2d_PUBKEY(key.get(), &der);
        const QString hex = QByteArray(reinterpret_cast<const char*>(der), n).toHex().toUpper();
        OPENSSL_free(der);
        return hex;
    }
    QByteArray sign(const QByteArray& data) const {
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        size_t length = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get());
        EVP_DigestSign(ctx.get(), nullptr, &length, bytes, size_t(data.size()));
        QByteArray signature(qsizetype(length), '\0');
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes,
                       size_t(data.size()));
        return signature.left(qsizetype(length));
    }
};

} // namespace UpdaterTest
