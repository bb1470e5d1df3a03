// The nest canvas's keys, as real key events: nudges with their ghost and commit, a refused nudge, the window
// system's auto-repeat, rotation about the selection's centre, and every key going on to the window.
#include "nesting/windows/DragCanvasFixture.h"

#include "geometry/TemplateGroup.h"

#include <QKeyEvent>
#include <cmath>

namespace {

void sendKey(QWidget* w, QEvent::Type type, int key, bool autoRepeat = false, quint64 time = 0) {
    QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
    e.setTimestamp(time);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(DragCanvasTest, ArrowKeysNudgeTheSelectionWithAGhostAndTheReleaseCommits) {
    const TemplateRef a = placed(10000, 10000, 2000, true, "a");
    const TemplateRef b = placed(30000, 10000, 2000, false, "b");
    PLTUtilities::PLTO = RefArray<TemplateRef>({a, b});

    QTest::keyPress(canvas.get(), Qt::Key_Right);
    ASSERT_EQ(canvas->mMoved->Templates.size(), 1u);
    EXPECT_EQ(canvas->mMoved->Templates[0], a); // the ghost is the template where the series began
    EXPECT_EQ(named("a")->Left, 10015);
    EXPECT_EQ(named("a")->PriorLeft, 10000); // shown, not yet in its paths
    EXPECT_EQ(named("b"), b);
    QTest::keyPress(canvas.get(), Qt::Key_Right);
    shift = true;
    QTest::keyPress(canvas.get(), Qt::Key_Down);
    EXPECT_EQ(named("a")->Left, 10030);
    EXPECT_EQ(named("a")->Top, 10060);
    shift = false;
    QTest::keyPress(canvas.get(), Qt::Key_Up);
    QTest::keyPress(canvas.get(), Qt::Key_Left);
    EXPECT_EQ(named("a")->Left, 10015);
    EXPECT_EQ(named("a")->Top, 10045);
    EXPECT_EQ(canvas->mMoved->Templates[0], a); // still where the series began

    releaseKey(Qt::Key_Left);
    const TemplateRef moved = named("a");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->PriorLeft, 10015);
    EXPECT_EQ(moved->PriorTop, 10045);
    EXPECT_EQ(coords(moved->Points()).front(), (std::pair<qint64, qint64>(10015, 10045)));
    EXPECT_TRUE(moved->Selected);
    EXPECT_EQ(canvas->mMoved, PLTUtilities::EmptyTemplateGroup);
    // Every key went on to the window: 28-31 are the arrows.
    EXPECT_EQ(host.keys, QStringList({QString(QChar(29)), QString(QChar(29)), QString(QChar(31)), QString(QChar(30)),
                                      QString(QChar(28))}));
}

TEST_F(DragCanvasTest, ARefusedNudgeLeavesTheSelectionPinnedAtTheLastAcceptedPlace) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(20, 121920 - 2000 - 20, 2000, true, "a")});
    for (int i = 0; i < 3; ++i)
        QTest::keyPress(canvas.get(), Qt::Key_Left);
    EXPECT_EQ(named("a")->Left, 5);
    shift = true;
    for (int i = 0; i < 3; ++i)
        QTest::keyPress(canvas.get(), Qt::Key_Down); // the bottom edge would reach 121921
    EXPECT_EQ(named("a")->Top, 121920 - 2000 - 20);
    shift = false;
    QTest::keyPress(canvas.get(), Qt::Key_Down);
    EXPECT_EQ(named("a")->Top, 121920 - 2000 - 5);
    releaseKey(Qt::Key_Down);
    EXPECT_EQ(named("a")->PriorLeft, 5);
    EXPECT_EQ(named("a")->PriorTop, 121920 - 2000 - 5);
}

