// The nest's context menu: "Edit Template" for a template of several paths under the click, "Delete Selected"
// and "Clear All". The right button opens it (the press records the point), and so does the keyboard's menu
// key, at the pointer.
#include "nesting/windows/DragCanvas.h"

#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>

namespace {

// The template whose pieces "Edit Template" would give: the top-most under the point with two paths or more.
TemplateRef editableAt(const RefArray<TemplateRef>& placed, const std::optional<CutPoint>& point) {
    TemplateRef found;
    if (!point)
        return found;
    for (const TemplateRef& t : placed)
        if (t && t->Contains(*point) && t->Cuts.size() >= 2)
            found = t;
    return found;
}

} // namespace

void DragCanvas::contextMenuEvent(QContextMenuEvent* e) {
    if (e->reason() == QContextMenuEvent::Mouse) {
        Canvasbase::contextMenuEvent(e);
        return;
    }
    // From the keyboard: the window system puts it at the focus widget's corner; the menu belongs where the
    // pointer is, and the key's own press then opens no second one.
    menuKeyHandled_ = true;
    openMenuAt(mapFromGlobal(QCursor::pos()));
}

void DragCanvas::openMenuAt(const QPoint& at) {
    // As a contextual click there would: the point recorded, the press not taken.
    mLastX = at.x();
    mLastY = at.y();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, mapToGlobal(at));
    Canvasbase::contextMenuEvent(&event);
}

bool DragCanvas::Event_ConstructContextualMenu(QMenu& base, int x, int y) {
    // The command acts on this same point: one conversion, whatever the zoom.
    menuPoint_ = nest_.plotterPoint(x, y);
    // Overlapping templates of several paths give one "Edit Template", for the one on top: editing splits one
    // template only, and the others must stay where they are.
    if (!nest_.editing() && editableAt(nest_.placed(), menuPoint_)) {
        base.addAction(CMEdit);
        base.addSeparator();
    }
    base.addAction(CMDelete);
    base.addSeparator();
    base.addAction(CMClear);
    return true;
}

bool DragCanvas::Event_ContextualMenuAction(QAction* hitItem) {
    const std::optional<CutPoint> point = menuPoint_;
    const QString chosen = hitItem ? hitItem->text() : QString();
    if (chosen == CMEdit)
        editTemplateAt(point);
    else if (chosen == CMDelete)
        deleteSelectedAt(point);
    else if (chosen == CMClear)
        clearAll();
    if (host_)
        host_->footerBannerChanged();
    return true;
}

void DragCanvas::editTemplateAt(const std::optional<CutPoint>& point) {
    if (nest_.editing()) {
        Invalidate(true);
        return;
    }
    const TemplateRef edited = editableAt(nest_.placed(), point);
    RefArray<TemplateRef> out;
    for (const TemplateRef& t : nest_.placed()) {
        if (t == edited)
            continue;
        // A template of one path under the point keeps its selection and picture; the rest are deselected.
        if (point && t->Contains(*point))
            out.append(t);
        else
            out.append(selectedCopy(t, false));
    }
    if (edited)
        nest_.editTemplate(edited);
    nest_.setPlaced(out);
    changed();
}

void DragCanvas::deleteSelectedAt(const std::optional<CutPoint>& point) {
    nest_.deleteSelectedAt(point);
    changed();
}

void DragCanvas::clearAll() {
    nest_.clearAll();
    changed();
}
