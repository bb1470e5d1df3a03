#include "nesting/windows/DragCanvas.h"

#include "data/Module1.h"
#include "geometry/Keyboard.h"
#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"
#include "platform/Exceptions.h"
#include "platform/widgets/FormBuilder.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor kPinchRollerRed(206, 22, 32);

// A line of the scroll bars is this fraction of the view: with the desktop's usual three lines a notch, the
// wheel moves the nest by about a seventh of what shows, as it does a page in other views.
constexpr int kLinesPerView = 20;

// Pixels to whole units toward zero, as the nest measures every conversion.
qint64 truncated(double v) {
    return CutPoint::truncUnits(v);
}

const bool registered = (ControlFactory::registerKind(
                             QStringLiteral("DragCanvas"), [] { return new DragCanvas(Nesting::Nest::instance()); },
                             &DragCanvas::classProperties),
                         true);

} // namespace

DragCanvas::DragCanvas(Nesting::Nest& nest, DragCanvasHost* host, QWidget* parent)
    : Canvasbase(parent), nest_(nest), host_(host) {
    setObjectName(QStringLiteral("DragCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    keyUpTimer_ = new QTimer(this);
    keyUpTimer_->setSingleShot(true);
    keyUpTimer_->setInterval(kRepeatGraceMs);
    connect(keyUpTimer_, &QTimer::timeout, this, &DragCanvas::finishKeyRelease);
}

const ControlProperties& DragCanvas::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Canvasbase::classProperties();
        // Stored by the form, read by nothing: edit mode and the selection are the nest's own.
        t.add<DragCanvas>("Editing", [](DragCanvas&, const QVariant&) {});
        t.add<DragCanvas>("mLastX", [](DragCanvas& c, const QVariant& v) { c.mLastX = v.toLongLong(); });
        t.add<DragCanvas>("mLastY", [](DragCanvas& c, const QVariant& v) { c.mLastY = v.toLongLong(); });
        t.add<DragCanvas>("oX", [](DragCanvas& c, const QVariant& v) { c.oX = v.toLongLong(); });
        t.add<DragCanvas>("oY", [](DragCanvas& c, const QVariant& v) { c.oY = v.toLongLong(); });
        t.add<DragCanvas>("Selected", [](DragCanvas&, const QVariant&) {});
        return t;
    }();
    return table;
}

bool DragCanvas::KeyRotate() const {
    return Keyboard::AltKey();
}

// --- Small events ---

void DragCanvas::Event_Open() {
    AcceptPictureDrop();
}

void DragCanvas::Event_MouseEnter() {
    // The arrow keys act on the nest while the pointer is over it.
    setFocus(Qt::MouseFocusReason);
}

void DragCanvas::Event_MouseMove(int, int) {}

void DragCanvas::mousePressEvent(QMouseEvent* e) {
    // A key series still waiting on its release ends before the press.
    finishKeyRelease();
    // The contextual click is the right button here; the context-menu event follows it.
    contextualClick_ = e->button() == Qt::RightButton;
    Canvasbase::mousePressEvent(e);
    contextualClick_ = false;
}

void DragCanvas::resizeEvent(QResizeEvent* e) {
    Canvasbase::resizeEvent(e);
    AdjustScrollbars();
}

// --- Painting: copies of the templates' own pictures, over the film's lines ---

void DragCanvas::Event_Paint(Graphics& g, const QVector<QRect>&) {
    const double scale = nest_.drawingScale();
    // Before the panel opens there is no scale to draw at.
    if (!(scale > 0))
        return;
    QPainter& p = g.painter();
    const double xs = nest_.scrollX();
    const double ys = nest_.scrollY();
    const double k = nest_.zoom() / scale;
    const double length = (nest_.lengthBoundary() + double(Nesting::Nest::kUnitsPerInch)) * k;
    const double width = double(nest_.widthBoundary()) * k;
    const double margin = double(Nesting::Nest::kPinchRollerWidth) * k;

    p.setPen(Qt::black);
    p.drawLine(QPointF(0, ys), QPointF(xs + length, ys));                  // the film's top edge
    p.drawLine(QPointF(0, ys + width), QPointF(xs + length, ys + width));  // the usable width
    p.drawLine(QPointF(xs + length, 0), QPointF(xs + length, ys + width)); // an inch past the film's end
    p.setPen(kPinchRollerRed);
    p.drawLine(QPointF(0, ys + width - margin), QPointF(xs + length, ys + width - margin));

    if (nest_.empty())
        return;
    const auto drawAll = [&](const RefArray<TemplateRef>& list) {
        for (const TemplateRef& t : list)
            if (t && !t->Pic.isNull())
                p.drawImage(nest_.canvasPoint(double(t->Left), double(t->Top)), t->Pic);
    };
    drawAll(nest_.placed());
    if (mMoved)
        drawAll(mMoved->Templates);
    drawAll(nest_.pieces());
    if (!FocusPic.isNull())
        p.drawImage(QPointF(0, 0), FocusPic);
}

