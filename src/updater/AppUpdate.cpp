// Starting an update check and reporting its result.
#include "data/App.h"
#include "updater/AppUpdate.h"
#include "data/Module1.h"

#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "updater/UpdateChecker.h"

namespace App {

void CheckUpgrade(bool) {
    if (!Module1::updater)
        throw NilObjectException(QStringLiteral("There is no update checker."));
    Rore::UpdateChecker& checker = *Module1::updater;
    checker.HonorIgnored = true;
    checker.Allow32bitTo64bitUpdates = false;
    checker.UpdateURL = Settings::get().manifestUrl();
    checker.AllowRedirection = true;
    checker.ServerPublicRSAKey = Settings::get().updatePublicKey;
    checker.AllowedInteraction = 136; // the updater's error dialog (8) and the update window (128)
    if (Astage.isEmpty())
        Astage = QStringLiteral("3");
    checker.AllowedStage = static_cast<int>(Text::val(Astage));
    checker.ExecuteAsync();
    HandlePostCheck();
    Module1::UpgradeCheck = Clock::now();
}

void Checker_ExecuteAsyncComplete(Rore::UpdateChecker&) {
    HandlePostCheck();
}

void HandlePostCheck() {
    if (!Module1::updater || !upgMenu)
        return;
    switch (Module1::updater->Result()) {
    case Rore::UpdateChecker::NoUpdates:
        upgMenu = false;
        NoUpdates();
        break;
    case Rore::UpdateChecker::NoWritePermission:
        // The user asked and is answered; the check at start, which nobody asked for, stays silent.
        upgMenu = false;
        CannotInstallHere(Module1::updater->ProgramFolderProblem(), Module1::updater->ProgramFolder());
        break;
    case Rore::UpdateChecker::UpdateInProgress:
        // The window of an earlier check is still open, perhaps behind the main window: the user who asked is
        // shown that one rather than nothing.
        upgMenu = false;
        if (Rore::UpdateWindowHost* host = Rore::updateWindowHost())
            host->bringToFront();
        break;
    default:
        break;
    }
}

void CannotInstallHere(Rore::AppFolderProblem problem, const QString& folder) {
    Ui::Question q;
    q.message = QStringLiteral("No update can be installed here");
    q.explanation = Rore::CannotReplaceMessage(problem, folder);
    q.icon = Ui::Question::Icon::Caution;
    Ui::ask(q);
}

void NoUpdates() {
    const QString name = ThisAppName();
    const QString version = Version();
    Ui::Question q;
    q.actionCaption = QStringLiteral("Continue");
    q.message = QStringLiteral("Up To Date");
    q.explanation = name + QStringLiteral(" ") + version +
                    QStringLiteral(" is the latest version available--you have version ") + version;
    Ui::ask(q);
}

} // namespace App
