// A list filled from a JSON array of objects, members by position.
#include "data/windows/AppControls.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include "platform/Exceptions.h"
#include "platform/widgets/Listbox.h"

#include <gtest/gtest.h>

namespace {

// Walks up to ColumnCount(), not the number of members, so the blank extra columns come back too
// and an expected row must list them.
QStringList rowCells(const Listbox& lb, int row) {
    QStringList out;
    for (int c = 0; c < lb.ColumnCount(); ++c)
        out << lb.CellValueAt(row, c);
    return out;
}

// QString::arg fills both %1 markers with the same i, so element 2 holds "p/2" and "Door 2". A
// count of 0 gives "[]", which has no element to read.
QString templates(int count) {
    QStringList objects;
    for (int i = 0; i < count; ++i)
        objects << QStringLiteral(R"({"Path":"p/%1","Description":"Door %1","Length":45.46,"Width":12,)"
                                  R"("Preview":"","Cut":"Cut"})")
                       .arg(i);
    return u'[' + objects.join(u',') + u']';
}

TEST(FormatListBoxJSON, MembersByPositionIntoTheFirstColumns) {
    Listbox lb;
    lb.resize(500, 300);
    const QString json = R"([{"b":"x/1","a":"Hood","z":45.46,"y":12,"Preview":"","Cut":"Cut"},)"
                         R"({"b":"x/2","a":"Door","z":"7","y":0.04,"Preview":"pic","Cut":"Cut"}])";
    // The 3 asks for columns beyond the members: 6 members + 3 = the 9 columns expected below. The
    // 26 is the row height.
    App::FormatListBoxJSON(lb, "unused", "40, 200, 60, 60, 40, 40", json, 3, 26);
    EXPECT_EQ(lb.ColumnCount(), 9);
    EXPECT_EQ(lb.DefaultRowHeight(), 26);
    ASSERT_EQ(lb.RowCount(), 2);
    EXPECT_EQ(rowCells(lb, 0), QStringList({"x/1", "Hood", "45.5", "12.0", "", "Cut", "", "", ""}));
    EXPECT_EQ(rowCells(lb, 1), QStringList({"x/2", "Door", "7.0", ".0", "pic", "Cut", "", "", ""}));
    EXPECT_EQ(lb.ColumnWidthActual(0), 0) << "the first member is never shown";
    EXPECT_EQ(lb.ColumnWidthActual(1), 200);
    EXPECT_FALSE(lb.HasVerticalScrollbar());
    lb.show();
    TestEnv::renderToPng(&lb, "FormatListBoxJSON_twoRows");
}

// The limit counts the rows in the list, not those of one call: the second call appends a single
// row to the 16 already there, and the 17th turns the bar on.
TEST(FormatListBoxJSON, MoreThanSixteenRowsTurnTheScrollBarOn) {
    Listbox lb;
    App::FormatListBoxJSON(lb, "", "0,*", templates(16), 3, 20);
    EXPECT_FALSE(lb.HasVerticalScrollbar());
    App::FormatListBoxJSON(lb, "", "0,*", templates(1), 3, 20);
    EXPECT_EQ(lb.RowCount(), 17);
    EXPECT_TRUE(lb.HasVerticalScrollbar());
}

// The order of calls matters, since one list is used throughout: the four faults that yield no row
// come first, while the column count of 2 can still show that nothing was touched.
TEST(FormatListBoxJSON, TextThatIsNoArrayOfObjectsIsRaisedAfterTheRowsBeforeIt) {
    Listbox lb;
    lb.setColumnCount(2);
    EXPECT_THROW(App::FormatListBoxJSON(lb, "", "", "not json", 3, 20), InvalidArgumentException);
    EXPECT_THROW(App::FormatListBoxJSON(lb, "", "", "{}", 3, 20), TypeMismatchException);
    EXPECT_THROW(App::FormatListBoxJSON(lb, "", "", "[]", 3, 20), OutOfBoundsException);
    EXPECT_THROW(App::FormatListBoxJSON(lb, "", "", "[1]", 3, 20), TypeMismatchException);
    EXPECT_EQ(lb.ColumnCount(), 2) << "nothing to read: the list is untouched";
    EXPECT_EQ(lb.RowCount(), 0);

    // Three members where four are read: the rows before it stay.
    EXPECT_THROW(App::FormatListBoxJSON(lb, "", "",
                                        R"([{"a":1,"b":2,"c":3,"d":4},{"a":5,"b":6,"c":7,"d":8},)"
                                        R"({"a":9,"b":10,"c":11}])",
                                        3, 20),
                 OutOfBoundsException);
    // The first element sets the width: 4 members + 3 extra columns. The short third element
    // changes neither that nor the two rows before it.
    EXPECT_EQ(lb.ColumnCount(), 7);
    EXPECT_EQ(lb.RowCount(), 2);
    EXPECT_THROW(App::FormatListBoxJSON(lb, "", "", R"([{"a":1,"b":2,"c":3,"d":4},"x"])", 3, 20),
                 TypeMismatchException);
    // Two rows from the call before plus the one ahead of "x": a fault takes back neither earlier
    // rows nor those of its own call.
    EXPECT_EQ(lb.RowCount(), 3);
}

} // namespace
