#pragma once
// The nest's properties (module PLTUtilities): the placed templates, the pieces of a template under edit, the
// film's size and margins, the nesting canvas's zoom and scroll, the nesting switch and the dragged library row.
// The drawing scale lives with the geometry (geometry/DrawingScale.h), which draws at it; the shared empty group
// with the HP-GL reader and the library rows with the library (templates/). Windows reach all of it through
// Nesting::Nest (nesting/Nest.h), never here. Main thread only.
#include "geometry/DrawingScale.h"
#include "geometry/RefArray.h"
#include "geometry/Template.h"
#include "templates/PLTUtilities.h"
#include "templates/TemplateLibrary.h"

#include <QString>

namespace PLTUtilities {

inline RefArray<TemplateRef> PLTO;  // placed templates, in drawing order
inline RefArray<TemplateRef> PLTOC; // pieces of the template under edit; non-empty means edit mode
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
inline QString DropData; // HP-GL text of the library row being dragged

// No template may reach further across the film than this (120 inches, the widest film accepted).
inline constexpr qint64 MaxFilmWidth = 121920;
inline constexpr int MaxFilmWidthInches = 120;

// Every property back to its initial value.
void resetState();

// What opening the nesting panel does to the nest: the shared empty template and group exist from then on,
// the drawing scale is 100 units per pixel and the zoom 1.
void NestPanelOpened();
// The film-width field's handlers: a changed value over 120 inches becomes "120"; the whole inches of the
// field set WidthBoundary. Returns the text the field should show.
QString FilmWidthText(const QString& text, bool changed);

// The film-length field: the main window's when it exists (WindowMainHost); without one the nest keeps the
// text ("60" at start) and sets LengthBoundary from it as the field would.
QString FilmLengthText();
void SetFilmLengthText(const QString& text);
// What the film-length field's text sets: the film length, its inches in plotter units.
void FilmLengthEntered(const QString& text);
// Repaints the main window's nest Cut button, when there is one.
void RefreshCutButton();

// Overlap marks after a change of the nest: the selected templates are tested against every placed template,
// the marked ones against each other; templates reaching into the far margin are marked too. PLTO comes back
// in the order selected, marked, rest, every template redrawn (the first two lists with their outlines).
void DetectOverlap();
// The list's templates, in order, each marked when it overlaps another member or crosses the film's top or
// left edge.
RefArray<TemplateRef> MutualOverlapping(const RefArray<TemplateRef>& list);

// Edit mode: the template split into one piece per path (PLTOC), and the pieces joined again by containment
// into PLTO.
void EditTemplate(const TemplateRef& t);
void SaveTemplate();

// Whether an arrangement may be accepted: nothing at negative coordinates, nothing beyond 120 inches across.
// Outside edit mode the film length follows the arrangement's right-most edge.
bool BorderCheck(const RefArray<TemplateRef>& list);
// Sets the film length (plotter units) and shows it in inches, rounded up to a tenth, in the film-length field.
void CheckLength(double length);
// EmptyTemplate with its box set to the box around the list.
TemplateRef MaxDimensions(const RefArray<TemplateRef>& list);

} // namespace PLTUtilities
