/*
 * Draws preview figures through nested painter transforms: paint applies an object's placement,
 * then calls paintContent, where a group paints its children inside that same transform.
 */
#include "geometry/Object2D.h"

void Object2D::paint(QPainter& p) const {
    p.save();
    p.translate(X, Y);
    // Scaling after the move leaves X and Y unscaled: with Scale 2 and X 10, a point at 3 lands on
    // 16.
    p.scale(Scale, Scale);
    paintContent(p);
    p.restore();
}

void FigureShape::AddLine(float x1, float y1, float x2, float y2) {
    const QPointF a(x1, y1), b(x2, y2);
    // A segment that starts where the last one ended adds no duplicate vertex.
    if (Outline.isEmpty() || Outline.last() != a)
        Outline << a;
    if (b != a)
        Outline << b;
}

void FigureShape::paintContent(QPainter& p) const {
    if (Outline.isEmpty())
        return;
    QPen pen(BorderColor);
    pen.setCosmetic(true); // one device pixel whatever the scale
    pen.setWidthF(1.0);
    p.setPen(pen);
    p.setBrush(FillColor);
    p.drawPolygon(Outline, Qt::OddEvenFill);
}

void Group2D::paintContent(QPainter& p) const {
    for (const auto& obj : Objects)
        if (obj)
            obj->paint(p);
}

void DrawObject(QPainter& p, const Object2D& obj, double x, double y) {
    p.save();
    p.translate(x, y);
    obj.paint(p);
    p.restore();
}
