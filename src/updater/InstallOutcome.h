#pragma once
// How an install by the updater's script ended, for the program the script starts. Before the script runs, the
// installer notes its folders in the data folder ("Rore_PendingInstall"); the script then starts the new program
// with "--rore-success", or the old one with "--rore-fail" when it could not put the new one in place. The started
// program removes what the install left in the temporary folder (the script's folder, the download with its
// unpacked copy) and, after a failure, tells the user that the update was not installed, keeping the script's log
// in the data folder and naming it.
#include <QString>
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
// The noted install, if any (a damaged note is logged and counts as none).
std::optional<PendingInstall> PendingInstallNoted();
// Where the note is kept, and where the log of a failed install is kept: in the data folder.
QString PendingInstallFile();
QString KeptInstallLogFile();

// A start by the install script ("--rore-fail" or "--rore-success" among the arguments): removes the noted
// install's leftovers and, after a failure, tells the user. Nothing for any other start.
void ReportInstallOutcome(const QStringList& arguments);

} // namespace Rore
