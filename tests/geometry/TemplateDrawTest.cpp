/*
 * Checks how a template turns its plotter-unit paths into the picture in Pic, and when it draws
 * again. Draw takes a scale in units per point, or works at full size without one, while Outline,
 * HasOutline and NewPic rely on the global PLTUtilities::DrawingScale that the fixture sets. The
 * bitmap comes from the window seam, so a fake window can choose its pixel density. Tests compare
 * QImage cache keys to tell a kept picture from a redrawn one, and sample single pixels whose
 * positions follow from the shapes' coordinates.
 */
#include "GeometryTestUtil.h"
#include "platform/Seams.h"
#include "support/FakeWindowHost.h"
#include "support/TestEnv.h"

#include "geometry/DrawingScale.h"
#include "geometry/Object2D.h"
#include "platform/Colour.h"
#include "templates/PLTUtilities.h"
#include "geometry/WindowSeam.h"

#include <QDir>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

QString shotPath(const QString& name) {
    return TestEnv::screenshotPath(name);
}

// A template with a hole: an outer square and a smaller square inside it, drawn the same way round.
TemplateRef framed() {
    // The pixel positions sampled below depend on these sizes. Relative to the template's corner
    // the outer square spans 0 to 1000 and the inner one 300 to 700, so at scale 100 they cover
    // points 0 to 10 and 3 to 7.
    return templateOf({square(1000, 2000, 1000), square(1300, 2300, 400)});
}

class TemplateDraw : public ::testing::Test {
protected:
    // The scale is global state and one test below sets it to 0, so it is set again before each
    // test of this fixture.
    void SetUp() override { PLTUtilities::DrawingScale = 100.0; }
};

// A partly covered point still needs a pixel: 1001 / 100 is 10.01 and gives 11 columns, while 500
// / 100 gives exactly 5 rows. Draw without a scale makes one point per unit.
TEST_F(TemplateDraw, ScaledPictureSizeAndPlacement) {
    auto t = templateOf({pathOf({{5000, 7000}, {6001, 7000}, {6001, 7500}, {5000, 7500}, {5000, 7000}})});
    ASSERT_EQ(t->Width, 1001);
    ASSERT_EQ(t->Height, 500);
    t->Draw(100.0);
    EXPECT_EQ(t->Pic.size(), QSize(11, 5));
    // The right edge (x = Left + 1001) is drawn at 10.01 points: pixel column 10 is painted, not 11's.
    EXPECT_GT(qAlpha(t->Pic.pixel(10, 2)), 0);
    EXPECT_GT(qAlpha(t->Pic.pixel(5, 2)), 0);
    t->Draw();
    EXPECT_EQ(t->Pic.size(), QSize(1001, 500));
}

TEST_F(TemplateDraw, UnusableScaleKeepsThePicture) {
    auto t = framed();
    t->Draw(100.0);
    // The cache key changes when an image's contents are altered or replaced, so an equal key
    // shows that the picture was neither repainted nor swapped for an equal one.
    const qint64 key = t->Pic.cacheKey();
    for (double bad : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        t->Draw(bad);
        EXPECT_EQ(t->Pic.cacheKey(), key) << bad;
    }
}

// Both draws are sampled at the same spots of the template: unit 500 lies in the inner square and
// unit 100 only in the outer one, which at scale 10 become pixels 50 and 10. At full size the
// inner fill adds its alpha to the outer one; when scaled, both areas end up with the same alpha.
TEST_F(TemplateDraw, NestedAreasDarkerAtFullSizeThanScaled) {
    auto t = framed();
    t->Draw();
    const int fullInner = qAlpha(t->Pic.pixel(500, 500));
    const int fullOuter = qAlpha(t->Pic.pixel(100, 100));
    t->Draw(10.0);
    const int scaledInner = qAlpha(t->Pic.pixel(50, 50));
    const int scaledOuter = qAlpha(t->Pic.pixel(10, 10));
    EXPECT_EQ(fullOuter, 80); // black at alpha 175 (0 opaque, 255 transparent): 80 of 255
    EXPECT_GT(fullInner, fullOuter);
    EXPECT_EQ(scaledInner, scaledOuter);
    t->Pic.save(shotPath("template-draw-scaled"));
}

TEST_F(TemplateDraw, OutlineColoursByState) {
    struct Case {
        bool editing, selected, overlapped;
        quint32 rgb;
    };
    // Editing outranks Overlapped: with Editing and Selected both set, the colour is 0x00FF00
    // whatever Overlapped says. Without Editing, Overlapped gives a red that is darker when the
    // template is also selected, and selection alone keeps the black of a plain template.
    const Case cases[] = {
        {true, true, true, 0x00FF00},    {true, true, false, 0x00FF00},  {true, false, true, 0x006400},
        {false, true, true, 0x820000},   {false, false, true, 0xFF0000}, {false, true, false, 0x000000},
        {false, false, false, 0x000000},
    };
    for (const Case& c : cases) {
        auto t = framed();
        t->Editing = c.editing;
        t->Selected = c.selected;
        t->Overlapped = c.overlapped;
        EXPECT_EQ(t->OutLineColor(), Colour::fromRgb(c.rgb)) << c.editing << c.selected << c.overlapped;
    }
}

