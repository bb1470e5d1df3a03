// The mouse wheel over the nest: without a press it scrolls the vertical bar as every scrolled view of the desktop
// does (a notch the desktop's wheel lines of the bar's step, a touchpad's pixels as they come); with the button
// held it turns the selection about the pointer (the first turn of a press each template by its own size, later
// ones the whole selection by the nest's size), a notch at a time.
#include "nesting/windows/DragCanvas.h"

#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"

#include <QApplication>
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

int DragCanvas::wheelStep() const {
    return std::max(1, QApplication::wheelScrollLines()) * std::max(1, vertical_.lineStep);
}

bool DragCanvas::wheelTurns() const {
    return MouseClick && !KeyRotate();
}

void DragCanvas::wheelEvent(QWheelEvent* e) {
    const QPoint p = e->position().toPoint();
    const int angle = e->angleDelta().y();
    int notches = 0;
    qint64 pixels = 0;
    if (wheelTurns()) {
        // Turning takes whole notches, positive downwards; what does not make one yet is carried to the next
        // event instead of counting as a notch of its own.
        turnRemainder_ += angle;
        notches = -(turnRemainder_ / kNotch);
        turnRemainder_ += notches * kNotch;
        if (notches == 0 && !nest_.editing()) {
            e->accept();
            return;
        }
    } else if (!e->pixelDelta().isNull()) {
        // A touchpad says how far the content should move: it moves that far.
        pixels = -qint64(e->pixelDelta().y());
    } else {
        // A notch scrolls the desktop's step, a fraction of a notch that fraction; the part of a pixel left over
        // waits for the next event.
        scrollRemainder_ -= qint64(angle) * wheelStep();
        pixels = scrollRemainder_ / kNotch;
        scrollRemainder_ -= pixels * kNotch;
    }
    if (wheel(p.x(), p.y(), notches, pixels))
        e->accept();
    else
        e->ignore();
}

bool DragCanvas::Event_MouseWheel(int x, int y, int, int deltaY) {
    return wheel(x, y, deltaY, qint64(deltaY) * wheelStep());
}

bool DragCanvas::wheel(int x, int y, int notches, qint64 pixels) {
    if (nest_.editing())
        return false;
    if (!wheelTurns()) {
        // The vertical bar takes the pixels while it is shown; its own handler moves the offset.
        if (nest_.placed().empty() || !vertical_.shown || pixels == 0)
            return true;
        if (host_)
            host_->scrollVertically(int(std::clamp<qint64>(pixels, -vertical_.maximum, vertical_.maximum)));
        return true;
    }
    // Our toolkit gives the position in the canvas's own pixels already.
    if (const std::optional<CutPoint> centre = nest_.plotterPoint(x, y))
        wheelRotation(*centre, notches, x, y);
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
