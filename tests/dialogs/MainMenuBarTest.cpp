#include "dialogs/MainMenuBar.h"

#include "support/QtPrint.h"
#include "dialogs/MenuBarItems.h"
#include "dialogs/WindowAbout.h"
#include "platform/Exceptions.h"
#include "platform/widgets/Window.h"
#include "support/RecordingUi.h"

#include "app/AppStartup.h"
#include "data/App.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using Kind = MainMenuBar::Kind;

TEST(MainMenuBar, HoldsTheFourMenusWithTheirItemsInOrder) {
    MainMenuBar& bar = MainMenuBar::instance();
    EXPECT_EQ(&bar, &MainMenuBar::instance());
    EXPECT_EQ(bar.menuNames(), QStringList({"FileMenu", "EditMenu", "UtilitiesMenu", "HelpMenu"}));
    // Built Quit first, About second; on this system Quit ends the File menu, behind a line.
    EXPECT_EQ(bar.itemNames("FileMenu"), QStringList({"FileAbout", "FileSeparatorQuit", "FileQuit"}));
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
        EXPECT_TRUE(bar.autoEnabled(r.name));
        EXPECT_EQ(bar.action(r.name)->isSeparator(), r.kind == Kind::Separator);
        if (r.kind != Kind::Separator) {
            EXPECT_EQ(bar.action(r.name)->text(), r.text);
        }
        if (r.kind != Kind::Menu && r.kind != Kind::Separator) {
            EXPECT_EQ(bar.action(r.name)->shortcut(), QKeySequence(QString(r.shortcut).replace("Cmd+", "Ctrl+")));
        }
    }
    // The stored form hides Quit (macOS offers it in the application menu); here the File menu shows it.
    EXPECT_TRUE(bar.action("FileQuit")->isVisible());
    EXPECT_TRUE(bar.action("FileSeparatorQuit")->isSeparator());
}

TEST(MainMenuBar, EveryWindowShowsTheSameMenusAndAboutIsOffered) {
    MainMenuBar& bar = MainMenuBar::instance();
    Window a, b;
    bar.installOn(a);
    bar.installOn(b);
    ASSERT_EQ(a.MenuBar()->actions(), b.MenuBar()->actions());
    ASSERT_EQ(a.MenuBar()->actions().size(), 4);
    EXPECT_EQ(a.MenuBar()->actions()[2]->menu(), bar.menu("UtilitiesMenu"));
    // The File menu is where About and Quit are reached on this system.
    QAction* file = a.MenuBar()->actions()[0];
    EXPECT_TRUE(file->isVisible());
    EXPECT_TRUE(file->menu()->actions().contains(bar.action("FileAbout")));
    EXPECT_TRUE(bar.action("FileAbout")->isVisible());
    EXPECT_EQ(file->menu()->actions().last(), bar.action("FileQuit"));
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
    EXPECT_EQ(WindowAbout::instance()->MenuBar()->actions().size(), 4);
}

namespace {

// A window of the kit with the bar and one text field, as the main window has.
struct FieldWindow : Window {
    FieldWindow() {
        ApplyProperties({{"Width", 300}, {"Height", 120}});
        MainMenuBar::instance().installOn(*this);
        const Form<FieldWindow> form = {
            {.name = "Field", .kind = "TextField", .left = 10, .top = 10, .width = 200, .height = 24}};
        FormBuilder::build(*this, form);
        RaiseOpenEvents();
    }
    TextField& field() const { return ControlNamed<TextField>("Field"); }
};

// The items of a menu as it would open now, each with whether it is enabled.
QStringList enabledItems(const QString& menuName) {
    MainMenuBar& bar = MainMenuBar::instance();
    QMenu* menu = bar.menu(menuName);
    emit menu->aboutToShow();
    QStringList enabled;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator() && a->isEnabled())
            enabled << a->objectName();
    return enabled;
}

// Chooses an Edit item as the user does: the menu opens (and enables its items), then the item is chosen.
void choose(const QString& item) {
    MainMenuBar& bar = MainMenuBar::instance();
    emit bar.menu("EditMenu")->aboutToShow();
    bar.action(item)->trigger();
}

} // namespace

