// The mouse wheel over the nest, as real wheel events: scrolling the vertical bar (whole notches, fractions
// carried over), and with the button held turning the selection about the pointer.
#include "nesting/windows/DragCanvasFixture.h"

#include "geometry/TemplateGroup.h"

#include <QWheelEvent>
#include <cmath>

namespace {

class DragCanvasWheelTest : public DragCanvasTest {
protected:
    // Turns the wheel by `eighths` of a degree (120 a notch; negative: towards the user, down) at a point;
    // answers whether the canvas took the event.
    bool wheel(int x, int y, int eighths, Qt::MouseButtons buttons = Qt::NoButton) {
        QWheelEvent e(QPointF(x, y), canvas->mapToGlobal(QPointF(x, y)), QPoint(), QPoint(0, eighths), buttons,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas.get(), &e);
        return e.isAccepted();
    }
    // A film wider than the canvas shows, so the vertical bar is shown (range 0..86).
    void showVerticalBar() {
        PLTUtilities::FilmWidthText("72", false);
        canvas->NestChanged();
        ASSERT_TRUE(host.vertical.shown);
    }
};

TEST_F(DragCanvasWheelTest, WithoutAPressTheWheelScrollsTheVerticalBarByWholeNotches) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(1000, 1000, 2000, false, "a")});
    showVerticalBar();
    EXPECT_TRUE(wheel(100, 100, -120));
    EXPECT_EQ(host.scrolled, std::vector<int>({1}));
    EXPECT_EQ(PLTUtilities::mYScroll, -1);
    EXPECT_TRUE(wheel(100, 100, -240));
    EXPECT_EQ(host.scrolled, std::vector<int>({1, 2}));
    // A touchpad's fractions add up to a notch: nothing until then, and nothing lost.
    for (int i = 0; i < 3; ++i)
        wheel(100, 100, 40);
    EXPECT_EQ(host.scrolled, std::vector<int>({1, 2, -1}));
    wheel(100, 100, 100);
    wheel(100, 100, -40);
    EXPECT_EQ(host.scrolled.size(), 3u); // 100 - 40 is still half a notch
    wheel(100, 100, 60);
    EXPECT_EQ(host.scrolled, std::vector<int>({1, 2, -1, -1}));
    EXPECT_EQ(PLTUtilities::mYScroll, -1);
    // Held Alt makes a held button scroll too.
    press(20, 20);
    alt = true;
    wheel(20, 20, -120, Qt::LeftButton);
    EXPECT_EQ(host.scrolled.back(), 1);
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 1000);
    release(20, 20);
}

TEST_F(DragCanvasWheelTest, NothingScrollsWithoutAShownBarOrWithAnEmptyNest) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(1000, 1000, 2000, false, "a")});
    canvas->NestChanged();
    ASSERT_FALSE(host.vertical.shown);
    EXPECT_TRUE(wheel(100, 100, -120));
    PLTUtilities::PLTO.clear();
    showVerticalBar();
    EXPECT_TRUE(wheel(100, 100, -120));
    EXPECT_TRUE(host.scrolled.empty());
    // In edit mode the canvas leaves the wheel alone.
    PLTUtilities::EditTemplate(templateOf({square(20000, 20000, 3000), square(21000, 21000, 500)}));
    EXPECT_FALSE(wheel(100, 100, -120));
    EXPECT_TRUE(host.scrolled.empty());
}

// With the button held: the first turn of a press turns each selected template about the pointer by
// deltaY / floor(side * 0.75 * pi / 1016), side its own larger side; later turns the whole selection by
// deltaY / floor(side * 0.15 * pi / 1016), side that of the box around the whole nest.
TEST_F(DragCanvasWheelTest, WithTheButtonHeldTheWheelTurnsTheSelectionAboutThePointer) {
    const TemplateRef big = placed(10000, 10000, 20320, true, "big");     // divisor 47
    const TemplateRef small = placed(40000, 10000, 10160, true, "small"); // divisor 23
    const TemplateRef other = placed(10000, 40000, 20960, false, "other");
    PLTUtilities::PLTO = RefArray<TemplateRef>({big, small, other});
    press(200, 200); // inside big
    wheel(250, 260, -120, Qt::LeftButton);
    const CutPoint centre(25000, 26000);
    EXPECT_EQ(coords(named("big")->Points()), coords(big->Rotate(1.0 / 47, centre)->Points()));
    EXPECT_EQ(coords(named("small")->Points()), coords(small->Rotate(1.0 / 23, centre)->Points()));
    EXPECT_EQ(named("other"), other);
    ASSERT_EQ(canvas->mMoved->Templates.size(), 2u);
    EXPECT_EQ(canvas->mMoved->Templates[0], big); // the ghost where the turn began
    EXPECT_EQ(canvas->mLastX, 250);
    EXPECT_EQ(canvas->mLastY, 260);

    // The box around the whole nest is about 50,000 units: a divisor near floor(50000 * 0.15 * pi / 1016) = 23.
    const TemplateRef bigAfterFirst = named("big");
    const auto box = TemplateGroup::Create(PLTUtilities::PLTO);
    const double divisor = std::floor(double(std::max(box->Width, box->Height)) * 0.15 * M_PI / 1016);
    EXPECT_NEAR(divisor, 23, 1);
    wheel(250, 260, 120, Qt::LeftButton);
    EXPECT_EQ(coords(named("big")->Points()), coords(bigAfterFirst->Rotate(-1.0 / divisor, centre)->Points()));
    EXPECT_EQ(coords(named("other")->Points()), coords(other->Points()));
    EXPECT_EQ(canvas->mMoved->Templates[0], big);
    release(250, 260);
    EXPECT_TRUE(canvas->mMoved->Templates.empty());
    EXPECT_FALSE(canvas->mouseClick());
}

// A selected template below 432 units (first turn) has a divisor of 0: no finite angle, the layout stays.
TEST_F(DragCanvasWheelTest, AZeroDivisorLeavesTheLayoutUnchanged) {
    const TemplateRef tiny = placed(10000, 10000, 400, true, "tiny");
    PLTUtilities::PLTO = RefArray<TemplateRef>({tiny});
    press(102, 102);
    wheel(102, 102, -120, Qt::LeftButton);
    EXPECT_EQ(PLTUtilities::PLTO[0], tiny);
    EXPECT_TRUE(canvas->mMoved->Templates.empty());
    release(102, 102);
    EXPECT_EQ(coords(named("tiny")->Points()), coords(tiny->Points()));
}

// A turn that would cross the film's top edge is refused; the ghost of a first turn stays all the same.
TEST_F(DragCanvasWheelTest, ARefusedTurnLeavesEveryTemplateWhereItWas) {
    const TemplateRef a = placed(100, 100, 20320, true, "a");
    PLTUtilities::PLTO = RefArray<TemplateRef>({a});
    press(50, 50);
    wheel(2, 2, -120 * 10, Qt::LeftButton);
    EXPECT_EQ(coords(named("a")->Points()), coords(a->Points()));
    EXPECT_EQ(canvas->mMoved->Templates.size(), 1u);
    release(2, 2);
}

} // namespace