// X11 and Wayland send a release and a press for every repeat of a held key: those releases must not commit the
// series and open a new one (the ghost would jump along with the selection). Qt marks them as repeats, except under
// X11 when it has not read the press yet: then the release and the press carry the same time stamp.
TEST_F(DragCanvasTest, AutoRepeatedReleasesDoNotEndTheSeries) {
    const TemplateRef a = placed(10000, 10000, 2000, true, "a");
    PLTUtilities::PLTO = RefArray<TemplateRef>({a});
    sendKey(canvas.get(), QEvent::KeyPress, Qt::Key_Right, false, 1000);
    for (quint64 time = 1500; time < 1700; time += 50) {
        const bool marked = time % 100 == 0; // marked by Qt, or only by the shared time stamp
        sendKey(canvas.get(), QEvent::KeyRelease, Qt::Key_Right, marked, time);
        sendKey(canvas.get(), QEvent::KeyPress, Qt::Key_Right, marked, time);
        ASSERT_EQ(canvas->mMoved->Templates.size(), 1u) << time;
        EXPECT_EQ(canvas->mMoved->Templates[0], a) << time;
        EXPECT_EQ(named("a")->PriorLeft, 10000) << time;
    }
    EXPECT_EQ(named("a")->Left, 10075);
    // A release followed by a press of another time is a new press: the first series ends before it.
    sendKey(canvas.get(), QEvent::KeyRelease, Qt::Key_Right, false, 1800);
    sendKey(canvas.get(), QEvent::KeyPress, Qt::Key_Right, false, 2400);
    EXPECT_EQ(canvas->mMoved->Templates.size(), 1u);
    EXPECT_NE(canvas->mMoved->Templates[0], a);
    EXPECT_EQ(canvas->mMoved->Templates[0]->PriorLeft, 10075);
    EXPECT_EQ(named("a")->Left, 10090);
    // The last release ends the series once no repeat follows it.
    sendKey(canvas.get(), QEvent::KeyRelease, Qt::Key_Right, false, 2900);
    EXPECT_TRUE(canvas->keyReleasePending());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !canvas->keyReleasePending(); }));
    EXPECT_EQ(named("a")->PriorLeft, 10090);
    EXPECT_TRUE(canvas->mMoved->Templates.empty());
}

TEST_F(DragCanvasTest, ModifierKeysAloneOpenNoSeries) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(10000, 10000, 2000, true, "a")});
    const TemplateRef before = PLTUtilities::PLTO[0];
    for (const int key : {int(Qt::Key_Alt), int(Qt::Key_Shift), int(Qt::Key_Control)}) {
        sendKey(canvas.get(), QEvent::KeyPress, key);
        EXPECT_TRUE(canvas->mMoved->Templates.empty()) << key;
        sendKey(canvas.get(), QEvent::KeyRelease, key);
    }
    EXPECT_EQ(PLTUtilities::PLTO[0], before);
    EXPECT_TRUE(host.keys.isEmpty());
}

// With the rotate key an arrow turns the selection about its centre by 4 / (max(cx, cy) * pi / 10) radians
// (8 with Shift); right and down turn clockwise on the screen, every other key counter-clockwise.
TEST_F(DragCanvasTest, TheRotateKeyTurnsTheSelectionAboutItsCentre) {
    struct Case {
        int key;
        bool shift;
        double angle;
    };
    const Case cases[] = {
        {Qt::Key_Left, false, 0.0627},  {Qt::Key_Up, false, 0.0627},  {Qt::Key_Right, false, -0.0627},
        {Qt::Key_Down, false, -0.0627}, {Qt::Key_Left, true, 0.1254}, {Qt::Key_Delete, false, 0.0627},
    };
    for (const Case& c : cases) {
        // A box of 2000 units whose centre is at pixel (203, 101).
        const TemplateRef a = placed(19300, 9100, 2000, true, "a");
        const TemplateRef b = placed(40000, 9100, 2000, false, "b");
        PLTUtilities::PLTO = RefArray<TemplateRef>({a, b});
        alt = true;
        shift = c.shift;
        QTest::keyPress(canvas.get(), Qt::Key(c.key));
        const double angle = (c.shift ? 8.0 : 4.0) * (c.angle > 0 ? 1 : -1) / (203 * M_PI / 10);
        EXPECT_NEAR(angle, c.angle, 0.0001);
        const auto expected = a->Rotate(angle, CutPoint(20300, 10100));
        EXPECT_EQ(coords(named("a")->Points()), coords(expected->Points())) << c.key << " " << c.shift;
        EXPECT_EQ(named("b"), b);
        // The release does not commit again with the rotate key still down; the next one ends the series.
        releaseKey(Qt::Key(c.key));
        EXPECT_TRUE(canvas->mMoved->Templates.empty());
        EXPECT_EQ(coords(named("a")->Points()), coords(expected->Points()));
    }
}

