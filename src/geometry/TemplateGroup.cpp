/*
 * Handles a set of templates as one: it works out their common box, derives new groups from old
 * ones, merges templates that lie inside others, and composes the members' pictures into one. The
 * box is computed only in the constructor, so operations that change members finish by creating a
 * new group. Member objects are shared between groups, so a method that moves or draws a member
 * shows in every group holding it.
 */
#include "geometry/TemplateGroup.h"

#include "geometry/Keyboard.h"
#include "geometry/Object2D.h"
#include "platform/Exceptions.h"
#include "geometry/DrawingScale.h"
#include "geometry/WindowSeam.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

// The bounds start inside out, so the first member sets all four; an empty group keeps its zeros.
// Members at Left 10, Width 20 and Left 50, Width 5 give Left 10 and Width 45. Later changes to a
// member do not reach these fields.
TemplateGroup::TemplateGroup(RefArray<TemplateRef> templates) : Templates(std::move(templates)) {
    if (Templates.empty())
        return;
    qint64 minLeft = CutPoint::Limit, minTop = CutPoint::Limit;
    qint64 maxRight = -CutPoint::Limit, maxBottom = -CutPoint::Limit;
    for (const TemplateRef& t : Templates) {
        if (!t)
            throw NilObjectException(QStringLiteral("A template group cannot hold a missing template"));
        minLeft = qMin(minLeft, t->Left);
        minTop = qMin(minTop, t->Top);
        maxRight = qMax(maxRight, t->Left + t->Width);
        maxBottom = qMax(maxBottom, t->Top + t->Height);
    }
    Left = minLeft;
    Top = minTop;
    Width = maxRight - minLeft;
    Height = maxBottom - minTop;
}

TemplateGroupRef TemplateGroup::Add(const TemplateRef& t) const {
    // The array is copied before the append because other holders may share it; appending to
    // Templates itself would change their members too.
    auto members = Templates.copy();
    members.append(t);
    return Create(members);
}

// Members are matched by reference, not by content, so an equal but separate template stays, and
// every entry that refers to t goes. If t is not a member, the new group holds the same templates.
TemplateGroupRef TemplateGroup::Remove(const TemplateRef& t) const {
    RefArray<TemplateRef> members;
    for (const TemplateRef& m : Templates)
        if (m != t)
            members.append(m);
    return Create(members);
}

TemplateGroupRef TemplateGroup::Copy() const {
    return Create(Templates.copy());
}

namespace {

// The members whose boxes meet a given box (bounds included), found through a grid of cells over the plane:
// each cell lists the members whose box reaches into it, and a box that reaches over many cells is listed
// apart and met by every question. A member's entry follows its box as merges change it.
class BoxGrid {
public:
    struct Box {
        qint64 left, top, right, bottom;
    };
    static Box boxOf(const Template& t) { return {t.Left, t.Top, t.Left + t.Width, t.Top + t.Height}; }

