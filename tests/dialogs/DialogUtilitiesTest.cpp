// Filling a list box from delimited text and tagging its rows.
#include "dialogs/DialogUtilities.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The carriage return is the only line separator these texts use. A line feed does not end a line:
// the "line feeds stay in cells" case expects "\nC" as cell text.
const QString CR(QChar(13));

// Reads the first `columns` cells of one row into a list, so that a whole row is compared, and
// printed on failure, in one go. Cells beyond `columns` are not looked at, which is why the caller
// checks the column count first.
QStringList rowCells(Listbox& lb, int row, int columns) {
    QStringList cells;
    for (int c = 0; c < columns; ++c)
        cells << lb.CellValueAt(row, c);
    return cells;
}

// One text and the grid it must give. `columns` is the number of cells in the first line of the
// text, and the size of `rows` doubles as the expected row count.
struct FillCase {
    const char* name;
    QString text;
    int columns;
    QList<QStringList> rows;
};

TEST(DialogUtilitiesFormatListBox, FillsOneRowPerLine) {
    const FillCase cases[] = {
        {"one line", "A|B|C|D", 4, {{"A", "B", "C", "D"}}},
        {"longer lines are cut", "A|B" + CR + "C|D|E", 2, {{"A", "B"}, {"C", "D"}}},
        {"line feeds stay in cells", "A|B" + CR + "\nC|D", 2, {{"A", "B"}, {"\nC", "D"}}},
        {"cells keep their spaces", " A | B", 2, {{" A ", " B"}}},
        {"empty cells", "A||" + CR + "|x|", 3, {{"A", "", ""}, {"", "x", ""}}},
        // A shorter line, and the empty line after a trailing carriage return, read as empty cells.
        {"short line", "A|B|C" + CR + "D", 3, {{"A", "B", "C"}, {"D", "", ""}}},
        {"trailing carriage return", "A|B" + CR, 2, {{"A", "B"}, {"", ""}}},
    };
    for (const FillCase& c : cases) {
        Listbox lb;
        // The width list names four columns in every case, yet most cases expect two or three. The
        // first line of the text sets the column count: "A|B" gives 2, so the "E" of a following
        // "C|D|E" has no column.
        DialogUtilities::FormatListBox(&lb, "", "50%,50%,0%,0%", c.text, 0);
        ASSERT_EQ(lb.ColumnCount(), c.columns) << c.name;
        // An ASSERT, because the loop below indexes `c.rows` by the list's own row count and would
        // run past its end if the list held more rows.
        ASSERT_EQ(lb.RowCount(), c.rows.size()) << c.name;
        for (int r = 0; r < lb.RowCount(); ++r)
            EXPECT_EQ(rowCells(lb, r, c.columns), c.rows[r]) << c.name << " row " << r;
        EXPECT_EQ(lb.DefaultRowHeight(), 29);
        EXPECT_EQ(lb.ColumnWidths(), "50%,50%,0%,0%");
    }
}

TEST(DialogUtilitiesFormatListBox, AnEmptyTextOnlySetsTheRowHeight) {
    Listbox lb;
    lb.setColumnCount(2);
    lb.setColumnWidths("40,*");
    lb.AddRow("kept");
    // The widths passed here differ from those set above, so the checks can tell "left alone" from
    // "set again". With an empty text the old columns, widths and row all stay, and no blank row
    // is added.
    DialogUtilities::FormatListBox(&lb, "", "50%,50%", "", 0);
    EXPECT_EQ(lb.DefaultRowHeight(), 29);
    EXPECT_EQ(lb.ColumnCount(), 2);
    EXPECT_EQ(lb.ColumnWidths(), "40,*");
    EXPECT_EQ(lb.RowCount(), 1);
}

TEST(DialogUtilitiesFormatListBox, FiveRowsSwitchTheScrollBarOnAndNothingSwitchesItOff) {
    struct Case {
        int before, lines;
        bool wasOn, on;
    };
    // The threshold counts all rows in the list, not the lines added: 2 old rows and 3 new ones
    // make 5 and switch the bar on, while 4 rows leave it off. The last case starts with the bar
    // on and a single row, and it stays on.
    const Case cases[] = {{0, 4, false, false}, {0, 5, false, true}, {2, 3, false, true}, {0, 1, true, true}};
    for (const Case& c : cases) {
        Listbox lb;
        lb.setHasVerticalScrollbar(c.wasOn);
        for (int i = 0; i < c.before; ++i)
            lb.AddRow("old");
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QString("r%1|x").arg(i);
        // Joining puts a carriage return between lines but none after the last. A trailing one
        // would add an empty row and spoil the count.
        DialogUtilities::FormatListBox(&lb, "", "50%,50%", lines.join(CR), 0);
        EXPECT_EQ(lb.RowCount(), c.before + c.lines);
        EXPECT_EQ(lb.HasVerticalScrollbar(), c.on) << c.before << " " << c.lines;
        EXPECT_EQ(lb.CellValueAt(c.before, 0), "r0"); // new rows follow the old ones
    }
}

