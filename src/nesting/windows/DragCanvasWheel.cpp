// The mouse wheel over the nest: without a press it scrolls the vertical bar; with the button held it turns the
// selection about the pointer (the first turn of a press each template by its own size, later ones the whole
// selection by the nest's size).
#include "nesting/windows/DragCanvas.h"

#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// One notch of a wheel, in Qt's eighths of a degree.
constexpr int kNotch = 120;

// Radians per line of wheel for a template (first turn) or a box (later turns) whose larger side is `side`
// plotter units: deltaY / floor(side * factor * pi / 1016). None when the divisor is 0: a template or box that
// small has no finite step.
std::optional<double> turnAngle(qint64 side, double factor, int deltaY) {
    const double divisor = std::floor(double(side) * factor * M_PI / double(Nesting::Nest::kUnitsPerInch));
    if (!std::isfinite(divisor) || divisor == 0)
        return std::nullopt;
    const double angle = double(deltaY) / divisor;
    if (!std::isfinite(angle))
        return std::nullopt;
    return angle;
}

} // namespace

void DragCanvas::wheelEvent(QWheelEvent* e) {
    // Lines from the angle turned, positive downwards; what does not make a whole notch yet (a touchpad's
    // small steps) is carried to the next event instead of counting as a line of its own.
    wheelRemainder_ += e->angleDelta().y();
    const int notches = wheelRemainder_ / kNotch;
    wheelRemainder_ -= notches * kNotch;
    if (notches == 0) {
        e->accept();
        return;
    }
    const QPoint p = e->position().toPoint();
    if (Event_MouseWheel(p.x(), p.y(), 0, -notches))
        e->accept();
    else
        e->ignore();
}

bool DragCanvas::Event_MouseWheel(int x, int y, int, int deltaY) {
    if (nest_.editing())
        return false;
    if (!MouseClick || KeyRotate()) {
        // The vertical bar takes the lines while it is shown; its own handler moves the offset.
        if (nest_.placed().empty() || !vertical_.shown)
            return true;
        if (host_)
            host_->scrollVertically(deltaY);
        return true;
    }
    // Our toolkit gives the position in the canvas's own pixels already.
    if (const std::optional<CutPoint> centre = nest_.plotterPoint(x, y))
        wheelRotation(*centre, deltaY, x, y);
    changed();
    return true;
}

void DragCanvas::wheelRotation(const CutPoint& centre, int deltaY, int px, int py) {
    RefArray<TemplateRef> result;
    if (!mMoved || mMoved->Templates.empty()) {
        // The first turn of this press: each selected template turns by its own size's step, its place before
        // the turn kept as the ghost. A template too small for a finite step leaves the layout as it was.
        for (const TemplateRef& t : nest_.placed())
            if (t->Selected && !turnAngle(std::max(t->Width, t->Height), 0.75, deltaY))
                return;
        auto ghost = mMoved ? mMoved : TemplateGroup::Create();
        bool any = false;
        for (const TemplateRef& t : nest_.placed()) {
            if (!t->Selected) {
                result.append(t);
                continue;
            }
            ghost = ghost->Add(t);
            const TemplateRef copy = t->Copy();
            TemplateRef turned =
                copy->UpdatePosition()->Rotate(*turnAngle(std::max(copy->Width, copy->Height), 0.75, deltaY), centre);
            turned->HasOutline();
            result.append(turned);
            any = true;
        }
        mMoved = ghost;
        if (any) {
            mLastX = px;
            mLastY = py;
        }
    } else {
        // Later turns: the whole selection by the step of the box around the whole nest.
        const auto all = TemplateGroup::Create(nest_.placed());
        const std::optional<double> angle = turnAngle(std::max(all->Width, all->Height), 0.15, deltaY);
        if (!angle)
            return;
        const auto turned = all->UpdatePosition()->Rotate(*angle, centre);
        for (const TemplateRef& t : turned->Templates) {
            if (t->Selected)
                t->HasOutline();
            result.append(t);
        }
    }
    // A turn that would leave the film is refused; a first turn's ghost stays all the same.
    if (nest_.borderCheck(result))
        nest_.setPlaced(result);
}
