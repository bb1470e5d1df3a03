// The canvas: MouseDown decides whether drag and up follow; moves, wheel, keys, drops and painting.
#include "platform/widgets/Canvas.h"
#include "platform/Seams.h"
#include "support/TestEnv.h"

#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Drives a canvas with synthetic Qt events and checks which of its callbacks run and with what
// arguments. The fixture's handlers write each mouse event as a line of text into one shared log,
// so a test can compare order and coordinates in a single step. Its press handler answers with a
// flag the test sets beforehand, and that answer settles whether the rest of the gesture is
// reported. Tests that need a subclass, a backdrop or a menu build their own canvas instead.
struct CanvasFixture : ::testing::Test {
    Canvas canvas;
    QStringList log;

    void SetUp() override {
        canvas.resize(100, 80);
        canvas.MouseDown = [this](Canvas&, int x, int y) {
            log << QString("down %1,%2").arg(x).arg(y);
            return takePress;
        };
        canvas.MouseDrag = [this](Canvas&, int x, int y) { log << QString("drag %1,%2").arg(x).arg(y); };
        canvas.MouseUp = [this](Canvas&, int x, int y) { log << QString("up %1,%2").arg(x).arg(y); };
        canvas.MouseMove = [this](Canvas&, int x, int y) { log << QString("move %1,%2").arg(x).arg(y); };
    }
    // Read by the press handler at the moment of the press, through the captured fixture, so a
    // test can change it between two presses without binding the handler again.
    bool takePress = true;
};

// The refused press comes second on purpose: the same canvas has just finished an accepted
// gesture, so this also shows that the earlier acceptance doesn't carry over. The drag and the
// release are sent in both rounds; with false, only "down 10,20" may be logged.
TEST_F(CanvasFixture, MouseDownDecidesWhetherDragAndUpFollow) {
    for (bool take : {true, false}) {
        takePress = take;
        log.clear();
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(10, 20));
        // A move event has no button of its own, hence NoButton; the left button in the held set
        // is what makes this a drag and not a plain move.
        QMouseEvent drag(QEvent::MouseMove, QPointF(30, 25), canvas.mapToGlobal(QPointF(30, 25)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &drag);
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(31, 26));
        const QStringList expected =
            take ? QStringList({"down 10,20", "drag 30,25", "up 31,26"}) : QStringList({"down 10,20"});
        EXPECT_EQ(log, expected) << take;
    }
}

TEST_F(CanvasFixture, MovesWithoutAButtonAreMoves) {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 6), canvas.mapToGlobal(QPointF(5, 6)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &move);
    EXPECT_EQ(log, QStringList({"move 5,6"}));
}

// The checks look for single lines and not for the whole log, because a simulated double click
// also sends ordinary presses and releases, which the fixture's handlers may log.
TEST_F(CanvasFixture, EnterExitAndDoubleClick) {
    canvas.MouseEnter = [this](Canvas&) { log << "enter"; };
    canvas.MouseExit = [this](Canvas&) { log << "exit"; };
    canvas.DoubleClick = [this](Canvas&, int x, int y) { log << QString("double %1,%2").arg(x).arg(y); };
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&canvas, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&canvas, &leave);
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, QPoint(7, 8));
    EXPECT_TRUE(log.contains("enter"));
    EXPECT_TRUE(log.contains("exit"));
    EXPECT_TRUE(log.contains("double 7,8"));
}

