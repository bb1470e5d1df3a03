#include "dialogs/MainMenuBar.h"

#include "support/QtPrint.h"
#include "dialogs/WindowAbout.h"
#include "platform/Exceptions.h"
#include "platform/widgets/Window.h"
#include "support/RecordingUi.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using Kind = MainMenuBar::Kind;

TEST(MainMenuBar, HoldsTheFourMenusWithTheirItemsInOrder) {
    MainMenuBar& bar = MainMenuBar::instance();
    EXPECT_EQ(&bar, &MainMenuBar::instance());
    EXPECT_EQ(bar.menuNames(), QStringList({"FileMenu", "EditMenu", "UtilitiesMenu", "HelpMenu"}));
    EXPECT_EQ(bar.itemNames("FileMenu"), QStringList({"FileQuit", "FileAbout"}));
    EXPECT_EQ(bar.itemNames("EditMenu"), QStringList({"EditUndo", "EditSeparator1", "EditCut", "EditCopy", "EditPaste",
                                                      "EditClear", "EditSeparator2", "EditSelectAll"}));
    EXPECT_EQ(bar.itemNames("UtilitiesMenu"), QStringList({"SetupCutterMenu"}));
    EXPECT_EQ(bar.itemNames("HelpMenu"), QStringList({"UpgradeMenu", "ContactDistributor"}));

    const struct {
        const char* name;
        Kind kind;
        const char* text;
        const char* shortcut;
        bool visible;
    } rows[] = {
        {"FileMenu", Kind::Menu, "&File", "", false},
        {"FileQuit", Kind::Quit, "&Quit", "Cmd+Q", false},
        {"FileAbout", Kind::ApplicationItem, "About", "", true},
        {"EditMenu", Kind::Menu, "&Edit", "", true},
        {"EditUndo", Kind::Item, "&Undo", "Cmd+Z", true},
        {"EditSeparator1", Kind::Separator, "-", "", true},
        {"EditCut", Kind::Item, "Cu&t", "Cmd+X", true},
        {"EditCopy", Kind::Item, "&Copy", "Cmd+C", true},
        {"EditPaste", Kind::Item, "&Paste", "Cmd+V", true},
        {"EditClear", Kind::Item, "&Delete", "", true},
        {"EditSeparator2", Kind::Separator, "-", "", true},
        {"EditSelectAll", Kind::Item, "Select &All", "Cmd+A", true},
        {"UtilitiesMenu", Kind::Menu, "Utilities", "", true},
        {"SetupCutterMenu", Kind::Item, "Setup Plotter", "", true},
        {"HelpMenu", Kind::Menu, "Help", "", true},
        {"UpgradeMenu", Kind::Item, "Check for New Version", "", true},
        {"ContactDistributor", Kind::Item, "Contact Distributor", "", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(bar.action(r.name), nullptr);
        EXPECT_EQ(bar.kind(r.name), r.kind);
        EXPECT_EQ(bar.text(r.name), r.text);
        EXPECT_EQ(bar.shortcut(r.name), r.shortcut);
        EXPECT_EQ(bar.visible(r.name), r.visible);
        EXPECT_EQ(bar.action(r.name)->isSeparator(), r.kind == Kind::Separator);
        if (r.kind != Kind::Menu && r.kind != Kind::Separator) {
            EXPECT_EQ(bar.action(r.name)->shortcut(), QKeySequence(QString(r.shortcut).replace("Cmd+", "Ctrl+")));
        }
    }
    EXPECT_FALSE(bar.action("FileQuit")->isVisible());
}

TEST(MainMenuBar, EveryWindowShowsTheSameMenusAndAboutIsOffered) {
    MainMenuBar& bar = MainMenuBar::instance();
    QMainWindow a, b;
    bar.installOn(&a);
    bar.installOn(&b);
    ASSERT_EQ(a.menuBar()->actions(), b.menuBar()->actions());
    ASSERT_EQ(a.menuBar()->actions().size(), 4);
    EXPECT_EQ(a.menuBar()->actions()[2]->menu(), bar.menu("UtilitiesMenu"));
    // The File menu is where the About item can be reached on this system; its Quit item stays hidden.
    QAction* file = a.menuBar()->actions()[0];
    EXPECT_TRUE(file->isVisible());
    EXPECT_TRUE(file->menu()->actions().contains(bar.action("FileAbout")));
    EXPECT_TRUE(bar.action("FileAbout")->isVisible());
}

TEST(MainMenuBar, AKitWindowCarriesTheBarAboveItsContentArea) {
    MainMenuBar& bar = MainMenuBar::instance();
    Window w;
    w.ApplyProperties({{"Width", 400}, {"Height", 300}});
    bar.installOn(w);
    ASSERT_NE(w.MenuBar(), nullptr);
    EXPECT_EQ(w.MenuBar()->actions().size(), 4);
    EXPECT_EQ(w.MenuBar()->actions()[1]->menu(), bar.menu("EditMenu"));
    // The content area keeps its size; the bar comes on top of it.
    EXPECT_EQ(w.Width(), 400);
    EXPECT_EQ(w.Height(), 300);
    EXPECT_EQ(w.surface()->y(), w.MenuBar()->height());
    QMenuBar* first = w.MenuBar();
    bar.installOn(w); // again: the same bar, filled anew
    EXPECT_EQ(w.MenuBar(), first);
    EXPECT_EQ(w.MenuBar()->actions().size(), 4);
}

TEST(MainMenuBar, AHandlerIsBoundByNameAndRebindingReplacesIt) {
    MainMenuBar& bar = MainMenuBar::instance();
    int first = 0, second = 0;
    bar.bind("SetupCutterMenu", [&] { return ++first > 0; });
    bar.bind("SetupCutterMenu", [&] { return ++second > 0; });
    bar.action("SetupCutterMenu")->trigger();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_THROW(bar.bind("NoSuchItem", [] { return true; }), NilObjectException);
}

TEST(MainMenuBar, OpeningTheAboutWindowAgainBuildsNoSecondBar) {
    MainMenuBar* before = &MainMenuBar::instance();
    WindowAbout::instance()->show();
    WindowAbout::instance()->close();
    WindowAbout::instance()->show();
    EXPECT_EQ(&MainMenuBar::instance(), before);
    EXPECT_EQ(WindowAbout::instance()->menuBar()->actions().size(), 4);
}
