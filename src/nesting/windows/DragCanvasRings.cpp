// Focus pictures laid over the nest (a red ring on the selection centre, a black ellipse around the selection)
// and the turn of the pointer about a group's centre.
#include "nesting/windows/DragCanvas.h"

#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"
#include "platform/Exceptions.h"

#include <QPainter>
#include <cmath>

namespace {

const QColor kRingRed(206, 22, 32);

// A transparent picture of w by h pixels; null when that has no pixels (or no finite size).
QImage clearPicture(double w, double h) {
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 32767 || h > 32767)
        return QImage();
    QImage pic(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::transparent);
    return pic;
}

} // namespace

void DragCanvas::SetFocusPic(const std::shared_ptr<TemplateGroup>& group) {
    if (!group)
        throw NilObjectException(QStringLiteral("No group to ring"));
    const double scale = nest_.drawingScale();
    if (!(scale > 0))
        return;
    // The scale is added here, not multiplied: only the group's size enters, the ring's place is oX, oY.
    const double m =
        std::max(scale + nest_.scrollX() + double(group->Width), scale + nest_.scrollY() + double(group->Height));
    if (mLastX + oX <= 0 || mLastY + oY <= 0)
        return;
    const double c = std::trunc(m / scale * 0.5);
    QImage pic = clearPicture(4 * c, 4 * c);
    if (pic.isNull())
        return;
    {
        QPainter p(&pic);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kRingRed, 1));
        const double q = 0.25 * c, d = 0.5 * c;
        const double x = double(oX + nest_.scrollX()), y = double(oY + nest_.scrollY());
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(x + 1 + i - q, y + 1 + i - q, d - 2 * i, d - 2 * i));
    }
    FocusPic = pic;
}

void DragCanvas::DrawRing(int, int) {
    const auto group = selectionGroup();
    const double scale = nest_.drawingScale();
    if (!group || !(scale > 0))
        return;
    // As wide as the selection, as high as the canvas.
    QImage pic = clearPicture(std::trunc(double(group->Width) / scale), std::trunc(double(height()) / scale));
    if (pic.isNull())
        return;
    {
        QPainter p(&pic);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(QRectF(double(group->Left + 1) / scale, double(group->Top + 1) / scale,
                             double(group->Width - 1) / scale, double(group->Height - 1) / scale));
    }
    FocusPic = pic;
}

double DragCanvas::ReturnDelta(const std::shared_ptr<TemplateGroup>& group, int x, int y) const {
    if (!group)
        throw NilObjectException(QStringLiteral("No group to measure"));
    const double scale = nest_.drawingScale();
    if (!(scale > 0))
        return 0;
    const double cx = (double(group->Width) * 0.5 + double(group->Left)) / scale;
    const double cy = (double(group->Height) * 0.5 + double(group->Top)) / scale;
    // B is the canvas's top edge straight above the centre.
    const double ba = std::abs(cy);
    const double bc = std::hypot(double(x) - cx, double(y));
    const double bd = std::hypot(double(mLastX) - cx, double(mLastY));
    const double r1 = ba / bc, r2 = ba / bd;
    // A position on B itself gives no finite ratio, and so no turn.
    if (!std::isfinite(r1) || !std::isfinite(r2))
        return 0;
    const double a1 = std::cos(r1), a2 = std::cos(r2);
    if (x < cx && y < cy)
        return a1 - a2;
    if (x > cx && y < cy)
        return a2 - a1;
    if (x < cx && y > cy)
        return a1 - a2;
    return 0;
}
