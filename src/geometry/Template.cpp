#include "geometry/Template.h"

#include "geometry/Keyboard.h"
#include "platform/Exceptions.h"

namespace {
qint64 addClamped(qint64 a, qint64 b) {
    const __int128 s = static_cast<__int128>(a) + b;
    return static_cast<qint64>(s < -CutPoint::Limit ? -CutPoint::Limit : (s > CutPoint::Limit ? CutPoint::Limit : s));
}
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
    for (const CutPath& path : t->Cuts)
        for (const CutPoint& p : path.Points)
            if (!Contains(p))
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
