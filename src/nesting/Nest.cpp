/*
 * Reads and changes the nest through state kept in PLTUtilities; the Nest object has no data
 * members, and the one thing held here is the pointer to the registered view. Editing operations
 * build a new array, store it with setPlaced or setPieces, and only then fit the film or mark
 * overlaps, because those steps read the stored arrays. Moves stay pending on a template until
 * commitPendingMoves rewrites the placed array, which detectOverlap does first. The view is told
 * last, so it repaints from finished state.
 */
#include "nesting/Nest.h"

#include "cutter/CutterUtilities.h"
#include "data/Module1.h"
#include "geometry/TemplateGroup.h"
#include "nesting/NestState.h"
#include "platform/ModuleState.h"

namespace Nesting {

// The header repeats these values so that its users need not include NestState.h; the build stops
// if the two sets drift apart.
static_assert(Nest::kUnitsPerInch == PLTUtilities::UnitM);
static_assert(Nest::kPinchRollerWidth == PLTUtilities::PinchRollerWidth);
static_assert(Nest::kMaxFilmWidth == PLTUtilities::MaxFilmWidth);

namespace {
NestView* g_view = nullptr;
// The comma expression gives the registration a value, so it runs as this constant is initialised;
// a module reset then drops the view pointer.
const bool registered = (ModuleState::registerReset([] { g_view = nullptr; }), true);

// The film a nest starts on, and goes back to once it is empty: 60 inches.
constexpr double kStartLength = 60.0 * double(Nest::kUnitsPerInch);

// A move is pending while the box position differs from the prior one: Left 1500 with PriorLeft
// 1000 is a move of 500 units still to be applied.
bool pendingMove(const Template& t) {
    return t.Left != t.PriorLeft || t.Top != t.PriorTop;
}

// Pending moves applied, the flags and pictures as they were drawn.
RefArray<TemplateRef> committed(const RefArray<TemplateRef>& list) {
    bool any = false;
    for (const TemplateRef& t : list)
        any = any || (t && pendingMove(*t));
    // With nothing to move the same template objects go back, so no picture is redrawn.
    if (!any)
        return list;
    RefArray<TemplateRef> out;
    for (const TemplateRef& t : list) {
        // Null entries and unmoved templates keep their place, so the drawing order survives.
        if (!t || !pendingMove(*t)) {
            out.append(t);
            continue;
        }
        TemplateRef moved = t->UpdatePosition();
        // Set on the template UpdatePosition returned, before it is drawn; the old object in the
        // list is not written to here.
        moved->Editing = t->Editing;
        moved->Draw(PLTUtilities::DrawingScale);
        moved->HasOutline();
        out.append(moved);
    }
    return out;
}
} // namespace

Nest& Nest::instance() {
    static Nest nest;
    return nest;
}

const RefArray<TemplateRef>& Nest::placed() const {
    return PLTUtilities::PLTO;
}
void Nest::setPlaced(RefArray<TemplateRef> templates) {
    PLTUtilities::PLTO = std::move(templates);
}
const RefArray<TemplateRef>& Nest::pieces() const {
    return PLTUtilities::PLTOC;
}
void Nest::setPieces(RefArray<TemplateRef> pieces) {
    PLTUtilities::PLTOC = std::move(pieces);
}
// No separate flag exists: storing an empty piece array ends edit mode, and nothing is joined back
// by that.
bool Nest::editing() const {
    return !PLTUtilities::PLTOC.empty();
}
bool Nest::empty() const {
    return PLTUtilities::PLTO.empty() && PLTUtilities::PLTOC.empty();
}
void Nest::clear() {
    PLTUtilities::PLTO.clear();
    PLTUtilities::PLTOC.clear();
}

void Nest::clearAll() {
    clear();
    Module1::BottomBannerText.clear();
    resetView();
    if (g_view)
        g_view->footerBannerChanged();
}

void Nest::resetView() {
    // The bars go first: their handlers move the offsets back by what the bars moved, at the zoom that drew them.
    if (g_view)
        g_view->scrollBarsReset();
    setZoom(1);
    // The field takes inches while checkLength takes plotter units: 60 x 1016 = 60960.
    setFilmLengthText(QStringLiteral("60"));
    checkLength(kStartLength);
    // The bars' extents follow the zoom and film now in force.
    if (g_view)
        g_view->refreshWindow();
}

namespace {
// After a deletion: the banner's old overlap warning goes, the overlaps are marked again and the footer shows it.
void overlapsMarkedAgain(Nest& nest) {
    // The text is cleared before the check, since clearing it afterwards would also wipe a warning
    // the new check had just written.
    Module1::BottomBannerText.clear();
    nest.detectOverlap();
    if (g_view)
        g_view->footerBannerChanged();
}
} // namespace

void Nest::deleteSelected() {
    RefArray<TemplateRef> kept;
    if (editing()) {
        for (const TemplateRef& piece : pieces())
            if (!piece->Selected)
                kept.append(piece);
        // If every piece was selected, this leaves none and edit mode is over; the placed
        // templates are not touched in this branch.
        setPieces(kept);
    } else {
        for (const TemplateRef& t : placed())
            if (!t->Selected)
                kept.append(t);
        setPlaced(kept);
        if (placed().empty())
            resetView();
    }
    overlapsMarkedAgain(*this);
}

void Nest::deleteSelectedAt(const std::optional<CutPoint>& point) {
    // Every template containing the point goes, not just the topmost, so a click where two overlap
    // takes both. Without a point the selection alone decides.
    const auto goes = [&](const TemplateRef& t) { return t->Selected || (point && t->Contains(*point)); };
    RefArray<TemplateRef> kept;
    if (editing()) {
        const RefArray<TemplateRef>& all = pieces();
        // The index is needed to spare piece 0: with pieces 0 and 2 selected and no point given, 0
        // and 1 remain. Edit mode therefore continues after this deletion.
        for (std::size_t i = 0; i < all.size(); ++i)
            if (i == 0 || !goes(all[i]))
                kept.append(all[i]);
        setPieces(kept);
        return;
    }
    for (const TemplateRef& t : placed())
        if (!goes(t))
            kept.append(t);
    setPlaced(kept);
    const TemplateRef box = maxDimensions(placed());
    // The right edge becomes the film length: Left 1000 and Width 5000 give 6000 units. For an
    // emptied nest resetView then puts the starting length in its place.
    checkLength(double(box->Left + box->Width));
    if (placed().empty())
        resetView();
    overlapsMarkedAgain(*this);
}
std::shared_ptr<TemplateGroup> Nest::emptyGroup() const {
    return PLTUtilities::EmptyTemplateGroup;
}
QString Nest::dropData() const {
    return PLTUtilities::DropData;
}
void Nest::setDropData(const QString& text) {
    PLTUtilities::DropData = text;
}
std::shared_ptr<TemplateGroup> Nest::readDropData() {
    CutterUtilities::pltData = PLTUtilities::DropData;
    auto group = PLTUtilities::ReadPLTData(CutterUtilities::pltData, true);
    // Before the panel first opened the reader has no shared empty group to answer.
    return group ? group : TemplateGroup::Create();
}

double Nest::drawingScale() const {
    return PLTUtilities::DrawingScale;
}
int Nest::zoom() const {
    return PLTUtilities::Zoom;
}
void Nest::setZoom(int zoom) {
    PLTUtilities::Zoom = zoom;
}
int Nest::scrollX() const {
    return PLTUtilities::mXScroll;
}
int Nest::scrollY() const {
    return PLTUtilities::mYScroll;
}
void Nest::setScroll(int x, int y) {
    PLTUtilities::mXScroll = x;
    PLTUtilities::mYScroll = y;
}

// At scale 100 and scroll -20, canvas x 30 gives (30 + 20) x 100 = 5000 units. Widening to 64 bits
// before subtracting keeps extreme coordinates from overflowing an int.
std::optional<CutPoint> Nest::plotterPoint(int x, int y) const {
    const double scale = PLTUtilities::DrawingScale;
    if (!(scale > 0))
        return std::nullopt;
    // The difference in whole points, the product truncated toward zero.
    const qint64 dx = qint64(x) - PLTUtilities::mXScroll;
    const qint64 dy = qint64(y) - PLTUtilities::mYScroll;
    return CutPoint(CutPoint::truncUnits(double(dx) * scale), CutPoint::truncUnits(double(dy) * scale));
}

// The reverse of plotterPoint, with fractions kept: 5000 units at scale 100 and scroll -20 give
// 30. The scale test also prevents a division by zero.
QPointF Nest::canvasPoint(double x, double y) const {
    const double scale = PLTUtilities::DrawingScale;
    if (!(scale > 0))
        return QPointF();
    return QPointF(x / scale + PLTUtilities::mXScroll, y / scale + PLTUtilities::mYScroll);
}

qint64 Nest::widthBoundary() const {
    return PLTUtilities::WidthBoundary;
}
double Nest::lengthBoundary() const {
    return PLTUtilities::LengthBoundary;
}
QString Nest::filmWidthEntered(const QString& text, bool changed) {
    return PLTUtilities::FilmWidthText(text, changed);
}

void Nest::panelOpened() {
    PLTUtilities::NestPanelOpened();
}
void Nest::setView(NestView* view) {
    g_view = view;
}
// The comparison matters when a new view registers before the old one goes: the old one's late
// call must not disconnect its successor.
void Nest::clearView(NestView* view) {
    if (g_view == view)
        g_view = nullptr;
}

bool Nest::nesting() const {
    return PLTUtilities::Nesting;
}
void Nest::setNesting(bool on) {
    PLTUtilities::Nesting = on;
}
QString Nest::setting() const {
    return PLTUtilities::nsetting;
}
// The text and the nesting flag are stored separately; setting one here does not change the other,
// so callers must keep them in step.
void Nest::setSetting(const QString& setting) {
    PLTUtilities::nsetting = setting;
}

// Only the stored rows go; a list showing them must be emptied by the caller, as
// WindowMain::emptyLibrary does.
void Nest::clearLibrary() {
    PLTUtilities::LBD.clear();
}

void Nest::detectOverlap() {
    // This can replace template objects in the placed array, so a TemplateRef taken before the
    // call may no longer be the one on the nest.
    commitPendingMoves();
    PLTUtilities::DetectOverlap();
}
bool Nest::borderCheck(const RefArray<TemplateRef>& templates) {
    return PLTUtilities::BorderCheck(templates);
}
void Nest::checkLength(double length) {
    PLTUtilities::CheckLength(length);
}
void Nest::filmLengthEntered(const QString& text) {
    PLTUtilities::FilmLengthEntered(text);
}
QString Nest::filmLengthText() const {
    return PLTUtilities::FilmLengthText();
}
void Nest::setFilmLengthText(const QString& text) {
    PLTUtilities::SetFilmLengthText(text);
}
void Nest::editTemplate(const TemplateRef& t) {
    // A null template is passed on without being read. The moved template goes only to the editor;
    // the placed array is not updated by this line.
    PLTUtilities::EditTemplate(t && pendingMove(*t) ? t->UpdatePosition() : t);
}
void Nest::saveTemplate() {
    PLTUtilities::SaveTemplate();
}
TemplateRef Nest::maxDimensions(const RefArray<TemplateRef>& templates) {
    return PLTUtilities::MaxDimensions(templates);
}
void Nest::commitPendingMoves() {
    PLTUtilities::PLTO = committed(PLTUtilities::PLTO);
}

void Nest::placeAsSelection(const RefArray<TemplateRef>& added) {
    const double scale = drawingScale();
    RefArray<TemplateRef> out;
    for (const TemplateRef& t : placed()) {
        // The placed templates are replaced by what SelectTemplate returns, whereas the added ones
        // below are changed in place, so callers should hand over objects not used elsewhere.
        TemplateRef plain = t->SelectTemplate(false);
        plain->Draw(scale);
        out.append(plain);
    }
    for (const TemplateRef& t : added) {
        t->Selected = true;
        t->Draw(scale);
        t->HasOutline();
        out.append(t);
    }
    setPlaced(out);
    // Grouping the stored array yields one box around old and new templates together, whose right
    // edge sets the film length.
    const auto all = TemplateGroup::Create(placed());
    checkLength(double(all->Left + all->Width));
    detectOverlap();
}

} // namespace Nesting
