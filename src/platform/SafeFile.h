#pragma once
// Replacing a file so that it is never found half-written: the new contents go to a temporary file in the
// same folder, which is flushed to disk and then renamed over the old file in one step. Whatever happens
// before the rename (a full disk, a crash, a kill), the old file stays exactly as it was.
#include <QByteArray>
#include <QString>
#include <functional>

namespace SafeFile {

// Where a write stands: after each piece of the temporary file, when all of it is written (not yet in
// place), when it has replaced the old file.
enum class Stage { PieceWritten, AllWritten, Replaced };

// Writes data as the file at path, in pieces of pieceSize bytes. A symbolic link at path is followed, and an
// existing file keeps its permissions; the folder is never created. False with the reason in error (when
// given) when the file could not be replaced; the temporary file is then removed. `observer`, when set, is
// told each stage as it is reached.
bool write(const QString& path, const QByteArray& data, QString* error = nullptr,
           const std::function<void(Stage)>& observer = {}, qint64 pieceSize = 4096);

// Writes data as the file at path in the same way, but never through a link: the new contents go to a file made
// afresh beside path (private to the user) and renamed over path, so that a link found there is replaced, not
// followed. For the program's own files in its data folder that nothing else is meant to point elsewhere.
bool writeNoFollow(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace SafeFile
