#include "updater/InstallOutcome.h"

#include "data/RORA.h"
#include "platform/Json.h"
#include "platform/SafeFile.h"
#include "platform/Ui.h"
#include "updater/Rore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Rore {

namespace {

const char* const kScriptLog = "rore_updater.log";

QString inDataFolder(const QString& name) {
    const QString folder = RORA::AppSupport();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

// One of the updater's own temporary folders (Rore::GetTemporaryFolder): right inside the temporary folder, named
// "rore-", a folder and no link. The note names nothing else, and nothing else is removed on its word.
bool isUpdatersTemporaryFolder(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isAbsolute() && !info.isSymLink() && info.isDir() &&
           info.fileName().startsWith(QStringLiteral("rore-")) &&
           QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir::tempPath());
}

// The script's log copied into the data folder; where the log is to be read now ("" when there is none).
QString keepLog(const QString& scriptFolder, bool& copied) {
    copied = false;
    QString log = QDir(scriptFolder).filePath(QString::fromLatin1(kScriptLog));
    QFile in(log);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = in.readAll();
    QString kept = KeptInstallLogFile();
    QString error;
    if (kept.isEmpty() || !SafeFile::write(kept, text, &error)) {
        Ui::debugLogWithPath(QStringLiteral("The install's log stays in %1: it could not be kept in the data folder "
                                            "(%2).")
                                 .arg(log, error));
        return log;
    }
    copied = true;
    return kept;
}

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
    note["ScriptFolder"] = install.scriptFolder.toStdString();
    note["DownloadFolder"] = install.downloadFolder.toStdString();
    note["Version"] = install.version.toStdString();
    const QString file = PendingInstallFile();
    QString error = QStringLiteral("there is no data folder");
    if (!file.isEmpty() && QDir().mkpath(QFileInfo(file).absolutePath()) &&
        SafeFile::write(file, JsonUtil::dump(note, 2).toUtf8(), &error))
        return true;
    Ui::debugLogWithPath(QStringLiteral("The install could not be noted for the program it starts: ") + error);
    return false;
}

std::optional<PendingInstall> PendingInstallNoted() {
    QFile file(PendingInstallFile());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString error;
    const std::optional<Json> json = JsonUtil::parse(file.readAll(), &error);
    if (!json || !json->is_object()) {
        Ui::debugLogWithPath(QStringLiteral("The note of the last install cannot be read: ") +
                             (json ? QStringLiteral("not a JSON object") : error));
        return std::nullopt;
    }
    const auto text = [&](const char* name) {
        const auto it = json->find(name);
        return it != json->end() && it->is_string() ? JsonUtil::toQString(it->get<std::string>()) : QString();
    };
    return PendingInstall{text("ScriptFolder"), text("DownloadFolder"), text("Version")};
}

void ReportInstallOutcome(const QStringList& arguments) {
    const bool failed = arguments.contains(QStringLiteral("--rore-fail"));
    if (!failed && !arguments.contains(QStringLiteral("--rore-success")))
        return;
    const std::optional<PendingInstall> note = PendingInstallNoted();
    QString log;
    if (note) {
        bool copied = true;
        if (failed && isUpdatersTemporaryFolder(note->scriptFolder))
            log = keepLog(note->scriptFolder, copied);
        for (const QString& folder : {note->downloadFolder, note->scriptFolder}) {
            if (folder.isEmpty() || (folder == note->scriptFolder && !copied))
                continue;
            if (isUpdatersTemporaryFolder(folder))
                DeleteRecursive(folder);
            else if (QFileInfo::exists(folder))
                Ui::debugLogWithPath(QStringLiteral("The install's note names %1, which is no folder of the "
                                                    "updater's: it is left as it is.")
                                         .arg(folder));
        }
        QFile::remove(PendingInstallFile());
    } else {
        Ui::debugLogWithPath(QStringLiteral("Started by the install script, but no install was noted."));
    }
    if (failed)
        tellNotInstalled(note, log);
}

} // namespace Rore
