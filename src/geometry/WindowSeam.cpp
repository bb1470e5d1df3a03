#include "geometry/WindowSeam.h"

#include "platform/ModuleState.h"
#include "platform/Text.h"
#include "geometry/PLTState.h"

#include <cmath>

namespace PLTUtilities {
namespace {
WindowSeam g_seam;
QString g_filmLengthText = QStringLiteral("60");

const bool registered = (ModuleState::registerReset([] {
                             g_seam = WindowSeam();
                             g_filmLengthText = QStringLiteral("60");
                         }),
                         true);

QImage plainPicture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Whole points, and the share of them that fits the pixel budget.
bool pictureSize(double w, double h, int& pw, int& ph, double& density) {
    if (!(w >= 1.0) || !(h >= 1.0)) // also rejects NaN
        return false;
    const double wp = std::ceil(std::min(w, 1e12));
    const double hp = std::ceil(std::min(h, 1e12));
    double f = 1.0;
    f = std::min(f, MaxPictureSide / wp);
    f = std::min(f, MaxPictureSide / hp);
    f = std::min(f, std::sqrt(double(MaxPicturePixels) / (wp * hp)));
    pw = std::max(1, static_cast<int>(std::floor(wp * f)));
    ph = std::max(1, static_cast<int>(std::floor(hp * f)));
    density = f < 1.0 ? pw / wp : 1.0;
    return true;
}

QImage scaledDown(QImage img, double density) {
    if (density < 1.0 && !img.isNull())
        img.setDevicePixelRatio(img.devicePixelRatio() * density);
    return img;
}
} // namespace

WindowSeam& windowSeam() {
    return g_seam;
}
void setWindowSeam(WindowSeam seam) {
    g_seam = std::move(seam);
}
double DisplayDensity() {
    return g_seam.DisplayDensity ? g_seam.DisplayDensity() : 1.0;
}
QString FilmLengthText() {
    return g_filmLengthText;
}

QImage BlankPicture(double w, double h) {
    int pw = 0, ph = 0;
    double density = 1.0;
    if (!pictureSize(w, h, pw, ph, density))
        return QImage();
    QImage img = g_seam.BitmapForCaching ? g_seam.BitmapForCaching(pw, ph) : plainPicture(pw, ph);
    // The window's own density multiplies the pixels again; hold that to the budget as well.
    const qint64 pixels = qint64(img.width()) * img.height();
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

void SetFilmLengthText(const QString& text) {
    if (g_seam.SetFilmLengthText) {
        g_seam.SetFilmLengthText(text);
        return;
    }
    g_filmLengthText = text;
    LengthBoundary = Text::val(text) * UnitM;
}

void RefreshCutButton() {
    if (g_seam.RefreshCutButton)
        g_seam.RefreshCutButton();
}

} // namespace PLTUtilities
