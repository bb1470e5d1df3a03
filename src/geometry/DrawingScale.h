#pragma once
// The scale the nest is drawn at: plotter units per canvas point at zoom 1, 0 until the nesting panel opens.
// The nest owns it (nesting/NestState.h) but the geometry draws its pictures and outlines at it, so it lives
// with the geometry. Main thread only.

namespace PLTUtilities {

inline double DrawingScale = 0;

} // namespace PLTUtilities
