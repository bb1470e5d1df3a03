#pragma once
// What the nest code needs of the main window, through the seams (platform/Seams.h: bitmapForCaching,
// displayDensity, setFilmLengthText, refreshCutButton) so that the geometry and the nest checks work (and are tested)
// without one. The main window sets its own when it is created; until then the defaults below stand in: an ARGB32
// premultiplied picture at density 1, density 1; the film-length text kept here (FilmLengthText()) with LengthBoundary
// set from it as the field would; no cut button to refresh.
#include <QImage>
#include <QString>

namespace PLTUtilities {

// The film-length text the default seam keeps ("60" at start).
QString FilmLengthText();
// Through the seam: the window's display density, the film-length field's text, and the cut button's refresh.
double DisplayDensity();
void SetFilmLengthText(const QString& text);
void RefreshCutButton();

// The most pixels a cached picture may hold, and the longest side: pictures asked for beyond that (a nest
// drawn at full resolution, a far-out scale) are made at a lower density instead of taking gigabytes.
inline constexpr qint64 MaxPicturePixels = 16 * 1024 * 1024;
inline constexpr int MaxPictureSide = 32767;

// A blank picture of w × h points from the main window (rounded up to whole points). Below one point on
// either side, or for a size that is not a number, the result is a null image, which paints as nothing.
QImage BlankPicture(double w, double h);
// The same for a scratch picture that does not belong to a window (density 1).
QImage NewPicture(double w, double h);

} // namespace PLTUtilities