    // The median size sets the cell, so a few huge members do not coarsen the grid. Five members
    // of median size 100 over 1000 by 500 ask for 11 by 6 = 66 cells against a target of 4 * 5 +
    // 16 = 36; both counts are divided by sqrt(66 / 36), about 1.35, and rounded up to 9 by 5.
    explicit BoxGrid(const RefArray<TemplateRef>& a) : boxes_(a.size()), listed_(a.size(), false) {
        qint64 left = CutPoint::Limit, top = CutPoint::Limit, right = -CutPoint::Limit, bottom = -CutPoint::Limit;
        std::vector<qint64> sizes;
        for (const TemplateRef& t : a) {
            if (!t)
                continue;
            const Box b = boxOf(*t);
            left = qMin(left, b.left);
            top = qMin(top, b.top);
            right = qMax(right, b.right);
            bottom = qMax(bottom, b.bottom);
            // At least 1, because the median of these sizes is used as a divisor.
            sizes.push_back(qMax<qint64>(1, qMax(t->Width, t->Height)));
        }
        if (sizes.empty())
            return;
        // Cells about as large as a typical member, at most a few per member.
        std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
        const double cell = double(sizes[sizes.size() / 2]);
        double across = std::ceil(double(right - left) / cell) + 1, down = std::ceil(double(bottom - top) / cell) + 1;
        const double most = 4.0 * double(sizes.size()) + 16;
        if (across * down > most) {
            const double shrink = std::sqrt(across * down / most);
            across = std::ceil(across / shrink);
            down = std::ceil(down / shrink);
        }
        originX_ = left;
        originY_ = top;
        across_ = qMax(1, int(across));
        down_ = qMax(1, int(down));
        // The extent counts both bounds, which keeps the far edge in the last cell: for a span of
        // 1000 in 9 columns the cell is ceil(1001 / 9) = 112, and offset 1000 falls in column 8.
        cellX_ = std::max(1.0, std::ceil(double(right - left + 1) / across_));
        cellY_ = std::max(1.0, std::ceil(double(bottom - top + 1) / down_));
        cells_.resize(std::size_t(across_) * std::size_t(down_));
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i])
                insert(i, *a[i]);
    }

    // Overwrites the recorded box, which remove needs to find the old cells. A member whose box
    // changes must therefore be removed first and inserted afterwards, or stale entries stay
    // behind.
    void insert(std::size_t i, const Template& t) {
        boxes_[i] = boxOf(t);
        listed_[i] = true;
        forCells(
            boxes_[i], [&](std::vector<std::size_t>& cell) { cell.push_back(i); }, [&] { wide_.push_back(i); });
    }
    // Works from the box recorded at insertion, not the template's present one, so it visits
    // exactly the lists that insert filled. The listed_ check matters because erasing the end
    // iterator that a failed find returns is undefined.
    void remove(std::size_t i) {
        if (!listed_[i])
            return;
        listed_[i] = false;
        const auto drop = [i](std::vector<std::size_t>& list) { list.erase(std::find(list.begin(), list.end(), i)); };
        forCells(boxes_[i], drop, [&] { drop(wide_); });
    }

    // The members after `after` whose boxes meet box, in index order.
    std::vector<std::size_t> meeting(const Box& box, std::size_t after) const {
        std::vector<std::size_t> found;
        const auto take = [&](const std::vector<std::size_t>& list) {
            for (const std::size_t j : list)
                if (j > after && meets(box, boxes_[j]))
                    found.push_back(j);
        };
        // Wide members are in no cell, so their list is searched for every box.
        take(wide_);
        if (!cells_.empty()) {
            const int x0 = column(box.left), x1 = column(box.right), y0 = row(box.top), y1 = row(box.bottom);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    take(cells_[std::size_t(y) * std::size_t(across_) + std::size_t(x)]);
        }
        // A member listed in several cells is found several times. Sorting and removing repeats
        // leaves each once, in the index order that CheckContains depends on.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    // Bounds are inclusive: a box ending at 10 meets one starting at 10.
    static bool meets(const Box& a, const Box& b) {
        return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    }
    // Cells outside the grid count as its edge cells: the mapping stays monotone, so boxes that share a point
    // always share a cell.
    static int place(double offset, double cell, int count) {
        // Clamped while still a double, since converting a value outside int's range is undefined.
        // An offset of -5 floors to -1 and counts as cell 0.
        return int(std::clamp(std::floor(offset / cell), 0.0, double(count - 1)));
    }
    int column(qint64 x) const { return place(double(x - originX_), cellX_, across_); }
    int row(qint64 y) const { return place(double(y - originY_), cellY_, down_); }

    // Shared by insert and remove, so both make the same choice between cells and the wide list
    // for a given box.
    template <class InCell, class Wide> void forCells(const Box& b, InCell inCell, Wide wide) {
        const int x0 = column(b.left), x1 = column(b.right), y0 = row(b.top), y1 = row(b.bottom);
        if (qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1) > kWideCells) {
            wide();
            return;
        }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                inCell(cells_[std::size_t(y) * std::size_t(across_) + std::size_t(x)]);
    }

    // A box over 8 by 8 cells is still listed in each of them; one over 9 by 8 = 72 goes to the
    // wide list, which bounds the work of an insert or remove.
    static constexpr qint64 kWideCells = 64;
    std::vector<Box> boxes_; // as listed
    std::vector<bool> listed_;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::size_t> wide_;
    qint64 originX_ = 0, originY_ = 0;
    double cellX_ = 1, cellY_ = 1;
    int across_ = 1, down_ = 1;
};

} // namespace

