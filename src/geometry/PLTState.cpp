/*
 * Returns the module's shared state to its initial values, through a function registered with
 * ModuleState during static initialisation.
 */
#include "geometry/PLTState.h"

#include "geometry/TemplateGroup.h"
#include "platform/ModuleState.h"

namespace PLTUtilities {

void resetState() {
    // A fresh array detaches from the old list; clear() would empty it for every other holder too.
    PLTO = RefArray<TemplateRef>();
    PLTOC = RefArray<TemplateRef>();
    LBD = RefArray<LBdataRef>();
    DrawingScale = 0;
    Zoom = 1;
    WidthBoundary = 0;
    LengthBoundary = 0;
    mXScroll = 0;
    mYScroll = 0;
    Nesting = false;
    nsetting.clear();
    EmptyTemplate.reset();
    EmptyTemplateGroup.reset();
    DropData.clear();
}

namespace {
const bool registered = (ModuleState::registerReset(&resetState), true);
}

} // namespace PLTUtilities
