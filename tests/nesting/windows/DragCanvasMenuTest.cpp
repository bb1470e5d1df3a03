// The nest's context menu, opened by a real right-button press or the Menu key and answered through the kit's
// popup seam: the three menus, and what "Edit Template", "Delete Selected" and "Clear All" leave behind.
#include "nesting/windows/DragCanvasFixture.h"

#include "data/Module1.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>

namespace {

class DragCanvasMenuTest : public DragCanvasTest {
protected:
    void SetUp() override {
        DragCanvasTest::SetUp();
        Seams::active().popupMenu = [this](QMenu& menu, const QPoint& at) -> QAction* {
            ++menusShown;
            shownAt = at;
            items.clear();
            QAction* pick = nullptr;
            for (QAction* a : menu.actions()) {
                items << (a->isSeparator() ? QStringLiteral("-") : a->text());
                if (!a->isSeparator() && a->text() == choose)
                    pick = a;
            }
            return pick;
        };
    }
    // A right-button click at a canvas point, the menu answered with `command` (empty: closed).
    void rightClick(int x, int y, const QString& command = QString()) {
        choose = command;
        press(x, y, Qt::RightButton);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(x, y), canvas->mapToGlobal(QPoint(x, y)));
        QCoreApplication::sendEvent(canvas.get(), &e);
        release(x, y, Qt::RightButton);
    }

    QString choose;
    QStringList items;
    QPoint shownAt;
    int menusShown = 0;
};

// Two strokes: an outer square with a hole.
TemplateRef twoPaths(qint64 x, qint64 y, qint64 size, bool selected = false, const QString& name = QString()) {
    auto t = templateOf({square(x, y, size), square(x + size / 4, y + size / 4, size / 4)});
    t->Selected = selected;
    t->Description = name;
    t->Draw(PLTUtilities::DrawingScale);
    return t;
}

TEST_F(DragCanvasMenuTest, TheMenuOffersEditTemplateOnlyOverATemplateOfSeveralPathsOutsideEditMode) {
    const QStringList withEdit{"Edit Template", "-", "Delete Selected", "-", "Clear All"};
    const QStringList plain{"Delete Selected", "-", "Clear All"};
    // Two of several paths overlap at (110, 110): one "Edit Template" all the same.
    PLTUtilities::PLTO = RefArray<TemplateRef>({twoPaths(10000, 10000, 4000, false, "first"),
                                                twoPaths(10500, 10500, 4000, false, "second"),
                                                placed(30000, 10000, 2000, false, "single")});
    rightClick(110, 110);
    EXPECT_EQ(items, withEdit);
    EXPECT_EQ(shownAt, canvas->mapToGlobal(QPoint(110, 110)));
    rightClick(310, 110);
    EXPECT_EQ(items, plain);
    rightClick(500, 500);
    EXPECT_EQ(items, plain);
    PLTUtilities::EditTemplate(twoPaths(40000, 40000, 4000));
    rightClick(110, 110);
    EXPECT_EQ(items, plain);
    EXPECT_EQ(menusShown, 4);
    // Building a menu changes nothing; a closed menu runs no command.
    EXPECT_EQ(PLTUtilities::PLTO.size(), 3u);
    EXPECT_EQ(PLTUtilities::PLTOC.size(), 2u);
}

// The top-most template of several paths under the point is split into its pieces; a second one under it stays
// placed (a split replaces the pieces, so splitting both would lose the first). The rest are deselected, a
// template of one path under the point keeps its selection.
TEST_F(DragCanvasMenuTest, EditTemplateSplitsTheTopMostTemplateUnderThePoint) {
    const TemplateRef single = placed(10800, 10800, 400, true, "single");
    PLTUtilities::PLTO =
        RefArray<TemplateRef>({twoPaths(10000, 10000, 4000, true, "below"), twoPaths(10500, 10500, 4000, false, "top"),
                               single, placed(30000, 10000, 2000, true, "far")});
    rightClick(110, 110, "Edit Template");
    ASSERT_EQ(PLTUtilities::PLTOC.size(), 2u);
    EXPECT_EQ(PLTUtilities::PLTOC[0]->Left, 10500);
    EXPECT_TRUE(PLTUtilities::PLTOC[0]->Editing);
    ASSERT_EQ(PLTUtilities::PLTO.size(), 3u);
    EXPECT_FALSE(named("top"));
    EXPECT_EQ(named("below")->Cuts.size(), 2u);
    EXPECT_EQ(named("single"), single);
    EXPECT_FALSE(named("far")->Selected);
    EXPECT_EQ(host.bannerChanges, 1);
}