// Templates whose centre is below one pixel from the origin give the step no finite angle: the layout stays.
TEST_F(DragCanvasTest, ARotationWithoutAFiniteAngleLeavesTheLayoutUnchanged) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(0, 0, 150, true, "a"), placed(5000, 5000, 1000, false, "b")});
    const auto before = coords(PLTUtilities::PLTO[0]->Points());
    alt = true;
    QTest::keyPress(canvas.get(), Qt::Key_Left);
    EXPECT_EQ(coords(named("a")->Points()), before);
    EXPECT_EQ(named("a")->Left, 0);
    releaseKey(Qt::Key_Left);
    EXPECT_EQ(coords(named("a")->Points()), before);
}

TEST_F(DragCanvasTest, InEditModeKeysMoveNothingButStillReachTheWindow) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(1000, 1000, 2000, true, "a")});
    PLTUtilities::EditTemplate(templateOf({square(20000, 20000, 3000), square(21000, 21000, 500)}));
    PLTUtilities::PLTOC = RefArray<TemplateRef>({PLTUtilities::PLTOC[0], PLTUtilities::PLTOC[1]->SelectTemplate(true)});
    QTest::keyPress(canvas.get(), Qt::Key_Right);
    EXPECT_TRUE(canvas->mMoved->Templates.empty());
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 1000);
    EXPECT_EQ(PLTUtilities::PLTOC[1]->Left, 21000);
    QTest::keyPress(canvas.get(), Qt::Key_Backspace);
    EXPECT_EQ(host.keys, QStringList({QString(QChar(29)), QString(QChar(8))}));
    releaseKey(Qt::Key_Backspace);
    EXPECT_EQ(PLTUtilities::PLTOC.size(), 2u);
}

// After a release a template across the film's top or left edge is marked and shown by its outline alone: the
// marked copy has no picture of its own to fill.
TEST_F(DragCanvasTest, TheReleaseMarksTemplatesAcrossTheFilmsEdgeAndOutlinesThem) {
    const TemplateRef across = templateOf({square(3000, -500, 2000)});
    across->Description = "across";
    across->Draw(PLTUtilities::DrawingScale);
    ASSERT_NE(qAlpha(across->Pic.pixel(across->Pic.width() / 2, across->Pic.height() / 2)), 0); // drawn filled
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(10000, 10000, 2000, true, "a"), across});
    QTest::keyPress(canvas.get(), Qt::Key_Right);
    releaseKey(Qt::Key_Right);
    const TemplateRef marked = named("across");
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->Overlapped);
    ASSERT_FALSE(marked->Pic.isNull());
    const QImage pic = marked->Pic.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(pic.pixel(pic.width() / 2, pic.height() / 2)), 0) << "filled inside";
    int edge = 0;
    for (int y = 0; y < pic.height(); ++y)
        edge += qAlpha(pic.pixel(0, y)) != 0 ? 1 : 0;
    EXPECT_GT(edge, pic.height() / 2) << "no outline along the left side";
}

} // namespace
