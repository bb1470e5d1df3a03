// A library row dropped on the nest: its templates placed with their origin at the drop point, named after the
// row, made the only selected templates; the film length follows the nest and the overlaps are marked again.
#include "nesting/windows/DragCanvas.h"

#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"

#include <algorithm>

namespace {

// The drag text is the row's path, "|" and the description to show. A text without "|" is all path.
std::pair<QString, QString> pathAndDescription(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('|'));
    return {parts.value(0), parts.value(1)};
}

} // namespace

void DragCanvas::Event_DropObject(DragItem& item, int) {
    // Any drop ends an edit first, the template joined back unselected.
    if (nest_.editing())
        nest_.saveTemplate();
    // Only the library list's drags carry a picture; anything else dropped here is not a template.
    if (!item.PictureAvailable())
        return;
    const std::optional<CutPoint> point = nest_.plotterPoint(item.DropLeft, item.DropTop);
    if (!point)
        return;
    const CutPoint origin(std::max<qint64>(point->x, 0), std::max<qint64>(point->y, 0));

    auto group = nest_.readDropData()->Translate(origin);
    // Past the widest film the group moves straight up until its bottom edge is a pinch-roller width inside.
    const qint64 bottom = group->Top + group->Height;
    if (!group->Templates.empty() && bottom > Nesting::Nest::kMaxFilmWidth)
        group = group->Translate(CutPoint(0, Nesting::Nest::kMaxFilmWidth - bottom - Nesting::Nest::kPinchRollerWidth));

    const auto [path, description] = pathAndDescription(item.Text);
    if (!item.Text.isEmpty())
        for (const TemplateRef& t : group->Templates) {
            t->Path = path;
            t->Description = description;
        }
    nest_.placeAsSelection(group->Templates);
    changed();
}
