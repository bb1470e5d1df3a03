// The list box: cells past the visible columns, column widths, the cell click that can veto, paint hooks,
// custom sorting, selection changes and drag reordering.
#include "platform/Exceptions.h"
#include "platform/widgets/Listbox.h"
#include "support/TestEnv.h"

#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <random>
#include <numeric>
#include <algorithm>

namespace {

// A drop arrives as a drag entering the widget, then the drop itself.
void dropOn(QWidget* target, const QPoint& at, const QMimeData* data) {
    // sendEvent delivers each event before it returns, so both can live on the stack. The caller
    // keeps ownership of data, which only has to outlive this call.
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// The fixed 400 by 300 size is what the width and drop tests reckon with. Each string fills column
// 0 of its own row; the other columns stay unwritten until a test sets them. The list comes back
// by pointer because a QWidget can be neither copied nor moved.
std::unique_ptr<Listbox> listWithRows(const QStringList& firstCells, int columns = 2) {
    auto lb = std::make_unique<Listbox>();
    lb->resize(400, 300);
    lb->setColumnCount(columns);
    for (const QString& c : firstCells)
        lb->AddRow(c);
    return lb;
}

// visualRect answers in viewport coordinates, so mouse and drop events aimed at this point go to
// lb.viewport(), not to the list itself.
QPoint cellCentre(Listbox& lb, int row, int column) {
    return lb.visualRect(lb.model()->index(row, column)).center();
}

TEST(Listbox, KeepsCellValuesPastTheVisibleColumns) {
    auto lb = listWithRows({"Graphtec"}, 3);
    // With three columns the visible ones are 0 to 2, so 3 is the first hidden column. Writing to
    // 3 or 7 stores the value without widening the model, which still counts three columns.
    lb->setCellValueAt(0, 3, "0x1234");
    lb->setCellValueAt(0, 7, "far");
    EXPECT_EQ(lb->CellValueAt(0, 3), "0x1234");
    EXPECT_EQ(lb->CellValueAt(0, 7), "far");
    EXPECT_EQ(lb->CellValueAt(0, 5), ""); // never written
    EXPECT_EQ(lb->model()->columnCount(), 3);
    EXPECT_EQ(lb->LastAddedRowIndex(), 0);

    // The list has one row, so row 1 is already one past the end. Rows are bounded on both sides,
    // columns only from below: column 7 is accepted, column -1 throws.
    EXPECT_THROW(lb->CellValueAt(1, 0), OutOfBoundsException);
    EXPECT_THROW(lb->setCellValueAt(-1, 0, "x"), OutOfBoundsException);
    EXPECT_THROW(lb->CellValueAt(0, -1), OutOfBoundsException);
    EXPECT_THROW(lb->RowTagAt(3), OutOfBoundsException);
}

TEST(Listbox, RowAndCellTagsTravelWithTheirRows) {
    auto lb = listWithRows({"a", "b", "c"});
    lb->setRowTagAt(0, "queue|usb://x");
    lb->setCellTagAt(0, 1, 42);
    // The second argument is the row's index after the move: a, b, c becomes b, c, a. Row 0 is
    // then b, which never had a tag and so reads as an invalid QVariant.
    lb->MoveRow(0, 2);
    EXPECT_EQ(lb->CellValueAt(2, 0), "a");
    EXPECT_EQ(lb->RowTagAt(2).toString(), "queue|usb://x");
    EXPECT_EQ(lb->CellTagAt(2, 1).toInt(), 42);
    EXPECT_FALSE(lb->RowTagAt(0).isValid());
}

TEST(Listbox, ColumnWidthsText) {
    struct Case {
        int columns;
        QString widths;
        std::vector<int> expected; // for a list 400 wide without border or scroll bar
    };
    // Fixed and percent widths are taken first and the stars share the rest by weight: "40,*,2*"
    // leaves 360 of 400, split into 120 and 240. A column without an entry counts as one star, so
    // "100" over three columns gives 100, 150, 150. Entries beyond the column count are ignored,
    // and "300,300" may exceed the list's width without being shrunk.
    const Case cases[] = {
        {4, "50%,50%,0%,0%", {200, 200, 0, 0}},
        {3, "50%,50%,0%,0%", {200, 200, 0}},
        {3, "40,*,2*", {40, 120, 240}},
        {3, "100", {100, 150, 150}},
        {2, "", {200, 200}},
        {3, "100,0,*", {100, 0, 300}},
        {2, "300,300", {300, 300}},
    };
    for (const Case& c : cases) {
        auto lb = listWithRows({}, c.columns);
        lb->setColumnWidths(c.widths);
        for (int i = 0; i < c.columns; ++i)
            EXPECT_EQ(lb->ColumnWidthActual(i), c.expected[static_cast<size_t>(i)])
                << c.widths.toStdString() << " " << i;
        // The text is kept as it was given, including entries for columns the list does not have.
        EXPECT_EQ(lb->ColumnWidths(), c.widths);
    }
}

TEST(Listbox, ColumnWidthsFollowTheListsWidth) {
    auto lb = listWithRows({}, 2);
    lb->setColumnWidths("25%,*");
    // The widths are worked out again from the stored text: 25% of 800 is 200 and the star takes
    // the other 600, although the list is never shown.
    lb->setWidth(800);
    EXPECT_EQ(lb->ColumnWidthActual(0), 200);
    EXPECT_EQ(lb->ColumnWidthActual(1), 600);
}

// CellClick comes before the list acts on the press; True keeps the selection as it was.
TEST(Listbox, CellClickComesFirstAndCanVetoTheSelection) {
    for (bool veto : {false, true}) {
        auto lb = listWithRows({"a", "b"});
        lb->show();
        int changes = 0;
        // A list without a selection reports -1, so -2 tells a handler that never ran from one
        // that ran before anything was selected.
        int selectedDuringClick = -2;
        QList<int> args;
        lb->Change = [&](Listbox&) { ++changes; };
        lb->CellClick = [&](Listbox& l, int row, int column, int x, int y) {
            selectedDuringClick = l.SelectedRowIndex();
            args = {row, column, x, y};
            return veto;
        };
        const QRect cell = lb->visualRect(lb->model()->index(1, 1));
        // The press lands 5 right and 7 down from the corner of cell (1, 1), and the handler must
        // see those same numbers: its x and y count from the cell, not from the viewport.
        QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(5, 7));
        EXPECT_EQ(selectedDuringClick, -1);
        EXPECT_EQ(args, QList<int>({1, 1, 5, 7}));
        EXPECT_EQ(lb->SelectedRowIndex(), veto ? -1 : 1) << veto;
        EXPECT_EQ(changes, veto ? 0 : 1) << veto;
    }
}

TEST(Listbox, ChangeFollowsEveryChangeOfTheSelectedRowOnce) {
    auto lb = listWithRows({"b", "a", "c"});
    // The heading index names the column Sort orders by, so it is set before Sort is called.
    lb->setHeadingIndex(0);
    int changes = 0;
    lb->Change = [&](Listbox&) { ++changes; };
    lb->setSelectedRowIndex(1);
    EXPECT_EQ(changes, 1);
    lb->setSelectedRowIndex(1);
    EXPECT_EQ(changes, 1);
    lb->Sort(); // the selected row moves to the top and stays selected: no change
    EXPECT_EQ(lb->SelectedRowIndex(), 0);
    EXPECT_EQ(lb->CellValueAt(0, 0), "a");
    EXPECT_EQ(changes, 1);
    // After the sort the rows are a, b, c with a selected, so row 2 is c and its removal leaves
    // the selection alone.
    lb->RemoveRowAt(2); // another row
    EXPECT_EQ(changes, 1);
    // Clearing the list takes the selected row with it, which counts as one change. It also resets
    // the last added index to -1, and after that even row 0 is out of bounds.
    lb->RemoveAllRows();
    EXPECT_EQ(lb->SelectedRowIndex(), -1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(lb->LastAddedRowIndex(), -1);
    EXPECT_THROW(lb->setSelectedRowIndex(0), OutOfBoundsException);
}

TEST(Listbox, SortUsesTheRowComparisonWhereItAnswers) {
    auto lb = listWithRows({"10", "9", "100", "x"});
    lb->setHeadingIndex(0);
    // Numbers numerically; the handler leaves rows it cannot read to the list's own text order.
    lb->CompareRows = [](Listbox& l, int r1, int r2, int column, int& result) {
        bool ok1 = false, ok2 = false;
        const int a = l.CellValueAt(r1, column).toInt(&ok1);
        const int b = l.CellValueAt(r2, column).toInt(&ok2);
        // Returning false leaves result untouched and hands this pair to the list's text order,
        // where digits come before letters; that puts "x" behind every number.
        if (!ok1 || !ok2)
            return false;
        result = a < b ? -1 : a > b ? 1 : 0;
        return true;
    };
    lb->Sort();
    QStringList order;
    for (int r = 0; r < lb->RowCount(); ++r)
        order << lb->CellValueAt(r, 0);
    EXPECT_EQ(order, QStringList({"9", "10", "100", "x"}));

    // Without a handler the cells compare as text, so "9" is above "100", and "100" above "10"
    // because it is longer with the same start. Descending order therefore gives x, 9, 100, 10.
    lb->CompareRows = nullptr;
    lb->setSortAscending(false);
    lb->Sort();
    order.clear();
    for (int r = 0; r < lb->RowCount(); ++r)
        order << lb->CellValueAt(r, 0);
    EXPECT_EQ(order, QStringList({"x", "9", "100", "10"}));
}

// Generated rows with many ties, sorted through a handler both ways: the order std::stable_sort gives the same
// keys, and the handler asked no more often than a merge sort needs at worst (n ceil(log2 n) - 2^ceil(log2 n) + 1):
// each question may cost a debug-log line.
TEST(Listbox, SortIsStableAndAsksTheComparisonFewTimes) {
    // The fixed seed produces the same rows on each run, so a failure can be repeated.
    std::mt19937 random(20240922);
    // The sizes include a power of two, 64, and one just past a power of two, 4097, where the
    // merge depth steps from 12 to 13.
    for (const int n : {2, 3, 7, 64, 1000, 4097}) {
        for (const bool ascending : {true, false}) {
            std::vector<int> keys(static_cast<size_t>(n));
            // Keys run from 0 to n / 3, about three rows to a key. For n = 2 the only key is 0, so
            // the two rows tie.
            for (int& k : keys)
                k = static_cast<int>(random() % static_cast<unsigned>(n / 3 + 1));
            Listbox lb;
            lb.setColumnCount(2);
            // Column 1 holds the row's starting position, the only thing that tells rows with
            // equal keys apart after the sort.
            for (int i = 0; i < n; ++i)
                lb.AddRow({QString::number(keys[static_cast<size_t>(i)]), QString::number(i)});
            long asked = 0;
            // The handler answers in ascending terms whichever way the list sorts; turning the
            // order round is the list's part.
            lb.CompareRows = [&](Listbox& l, int r1, int r2, int, int& result) {
                ++asked;
                const int a = l.CellValueAt(r1, 0).toInt(), b = l.CellValueAt(r2, 0).toInt();
                result = a < b ? -1 : a > b ? 1 : 0;
                return true;
            };
            lb.setHeadingIndex(0);
            lb.setSortAscending(ascending);
            lb.Sort();

            std::vector<int> expected(static_cast<size_t>(n));
            std::iota(expected.begin(), expected.end(), 0);
            // Descending order swaps the comparison instead of reversing an ascending result,
            // which would also reverse ties. Equal keys thus keep their starting order both ways.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const int ka = keys[static_cast<size_t>(a)], kb = keys[static_cast<size_t>(b)];
                return ascending ? ka < kb : ka > kb;
            });
            for (int r = 0; r < n; ++r)
                ASSERT_EQ(lb.CellValueAt(r, 1).toInt(), expected[static_cast<size_t>(r)]) << n << " rows, row " << r;
            // This counts up to ceil(log2 n). For n = 7 it stops at 3, and the bound below is 7 *
            // 3 - 8 + 1 = 14 questions.
            int levels = 0;
            while ((1 << levels) < n)
                ++levels;
            EXPECT_LE(asked, long(n) * levels - (1L << levels) + 1) << n << " rows";
        }
    }
}

