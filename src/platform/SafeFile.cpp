#include "platform/SafeFile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace SafeFile {

bool write(const QString& path, const QByteArray& data, QString* error, const std::function<void(Stage)>& observer,
           qint64 pieceSize) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto tell = [&](Stage s) {
        if (observer)
            observer(s);
    };
    QSaveFile file(path);
    // Writing straight into the old file would give up the guarantee; a folder that allows no temporary
    // file is a failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    for (qint64 at = 0; at < data.size();) {
        const qint64 n = std::min(pieceSize > 0 ? pieceSize : data.size(), data.size() - at);
        if (file.write(data.constData() + at, n) != n) {
            const QString why = file.errorString();
            file.cancelWriting();
            return fail(why);
        }
        at += n;
        tell(Stage::PieceWritten);
    }
    tell(Stage::AllWritten);
    // commit() flushes the temporary file to disk before it renames it over the old one.
    if (!file.commit())
        return fail(file.errorString());
    tell(Stage::Replaced);
    return true;
}

bool writeNoFollow(const QString& path, const QByteArray& data, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    // mkostemp creates its file exclusively: a link planted under that name is never opened.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(qt_error_string(errno));
    const auto failWritten = [&](int err) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(qt_error_string(err));
    };
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + at, static_cast<size_t>(data.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failWritten(n < 0 ? errno : EIO);
        at += n;
    }
    if (::fsync(fd) != 0)
        return failWritten(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temporary.constData());
        return fail(qt_error_string(err));
    }
    // rename() replaces whatever stands at the target, a link included, and never writes through it.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temporary.constData());
        return fail(qt_error_string(err));
    }
    return true;
}

} // namespace SafeFile
