// Every window of the program has the title-bar buttons its form asks for, and those alone: the window manager's
// title bar for a window that asks for all it would draw, the window's own for one that leaves one out (window
// managers such as Openbox keep minimise and close whatever the Motif hints ask).
#include "dialogs/DialogUtilities.h"
#include "dialogs/WindowAbout.h"
#include "dialogs/WindowCalibration.h"
#include "dialogs/WindowEULA.h"
#include "support/EventLoop.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/TitleBar.h"
#include "support/windows/OfflineWindow.h"
#include "updater/windows/RoreUpdateWindow.h"

#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WindowTitleButtons : public OfflineWindowFixture {};

TEST_F(WindowTitleButtons, EachWindowHasTheButtonsItsFormAsksFor) {
    DialogUtilities::CCDialog = std::make_shared<DialogContainer>();
    CustomDialogs host;
    struct Case {
        const char* name;
        std::function<Window*()> make;
        bool own;
        QStringList buttons;
    };
    const Case cases[] = {
        {"WindowMain", [] { return WindowMain::instance(); }, false, {"Minimize", "Maximize", "Close"}},
        {"CustomDialogs", [&host] { return &host; }, false, {"Minimize", "Maximize", "Close"}},
        {"WindowCalibration", [] { return WindowCalibration::instance(); }, false, {"Minimize", "Maximize", "Close"}},
        {"WindowAbout", [] { return WindowAbout::instance(); }, true, {"Close"}},
        {"RoreUpdateWindow", [] { return RoreUpdateWindow::instance(); }, true, {}},
        {"WindowEULA", [] { return WindowEULA::instance(); }, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<Window> w = c.make();
        ASSERT_NE(w, nullptr);
        w->show();
        EventLoop::settle();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(TitleBar::buttons(*w), c.buttons);
        EXPECT_EQ(w->DrawsOwnTitleBar(), c.own);
        EXPECT_EQ(TitleBar::ownBar(*w) != nullptr, c.own);
        EXPECT_EQ(w->windowFlags().testFlag(Qt::FramelessWindowHint), c.own);
        if (c.own)
            TestEnv::renderToPng(w, QStringLiteral("title_bar_%1").arg(QString::fromLatin1(c.name)));
        w->hide();
    }
}

} // namespace