TEST(Listbox, TextSortIgnoresCaseAndKeepsEqualRowsInOrder) {
    auto lb = listWithRows({"b", "B", "a"});
    // Column 1 records the starting positions, so "b" (0) and "B" (1), equal when case is ignored,
    // can be checked to come out in that order behind "a".
    for (int r = 0; r < 3; ++r)
        lb->setCellValueAt(r, 1, QString::number(r));
    lb->setHeadingIndex(0);
    lb->Sort();
    EXPECT_EQ(lb->CellValueAt(0, 0), "a");
    EXPECT_EQ(lb->CellValueAt(1, 1), "0");
    EXPECT_EQ(lb->CellValueAt(2, 1), "1");
}

TEST(Listbox, PaintHooksDrawTheirCellsAndTheEmptySlotsBelow) {
    auto lb = listWithRows({"Hood", "Fender"});
    lb->setDefaultRowHeight(30);
    lb->setColumnWidths("50%,50%");
    lb->setCellValueAt(1, 1, "12.5");
    QList<int> slotRows;
    lb->CellBackgroundPaint = [&](Listbox& l, Graphics& g, int row, int column) {
        // The background hook is also called for slots under the last row, so row can be
        // RowCount() or more. Such a row has no cells, and reading one would throw; this check has
        // to come first.
        if (row >= l.RowCount()) {
            if (column == 0)
                slotRows << row;
            g->fillRect(0, 0, g.Width(), g.Height(), row % 2 ? QColor(240, 240, 240) : Qt::white);
            return true;
        }
        if (column == 1) { // an icon column: the background step draws the icon
            g->fillRect(0, 0, g.Width(), g.Height(), QColor(255, 0, 0));
            return true;
        }
        // False leaves the background to the list itself.
        return false;
    };
    // The text step paints its whole cell blue, as a step that clears its cell before drawing text would.
    QList<QPoint> textCells;
    lb->CellTextPaint = [&](Listbox&, Graphics& g, int row, int column, int, int) {
        // The point holds the column as x and the row as y, so QPoint(1, 0) further down is the
        // empty cell in row 0.
        textCells << QPoint(column, row);
        if (column != 1)
            return false;
        g->fillRect(0, 0, g.Width(), g.Height(), QColor(0, 0, 255));
        return true;
    };
    // Grabbing paints the list without showing it, and the hooks run during that painting; the
    // recorded lists are filled only from here on.
    const QImage image = lb->grab().toImage();
    TestEnv::renderToPng(lb.get(), "Listbox_paintHooks");
    // The empty cell keeps its icon; the text step runs only for cells with text.
    EXPECT_EQ(image.pixelColor(cellCentre(*lb, 0, 1) + QPoint(60, 0)), QColor(255, 0, 0));
    // Cell (1, 1) was filled red by the background step and then blue by the text step, so blue
    // here shows that text is painted second. The 60 pixel offset stays inside the 200 pixel wide
    // column.
    EXPECT_EQ(image.pixelColor(cellCentre(*lb, 1, 1) + QPoint(60, 0)), QColor(0, 0, 255));
    EXPECT_FALSE(textCells.isEmpty());
    EXPECT_FALSE(textCells.contains(QPoint(1, 0)));
    EXPECT_TRUE(textCells.contains(QPoint(1, 1)));
    EXPECT_TRUE(textCells.contains(QPoint(0, 0)));
    ASSERT_FALSE(slotRows.isEmpty());
    EXPECT_EQ(slotRows.first(), 2);
    // With 30 pixel rows, y = 105 falls in slot 3, which covers 90 to 119; 3 is odd, hence the
    // grey.
    EXPECT_EQ(image.pixelColor(200, 2 * 30 + 45), QColor(240, 240, 240)); // slot row 3
}

