// The focus pictures laid over the nest and the pointer's turn about a group's centre, with the worked values;
// and a look at a selection turned by the keys.
#include "nesting/windows/DragCanvasFixture.h"

#include "geometry/TemplateGroup.h"
#include "platform/Exceptions.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <cmath>

namespace {

// A group whose box is as given (one square template stretched to it).
std::shared_ptr<TemplateGroup> boxGroup(qint64 left, qint64 top, qint64 width, qint64 height) {
    auto t = templateOf(
        {pathOf({{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}, {left, top}})});
    return TemplateGroup::Create(RefArray<TemplateRef>({t}));
}

TEST_F(DragCanvasTest, SetFocusPicDrawsARedRingOnTheSelectionCentre) {
    canvas->oX = 300;
    canvas->oY = 200;
    canvas->mLastX = canvas->mLastY = 5;
    canvas->SetFocusPic(boxGroup(0, 0, 10000, 5000));
    // m = 100 + 10000, c = 50: a 200 by 200 picture, circles of 25, 23 and 21 about (301, 201), which lies
    // outside it: nothing of the ring shows.
    ASSERT_EQ(canvas->FocusPic.size(), QSize(200, 200));
    EXPECT_EQ(QColor::fromRgba(canvas->FocusPic.pixel(100, 100)).alpha(), 0);

    // Nearer the corner the ring shows inside the picture, red, three pixels wide around an empty middle.
    canvas->oX = 60;
    canvas->oY = 60;
    canvas->SetFocusPic(boxGroup(0, 0, 10000, 5000));
    const QImage pic = canvas->FocusPic;
    const QImage plain = pic.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(QColor::fromRgba(plain.pixel(61, 61)).alpha(), 0);
    const QColor ring = QColor::fromRgba(plain.pixel(61, 61 - 12));
    EXPECT_GT(ring.alpha(), 0);
    EXPECT_GT(ring.red(), 150);
    EXPECT_LT(ring.green(), 100);

    // Nothing pressed yet, or a size with no pixels: the picture stays as it was.
    for (const auto& [lastX, width] : std::vector<std::pair<int, qint64>>{{-60, 10000}, {5, -400}}) {
        canvas->mLastX = lastX;
        PLTUtilities::mXScroll = PLTUtilities::mYScroll = width < 0 ? -400 : 0;
        canvas->SetFocusPic(boxGroup(0, 0, std::abs(width) / 100, 1));
        EXPECT_EQ(canvas->FocusPic, pic) << lastX << " " << width;
    }
    EXPECT_THROW(canvas->SetFocusPic(nullptr), NilObjectException);
}

TEST_F(DragCanvasTest, DrawRingDrawsAnEllipseAroundTheSelection) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(5000, 5000, 1000, false, "a")});
    canvas->DrawRing(10, 10);
    EXPECT_TRUE(canvas->FocusPic.isNull()); // nothing selected
    // 5000 by 3000 at (1000, 2000): a picture as wide as that (50) and as high as the canvas (665 / 100).
    const auto t = templateOf({pathOf({{1000, 2000}, {6000, 2000}, {6000, 5000}, {1000, 5000}, {1000, 2000}})});
    t->Selected = true;
    PLTUtilities::PLTO.append(t);
    canvas->DrawRing(-7, 12345);
    ASSERT_EQ(canvas->FocusPic.size(), QSize(50, 6));
    // The ellipse (10.01, 20.01, 49.99, 29.99) with a 2-pixel pen: its left end is at x 10, y 35, below.
    EXPECT_EQ(QColor::fromRgba(canvas->FocusPic.pixel(5, 3)).alpha(), 0);
    // A group narrower than a pixel gives no picture: the one before stays.
    const QImage before = canvas->FocusPic;
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(5000, 5000, 50, true, "tiny")});
    canvas->DrawRing(0, 0);
    EXPECT_EQ(canvas->FocusPic, before);
}

TEST_F(DragCanvasTest, ReturnDeltaByQuadrant) {
    const auto group = boxGroup(5000, 5000, 10000, 10000); // centre (100, 100) pixels
    struct Case {
        QPoint at, last;
        double delta;
    };
    const double a2 = std::cos(100 / std::hypot(40.0, 40.0));
    const Case cases[] = {
        {{50, 50}, {60, 40}, 0.35164},                                       // above left: a1 - a2
        {{150, 50}, {140, 40}, -0.35164},                                    // above right: a2 - a1, mirrored
        {{50, 150}, {60, 40}, std::cos(100 / std::hypot(50.0, 150.0)) - a2}, // below left
        {{150, 150}, {60, 40}, 0},                                           // below right
        {{100, 50}, {60, 40}, 0},                                            // on the vertical line
        {{50, 100}, {60, 40}, 0},                                            // on the horizontal line
        {{50, 50}, {100, 0}, 0}, // the previous position at the top edge above the centre: no finite ratio
    };
    for (const Case& c : cases) {
        canvas->mLastX = c.last.x();
        canvas->mLastY = c.last.y();
        EXPECT_NEAR(canvas->ReturnDelta(group, c.at.x(), c.at.y()), c.delta, 0.00001)
            << c.at.x() << "," << c.at.y() << " from " << c.last.x() << "," << c.last.y();
    }
    EXPECT_THROW(canvas->ReturnDelta(nullptr, 1, 1), NilObjectException);
}

// A selection of two templates turned by three presses of the rotate key, for a look: the turned copies drawn
// where they now stand, the unselected ones as they were.
TEST_F(DragCanvasTest, RenderARotatedSelection) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({
        placed(3000, 3000, 9000, false, "hood"),
        placed(18000, 6000, 8000, true, "door"),
        placed(28000, 9000, 5000, true, "mirror"),
        placed(40000, 4000, 12000, false, "bumper"),
    });
    alt = true;
    for (int i = 0; i < 3; ++i)
        QTest::keyPress(canvas.get(), Qt::Key_Left);
    const TemplateRef door = named("door");
    ASSERT_TRUE(door);
    EXPECT_NE(door->Cuts[0].Points[1].y, door->Cuts[0].Points[0].y); // its top edge is no longer level
    EXPECT_EQ(canvas->mMoved->Templates.size(), 2u);                 // the ghost shows where they stood
    const QString png = TestEnv::renderToPng(canvas.get(), QStringLiteral("nest_canvas_rotated"));
    EXPECT_TRUE(QFileInfo::exists(png));
    releaseKey(Qt::Key_Left);
}

} // namespace
