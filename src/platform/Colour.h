#pragma once
#include <QColor>

namespace Colour {
// Colours are given as &hRRGGBB with an alpha where 0 is opaque and 255 fully transparent; Qt's alpha is the
// opposite.
inline QColor fromSpec(quint32 rgb, int specAlpha = 0) {
    QColor c(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
    c.setAlpha(255 - qBound(0, specAlpha, 255));
    return c;
}
} // namespace Colour
