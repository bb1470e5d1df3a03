// A nest and its cut face the same way: the left front door of the sample Honda dropped off-centre onto the nest
// canvas, cut to the virtual cutter through a queue of the private scheduler, and the canvas's picture of it held
// against the cutter's picture: the same shape (not its mirror, not upside down) at the same place from the
// film's origin. Only what a user does and sees: the popups, the Nest icon, a row dragged from the library onto
// the canvas, the Cut button, the canvas as drawn.
#include "mainwindow/WindowMain.h"

#include "nesting/Nest.h"
#include "platform/Seams.h"
#include "platform/widgets/Listbox.h"
#include "support/CutPicture.h"
#include "support/PlayedDrop.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "support/windows/SampleVehicleWindow.h"

#include <QApplication>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <memory>

namespace {

const QString kDoor = QStringLiteral("HC2016_T_FrontDoorL");

class NestOrientation : public SampleVehicleWindow {
protected:
    void SetUp() override {
        SampleVehicleWindow::SetUp();
        if (HasFatalFailure())
            return;
        App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) "
                            "VALUES ('HC2016', 'Civic 4 Door Sedan, LX', 'Tint', 'Honda', '2016', '2021')");
    }

    static WindowMain& chooseHondaCivic() { return chooseVehicle("Tint", "2019", "Honda", "Civic 4 Door Sedan, LX"); }

    template <typename T> static T* control(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(NestOrientation, TheCutPictureFacesTheWayTheCanvasDrawsTheNest) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    WindowMain& w = chooseHondaCivic();
    QTest::mouseClick(&w.CanvasNestButton(), Qt::LeftButton, {}, QPoint(20, 20));
    QWidget* canvas = control<QWidget>(w, "CanvasNest");
    Listbox* library = control<Listbox>(w, "NestListboxTemplates");
    QWidget* cutButton = control<QWidget>(w, "CanvasCutNest");
    ASSERT_TRUE(canvas && library && cutButton);

    // The door taken up in the library and dropped off-centre: its corner 150 and 100 points into the canvas.
    int row = -1;
    for (int r = 0; r < library->RowCount(); ++r)
        if (library->CellValueAt(r, 0) == kDoor)
            row = r;
    ASSERT_GE(row, 0) << "the door is not in the library";
    const QPoint dropAt(150, 100);
    QPointer<QWidget> target = canvas;
    Seams::active().drag = [target, dropAt](QObject*, const QMimeData& data, const QImage&) {
        if (target)
            playDrop(target, dropAt, data);
    };
    const QPoint from = library->visualRect(library->model()->index(row, 1)).center();
    QTest::mousePress(library->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(library->viewport(), from + QPoint(0, 30));
    QTest::mouseMove(library->viewport(), from + QPoint(0, 60));
    QTest::mouseRelease(library->viewport(), Qt::LeftButton, {}, from + QPoint(0, 60));
    Nesting::Nest& nest = Nesting::Nest::instance();
    ASSERT_EQ(nest.placed().size(), 1u);
    const TemplateRef door = nest.placed()[0];
    ASSERT_EQ(door->Path, kDoor);
    ASSERT_GT(door->Left, 0);
    ASSERT_GT(door->Top, 0);

    const QImage drawn = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    drawn.save(TestEnv::screenshotPath(QStringLiteral("nest-orientation-canvas")));

    QTest::mouseClick(cutButton, Qt::LeftButton, {}, cutButton->rect().center());
    ASSERT_FALSE(cutter.nextCut(QStringLiteral("nest-orientation-cut")).isEmpty())
        << testUi().messages.join(u'|').toStdString();
    QImage cut(TestEnv::screenshotPath(QStringLiteral("nest-orientation-cut")));
    ASSERT_FALSE(cut.isNull());
    cut = cut.convertToFormat(QImage::Format_RGB32);

    // The canvas: the door is the drawing under its middle (the film's lines are apart from it). At the canvas's
    // density the picture has more pixels than points.
    const double density = drawn.devicePixelRatio();
    const QPointF middle =
        nest.canvasPoint(double(door->Left) + double(door->Width) / 2, double(door->Top) + double(door->Height) / 2) *
        density;
    const auto notWhite = [](const QImage& i, int x, int y) { return qGray(i.pixel(x, y)) < 235; };
    const std::vector<bool> doorPixels = CutPicture::component(drawn, middle.toPoint(), notWhite);
    const CutPicture::PixelTest onDoor = [&doorPixels](const QImage& i, int x, int y) {
        return doorPixels[std::size_t(y) * i.width() + x];
    };
    const QRect drawnBox = CutPicture::boundsOf(drawn, onDoor);
    ASSERT_FALSE(drawnBox.isEmpty()) << "nothing drawn under the door's middle";
    const QPoint drawnOrigin = (nest.canvasPoint(0, 0) * density).toPoint();

    // The cutter's picture: its cuts and its marked origin.
    const CutPicture::PixelTest isCut = [](const QImage& i, int x, int y) { return CutPicture::isCut(i.pixel(x, y)); };
    const QRect cutBox = CutPicture::boundsOf(cut, isCut);
    const QPoint cutOrigin = CutPicture::markedOrigin(cut);
    ASSERT_FALSE(cutBox.isEmpty());
    ASSERT_NE(cutOrigin, QPoint(-1, -1)) << "no origin mark";

    // The same place from the origin, along the roll and across it.
    const QPointF drawnPlace = CutPicture::placeFromOrigin(drawnBox, drawnOrigin);
    const QPointF cutPlace = CutPicture::placeFromOrigin(cutBox, cutOrigin);
    EXPECT_NEAR(drawnPlace.x(), cutPlace.x(), 0.05) << "along the roll";
    EXPECT_NEAR(drawnPlace.y(), cutPlace.y(), 0.05) << "across the roll";
    EXPECT_GT(cutPlace.y(), 0.5) << "the door lies below the origin, as on the canvas";
    // The same proportions.
    EXPECT_NEAR(double(drawnBox.width()) / drawnBox.height(), double(cutBox.width()) / cutBox.height(), 0.1);

    // The same shape: the canvas's filled door against the outline the cutter drew, both on one grid. The
    // door is neither symmetric top to bottom nor left to right, so each flip of the cut differs clearly more.
    const int columns = 48, rows = 24;
    const std::vector<bool> drawnShape = CutPicture::shape(drawn, drawnBox, onDoor, columns, rows);
    const std::vector<bool> cutShape = CutPicture::shape(cut, cutBox, isCut, columns, rows);
    const int same = CutPicture::differing(drawnShape, cutShape);
    const int upsideDown = CutPicture::differing(drawnShape, CutPicture::flippedTopToBottom(cutShape, columns, rows));
    const int mirrored = CutPicture::differing(drawnShape, CutPicture::flippedLeftToRight(cutShape, columns, rows));
    EXPECT_LT(same, columns * rows / 50) << "cells that differ";
    EXPECT_GT(upsideDown, 3 * same + columns * rows / 50) << "upside down: " << upsideDown << ", as cut: " << same;
    EXPECT_GT(mirrored, 3 * same + columns * rows / 50) << "mirrored: " << mirrored << ", as cut: " << same;

    TestEnv::renderToPng(&w, "nest-orientation-window");
}

} // namespace