// Qt's angle delta counts 120 to a notch and is positive away from the user, so the canvas flips
// the sign: -120 gives 1 and 240 gives -2. An angle of -30 is only a quarter notch, which
// whole-number division would turn into 0, yet it must arrive as 1.
TEST_F(CanvasFixture, WheelAmountsArePositiveDownAndRight) {
    QList<QList<int>> seen;
    canvas.MouseWheel = [&](Canvas&, int x, int y, int dx, int dy) {
        seen << QList<int>{x, y, dx, dy};
        return true;
    };
    // Sends one wheel turn at 4,5 and returns whether the event was still accepted afterwards. The
    // pixel delta is left empty, so the angle alone carries the movement.
    auto wheel = [&](QPoint angle) {
        QWheelEvent e(QPointF(4, 5), canvas.mapToGlobal(QPointF(4, 5)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas, &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(wheel(QPoint(0, -120))); // towards the user: down
    wheel(QPoint(0, 240));
    wheel(QPoint(-30, 0)); // a fine wheel still moves by one
    EXPECT_EQ(seen, (QList<QList<int>>{{4, 5, 0, 1}, {4, 5, 0, -2}, {4, 5, 1, 0}}));
}

TEST_F(CanvasFixture, KeysArriveAsText) {
    QStringList keys;
    canvas.KeyDown = [&](Canvas&, const QString& key) {
        keys << key;
        return true;
    };
    canvas.KeyUp = [&](Canvas&, const QString& key) { keys << "up:" + key; };
    QTest::keyClick(&canvas, Qt::Key_A);
    QTest::keyClick(&canvas, Qt::Key_Left);
    QTest::keyClick(&canvas, Qt::Key_Delete);
    QTest::keyClick(&canvas, Qt::Key_Backspace);
    // Keys without printable text arrive as one control character: 28 for Left, 127 for Delete and
    // 8 for Backspace. Each click gives a down and then an up with the same text.
    EXPECT_EQ(keys, QStringList({"a", "up:a", QString(QChar(28)), "up:" + QString(QChar(28)), QString(QChar(127)),
                                 "up:" + QString(QChar(127)), QString(QChar(8)), "up:" + QString(QChar(8))}));
}

TEST_F(CanvasFixture, DropsOfAcceptedKindsOnlyWithEverythingTheyCarry) {
    canvas.show();
    QList<DragItem> drops;
    canvas.DropObject = [&](Canvas&, DragItem& item, int) { drops << item; };
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The drop is sent even when the enter event was refused, so the canvas can't rely on the
    // enter step alone to keep unwanted kinds out.
    auto drop = [&](QMimeData& data) {
        QDragEnterEvent enter(QPoint(20, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &enter);
        QDropEvent e(QPointF(20, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &e);
    };
    QMimeData textOnly;
    textOnly.setText("path|Hood");
    drop(textOnly); // nothing accepted yet
    EXPECT_TRUE(drops.isEmpty());

    canvas.AcceptPictureDrop();
    drop(textOnly); // text is not a picture
    EXPECT_TRUE(drops.isEmpty());
    QMimeData both;
    both.setText("path|Hood");
    both.setImageData(picture);
    drop(both);
    ASSERT_EQ(drops.size(), 1);
    EXPECT_TRUE(drops[0].PictureAvailable());
    EXPECT_EQ(drops[0].Text, "path|Hood"); // accepted for its picture, the drop still hands over its text
    EXPECT_EQ(drops[0].DropLeft, 20);
    EXPECT_EQ(drops[0].DropTop, 30);

    canvas.AcceptTextDrop();
    // With both kinds accepted, data that matches twice still makes one call: the count goes from
    // 1 to 2, not to 3.
    drop(both);
    ASSERT_EQ(drops.size(), 2);
    EXPECT_EQ(drops[1].Text, "path|Hood");
}

// A canvas class that handles its own events overrides Event_*; a bound handler then plays no part.
class OwnCanvas : public Canvas {
public:
    int downs = 0;
    bool Event_MouseDown(int, int) override {
        ++downs;
        return true;
    }
};

TEST(Canvas, ASubclassHandlesItsOwnEvents) {
    OwnCanvas c;
    c.resize(10, 10);
    bool boundCalled = false;
    // The assignment doubles as the return value, so this handler would record its call and take
    // the press if it were ever reached.
    c.MouseDown = [&](Canvas&, int, int) { return boundCalled = true; };
    QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(c.downs, 1);
    EXPECT_FALSE(boundCalled);
}

TEST(Canvas, PaintGetsTheCanvasSizeAndDrawsOverTheBackdrop) {
    Canvas c;
    c.resize(40, 40);
    QImage backdrop(40, 40, QImage::Format_ARGB32);
    backdrop.fill(Qt::blue);
    c.setBackdrop(backdrop);
    QSize painted;
    c.Paint = [&](Canvas&, Graphics& g, const QVector<QRect>& areas) {
        painted = QSize(g.Width(), g.Height());
        EXPECT_FALSE(areas.isEmpty());
        g->fillRect(10, 10, 20, 20, Qt::yellow);
    };
    // Grabbing paints the widget at once, without showing it, so the Paint handler has run by the
    // time the pixels are read. The yellow square covers 10 to 29 both ways: 2,2 must still show
    // the backdrop, and 20,20 the drawing on top of it.
    const QImage image = c.grab().toImage();
    TestEnv::renderToPng(&c, "Canvas_backdrop");
    EXPECT_EQ(painted, QSize(40, 40));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::yellow));
}

TEST(Canvas, ContextMenuIsBuiltAndItsChoiceReported) {
    Canvas c;
    c.resize(50, 50);
    QString chosen;
    c.ConstructContextualMenu = [](Canvas&, QMenu& menu, int, int) {
        menu.addAction("Edit Template");
        menu.addAction("Delete Selected");
        return true;
    };
    c.ContextualMenuAction = [&](Canvas&, QAction* hit) {
        // Copies the text while the action exists, since the action belongs to the menu.
        chosen = hit->text();
        return true;
    };
    // Stands in for the real popup, which would wait for a user, and picks the second entry; the
    // menu must already hold both entries when this runs.
    Seams::active().popupMenu = [](QMenu& menu, const QPoint&) { return menu.actions().at(1); };
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), c.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&c, &e);
    EXPECT_EQ(chosen, "Delete Selected");
}

} // namespace
