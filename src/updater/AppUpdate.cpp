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
    checker.ServerPublicRSAKey = Rore::UpdateChecker::UsablePublicKey(Settings::get().updatePublicKey);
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
    if (Module1::updater && Module1::updater->Result() == Rore::UpdateChecker::NoUpdates && upgMenu) {
        upgMenu = false;
        NoUpdates();
    }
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
