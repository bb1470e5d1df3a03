/*
 * Checks how a group of templates computes its box, merges contained members, moves, turns and
 * draws. Most operations return a new group or array, yet the members are shared by reference, so
 * some calls show through in other holders: CheckContains rewrites the array it is given, KeyMove
 * shifts the member templates themselves, and Rotate draws pictures on the members it keeps. Drag
 * pictures and key rotation convert between points and plotter units with the global
 * PLTUtilities::DrawingScale, which those tests set first because there is no fixture to do it.
 */
#include "GeometryTestUtil.h"
#include "platform/Seams.h"
#include "support/TestEnv.h"

#include "geometry/DrawingScale.h"
#include "geometry/Keyboard.h"
#include "geometry/Object2D.h"
#include "geometry/TemplateGroup.h"
#include "platform/Exceptions.h"
#include "templates/PLTUtilities.h"
#include "geometry/WindowSeam.h"

#include <QDir>
#include <gtest/gtest.h>
#include <cmath>

namespace {

QString shotPath(const QString& name) {
    return TestEnv::screenshotPath(name);
}

RefArray<TemplateRef> listOf(std::initializer_list<TemplateRef> ts) {
    return RefArray<TemplateRef>(std::vector<TemplateRef>(ts));
}

TEST(TemplateGroup, BoxOfTheMembers) {
    const auto empty = TemplateGroup::Create();
    EXPECT_EQ(empty->Left, 0);
    EXPECT_EQ(empty->Width, 0);
    // The box is the union of the members' boxes: x runs from 0 to 110 and y from 50 to 230, which
    // gives 110 by 180.
    const auto g = TemplateGroup::Create(listOf({templateOf({square(100, 50, 10)}), templateOf({square(0, 200, 30)})}));
    EXPECT_EQ(g->Left, 0);
    EXPECT_EQ(g->Top, 50);
    EXPECT_EQ(g->Width, 110);
    EXPECT_EQ(g->Height, 180);
    // A null member is refused both when a group is built and when one is added, although
    // CheckContains can later leave empty entries in an array that a group holds.
    EXPECT_THROW(TemplateGroup::Create(listOf({templateOf({square(0, 0, 1)}), nullptr})), NilObjectException);
    EXPECT_THROW(g->Add(nullptr), NilObjectException);
}

TEST(TemplateGroup, CheckContainsMergesIntoTheContainer) {
    // The result must not depend on which of the two comes first in the array.
    for (bool outerFirst : {true, false}) {
        auto outer = templateOf({square(0, 0, 1000)});
        outer->Path = "outer";
        outer->Overlapped = true;
        auto inner = templateOf({square(100, 100, 100)});
        inner->Path = "inner";
        auto a = outerFirst ? listOf({outer, inner}) : listOf({inner, outer});
        // This group holds the same array as a, not a copy of it. After CheckContains it therefore
        // has an empty entry too, so a group built earlier from that array must not be used as if
        // its members were all still there.
        const auto before = TemplateGroup::Create(a);
        const auto g = TemplateGroup::Create()->CheckContains(a);
        ASSERT_EQ(g->Templates.size(), 1u);
        const auto& merged = g->Templates[0];
        // The container's paths come first and the absorbed ones follow, in either array order.
        // Path and Overlapped are taken from the container.
        EXPECT_EQ(merged->ToPLT(), outer->ToPLT() + inner->ToPLT());
        EXPECT_EQ(merged->Path, "outer");
        EXPECT_TRUE(merged->Overlapped);
        // The argument array is rewritten in place: the absorbed entry is empty, the container in its place.
        EXPECT_EQ(a[outerFirst ? 1 : 0], nullptr);
        EXPECT_EQ(a[outerFirst ? 0 : 1], merged);
        EXPECT_EQ(before->Templates[outerFirst ? 1 : 0], nullptr);
    }
}

TEST(TemplateGroup, CheckContainsEqualAndApart) {
    // A vertex on the other outline's corner is not inside it, so equal outlines do not absorb each other.
    auto a = templateOf({square(0, 0, 100)});
    auto b = templateOf({square(0, 0, 100)});
    auto list = listOf({a, b});
    EXPECT_EQ(TemplateGroup::Create()->CheckContains(list)->Templates.size(), 2u);

    auto c = templateOf({square(0, 0, 100)});
    auto d = templateOf({square(200, 0, 100)});
    auto apart = listOf({c, d});
    const auto h = TemplateGroup::Create()->CheckContains(apart);
    ASSERT_EQ(h->Templates.size(), 2u);
    // Templates that do not contain each other pass through as the same objects, in their old
    // order.
    EXPECT_EQ(h->Templates[0], c);
    EXPECT_EQ(h->Templates[1], d);
    EXPECT_EQ(TemplateGroup::Create()->CheckContains(RefArray<TemplateRef>())->Width, 0);
}

// Members are matched by reference, not by shape. Removing a drops both of its entries and leaves
// b, although b has the same outline, and removing an equal template that is not a member changes
// nothing.
TEST(TemplateGroup, AddRemoveCopyByIdentity) {
    auto a = templateOf({square(0, 0, 10)});
    auto b = templateOf({square(0, 0, 10)});
    const auto g = TemplateGroup::Create(listOf({a, b, a}));
    EXPECT_EQ(g->Remove(a)->Templates.size(), 1u);
    EXPECT_EQ(g->Remove(templateOf({square(0, 0, 10)}))->Templates.size(), 3u);
    const auto added = g->Add(b);
    // Add accepts a member that is already in the group and returns a new group, so g still has
    // its three entries.
    EXPECT_EQ(added->Templates.size(), 4u);
    EXPECT_EQ(g->Templates.size(), 3u);
    EXPECT_EQ(g->Copy()->Templates[1], b);
}

TEST(TemplateGroup, TransformsBuildNewMembers) {
    // AdjustPosition records the move without rewriting the path points. UpdatePosition then
    // writes it into them, so x runs from 5 to 15 in the PLT text.
    auto a = templateOf({square(0, 0, 10)})->AdjustPosition(5, 0);
    const auto g = TemplateGroup::Create(listOf({a}));
    EXPECT_EQ(g->UpdatePosition()->Templates[0]->ToPLT(), "PU5,0;PD15,0;PD15,10;PD5,10;PD5,0;");
    // Translate starts from the path points, 0 to 10, and leaves out the pending move of 5, so
    // Left is 1 and not 6. Call UpdatePosition first where the move has to count.
    EXPECT_EQ(g->Translate(CutPoint(1, 1))->Left, 1);
    EXPECT_EQ(g->Scale(2)->Width, 20);
}

TEST(TemplateGroup, KeyMoveMovesTheMembersThemselves) {
    auto a = templateOf({square(100, 100, 10)});
    const auto g = TemplateGroup::Create(listOf({a}));
    Seams::active().shiftKey = [] { return true; }; // the group's step ignores Shift
    const auto moved = g->KeyMove(QString(QChar(Keyboard::RightArrow)));
    // One arrow press moves 15 units, from 100 to 115, and PriorLeft keeps the position before the
    // step.
    EXPECT_EQ(a->Left, 115);
    EXPECT_EQ(a->PriorLeft, 100);
    EXPECT_EQ(moved->Templates[0], a);
    EXPECT_EQ(moved->Left, 115);
    // A group's box is computed when the group is made. The old group still says 100 although its
    // member has moved, so callers must go on with the group that KeyMove returns.
    EXPECT_EQ(g->Left, 100);
    g->KeyMove("x");
    EXPECT_EQ(a->Left, 115);
}

TEST(TemplateGroup, KeyRotationTurnsTheSelectedTemplatesOfTheNest) {
    PLTUtilities::DrawingScale = 100.0;
    auto sel = templateOf({square(20000, 10000, 10000)})->SelectTemplate(true)->AdjustPosition(100, 0);
    auto other = templateOf({square(0, 0, 1000)});
    const auto nest = listOf({sel, other});
    Seams::active().shiftKey = [] { return true; };
    // The group itself is empty: the templates to turn come from the nest argument, and only
    // selected ones are replaced. The centre is given in points, so at DrawingScale 100 the pair
    // 251, 150 means the plotter position 25100, 15000.
    const auto out = TemplateGroup::Create()->KeyRotation(QString(QChar(Keyboard::DownArrow)), 251, 150, nest);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], other);
    EXPECT_NE(out[0], sel);
    // The angle is a step divided by a tenth of pi times the centre's x: 251 * pi / 10 is about
    // 78.85, so a step of 8 with Shift turns by about 0.101 radians. The left arrow below, without
    // Shift, uses 4 and the opposite sign.
    const double angle = -8.0 / (251 * M_PI / 10);
    // The pending move of 100 has to be written into the points before turning, or the shape would
    // turn about the centre from its old place.
    const auto expected = sel->UpdatePosition()->Rotate(angle, CutPoint(25100, 15000));
    EXPECT_EQ(out[0]->ToPLT(), expected->ToPLT());
    EXPECT_TRUE(out[0]->NeedsOutline);
    // The turned templates are returned in a new array; the nest passed in keeps its old entries.
    EXPECT_FALSE(nest.sameArray(out));

    // The left arrow turns the other way.
    Seams::active().shiftKey = [] { return false; };
    const auto left = TemplateGroup::Create()->KeyRotation(QString(QChar(Keyboard::LeftArrow)), 251, 150, nest);
    EXPECT_EQ(left[0]->ToPLT(),
              sel->UpdatePosition()->Rotate(4.0 / (251 * M_PI / 10), CutPoint(25100, 15000))->ToPLT());

    // A centre at the canvas origin gives no usable angle: nothing turns.
    const auto none = TemplateGroup::Create()->KeyRotation(QString(QChar(Keyboard::LeftArrow)), 0, 0, nest);
    EXPECT_EQ(none[0], sel);
    EXPECT_EQ(none[1], other);
}

