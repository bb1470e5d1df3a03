#pragma once
// The updater's last step: a pending installation of an unpacked update. When the last reference goes (at quit,
// when App::UpdateInitiater is released) it writes the install script "rore_updater.sh" into a new temporary
// folder and starts it detached. The script waits until the program has let go (its PID file is gone), copies the
// new program folder beside the old one, swaps the two by renaming, starts the new program with "--rore-success"
// and the old version, and removes the old folder. When a step fails, the old program stays (or is put back) and
// is started with "--rore-fail": there is always a program that starts.
//
// Every value goes into the script single-quoted, filled in one pass, so no name from a package can run a command.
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

    // Disarms the installer: releasing it installs nothing.
    virtual void Cancel() { ReplacementAppFolder.clear(); }

    // Raises RuntimeException when the replacement cannot be installed: the executable's name must be one plain
    // file name (letters, digits, ".", "_", "+", "-"), a regular file in the folder, and the folder must carry the
    // program's marker.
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
    // The Linux script for this installer, with the given script folder and PID file.
    QString LinuxScript(const QString& scriptFolder, const QString& pidFile) const;

    // How long the program holds its shut-down after starting the script (one second).
    static std::chrono::milliseconds Hold;
    // Seconds between the script's looks at the PID file ("1"; tests make it shorter).
    static void setPollSecondsForTests(const QString& seconds);

private:
    void RunScript();
    void RunScriptLinux(const QString& scriptFolder, const QString& pidFile);
    static QString SaveScript(const QString& text, const QString& folder);
};
using UpdateInitiaterPtr = std::shared_ptr<UpdateInitiater>;

// Stores the installer in App::UpdateInitiater (releasing the one held before).
void StartUpdate(const UpdateInitiaterPtr& installer);
// Cancels and drops a pending installer.
void CancelUpdate();

} // namespace Rore