TEST(MainMenuBar, ItemsAreEnabledByWhatChoosingThemWouldDo) {
    // Nothing bound yet: a command nobody handles is offered greyed. Quit always quits.
    EXPECT_EQ(enabledItems("FileMenu"), QStringList({"FileQuit"}));
    EXPECT_EQ(enabledItems("UtilitiesMenu"), QStringList());
    App::_ApplicationAddMenuHandlers();
    EXPECT_EQ(enabledItems("FileMenu"), QStringList({"FileAbout", "FileQuit"}));
    EXPECT_EQ(enabledItems("UtilitiesMenu"), QStringList({"SetupCutterMenu"}));
    // Contact Distributor has no handler anywhere in the program.
    EXPECT_EQ(enabledItems("HelpMenu"), QStringList({"UpgradeMenu"}));

    // The Edit items follow the focused text.
    FieldWindow w;
    w.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TextField& f = w.field();
    f.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &f);
    QApplication::clipboard()->clear();
    EXPECT_EQ(enabledItems("EditMenu"), QStringList());
    f.setText("Film 60 in");
    f.setSelection(0, 4);
    QStringList expected = {"EditCut", "EditCopy", "EditClear", "EditSelectAll"};
    EXPECT_EQ(enabledItems("EditMenu"), expected);
    QApplication::clipboard()->setText("x");
    expected.insert(2, "EditPaste");
    EXPECT_EQ(enabledItems("EditMenu"), expected);
    // A read-only field gives its text away but takes none; a password field never gives it away.
    f.setReadOnly(true);
    EXPECT_EQ(enabledItems("EditMenu"), QStringList({"EditCopy", "EditSelectAll"}));
    f.setReadOnly(false);
    f.setEchoMode(QLineEdit::Password);
    f.setSelection(0, 4);
    EXPECT_EQ(enabledItems("EditMenu"), QStringList({"EditPaste", "EditClear", "EditSelectAll"}));
    // Without focused text nothing of the Edit menu is offered.
    f.clearFocus();
    EXPECT_EQ(enabledItems("EditMenu"), QStringList());
}

TEST(MainMenuBar, EditItemsWorkOnTheFocusedText) {
    FieldWindow w;
    w.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TextField& f = w.field();
    f.setFocus();
    f.setText("60 in");
    choose("EditSelectAll");
    EXPECT_EQ(f.selectedText(), "60 in");
    choose("EditCopy");
    EXPECT_EQ(QApplication::clipboard()->text(), "60 in");
    f.setSelection(2, 3);
    choose("EditCut");
    EXPECT_EQ(f.text(), "60");
    EXPECT_EQ(QApplication::clipboard()->text(), " in");
    choose("EditUndo");
    EXPECT_EQ(f.text(), "60 in");
    f.setSelection(0, 2);
    choose("EditClear");
    EXPECT_EQ(f.text(), " in");
    QApplication::clipboard()->setText("72");
    f.setCursorPosition(0);
    choose("EditPaste");
    EXPECT_EQ(f.text(), "72 in");
    // With no text in focus an Edit item does nothing at all.
    f.clearFocus();
    choose("EditSelectAll");
    choose("EditClear");
    EXPECT_EQ(f.text(), "72 in");
}