TEST(Listbox, DroppingARowMovesItWhereReorderingIsAllowed) {
    for (bool reordering : {true, false}) {
        auto lb = listWithRows({"a", "b", "c", "d"});
        lb->SetProperty("AllowRowReordering", reordering);
        lb->setRowTagAt(0, "tag-a");
        lb->show();
        // The caller owns the data rowMimeData returns. It describes row 0, the one with the tag.
        std::unique_ptr<QMimeData> data(lb->rowMimeData(0));
        // Dropped on the lower half of row 2: it goes behind c.
        const QPoint at = cellCentre(*lb, 2, 0) + QPoint(0, 3);
        dropOn(lb->viewport(), at, data.get());
        QStringList order;
        for (int r = 0; r < lb->RowCount(); ++r)
            order << lb->CellValueAt(r, 0);
        // Behind c is position 3 while a is still in the list, and index 2 once a has left its old
        // place.
        EXPECT_EQ(order, reordering ? QStringList({"b", "c", "a", "d"}) : QStringList({"a", "b", "c", "d"}))
            << reordering;
        if (reordering) {
            EXPECT_EQ(lb->RowTagAt(2).toString(), "tag-a");
        }
        EXPECT_EQ(lb->dragEnabled(), reordering);
    }
}

TEST(Listbox, ARowFromAnotherListIsNotTakenIn) {
    auto source = listWithRows({"x"});
    auto lb = listWithRows({"a", "b"});
    // Reordering is switched on so that a refusal can only come from the row belonging to another
    // list, not from the setting.
    lb->SetProperty("AllowRowReordering", true);
    lb->show();
    std::unique_ptr<QMimeData> data(source->rowMimeData(0));
    dropOn(lb->viewport(), cellCentre(*lb, 0, 0), data.get());
    EXPECT_EQ(lb->RowCount(), 2);
    EXPECT_EQ(lb->CellValueAt(0, 0), "a");
}

