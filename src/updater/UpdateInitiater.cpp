#include "updater/UpdateInitiater.h"

#include "data/App.h"
#include "platform/ModuleState.h"
#include "platform/Seams.h"
#include "platform/Ui.h"
#include "updater/Rore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <sys/stat.h>

namespace Rore {

std::chrono::milliseconds UpdateInitiater::Hold{1000};

namespace {

// Seconds between two looks at the PID file (tests make it shorter).
QString g_pollSeconds = QStringLiteral("1");

const bool registered = (ModuleState::registerReset([] {
                             UpdateInitiater::Hold = std::chrono::milliseconds(1000);
                             g_pollSeconds = QStringLiteral("1");
                         }),
                         true);

const char* const kLinuxScript = R"SCRIPT(#!/bin/bash
# Installs an update after the program has quit. It waits until the program's PID file is gone, copies the new
# program folder beside the old one, swaps the two by renaming, and starts the new program. When a step fails,
# the old program stays in its place (or is put back) and is started: there is always a program that starts.
APP_NAME=@@APP_NAME@@
APP_PARENT=@@APP_PARENT@@
APP_VERSION=@@APP_VERSION@@
NEW_APP_NAME=@@NEW_APP_NAME@@
NEW_APP_PARENT=@@NEW_APP_PARENT@@
TEMP_FOLDER_PATH=@@TEMP_FOLDER@@
PID_FILE=@@PID_FILE_PATH@@
POLL_SECONDS=@@POLL_SECONDS@@
NEW_APP_OTHER_UB=@@NEW_APP_OTHER_UB@@
@@NEW_APP_OTHER_ARRAY@@
set -u
LOG_FILE="$TEMP_FOLDER_PATH/rore_updater.log"

log_cmd() {
    /usr/bin/logger -t "Rore Update Script" -- "$*" 2>/dev/null
    printf '%s\n' "$*" >> "$LOG_FILE" 2>/dev/null
}

# Starts a program detached from this script, in its own folder.
start_program() {
    local program="$1"
    shift
    ( cd -- "$(dirname -- "$program")" && exec /usr/bin/nohup "$program" "$@" ) </dev/null >/dev/null 2>&1 &
}

# The old program is in its place: start it and stop here.
give_up() {
    log_cmd "$1"
    rm -rf -- "$STAGED_PATH"
    log_cmd "Starting the old application at $APP_PARENT/$APP_NAME"
    start_program "$APP_PARENT/$APP_NAME" --rore-fail
    exit 1
}

HOLDER=$(dirname -- "$APP_PARENT")
BASE=$(basename -- "$APP_PARENT")
STAMP=$(date +%Y%m%d%H%M%S)
STAGED_PATH="$HOLDER/.$BASE.rore-new-$STAMP-$$"
RENAMED_APP_PATH="$HOLDER/.$BASE.rore-old-$STAMP-$$"
log_cmd "STARTING UPDATE OF $APP_NAME"

counter=10
while [ -f "$PID_FILE" ]; do
    log_cmd "Checking to see if $PID_FILE exists, $counter"
    sleep "$POLL_SECONDS"
    counter=$((counter - 1))
    if [ "$counter" -eq 0 ]; then
        log_cmd "ERROR: Could not update app, it never quit"
        exit 1
    fi
done

# A copy beside the old folder is on the same file system, so the swap below is two renames.
log_cmd "Copying new application $NEW_APP_PARENT to $STAGED_PATH"
if ! cp -R -P -p -- "$NEW_APP_PARENT" "$STAGED_PATH"; then
    give_up "Could not copy the new application"
fi
if [ ! -f "$STAGED_PATH/$NEW_APP_NAME" ] || [ -L "$STAGED_PATH/$NEW_APP_NAME" ]; then
    give_up "The new application has no program $NEW_APP_NAME"
fi
for ((i = 0; i <= NEW_APP_OTHER_UB; i++)); do
    if [ ! -e "$STAGED_PATH/${NEW_APP_OTHER_NAME[$i]}" ] && [ ! -L "$STAGED_PATH/${NEW_APP_OTHER_NAME[$i]}" ]; then
        give_up "The copy of the new application lacks ${NEW_APP_OTHER_NAME[$i]}"
    fi
done
chmod u+x -- "$STAGED_PATH/$NEW_APP_NAME"

log_cmd "Renaming old application $APP_PARENT to $RENAMED_APP_PATH"
if ! mv -T -- "$APP_PARENT" "$RENAMED_APP_PATH"; then
    give_up "Could not rename old application to $RENAMED_APP_PATH"
fi
log_cmd "...confirmed"

log_cmd "Moving new application $STAGED_PATH to $APP_PARENT"
if ! mv -T -- "$STAGED_PATH" "$APP_PARENT"; then
    log_cmd "Could not move in new application"
    log_cmd "Attempting to restore old application and launch it"
    mv -T -- "$RENAMED_APP_PATH" "$APP_PARENT"
    give_up "The old application is back in place"
fi
log_cmd "...confirmed"

log_cmd "Starting new application at $APP_PARENT/$NEW_APP_NAME"
start_program "$APP_PARENT/$NEW_APP_NAME" --rore-success "$APP_VERSION"
log_cmd "Removing old application $RENAMED_APP_PATH"
rm -rf -- "$RENAMED_APP_PATH"
log_cmd "Removing temp folder"
rm -rf -- "$TEMP_FOLDER_PATH"
exit 0
)SCRIPT";

// A name that stands for itself anywhere: no folder part, no blank, no character a shell or a path gives a meaning.
bool isPlainFileName(const QString& name) {
    static const QRegularExpression rx(QStringLiteral("\\A[A-Za-z0-9_+][A-Za-z0-9._+-]*\\z"));
    return name.size() <= 255 && rx.match(name).hasMatch();
}

} // namespace

