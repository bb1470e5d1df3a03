#pragma once
// The pictures the geometry draws templates into, made for the main window's screen through its host
// (data/WindowMainHost.h), so that the geometry works (and is tested) without one: until the window registers
// itself an ARGB32 premultiplied picture at density 1 stands in.
#include <QImage>
#include <QString>

namespace PLTUtilities {

// The main window's display density, 1 without one.
double DisplayDensity();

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
