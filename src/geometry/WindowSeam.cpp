/*
 * Turns a size in points into a transparent picture within a pixel budget. The size is first
 * fitted to the limits, then the host or a plain image supplies the pixels, and the density lost
 * in fitting goes into the device pixel ratio, so the picture still measures the requested points.
 */
#include "geometry/WindowSeam.h"

#include "data/WindowMainHost.h"
#include "geometry/DrawingScale.h"
#include "platform/ModuleState.h"

#include <cmath>

namespace PLTUtilities {
namespace {
// The comma expression registers the reset during static initialization.
const bool registered = (ModuleState::registerReset([] { DrawingScale = 0; }), true);

QImage plainPicture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Whole points, and the share of them that fits the pixel budget.
bool pictureSize(double w, double h, int& pw, int& ph, double& density) {
    if (!(w >= 1.0) || !(h >= 1.0)) // also rejects NaN
        return false;
    // The cap keeps an infinite size from making the products below NaN.
    const double wp = std::ceil(std::min(w, 1e12));
    const double hp = std::ceil(std::min(h, 1e12));
    double f = 1.0;
    f = std::min(f, MaxPictureSide / wp);
    f = std::min(f, MaxPictureSide / hp);
    // The root spreads the cut over both sides: 8192 × 8192 gives f = 0.5, so 4096 × 4096 at
    // density 0.5.
    f = std::min(f, std::sqrt(double(MaxPicturePixels) / (wp * hp)));
    pw = std::max(1, static_cast<int>(std::floor(wp * f)));
    ph = std::max(1, static_cast<int>(std::floor(hp * f)));
    density = f < 1.0 ? pw / wp : 1.0;
    return true;
}

QImage scaledDown(QImage img, double density) {
    // Multiplied, not set, because a host picture may already carry its window's density.
    if (density < 1.0 && !img.isNull())
        img.setDevicePixelRatio(img.devicePixelRatio() * density);
    return img;
}
} // namespace

double DisplayDensity() {
    WindowMainHost* host = WindowMainHost::current();
    return host ? host->displayDensity() : 1.0;
}

QImage BlankPicture(double w, double h) {
    int pw = 0, ph = 0;
    double density = 1.0;
    if (!pictureSize(w, h, pw, ph, density))
        return QImage();
    WindowMainHost* host = WindowMainHost::current();
    QImage img = host ? host->bitmapForCaching(pw, ph) : plainPicture(pw, ph);
    // The window's own density multiplies the pixels again; hold that to the budget as well.
    const qint64 pixels = qint64(img.width()) * img.height();
    // At window density 2, 4096 × 4096 would become 8192 × 8192.
    if (pixels > MaxPicturePixels || img.width() > MaxPictureSide || img.height() > MaxPictureSide) {
        img = plainPicture(pw, ph);
    }
    return scaledDown(img, density);
}

QImage NewPicture(double w, double h) {
    int pw = 0, ph = 0;
    double density = 1.0;
    if (!pictureSize(w, h, pw, ph, density))
        return QImage();
    return scaledDown(plainPicture(pw, ph), density);
}

} // namespace PLTUtilities
