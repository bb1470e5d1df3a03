/*
 * Carries the facts of an install across a restart of the program, by way of a small JSON note in
 * the data folder. NotePendingInstall() writes the note before the script runs; in the program
 * started afterwards, ReportInstallOutcome() reads it back, clears what a failed install left,
 * deletes the note and tells the user. Folder paths from the note are plain text until
 * updatersFolder() has opened them as the updater's own, and no folder is removed without that
 * step. The order matters: the log is copied before its folder goes, and the note is read before
 * it is deleted.
 */
#include "updater/InstallOutcome.h"

#include "data/RORA.h"
#include "platform/Json.h"
#include "platform/SafeFile.h"
#include "platform/Ui.h"
#include "updater/Rore.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace Rore {

namespace {

// The same name serves in the script's folder, where the log is read, and in the data folder,
// where its copy is kept.
const char* const kScriptLog = "rore_updater.log";

// An empty result means that there is no data folder, so callers test for it before they write or
// delete anything at the path.
QString inDataFolder(const QString& name) {
    const QString folder = RORA::AppSupport();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

// One of the folders a note names, when it is one of the updater's own; anything else is left as it is.
std::unique_ptr<UpdaterTemporaryFolder> updatersFolder(const QString& path) {
    // An empty path is normal here, since a note may name no download folder, so it ends without a
    // log line.
    if (path.isEmpty())
        return {};
    UpdaterTemporaryFolder::Refusal refusal = UpdaterTemporaryFolder::Refusal::None;
    QString why;
    auto folder = UpdaterTemporaryFolder::open(path, &refusal, &why);
    // Only this refusal is logged; with the others the result is just as empty, and the caller
    // then skips the folder.
    if (!folder && refusal == UpdaterTemporaryFolder::Refusal::NotTheUpdaters)
        Ui::debugLogWithPath(QStringLiteral("The install's note names %1, which is no folder of the updater's (%2): "
                                            "it is left as it is.")
                                 .arg(path, why));
    return folder;
}

// The script's log copied into the data folder; where the log is to be read now ("" when there is none).
// keepFolder is set when the log could be read but not kept: the script's folder then stays, with the log.
QString keepLog(const UpdaterTemporaryFolder& scriptFolder, bool& keepFolder) {
    keepFolder = false;
    // This full path is for messages and for the result; the read below goes through the folder
    // object by bare name.
    QString log = QDir(scriptFolder.path()).filePath(QString::fromLatin1(kScriptLog));
    const PlainFileRead read = scriptFolder.readFile(QString::fromLatin1(kScriptLog), kMaxInstallLogBytes);
    if (!read.ok()) {
        if (read.result != PlainFileRead::Result::Missing)
            Ui::debugLogWithPath(QStringLiteral("The install's log %1 is not kept: %2.").arg(log, read.why));
        return {};
    }
    QString kept = KeptInstallLogFile();
    // This text stands when the path is empty, because writeNoFollow() is then not called and
    // cannot set a cause.
    QString error = QStringLiteral("there is no data folder");
    if (kept.isEmpty() || !SafeFile::writeNoFollow(kept, read.data, &error)) {
        Ui::debugLogWithPath(QStringLiteral("The install's log stays in %1: it could not be kept in the data folder "
                                            "(%2).")
                                 .arg(log, error));
        // The caller must not remove the folder now, because the path returned here points into
        // it.
        keepFolder = true;
        return log;
    }
    return kept;
}

// After a failed install the script leaves its folder and the download; they go here.
QString clearFailedInstall(const PendingInstall& note) {
    // Answers the path that the user is told, which is empty when no log was found or the script's
    // folder could not be opened.
    QString log;
    bool scriptFolderKept = false;
    if (auto scriptFolder = updatersFolder(note.scriptFolder)) {
        log = keepLog(*scriptFolder, scriptFolderKept);
        if (!scriptFolderKept)
            scriptFolder->remove();
    }
    // When both paths are the same and the log stayed behind, removing the download would delete
    // the log too. With two different paths the download goes even if the script's folder is kept.
    if (note.downloadFolder != note.scriptFolder || !scriptFolderKept) {
        if (auto download = updatersFolder(note.downloadFolder))
            download->remove();
    }
    return log;
}

// A note that is already gone (ENOENT) counts as removed, so this can be called whether or not a
// note was found.
void removeNote() {
    const QString file = PendingInstallFile();
    // unlink() removes a link or a pipe itself, never what it leads to.
    if (!file.isEmpty() && ::unlink(QFile::encodeName(file).constData()) != 0 && errno != ENOENT)
        Ui::debugLogWithPath(QStringLiteral("The note of the last install could not be removed: ") +
                             qt_error_string(errno));
}

// Works without a note as well: the text then speaks of "The new version", as it does when the
// noted version was cleared as unusable.
void tellNotInstalled(const std::optional<PendingInstall>& note, const QString& log) {
    const QString version = note && !note->version.isEmpty() ? QStringLiteral("Version ") + note->version
                                                             : QStringLiteral("The new version");
    QString text = version + QStringLiteral(" could not be put in place of this one, so the program you had before "
                                            "was started again, unchanged.");
    if (!log.isEmpty())
        text += QStringLiteral(" The installer's log, which tells what went wrong, is kept in ") +
                QDir::toNativeSeparators(log) + u'.';
    text += QStringLiteral(" Help > Check for New Version offers the update again.");
    Ui::Question q;
    q.message = QStringLiteral("The update was not installed");
    q.explanation = text;
    q.icon = Ui::Question::Icon::Caution;
    Ui::ask(q);
}

} // namespace

QString PendingInstallFile() {
    return inDataFolder(QStringLiteral("Rore_PendingInstall"));
}

QString KeptInstallLogFile() {
    return inDataFolder(QString::fromLatin1(kScriptLog));
}

bool NotePendingInstall(const PendingInstall& install) {
    Json note = Json::object();
    // These member names are the format that PendingInstallNoted() reads back, so both places must
    // change together.
    note["ScriptFolder"] = install.scriptFolder.toStdString();
    note["DownloadFolder"] = install.downloadFolder.toStdString();
    note["Version"] = install.version.toStdString();
    const QString file = PendingInstallFile();
    // Also the cause that is logged when the folder cannot be created, since mkpath() gives no
    // text of its own.
    QString error = QStringLiteral("there is no data folder");
    if (!file.isEmpty() && QDir().mkpath(QFileInfo(file).absolutePath()) &&
        SafeFile::writeNoFollow(file, JsonUtil::dump(note, 2).toUtf8(), &error))
        return true;
    Ui::debugLogWithPath(QStringLiteral("The install could not be noted for the program it starts: ") + error);
    return false;
}

std::optional<PendingInstall> PendingInstallNoted(QString* why) {
    // Each failing exit goes through here, so a caller may pass no why and still get the empty
    // result.
    const auto none = [&](const QString& cause) -> std::optional<PendingInstall> {
        if (why)
            *why = cause;
        return std::nullopt;
    };
    const PlainFileRead read = ReadPlainFile(PendingInstallFile(), kMaxInstallNoteBytes);
    // An empty cause is how ReportInstallOutcome() tells a note that does not exist from one that
    // cannot be read.
    if (read.result == PlainFileRead::Result::Missing)
        return none({});
    if (!read.ok())
        return none(read.why);
    QString error;
    const std::optional<Json> json = JsonUtil::parse(read.data, &error);
    if (!json || !json->is_object())
        return none(json ? QStringLiteral("it holds no JSON object") : error);
    // A member that is absent or no string becomes empty text, so a partly filled note still
    // counts and its other members are used.
    const auto text = [&](const char* name) {
        const auto it = json->find(name);
        return it != json->end() && it->is_string() ? JsonUtil::toQString(it->get<std::string>()) : QString();
    };
    QString version = text("Version");
    // What the user is shown: a version text as update entries give it, of a sensible length.
    if (version.size() > 64 || !IsStrictVersion(version))
        version.clear();
    if (why)
        why->clear();
    return PendingInstall{text("ScriptFolder"), text("DownloadFolder"), version};
}

void ReportInstallOutcome(const QStringList& arguments) {
    // Failure wins if both arguments are present, so the cleanup and the message are not skipped.
    const bool failed = arguments.contains(QStringLiteral("--rore-fail"));
    if (!failed && !arguments.contains(QStringLiteral("--rore-success")))
        return;
    QString why;
    const std::optional<PendingInstall> note = PendingInstallNoted(&why);
    if (!note && why.isEmpty())
        Ui::debugLogWithPath(QStringLiteral("Started by the install script, but no install was noted."));
    else if (!note)
        Ui::debugLogWithPath(
            QStringLiteral("The note of the last install cannot be read (%1): it is removed.").arg(why));
    // After a good install the script has removed its folders itself; after a failure they are cleared here.
    const QString log = failed && note ? clearFailedInstall(*note) : QString();
    // Goes even when it could not be read, so that a later start does not meet the same note
    // again. It must come after the cleanup, which takes its folders from the note.
    removeNote();
    if (failed)
        tellNotInstalled(note, log);
}

} // namespace Rore
