// The window base: its own drawing under the controls, activation, the mouse position, focus and
// deletion on close.
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "support/FocusedControl.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PaintedWindow : public Window {
public:
    int paints = 0;
    int activations = 0;
    int deactivations = 0;
    QVector<QRect> lastAreas;

    PaintedWindow() {
        ApplyProperties(
            {{"Width", 300}, {"Height", 200}, {"HasBackgroundColor", true}, {"BackgroundColor", QColor(Qt::white)}});
        const Form<PaintedWindow> form = {
            {.name = "RectangleOver",
             .kind = "Rectangle",
             .left = 150,
             .top = 0,
             .width = 150,
             .height = 200,
             .properties = {{"FillColor", QColor(0, 0, 255)}, {"BorderThickness", 0}}},
            {.name = "TextFieldName", .kind = "TextField", .left = 10, .top = 150, .width = 100, .height = 22},
        };
        FormBuilder::build(*this, form);
        RaiseOpenEvents();
    }

    void Event_Paint(Graphics& g, const QVector<QRect>& areas) override {
        ++paints;
        lastAreas = areas;
        g->fillRect(0, 0, g.Width(), 100, QColor(200, 0, 0));
    }
    void Event_Activate() override { ++activations; }
    void Event_Deactivate() override { ++deactivations; }
    void RectangleOverHide() { ControlNamed<Rectangle>("RectangleOver").setVisible(false); }
};

TEST(WidgetWindow, ItsOwnDrawingLiesOverTheBackgroundAndUnderTheControls) {
    PaintedWindow w;
    const QImage shot = w.surface()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(200, 0, 0));  // the window's drawing
    EXPECT_EQ(shot.pixelColor(20, 120), QColor(Qt::white)); // the background colour below it
    EXPECT_EQ(shot.pixelColor(200, 20), QColor(0, 0, 255)); // a control above it
    EXPECT_GE(w.paints, 1);
    EXPECT_EQ(w.lastAreas.value(0), QRect(0, 0, 300, 200));
    TestEnv::renderToPng(&w, QStringLiteral("WidgetWindow_paint"));
}

TEST(WidgetWindow, InvalidateRepaintsAtTheNextOpportunityAndRefreshAtOnce) {
    PaintedWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    const int before = w.paints;
    w.Invalidate();
    EXPECT_EQ(w.paints, before);
    QTRY_VERIFY(w.paints > before);
    const int afterInvalidate = w.paints;
    w.Refresh();
    EXPECT_EQ(w.paints, afterInvalidate + 1);
}

TEST(WidgetWindow, RaisesActivateAndDeactivate) {
    PaintedWindow first;
    first.show();
    first.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    EXPECT_EQ(first.activations, 1);

    PaintedWindow second;
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_EQ(first.deactivations, 1);
    EXPECT_EQ(second.activations, 1);
}

TEST(WidgetWindow, MousePositionIsInContentCoordinatesAlsoOutsideTheWindow) {
    PaintedWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint origin = w.surface()->mapToGlobal(QPoint(0, 0));
    QCursor::setPos(origin + QPoint(37, 45));
    EXPECT_EQ(w.MouseX(), 37);
    EXPECT_EQ(w.MouseY(), 45);
    QCursor::setPos(origin + QPoint(-5, 260));
    EXPECT_EQ(w.MouseX(), -5);
    EXPECT_EQ(w.MouseY(), 260);
}

TEST(WidgetWindow, ClearFocusLeavesNoControlWithTheFocus) {
    PaintedWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto& field = w.ControlNamed<TextField>("TextFieldName");
    field.setFocus();
    ASSERT_TRUE(field.hasFocus());
    w.ClearFocus();
    EXPECT_FALSE(field.hasFocus());
}

// A form whose captions, shapes, bar and panel carry TabStop as every control of the forms does, and whose
// Activate handler clears the focus, as the main window's does.
class FocusWindow : public Window {
public:
    QStringList keys;