TEST(TemplateGroup, RotateKeepsAndRedrawsUnselectedMembers) {
    PLTUtilities::DrawingScale = 100.0;
    auto a = templateOf({square(0, 0, 1000)});
    auto b = templateOf({square(2000, 0, 1000)})->SelectTemplate(true);
    const auto r = TemplateGroup::Create(listOf({a, b}))->Rotate(M_PI / 2, CutPoint(0, 0));
    // The unselected member stays the same object, but it gets a fresh picture as a side effect.
    EXPECT_EQ(r->Templates[0], a);
    EXPECT_FALSE(a->Pic.isNull());
    // A positive angle takes (x, y) to (y, -x), so x from 2000 to 3000 becomes y from -3000 to
    // -2000 and Top is the smaller value.
    EXPECT_EQ(r->Templates[1]->Top, -3000);
}

TEST(TemplateGroup, DragPictureSize) {
    PLTUtilities::DrawingScale = 100.0;
    auto a = templateOf({square(0, 0, 12000)});
    auto b = templateOf({pathOf({{14000, 0}, {30000, 0}, {30000, 6000}, {14000, 0}})});
    const auto g = TemplateGroup::Create(listOf({a, b}));
    const QImage pic = g->CreateDragPicture(Qt::black);
    // The joint box is 30000 by 12000 units, hence 300 by 120 points. Pixel (280, 10) is unit
    // (28000, 1000), inside the triangle, whose slanted side is at y = 5250 there. Pixel (200,
    // 100) lies right of the square and below the triangle, so it stays transparent.
    EXPECT_EQ(pic.size(), QSize(300, 120));
    EXPECT_GT(qAlpha(pic.pixel(60, 60)), 0);
    EXPECT_GT(qAlpha(pic.pixel(280, 10)), 0);
    EXPECT_EQ(qAlpha(pic.pixel(200, 100)), 0);
    pic.save(shotPath("group-drag-picture"));
}

