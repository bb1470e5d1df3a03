#pragma once
// How an install by the updater's script ended, for the program the script starts. Before the script runs, the
// installer notes its folders in the data folder ("Rore_PendingInstall"); the script then starts the new program
// with "--rore-success", or the old one with "--rore-fail" when it could not put the new one in place. After a good
// install the script removes its folders itself. After a failure it leaves them, and the started program removes
// them (the script's folder, the download with its unpacked copy), tells the user that the update was not
// installed, and keeps the script's log in the data folder, naming it. Only the updater's own temporary folders are
// removed on the note's word (Rore::UpdaterTemporaryFolder), and the note and the log are read only as bounded
// plain files.
#include <QString>
#include <QtGlobal>
#include <QStringList>
#include <optional>

namespace Rore {

// What one install leaves in the temporary folder until it ends.
struct PendingInstall {
    QString scriptFolder;   // the script and its log
    QString downloadFolder; // the package's folder with the unpacked copy; "" when the install keeps it
    QString version;        // the version being installed; "" when unknown
};

// Notes an install about to start; false when it could not be noted (logged: the install goes on, its leftovers
// are then not found).
bool NotePendingInstall(const PendingInstall& install);
// The largest note and script log that are read; both are a few hundred bytes as the updater writes them.
inline constexpr qint64 kMaxInstallNoteBytes = 64 * 1024;
inline constexpr qint64 kMaxInstallLogBytes = 256 * 1024;

// The noted install, if any. A note that is no plain file (a link, a pipe, a device), is larger than
// kMaxInstallNoteBytes or holds no JSON object counts as none, with the cause in why ("" when there is no note).
// A version that is not a version text (or longer than 64 characters) is taken as unknown.
std::optional<PendingInstall> PendingInstallNoted(QString* why = nullptr);
// Where the note is kept, and where the log of a failed install is kept: in the data folder.
QString PendingInstallFile();
QString KeptInstallLogFile();

// A start by the install script ("--rore-fail" or "--rore-success" among the arguments): removes the note, and
// after a failure the noted install's leftovers, and tells the user. Nothing for any other start.
void ReportInstallOutcome(const QStringList& arguments);

} // namespace Rore
