/*
 * Resets the cutter subsystem's shared state and shows the send-failure dialog; the reset is
 * handed to ModuleState during static initialisation.
 */
#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"

#include "platform/ModuleState.h"
#include "platform/Ui.h"

namespace CutterUtilities {

// These values repeat the header's initialisers, so a changed default must be changed in both
// places.
void resetState() {
    CUPS = false;
    EnableFilters = true;
    Header.clear();
    Filter.clear();
    Footer.clear();
    PostFeed = 0;
    installed = false;
    localsettings = false;
    // Drops only this reference; a cutter shared elsewhere lives on.
    mycutter.reset();
    pltData.clear();
    response.clear();
    tlength = 0;
    LpTimeout = std::chrono::milliseconds(120000);
    ToolTimeout = std::chrono::milliseconds(30000);
    USBdevices.clear();
}

void UTL_CUT_Error(const QString& name) {
    Ui::Question q;
    // Two blanks before the name, as the message has always read.
    q.message = QStringLiteral("There was an error sending to the  ") + name;
    q.actionCaption = QStringLiteral("OK");
    q.icon = Ui::Question::Icon::Caution;
    Ui::ask(q);
}

namespace {
// The comma expression runs the registration and yields true, giving the constant its value.
const bool registered = (ModuleState::registerReset(&resetState), true);
}

} // namespace CutterUtilities
