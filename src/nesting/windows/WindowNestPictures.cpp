// The picture a library row carries while it is dragged, and the panel's picture scaler.
#include "nesting/windows/WindowNest.h"

#include "geometry/TemplateGroup.h"
#include "templates/PLTUtilities.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <vector>

QImage WindowNest::PopulateDragPicture(Listbox& l, int row, int) const {
    const QString data = l.CellValueAt(row, 4);
    if (data.isEmpty())
        return QImage();
    // Its templates where the nest would place them, at the nest's drawing scale.
    return PLTUtilities::ReadPLTData(data, true)->CreateDragPicture(QColor(0, 0, 0, 100));
}

namespace {

// Where an axis takes its two samples: target index i reads source positions i * step - offset and that plus
// span, each toward zero and held inside the source.
struct Axis {
    double step, offset, span;
    int last;

    Axis(int source, int target) : step(double(source) / double(target)), last(source - 1) {
        const double ratio = double(target) / double(source);
        if (ratio > 0.5) {
            offset = 0.45;
            span = 0.5;
        } else if (ratio == 0.5) {
            offset = 0.0;
            span = 1.0;
        } else {
            offset = 0.75;
            span = 2.0;
        }
    }
    int sample(double position) const { return std::clamp(int(std::trunc(position)), 0, last); }
};

} // namespace

QImage WindowNest::ScalePicture(const QImage& picture, int width, int height) {
    // A picture of no pixels has nothing to sample, and one of no pixels is no picture.
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1 || width < 1 || height < 1)
        return QImage();
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage target(width, height, QImage::Format_ARGB32);
    if (source.isNull() || target.isNull())
        return QImage();
    const Axis ax(source.width(), width);
    const Axis ay(source.height(), height);
    // The source columns once for all rows.
    std::vector<std::pair<int, int>> columns(static_cast<std::size_t>(width));
    for (int k = 0; k < width; ++k) {
        const double px = k * ax.step - ax.offset;
        columns[std::size_t(k)] = {ax.sample(px), ax.sample(px + ax.span)};
    }
    for (int j = 0; j < height; ++j) {
        const double py = j * ay.step - ay.offset;
        const auto* row0 = reinterpret_cast<const QRgb*>(source.constScanLine(ay.sample(py)));
        const auto* row1 = reinterpret_cast<const QRgb*>(source.constScanLine(ay.sample(py + ay.span)));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(j));
        for (int k = 0; k < width; ++k) {
            const auto [x0, x1] = columns[std::size_t(k)];
            const QRgb a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
            const auto mean = [](int p, int q, int r, int s) { return int(std::trunc((p + q + r + s) * 0.25)); };
            // Opaque whatever the source's alpha: the colour tables' alpha 0 (opaque) is Qt's 255.
            out[k] = qRgb(mean(qRed(a), qRed(b), qRed(c), qRed(d)), mean(qGreen(a), qGreen(b), qGreen(c), qGreen(d)),
                          mean(qBlue(a), qBlue(b), qBlue(c), qBlue(d)));
        }
    }
    return target;
}
