#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "mainwindow/WindowMain.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(WindowMain, BannerNamesTheCutterChosenLast) {
    EXPECT_EQ(WindowMain::BannerText(), QStringLiteral("Plotter Selected: "));
    auto cutter = std::make_shared<Cutter>(QString(), QString());
    cutter->DeviceName = QStringLiteral("Graphtec_CE7000 (USB)");
    CutterUtilities::mycutter = cutter;
    EXPECT_EQ(WindowMain::BannerText(), QStringLiteral("Plotter Selected: Graphtec_CE7000 (USB)"));
    TestEnv::renderToPng(WindowMain::instance(), QStringLiteral("main_window_with_cutter"));
}
