#include "platform/SafeFile.h"

#include <QSaveFile>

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

} // namespace SafeFile
