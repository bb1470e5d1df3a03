#include "geometry/Template.h"

#include "geometry/Keyboard.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace {
qint64 addClamped(qint64 a, qint64 b) {
    const __int128 s = static_cast<__int128>(a) + b;
    return static_cast<qint64>(s < -CutPoint::Limit ? -CutPoint::Limit : (s > CutPoint::Limit ? CutPoint::Limit : s));
}

// The point test of Template::Contains for many points at once. Every test segment runs from the same start S
// (just outside the box's top-left corner) to a point inside the box, so it can only cross an edge whose
// direction range, seen from S, holds the point's direction. The ranges are kept in a segment tree over angle
// buckets, and a point's segment is tested exactly (CutLine::Intersects, as the plain test does) only against the
// edges whose range holds its bucket and those that could not be filed; the counts, and so the answers, are the
// plain test's.
class CrossingIndex {
public:
    CrossingIndex(const Template& t, const CutPoint& start) : start_(start) {
        std::uint32_t path = 0;
        for (const CutPath& cut : t.Cuts) {
            const auto& pts = cut.Points.vec();
            for (std::size_t i = 0; i + 1 < pts.size(); ++i)
                edges_.push_back({&pts[i], &pts[i + 1], path});
            ++path;
        }
        parity_.assign(path, 0);
        leaves_ = 16;
        while (leaves_ < 1 << 16 && leaves_ < edges_.size())
            leaves_ *= 2;
        // Two passes over the tree's nodes: count each node's edges, then place them.
        std::vector<std::pair<int, int>> spans(edges_.size());
        std::vector<std::uint32_t> count(2 * leaves_ + 1, 0);
        for (std::size_t e = 0; e < edges_.size(); ++e) {
            spans[e] = bucketSpan(*edges_[e].a, *edges_[e].b);
            if (spans[e].first < 0)
                always_.push_back(std::uint32_t(e));
            else
                forNodes(spans[e], [&](std::size_t node) { ++count[node + 1]; });
        }
        for (std::size_t k = 1; k < count.size(); ++k)
            count[k] += count[k - 1];
        first_ = count;
        filed_.resize(count.back());
        for (std::size_t e = 0; e < edges_.size(); ++e)
            if (spans[e].first >= 0)
                forNodes(spans[e], [&](std::size_t node) { filed_[count[node]++] = std::uint32_t(e); });
    }

    // Whether the segment from the start to p crosses some one path an odd number of times. p lies to the right
    // of and below the start.
    bool oddCrossings(const CutPoint& p) {
        touched_.clear();
        const auto test = [&](std::uint32_t index) {
            const Edge& e = edges_[index];
            if (CutLine::Intersects(*e.a, *e.b, start_, p)) {
                std::uint8_t& state = parity_[e.path]; // bit 1: the path was crossed; bit 0: an odd count
                if (!(state & 2)) {
                    touched_.push_back(e.path);
                    state = 2;
                }
                state ^= 1;
            }
        };
        // The edges whose range holds the bucket sit on the way from its leaf up to the root.
        for (std::size_t node = leaves_ + std::size_t(bucketOf(angle(p))); node >= 1; node /= 2)
            for (std::size_t i = first_[node]; i < first_[node + 1]; ++i)
                test(filed_[i]);
        for (const std::uint32_t e : always_)
            test(e);
        bool odd = false;
        for (const std::uint32_t path : touched_) {
            odd = odd || (parity_[path] & 1);
            parity_[path] = 0;
        }
        return odd;
    }

private:
    struct Edge {
        const CutPoint* a;
        const CutPoint* b;
        std::uint32_t path;
    };