TemplateGroupRef TemplateGroup::CheckContains(const RefArray<TemplateRef>& a) const {
    // Each pair once, in index order, on the templates as merged so far; the container absorbs. A template only
    // holds another whose corner lies in its box, so pairs whose boxes are apart are passed over without a test:
    // only the pairs the grid finds are tried, in the same order.
    BoxGrid grid(a);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i])
            continue;
        std::vector<std::size_t> candidates = grid.meeting(BoxGrid::boxOf(*a[i]), i);
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const std::size_t j = candidates[k];
            if (!a[j])
                continue;
            // Tried before the opposite test, so if each held the other, the later template would
            // absorb the earlier.
            if (a[j]->Contains(a[i])) {
                // The old entry leaves the grid before Combine's result is listed, because insert
                // replaces the recorded box.
                grid.remove(j);
                a[j] = a[j]->Combine(a[i]);
                grid.insert(j, *a[j]);
                grid.remove(i);
                a[i] = nullptr;
                // Template i is now part of j, so its remaining pairs are void; j meets later
                // templates when its own turn comes.
                break;
            }
            if (a[i]->Contains(a[j])) {
                grid.remove(i);
                a[i] = a[i]->Combine(a[j]);
                grid.insert(i, *a[i]);
                grid.remove(j);
                a[j] = nullptr;
                // The container's box may have changed: the pairs still to come are found again.
                candidates = grid.meeting(BoxGrid::boxOf(*a[i]), j);
                // The loop's ++k wraps this to 0, so the new candidates are read from their start.
                // They begin after j, since the pairs up to j have been tried: after absorbing
                // entry 3, the search goes on from 4.
                k = std::size_t(-1);
            }
        }
    }
    // Absorbed entries are empty and must be left out, as the constructor throws on a missing
    // member.
    RefArray<TemplateRef> kept;
    for (const TemplateRef& t : a)
        if (t)
            kept.append(t);
    return Create(kept);
}

namespace {
// Builds a new array and leaves the given one alone; Create then works out the box from the
// results. The function may return the member itself, in which case both groups share it.
template <class F> TemplateGroupRef mapMembers(const RefArray<TemplateRef>& members, F f) {
    RefArray<TemplateRef> out;
    out.reserve(members.size());
    for (const TemplateRef& t : members) {
        if (!t)
            throw NilObjectException();
        out.append(f(t));
    }
    return TemplateGroup::Create(out);
}
} // namespace

TemplateGroupRef TemplateGroup::Translate(const CutPoint& offset) const {
    return mapMembers(Templates, [&](const TemplateRef& t) { return t->Translate(offset); });
}

TemplateGroupRef TemplateGroup::Scale(double factor) const {
    return mapMembers(Templates, [&](const TemplateRef& t) { return t->Scale(factor); });
}

TemplateGroupRef TemplateGroup::UpdatePosition() const {
    return mapMembers(Templates, [](const TemplateRef& t) { return t->UpdatePosition(); });
}

TemplateGroupRef TemplateGroup::Rotate(double angle, const CutPoint& centre) const {
    return mapMembers(Templates, [&](const TemplateRef& t) {
        if (t->Selected)
            return t->Rotate(angle, centre);
        // An unselected member is passed on as the same object, so this redraw updates the Pic
        // that other groups see as well.
        t->Draw(PLTUtilities::DrawingScale);
        return t;
    });
}

TemplateGroupRef TemplateGroup::KeyMove(const QString& key) const {
    // Only the first character counts; an empty key becomes code 0, which avoids reading past the
    // string.
    const char16_t code = key.isEmpty() ? 0 : key.at(0).unicode();
    for (const TemplateRef& t : Templates) {
        if (!t)
            throw NilObjectException();
        switch (code) {
        case Keyboard::LeftArrow:
            t->Left -= 15;
            break;
        case Keyboard::RightArrow:
            t->Left += 15;
            break;
        case Keyboard::UpArrow:
            t->Top -= 15;
            break;
        case Keyboard::DownArrow:
            t->Top += 15;
            break;
        default:
            break;
        }
    }
    // A new group is needed for the box to follow: after a left arrow, a group at Left 100 yields
    // one at 85, while this group's own Left stays 100 although its members have moved.
    return Create(Templates.copy());
}

RefArray<TemplateRef> TemplateGroup::KeyRotation(const QString& key, qint64 cx, qint64 cy,
                                                 const RefArray<TemplateRef>& nest) const {
    const double step = Keyboard::ShiftKey() ? 8 : 4;
    const char16_t code = key.isEmpty() ? 0 : key.at(0).unicode();
    // Right is negated here and down just below; any other key, not only left and up, turns by
    // +step.
    double s = code == Keyboard::RightArrow ? -step : step;
    if (code == Keyboard::DownArrow)
        s = -s;
    // The further the centre is from the canvas origin, the smaller the turn: for (400, 300)
    // without Shift it is 4 / (400 * pi / 10), about 0.032 radians or 1.8 degrees.
    const double angle = s / (static_cast<double>(qMax(cx, cy)) * M_PI / 10.0);
    const double scale = PLTUtilities::DrawingScale;
    RefArray<TemplateRef> result;
    // A larger coordinate of 0 makes the division infinite, and such an angle must not reach
    // Rotate.
    if (!std::isfinite(angle)) {
        for (const TemplateRef& t : nest)
            result.append(t);
        return result;
    }
    // Canvas pixels times the drawing scale give template units, the measure Rotate works in.
    const CutPoint centre(CutPoint::truncUnits(scale * static_cast<double>(cx)),
                          CutPoint::truncUnits(scale * static_cast<double>(cy)));
    for (const TemplateRef& t : nest) {
        if (!t)
            throw NilObjectException();
        if (t->Selected) {
            auto turned = t->UpdatePosition()->Rotate(angle, centre);
            turned->HasOutline();
            result.append(turned);
        } else {
            result.append(t);
        }
    }
    return result;
}

