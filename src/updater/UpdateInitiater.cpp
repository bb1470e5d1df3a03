/*
 * Replaces the installed program by means of a script that outlives it. The destructor calls
 * RunScript, which checks the new program folder, makes a temporary folder and a PID file, and
 * passes both to the platform's method; that one fills a script template, saves the script and
 * starts it detached. The script waits for the PID file to go, and RunScript removes it as its
 * last outside step. StartUpdate therefore only parks the installer in App, and letting go of it
 * is what installs. An empty ReplacementAppFolder means there is nothing to install.
 */
#include "updater/UpdateInitiater.h"

#include "data/App.h"
#include "platform/ModuleState.h"
#include "platform/Seams.h"
#include "platform/Ui.h"
#include "updater/InstallOutcome.h"
#include "updater/ProgramFormat.h"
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

// How long StartScript keeps the program waiting after the script is started, before RunScript
// goes on to remove the PID file.
std::chrono::milliseconds UpdateInitiater::Hold{1000};

namespace {

// Seconds between two looks at the PID file (tests make it shorter).
QString g_pollSeconds = QStringLiteral("1");

// The two values repeat the initial values above, so a changed default must be changed in both
// places.
const bool registered = (ModuleState::registerReset([] {
                             UpdateInitiater::Hold = std::chrono::milliseconds(1000);
                             g_pollSeconds = QStringLiteral("1");
                         }),
                         true);

// Placeholders stand without quotes because the filled-in values bring their own. The wait makes
// ten looks, about ten seconds at the default poll, and then exits without starting anything, as
// the old program still runs. Until the first rename the old folder is untouched, so give_up only
// has to remove the staged copy and start the old program. The header test reads 20 bytes: 62 and
// 0 at offsets 18 and 19 mean machine 62 in byte order 1, but 15872 in byte order 2.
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
DOWNLOAD_FOLDER=@@DOWNLOAD_FOLDER@@
POLL_SECONDS=@@POLL_SECONDS@@
ELF_CLASS=@@ELF_CLASS@@
ELF_BYTE_ORDER=@@ELF_BYTE_ORDER@@
ELF_MACHINE=@@ELF_MACHINE@@
NEW_APP_OTHER_UB=@@NEW_APP_OTHER_UB@@
@@NEW_APP_OTHER_ARRAY@@
set -u
LOG_FILE="$TEMP_FOLDER_PATH/rore_updater.log"

log_cmd() {
    /usr/bin/logger -t "Rore Update Script" -- "$*" 2>/dev/null
    printf '%s\n' "$*" >> "$LOG_FILE" 2>/dev/null
}

# Starts a program detached from this script, in its own folder, immune to the hang-up of the program's session.
# Started by bash's exec, which never hands a binary file the kernel refuses to a shell to read as commands.
start_program() {
    local program="$1"
    shift
    ( trap '' HUP && cd -- "$(dirname -- "$program")" && exec -- "$program" "$@" ) </dev/null >/dev/null 2>&1 &
}

# Whether a file is a program of the running program's kind: the ELF magic, its class and byte order, its machine.
# The program checked the new one before it quit; this looks again at the copy that is about to be started.
runs_here() {
    local -a b
    read -r -a b < <(od -An -v -t u1 -w20 -N 20 -- "$1" 2>/dev/null)
    [ "${#b[@]}" -eq 20 ] || return 1
    [ "${b[0]}" -eq 127 ] && [ "${b[1]}" -eq 69 ] && [ "${b[2]}" -eq 76 ] && [ "${b[3]}" -eq 70 ] || return 1
    [ "${b[4]}" -eq "$ELF_CLASS" ] && [ "${b[5]}" -eq "$ELF_BYTE_ORDER" ] || return 1
    local machine=$((b[18] + 256 * b[19]))
    if [ "$ELF_BYTE_ORDER" -eq 2 ]; then
        machine=$((256 * b[18] + b[19]))
    fi
    [ "$machine" -eq "$ELF_MACHINE" ]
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
if ! runs_here "$STAGED_PATH/$NEW_APP_NAME"; then
    give_up "The new program $NEW_APP_NAME cannot run on this computer"
fi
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
if [ -n "$DOWNLOAD_FOLDER" ]; then
    log_cmd "Removing the downloaded update $DOWNLOAD_FOLDER"
    rm -rf -- "$DOWNLOAD_FOLDER"
fi
log_cmd "Removing temp folder"
rm -rf -- "$TEMP_FOLDER_PATH"
exit 0
)SCRIPT";

// The macOS script: the running bundle is moved aside under a dated name, the new bundle is moved into its folder
// and started, and the old one is removed. A new bundle that cannot be moved in makes it put the old one back and
// start that.
const char* const kMacScript = R"SCRIPT(#!/bin/bash
# Installs an update after the program has quit. It waits until the program's PID file is gone, moves the old
# application bundle aside, moves the new one into its place, starts it and removes the old one. When the new
# bundle cannot be moved in, the old one is put back and started.
APP_NAME=@@APP_NAME@@
APP_PARENT=@@APP_PARENT@@
APP_VERSION=@@APP_VERSION@@
NEW_APP_NAME=@@NEW_APP_NAME@@
NEW_APP_PARENT=@@NEW_APP_PARENT@@
TEMP_FOLDER_PATH=@@TEMP_FOLDER@@
PID_FILE=@@PID_FILE_PATH@@
DOWNLOAD_FOLDER=@@DOWNLOAD_FOLDER@@

readonly true=1
readonly false=0

log_cmd() {
    /usr/bin/logger -t "Rore Update Script" -- "$*"
}

APP_PATH="$APP_PARENT/$APP_NAME"
NEW_APP_PATH="$NEW_APP_PARENT/$NEW_APP_NAME"
RENAMED_APP_NAME="$(printf '%s' "$APP_NAME" | /usr/bin/sed -E 's/\.[aA][pP]{2}//')-$(date +%Y%m%d%H%M%S).app"
RENAMED_APP_PATH="$APP_PARENT/$RENAMED_APP_NAME"
log_cmd "STARTING UPDATE OF $APP_NAME"

counter=10
while [ -f "$PID_FILE" ]; do
    log_cmd "Checking to see if $PID_FILE exists, $counter"
    sleep 1
    counter=$((counter - 1))
    if [ "$counter" -eq 0 ]; then
        log_cmd "ERROR: Could not update app, it never quit"
        exit 1
    fi
done

PROCEED=$true

log_cmd "Renaming old application $APP_NAME to $RENAMED_APP_NAME"
if mv -- "$APP_PATH" "$RENAMED_APP_PATH"; then
    log_cmd "...confirmed"
else
    log_cmd "Could not rename old application to $RENAMED_APP_PATH"
    PROCEED=0
fi

if [ "$PROCEED" -eq "$true" ]; then
    log_cmd "Moving new application $NEW_APP_PATH to folder $APP_PARENT"
    if mv -- "$NEW_APP_PATH" "$APP_PARENT"; then
        log_cmd "...confirmed"
    else
        log_cmd "Could not move in new application"
        log_cmd "Attempting to restore old application and launch it"
        mv -- "$RENAMED_APP_PATH" "$APP_PATH"
        open "$APP_PATH" --args --rore-fail
        PROCEED=$false
    fi
fi

if [ "$PROCEED" -eq "$true" ]; then
    log_cmd "Removing old application $RENAMED_APP_NAME"
    rm -fr -- "$RENAMED_APP_PATH"
    APP_PATH="$APP_PARENT/$NEW_APP_NAME"
    log_cmd "Starting new application at $APP_PATH"
    open "$APP_PATH" --args --rore-success "$APP_VERSION"
fi

if [ "$PROCEED" -eq "$true" ]; then
    if [ -n "$DOWNLOAD_FOLDER" ]; then
        log_cmd "Removing the downloaded update $DOWNLOAD_FOLDER"
        rm -fr -- "$DOWNLOAD_FOLDER"
    fi
    log_cmd "Removing temp folder"
    rm -fr -- "$TEMP_FOLDER_PATH"
fi
)SCRIPT";

