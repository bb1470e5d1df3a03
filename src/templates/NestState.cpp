#include "templates/PLTUtilities.h"

#include "geometry/TemplateGroup.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"

#include <cmath>

namespace PLTUtilities {

void resetState() {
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

void NestPanelOpened() {
    EmptyTemplate = Template::Create(RefArray<CutPath>());
    EmptyTemplateGroup = TemplateGroup::Create(RefArray<TemplateRef>());
    DrawingScale = 100.0;
    Zoom = 1;
}

QString FilmWidthText(const QString& text, bool changed) {
    QString shown = text;
    if (changed && Text::val(text) > MaxFilmWidthInches)
        shown = QString::number(MaxFilmWidthInches);
    // Whole inches only; a value beyond any film (only possible on open) is held at the widest film.
    const double inches = std::trunc(qBound(-double(MaxFilmWidthInches), Text::val(shown), double(MaxFilmWidthInches)));
    WidthBoundary = static_cast<qint64>(inches) * UnitM - PinchRollerWidth;
    return shown;
}

} // namespace PLTUtilities