// --- Scroll bars ---

void DragCanvas::AdjustScrollbars() {
    const double scale = nest_.drawingScale();
    if (!(scale > 0))
        return;
    qint64 bottom = 0, right = 0;
    bool any = false;
    for (const TemplateRef& t : nest_.placed()) {
        if (!t)
            continue;
        bottom = any ? qMax(bottom, t->Top + t->Height) : t->Top + t->Height;
        right = any ? qMax(right, t->Left + t->Width) : t->Left + t->Width;
        any = true;
    }
    const int zoom = nest_.zoom();
    const auto bar = [&](qint64 layoutEdge, double film, int area) {
        const qint64 layout = truncated(double(layoutEdge) / scale * zoom);
        const qint64 filmExtent = truncated(film / scale * zoom);
        DragCanvasHost::ScrollBarState state;
        state.lineStep = std::max(1, area / kLinesPerView);
        state.shown = layout > area || filmExtent > area;
        if (state.shown)
            state.maximum =
                int(std::clamp<qint64>(qMax<qint64>(layout - area, filmExtent - area) + 25, 0, qint64(1) << 30));
        return state;
    };
    const DragCanvasHost::ScrollBarState vertical = bar(bottom, double(nest_.widthBoundary()), height());
    const DragCanvasHost::ScrollBarState horizontal = bar(right, nest_.lengthBoundary(), width());
    // A hidden bar stands at 0, and so does its offset: the nest is never drawn shifted with no bar to show it.
    const int xs = horizontal.shown ? nest_.scrollX() : 0;
    const int ys = vertical.shown ? nest_.scrollY() : 0;
    const bool offsetMoved = xs != nest_.scrollX() || ys != nest_.scrollY();
    if (vertical == vertical_ && horizontal == horizontal_ && !offsetMoved)
        return;
    nest_.setScroll(xs, ys);
    vertical_ = vertical;
    horizontal_ = horizontal;
    if (host_) {
        host_->scrollBarsChanged(vertical_, horizontal_);
        host_->rulersChanged();
    }
    Invalidate(true);
}

void DragCanvas::NestChanged() {
    changed();
}

void DragCanvas::changed() {
    AdjustScrollbars();
    Invalidate(true);
}

// --- Pressing ---

RefArray<TemplateRef> DragCanvas::rebuilt(const std::function<TemplateRef(const TemplateRef&)>& change) {
    // The nest is read afresh at every step and its templates held by value: ending edit mode appends to it in the
    // middle of a pass, and what it appends is carried over unchanged.
    RefArray<TemplateRef> out;
    for (std::size_t i = 0; i < nest_.placed().size(); ++i) {
        const TemplateRef t = nest_.placed()[i];
        if (!t)
            throw NilObjectException(QStringLiteral("The nest holds a missing template"));
        out.append(change(t));
    }
    return out;
}

TemplateRef DragCanvas::selectedCopy(const TemplateRef& t, bool selected) const {
    TemplateRef copy = t->SelectTemplate(selected);
    copy->Draw(nest_.drawingScale());
    if (selected)
        copy->HasOutline();
    return copy;
}

TemplateRef DragCanvas::hitAt(const RefArray<TemplateRef>& list, int x, int y, bool skipFirst) const {
    const std::optional<CutPoint> point = nest_.plotterPoint(x, y);
    if (!point)
        return nullptr;
    // No early exit: where templates overlap, the last one (drawn on top) is hit.
    TemplateRef hit;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TemplateRef t = list[i];
        if (!t)
            throw NilObjectException(QStringLiteral("The nest holds a missing template"));
        if (skipFirst && t == list[0])
            continue;
        if (t->Contains(*point))
            hit = t;
    }
    return hit;
}