TEST(MainMenuBar, EditShortcutsGoToAFocusedControlThatIsNoText) {
    // A control that takes keys itself, as a list or the nest canvas does.
    struct KeyTaker : QWidget {
        QStringList keys;
        void keyPressEvent(QKeyEvent* e) override { keys << QKeySequence(e->keyCombination()).toString(); }
    };
    MainMenuBar& bar = MainMenuBar::instance();
    QSignalSpy selectAll(bar.action("EditSelectAll"), &QAction::triggered);
    FieldWindow w;
    auto* taker = new KeyTaker;
    taker->setParent(w.surface());
    taker->setGeometry(10, 50, 100, 40);
    taker->setFocusPolicy(Qt::StrongFocus);
    w.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    taker->setFocus();
    QTest::keyClick(taker, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(taker->keys.contains("Ctrl+A")) << taker->keys.join(' ').toStdString();
    EXPECT_EQ(selectAll.count(), 0);
    // Back in the text field the same keys select its text.
    w.field().setText("60 in");
    w.field().setFocus();
    QTest::keyClick(&w.field(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.field().selectedText(), "60 in");
}

// Runs the program's event loop until `act` (run first inside it) has made it end; answers the loop's exit code,
// or -1 when nothing ended it within a minute.
template <typename Act> int runUntilQuit(Act act) {
    QTimer::singleShot(0, act);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(60000);
    return QCoreApplication::exec();
}

TEST(MainMenuBar, ControlQQuitsFromEveryWindowThatCarriesTheBar) {
    MainMenuBar& bar = MainMenuBar::instance();
    QSignalSpy quits(bar.action("FileQuit"), &QAction::triggered);
    FieldWindow w;
    bar.installOn(w); // again: the item's own shortcut, once
    w.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    EXPECT_EQ(runUntilQuit([&w] { QTest::keyClick(&w.field(), Qt::Key_Q, Qt::ControlModifier); }), 0);

    EXPECT_EQ(quits.count(), 1);
    EXPECT_TRUE(App::quitRequested) << "the program's own quit";
    EXPECT_TRUE(w.isVisible()) << "no window is closed before the shut-down";
}

// File > Quit chosen with the mouse: the menu opens from the bar, the item is clicked.
TEST(MainMenuBar, FileQuitChosenWithTheMouseQuitsTheProgram) {
    MainMenuBar& bar = MainMenuBar::instance();
    FieldWindow w;
    w.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QMenuBar& menuBar = *w.MenuBar();
    QMenu& file = *bar.menu("FileMenu");

    const int code = runUntilQuit([&] {
        QAction* title = file.menuAction();
        QTest::mouseClick(&menuBar, Qt::LeftButton, {}, menuBar.actionGeometry(title).center());
        if (!QTest::qWaitForWindowExposed(&file)) {
            ADD_FAILURE() << "the File menu did not open";
            QCoreApplication::exit(-2);
            return;
        }
        const QAction* quit = bar.action("FileQuit");
        EXPECT_TRUE(quit->isEnabled());
        EXPECT_EQ(quit->text(), "&Quit");
        EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QTest::mouseClick(&file, Qt::LeftButton, {}, file.actionGeometry(const_cast<QAction*>(quit)).center());
    });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(App::quitRequested);
}

TEST(MainMenuBar, TheMenusAsTheUserSeesThem) {
    App::_ApplicationAddMenuHandlers();
    MainMenuBar& bar = MainMenuBar::instance();
    FieldWindow w;
    w.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.field().setFocus();
    w.field().setText("60 in");
    w.field().setSelection(0, 2);
    QApplication::clipboard()->clear();

    // One picture: the bar, and beneath it each menu that shows, opened, side by side.
    const QImage barShot = w.MenuBar()->grab().toImage();
    std::vector<QImage> menus;
    for (QAction* title : w.MenuBar()->actions()) {
        if (!title->isVisible())
            continue;
        QMenu* m = title->menu();
        m->popup(w.MenuBar()->mapToGlobal(w.MenuBar()->actionGeometry(title).bottomLeft()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
        menus.push_back(m->grab().toImage());
        m->hide();
    }
    const auto logical = [](const QImage& i) { return i.deviceIndependentSize().toSize(); };
    QSize sheetSize = logical(barShot);
    int x = 0;
    for (const QImage& m : menus) {
        x += logical(m).width() + 10;
        sheetSize = sheetSize.expandedTo(QSize(x, logical(barShot).height() + 4 + logical(m).height()));
    }
    QImage sheet(sheetSize, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.drawImage(0, 0, barShot);
    x = 0;
    for (const QImage& m : menus) {
        p.drawImage(x, logical(barShot).height() + 4, m);
        x += logical(m).width() + 10;
    }
    p.end();
    sheet.save(TestEnv::screenshotPath("menu-bar"), "PNG");

    // Four menus show: File (About, then Quit), Edit, Utilities and Help.
    ASSERT_EQ(menus.size(), 4u);
    QStringList shownInFile;
    for (QAction* a : bar.menu("FileMenu")->actions())
        if (a->isVisible() && !a->isSeparator())
            shownInFile << a->text();
    EXPECT_EQ(shownInFile, QStringList({"About", "&Quit"}));
}

TEST(MainMenuBar, ItemAccessorsNeedAMenuBar) {
    Window bare;
    MenuBarItems items(bare);
    EXPECT_THROW(items.FileAbout(), NilObjectException);
    FieldWindow w;
    MenuBarItems withBar(w);
    EXPECT_EQ(withBar.FileQuit(), MainMenuBar::instance().action("FileQuit"));
    EXPECT_THROW(withBar.menuItem("NoSuchItem"), NilObjectException);
}
