#include "templates/PLTUtilities.h"

#include "geometry/TemplateGroup.h"
#include "platform/Text.h"

#include <cmath>

namespace PLTUtilities {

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