void UpdateInitiater::setPollSecondsForTests(const QString& seconds) {
    g_pollSeconds = seconds;
}

UpdateInitiater::~UpdateInitiater() {
    RunScript();
}

QString UpdateInitiater::ShellQuote(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString UpdateInitiater::ShellPathQuote(const QString& path) {
    QString p = path;
    while (p.endsWith(u'/'))
        p.chop(1);
    return ShellQuote(p);
}

QString UpdateInitiater::GetAppVersionForScript() {
    return AppVersionString() + (sizeof(void*) == 8 ? QStringLiteral("_64-bit") : QStringLiteral("_32-bit"));
}

QStringList UpdateInitiater::GetManifest(const QString& folder, const QString& excludedName) {
    QStringList names;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& n : entries) {
        if (n.compare(excludedName, Qt::CaseInsensitive) == 0 || n.compare(u".DS_Store", Qt::CaseInsensitive) == 0)
            continue;
        names << n;
    }
    return names;
}

QString UpdateInitiater::ArrayToShellScript(const QStringList& values, const QString& variableName) {
    QString out;
    for (qsizetype i = 0; i < values.size(); ++i)
        out += variableName + u'[' + QString::number(i) + QStringLiteral("]=") + ShellQuote(values[i]) + u'\n';
    return out;
}

QString UpdateInitiater::FillTemplate(const QString& scriptTemplate, const QList<QPair<QString, QString>>& values,
                                      const QStringList& firstOnly) {
    static const QRegularExpression placeholder(QStringLiteral("@@([A-Z0-9_]+)@@"));
    QString out;
    QStringList used;
    qsizetype at = 0;
    auto it = placeholder.globalMatch(scriptTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(scriptTemplate).mid(at, m.capturedStart(0) - at);
        at = m.capturedEnd(0);
        const QString name = m.captured(1);
        const auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        if (value == values.end() || (firstOnly.contains(name) && used.contains(name))) {
            out += m.captured(0);
            continue;
        }
        used << name;
        out += value->second;
    }
    out += QStringView(scriptTemplate).mid(at);
    return out;
}

const QString& UpdateInitiater::LinuxScriptTemplate() {
    static const QString text = QString::fromUtf8(kLinuxScript);
    return text;
}

