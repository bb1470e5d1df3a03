#pragma once
// Reading pictures of cuts back: the virtual cutter's origin mark, where the ink lies, and the shape it outlines,
// so a test can compare how two pictures of one nest face (the nest canvas and the cutter's picture).
#include "virtualcutter/VirtualCutter.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <algorithm>
#include <functional>
#include <vector>

namespace CutPicture {

using PixelTest = std::function<bool(const QImage&, int x, int y)>;

// The cutter's origin mark: its red, not the black of the cuts nor their grey edges.
inline bool isMark(QRgb c) {
    const QColor m = VirtualCutter::kOriginMarkColour;
    return std::abs(qRed(c) - m.red()) < 60 && std::abs(qGreen(c) - m.green()) < 60 &&
           std::abs(qBlue(c) - m.blue()) < 60;
}
// A cut: dark and grey (the mark is red).
inline bool isCut(QRgb c) {
    return qGray(c) < 128 && std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) < 40;
}

// Where the origin mark's two arms cross: the row and the column holding the most mark pixels. (-1, -1) without
// a mark.
inline QPoint markedOrigin(const QImage& image) {
    std::vector<int> rows(image.height()), columns(image.width());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isMark(image.pixel(x, y))) {
                ++rows[y];
                ++columns[x];
            }
    const auto best = [](const std::vector<int>& counts) {
        const auto it = std::max_element(counts.begin(), counts.end());
        return it == counts.end() || *it == 0 ? -1 : int(it - counts.begin());
    };
    return QPoint(best(columns), best(rows));
}

// The box around the pixels the test takes.
inline QRect boundsOf(const QImage& image, const PixelTest& taken) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (taken(image, x, y))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// The 8-connected pixels the test takes, reached from seed: one drawing of a picture that holds others too.
inline std::vector<bool> component(const QImage& image, QPoint seed, const PixelTest& taken) {
    std::vector<bool> in(std::size_t(image.width()) * image.height(), false);
    if (!image.rect().contains(seed) || !taken(image, seed.x(), seed.y()))
        return in;
    std::vector<QPoint> todo{seed};
    in[std::size_t(seed.y()) * image.width() + seed.x()] = true;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (!image.rect().contains(q))
                    continue;
                const std::size_t i = std::size_t(q.y()) * image.width() + q.x();
                if (!in[i] && taken(image, q.x(), q.y())) {
                    in[i] = true;
                    todo.push_back(q);
                }
            }
    }
    return in;
}

// The shape the taken pixels outline or fill inside box: every pixel of the box that cannot be reached from
// outside it without crossing a taken pixel. Sampled on a grid of columns x rows cells (true: inside), row by row.
inline std::vector<bool> shape(const QImage& image, const QRect& box, const PixelTest& taken, int columns, int rows) {
    const QRect frame = box.adjusted(-1, -1, 1, 1);
    const int w = frame.width(), h = frame.height();
    std::vector<bool> outside(std::size_t(w) * h, false);
    const auto takenAt = [&](int fx, int fy) {
        const int x = frame.left() + fx, y = frame.top() + fy;
        return image.rect().contains(x, y) && taken(image, x, y);
    };
    std::vector<QPoint> todo{QPoint(0, 0)};
    outside[0] = true;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        const QPoint steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const QPoint& d : steps) {
            const QPoint q = p + d;
            if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h)
                continue;
            const std::size_t i = std::size_t(q.y()) * w + q.x();
            if (!outside[i] && !takenAt(q.x(), q.y())) {
                outside[i] = true;
                todo.push_back(q);
            }
        }
    }
    std::vector<bool> cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int fx = 1 + int((c + 0.5) * box.width() / columns);
            const int fy = 1 + int((r + 0.5) * box.height() / rows);
            cells.push_back(!outside[std::size_t(fy) * w + fx]);
        }
    return cells;
}

inline std::vector<bool> flippedTopToBottom(const std::vector<bool>& cells, int columns, int rows) {
    std::vector<bool> out(cells.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            out[std::size_t(r) * columns + c] = cells[std::size_t(rows - 1 - r) * columns + c];
    return out;
}
inline std::vector<bool> flippedLeftToRight(const std::vector<bool>& cells, int columns, int rows) {
    std::vector<bool> out(cells.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            out[std::size_t(r) * columns + c] = cells[std::size_t(r) * columns + (columns - 1 - c)];
    return out;
}
inline int differing(const std::vector<bool>& a, const std::vector<bool>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// Where a box lies from an origin, in sizes of the box itself: the same for two pictures of one drawing at any
// scale, and of the other sign when one of them faces the other way.
inline QPointF placeFromOrigin(const QRect& box, QPoint origin) {
    const QPointF centre = QRectF(box).center();
    return QPointF((centre.x() - origin.x()) / box.width(), (centre.y() - origin.y()) / box.height());
}

} // namespace CutPicture
