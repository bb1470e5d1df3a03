#pragma once
// The application object's side of an update check: configuring the checker, starting it and answering a user
// who asked for it: that nothing newer is offered, or why no update can be installed where the program runs.
#include "updater/Rore.h"

#include <QString>

namespace Rore {
class UpdateChecker;
}

namespace App {

void CheckUpgrade(bool b);
void Checker_ExecuteAsyncComplete(Rore::UpdateChecker& sender);
void HandlePostCheck();
void NoUpdates();
// Why no update can be installed in this program folder, and what to do.
void CannotInstallHere(Rore::AppFolderProblem problem, const QString& folder);

} // namespace App
