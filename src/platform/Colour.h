#pragma once
#include <QColor>

namespace Colour {
// Our colour tables write &hRRGGBB with an alpha where 0 is opaque and 255 fully transparent; Qt's alpha runs
// the other way.
inline QColor fromRgb(quint32 rgb, int alpha = 0) {
    QColor c(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
    c.setAlpha(255 - qBound(0, alpha, 255));
    return c;
}
} // namespace Colour