void UpdateInitiater::CheckReplacement() const {
    if (!isPlainFileName(ReplacementExecutableName))
        throw RuntimeException(QStringLiteral("The update names no usable program file."));
    struct stat st {};
    const QString exe = QDir(ReplacementAppFolder).filePath(ReplacementExecutableName);
    if (::lstat(QFile::encodeName(exe).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw RuntimeException(QStringLiteral("The update does not hold its program file."));
    const QString marker = QDir(ReplacementAppFolder).filePath(QString::fromLatin1(kAppFolderMarker));
    if (::lstat(QFile::encodeName(marker).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw RuntimeException(QStringLiteral("The update is not a program folder of this program."));
}

QString UpdateInitiater::LinuxScript(const QString& scriptFolder, const QString& pidFile) const {
    const QFileInfo executable(ExecutableFile());
    const QStringList others = GetManifest(ReplacementAppFolder, ReplacementExecutableName);
    const QList<QPair<QString, QString>> values = {
        {"APP_NAME", ShellQuote(executable.fileName())},
        {"APP_PARENT", ShellPathQuote(executable.absolutePath())},
        {"APP_VERSION", ShellQuote(GetAppVersionForScript())},
        {"NEW_APP_NAME", ShellQuote(ReplacementExecutableName)},
        {"NEW_APP_PARENT", ShellPathQuote(ReplacementAppFolder)},
        {"TEMP_FOLDER", ShellPathQuote(scriptFolder)},
        {"PID_FILE_PATH", ShellPathQuote(pidFile)},
        {"POLL_SECONDS", ShellQuote(g_pollSeconds)},
        {"NEW_APP_OTHER_UB", QString::number(others.size() - 1)},
        {"NEW_APP_OTHER_ARRAY", ArrayToShellScript(others, QStringLiteral("NEW_APP_OTHER_NAME"))},
    };
    QString text = FillTemplate(LinuxScriptTemplate(), values, {"NEW_APP_OTHER_UB", "NEW_APP_OTHER_ARRAY"});
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString UpdateInitiater::SaveScript(const QString& text, const QString& folder) {
    QString path = QDir(folder).filePath(QStringLiteral("rore_updater.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 || !file.flush()) {
        Ui::MsgBox(QStringLiteral("Error writing script file: ") + QString::number(static_cast<int>(file.error())));
        return {};
    }
    file.close();
    return path;
}

void UpdateInitiater::RunScript() {
    if (ReplacementAppFolder.isEmpty() || !QFileInfo(ReplacementAppFolder).isDir()) {
        ReplacementAppFolder.clear();
        return;
    }
    QString pidFile;
    try {
        CheckReplacement();
        const QString scriptFolder = GetTemporaryFolder();
        QTemporaryFile pid(QDir(QDir::tempPath()).filePath(QStringLiteral("rore-pid-XXXXXX")));
        pid.setAutoRemove(false);
        if (!pid.open())
            throw IOException(QStringLiteral("Could not make the PID file: ") + pid.errorString());
        pidFile = pid.fileName();
        pid.close();
        RunScriptLinux(scriptFolder, pidFile);
    } catch (const RuntimeException& e) {
        Ui::MsgBox(QStringLiteral("Could not complete update - ") + e.message());
    }
    // Its going lets the script go on.
    if (!pidFile.isEmpty())
        QFile::remove(pidFile);
    ReplacementAppFolder.clear();
}

void UpdateInitiater::RunScriptLinux(const QString& scriptFolder, const QString& pidFile) {
    const QString script = SaveScript(LinuxScript(scriptFolder, pidFile), scriptFolder);
    if (script.isEmpty())
        return;
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther |
                                      QFile::ExeUser);
    if (const auto& written = Seams::active().installScriptWritten)
        written(script);
    // Detached and immune to the hang-up of the program's session, so it outlives the program.
    QProcess starter;
    starter.setProgram(QStringLiteral("/usr/bin/nohup"));
    starter.setArguments({script});
    starter.setWorkingDirectory(scriptFolder);
    starter.setStandardInputFile(QProcess::nullDevice());
    starter.setStandardOutputFile(QProcess::nullDevice());
    starter.setStandardErrorFile(QProcess::nullDevice());
    if (!starter.startDetached())
        throw RuntimeException(QStringLiteral("The install script could not be started."));
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < Hold.count())
        QThread::msleep(20);
}

void StartUpdate(const UpdateInitiaterPtr& installer) {
    App::UpdateInitiater = installer;
}

void CancelUpdate() {
    if (!App::UpdateInitiater)
        return;
    App::UpdateInitiater->Cancel();
    App::UpdateInitiater.reset();
}

} // namespace Rore