// Outline takes no scale, so a missing picture is made at DrawingScale: 1000 / 100 gives 10 by 10
// points.
TEST_F(TemplateDraw, OutlineOnACopyWithoutPictureShowsOnlyTheOutline) {
    auto t = framed()->OverlapTemplate(true);
    ASSERT_TRUE(t->Pic.isNull());
    t->Outline();
    ASSERT_EQ(t->Pic.size(), QSize(10, 10));
    EXPECT_EQ(qAlpha(t->Pic.pixel(1, 1)), 0); // inside the outer square, off the outline: untouched
    const QRgb edge = t->Pic.pixel(0, 5);
    EXPECT_GT(qAlpha(edge), 0);
    EXPECT_EQ(qGreen(edge), 0);
    EXPECT_GT(qRed(edge), 0);

    // Over a drawn picture the outline lies on the edge and leaves the fill inside as it was.
    auto drawn = framed()->SelectTemplate(true)->OverlapTemplate(true);
    drawn->Draw(PLTUtilities::DrawingScale);
    // Pixel (1, 1) covers units 100 to 200, between the outer edge at 0 and the inner square at
    // 300, so it holds plain fill that the outline must not touch.
    const QRgb filled = drawn->Pic.pixel(1, 1);
    drawn->HasOutline();
    EXPECT_EQ(drawn->Pic.pixel(1, 1), filled);
    const QColor onEdge = QColor::fromRgba(drawn->Pic.pixel(0, 5));
    EXPECT_GT(onEdge.red(), 0x40); // dark red over the black fill
    EXPECT_EQ(onEdge.green(), 0);
    EXPECT_GT(onEdge.alpha(), qAlpha(filled));
    drawn->Pic.scaled(200, 200).save(shotPath("template-outline-selected-overlapped"));
}

// HasOutline draws only for flagged templates, here a selected one, and flips NeedsOutline with
// each call. The first call paints the outline and sets the flag; the second clears the flag and
// leaves the painted pixels alone.
TEST_F(TemplateDraw, HasOutlineAlternatesForFlaggedTemplates) {
    auto plain = framed();
    plain->Draw(100.0);
    const qint64 key = plain->Pic.cacheKey();
    plain->HasOutline();
    EXPECT_FALSE(plain->NeedsOutline);
    EXPECT_EQ(plain->Pic.cacheKey(), key); // nothing drawn

    auto sel = framed()->SelectTemplate(true);
    sel->HasOutline();
    EXPECT_TRUE(sel->NeedsOutline);
    const QImage after1 = sel->Pic.copy();
    sel->HasOutline();
    EXPECT_FALSE(sel->NeedsOutline);
    EXPECT_EQ(sel->Pic, after1);
}

TEST_F(TemplateDraw, NewPicNeedsAUsableDrawingScale) {
    auto t = framed();
    // NewPic puts the blank picture on the template it returns; the one it was called on still has
    // none.
    EXPECT_EQ(t->NewPic()->Pic.size(), QSize(10, 10));
    EXPECT_TRUE(t->Pic.isNull());
    PLTUtilities::DrawingScale = 0;
    const auto c = t->NewPic();
    EXPECT_TRUE(c->Pic.isNull());
    // Outline must not make a picture either when the scale is unusable, since a size divided by 0
    // has no meaning.
    c->Outline();
    EXPECT_TRUE(c->Pic.isNull());
}

TEST_F(TemplateDraw, EmptyTemplateDrawsNothing) {
    auto t = Template::Create();
    t->Draw(100.0);
    EXPECT_TRUE(t->Pic.isNull());
    t->Draw();
    EXPECT_TRUE(t->Pic.isNull());
    t->Outline();
    EXPECT_TRUE(t->Pic.isNull());
    EXPECT_EQ(t->CreateFigure2D()->Count(), 0);
}

