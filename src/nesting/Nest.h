#pragma once
// The nest as the windows see it: the one door through which the nesting canvas, the nesting panel, the nest cut
// and the main window read and change the nest, as the cut list has Cutting::CutQueueView. Behind it lie the
// module properties and operations of PLTUtilities (nesting/NestState.h), which keep the names other code and the
// tests use; the windows include this header only.
//
// Everything here is on the main thread. The arrays are values: a handler builds a new array and hands it back
// with setPlaced or setPieces; templates are never changed in place except by drawing.
#include "geometry/CutPoint.h"
#include "geometry/RefArray.h"
#include "geometry/Template.h"

#include <QPointF>
#include <QString>
#include <memory>
#include <optional>

class TemplateGroup;

namespace Nesting {

// What the nest's own operations need of the windows that show it: the nesting panel registers itself while it
// lives (Nest::setView). Without one (logic tests, before the panel is built) they change the nest alone.
class NestView {
public:
    virtual ~NestView() = default;
    // Both scroll bars back to 0, horizontal first; their change handlers bring the offsets back.
    virtual void scrollBarsReset() = 0;
    // The footer banner's text (Module1::BottomBannerText) may have changed: repaint the banner.
    virtual void footerBannerChanged() = 0;
    // The nest, the film or the view changed as a whole: the bars follow the layout and every part of the
    // window repaints now.
    virtual void refreshWindow() = 0;
};

class Nest {
public:
    // The program's nest.
    static Nest& instance();

    // Plotter units per inch, and the strip kept free at the film's far edge for the pinch roller.
    static constexpr qint64 kUnitsPerInch = 1016;
    static constexpr qint64 kPinchRollerWidth = 508;
    // No template may reach further across the film than this (120 inches, the widest film).
    static constexpr qint64 kMaxFilmWidth = 121920;

    // --- Contents ---
    // The placed templates in drawing order (the last one is on top).
    const RefArray<TemplateRef>& placed() const;
    void setPlaced(RefArray<TemplateRef> templates);
    // Places templates on the nest as its only selection (a drop, a double-click in the library): everything
    // placed before is deselected and drawn plain, the new ones come on top, selected and outlined; then the
    // film is refitted to the nest's right edge and the overlaps are marked again.
    void placeAsSelection(const RefArray<TemplateRef>& added);
    // The pieces of the template under edit; edit mode while there are any (the first is the template's outer
    // piece).
    const RefArray<TemplateRef>& pieces() const;
    void setPieces(RefArray<TemplateRef> pieces);
    bool editing() const;
    // Neither placed templates nor pieces.
    bool empty() const;
    // Takes every template and piece off the nest.
    void clear();
    // Clear All, the panel's Clear button, a change of film type: everything off the nest (a template under
    // edit goes with its pieces, nothing is joined back), the view reset, the footer banner emptied. Also on an
    // empty nest.
    void clearAll();
    // Once the nest is empty: scroll bars at 0, zoom 1, the film 60 inches long (its field showing it), the
    // window redrawn.
    void resetView();
    // Deleting the selection. The two ways differ as the commands do: the context menu acts at the point where
    // it was opened, so it also takes the template (or piece) under that point, always keeps the first piece
    // (the template under edit, which the point lies in), and refits the film to what remains; the Delete key
    // has no point, deletes exactly what is selected (the first piece too) and leaves the film's length alone
    // while templates remain. Outside edit mode both reset the view once the nest is empty, and empty the
    // footer banner and mark the overlaps again; in edit mode only the Delete key does the last two.
    void deleteSelected();
    void deleteSelectedAt(const std::optional<CutPoint>& point);
    // The shared group without templates: the idle moving group of the canvas.
    std::shared_ptr<TemplateGroup> emptyGroup() const;
    // The HP-GL text of the library row being dragged onto the nest.
    QString dropData() const;
    void setDropData(const QString& text);
    // A drop takes the dragged row's text as the job text (CutterUtilities::pltData, which it keeps after the
    // drop) and answers its templates, contained paths joined to their outer one: new, unselected, no picture.
    // The group may be the shared empty one: callers build new groups from it, never change it.
    std::shared_ptr<TemplateGroup> readDropData();

    // --- Drawing ---
    // Plotter units per canvas point; 0 until the nesting panel opens, and then nothing is drawn or hit.
    double drawingScale() const;
    int zoom() const;
    void setZoom(int zoom);
    // The canvas's scroll offsets, in canvas points (0 or negative).
    int scrollX() const;
    int scrollY() const;
    void setScroll(int x, int y);
    // The plotter point a canvas point stands for; none while the drawing scale is 0.
    std::optional<CutPoint> plotterPoint(int x, int y) const;
    // Where a plotter point is drawn on the canvas; the origin while the drawing scale is 0.
    QPointF canvasPoint(double x, double y) const;
    // The film: its usable width across (plotter units, the far margin not taken off) and its length.
    qint64 widthBoundary() const;
    double lengthBoundary() const;
    // What the film-width field's text sets: the usable width from its whole inches, a changed value over 120
    // inches held at 120. Returns the text the field should show.
    QString filmWidthEntered(const QString& text, bool changed);

    // --- The nesting panel ---
    // What opening the panel does: the shared empty template and group exist from then on, the drawing scale
    // is 100 units per pixel, the zoom 1.
    void panelOpened();
    // The windows showing the nest (not owned; null: none). clearView forgets it only when it is that one.
    void setView(NestView* view);
    void clearView(NestView* view);

    // --- The nesting switch ---
    bool nesting() const;
    void setNesting(bool on);
    // "on" or "off" as the toolbar keeps it; empty counts as "off".
    QString setting() const;
    void setSetting(const QString& setting);

    // --- The library list's rows ---
    void clearLibrary();

    // --- Checks and edit mode ---
    // Overlap marks after a change of the nest, pending moves committed first.
    void detectOverlap();
    // Whether an arrangement may replace the placed templates; outside edit mode the film length follows it.
    bool borderCheck(const RefArray<TemplateRef>& templates);
    // Sets the film length (plotter units) and shows it in the film-length field.
    void checkLength(double length);
    // What the film-length field's text sets: the film length.
    void filmLengthEntered(const QString& text);
    // The film-length field: the main window's (data/WindowMainHost.h), or the nest's own text without one.
    // Writing it sets the film length as typing would.
    QString filmLengthText() const;
    void setFilmLengthText(const QString& text);
    // Splits a template into its pieces (edit mode), its pending move committed first; joins them back.
    void editTemplate(const TemplateRef& t);
    void saveTemplate();
    // The box around the templates (a shared template, read at once).
    TemplateRef maxDimensions(const RefArray<TemplateRef>& templates);
    // Applies every pending move of the placed templates to their paths, before anything reads the paths (the
    // cut, Edit Template, the overlap marks). Templates without one stay the same objects.
    void commitPendingMoves();
};

} // namespace Nesting
