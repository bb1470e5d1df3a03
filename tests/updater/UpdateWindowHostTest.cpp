// The checker reaches the update window through the host the window layer registers.
#include "updater/windows/RoreUpdateWindow.h"

#include "UpdaterTestUtil.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

TEST(UpdateWindowHost, TheWindowTakesTheUpdatesHighestVersionFirst) {
    Rore::UpdateWindowHost* host = Rore::updateWindowHost();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->isOpen());

    auto checker = std::make_shared<Rore::UpdateChecker>(TestEnv::tempDir(), "Rore_Preferences");
    std::vector<Rore::UpdateInformationPtr> updates;
    // The versions come in neither rising nor falling order. As numbers they are 5001000.4,
    // 5010000.4 and 5002000.2001, so 5.10 must lead; compared as text, 5.2b1 would.
    for (const char* v : {"5.1", "5.10", "5.2b1"}) {
        auto u = std::make_shared<Rore::UpdateInformation>();
        u->Version = v;
        updates.push_back(u);
    }
    host->ChooseUpdate(checker, updates);
    EXPECT_TRUE(host->isOpen());
    EXPECT_TRUE(checker->UpdateWindowIsOpen());
    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(RoreUpdateWindow::instance()->Updates().size(), 3u);
    EXPECT_EQ(RoreUpdateWindow::instance()->CurrentUpdate()->Version, "5.10");
    EXPECT_EQ(RoreUpdateWindow::instance()->Updates()[1]->Version, "5.2b1");
    EXPECT_EQ(RoreUpdateWindow::instance()->Checker(), checker);
    TestEnv::renderToPng(RoreUpdateWindow::instance(), "updater_window_host");

    Module1::CloseWindows();
    // Deferred deletions wait for an event loop, which isn't running at this point, so they are
    // delivered by hand before the host is asked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host->isOpen());
}
