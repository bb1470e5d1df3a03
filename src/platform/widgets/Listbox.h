#pragma once
// A list of rows in columns, each row with a tag and each cell with a text and a tag.
//
// Cells: a cell can be written and read at any column index, also at or past ColumnCount; such a value is
// kept with its row but not shown. Reading a cell never written gives empty text; a row the list does not
// have raises OutOfBoundsException.
//
// ColumnWidths: one comma-separated entry per column: an absolute width ("40"), a share of the list's width
// ("50%"), a share of what is left ("*", "2*", or an empty entry); 0 or 0% hides the column. Entries past
// ColumnCount are ignored; columns without an entry share what is left.
//
// Events (see Control.h): CellClick comes before the list acts on a press and True vetoes it (no selection
// change, no drag); CellBackgroundPaint and CellTextPaint draw a cell themselves and answer whether they did
// (False: the list draws its own); CellBackgroundPaint is also raised for the empty row slots below the last
// row, with row >= RowCount; CellTextPaint is raised only for cells that hold text. CompareRows orders two rows for
// Sort and answers whether it set the result. Change follows every change of the selected row.
#include "platform/widgets/Control.h"
#include "platform/widgets/DragItem.h"

#include <QTableView>

class ListboxModel;

class Listbox : public QTableView, public Control {
    Q_OBJECT
public:
    explicit Listbox(QWidget* parent = nullptr);
    ~Listbox() override;

    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }

    int ColumnCount() const;
    void setColumnCount(int columns);
    QString ColumnWidths() const { return columnWidths_; }
    void setColumnWidths(const QString& widths);
    // The width a column has on screen now.
    int ColumnWidthActual(int column) const;
    // 0 default, 1 left, 2 centre, 3 right.
    void setColumnAlignmentAt(int column, int alignment);
    int DefaultRowHeight() const;
    void setDefaultRowHeight(int height);

    bool HasHeader() const;
    void setHasHeader(bool has);
    QString HeaderAt(int column) const;
    void setHeaderAt(int column, const QString& text);
    // The column Sort orders by, -1 for none.
    int HeadingIndex() const { return headingIndex_; }
    void setHeadingIndex(int column) { headingIndex_ = column; }
    bool SortAscending() const { return ascending_; }
    void setSortAscending(bool ascending) { ascending_ = ascending; }

    bool HasVerticalScrollbar() const { return vScroll_; }
    void setHasVerticalScrollbar(bool on);
    bool HasHorizontalScrollbar() const { return hScroll_; }
    void setHasHorizontalScrollbar(bool on);

    void AddRow(const QString& firstCell = QString());
    void AddRow(const QStringList& cells);
    void AddRowAt(int index, const QString& firstCell = QString());
    void RemoveRowAt(int row);
    void RemoveAllRows();
    int RowCount() const;
    int LastAddedRowIndex() const { return lastAdded_; }

    QString CellValueAt(int row, int column) const;
    void setCellValueAt(int row, int column, const QString& value);
    QVariant CellTagAt(int row, int column) const;
    void setCellTagAt(int row, int column, const QVariant& tag);
    QVariant RowTagAt(int row) const;
    void setRowTagAt(int row, const QVariant& tag);

    // -1 when none is selected. OutOfBoundsException for a row the list does not have.
    int SelectedRowIndex() const;
    void setSelectedRowIndex(int row);
    bool RowSelectedAt(int row) const;
    // The first row shown.
    int ScrollPosition() const;
    void setScrollPosition(int row);

    // Orders the rows by HeadingIndex, through CompareRows where it answers, else by text ignoring case.
    void Sort();
    // Moves a row so that it stands at index to of the result (the user's drag does the same).
    void MoveRow(int from, int to);
    void Refresh(bool eraseBackground = true);
    void InvalidateCell(int row, int column);

    bool AllowRowDragging() const { return allowDragging_; }
    bool AllowRowReordering() const { return allowReordering_; }

    std::function<bool(Listbox&, int row, int column, int x, int y)> CellClick;
    std::function<bool(Listbox&, Graphics& g, int row, int column)> CellBackgroundPaint;
    // x, y: where the list would draw the text (left edge, baseline).
    std::function<bool(Listbox&, Graphics& g, int row, int column, int x, int y)> CellTextPaint;
    std::function<bool(Listbox&, int row1, int row2, int column, int& result)> CompareRows;
    std::function<void(Listbox&)> DoubleClick;
    std::function<void(Listbox&)> Change;
    // A row dragged out of the list; True lets the list run the drag of the item it hands over.
    std::function<bool(Listbox&, DragItem& item, int row)> DragRow;

    // The drag data of a row as a reordering drag carries it (for a drop handled without a real drag).
    QMimeData* rowMimeData(int row) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void transparencyChanged() override;
    void fontApplied() override;
    void layoutInside() override;

private:
    friend class ListboxDelegate;
    void checkRow(int row) const;
    void applyColumnWidths();
    // Whether a vertical scroll bar takes room from the columns: always on, or as needed while the rows overflow.
    bool verticalBarTakesRoom() const;
    // After rows came or went: the columns laid out again when the bar's room changed.
    void rowCountChanged();
    void updateScrollPolicies();
    void updateDragMode();
    int dropRowAt(const QPoint& pos) const;
    bool ownsDrag(const QMimeData* data) const;
    void noteSelection();

    ListboxModel* model_;
    QString columnWidths_;
    int lastAdded_ = -1;
    int headingIndex_ = -1;
    bool ascending_ = true;
    bool vScroll_ = false, hScroll_ = false, autoHide_ = true;
    bool widthsLeftRoomForBar_ = false; // what the last layout of the columns found verticalBarTakesRoom() to be
    bool allowDragging_ = false, allowReordering_ = false;
    bool requiresSelection_ = false;
    int pressRow_ = -1;
    quint64 selectedId_ = 0; // the selected row's serial number, 0 for none
};