std::shared_ptr<TemplateGroup> DragCanvas::selectionGroup() const {
    RefArray<TemplateRef> selected;
    for (const TemplateRef& t : nest_.placed())
        if (t->Selected)
            selected.append(t);
    return selected.empty() ? nullptr : TemplateGroup::Create(selected);
}

void DragCanvas::takeSelectionCentre() {
    const auto box = selectionGroup();
    const double scale = nest_.drawingScale();
    if (!box || !(scale > 0))
        return;
    // The centre of the selection's common box, in canvas pixels without the offsets.
    oX = truncated((double(box->Left) + double(box->Width) * 0.5) / scale);
    oY = truncated((double(box->Top) + double(box->Height) * 0.5) / scale);
}

bool DragCanvas::Event_MouseDown(int x, int y) {
    if (contextualClick_) {
        // The menu's commands act at this point.
        mLastX = x;
        mLastY = y;
        return false;
    }
    MouseClick = true;

    if (nest_.editing()) {
        const std::optional<CutPoint> point = nest_.plotterPoint(x, y);
        const TemplateRef outer = nest_.pieces()[0];
        if (point && outer && outer->Contains(*point) && MouseDownEdit(x, y))
            return true;
    }

    const TemplateRef hit = hitAt(nest_.placed(), x, y);
    if (!KeyRotate()) {
        if (!hit) {
            nest_.setPlaced(rebuilt([&](const TemplateRef& t) { return t->Selected ? selectedCopy(t, false) : t; }));
            if (nest_.editing())
                nest_.saveTemplate();
        } else if (Keyboard::ShiftKey()) {
            if (nest_.editing())
                nest_.saveTemplate();
            nest_.setPlaced(
                rebuilt([&](const TemplateRef& t) { return t == hit ? selectedCopy(t, !t->Selected) : t; }));
        } else if (hit->Selected) {
            // The whole selection stays, so that a drag moves all of it.
            if (nest_.editing())
                nest_.saveTemplate();
            takeSelectionCentre();
        } else {
            nest_.setPlaced(rebuilt([&](const TemplateRef& t) {
                if (t == hit) {
                    TemplateRef copy = selectedCopy(t, true);
                    if (nest_.editing())
                        nest_.saveTemplate();
                    return copy;
                }
                return t->Selected ? selectedCopy(t, false) : t;
            }));
            takeSelectionCentre();
        }
    }

    SetBanner(x, y);
    if (host_)
        host_->footerBannerChanged();
    changed();
    mLastX = x;
    mLastY = y;
    return true;
}

bool DragCanvas::MouseDownEdit(int x, int y) {
    const RefArray<TemplateRef>& pieces = nest_.pieces();
    const TemplateRef hit = pieces.empty() ? nullptr : hitAt(pieces, x, y, true);
    const double scale = nest_.drawingScale();
    const auto redrawn = [scale](const TemplateRef& t) {
        t->Draw(scale);
        t->HasOutline();
        return t;
    };
    RefArray<TemplateRef> out;
    if (Keyboard::ShiftKey()) {
        for (const TemplateRef& piece : pieces)
            out.append(piece == hit ? redrawn(piece->SelectTemplate(!piece->Selected)) : piece);
    } else {
        if (hit && hit->Selected)
            return true;
        for (const TemplateRef& piece : pieces) {
            if (piece == hit)
                out.append(redrawn(piece->SelectTemplate(true)));
            else if (piece->Selected)
                out.append(redrawn(piece->SelectTemplate(false)->SelectEditing(true)));
            else
                out.append(piece);
        }
    }
    nest_.setPieces(out);
    return true;
}

void DragCanvas::SetBanner(int x, int y) {
    QString text;
    if (const TemplateRef t = hitAt(nest_.placed(), x, y))
        text = t->Description + QStringLiteral("  Path: ") + t->Path;
    Module1::BottomBannerText = text;
}

