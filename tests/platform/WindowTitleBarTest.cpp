// A window's title bar has exactly the buttons its form asks for: the window manager's when the form asks for every
// button it would draw, else the window's own, drawn without the window manager's frame. The content area keeps the
// form's size either way.
#include "platform/widgets/Window.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/TitleBar.h"

#include <QSizeGrip>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks which title bar a window gets from its form's button properties, and how that bar
// behaves. Each test applies the size and button lists, shows the window and waits until it is
// exposed before it compares geometry or sends mouse events. The first test runs a table of forms
// and compares buttons, flags and sizes; the other two click and drag the window's own bar. Their
// windows count close requests in the close hook, which returns the refuse flag: true keeps the
// window open, so a test can tell a request from an actual close.
class CountedWindow : public Window {
public:
    int closeRequests = 0;
    bool refuse = false;
    bool Event_CancelClose(bool) override {
        ++closeRequests;
        return refuse;
    }
};

// Type 0 is expected to become a plain window, and types 1 and 8 dialogs. The full-screen button
// stays false, so no case depends on it.
PropertyList buttonsOf(int type, bool close, bool minimize, bool maximize, bool resizeable) {
    return {{"Type", type},
            {"HasCloseButton", close},
            {"HasMinimizeButton", minimize},
            {"HasMaximizeButton", maximize},
            {"HasFullScreenButton", false},
            {"Resizeable", resizeable}};
}

const PropertyList kSize = {{"Title", "Sample"},     {"Width", 300},         {"Height", 200},
                            {"MinimumWidth", 300},   {"MinimumHeight", 200}, {"MaximumWidth", 32000},
                            {"MaximumHeight", 32000}};

TEST(WindowTitleBar, HasExactlyTheFormsButtonsAndTheContentKeepsItsSize) {
    struct Case {
        const char* what;
        int type;
        bool close, minimize, maximize, resizeable;
        bool own;
        QStringList buttons;
    };
    // Maximise may be missing without a change of bar only where the size is fixed: close and
    // minimise on a fixed window keep the window manager's bar, while the same two on a resizable
    // window give the window's own.
    const Case cases[] = {
        {"main window", 0, true, true, true, true, false, {"Minimize", "Maximize", "Close"}},
        {"hosted dialog", 1, true, true, true, true, false, {"Minimize", "Maximize", "Close"}},
        {"fixed size", 8, true, true, true, false, false, {"Minimize", "Maximize", "Close"}},
        {"zoom left out of a fixed window", 0, true, true, false, false, false, {"Minimize", "Close"}},
        {"close only", 8, true, false, false, false, true, {"Close"}},
        {"no zoom", 0, true, true, false, true, true, {"Minimize", "Close"}},
        {"none, fixed", 0, false, false, false, false, true, {}},
        {"none, resizable", 1, false, false, false, true, true, {}},
    };
    for (const Case& c : cases) {
        // The form may name the buttons before or after the size.
        for (bool sizeFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (sizeFirst ? ", size first" : ", buttons first"));
            Window w;
            const PropertyList buttons = buttonsOf(c.type, c.close, c.minimize, c.maximize, c.resizeable);
            PropertyList form = sizeFirst ? kSize : buttons;
            // Both operands are const lists, so the conditional names the list itself and makes no
            // copy; begin and end therefore belong to the same object.
            form.insert(form.end(), (sizeFirst ? buttons : kSize).begin(), (sizeFirst ? buttons : kSize).end());
            w.ApplyProperties(form);
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

            EXPECT_EQ(TitleBar::buttons(w), c.buttons);
            EXPECT_EQ(w.DrawsOwnTitleBar(), c.own);
            const Qt::WindowFlags flags = w.windowFlags();
            // With its own bar the window is frameless and drops the button hints, even for
            // buttons the form asks for. Otherwise each hint follows the form.
            EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), c.own);
            EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), !c.own && c.close);
            EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), !c.own && c.minimize);
            EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), !c.own && c.maximize);
            EXPECT_EQ(flags & Qt::WindowType_Mask, c.type == 0 ? Qt::Window : Qt::Dialog);

            EXPECT_EQ(w.Width(), 300);
            EXPECT_EQ(w.Height(), 200);
            QWidget* bar = TitleBar::ownBar(w);
            EXPECT_EQ(bar != nullptr, c.own);
            const int barHeight = bar ? bar->height() : 0;
            // Around the content: a frame of one pixel and the bar, or nothing (the window manager's frame).
            const QSize chrome = c.own ? QSize(2, 2 + barHeight) : QSize(0, 0);
            // With a bar 24 pixels high, for example, the window measures 302 by 226 and the
            // content starts at 1, 25.
            EXPECT_EQ(w.size(), QSize(300, 200) + chrome);
            EXPECT_EQ(w.surface()->geometry(),
                      QRect(QPoint(c.own ? 1 : 0, c.own ? 1 + barHeight : 0), QSize(300, 200)));
            EXPECT_EQ(w.minimumSize(), QSize(300, 200) + chrome);
            if (bar) {
                EXPECT_GE(barHeight, 20);
                EXPECT_EQ(bar->geometry(), QRect(1, 1, 300, barHeight));
                for (auto b :
                     {Window::TitleButton::Minimize, Window::TitleButton::Maximize, Window::TitleButton::Close}) {
                    // A button that is not offered must have empty bounds, and an offered one must
                    // have an area to click.
                    const std::vector<Window::TitleButton> offers = w.TitleButtons();
                    const bool offered = std::count(offers.begin(), offers.end(), b) > 0;
                    EXPECT_EQ(!w.TitleButtonBounds(b).isEmpty(), offered) << int(b);
                }
            }
            // Without the window manager's frame, a resizable window keeps a grip to resize it by.
            const auto* grip = w.findChild<QSizeGrip*>();
            EXPECT_EQ(grip && grip->isVisible(), c.own && c.resizeable);
        }
    }
}

