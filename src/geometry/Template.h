#pragma once
// One nestable cut piece: its cut paths (as a rule the outer contour first, then the cuts inside it), its box
// on the film, its library identity, a cached picture and three state flags.
//
// Templates are values: every move, transform and flag setter returns a new Template and the holder replaces
// its element with it. Only the drawing operations change a template in place (Pic and NeedsOutline).
//
// Position model: the box (Left, Top, Width, Height) is the box of one path, the outer path the constructor
// picks. Left - PriorLeft and Top - PriorTop form a pending move: shown by the box and the picture but not yet
// applied to the paths. AdjustPosition and KeyMove grow it, UpdatePosition commits it. Everything that reads
// vertices sees the paths where they are.
#include "geometry/CutPath.h"
#include "geometry/RefArray.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class Group2D;
class Template;
using TemplateRef = std::shared_ptr<Template>;

class Template {
public:
    explicit Template(RefArray<CutPath> cuts = RefArray<CutPath>());
    static TemplateRef Create(RefArray<CutPath> cuts = RefArray<CutPath>()) {
        return std::make_shared<Template>(std::move(cuts));
    }

    RefArray<CutPath> Cuts;
    QString Description;
    bool Editing = false;
    qint64 Height = 0;
    qint64 Left = 0;
    bool NeedsOutline = false;
    bool Overlapped = false;
    QString Path;
    // The ranking text OverlapbyVectorPoint last left for each of this template's vertices ("distance|x|y"), in
    // the order of Cuts and their points; empty until then. Kept here, not in the vertices: they are stored by
    // the million and stay plain coordinates.
    mutable QStringList pD;
    QImage Pic; // null until drawn; origin at (Left, Top), one point per drawing-scale units
    qint64 PriorLeft = 0;
    qint64 PriorTop = 0;
    bool Selected = false;
    qint64 Top = 0;
    qint64 Width = 0;

    // Copies and flag setters (shallow: the paths are shared).
    TemplateRef Copy() const;
    TemplateRef AdjustPosition(qint64 dx, qint64 dy) const;
    // Arrow-key nudge by 15 units, or 60 with Shift held; any other key gives an unchanged copy.
    TemplateRef KeyMove(const QString& key) const;
    TemplateRef OverlapTemplate(bool b) const;
    TemplateRef SelectEditing(bool b) const;
    TemplateRef SelectTemplate(bool b) const;

    // Transforms: new paths, committed box; the pending move is not carried over.
    TemplateRef Translate(const CutPoint& d) const;
    TemplateRef Rotate(double angle, const CutPoint& center) const;
    TemplateRef Scale(double f) const;
    TemplateRef UpdatePosition() const;
    TemplateRef Combine(const TemplateRef& t) const;

    bool Contains(const CutPoint& pt) const;
    bool Contains(const TemplateRef& t) const;
    // True when the template reaches past the film's origin edges (by its box or by any vertex).
    bool BoundaryCheck() const;
    std::vector<CutPoint> Points() const;
    std::vector<CutLine> Lines(qint64 x1, qint64 y1, qint64 x2, qint64 y2) const;
    QString ToPLT() const;

    // Drawing. Pictures have their origin at (Left, Top); the outline operations and NewPic work at
    // PLTUtilities::DrawingScale plotter units per point and do nothing while it is not positive.
    //
    // The state colour of the outline: editing greens win over overlap reds; black otherwise.
    QColor OutLineColor() const;
    // Vector figures in plotter units: the first path filled translucent black, every further one white.
    std::shared_ptr<Group2D> CreateFigure2D() const;
    // Full resolution, one point per plotter unit; each path filled and stroked on its own.
    void Draw();
    // Reduced by scale plotter units per point; all paths filled once as one shape, then stroked.
    void Draw(double scale);
    // Strokes the state outline when a flag calls for it; a second call in a row draws nothing.
    void HasOutline();
    // A copy with a blank picture at the drawing scale.
    TemplateRef NewPic() const;
    void Outline();
    void Outline(const QColor& c);

    // Overlap tests. Boxes apart (strictly) answer False at once: for Overlapping the boxes of all paths (a path may
    // reach out of the template's box), for OverlappingPoint the templates' boxes. A template without any vertex never
    // overlaps.
    //
    // True when pt lies nearer to the centre of t's box than the two vertices of t nearest to pt. Leaves each
    // vertex's ranking key in t's pD.
    bool OverlapbyVectorPoint(const TemplateRef& t, const CutPoint& pt) const;
    // The vector test the nest uses: an edge of one crosses an edge of the other (among the edges near the
    // other's box), or one holds the other's first vertex; and, decided exactly on the integer coordinates,
    // whenever the two insides share any area, an outline of one crosses or runs through the inside of the other,
    // or an outline lies inside the other template. The inside is what the paths that come back to their start
    // enclose (each by the parity of its crossings, the template's paths together). Copies on top of each other,
    // however their outlines are drawn, and one inside the other along its edges, overlap. Outlines that only
    // touch (at points, or along edges, with their insides apart) keep the edge test's answer; a first vertex that
    // lies in the other's inside (decided exactly, not on its outline) overlaps. An outline that
    // encloses no area (a cut there and back) has no inside: two on each other do not overlap, one running
    // through another template's inside does.
    bool Overlapping(const TemplateRef& t) const;
    // The raster test: a vertex of this template falls on a pixel painted by t's picture, both placed on a
    // scratch picture the size of the canvas (canvas pixels at about DrawingScale units each).
    bool OverlappingPoint(const TemplateRef& t, const QSize& canvas) const;

private:
    TemplateRef fromPaths(std::vector<CutPath> paths) const;

    // What the last plain Draw(scale) drew, so that an unchanged template is not drawn again.
    struct DrawnState {
        double scale = 0;
        double density = 1; // of the window the picture was made for
        qint64 left = 0, top = 0, width = 0, height = 0;
        RefArray<CutPath> cuts;
        qint64 picKey = 0;
    };
    std::shared_ptr<DrawnState> m_drawn;
};