TEST(TemplateGroup, DragPictureOfAGroupAwayFromTheOrigin) {
    PLTUtilities::DrawingScale = 100.0;
    const auto g = TemplateGroup::Create(listOf({templateOf({square(500000, 300000, 10000)})}));
    const QImage pic = g->CreateDragPicture();
    // The picture covers only the group's box, so Left and Top must be subtracted while drawing.
    // Otherwise the square would start at point 5000 and miss the picture entirely.
    ASSERT_EQ(pic.size(), QSize(100, 100));
    EXPECT_GT(qAlpha(pic.pixel(50, 50)), 0);
}

TEST(TemplateGroup, DragPictureOfALargeGroupIsCapped) {
    PLTUtilities::DrawingScale = 100.0;
    const auto g = TemplateGroup::Create(listOf({templateOf({square(0, 0, 1000000000)})}));
    const QImage pic = g->CreateDragPicture();
    ASSERT_FALSE(pic.isNull());
    // 1000000000 / 100 is 10000000 points each way. As with a single template, the pixel density
    // is lowered to stay within the limit while the size in points is kept.
    EXPECT_LE(qint64(pic.width()) * pic.height(), PLTUtilities::MaxPicturePixels);
    EXPECT_NEAR(pic.deviceIndependentSize().width(), 10000000, 1);
    PLTUtilities::DrawingScale = 0;
    EXPECT_TRUE(g->CreateDragPicture().isNull());
}

