#pragma once
// The nest's operations: reading HP-GL into templates, overlap, border and length checks, edit mode. The nest's
// properties (geometry/PLTState.h) are module properties used on the main thread only; the canvas, the nesting
// panel and the main window read and write them directly.
#include "geometry/PLTState.h"

#include <QString>

namespace PLTUtilities {

// What opening the nesting panel does to the nest: the shared empty template and group exist from then on,
// the drawing scale is 100 units per pixel and the zoom 1.
void NestPanelOpened();
// The film-width field's handlers: a changed value over 120 inches becomes "120"; the whole inches of the
// field set WidthBoundary. Returns the text the field should show.
QString FilmWidthText(const QString& text, bool changed);

// Reads HP-GL template text (or a nest job, or HP-GL as other programs write it) into templates: every "PU"
// begins a stroke, which runs from where the pen goes down through every pair of the PD and PA moves that
// follow; the text before the first "PU" is a header and gives no points; strokes of fewer than three points
// are dropped; coordinates are truncated toward zero. Relative moves, arcs, curves, labels and coordinates
// under user scaling or rotation are not read: a cut in progress ends at them. With combine, templates lying wholly
// inside another are merged into it. Text without any stroke gives EmptyTemplateGroup. Outside input: any text reads
// without error.
std::shared_ptr<TemplateGroup> ReadPLTData(const QString& data, bool combine);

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