    // Direction from the start, 0 to pi/2 for points to the right of and below it.
    double angle(const CutPoint& p) const { return std::atan2(double(p.y - start_.y), double(p.x - start_.x)); }
    int bucketOf(double a) const {
        return int(std::clamp(std::floor(a / (M_PI / 2) * double(leaves_)), 0.0, double(leaves_ - 1)));
    }
    // The buckets an edge's direction range reaches, widened far beyond the rounding of atan2; {-1, -1} for an
    // edge that is not wholly right of and below the start (it is tested for every point).
    std::pair<int, int> bucketSpan(const CutPoint& a, const CutPoint& b) const {
        if (a.x <= start_.x || a.y <= start_.y || b.x <= start_.x || b.y <= start_.y)
            return {-1, -1};
        constexpr double kSlack = 1e-9;
        const double aa = angle(a), ab = angle(b);
        return {bucketOf(std::min(aa, ab) - kSlack), bucketOf(std::max(aa, ab) + kSlack)};
    }
    // The tree's nodes that together cover the buckets lo to hi, each bucket once.
    template <class F> void forNodes(std::pair<int, int> span, F f) const {
        std::size_t lo = leaves_ + std::size_t(span.first), hi = leaves_ + std::size_t(span.second) + 1;
        for (; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1)
                f(lo++);
            if (hi & 1)
                f(--hi);
        }
    }

    CutPoint start_;
    std::vector<Edge> edges_;
    std::size_t leaves_ = 16;
    std::vector<std::uint32_t> first_; // node k's edges are filed_[first_[k]] up to filed_[first_[k + 1]]
    std::vector<std::uint32_t> filed_;
    std::vector<std::uint32_t> always_;
    std::vector<std::uint8_t> parity_;
    std::vector<std::uint32_t> touched_;
};

} // namespace

Template::Template(RefArray<CutPath> cuts) : Cuts(std::move(cuts)) {
    if (Cuts.empty())
        return;
    // A running choice, not a search for the largest: a later path wins unless it is strictly lower and
    // strictly narrower than the current choice.
    const CutPath* outer = &Cuts[0];
    for (const CutPath& r : Cuts)
        if (r.Height >= outer->Height || r.Width >= outer->Width)
            outer = &r;
    Left = PriorLeft = outer->Left;
    Top = PriorTop = outer->Top;
    Width = outer->Width;
    Height = outer->Height;
}

TemplateRef Template::Copy() const {
    auto t = Create(Cuts.copy());
    t->Left = Left;
    t->Top = Top;
    t->Height = Height;
    t->Width = Width;
    t->Path = Path;
    t->Description = Description;
    t->Overlapped = Overlapped;
    t->Selected = Selected;
    t->pD = pD; // the copy shares the vertices the texts rank
    return t;
}

TemplateRef Template::AdjustPosition(qint64 dx, qint64 dy) const {
    auto t = Copy();
    t->Left = addClamped(Left, dx);
    t->Top = addClamped(Top, dy);
    t->Pic = Pic;
    return t;
}

TemplateRef Template::KeyMove(const QString& key) const {
    auto t = Copy();
    const qint64 step = Keyboard::ShiftKey() ? 60 : 15;
    switch (key.isEmpty() ? 0 : key.at(0).unicode()) {
    case Keyboard::LeftArrow:
        t->Left = addClamped(Left, -step);
        break;
    case Keyboard::RightArrow:
        t->Left = addClamped(Left, step);
        break;
    case Keyboard::UpArrow:
        t->Top = addClamped(Top, -step);
        break;
    case Keyboard::DownArrow:
        t->Top = addClamped(Top, step);
        break;
    default:
        break;
    }
    return t;
}

TemplateRef Template::OverlapTemplate(bool b) const {
    auto t = Copy();
    t->Overlapped = b;
    return t;
}

TemplateRef Template::SelectEditing(bool b) const {
    auto t = Copy();
    t->Editing = b;
    return t;
}

TemplateRef Template::SelectTemplate(bool b) const {
    auto t = Copy();
    t->Editing = Editing;
    t->Selected = b;
    return t;
}

TemplateRef Template::fromPaths(std::vector<CutPath> paths) const {
    auto t = Create(RefArray<CutPath>(std::move(paths)));
    t->Path = Path;
    t->Description = Description;
    t->Overlapped = Overlapped;
    t->Selected = Selected;
    return t;
}