TEST(TemplateGroup, DrawComposesOverTheExistingPicture) {
    auto a = templateOf({square(1000, 1000, 3000)});
    auto g = TemplateGroup::Create(listOf({a}));
    g->Draw(100);
    ASSERT_EQ(g->Pic.size(), QSize(30, 30));
    const int once = qAlpha(g->Pic.pixel(15, 15));
    g->Draw(100);
    // A group's Draw paints over the picture it already has, and the translucent fill gets denser
    // with each call. Template's own Draw, in contrast, leaves an up-to-date picture alone.
    EXPECT_GT(qAlpha(g->Pic.pixel(15, 15)), once);
    const QImage twice = g->Pic.copy();
    g->Draw(0); // no usable scale: the picture stays as it was
    EXPECT_EQ(g->Pic, twice);
}

TEST(TemplateGroup, PicturePreview) {
    const auto empty = TemplateGroup::Create()->CreatePicPreview();
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_EQ(empty->Width, 0);
    EXPECT_EQ(empty->Height, 0);
    // The preview height is the box height plus a twentieth, with the fraction dropped: 1234 *
    // 1.05 is 1295.7 and gives 1295, and 1 stays 1. The width gets no such margin.
    for (auto [h, expected] : {std::pair<qint64, qint64>{1234, 1295}, {2000, 2100}, {20, 21}, {1, 1}}) {
        const auto g = TemplateGroup::Create(listOf({templateOf({pathOf({{0, 0}, {500, h}, {0, h}})})}));
        EXPECT_EQ(g->CreatePicPreview()->Height, expected) << h;
        EXPECT_EQ(g->CreatePicPreview()->Width, 500);
    }

    // Drawn fitted into a list cell, as the nesting panel does.
    const auto g = PLTUtilities::ReadPLTData(
        "PU0,0;PD20000,0;PD20000,8000;PD0,8000;PD0,0;PU2000,2000;PD6000,2000;PD6000,6000;PD2000,6000;PD2000,2000;"
        "PU22000,0;PD30000,4000;PD22000,8000;PD22000,0;",
        true);
    ASSERT_NE(g, nullptr);
    const auto preview = g->CreatePicPreview();
    // The three paths give two figures, because the square inside the first rectangle belongs to
    // that rectangle's template.
    EXPECT_EQ(preview->Count(), 2);
    QImage cell(210, 60, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    QPainter p(&cell);
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller ratio keeps both directions inside the cell. The preview is 30000 by 8400, so
    // the width decides: 210 / 30000 is 0.007, against about 0.00714 for the height.
    preview->Scale = std::min(210.0 / double(preview->Width), 60.0 / double(preview->Height));
    DrawObject(p, *preview);
    p.end();
    cell.save(shotPath("library-preview"));
    // Dividing by the scale of 0.007 puts pixel (40, 27) near unit (5714, 3857), inside the hole
    // that spans 2000 to 6000. Pixel (100, 10) is near (14286, 1429), in the filled part of the
    // rectangle.
    EXPECT_EQ(cell.pixel(40, 27), QColor(Qt::white).rgb()); // the hole is white
    EXPECT_NE(cell.pixel(100, 10), QColor(Qt::white).rgb());
}

} // namespace