TEST_F(DragCanvasMenuTest, DeleteSelectedStateTable) {
    struct Case {
        const char* what;
        bool editMode;
        bool bSelected;
        QPoint at;
        QStringList remaining; // descriptions (placed) or piece indexes (edit mode)
        const char* length;    // the film-length field: inches up to the next tenth
        bool reset;
    };
    const Case cases[] = {
        {"nothing selected, bare film: the length follows the nest",
         false,
         false,
         {500, 500},
         {"a", "b", "c"},
         "39.4",
         false},
        {"the one under the point and the selected ones", false, true, {110, 110}, {"c"}, "39.4", false},
        {"the last one: view and film reset", false, false, {310, 110}, {}, "60.0", true},
        {"edit mode, over the first piece: kept", true, false, {402, 402}, {"0", "1"}, "68.9", false},
        {"edit mode, over another piece", true, false, {421, 421}, {"0"}, "68.9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLTUtilities::PLTOC.clear();
        const bool last = c.reset;
        PLTUtilities::PLTO = last ? RefArray<TemplateRef>({placed(30000, 10000, 2000, false, "a")})
                                  : RefArray<TemplateRef>({placed(10000, 10000, 2000, false, "a"),
                                                           placed(20000, 10000, 2000, c.bSelected, "b"),
                                                           placed(38000, 10000, 2000, false, "c")});
        if (c.editMode) {
            PLTUtilities::EditTemplate(
                templateOf({square(40000, 40000, 4000), square(42000, 42000, 500), square(40500, 40500, 500)}));
            // The first and the last piece are selected.
            PLTUtilities::PLTOC[0] = PLTUtilities::PLTOC[0]->SelectTemplate(true);
            PLTUtilities::PLTOC[2] = PLTUtilities::PLTOC[2]->SelectTemplate(true);
        }
        PLTUtilities::CheckLength(70000);
        PLTUtilities::Zoom = 3;
        Module1::BottomBannerText = "old";
        const int resets = host.barResets;
        rightClick(c.at.x(), c.at.y(), "Delete Selected");

        QStringList remaining;
        if (c.editMode) {
            for (const TemplateRef& piece : PLTUtilities::PLTOC)
                remaining << QString::number((piece->Left - 40000) / 1000 == 2 ? 1 : piece->Left == 40500 ? 2 : 0);
            EXPECT_EQ(PLTUtilities::PLTO.size(), 3u);
            EXPECT_EQ(Module1::BottomBannerText, "old");
        } else {
            for (const TemplateRef& t : PLTUtilities::PLTO)
                remaining << t->Description;
            remaining.sort();
            EXPECT_EQ(Module1::BottomBannerText, "");
        }
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_EQ(PLTUtilities::FilmLengthText(), c.length);
        EXPECT_EQ(host.barResets > resets, c.reset);
        EXPECT_EQ(PLTUtilities::Zoom, c.reset ? 1 : 3);
    }
}

TEST_F(DragCanvasMenuTest, ClearAllEmptiesTheNestAndResetsTheViewAlsoInEditMode) {
    for (const bool editMode : {false, true}) {
        PLTUtilities::PLTO = RefArray<TemplateRef>({placed(10000, 10000, 2000, true, "a")});
        if (editMode)
            PLTUtilities::EditTemplate(twoPaths(40000, 40000, 4000));
        PLTUtilities::CheckLength(90000);
        PLTUtilities::Zoom = 2;
        Module1::BottomBannerText = "old";
        const int resets = host.barResets, refreshes = host.windowRefreshes;
        rightClick(500, 500, "Clear All");
        EXPECT_TRUE(PLTUtilities::PLTO.empty()) << editMode; // the template under edit is not put back
        EXPECT_TRUE(PLTUtilities::PLTOC.empty()) << editMode;
        EXPECT_EQ(PLTUtilities::LengthBoundary, 60960);
        EXPECT_EQ(PLTUtilities::FilmLengthText(), "60.0");
        EXPECT_EQ(PLTUtilities::Zoom, 1);
        EXPECT_EQ(Module1::BottomBannerText, "");
        EXPECT_EQ(host.barResets, resets + 1);
        EXPECT_EQ(host.windowRefreshes, refreshes + 1);
    }
    // An empty nest is reset all the same.
    PLTUtilities::CheckLength(90000);
    rightClick(500, 500, "Clear All");
    EXPECT_EQ(PLTUtilities::LengthBoundary, 60960);
}

// The command acts on the point the menu was built for, also at a zoom other than 1 (where the old
// conversion of the command and the one of the menu disagreed).
TEST_F(DragCanvasMenuTest, TheCommandActsWhereTheMenuWasOpenedAtAnyZoom) {
    PLTUtilities::PLTO =
        RefArray<TemplateRef>({placed(10000, 10000, 2000, false, "a"), placed(5000, 5000, 2000, false, "b")});
    PLTUtilities::Zoom = 2;
    rightClick(110, 110, "Delete Selected");
    ASSERT_EQ(PLTUtilities::PLTO.size(), 1u);
    EXPECT_EQ(PLTUtilities::PLTO[0]->Description, "b");
}

// The keyboard's Menu key opens the menu at the pointer, which becomes the point the command acts on; when the
// window system sent its own context-menu event for the key first, the key press opens no second menu.
TEST_F(DragCanvasMenuTest, TheMenuKeyOpensTheMenuAtThePointer) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({twoPaths(10000, 10000, 4000, false, "a")});
    QCursor::setPos(canvas->mapToGlobal(QPoint(110, 110)));
    if (canvas->mapFromGlobal(QCursor::pos()) != QPoint(110, 110))
        GTEST_SKIP() << "this platform does not let the pointer be placed";
    QTest::keyPress(canvas.get(), Qt::Key_Menu);
    EXPECT_EQ(menusShown, 1);
    EXPECT_EQ(items.first(), "Edit Template");
    EXPECT_EQ(canvas->mLastX, 110);
    EXPECT_EQ(canvas->mLastY, 110);
    EXPECT_TRUE(host.keys.isEmpty());

    QContextMenuEvent fromKey(QContextMenuEvent::Keyboard, QPoint(0, 0), canvas->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(canvas.get(), &fromKey);
    QTest::keyPress(canvas.get(), Qt::Key_Menu);
    EXPECT_EQ(menusShown, 2);
    EXPECT_EQ(shownAt, canvas->mapToGlobal(QPoint(110, 110)));
    choose = "Delete Selected";
    QTest::keyPress(canvas.get(), Qt::Key_Menu);
    EXPECT_TRUE(PLTUtilities::PLTO.empty());
}

} // namespace
