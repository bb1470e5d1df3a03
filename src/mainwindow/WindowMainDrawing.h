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

// A template's description, wrapped at the cell's width: both lists show it in their name column, which holds
// a blank.
inline void drawDescription(Graphics& g, const QString& description) {
    g->setPen(Qt::black);
    g->drawText(QRect(3, 0, g.Width() - 6, g.Height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                description);
}

} // namespace WindowMainDrawing