TEST_F(TemplateDraw, HugePicturesAreMadeAtLowerDensity) {
    auto t = templateOf({square(0, 0, 2000000)});
    t->Draw();
    ASSERT_FALSE(t->Pic.isNull());
    // At one pixel per unit this square would need 4,000,000,000,000 pixels. The pixel count is
    // held to the limit by lowering the device pixel ratio, so the size in points stays 2000000
    // and callers can place the picture as usual. Widening to qint64 first keeps the product from
    // overflowing int.
    EXPECT_LE(qint64(t->Pic.width()) * t->Pic.height(), PLTUtilities::MaxPicturePixels);
    EXPECT_NEAR(t->Pic.deviceIndependentSize().width(), 2000000, 1);
    EXPECT_GT(qAlpha(t->Pic.pixel(t->Pic.width() / 2, t->Pic.height() / 2)), 0); // still the whole template
    // 2000000 / 1e-9 is 2e15 points, far beyond the range of int, so the size must be limited
    // before it is used as an image dimension.
    t->Draw(1e-9);
    EXPECT_LE(qint64(t->Pic.width()) * t->Pic.height(), PLTUtilities::MaxPicturePixels);
}

TEST_F(TemplateDraw, PicturesComeFromTheWindowSeam) {
    int calls = 0;
    FakeWindowHost window;
    // The width and height arrive in points; the host answers with twice as many pixels each way
    // and a matching device pixel ratio.
    window.bitmap = [&](int w, int h) {
        ++calls;
        QImage img(w * 2, h * 2, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        img.setDevicePixelRatio(2.0);
        return img;
    };
    auto t = framed();
    t->Draw(100.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t->Pic.size(), QSize(20, 20));
    EXPECT_EQ(t->Pic.deviceIndependentSize(), QSizeF(10, 10));
    // Pixel column 19 is at about 9.75 points, or unit 975, inside the outer square. It would stay
    // empty if the drawing treated points as pixels and filled only the first 10 columns.
    EXPECT_GT(qAlpha(t->Pic.pixel(19, 10)), 0); // drawn in points, across all the pixels
}

TEST_F(TemplateDraw, RedrawAtTheWindowsNewDensity) {
    double density = 1.0;
    FakeWindowHost window;
    window.bitmap = [&](int w, int h) {
        QImage img(qRound(w * density), qRound(h * density), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        img.setDevicePixelRatio(density);
        return img;
    };
    // Draw can compare this value with the density of the picture it holds. Both lambdas read the
    // same variable, so the reported density and the new bitmaps agree.
    window.density = [&] { return density; };
    auto t = framed();
    t->Draw(100.0);
    EXPECT_EQ(t->Pic.devicePixelRatio(), 1.0);
    density = 2.0; // the window moved to a denser screen; the template did not change
    t->Draw(100.0);
    EXPECT_EQ(t->Pic.devicePixelRatio(), 2.0);
    EXPECT_EQ(t->Pic.size(), QSize(20, 20));
    const qint64 key = t->Pic.cacheKey();
    t->Draw(100.0);
    EXPECT_EQ(t->Pic.cacheKey(), key); // and at the same density it is kept again
}

// The first square contains the other two, which become white figures laid over it. The polygons
// keep their plotter units, with no scale applied, and the second argument of fromRgb counts
// transparency, so 125 gives a Qt alpha of 255 - 125 = 130.
TEST_F(TemplateDraw, Figure2DInPlotterUnits) {
    auto t = templateOf({square(0, 0, 100), square(10, 10, 10), square(50, 50, 10)});
    const auto g = t->CreateFigure2D();
    ASSERT_EQ(g->Count(), 3);
    EXPECT_EQ(g->Item(0)->FillColor, Colour::fromRgb(0x000000, 125));
    EXPECT_EQ(g->Item(0)->FillColor.alpha(), 130);
    EXPECT_EQ(g->Item(1)->FillColor, QColor(Qt::white));
    EXPECT_EQ(g->Item(2)->FillColor, QColor(Qt::white));
    const auto* shape = dynamic_cast<const FigureShape*>(g->Item(2).get());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->polygon().boundingRect(), QRectF(50, 50, 10, 10));
}

} // namespace

namespace {
TEST_F(TemplateDraw, RedrawOnlyWhenThePictureWouldChange) {
    auto t = framed()->SelectTemplate(true);
    t->Draw(100.0);
    // A deep copy keeps these pixels for later comparison without sharing data with Pic, so taking
    // it cannot make the next paint detach and change the key.
    const QImage plain = t->Pic.copy();
    const qint64 key = t->Pic.cacheKey();
    t->Draw(100.0);
    EXPECT_EQ(t->Pic.cacheKey(), key); // unchanged: not drawn again
    t->HasOutline();
    EXPECT_NE(t->Pic, plain);
    t->Draw(100.0); // the outline drawn since is gone again
    EXPECT_EQ(t->Pic, plain);
    // A different scale is enough for a redraw: 1000 / 50 gives 20 points each way.
    t->Draw(50.0);
    EXPECT_EQ(t->Pic.size(), QSize(20, 20));
    t->Left += 1;
    t->Draw(50.0);
    EXPECT_NE(t->Pic.cacheKey(), key);
}
} // namespace
