/*
 * Puts the shared application state back to its starting values through one function, handed to
 * ModuleState during static initialisation.
 */
#include "data/Module1.h"

#include "platform/ModuleState.h"

namespace Module1 {

void resetState() {
    Advanced = 0;
    BottomBannerText.clear();
    buildPointer.clear();
    CalibrationCheck.reset();
    currentPath.clear();
    // Leaves no elements, not six blank ones, so indexing by VehicleLevel is invalid until the
    // list is refilled.
    currentValue.clear();
    cutterMfg.clear();
    cutterModel.clear();
    Eula.clear();
    FilterCheck.reset();
    IsOnline = false;
    listboxselected.clear();
    ModelIDSelected.clear();
    previewimage = QImage();
    ScaledPaths.clear();
    SendAccess.reset();
    setting.clear();
    updater.reset();
    Updating = false;
    UpgradeCheck.reset();
}

namespace {
// The bool exists only so that its initialiser makes the call.
const bool registered = (ModuleState::registerReset(&resetState), true);
}

} // namespace Module1