TEST(DialogUtilitiesFormatListBox, NeedsAList) {
    EXPECT_THROW(DialogUtilities::FormatListBox(nullptr, "", "50%", "A", 0), NilObjectException);
}

// Mask character i stands for cell i, and the chosen cells are joined with bars. A bar goes in
// only once the tag already has text: "A|B||D" with "0011" gives "D", while "A|B|C|" gives "C|".
// Each missing cell that is chosen still adds its bar, so "A|B" with "1111" ends as "A|B||".
TEST(DialogUtilitiesAddRowTag, TagsRowsWithTheMaskedCells) {
    struct Case {
        QString line, mask;
        QVariant tag; // invalid: the row keeps the tag it had
    };
    const Case cases[] = {
        {"A|B|C|D", "0011", "C|D"},    {"A|B|C", "01", "B"},         {"A|B|C|D", "0y11", "C|D"}, // only "1" selects
        {"A|B|C|D", "00110", "C|D"},                                 // no fifth cell is read
        {"A|B||D", "0011", "D"},                                     // no leading bar
        {"A|B|C|", "0011", "C|"},                                    // a lone bar after a non-empty cell
        {"A|B||", "0011", QVariant()}, {"A|B|C|D", "00111", "C|D|"}, // a cell past the line's end is empty
        {"A|B", "1111", "A|B||"},
    };
    for (const Case& c : cases) {
        Listbox lb;
        // A new row for each case, so an invalid tag afterwards means that nothing was written.
        lb.AddRow("row");
        DialogUtilities::AddRowTag(&lb, c.line, c.mask);
        EXPECT_EQ(lb.RowTagAt(0), c.tag) << c.line.toStdString() << " / " << c.mask.toStdString();
    }
}

TEST(DialogUtilitiesAddRowTag, AnEmptyTagLeavesTheOldOne) {
    Listbox lb;
    lb.AddRow("row");
    lb.setRowTagAt(0, "old");
    DialogUtilities::AddRowTag(&lb, "A|B||", "0011");
    EXPECT_EQ(lb.RowTagAt(0).toString(), "old");
}

TEST(DialogUtilitiesAddRowTag, PairsLineIWithRowIFromTheFirstRow) {
    Listbox lb;
    lb.AddRow("old");
    const QString text = "a|1" + CR + "b|2";
    // Filling appends below "old", but tagging counts from row 0, so the tags end up one row above
    // the lines they came from.
    DialogUtilities::FormatListBox(&lb, "", "50%,50%", text, 0);
    lb.setRowTagAt(2, "kept");
    // Three rows, two lines: the old row takes line 0, row 1 line 1; row 2 has no line and keeps its tag.
    DialogUtilities::AddRowTag(&lb, text, "01");
    EXPECT_EQ(lb.RowTagAt(0).toString(), "1");
    EXPECT_EQ(lb.RowTagAt(1).toString(), "2");
    EXPECT_EQ(lb.RowTagAt(2).toString(), "kept");

    Listbox fewer;
    fewer.AddRow("x");
    DialogUtilities::AddRowTag(&fewer, "a|1" + CR + "b|2" + CR + "c|3", "01"); // extra lines are ignored
    EXPECT_EQ(fewer.RowTagAt(0).toString(), "1");
}

TEST(DialogUtilitiesAddRowTag, NothingToDo) {
    Listbox empty;
    EXPECT_NO_THROW(DialogUtilities::AddRowTag(&empty, "A|B", "11"));
    // An empty mask or an empty text returns before the list is used, so a null list is accepted
    // here. With both filled in, as in the last check, it throws.
    EXPECT_NO_THROW(DialogUtilities::AddRowTag(nullptr, "A|B", "")); // the checks come before the list
    EXPECT_NO_THROW(DialogUtilities::AddRowTag(nullptr, "", "11"));
    EXPECT_THROW(DialogUtilities::AddRowTag(nullptr, "A|B", "11"), NilObjectException);
}

TEST(DialogUtilitiesFormatListBox, ThePlotterListUse) {
    Listbox lb;
    lb.resize(400, 200);
    const QString devices = "CE7000|Graphtec|0x0b4d|0x110a" + CR + "SignMaster|Roland|queue1|usb://Roland";
    // The list has to be empty before filling. Rows left over would push the new ones down, while
    // the tags would still start at row 0.
    lb.RemoveAllRows();
    DialogUtilities::FormatListBox(&lb, "", "50%,50%,0%,0%", devices, 0);
    DialogUtilities::AddRowTag(&lb, devices, "0011");
    // 50% of the 400 wide list is 200. The 0% columns take no width, but their cells are filled
    // and can still be read.
    EXPECT_EQ(lb.ColumnWidthActual(0), 200);
    EXPECT_EQ(lb.ColumnWidthActual(2), 0);
    EXPECT_EQ(lb.RowTagAt(1).toString(), "queue1|usb://Roland");
    EXPECT_EQ(lb.CellValueAt(0, 3), "0x110a");
}

} // namespace