    FocusWindow() {
        ApplyProperties({{"Width", 300}, {"Height", 200}});
        const PropertyList tabStop = {{"TabIndex", 0}, {"TabStop", true}, {"AllowFocus", true}};
        const Form<FocusWindow> form = {
            {.name = "LabelCaption",
             .kind = "Label",
             .left = 10,
             .top = 10,
             .width = 80,
             .height = 20,
             .properties = tabStop},
            {.name = "RectangleFrame",
             .kind = "Rectangle",
             .left = 100,
             .top = 10,
             .width = 40,
             .height = 20,
             .properties = tabStop},
            {.name = "ProgressBarWork",
             .kind = "ProgressBar",
             .left = 150,
             .top = 10,
             .width = 80,
             .height = 20,
             .properties = tabStop},
            {.name = "PagePanelPages",
             .kind = "PagePanel",
             .left = 10,
             .top = 40,
             .width = 100,
             .height = 60,
             .properties = tabStop},
            {.name = "TextFieldName",
             .kind = "TextField",
             .left = 10,
             .top = 150,
             .width = 100,
             .height = 22,
             .properties = {{"TabIndex", 1}, {"TabStop", true}}},
        };
        FormBuilder::build(*this, form);
        RaiseOpenEvents();
    }

    void Event_Activate() override { ClearFocus(); }
    bool Event_KeyDown(const QString& key) override {
        keys << key;
        return true;
    }
};

TEST(WidgetWindow, ControlsThatOnlyShowSomethingNeverTakeTheFocusWhateverTheirTabStop) {
    FocusWindow w;
    for (const char* name : {"LabelCaption", "RectangleFrame", "ProgressBarWork", "PagePanelPages"})
        EXPECT_EQ(w.ControlNamed<Control>(name).widget()->focusPolicy(), Qt::NoFocus) << name;
    EXPECT_EQ(w.ControlNamed<TextField>("TextFieldName").focusPolicy(), Qt::StrongFocus);
    // A caption whose text the user may select takes the focus on a click, as Qt gives it, never by Tab.
    auto& label = w.ControlNamed<Label>("LabelCaption");
    label.SetProperty("Selectable", true);
    label.SetProperty("TabStop", true);
    EXPECT_EQ(label.focusPolicy(), Qt::ClickFocus);
}

// Qt gives a window activated without a focus widget the first control that takes Tab, after the window's
// Activate handler has run: a handler that clears the focus must leave it cleared all the same.
TEST(WidgetWindow, AnActivateHandlerThatClearsTheFocusLeavesNoControlWithItAndKeysStillReachTheWindow) {
    FocusWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(focusedControl(), "");

    // Focus held when another window takes over is cleared when this one is active again.
    auto& field = w.ControlNamed<TextField>("TextFieldName");
    field.setFocus();
    ASSERT_EQ(focusedControl(), "TextFieldName");
    ASSERT_TRUE(activateAnotherWindowAndBack(w));
    EXPECT_EQ(focusedControl(), "");

    // A key typed now goes to the window; Tab moves on to the field, passing the captions by.
    QTest::keyClick(w.windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(w.keys, QStringList{QString(QChar(127))});
    QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), "TextFieldName");
}

TEST(WidgetWindow, AWindowDeletedOnCloseGoesAwayAndADialogStays) {
    QPointer<PaintedWindow> own = new PaintedWindow;
    own->setDeleteOnClose(true);
    EXPECT_TRUE(own->DeleteOnClose());
    own->Show();
    own->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(own.isNull());

    PaintedWindow dialog;
    EXPECT_FALSE(dialog.DeleteOnClose());
    dialog.Show();
    dialog.Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace

TEST(WidgetWindow, ABackdropIsStretchedUnderTheWindowsDrawingAndTheControls) {
    PaintedWindow w;
    // A 2 x 2 picture: green on the left, yellow on the right; stretched, each half covers half the window.
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixelColor(0, 0, Qt::green);
    picture.setPixelColor(0, 1, Qt::green);
    picture.setPixelColor(1, 0, Qt::yellow);
    picture.setPixelColor(1, 1, Qt::yellow);
    const int before = w.paints;
    w.setBackdrop(picture);
    QImage shot = w.surface()->grab().toImage();
    EXPECT_GT(w.paints, before);                             // setting it repaints
    EXPECT_EQ(shot.pixelColor(20, 190), QColor(Qt::green));  // the backdrop over the background colour
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(200, 0, 0));   // the window's drawing above it
    EXPECT_EQ(shot.pixelColor(200, 20), QColor(0, 0, 255));  // the control above both
    EXPECT_EQ(shot.pixelColor(140, 190), QColor(Qt::green)); // left half ...
    w.RectangleOverHide();
    shot = w.surface()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(160, 190), QColor(Qt::yellow)); // ... and right half, the picture stretched

    w.SetProperty("Backdrop", QImage());
    EXPECT_EQ(w.surface()->grab().toImage().pixelColor(20, 190), QColor(Qt::white));
}