TEST(Listbox, ScrollBarSettings) {
    struct Case {
        bool has, autoHide;
        Qt::ScrollBarPolicy policy;
    };
    // A list without scroll bars has them always off even when hiding is automatic; the automatic
    // setting only chooses between as needed and always on.
    const Case cases[] = {{false, true, Qt::ScrollBarAlwaysOff},
                          {true, true, Qt::ScrollBarAsNeeded},
                          {true, false, Qt::ScrollBarAlwaysOn}};
    for (const Case& c : cases) {
        Listbox lb;
        lb.SetProperty("AllowAutoHideScrollbars", c.autoHide);
        lb.SetProperty("HasVerticalScrollbar", c.has);
        lb.SetProperty("HasHorizontalScrollbar", c.has);
        EXPECT_EQ(lb.verticalScrollBarPolicy(), c.policy);
        EXPECT_EQ(lb.horizontalScrollBarPolicy(), c.policy);
        // The getter reports the setting, not whether a bar is visible: it is true under the as
        // needed policy even for this empty list.
        EXPECT_EQ(lb.HasVerticalScrollbar(), c.has);
    }
}

// With the bar shown as needed, the columns give it room once the rows overflow the list, and take the room back
// once they fit again, however the rows came or went.
TEST(Listbox, ColumnsMakeRoomForTheBarWhileTheRowsOverflow) {
    auto lb = listWithRows({}, 2);
    lb->setColumnWidths("100,*");
    lb->setDefaultRowHeight(20);
    lb->resize(400, 100); // five rows fit
    lb->setHasVerticalScrollbar(true);
    ASSERT_EQ(lb->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // The size hint gives the bar's width before it has ever been shown or laid out.
    const int bar = lb->verticalScrollBar()->sizeHint().width();
    ASSERT_GT(bar, 0);
    for (int i = 0; i < 5; ++i)
        lb->AddRow(QString::number(i));
    // Five rows of 20 fill the height of 100 exactly, which does not yet count as overflow. The
    // star column keeps 400 - 100 = 300.
    EXPECT_EQ(lb->ColumnWidthActual(1), 300);
    lb->AddRow("the sixth");
    // The sixth row makes 120 in a height of 100. The fixed column stays at 100 and the star
    // column alone gives up the bar's width.
    EXPECT_EQ(lb->ColumnWidthActual(1), 300 - bar);
    lb->RemoveRowAt(0);
    EXPECT_EQ(lb->ColumnWidthActual(1), 300);
    lb->AddRowAt(2, "in the middle");
    EXPECT_EQ(lb->ColumnWidthActual(1), 300 - bar);
    lb->RemoveAllRows();
    EXPECT_EQ(lb->ColumnWidthActual(1), 300);
    // Without the bar the rows never take room.
    lb->setHasVerticalScrollbar(false);
    // Eight rows need 160 of the 100 available, so they overflow, yet the width must stay at 300.
    for (int i = 0; i < 8; ++i)
        lb->AddRow(QString::number(i));
    EXPECT_EQ(lb->ColumnWidthActual(1), 300);
}

TEST(Listbox, DoubleClickIsReported) {
    auto lb = listWithRows({"a"});
    lb->show();
    int doubles = 0;
    lb->DoubleClick = [&](Listbox&) { ++doubles; };
    // Mouse events of an item view arrive at its viewport, so the double click is sent there.
    QTest::mouseDClick(lb->viewport(), Qt::LeftButton, {}, cellCentre(*lb, 0, 0));
    EXPECT_EQ(doubles, 1);
}

} // namespace