TemplateRef Template::Translate(const CutPoint& d) const {
    std::vector<CutPath> paths;
    paths.reserve(Cuts.size());
    for (const CutPath& p : Cuts)
        paths.push_back(p.Translate(d));
    return fromPaths(std::move(paths));
}

TemplateRef Template::Rotate(double angle, const CutPoint& center) const {
    std::vector<CutPath> paths;
    paths.reserve(Cuts.size());
    for (const CutPath& p : Cuts)
        paths.push_back(p.Rotate(angle, center));
    return fromPaths(std::move(paths));
}

TemplateRef Template::Scale(double f) const {
    std::vector<CutPath> paths;
    paths.reserve(Cuts.size());
    for (const CutPath& p : Cuts)
        paths.push_back(p.Scale(f));
    return fromPaths(std::move(paths));
}

TemplateRef Template::UpdatePosition() const {
    return Translate(CutPoint(Left - PriorLeft, Top - PriorTop));
}

TemplateRef Template::Combine(const TemplateRef& t) const {
    if (!t)
        throw NilObjectException();
    std::vector<CutPath> paths;
    paths.reserve(Cuts.size() + t->Cuts.size());
    paths.insert(paths.end(), Cuts.begin(), Cuts.end());
    paths.insert(paths.end(), t->Cuts.begin(), t->Cuts.end());
    return fromPaths(std::move(paths));
}

bool Template::Contains(const CutPoint& pt) const {
    if (!(Left <= pt.x && pt.x <= Left + Width && Top <= pt.y && pt.y <= Top + Height))
        return false;
    // A segment from just outside the box's top-left corner to the point; an odd number of crossings with
    // any one path puts the point inside it.
    const CutPoint start(Left - 1, Top - 1);
    for (const CutPath& path : Cuts)
        if (path.CountIntersections(start, pt) % 2 == 1)
            return true;
    return false;
}

bool Template::Contains(const TemplateRef& t) const {
    if (!t)
        throw NilObjectException();
    if (!(Top <= t->Top && t->Top <= Top + Height))
        return false;
    if (!(Left <= t->Left && t->Left <= Left + Width))
        return false;
    std::size_t points = 0, edges = 0;
    for (const CutPath& path : t->Cuts)
        points += path.Points.size();
    for (const CutPath& path : Cuts)
        edges += path.Points.size();
    // Few tests: each point on its own. Many: the edges are filed once, and each point meets only a few of them.
    if (points * edges <= 1 << 16) {
        for (const CutPath& path : t->Cuts)
            for (const CutPoint& p : path.Points)
                if (!Contains(p))
                    return false;
        return true;
    }
    const auto inBox = [this](const CutPoint& p) {
        return Left <= p.x && p.x <= Left + Width && Top <= p.y && p.y <= Top + Height;
    };
    for (const CutPath& path : t->Cuts)
        for (const CutPoint& p : path.Points)
            if (!inBox(p))
                return false;
    CrossingIndex index(*this, CutPoint(Left - 1, Top - 1));
    for (const CutPath& path : t->Cuts)
        for (const CutPoint& p : path.Points)
            if (!index.oddCrossings(p))
                return false;
    return true;
}

bool Template::BoundaryCheck() const {
    if (Top < 0 || Left < 0)
        return true;
    for (const CutPath& path : Cuts)
        for (const CutPoint& p : path.Points)
            if (p.x < 0 || p.y < 0)
                return true;
    return false;
}

std::vector<CutPoint> Template::Points() const {
    std::vector<CutPoint> result;
    for (const CutPath& path : Cuts)
        result.insert(result.end(), path.Points.begin(), path.Points.end());
    return result;
}

std::vector<CutLine> Template::Lines(qint64 x1, qint64 y1, qint64 x2, qint64 y2) const {
    std::vector<CutLine> result;
    for (const CutPath& path : Cuts) {
        auto lines = path.Lines(x1, y1, x2, y2);
        result.insert(result.end(), lines.begin(), lines.end());
    }
    return result;
}

QString Template::ToPLT() const {
    QString out;
    for (const CutPath& path : Cuts)
        path.appendPLT(out);
    return out;
}
