// The mouse wheel over the nest, as real wheel events: scrolling the vertical bar by the desktop's step (fractions
// carried over, a touchpad's pixels as they come), and with the button held turning the selection about the
// pointer.
#include "nesting/windows/DragCanvasFixture.h"

#include "geometry/TemplateGroup.h"

#include <QApplication>
#include <QWheelEvent>
#include <cmath>

namespace {

class DragCanvasWheelTest : public DragCanvasTest {
protected:
    // Turns the wheel by `eighths` of a degree (120 a notch; negative: towards the user, down) at a point, or
    // slides a touchpad by `pixels`; answers whether the canvas took the event.
    bool wheel(int x, int y, int eighths, Qt::MouseButtons buttons = Qt::NoButton, QPoint pixels = QPoint()) {
        QWheelEvent e(QPointF(x, y), canvas->mapToGlobal(QPointF(x, y)), pixels, QPoint(0, eighths), buttons,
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

// The desktop's wheel: a notch scrolls its wheel lines of the bar's step (a twentieth of the view), a part of a
// notch that part (what is left of a pixel carried on), a touchpad its own pixels; on a 120-inch film.
TEST_F(DragCanvasWheelTest, TheWheelScrollsTheVerticalBarByTheDesktopsStep) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(1000, 1000, 2000, false, "a")});
    PLTUtilities::FilmWidthText("120", false);
    canvas->NestChanged();
    ASSERT_TRUE(host.vertical.shown);
    ASSERT_EQ(host.vertical.maximum, 1214 - 665 + 25);
    EXPECT_EQ(host.vertical.lineStep, 665 / 20);
    const int lines = QApplication::wheelScrollLines();
    const int notch = lines * host.vertical.lineStep;
    EXPECT_EQ(canvas->wheelStep(), notch);

    struct Case {
        const char* what;
        std::vector<int> eighths; // one event each
        QPoint pixels;
        std::vector<int> scrolled;
    };
    const Case cases[] = {
        {"a notch down", {-120}, {}, {notch}},
        {"a notch up", {120}, {}, {-notch}},
        {"two notches in one event", {-240}, {}, {2 * notch}},
        {"half a notch twice: the remainder is carried", {-60, -60}, {}, {notch / 2, notch - notch / 2}},
        {"a third of a notch three times",
         {-40, -40, -40},
         {},
         {notch / 3, (2 * notch) / 3 - notch / 3, notch - (2 * notch) / 3}},
        {"a touchpad's pixels", {-24}, {0, -37}, {37}},
        {"a touchpad's pixels up", {24}, {0, 12}, {-12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.scrolled.clear();
        const int before = PLTUtilities::mYScroll;
        for (const int e : c.eighths)
            EXPECT_TRUE(wheel(100, 100, e, Qt::NoButton, c.pixels));
        std::vector<int> moved;
        for (const int p : host.scrolled)
            if (p != 0)
                moved.push_back(p);
        EXPECT_EQ(moved, c.scrolled);
        int total = 0;
        for (const int p : c.scrolled)
            total += p;
        EXPECT_EQ(PLTUtilities::mYScroll, before - total); // the view moved by as much
    }

    // The desktop's setting is read at each notch.
    QApplication::setWheelScrollLines(5);
    host.scrolled.clear();
    wheel(100, 100, -120);
    QApplication::setWheelScrollLines(lines);
    EXPECT_EQ(host.scrolled, std::vector<int>({5 * host.vertical.lineStep}));

    // Held Alt makes a held button scroll too.
    host.scrolled.clear();
    press(20, 20);
    alt = true;
    wheel(20, 20, -120, Qt::LeftButton);
    EXPECT_EQ(host.scrolled, std::vector<int>({notch}));
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 1000);
    release(20, 20);
}

// The bar's step is a fraction of the view, so it follows the canvas's size.
TEST_F(DragCanvasWheelTest, TheLineStepFollowsTheCanvasSize) {
    PLTUtilities::FilmWidthText("120", false);
    canvas->resize(905, 400);
    EXPECT_EQ(host.vertical.lineStep, 20);
    canvas->resize(905, 10);
    EXPECT_EQ(host.vertical.lineStep, 1);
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
