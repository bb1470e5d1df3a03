/*
 * Turns a template's cut paths into pictures and preview figures. Both Draw methods paint a fresh
 * picture and put it in Pic, while Outline strokes over the Pic already there, in a colour picked
 * from the template's state flags. Draw with a scale remembers what it painted, including the
 * picture's cache key; painting on Pic changes that key, so the next such Draw repaints and the
 * outline goes.
 */
#include "geometry/Object2D.h"
#include "geometry/Template.h"
#include "platform/Colour.h"
#include "geometry/DrawingScale.h"
#include "geometry/WindowSeam.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
const QColor& drawColour() {
    static const QColor c = Colour::fromRgb(0x000000, 175);
    return c;
}

// NaN fails the first comparison and infinity the second, so callers can divide by a scale that
// passes.
bool usableScale(double scale) {
    return scale > 0 && std::isfinite(scale);
}

// The shift makes (left, top) the picture's origin before the division: with left 100 and scale
// 10, x = 130 lands at 3.0. An empty cut leaves the path as it was.
void addFigure(QPainterPath& path, const CutPath& cut, qint64 left, qint64 top, double scale) {
    const CutPoint offset(-left, -top);
    bool first = true;
    for (const CutPoint& v : cut.Points) {
        const CutPoint r = v.Translate(offset);
        const QPointF at(static_cast<double>(r.x) / scale, static_cast<double>(r.y) / scale);
        if (first)
            path.moveTo(at);
        else
            path.lineTo(at);
        first = false;
    }
    if (!first)
        path.closeSubpath(); // strokes close each figure
}

void setUpPainter(QPainter& p, const QColor& colour) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour);
    pen.setWidthF(1.0);
    p.setPen(pen);
}
} // namespace

// Editing wins over Overlapped, and Selected only picks the shade within either; a template that
// is merely selected gets black.
QColor Template::OutLineColor() const {
    if (Editing)
        return Colour::fromRgb(Selected ? 0x00FF00 : 0x006400);
    if (Overlapped)
        return Colour::fromRgb(Selected ? 0x820000 : 0xFF0000);
    return Colour::fromRgb(0x000000);
}

std::shared_ptr<Group2D> Template::CreateFigure2D() const {
    auto group = std::make_shared<Group2D>();
    int i = 0;
    for (const CutPath& path : Cuts) {
        auto shape = std::make_shared<FigureShape>();
        // The first path takes the dark fill and later ones white, so inner cuts show as openings
        // when painted after it.
        shape->FillColor = i == 0 ? Colour::fromRgb(0x000000, 125) : Colour::fromRgb(0xFFFFFF);
        for (const CutPoint& v : path.Points) {
            const float x = static_cast<float>(v.x), y = static_cast<float>(v.y);
            shape->AddLine(x, y, x, y);
        }
        group->AddObject(shape);
        ++i;
    }
    return group;
}

void Template::Draw() {
    QImage pic = PLTUtilities::BlankPicture(static_cast<double>(Width), static_cast<double>(Height));
    if (!pic.isNull()) {
        QPainter p(&pic);
        setUpPainter(p, drawColour());
        // Cuts are painted one by one here, so a cut inside another is laid over it instead of
        // being joined with it by the winding rule.
        for (const CutPath& cut : Cuts) {
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            addFigure(path, cut, Left, Top, 1.0);
            p.fillPath(path, drawColour());
            p.drawPath(path);
        }
    }
    Pic = pic;
}

void Template::Draw(double scale) {
    if (!usableScale(scale))
        return;
    // The nest redraws every placed template after each change; one whose picture already shows exactly this
    // drawing, at the window's present density, is left as it is.
    const double density = PLTUtilities::DisplayDensity();
    if (m_drawn && !Pic.isNull() && m_drawn->picKey == Pic.cacheKey() && m_drawn->scale == scale &&
        m_drawn->density == density && m_drawn->left == Left && m_drawn->top == Top && m_drawn->width == Width &&
        m_drawn->height == Height && m_drawn->cuts.sameArray(Cuts))
        return;
    // Rounded up so that a part pixel still has room: a width of 1005 at scale 10 gives 101
    // pixels.
    QImage pic = PLTUtilities::BlankPicture(std::ceil(static_cast<double>(Width) / scale),
                                            std::ceil(static_cast<double>(Height) / scale));
    if (!pic.isNull()) {
        // All cuts share one path, so the winding rule sees them together: an inner cut running
        // against the outer one sums to 0 and stays open, one running the same way sums to 2 and
        // is filled.
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const CutPath& cut : Cuts)
            addFigure(path, cut, Left, Top, scale);
        QPainter p(&pic);
        setUpPainter(p, drawColour());
        p.fillPath(path, drawColour());
        p.drawPath(path);
    }
    Pic = pic;
    if (Pic.isNull()) {
        m_drawn.reset();
        return;
    }
    // Recorded only after the painter has ended, because the key must be that of the finished
    // picture.
    auto drawn = std::make_shared<DrawnState>();
    *drawn = DrawnState{scale, density, Left, Top, Width, Height, Cuts, Pic.cacheKey()};
    m_drawn = std::move(drawn);
}

// Calls alternate while a flag is set: the first strokes the outline and sets NeedsOutline, the
// second only clears it, the third strokes again. Nothing is erased here.
void Template::HasOutline() {
    if (!Overlapped && !Selected && !Editing) {
        NeedsOutline = false;
        return;
    }
    if (NeedsOutline) {
        NeedsOutline = false;
        return;
    }
    NeedsOutline = true;
    Outline();
}

TemplateRef Template::NewPic() const {
    auto t = Copy();
    const double scale = PLTUtilities::DrawingScale;
    if (usableScale(scale))
        t->Pic = PLTUtilities::BlankPicture(std::ceil(static_cast<double>(Width) / scale),
                                            std::ceil(static_cast<double>(Height) / scale));
    return t;
}

void Template::Outline() {
    // A default QColor is invalid, which the overload takes as a request for OutLineColor.
    Outline(QColor());
}

// The outline is placed by the current DrawingScale, so it lines up only with a Pic drawn at that
// same scale.
void Template::Outline(const QColor& c) {
    const double scale = PLTUtilities::DrawingScale;
    if (!usableScale(scale))
        return;
    for (const CutPath& cut : Cuts) {
        if (Pic.isNull())
            Pic = PLTUtilities::BlankPicture(std::ceil(static_cast<double>(Width) / scale),
                                             std::ceil(static_cast<double>(Height) / scale));
        if (Pic.isNull())
            return; // a template of no size shows nothing
        QPainterPath path;
        addFigure(path, cut, Left, Top, scale);
        QPainter p(&Pic);
        setUpPainter(p, c.isValid() ? c : OutLineColor());
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}
