#include "geometry/TemplateGroup.h"

#include "geometry/Keyboard.h"
#include "geometry/Object2D.h"
#include "platform/Exceptions.h"
#include "geometry/PLTState.h"
#include "geometry/WindowSeam.h"

#include <QPainter>
#include <cmath>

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
    auto members = Templates.copy();
    members.append(t);
    return Create(members);
}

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

TemplateGroupRef TemplateGroup::CheckContains(const RefArray<TemplateRef>& a) const {
    // Each pair once, in index order, on the templates as merged so far; the container absorbs.
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = i + 1; j < a.size(); ++j) {
            if (!a[i] || !a[j])
                continue;
            if (a[j]->Contains(a[i])) {
                a[j] = a[j]->Combine(a[i]);
                a[i] = nullptr;
            } else if (a[i]->Contains(a[j])) {
                a[i] = a[i]->Combine(a[j]);
                a[j] = nullptr;
            }
        }
    }
    RefArray<TemplateRef> kept;
    for (const TemplateRef& t : a)
        if (t)
            kept.append(t);
    return Create(kept);
}

namespace {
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
        t->Draw(PLTUtilities::DrawingScale);
        return t;
    });
}

TemplateGroupRef TemplateGroup::KeyMove(const QString& key) const {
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
    return Create(Templates.copy());
}

RefArray<TemplateRef> TemplateGroup::KeyRotation(const QString& key, qint64 cx, qint64 cy) const {
    const double step = Keyboard::ShiftKey() ? 8 : 4;
    const char16_t code = key.isEmpty() ? 0 : key.at(0).unicode();
    double s = code == Keyboard::RightArrow ? -step : step;
    if (code == Keyboard::DownArrow)
        s = -s;
    const double angle = s / (static_cast<double>(qMax(cx, cy)) * M_PI / 10.0);
    const double scale = PLTUtilities::DrawingScale;
    RefArray<TemplateRef> result;
    if (!std::isfinite(angle)) {
        for (const TemplateRef& t : PLTUtilities::PLTO)
            result.append(t);
        return result;
    }
    const CutPoint centre(CutPoint::truncUnits(scale * static_cast<double>(cx)),
                          CutPoint::truncUnits(scale * static_cast<double>(cy)));
    for (const TemplateRef& t : PLTUtilities::PLTO) {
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

void TemplateGroup::Outline(const QColor&) {
    for (const TemplateRef& t : Templates) {
        if (!t)
            throw NilObjectException();
        t->Outline();
    }
}

QImage TemplateGroup::CreateDragPicture(const QColor&) {
    const double d = PLTUtilities::DrawingScale;
    if (!(d >= 1.0) || !std::isfinite(d))
        return QImage();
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