void DragCanvas::SetSelected() {
    const double scale = nest_.drawingScale();
    const auto y0 = static_cast<double>(oY), y1 = static_cast<double>(mLastY);
    const auto x0 = static_cast<double>(oX), x1 = static_cast<double>(mLastX);
    // The band is whole units, as the drawing is.
    const auto whole = [](double v) { return static_cast<double>(truncated(v)); };
    const double top = whole(std::min(y0, y1) * scale);
    const double bottom = top + whole(std::abs(std::max(y0, y1) * scale) - top);
    const double left = whole(std::min(x0, x1) * scale);
    const double right = left + whole(std::abs(std::max(x0, x1) * scale) - left);
    const auto inside = [](double lo, double v, double hi) { return lo < v && v < hi; };
    RefArray<TemplateRef> out;
    for (const TemplateRef& t : nest_.placed()) {
        const double tTop = double(t->Top), tLeft = double(t->Left);
        const double tBottom = double(t->Top + t->Height), tRight = double(t->Left + t->Width);
        const bool touched = (inside(top, tTop, bottom) && inside(left, tLeft, right)) ||
                             (inside(top, tBottom, bottom) && inside(left, tRight, right)) ||
                             (inside(top, tTop, bottom) && inside(left, tRight, right)) ||
                             (inside(tTop, top, tBottom) && inside(left, tLeft, right));
        out.append(touched ? selectedCopy(t, true) : t);
    }
    nest_.setPlaced(out);
}

void DragCanvas::AdjustZoom(int delta) {
    const int zoom = nest_.zoom();
    if (zoom < 1 || zoom > 5)
        return;
    nest_.setZoom(qBound(1, delta < 0 ? zoom + 1 : zoom - 1, 5));
    // The bars' extents are in pixels of the zoom in force.
    changed();
}

// --- Dragging and releasing ---

RefArray<TemplateRef> DragCanvas::ghostSelection() {
    if (!mMoved)
        mMoved = TemplateGroup::Create();
    return rebuilt([this](const TemplateRef& t) {
        if (!t->Selected)
            return t;
        // The ghost keeps the template as it stood; an outline copy moves in its place.
        mMoved = mMoved->Add(t);
        TemplateRef copy = t->Copy();
        copy->HasOutline();
        return copy;
    });
}

void DragCanvas::startMoving() {
    const RefArray<TemplateRef> out = ghostSelection();
    if (nest_.borderCheck(out))
        nest_.setPlaced(out);
}

void DragCanvas::Event_MouseDrag(int x, int y) {
    if (nest_.editing())
        return;
    if (x == mLastX && y == mLastY)
        return;
    if (!mMoved || mMoved->Templates.empty())
        startMoving();
    // The rotate key freezes the selection: the step waits until the key is let go.
    if (KeyRotate() || KeyRotateOn)
        return;
    MouseClick = true;
    const double scale = nest_.drawingScale();
    const qint64 dx = truncated(double(qint64(x) - mLastX) * scale);
    const qint64 dy = truncated(double(qint64(y) - mLastY) * scale);
    const RefArray<TemplateRef> candidate =
        rebuilt([&](const TemplateRef& t) { return t->Selected ? t->AdjustPosition(dx, dy) : t; });
    // A refused step is lost: the pointer's position is taken all the same.
    if (nest_.borderCheck(candidate))
        nest_.setPlaced(candidate);
    mLastX = x;
    mLastY = y;
    changed();
}

RefArray<TemplateRef> DragCanvas::selectionCommitted() {
    const double scale = nest_.drawingScale();
    return rebuilt([scale](const TemplateRef& t) {
        if (!t->Selected)
            return t;
        TemplateRef moved = t->UpdatePosition();
        moved->Draw(scale);
        moved->HasOutline();
        return moved;
    });
}

void DragCanvas::Event_MouseUp(int, int) {
    if (mMoved && !mMoved->Templates.empty())
        nest_.setPlaced(selectionCommitted());
    nest_.detectOverlap();
    for (const TemplateRef& t : nest_.placed())
        if (t->Overlapped || t->Selected)
            t->HasOutline();
    mMoved = nest_.emptyGroup();
    MouseClick = false;
    KeyRotateOn = false;
    FocusPic = QImage();
    changed();
}
