#pragma once
// A set of templates handled as one (the templates read from one HP-GL text, the nest's selection, a drag
// ghost), with the members' common box. Groups are values: every operation returns a new group. Members are
// shared; the member array is the one handed to the constructor, not a copy.
#include "geometry/Template.h"

#include <QImage>
#include <memory>

class PicturePreview;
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
    // The selected members turned about centre; the others kept (redrawn at the drawing scale).
    TemplateGroupRef Rotate(double angle, const CutPoint& centre) const;
    // Moves the member objects themselves by 15 units (whatever Shift); the new group shows the move.
    TemplateGroupRef KeyMove(const QString& key) const;
    // The nest's templates (nest) with the selected ones turned by an arrow key about (cx, cy) canvas pixels: left
    // and up turn one way, right and down the other, by 4 (8 with Shift) / (max(cx, cy) * pi / 10) radians.
    // Pending moves of the turned templates are committed first. With no usable angle (a centre at the
    // canvas origin) the templates come back unchanged.
    RefArray<TemplateRef> KeyRotation(const QString& key, qint64 cx, qint64 cy,
                                      const RefArray<TemplateRef>& nest) const;
    void KeyUpdate() const {}

    // Composes the members into Pic (made when missing, drawn over otherwise), relative to the group's corner.
    void Draw();
    void Draw(int scale);
    void Outline(const QColor& unused = QColor());
    // A transparent picture of the group at the drawing scale, for dragging.
    QImage CreateDragPicture(const QColor& unused = QColor());
    std::shared_ptr<PicturePreview> CreatePicPreview() const;
};