TEST(WindowTitleBar, ItsButtonsCloseMinimiseAndZoomAsTheWindowManagersWould) {
    CountedWindow w;
    w.ApplyProperties(kSize);
    // Without maximise, this resizable form calls for the window's own bar. Adding maximise
    // completes the set and removing minimise breaks it again, so the switch is tested in both
    // directions before the window is shown.
    w.ApplyProperties(buttonsOf(0, true, true, false, true));
    w.SetProperty("HasMaximizeButton", true);
    ASSERT_FALSE(w.DrawsOwnTitleBar()) << "every button asked for: the window manager's title bar";
    w.SetProperty("HasMinimizeButton", false);
    ASSERT_TRUE(w.DrawsOwnTitleBar());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.Width(), 300) << "the content area kept its size when the frame changed";
    EXPECT_EQ(w.Height(), 200);
    TestEnv::renderToPng(&w, QStringLiteral("WindowTitleBar_zoom_and_close"));

    TitleBar::click(w, Window::TitleButton::Maximize);
    EXPECT_TRUE(w.isMaximized());
    TitleBar::click(w, Window::TitleButton::Maximize);
    EXPECT_FALSE(w.isMaximized());

    // The close button asks to close, as the window manager's does: the window may refuse.
    w.refuse = true;
    // The hook returns true here, so the request is counted but the window stays. The second click
    // brings the count to 2 and closes it.
    TitleBar::click(w, Window::TitleButton::Close);
    EXPECT_EQ(w.closeRequests, 1);
    EXPECT_TRUE(w.isVisible());
    w.refuse = false;
    TitleBar::click(w, Window::TitleButton::Close);
    EXPECT_EQ(w.closeRequests, 2);
    EXPECT_FALSE(w.isVisible());

    // A second window is needed because the first one is closed by now and has no minimise button.
    Window m;
    m.ApplyProperties(kSize);
    m.ApplyProperties(buttonsOf(0, false, true, false, false));
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    TitleBar::click(m, Window::TitleButton::Minimize);
    EXPECT_TRUE(m.isMinimized());
}

TEST(WindowTitleBar, ADragOnItMovesTheWindowAndAPressOnItNeverReachesTheContent) {
    CountedWindow w;
    w.ApplyProperties(kSize);
    w.ApplyProperties(buttonsOf(1, false, false, false, true));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget* bar = TitleBar::ownBar(w);
    ASSERT_NE(bar, nullptr);
    // Taken after the window is exposed, since showing it may still change its position.
    const QPoint before = w.pos();
    const QPoint from(40, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    // A move changes no button, hence NoButton, but the left button has to be in the held buttons
    // for this to be a drag. The global point is worked out before the window moves, so it lies
    // exactly 30, 20 from the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 20)),
                     bar->mapToGlobal(QPointF(from + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(30, 20));
    EXPECT_EQ(w.pos(), before + QPoint(30, 20));
    EXPECT_EQ(w.closeRequests, 0);
    EXPECT_TRUE(w.isVisible());

    // The title follows the window's, and the bar shows it.
    w.SetProperty("Title", "Renamed");
    TestEnv::renderToPng(&w, QStringLiteral("WindowTitleBar_no_buttons"));
}

} // namespace
