#pragma once
// The application object's side of an update check: configuring the checker, starting it and reporting a
// check that found nothing to a user who asked for it.
#include <QString>

namespace Rore {
class UpdateChecker;
}

namespace App {

void CheckUpgrade(bool b);
void Checker_ExecuteAsyncComplete(Rore::UpdateChecker& sender);
void HandlePostCheck();
void NoUpdates();

} // namespace App
