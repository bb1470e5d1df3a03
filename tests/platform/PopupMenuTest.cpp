// The popup menu: filling selects nothing and raises nothing; every change of the selected row raises Change
// once, before the setter returns.
#include "platform/Exceptions.h"
#include "platform/widgets/PopupMenu.h"
#include "support/TestEnv.h"

#include <QAbstractItemView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The handler stores the index it reads during the call, so an entry in the list also proves that
// the selection was already updated when Change ran. GoogleTest builds a new fixture for each
// test, so rows and recorded changes start empty.
struct PopupFixture : ::testing::Test {
    PopupMenu popup;
    QList<int> changes; // the selected index each Change saw

    void SetUp() override {
        // Large enough that the press at (10, 10) in the mouse test lands on the menu.
        popup.resize(120, 24);
        popup.Change = [this](PopupMenu& p) { changes << p.SelectedRowIndex(); };
    }
};

TEST_F(PopupFixture, FillingSelectsNothingAndRaisesNothing) {
    popup.AddAllRows({"Tint", "PPF", "Universal"});
    EXPECT_EQ(popup.RowCount(), 3);
    EXPECT_EQ(popup.SelectedRowIndex(), -1);
    // A plain QComboBox makes its first row current when it is filled from empty, so Qt's own
    // index is checked as well as the menu's.
    EXPECT_EQ(popup.currentIndex(), -1);
    EXPECT_EQ(popup.SelectedRowValue(), "");
    EXPECT_EQ(popup.LastAddedRowIndex(), 2);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(PopupFixture, SettingTheIndexRaisesChangeOnceBeforeReturning) {
    popup.AddAllRows({"Tint", "PPF", "Universal"});
    popup.setSelectedRowIndex(1);
    EXPECT_EQ(changes, QList<int>({1}));
    EXPECT_EQ(popup.SelectedRowValue(), "PPF");
    popup.setSelectedRowIndex(1); // the same index
    EXPECT_EQ(changes, QList<int>({1}));
    popup.setSelectedRowIndex(-1);
    EXPECT_EQ(changes, QList<int>({1, -1}));
    // With three rows the accepted indexes are -1 to 2. A refused index throws without raising
    // Change, so the record stays as it was.
    EXPECT_THROW(popup.setSelectedRowIndex(3), OutOfBoundsException);
    EXPECT_THROW(popup.setSelectedRowIndex(-2), OutOfBoundsException);
    EXPECT_EQ(changes, QList<int>({1, -1}));
}

TEST_F(PopupFixture, EmptyingWithARowSelectedIsAChange) {
    popup.AddAllRows({"2019", "2018"});
    popup.RemoveAllRows();
    EXPECT_TRUE(changes.isEmpty()); // nothing was selected
    popup.AddAllRows({"2019", "2018"});
    popup.setSelectedRowIndex(0);
    popup.RemoveAllRows();
    EXPECT_EQ(changes, QList<int>({0, -1}));
    EXPECT_EQ(popup.LastAddedRowIndex(), -1);
    // Filling again selects nothing.
    popup.AddRow("2017");
    EXPECT_EQ(popup.SelectedRowIndex(), -1);
}

TEST_F(PopupFixture, RemovingARowKeepsTheSelectedRow) {
    popup.AddAllRows({"a", "b", "c"});
    popup.setSelectedRowIndex(2);
    // Taking out "a" moves "c" from index 2 to 1. The index differs but the selected row is the
    // same, so no Change is raised.
    popup.RemoveRowAt(0);
    EXPECT_EQ(popup.SelectedRowIndex(), 1);
    EXPECT_EQ(popup.SelectedRowValue(), "c");
    EXPECT_EQ(changes, QList<int>({2}));
    // Now the selected row itself goes. The selection becomes -1 instead of passing to "b", the
    // row that is left, and that counts as a change.
    popup.RemoveRowAt(1);
    EXPECT_EQ(popup.SelectedRowIndex(), -1);
    EXPECT_EQ(changes, QList<int>({2, -1}));
}

TEST_F(PopupFixture, RowTagsBelongToTheirRows) {
    // Equal texts on purpose: a tag looked up by the row's value could not tell these two apart.
    popup.AddAllRows({"Camry", "Camry"});
    popup.setRowTagAt(0, "101");
    popup.setRowTagAt(1, "202");
    EXPECT_EQ(popup.RowTagAt(1).toString(), "202");
    EXPECT_FALSE(popup.RowTagAt(0).toString().isEmpty());
    EXPECT_THROW(popup.RowTagAt(2), OutOfBoundsException);
    EXPECT_THROW(popup.RowValueAt(-1), OutOfBoundsException);
}

TEST_F(PopupFixture, AUsersChoiceRaisesChange) {
    popup.AddAllRows({"Tint", "PPF"});
    popup.show();
    // From no selection the first Down goes from -1 to 0, the second from 0 to 1.
    QTest::keyClick(&popup, Qt::Key_Down);
    EXPECT_EQ(popup.SelectedRowIndex(), 0);
    QTest::keyClick(&popup, Qt::Key_Down);
    EXPECT_EQ(changes, QList<int>({0, 1}));
}

TEST_F(PopupFixture, MouseDownCanKeepTheListClosed) {
    popup.AddAllRows({"Tint", "PPF"});
    popup.show();
    // The handler's return value decides: true keeps the list closed, false lets the press open
    // it. It runs once per press either way.
    for (bool keepClosed : {true, false}) {
        int presses = 0;
        popup.MouseDown = [&](PopupMenu&, int, int) {
            ++presses;
            return keepClosed;
        };
        QTest::mousePress(&popup, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(popup.view()->isVisible(), !keepClosed) << keepClosed;
        popup.hidePopup();
    }
}

TEST_F(PopupFixture, FormValuesApplyWithoutAHandlerBound) {
    // Unlike the fixture's popup, this one has no Change handler, so selecting a row must work
    // with Change left empty.
    PopupMenu formPopup;
    // The order matters: the initial value supplies the row that the index then selects.
    formPopup.SetProperty("InitialValue", "updates");
    formPopup.SetProperty("SelectedRowIndex", 0);
    EXPECT_EQ(formPopup.SelectedRowValue(), "updates");
    PopupMenu empty;
    empty.SetProperty("InitialValue", "");
    empty.SetProperty("SelectedRowIndex", 0); // no rows yet: nothing to select, no error
    EXPECT_EQ(empty.SelectedRowIndex(), -1);
    TestEnv::renderToPng(&formPopup, "PopupMenu_updates");
}

// The list is made when the menu first opens, not with the menu, and then in the menu's face: a face given
// before (as a form gives it) and one given after alike.
TEST_F(PopupFixture, TheListIsMadeWhenItFirstOpensInTheMenusFace) {
    popup.ApplyProperties({{"FontName", "System"}, {"FontSize", 18}, {"Bold", true}});
    popup.AddAllRows({"Tint", "PPF", "Universal"});
    popup.show();
    // Searches the children instead of calling view(), because QComboBox builds its list on that
    // call and the check would create what it looks for.
    EXPECT_TRUE(popup.findChildren<QAbstractItemView*>().isEmpty()) << "a shown menu that was not opened has no list";

    popup.showPopup();
    ASSERT_TRUE(popup.view()->isVisible());
    EXPECT_EQ(popup.findChildren<QAbstractItemView*>().size(), 1);
    // The open list sits in a window of its own, so the font of that window and of the view inside
    // it are each compared with the menu's.
    QWidget* list = popup.view()->window();
    EXPECT_NE(list, popup.window());
    const QFont big = popup.font();
    EXPECT_TRUE(big.bold());
    EXPECT_EQ(list->font(), big);
    EXPECT_EQ(popup.view()->font(), big);
    popup.hidePopup();

    popup.SetProperty("FontSize", 9);
    // Guards the next two checks: had the size change done nothing, the old font would still match
    // everywhere.
    EXPECT_NE(popup.font(), big);
    EXPECT_EQ(list->font(), popup.font());
    EXPECT_EQ(popup.view()->font(), popup.font());
}

// The menu's size is what a combo box with the list made at once gives: the size policy comes with the list.
TEST(PopupMenuSize, IsTheSameAsWithTheListMadeAtOnce) {
    // The long third row matters: a hint measured from the rows would come out wider than one
    // under the minimum-contents policy.
    const QStringList rows{"Universal", "PPF", "A much longer row than the menu is wide"};
    QFont face;
    face.setPointSize(14);
    PopupMenu popup;
    popup.setFont(face);
    popup.AddAllRows(rows);
    // The reference must have the same face and rows as the popup, or the hints would differ for
    // reasons other than the policy.
    QComboBox eager;
    eager.setEditable(false);
    eager.setMaxVisibleItems(30);
    eager.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    eager.setFont(face);
    eager.addItems(rows);
    EXPECT_EQ(popup.sizeHint(), eager.sizeHint());
    EXPECT_EQ(popup.minimumSizeHint(), eager.minimumSizeHint());
    EXPECT_EQ(popup.sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

} // namespace