// The Windows script, a batch file. Values are set while delayed expansion is off, so that nothing in them is
// read as markup, and read back as !NAME!, whose result cmd does not parse again. The block between the
// PSEUDO-ARRAY lines is repeated once for each other item of the new program.
const char* const kWindowsScript = R"SCRIPT(@echo off
REM Installs an update after the program has quit. It waits until the program's PID file is gone, moves the old
REM program's files aside, moves the new ones into their place, starts the new program and removes the old files.
REM When a step fails, the old files are put back and the old program is started.
setlocal DisableDelayedExpansion
set "APP_NAME=@@APP_NAME@@"
set "APP_PARENT=@@APP_PARENT@@"
set "APP_VERSION=@@APP_VERSION@@"
set "NEW_APP_NAME=@@NEW_APP_NAME@@"
set "NEW_APP_PARENT=@@NEW_APP_PARENT@@"
set "TEMP_FOLDER_PATH=@@TEMP_FOLDER@@"
set "DECOMPRESSED_FOLDER=@@DECOMPRESSED_FOLDER@@"
set "PID_FILE=@@PID_FILE_PATH@@"
set "DOWNLOAD_FOLDER=@@DOWNLOAD_FOLDER@@"
set OTHER_COUNT=0
REM BEGIN PSEUDO-ARRAY
set /a OTHER_COUNT+=1
set "OTHER_NAME_%OTHER_COUNT%=@@OTHER_NAME@@"
set "OTHER_LABEL_%OTHER_COUNT%=@@OTHER_NAME_WO_SPACES@@"
REM END PSEUDO-ARRAY
setlocal EnableDelayedExpansion
set "LOG_FILE=!TEMP_FOLDER_PATH!\rore_updater.log"
set "OLD=.rore-old"
echo(STARTING UPDATE OF !APP_NAME!>>"!LOG_FILE!"

set /a counter=10
:wait
if not exist "!PID_FILE!" goto proceed
echo(Checking to see if !PID_FILE! exists, !counter!>>"!LOG_FILE!"
timeout /t 1 /nobreak >nul
set /a counter-=1
if !counter! equ 0 (
    echo(ERROR: Could not update app, it never quit>>"!LOG_FILE!"
    exit /b 1
)
goto wait

:proceed
echo(Renaming old application !APP_NAME!>>"!LOG_FILE!"
move /y "!APP_PARENT!\!APP_NAME!" "!APP_PARENT!\!APP_NAME!!OLD!" >nul
if errorlevel 1 (
    echo(Could not rename old application>>"!LOG_FILE!"
    exit /b 1
)
set FAILED=0
for /L %%i in (1,1,!OTHER_COUNT!) do (
    set "ITEM=!OTHER_NAME_%%i!"
    echo(Moving in !OTHER_LABEL_%%i!>>"!LOG_FILE!"
    if exist "!APP_PARENT!\!ITEM!" move /y "!APP_PARENT!\!ITEM!" "!APP_PARENT!\!ITEM!!OLD!" >nul
    move /y "!NEW_APP_PARENT!\!ITEM!" "!APP_PARENT!\!ITEM!" >nul || set FAILED=1
)
if !FAILED! equ 0 move /y "!NEW_APP_PARENT!\!NEW_APP_NAME!" "!APP_PARENT!\!NEW_APP_NAME!" >nul || set FAILED=1
if !FAILED! neq 0 (
    echo(Could not move in new application>>"!LOG_FILE!"
    echo(Attempting to restore old application and launch it>>"!LOG_FILE!"
    for /L %%i in (1,1,!OTHER_COUNT!) do (
        set "ITEM=!OTHER_NAME_%%i!"
        if exist "!APP_PARENT!\!ITEM!!OLD!" (
            if exist "!APP_PARENT!\!ITEM!\*" (rd /s /q "!APP_PARENT!\!ITEM!") else del /f /q "!APP_PARENT!\!ITEM!"
            move /y "!APP_PARENT!\!ITEM!!OLD!" "!APP_PARENT!\!ITEM!" >nul
        )
    )
    move /y "!APP_PARENT!\!APP_NAME!!OLD!" "!APP_PARENT!\!APP_NAME!" >nul
    start "" /d "!APP_PARENT!" "!APP_PARENT!\!APP_NAME!" --rore-fail
    exit /b 1
)
echo(Starting new application at !APP_PARENT!\!NEW_APP_NAME!>>"!LOG_FILE!"
start "" /d "!APP_PARENT!" "!APP_PARENT!\!NEW_APP_NAME!" --rore-success "!APP_VERSION!"
echo(Removing old application>>"!LOG_FILE!"
del /f /q "!APP_PARENT!\!APP_NAME!!OLD!"
for /L %%i in (1,1,!OTHER_COUNT!) do (
    set "ITEM=!OTHER_NAME_%%i!"
    if exist "!APP_PARENT!\!ITEM!!OLD!\*" (rd /s /q "!APP_PARENT!\!ITEM!!OLD!") else if exist "!APP_PARENT!\!ITEM!!OLD!" del /f /q "!APP_PARENT!\!ITEM!!OLD!"
)
if defined DOWNLOAD_FOLDER rd /s /q "!DOWNLOAD_FOLDER!"
if exist "!DECOMPRESSED_FOLDER!" rd /s /q "!DECOMPRESSED_FOLDER!"
echo(Removing temp folder>>"!LOG_FILE!"
rd /s /q "!TEMP_FOLDER_PATH!"
)SCRIPT";

// Every line ending as LF.
QString withLfLineEnds(QString text) {
    // The pairs must go first: replacing single returns first would turn each "\r\n" into two line
    // ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(u'\r', u'\n');
}

// A name that stands for itself anywhere: no folder part, no blank, no character a shell or a path gives a meaning.
bool isPlainFileName(const QString& name) {
    // The first character can be neither a dot nor a dash, which rules out "..", hidden names and
    // names a command would read as an option. The end is \z because $ would also accept a line
    // break after the name.
    static const QRegularExpression rx(QStringLiteral("\\A[A-Za-z0-9_+][A-Za-z0-9._+-]*\\z"));
    // With only ASCII letters allowed, 255 characters are also 255 bytes, the usual limit for a
    // file name on Linux.
    return name.size() <= 255 && rx.match(name).hasMatch();
}

} // namespace

// Taken as text because it becomes the argument of sleep in the Linux script; the Mac and Windows
// scripts have a fixed wait of one second.
void UpdateInitiater::setPollSecondsForTests(const QString& seconds) {
    g_pollSeconds = seconds;
}

// The last owner to let go starts the installation here, so an installer that is not wanted must
// be cancelled before it is dropped. RunScript reports a RuntimeException itself, since one that
// left a destructor would end the program.
UpdateInitiater::~UpdateInitiater() {
    RunScript();
}

// Inside single quotes the shell gives no character a meaning except the quote itself. So each
// quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty
// text becomes '', which is still a valid value.
QString UpdateInitiater::ShellQuote(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString UpdateInitiater::ShellPathQuote(const QString& path) {
    QString p = path;
    // The scripts put their own slash between folder and name, so "/opt/app/" is written as
    // '/opt/app'. A path made only of slashes ends as ''.
    while (p.endsWith(u'/'))
        p.chop(1);
    return ShellQuote(p);
}

QString UpdateInitiater::GetAppVersionForScript() {
    // The suffix tells the build's pointer size: a version "2.1" becomes "2.1_64-bit" in a 64-bit
    // build. The Linux script hands the result to the new program after --rore-success.
    return AppVersionString() + (sizeof(void*) == 8 ? QStringLiteral("_64-bit") : QStringLiteral("_32-bit"));
}

// Lists the top level only, so a subfolder counts as one item. Hidden and system entries are asked
// for because everything beside the program file belongs to the new version; on Unix the system
// filter also brings in broken links, which the Linux script accepts by its -L test. A folder that
// does not exist gives an empty list.
QStringList UpdateInitiater::GetManifest(const QString& folder, const QString& excludedName) {
    QStringList names;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& n : entries) {
        // The program file is left out because the scripts treat it by itself; .DS_Store is
        // Finder's own file and no part of the program.
        if (n.compare(excludedName, Qt::CaseInsensitive) == 0 || n.compare(u".DS_Store", Qt::CaseInsensitive) == 0)
            continue;
        names << n;
    }
    return names;
}

// Writes one assignment per line: lib and data give NAME[0]='lib' and NAME[1]='data', with NAME
// being variableName. An empty list writes nothing, and LinuxScript then gives the upper bound -1,
// so the script's loop never touches the unset array.
QString UpdateInitiater::ArrayToShellScript(const QStringList& values, const QString& variableName) {
    QString out;
    for (qsizetype i = 0; i < values.size(); ++i)
        out += variableName + u'[' + QString::number(i) + QStringLiteral("]=") + ShellQuote(values[i]) + u'\n';
    return out;
}

// Goes through the template once and never looks at the values it has put in, so a file name that
// contains the text of a placeholder stays a file name. Filling in with repeated replace calls
// would lose this.
QString UpdateInitiater::FillTemplate(const QString& scriptTemplate, const QList<QPair<QString, QString>>& values,
                                      const QStringList& firstOnly) {
    static const QRegularExpression placeholder(QStringLiteral("@@([A-Z0-9_]+)@@"));
    QString out;
    QStringList used;
    qsizetype at = 0;
    auto it = placeholder.globalMatch(scriptTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between two placeholders; at is the end of the last one. In "a@@X@@b"
        // with X as 1, the pieces are "a" from 0 to 1, then "1", then "b" from position 6.
        out += QStringView(scriptTemplate).mid(at, m.capturedStart(0) - at);
        at = m.capturedEnd(0);
        const QString name = m.captured(1);
        const auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        // A placeholder with no value stays in the text as it is, and so does a repeated one whose
        // name is in firstOnly. When values holds a name twice, the first one counts.
        if (value == values.end() || (firstOnly.contains(name) && used.contains(name))) {
            out += m.captured(0);
            continue;
        }
        used << name;
        out += value->second;
    }
    // The rest after the last placeholder, or the whole template when it has none.
    out += QStringView(scriptTemplate).mid(at);
    return out;
}

// Decoded once and kept, so the reference stays valid for the life of the program; the other two
// templates work the same way.
const QString& UpdateInitiater::LinuxScriptTemplate() {
    static const QString text = QString::fromUtf8(kLinuxScript);
    return text;
}

// Here APP_PARENT is the folder that holds the bundle and APP_NAME the bundle itself. The old one
// is set aside within APP_PARENT under a name with the time stamp. The script's mv keeps the name
// the new bundle has on disk, so RunScriptMac settles that name beforehand.
const QString& UpdateInitiater::MacScriptTemplate() {
    static const QString text = QString::fromUtf8(kMacScript);
    return text;
}

// The old program file is moved aside first, and a failure there ends the script with nothing else
// changed. The other items follow and the new program file comes last; one failed move sets
// FAILED, which skips the program file and brings the .rore-old items back.
const QString& UpdateInitiater::WindowsScriptTemplate() {
    static const QString text = QString::fromUtf8(kWindowsScript);
    return text;
}

QString UpdateInitiater::BatchQuote(const QString& text) {
    // The value lands between quotes on one line of the form set "NAME=value". A quote, a line
    // break or a null character has no spelling there, so such a name stops the installation while
    // the old program is still whole.
    if (text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0)))
        throw RuntimeException(QStringLiteral("A name of the update cannot be written into the install script: ") +
                               text);
    QString quoted = text;
    // In a batch file %% stands for one percent sign, so "50% off" is written as "50%% off" and
    // comes out as it was.
    return quoted.replace(u'%', QStringLiteral("%%"));
}

UpdateInitiater::Command UpdateInitiater::ScriptCommand(ScriptPlatform platform, const QString& scriptFile) {
    if (platform == ScriptPlatform::Windows)
        return {QStringLiteral("cmd.exe"), {QStringLiteral("/d"), QStringLiteral("/c"), scriptFile}};
    // Run through its "#!/bin/bash" line, immune to the hang-up of the program's session.
    return {QStringLiteral("/usr/bin/nohup"), {scriptFile}};
}

QString UpdateInitiater::ScriptFileName(ScriptPlatform platform) {
    return platform == ScriptPlatform::Windows ? QStringLiteral("rore_updater.bat") : QStringLiteral("rore_updater.sh");
}

// Answers the folder the scripts may delete whole, or an empty string when there is none. It must
// be a true parent of the replacement: for "/tmp/u/new/App" the folder "/tmp/u" is accepted, but
// the replacement itself and "/" are not. The comparison is of path text; links are not resolved.
QString UpdateInitiater::RemovableDownloadFolder() const {
    if (DownloadFolder.isEmpty() || ReplacementAppFolder.isEmpty())
        return {};
    const QString folder = QDir::cleanPath(QFileInfo(DownloadFolder).absoluteFilePath());
    const QString replacement = QDir::cleanPath(QFileInfo(ReplacementAppFolder).absoluteFilePath());
    // The added slash keeps a mere common beginning from matching: "/tmp/u" is no parent of
    // "/tmp/u2/App".
    return folder != u"/" && replacement.startsWith(folder + u'/') ? folder : QString();
}

// Runs twice for a download: in UpdateDownload::unpacked before Ready is raised, and in RunScript
// just before the script is made, as the folder may have changed in between. It returns quietly or
// throws on the first fault.
void UpdateInitiater::CheckReplacement() const {
    // Comes first because filePath would follow a name with folder parts out of the folder, and
    // would return an absolute name unchanged.
    if (!isPlainFileName(ReplacementExecutableName))
        throw RuntimeException(QStringLiteral("The update names no usable program file."));
    struct stat st {};
    const QString exe = QDir(ReplacementAppFolder).filePath(ReplacementExecutableName);
    // lstat looks at the entry itself, so a symbolic link is refused even when it points to a
    // regular file. The Linux script makes the same demand of its copy.
    if (::lstat(QFile::encodeName(exe).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw RuntimeException(QStringLiteral("The update does not hold its program file."));
    const QString marker = QDir(ReplacementAppFolder).filePath(QString::fromLatin1(kAppFolderMarker));
    // The marker file tells a folder of this program from just any folder with an executable in
    // it; it too must be a regular file and no link.
    if (::lstat(QFile::encodeName(marker).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw RuntimeException(QStringLiteral("The update is not a program folder of this program."));
    CheckProgramRunsHere(exe);
}

QString UpdateInitiater::LinuxScript(const QString& scriptFolder, const QString& pidFile) const {
    const QFileInfo executable(ExecutableFile());
    // These names let the script confirm that its copy is complete before it touches the old
    // folder.
    const QStringList others = GetManifest(ReplacementAppFolder, ReplacementExecutableName);
    // Numbers the script compares with the new program's header (0 matches no program).
    const std::optional<ElfIdentity>& ours = RunningProgramIdentity();
    // Text is quoted here, before filling in, because FillTemplate inserts values as they are; the
    // numbers need no quotes. The upper bound is the last index: three other items give 2, none
    // give -1.
    const QList<QPair<QString, QString>> values = {
        {"APP_NAME", ShellQuote(executable.fileName())},
        {"APP_PARENT", ShellPathQuote(executable.absolutePath())},
        {"APP_VERSION", ShellQuote(GetAppVersionForScript())},
        {"NEW_APP_NAME", ShellQuote(ReplacementExecutableName)},
        {"NEW_APP_PARENT", ShellPathQuote(ReplacementAppFolder)},
        {"TEMP_FOLDER", ShellPathQuote(scriptFolder)},
        {"PID_FILE_PATH", ShellPathQuote(pidFile)},
        {"DOWNLOAD_FOLDER", ShellPathQuote(RemovableDownloadFolder())},
        {"POLL_SECONDS", ShellQuote(g_pollSeconds)},
        {"ELF_CLASS", QString::number(ours ? ours->elfClass : 0)},
        {"ELF_BYTE_ORDER", QString::number(ours ? ours->byteOrder : 0)},
        {"ELF_MACHINE", QString::number(ours ? ours->machine : 0)},
        {"NEW_APP_OTHER_UB", QString::number(others.size() - 1)},
        {"NEW_APP_OTHER_ARRAY", ArrayToShellScript(others, QStringLiteral("NEW_APP_OTHER_NAME"))},
    };
    // Line ends are settled last, over template and values together: with a return at its end the
    // "#!/bin/bash" line would name no existing interpreter.
    return withLfLineEnds(FillTemplate(LinuxScriptTemplate(), values, {"NEW_APP_OTHER_UB", "NEW_APP_OTHER_ARRAY"}));
}

QString UpdateInitiater::MacScript(const QString& scriptFolder, const QString& pidFile) const {
    // The bundle is moved as one item, so its path is split into name and holding folder:
    // "/Applications/Foo.app" gives Foo.app and /Applications. In the Linux script APP_PARENT is
    // instead the program folder itself.
    const QFileInfo bundle(TrueExecutableFile());
    const QFileInfo replacement(ReplacementAppFolder);
    const QList<QPair<QString, QString>> values = {
        {"APP_NAME", ShellQuote(bundle.fileName())},
        {"APP_PARENT", ShellPathQuote(bundle.absolutePath())},
        {"APP_VERSION", ShellQuote(GetAppVersionForScript())},
        {"NEW_APP_NAME", ShellQuote(replacement.fileName())},
        {"NEW_APP_PARENT", ShellPathQuote(replacement.absolutePath())},
        {"TEMP_FOLDER", ShellPathQuote(scriptFolder)},
        {"PID_FILE_PATH", ShellPathQuote(pidFile)},
        {"DOWNLOAD_FOLDER", ShellPathQuote(RemovableDownloadFolder())},
    };
    return withLfLineEnds(FillTemplate(MacScriptTemplate(), values));
}

QString UpdateInitiater::WindowsScript(const QString& scriptFolder, const QString& pidFile) const {
    const QFileInfo executable(ExecutableFile());
    const QFileInfo replacement(ReplacementAppFolder);
    // Turns a path into its native form without trailing separators, as the script adds its own
    // backslash before each name. The size test keeps a path that is a single separator from
    // becoming empty.
    const auto path = [](const QString& p) {
        QString native = QDir::toNativeSeparators(p);
        while (native.size() > 1 && (native.endsWith(u'\\') || native.endsWith(u'/')))
            native.chop(1);
        return BatchQuote(native);
    };
    // DECOMPRESSED_FOLDER is the folder around the replacement, which the script removes after the
    // new files have moved out of it. An empty DOWNLOAD_FOLDER makes set leave the variable
    // undefined, and the script's "if defined" then skips that removal.
    const QList<QPair<QString, QString>> values = {
        {"APP_NAME", BatchQuote(executable.fileName())},
        {"APP_PARENT", path(executable.absolutePath())},
        {"APP_VERSION", BatchQuote(GetAppVersionForScript())},
        {"NEW_APP_NAME", BatchQuote(ReplacementExecutableName)},
        {"NEW_APP_PARENT", path(ReplacementAppFolder)},
        {"TEMP_FOLDER", path(scriptFolder)},
        {"DECOMPRESSED_FOLDER", path(replacement.absolutePath())},
        {"PID_FILE_PATH", path(pidFile)},
        {"DOWNLOAD_FOLDER", RemovableDownloadFolder().isEmpty() ? QString() : path(RemovableDownloadFolder())},
    };
    // The block is found in the template itself, before anything is filled in, so that no value can pose as it.
    static const QRegularExpression block(QStringLiteral("REM BEGIN PSEUDO-ARRAY(.+?)REM END PSEUDO-ARRAY"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QString& tmpl = WindowsScriptTemplate();
    const QRegularExpressionMatch m = block.match(tmpl);
    if (!m.hasMatch())
        throw RuntimeException(QStringLiteral("The Windows install script has no list of the program's files."));
    // The text is built from three parts: what stands before the block, the block once per item,
    // and what follows it. Capture 1 leaves out the two marker lines.
    QString text = FillTemplate(tmpl.left(m.capturedStart(0)), values);
    for (const QString& name : GetManifest(ReplacementAppFolder, ReplacementExecutableName)) {
        // Each copy of the block adds 1 to OTHER_COUNT and then uses it in the variable names, so
        // two items give OTHER_NAME_1 and OTHER_NAME_2. With no items the count stays 0 and the
        // script's loops do not run.
        QList<QPair<QString, QString>> item = values;
        item.append({"OTHER_NAME", BatchQuote(name)});
        // The form with underscores serves only for the log line; the moves use OTHER_NAME, the
        // real name.
        item.append({"OTHER_NAME_WO_SPACES", BatchQuote(QString(name).replace(u' ', u'_'))});
        text += FillTemplate(m.captured(1), item);
    }
    text += FillTemplate(tmpl.mid(m.capturedEnd(0)), values);
    // First everything to LF, then each LF to CRLF; the direct way would turn an existing "\r\n"
    // into "\r\r\n".
    return withLfLineEnds(text).replace(u'\n', QStringLiteral("\r\n"));
}

// Returns the path of the script, or an empty string after telling the user of a failure; callers
// test for that and start nothing.
QString UpdateInitiater::SaveScript(const QString& text, const QString& folder, const QString& name) {
    QString path = QDir(folder).filePath(name);
    QFile file(path);
    // flush is part of the test because write may only fill the buffer, and a full disk would show
    // up later. A half-written script must never be started.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 || !file.flush()) {
        Ui::MsgBox(QStringLiteral("Error writing script file: ") + QString::number(static_cast<int>(file.error())));
        return {};
    }
    file.close();
    return path;
}

// The steps depend on their order: check, make the folder, make the PID file, start the script,
// remove the PID file. A fault on the way is shown to the user and leaves the old program where it
// is, and the clean-up at the end runs in either case.
void UpdateInitiater::RunScript() {
    // A folder that is empty or no longer there means no installation, and the destructor passes
    // without a message.
    if (ReplacementAppFolder.isEmpty() || !QFileInfo(ReplacementAppFolder).isDir()) {
        ReplacementAppFolder.clear();
        return;
    }
    QString pidFile;
    try {
        CheckReplacement();
        const QString scriptFolder = GetTemporaryFolder();
        // Only the existence of this file counts; nothing is written into it. It must exist before
        // the script starts, or the script would find no file and begin replacing at once.
        QTemporaryFile pid(QDir(QDir::tempPath()).filePath(QStringLiteral("rore-pid-XXXXXX")));
        // QTemporaryFile would otherwise delete the file when pid goes out of scope; its removal
        // is the signal to the script and is done by hand below.
        pid.setAutoRemove(false);
        if (!pid.open())
            throw IOException(QStringLiteral("Could not make the PID file: ") + pid.errorString());
        pidFile = pid.fileName();
        pid.close();
#if defined(Q_OS_MACOS)
        RunScriptMac(scriptFolder, pidFile);
#elif defined(Q_OS_WIN)
        RunScriptWindows(scriptFolder, pidFile);
#else
        RunScriptLinux(scriptFolder, pidFile);
#endif
    } catch (const RuntimeException& e) {
        QFile::remove(PendingInstallFile()); // nothing was started that could end
        Ui::MsgBox(QStringLiteral("Could not complete update - ") + e.message());
    }
    // Its going lets the script go on.
    if (!pidFile.isEmpty())
        QFile::remove(pidFile);
    // Makes a second call do nothing, so a RunScript before the destructor does not install twice.
    ReplacementAppFolder.clear();
}

// Starts a saved script as a process of its own and returns after Hold has passed. A start that
// fails throws, and RunScript shows the message and still removes the PID file.
void UpdateInitiater::StartScript(ScriptPlatform platform, const QString& script, const QString& scriptFolder) {
    // The hook gets the path before the process is started, while the file is complete and not yet
    // in use.
    if (const auto& written = Seams::active().installScriptWritten)
        written(script);
    const Command command = ScriptCommand(platform, script);
    // Detached, so that it outlives the program.
    QProcess starter;
    starter.setProgram(command.program);
    starter.setArguments(command.arguments);
    starter.setWorkingDirectory(scriptFolder);
    // The three streams go to the null device, so the script does not depend on the program's
    // terminal or pipes once that has ended.
    starter.setStandardInputFile(QProcess::nullDevice());
    starter.setStandardOutputFile(QProcess::nullDevice());
    starter.setStandardErrorFile(QProcess::nullDevice());
    if (!starter.startDetached())
        throw RuntimeException(QStringLiteral("The install script could not be started."));
    QElapsedTimer held;
    held.start();
    // The PID file still exists during this time, so the script stays in its waiting loop.
    // Sleeping in steps of 20 ms overshoots Hold only slightly, and a Hold of 0 skips the loop.
    while (held.elapsed() < Hold.count())
        QThread::msleep(20);
}

// Used for Linux and Mac, whose scripts are run as programs; a script that could not be saved ends
// the matter here, after SaveScript's message.
void UpdateInitiater::StartShellScript(ScriptPlatform platform, const QString& text, const QString& scriptFolder) {
    const QString script = SaveScript(text, scriptFolder);
    if (script.isEmpty())
        return;
    // The execute bits are added to the permissions the file already has, so its read and write
    // rights stay.
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther |
                                      QFile::ExeUser);
    StartScript(platform, script, scriptFolder);
}

void UpdateInitiater::RunScriptLinux(const QString& scriptFolder, const QString& pidFile) {
    const QString text = LinuxScript(scriptFolder, pidFile);
    // The program the script starts learns from it what to clear.
    NotePendingInstall({scriptFolder, RemovableDownloadFolder(), ReplacementVersion});
    StartShellScript(ScriptPlatform::Linux, text, scriptFolder);
}

void UpdateInitiater::RunScriptMac(const QString& scriptFolder, const QString& pidFile) {
    // The new bundle takes the running bundle's name before the script names it.
    const QFileInfo bundle(TrueExecutableFile());
    const QFileInfo replacement(ReplacementAppFolder);
    // Names that differ only in case are left alone. Otherwise the rename stays within the same
    // folder, so nothing is copied.
    if (replacement.fileName().compare(bundle.fileName(), Qt::CaseInsensitive) != 0) {
        const QString renamed = QDir(replacement.absolutePath()).filePath(bundle.fileName());
        if (!QDir().rename(ReplacementAppFolder, renamed))
            throw IOException(QStringLiteral("Could not rename the new application to ") + bundle.fileName());
        // MacScript and RemovableDownloadFolder read this member, so it must follow the rename;
        // the old path no longer exists.
        ReplacementAppFolder = renamed;
    }
    StartShellScript(ScriptPlatform::Mac, MacScript(scriptFolder, pidFile), scriptFolder);
}

void UpdateInitiater::RunScriptWindows(const QString& scriptFolder, const QString& pidFile) {
    // A name that BatchQuote refuses throws out of WindowsScript before a file is written.
    const QString script =
        SaveScript(WindowsScript(scriptFolder, pidFile), scriptFolder, ScriptFileName(ScriptPlatform::Windows));
    if (script.isEmpty())
        return;
    // cmd.exe can take a forward slash for the start of an option, so the script's path is given
    // with backslashes.
    StartScript(ScriptPlatform::Windows, QDir::toNativeSeparators(script), scriptFolder);
}

// Starts nothing yet: App now shares the installer, and the script runs when the last reference to
// it is gone. Other holders of the pointer delay the installation.
void StartUpdate(const UpdateInitiaterPtr& installer) {
    App::UpdateInitiater = installer;
}

void CancelUpdate() {
    if (!App::UpdateInitiater)
        return;
    // Cancel must come before reset: dropping the last reference runs the destructor, and that
    // would install the update being called off.
    App::UpdateInitiater->Cancel();
    App::UpdateInitiater.reset();
}

} // namespace Rore
