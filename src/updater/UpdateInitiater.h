#pragma once
// The updater's last step: a pending installation of an unpacked update. When the last reference goes (at quit,
// when App::UpdateInitiater is released) it writes the install script "rore_updater.sh" into a new temporary
// folder and starts it detached. The script waits until the program has let go (its PID file is gone), copies the
// new program folder beside the old one, swaps the two by renaming, starts the new program with "--rore-success"
// and the old version, and removes the old folder. When a step fails, the old program stays (or is put back) and
// is started with "--rore-fail": there is always a program that starts.
//
// Once the new program has started, the script also removes the update's own temporary folder (the package's
// download and the unpacked copy); after a failure it keeps them with its own folder and log, and the old program
// it starts removes them, keeping the log (Rore::ReportInstallOutcome, from the note the installer leaves).
// Before it touches anything of the old program, the script looks again at the new program's ELF header and
// starts only a program of this computer's kind, never handing a file the kernel refuses to a shell.
//
// The macOS and Windows runners are built too; the install step takes the runner of the platform the program is
// built for, so on Linux they are never started. Every value goes into a script quoted for its shell (single
// quotes for bash, a batch file's set "NAME=value" for Windows), filled in one pass, so no name from a package
// can run a command.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace Rore {

class UpdateInitiater {
public:
    UpdateInitiater() = default;
    virtual ~UpdateInitiater(); // runs the install step unless cancelled
    UpdateInitiater(const UpdateInitiater&) = delete;
    UpdateInitiater& operator=(const UpdateInitiater&) = delete;

    QString ReplacementAppFolder;      // the new program folder (inside the unpack folder); "" nothing to install
    QString ReplacementExecutableName; // the program's executable inside it
    // The update's own temporary folder, which holds the unpacked replacement: removed by the script after a good
    // install. Ignored unless the replacement lies inside it.
    QString DownloadFolder;
    // The version being installed, for the program the script starts to name (Rore::ReportInstallOutcome).
    QString ReplacementVersion;

    // Disarms the installer: releasing it installs nothing.
    virtual void Cancel() { ReplacementAppFolder.clear(); }

    // Raises RuntimeException when the replacement cannot be installed: the executable's name must be one plain
    // file name (letters, digits, ".", "_", "+", "-"), a regular file in the folder, the folder must carry the
    // program's marker, and the executable must be a program this computer can run (Rore::CheckProgramRunsHere).
    void CheckReplacement() const;

    // --- Script pieces (open for tests) ---
    static QString ShellQuote(const QString& text);     // one single-quoted word for a POSIX shell
    static QString ShellPathQuote(const QString& path); // the path without trailing "/", quoted
    static QString GetAppVersionForScript();            // the running version + "_64-bit"
    // Names in a folder, in name order, without the excluded one and ".DS_Store".
    static QStringList GetManifest(const QString& folder, const QString& excludedName);
    // One line per value: name[i]='value'.
    static QString ArrayToShellScript(const QStringList& values, const QString& variableName);
    // Replaces each "@@NAME@@" of the template by its value in one pass (values are never scanned again); names in
    // firstOnly are replaced at their first place only; unknown names stay as they are.
    static QString FillTemplate(const QString& scriptTemplate, const QList<QPair<QString, QString>>& values,
                                const QStringList& firstOnly = {});
    static const QString& LinuxScriptTemplate();
    static const QString& MacScriptTemplate();
    static const QString& WindowsScriptTemplate();
    // The script of each platform for this installer, with the given script folder and PID file.
    QString LinuxScript(const QString& scriptFolder, const QString& pidFile) const;
    // The running program is the bundle (the program's folder) of TrueExecutableFile; the replacement keeps the
    // name it has (the runner renames it to the bundle's name before it asks).
    QString MacScript(const QString& scriptFolder, const QString& pidFile) const;
    // Raises RuntimeException for a value that a batch file cannot hold (a double quote, a line break).
    QString WindowsScript(const QString& scriptFolder, const QString& pidFile) const;
    // The text for inside a batch file's  set "NAME=text"  (percent signs doubled; delayed expansion is off
    // there). Raises RuntimeException for a double quote, a line break or a NUL, which no such line can hold.
    static QString BatchQuote(const QString& text);

    // How a saved script is started: a program and its arguments, detached, never a command line for a shell.
    enum class ScriptPlatform { Linux, Mac, Windows };
    struct Command {
        QString program;
        QStringList arguments;
    };
    static Command ScriptCommand(ScriptPlatform platform, const QString& scriptFile);
    // The script's file name on each platform ("rore_updater.sh"; a batch file on Windows, which runs it by its
    // extension).
    static QString ScriptFileName(ScriptPlatform platform);

    // How long the program holds its shut-down after starting the script (one second).
    static std::chrono::milliseconds Hold;
    // Seconds between the script's looks at the PID file ("1"; tests make it shorter).
    static void setPollSecondsForTests(const QString& seconds);

private:
    void RunScript();
    void RunScriptLinux(const QString& scriptFolder, const QString& pidFile);
    void RunScriptMac(const QString& scriptFolder, const QString& pidFile);
    void RunScriptWindows(const QString& scriptFolder, const QString& pidFile);
    static QString SaveScript(const QString& text, const QString& folder,
                              const QString& name = QStringLiteral("rore_updater.sh"));
    // Starts the saved script detached and holds the shut-down for Hold, so that it is under way before the PID
    // file goes.
    static void StartScript(ScriptPlatform platform, const QString& script, const QString& scriptFolder);
    // Saves a bash script, makes it executable for everyone and starts it.
    static void StartShellScript(ScriptPlatform platform, const QString& text, const QString& scriptFolder);
    // DownloadFolder when the replacement lies inside it, else "".
    QString RemovableDownloadFolder() const;
};
using UpdateInitiaterPtr = std::shared_ptr<UpdateInitiater>;

// Stores the installer in App::UpdateInitiater (releasing the one held before).
void StartUpdate(const UpdateInitiaterPtr& installer);
// Cancels and drops a pending installer.
void CancelUpdate();

} // namespace Rore
