#pragma once
// How the main window draws its pictures: icons fill their canvas, cell icons stand centred in their cell.
#include "platform/widgets/Control.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace WindowMainDrawing {

// The fill of a list's selected row.
inline const QColor kSelectedRow(201, 201, 201);

// The whole picture scaled into the square of that size at the canvas's corner.
inline void drawIcon(Graphics& g, const QImage& picture, int size) {
    if (picture.isNull())
        return;
    g->setRenderHint(QPainter::SmoothPixmapTransform);
    g->drawImage(QRect(0, 0, size, size), picture);
}

// A cell icon drawn 26 x 26, placed by its own size: half the difference to the cell's size, towards zero.
inline void drawCellIcon(Graphics& g, const QImage& picture) {
    if (picture.isNull())
        return;
    const QSize own = picture.deviceIndependentSize().toSize();
    g->setRenderHint(QPainter::SmoothPixmapTransform);
    g->drawImage(QRect((g.Width() - own.width()) / 2, (g.Height() - own.height()) / 2, 26, 26), picture);
}

// Text wrapped at the cell's width from x 0, its first line's baseline at `baseline`: both lists paint their
// descriptions so into their name column, which holds a blank.
inline void drawWrapped(Graphics& g, const QString& text, int baseline) {
    const int top = baseline - g->fontMetrics().ascent();
    g->drawText(QRect(0, top, g.Width(), g.Height() - top), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

} // namespace WindowMainDrawing
