#include "geometry/Template.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "geometry/DrawingScale.h"
#include "geometry/WindowSeam.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

bool boxesApart(const Template& r, const Template& t) {
    return t.Left + t.Width < r.Left || r.Left + r.Width < t.Left || t.Top + t.Height < r.Top ||
           r.Top + r.Height < t.Top;
}

const CutPoint* firstVertex(const Template& t) {
    for (const CutPath& p : t.Cuts)
        if (!p.Points.empty())
            return &p.Points[0];
    return nullptr;
}

struct Edge {
    const CutPoint* a;
    const CutPoint* b;
    qint64 minX, maxX, minY, maxY;
    bool fromFirst; // belongs to the receiver's list
};

// The edges of t with an end point whose x lies in [x1, x2] or whose y lies in [y1, y2] (as Template::Lines
// selects them), without building line objects.
void nearEdges(const Template& t, qint64 x1, qint64 y1, qint64 x2, qint64 y2, bool fromFirst, std::vector<Edge>& out) {
    const auto near = [&](const CutPoint& p) { return (x1 <= p.x && p.x <= x2) || (y1 <= p.y && p.y <= y2); };
    for (const CutPath& path : t.Cuts) {
        const auto& pts = path.Points.vec();
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const CutPoint& a = pts[i];
            const CutPoint& b = pts[i + 1];
            if (near(a) || near(b))
                out.push_back({&a, &b, qMin(a.x, b.x), qMax(a.x, b.x), qMin(a.y, b.y), qMax(a.y, b.y), fromFirst});
        }
    }
}

// Room for the edges of one question, kept across questions: a drag asks thousands of them, and a vector freed
// after each would hand its memory back and forth to the system (the allocator trims the heap top it leaves).
struct Scratch {
    std::vector<Edge> edges;
    std::vector<const Edge*> active[2];
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// Hands the scratch room of an unusually large question back when the question ends; ordinary room stays.
struct ScratchLimit {
    Scratch& s;
    ~ScratchLimit() {
        constexpr std::size_t kKeptEdges = std::size_t(1) << 18;
        if (s.edges.capacity() > kKeptEdges) {
            s.edges = std::vector<Edge>();
            s.active[0] = std::vector<const Edge*>();
            s.active[1] = std::vector<const Edge*>();
        }
    }
};

std::size_t pathEdges(const Template& t) {
    std::size_t n = 0;
    for (const CutPath& p : t.Cuts)
        n += p.Points.size();
    return n;
}

// Two edges can only cross inside both their boxes, so a crossing of an edge of one list with an edge of the other
// lies where the boxes around the two lists meet. Keeps (in order) the edges that reach that place, and answers how
// many of them belong to the first list. The pairs that can cross are all kept, so the answer does not change;
// neighbours on the film whose boxes meet at a corner keep a handful of edges instead of half their outlines.
std::size_t keepWhereBothReach(std::vector<Edge>& edges, std::size_t countFirst) {
    if (countFirst == 0 || countFirst == edges.size()) {
        edges.clear();
        return 0;
    }
    struct Box {
        qint64 minX = CutPoint::Limit, maxX = -CutPoint::Limit, minY = CutPoint::Limit, maxY = -CutPoint::Limit;
        void add(const Edge& e) {
            minX = qMin(minX, e.minX);
            maxX = qMax(maxX, e.maxX);
            minY = qMin(minY, e.minY);
            maxY = qMax(maxY, e.maxY);
        }
    } first, second;
    for (std::size_t i = 0; i < edges.size(); ++i)
        (i < countFirst ? first : second).add(edges[i]);
    const qint64 minX = qMax(first.minX, second.minX), maxX = qMin(first.maxX, second.maxX);
    const qint64 minY = qMax(first.minY, second.minY), maxY = qMin(first.maxY, second.maxY);
    if (minX > maxX || minY > maxY) {
        edges.clear();
        return 0;
    }
    std::size_t kept = 0, keptFirst = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        if (e.maxX < minX || e.minX > maxX || e.maxY < minY || e.minY > maxY)
            continue;
        if (i < countFirst)
            ++keptFirst;
        edges[kept++] = e;
    }
    edges.resize(kept);
    return keptFirst;
}

bool anyCrossing(std::vector<Edge>& edges, std::size_t countFirst, std::vector<const Edge*> (&active)[2]) {
    const std::size_t countSecond = edges.size() - countFirst;
    if (countFirst == 0 || countSecond == 0)
        return false;
    const auto cross = [](const Edge& e, const Edge& f) {
        const Edge& a = e.fromFirst ? e : f;
        const Edge& b = e.fromFirst ? f : e;
        return CutLine::Intersects(*a.a, *a.b, *b.a, *b.b);
    };
    if (countFirst * countSecond <= 256) {
        for (std::size_t i = 0; i < countFirst; ++i)
            for (std::size_t j = countFirst; j < edges.size(); ++j)
                if (CutLine::Intersects(*edges[i].a, *edges[i].b, *edges[j].a, *edges[j].b))
                    return true;
        return false;
    }
    // Two edges can only cross where their boxes meet (bounds included), so a sweep along x pairs each edge
    // with the other list's edges whose x ranges reach it. Whether any pair crosses does not depend on the
    // order in which the pairs are tried.
    std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.minX < f.minX; });
    active[0].clear();
    active[1].clear();
    for (const Edge& e : edges) {
        auto& other = active[e.fromFirst ? 1 : 0];
        std::size_t k = 0;
        while (k < other.size()) {
            const Edge* f = other[k];
            if (f->maxX < e.minX) { // passed for good: the sweep only moves right
                other[k] = other.back();
                other.pop_back();
                continue;
            }
            if (f->minY <= e.maxY && e.minY <= f->maxY && cross(e, *f))
                return true;
            ++k;
        }
        active[e.fromFirst ? 0 : 1].push_back(&e);
    }
    return false;
}

} // namespace

