#include "geometry/TemplateGroup.h"

#include "platform/Exceptions.h"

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
