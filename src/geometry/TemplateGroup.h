#pragma once
// A set of templates handled as one (the templates read from one HP-GL text, the nest's selection, a drag
// ghost), with the members' common box. Groups are values: every operation returns a new group. Members are
// shared; the member array is the one handed to the constructor, not a copy.
#include "geometry/Template.h"

#include <QImage>
#include <memory>

class TemplateGroup;
using TemplateGroupRef = std::shared_ptr<TemplateGroup>;

class TemplateGroup {
public:
    // Raises NilObjectException when a member is missing.
    explicit TemplateGroup(RefArray<TemplateRef> templates = RefArray<TemplateRef>());
    static TemplateGroupRef Create(RefArray<TemplateRef> templates = RefArray<TemplateRef>()) {
        return std::make_shared<TemplateGroup>(std::move(templates));
    }

    qint64 Height = 0;
    qint64 Left = 0;
    QImage Pic; // composed by Draw; null until then
    RefArray<TemplateRef> Templates;
    qint64 Top = 0;
    qint64 Width = 0;

    TemplateGroupRef Add(const TemplateRef& t) const;
    // Merges every template that lies wholly inside another into that one (the container keeps its place
    // and lists its own paths first). Rewrites the argument array in place, leaving absorbed entries empty.
    TemplateGroupRef CheckContains(const RefArray<TemplateRef>& a) const;
    TemplateGroupRef Copy() const;
    TemplateGroupRef Remove(const TemplateRef& t) const;
    TemplateGroupRef Scale(double factor) const;
    TemplateGroupRef Translate(const CutPoint& offset) const;
    TemplateGroupRef UpdatePosition() const;
};