bool Template::Overlapping(const TemplateRef& t) const {
    if (!t)
        throw NilObjectException();
    if (boxesApart(*this, *t))
        return false;
    const CutPoint* mine = firstVertex(*this);
    const CutPoint* theirs = firstVertex(*t);
    if (!mine || !theirs)
        return false;
    Scratch& s = scratch();
    const ScratchLimit limit{s};
    std::vector<Edge>& edges = s.edges;
    edges.clear();
    edges.reserve(pathEdges(*this) + pathEdges(*t));
    nearEdges(*this, t->Left, t->Top, t->Left + t->Width, t->Top + t->Height, true, edges);
    const std::size_t countFirst = edges.size();
    nearEdges(*t, Left, Top, Left + Width, Top + Height, false, edges);
    if (anyCrossing(edges, keepWhereBothReach(edges, countFirst), s.active))
        return true;
    // No crossing edges: one may still lie wholly inside the other.
    if (t->Contains(*mine))
        return true;
    return Contains(*theirs);
}

bool Template::OverlappingPoint(const TemplateRef& t, const QSize& canvas) const {
    if (!t)
        throw NilObjectException();
    if (boxesApart(*this, *t))
        return false;
    const double scale = PLTUtilities::DrawingScale;
    const double d = scale - 0.15;
    if (!(d > 0) || !std::isfinite(d))
        return false;
    if (t->Pic.isNull())
        t->Draw(scale);
    if (t->Pic.isNull())
        return false;
    // The scratch picture covers the canvas (1 to 32,767 pixels each way); only the part under t's picture
    // can be painted, so only that part is made, at the same whole-pixel placement.
    const QRect canvasRect(0, 0, qBound(1, canvas.width(), 32767), qBound(1, canvas.height(), 32767));
    const QPointF at(static_cast<double>(t->Left) / d, static_cast<double>(t->Top) / d);
    const QRectF picRect(at, t->Pic.deviceIndependentSize());
    const QRect area = picRect.toAlignedRect().intersected(canvasRect);
    if (area.isEmpty())
        return false;
    QImage scratch = PLTUtilities::NewPicture(area.width(), area.height());
    if (scratch.isNull())
        return false;
    {
        QPainter p(&scratch);
        p.translate(-area.x(), -area.y());
        p.drawImage(at, t->Pic);
    }
    const double density = scratch.devicePixelRatio();
    for (const CutPath& path : Cuts) {
        for (const CutPoint& v : path.Points) {
            const double px = std::round(static_cast<double>(v.x) / d);
            const double py = std::round(static_cast<double>(v.y) / d);
            // Outside the scratch picture counts as untouched.
            if (px < area.left() || px > area.right() || py < area.top() || py > area.bottom())
                continue;
            const int sx = static_cast<int>((px - area.x()) * density);
            const int sy = static_cast<int>((py - area.y()) * density);
            if (scratch.valid(sx, sy) && scratch.pixel(sx, sy) != 0)
                return true;
        }
    }
    return false;
}

bool Template::OverlapbyVectorPoint(const TemplateRef& t, const CutPoint& pt) const {
    if (!t)
        throw NilObjectException();
    struct Ranked {
        double d;
        qint64 x, y;
    };
    std::vector<Ranked> ranked;
    QStringList keys;
    for (const CutPath& path : t->Cuts) {
        for (const CutPoint& v : path.Points) {
            const double d = std::hypot(static_cast<double>(v.x - pt.x), static_cast<double>(v.y - pt.y));
            const QString dText = Text::str(d);
            keys.append(dText + u'|' + QString::number(v.x) + u'|' + QString::number(v.y));
            // Ranked by the key's fields read back as numbers, so distances tie as their text does.
            ranked.push_back({Text::val(dText), v.x, v.y});
        }
    }
    t->pD = std::move(keys);
    if (ranked.size() < 2)
        return false;
    const auto less = [](const Ranked& a, const Ranked& b) {
        if (a.d != b.d)
            return a.d < b.d;
        if (a.x != b.x)
            return a.x < b.x;
        return a.y < b.y;
    };
    std::partial_sort(ranked.begin(), ranked.begin() + 2, ranked.end(), less);
    const double cx = static_cast<double>(t->Left) + static_cast<double>(t->Width) / 2;
    const double cy = static_cast<double>(t->Top) + static_cast<double>(t->Height) / 2;
    const auto dist = [](double ax, double ay, double bx, double by) {
        return std::trunc(std::hypot(ax - bx, ay - by));
    };
    const double e0 = dist(cx, cy, static_cast<double>(pt.x), static_cast<double>(pt.y));
    const double e1 = dist(cx, cy, static_cast<double>(ranked[0].x), static_cast<double>(ranked[0].y));
    const double e2 = dist(cx, cy, static_cast<double>(ranked[1].x), static_cast<double>(ranked[1].y));
    return e0 < e1 && e0 < e2;
}