namespace {
// Needs a non-null g.Pic, which both Draw methods check first. Each member's own Pic is redrawn on
// the way, and later members are painted over earlier ones. With fullSize the member repaints
// unconditionally; otherwise it may keep a picture that is still current.
void composeMembers(TemplateGroup& g, double scale, bool fullSize) {
    QPainter p(&g.Pic);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen;
    pen.setWidthF(1.0);
    p.setPen(pen);
    for (const TemplateRef& t : g.Templates) {
        if (!t)
            throw NilObjectException();
        if (fullSize)
            t->Draw();
        else
            t->Draw(scale);
        if (t->Pic.isNull())
            continue;
        // Members are placed relative to the group's corner, so a group away from the origin still fits.
        const QPointF at(static_cast<double>(t->Left - g.Left) / scale, static_cast<double>(t->Top - g.Top) / scale);
        p.drawImage(at, t->Pic);
    }
}
} // namespace

void TemplateGroup::Draw() {
    // Made only when missing, so the first Draw to run on a group, of either kind, fixes the
    // picture's size.
    if (Pic.isNull())
        Pic = PLTUtilities::BlankPicture(static_cast<double>(Width), static_cast<double>(Height));
    if (Pic.isNull())
        return;
    composeMembers(*this, 1.0, true);
}

void TemplateGroup::Draw(int scale) {
    if (scale <= 0)
        return;
    if (Pic.isNull())
        Pic = PLTUtilities::BlankPicture(std::trunc(static_cast<double>(Width) / scale),
                                         std::trunc(static_cast<double>(Height) / scale));
    if (Pic.isNull())
        return;
    composeMembers(*this, scale, false);
}

// Strokes onto the members' pictures, not the group's Pic, and each member picks its own colour;
// the argument is ignored.
void TemplateGroup::Outline(const QColor&) {
    for (const TemplateRef& t : Templates) {
        if (!t)
            throw NilObjectException();
        t->Outline();
    }
}

QImage TemplateGroup::CreateDragPicture(const QColor&) {
    const double d = PLTUtilities::DrawingScale;
    // Written as a negation so that NaN is refused too. A scale below 1 would truncate to 0, which
    // Draw(int) turns away.
    if (!(d >= 1.0) || !std::isfinite(d))
        return QImage();
    // Called mainly for its effect on the members: it redraws each Pic at the whole-number scale,
    // and the loop below fits those pictures to the exact one. At 2.7, a member 270 wide is drawn
    // at scale 2 as 135 pixels, then shrunk to 100. The cap keeps the cast within int.
    Draw(static_cast<int>(std::min(std::trunc(d), 1e9)));
    QImage pic = PLTUtilities::NewPicture(std::trunc(static_cast<double>(Width) / d),
                                          std::trunc(static_cast<double>(Height) / d));
    if (pic.isNull())
        return pic;
    QPainter p(&pic);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TemplateRef& t : Templates) {
        if (t->Pic.isNull())
            continue;
        const QRectF target(static_cast<double>(t->Left - Left) / d, static_cast<double>(t->Top - Top) / d,
                            static_cast<double>(t->Width) / d, static_cast<double>(t->Height) / d);
        p.drawImage(target, t->Pic);
    }
    return pic;
}

// Hands over figures built from the cut paths, so it needs no earlier Draw. The height gets 5
// percent extra, truncated: 990 becomes 1039.
std::shared_ptr<PicturePreview> TemplateGroup::CreatePicPreview() const {
    auto preview = std::make_shared<PicturePreview>();
    for (const TemplateRef& t : Templates) {
        if (!t)
            throw NilObjectException();
        preview->AddObject(t->CreateFigure2D());
    }
    preview->Width = Width;
    preview->Height = static_cast<qint64>(std::trunc(static_cast<double>(Height) * 1.05));
    return preview;
}
