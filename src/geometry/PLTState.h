#pragma once
// The properties of module PLTUtilities: the placed templates, the pieces of a template under edit, the current
// vehicle's template library, the film's size and margins, and the nesting canvas's drawing scale, zoom and
// scroll. They are made of the geometry's own types and the geometry draws against them, so they live here;
// the operations on the nest (templates/PLTUtilities.h) build on them. Main thread only.
#include "geometry/LBdata.h"
#include "geometry/RefArray.h"
#include "geometry/Template.h"

#include <QString>

class TemplateGroup;

namespace PLTUtilities {

inline RefArray<TemplateRef> PLTO;  // placed templates, in drawing order
inline RefArray<TemplateRef> PLTOC; // pieces of the template under edit; non-empty means edit mode
inline RefArray<LBdataRef> LBD;     // the current vehicle's library rows
inline double DrawingScale = 0;     // plotter units per canvas pixel at zoom 1
inline int Zoom = 1;
inline constexpr qint64 UnitM = 1016;           // plotter units per inch
inline constexpr qint64 PinchRollerWidth = 508; // kept free at the film's far edge across
inline qint64 WidthBoundary = 0;                // film width in whole inches * UnitM - PinchRollerWidth
inline double LengthBoundary = 0;               // film length, plotter units
inline constexpr qint64 DScale = 100;           // tick multiplier of the length ruler
inline int mXScroll = 0;
inline int mYScroll = 0;
inline bool Nesting = false;
inline QString nsetting; // "on" or "off"; empty counts as "off"
inline TemplateRef EmptyTemplate;
inline std::shared_ptr<TemplateGroup> EmptyTemplateGroup;
inline QString DropData; // HP-GL text of the library row being dragged

// No template may reach further across the film than this (120 inches, the widest film accepted).
inline constexpr qint64 MaxFilmWidth = 121920;
inline constexpr int MaxFilmWidthInches = 120;

// Every property back to its initial value.
void resetState();

} // namespace PLTUtilities
