#pragma once
// Retained vector figures for previews: shapes in their own (plotter-unit) coordinates, drawn through a
// QPainter transform so that one figure serves every cell size.
#include <QColor>
#include <QPainter>
#include <QPolygonF>
#include <memory>
#include <vector>

class Object2D {
public:
    virtual ~Object2D() = default;
    // Placement when drawn: the figure's coordinates are multiplied by Scale, then moved by (X, Y).
    double Scale = 1.0;
    double X = 0.0;
    double Y = 0.0;
    QColor FillColor = Qt::black;
    QColor BorderColor = Qt::black;

    // Draws the object with its own placement applied on top of the painter's transform.
    void paint(QPainter& p) const;

protected:
    virtual void paintContent(QPainter& p) const = 0;
};

// A closed figure; its segments are joined in order.
class FigureShape : public Object2D {
public:
    void AddLine(float x1, float y1, float x2, float y2);
    const QPolygonF& polygon() const { return Outline; }

protected:
    void paintContent(QPainter& p) const override;

private:
    QPolygonF Outline;
};

class Group2D : public Object2D {
public:
    void AddObject(std::shared_ptr<Object2D> obj) { Objects.push_back(std::move(obj)); }
    int Count() const { return static_cast<int>(Objects.size()); }
    const std::shared_ptr<Object2D>& Item(int i) const { return Objects.at(static_cast<std::size_t>(i)); }

protected:
    void paintContent(QPainter& p) const override;

private:
    std::vector<std::shared_ptr<Object2D>> Objects;
};

// The vector preview of one library template: one figure group per template, in plotter units, and the extent
// used to fit it into a list cell (the height with 5 % added).
class PicturePreview : public Group2D {
public:
    qint64 Height = 0;
    qint64 Width = 0;
};

// Draws obj at (x, y) in the painter's coordinates, with the object's own scale and position on top.
void DrawObject(QPainter& p, const Object2D& obj, double x = 0, double y = 0);
