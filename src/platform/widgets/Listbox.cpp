/*
 * Shows rows of text cells in a table view and lets the program take part in clicking, painting,
 * sorting and dragging through handlers. The rows live in ListboxModel, which tells the view of
 * each structural change; ListboxDelegate draws the cells, asking the paint handlers first.
 * Listbox checks indexes before it reaches into the model, which does not check them itself.
 * Column widths are kept as text and worked out anew whenever the room for them may change: on
 * resizing, on a change of header, frame or scroll bars, and when rows make the vertical bar come
 * or go. A drag remembers the row pressed in mousePressEvent, carries it as mime data and ends in
 * dropEvent, which moves the row.
 */
#include "platform/widgets/Listbox.h"

#include "platform/Busy.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <QAbstractTableModel>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <numeric>

namespace {
// The data under this format is the list's address and the row, joined by a colon; rowMimeData
// writes it, ownsDrag and dropEvent read it.
const QString kRowMime = QStringLiteral("application/x-sorbane-listbox-row");
}

// The rows of one list. Rows carry a serial number so that the selection can be followed across moves.
class ListboxModel : public QAbstractTableModel {
public:
    // What belongs to a row travels with it as one value, so sorting and moving cannot part a row
    // from its tags.
    struct Row {
        // May be shorter or longer than the column count: missing cells read as empty text,
        // surplus ones are kept but not shown.
        QStringList cells;
        QVariant tag;
        // By column, and only for cells that were given a tag.
        QHash<int, QVariant> cellTags;
        // Numbered from 1 by insertRow, so that 0 can stand for no selected row in noteSelection.
        quint64 id = 0;
    };

    // The list is also the QObject parent and so deletes the model with itself.
    explicit ListboxModel(Listbox* list) : QAbstractTableModel(list), list_(list) {}

    // A table has no child rows, so a valid parent has to answer 0 here and in columnCount.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns; }

    // Serves the text alone; colours, alignment and selection are the delegate's work.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return cell(index.row(), index.column());
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return headers.value(section);
        return {};
    }

    // An invalid index stands for the space outside the cells. Rows are never drop targets
    // themselves, because a drop goes between rows; they can be dragged if either drag option is
    // on.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return list_->AllowRowReordering() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (list_->AllowRowDragging() || list_->AllowRowReordering())
            f |= Qt::ItemIsDragEnabled;
        return f;
    }

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    // The row must exist and the column must not be negative; only a column past the row's last
    // cell is provided for.
    QString cell(int row, int column) const {
        const QStringList& cells = rows[static_cast<size_t>(row)].cells;
        return column < cells.size() ? cells[column] : QString();
    }

    // Fills up a short row first: setting column 3 of a row with one cell leaves it with four, two
    // of them empty. The view is told only about columns it has.
    void setCell(int row, int column, const QString& value) {
        QStringList& cells = rows[static_cast<size_t>(row)].cells;
        while (cells.size() <= column)
            cells << QString();
        cells[column] = value;
        if (column < columns)
            emit dataChanged(index(row, column), index(row, column));
    }

    // Position at may run from 0 to the row count, where the last value appends. The begin and end
    // calls must enclose the change, or the view's selection and layout lose step with the rows.
    void insertRow(int at, const QStringList& cells) {
        beginInsertRows({}, at, at);
        Row r;
        r.cells = cells;
        r.id = ++serial_;
        rows.insert(rows.begin() + at, std::move(r));
        endInsertRows();
    }

    void removeRow(int at) {
        beginRemoveRows({}, at, at);
        rows.erase(rows.begin() + at);
        endRemoveRows();
    }

    // An empty list returns early, since the range would run from 0 to -1, which beginRemoveRows
    // does not accept.
    void removeAll() {
        if (rows.empty())
            return;
        beginRemoveRows({}, 0, static_cast<int>(rows.size()) - 1);
        rows.clear();
        endRemoveRows();
    }

    // Changes only the number of columns shown. Going from 5 to 3 announces the removal of columns
    // 3 to 4, but the rows keep those cells, which show again if the count grows back.
    void setColumns(int n) {
        if (n == columns)
            return;
        if (n > columns) {
            beginInsertColumns({}, columns, n - 1);
            columns = n;
            endInsertColumns();
        } else {
            beginRemoveColumns({}, n, columns - 1);
            columns = n;
            endRemoveColumns();
        }
    }

    void move(int from, int to) {
        if (from == to)
            return;
        // Here to is the row's final index, while Qt wants the row it goes in front of, counted
        // before the move. Moving 1 to 3 therefore passes 4; moving 3 to 1 passes 1. Equal indexes
        // were sent away above because Qt refuses such a move.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        Row r = std::move(rows[static_cast<size_t>(from)]);
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, std::move(r));
        endMoveRows();
    }

    // Puts the rows in the order of perm (perm[i] = old index of the row that goes to i).
    void reorder(const std::vector<int>& perm) {
        // Listeners must hear of the change before the rows move, and the persistent indexes must
        // be remapped before layoutChanged; the selection depends on both to stay on the same
        // rows.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newIndexOf(perm.size());
        // Turns perm round: for perm {2, 0, 1} old row 2 goes to 0, so newIndexOf becomes {1, 2,
        // 0}.
        for (size_t i = 0; i < perm.size(); ++i)
            newIndexOf[static_cast<size_t>(perm[i])] = static_cast<int>(i);
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        // The rows are moved out, not copied, so perm must name each old index exactly once.
        for (int old : perm)
            sorted.push_back(std::move(rows[static_cast<size_t>(old)]));
        rows = std::move(sorted);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        for (const QModelIndex& i : from)
            to << index(newIndexOf[static_cast<size_t>(i.row())], i.column());
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    std::vector<Row> rows;
    int columns = 0;
    QStringList headers;
    // Alignment codes by column; a column without an entry counts as 0.
    QHash<int, int> alignments;

private:
    Listbox* list_;
    quint64 serial_ = 0;
};

// Draws each cell: the list's paint handlers first, its own drawing where they answer False.
class ListboxDelegate : public QStyledItemDelegate {
public:
    explicit ListboxDelegate(Listbox* list) : QStyledItemDelegate(list), list_(list) {}

    // Paints in two steps, background and then text, each in coordinates that start at the cell's
    // corner. Each step has its own save and restore, so a handler's changes to the painter do not
    // reach the next step or the next cell.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        Listbox& lb = *list_;
        const int row = index.row();
        const int column = index.column();
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;

        p->save();
        p->translate(r.topLeft());
        // Keeps a handler from drawing over neighbouring cells.
        p->setClipRect(QRect(0, 0, r.width(), r.height()));
        Graphics bg(*p, r.width(), r.height());
        const bool backgroundDone = lb.CellBackgroundPaint && lb.CellBackgroundPaint(lb, bg, row, column);
        p->restore();
        // A handler that answers True has taken over the background, selection included, so no
        // highlight is laid over it.
        if (!backgroundDone && selected)
            p->fillRect(r, option.palette.highlight());

        p->save();
        p->translate(r.topLeft());
        p->setClipRect(QRect(0, 0, r.width(), r.height()));
        p->setFont(option.font);
        // The highlighted text colour is used only where the highlight was really drawn; on a
        // handler's own background the normal colour stays.
        p->setPen(option.palette.color(selected && !backgroundDone ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics fm(option.font);
        const int x = kPadding;
        // The baseline that centres the font in the cell. With a height of 22, an ascent of 12 and
        // a descent of 4 it is (22 + 12 - 4) / 2 = 15, which leaves 3 pixels above and 3 below.
        const int y = (r.height() + fm.ascent() - fm.descent()) / 2;
        Graphics g(*p, r.width(), r.height());
        // Only cells that hold text get the text step: an empty cell keeps what its background step drew (an
        // icon column, say) untouched.
        const QString cell = lb.model_->cell(row, column);
        const bool textDone = !cell.isEmpty() && lb.CellTextPaint && lb.CellTextPaint(lb, g, row, column, x, y);
        if (!textDone) {
            const int code = lb.model_->alignments.value(column, 0);
            // Padding comes off both sides: 50 pixels leave 44 for the text, and a cell narrower
            // than the padding gives 0, not a negative width.
            const QRect box(x, 0, std::max(0, r.width() - 2 * x), r.height());
            const QString text = fm.elidedText(cell, Qt::ElideRight, box.width());
            p->drawText(box, static_cast<int>(Control::alignmentFromCode(code, Qt::AlignVCenter)), text);
        }
        p->restore();
    }

    static constexpr int kPadding = 3;

private:
    Listbox* list_;
};

// ---------------------------------------------------------------------------------------------------------

Listbox::Listbox(QWidget* parent) : QTableView(parent), model_(new ListboxModel(this)) {
    // Has to come before the connections below: setModel gives the view a new selection model, and
    // a connection to an earlier one would hear nothing.
    setModel(model_);
    setItemDelegate(new ListboxDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    // All rows have the default height, which verticalBarTakesRoom and paintEvent rely on when
    // they count in row heights.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    // A click on the heading already in force turns the direction round; any other heading starts
    // ascending.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == headingIndex_)
            ascending_ = !ascending_;
        else
            headingIndex_ = column, ascending_ = true;
        Sort();
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { noteSelection(); });
    // Removing the selected row leaves none selected; that is a change too.
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { noteSelection(); });
    updateScrollPolicies();
    updateDragMode();
}

Listbox::~Listbox() = default;

// Raises Change when the topmost selected row is a different row from last time, going by its
// serial number. If row 5 is selected and sorting takes it to 0, the number is the same and
// nothing is raised.
void Listbox::noteSelection() {
    // Followed by row, not by index: a selected row that only moves (sorting, reordering) is no change.
    const int row = SelectedRowIndex();
    const quint64 id = row >= 0 ? model_->rows[static_cast<size_t>(row)].id : 0;
    if (id == selectedId_)
        return;
    // Stored before the handler runs, so a handler that changes the selection itself is compared
    // with the present state and not with the old one.
    selectedId_ = id;
    if (Change)
        Change(*this);
}

// Guards the accesses by row below; valid rows run from 0 to RowCount() - 1, so an empty list has
// none.
void Listbox::checkRow(int row) const {
    if (row < 0 || row >= RowCount())
        throw OutOfBoundsException(QStringLiteral("%1 has no row %2").arg(Name()).arg(row));
}

int Listbox::ColumnCount() const {
    return model_->columns;
}

// A negative count is taken as 0. The widths follow because the same text now spreads over a
// different number of columns.
void Listbox::setColumnCount(int columns) {
    model_->setColumns(std::max(0, columns));
    applyColumnWidths();
}

// Keeps the text and not the pixels, since shares and percentages must be worked out again at each
// new size.
void Listbox::setColumnWidths(const QString& widths) {
    columnWidths_ = widths;
    applyColumnWidths();
}

// Answers 0 for a column that is hidden or does not exist, where the cell methods would raise an
// exception.
int Listbox::ColumnWidthActual(int column) const {
    if (column < 0 || column >= ColumnCount() || isColumnHidden(column))
        return 0;
    return columnWidth(column);
}

// The column is not checked against the count, so alignments can be set before the columns exist.
void Listbox::setColumnAlignmentAt(int column, int alignment) {
    model_->alignments[column] = alignment;
    viewport()->update();
}

// Works out from the numbers whether the bar needs room, without asking whether it is visible now.
// 20 rows of 22 pixels need 440 and overflow 400; rows that fit exactly do not overflow.
bool Listbox::verticalBarTakesRoom() const {
    const int frame = 2 * frameWidth();
    const int headerHeight = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    const bool rowsOverflow = RowCount() * DefaultRowHeight() > height() - frame - headerHeight;
    return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
           (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && rowsOverflow);
}

// Follows each single insertion or removal. A bar that is always on or always off takes the same
// room whatever the number of rows, so only the as-needed policy is looked at.
void Listbox::rowCountChanged() {
    // Of the columns' room only the bar's share depends on the rows: the widths are worked out again only when it
    // comes or goes (a fill of thousands of rows would otherwise lay out the columns once a row).
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && verticalBarTakesRoom() != widthsLeftRoomForBar_)
        applyColumnWidths();
}

// Turns the width text into pixels in two passes: first the pixel and percent entries, then the
// star entries, which share what is left by weight. For "100,25%,*,3*" in 400 pixels the first two
// take 100 each, and the remaining 200 split 1 to 3 into 50 and 150.
void Listbox::applyColumnWidths() {
    const bool vbar = verticalBarTakesRoom();
    // Noted before the early return, so rowCountChanged compares with the latest answer even while
    // there are no columns.
    widthsLeftRoomForBar_ = vbar;
    const int columns = ColumnCount();
    if (columns == 0)
        return;
    const int frame = 2 * frameWidth();
    const int available = std::max(0, width() - frame - (vbar ? verticalScrollBar()->sizeHint().width() : 0));

    const QStringList entries = columnWidths_.split(u',');
    std::vector<int> fixed(static_cast<size_t>(columns), -1);
    std::vector<double> weight(static_cast<size_t>(columns), 0);
    int fixedSum = 0;
    double weightSum = 0;
    for (int c = 0; c < columns; ++c) {
        // A column without an entry counts as a single star; entries beyond the last column are
        // ignored.
        const QString e = c < entries.size() ? entries[c].trimmed() : QString();
        const auto i = static_cast<size_t>(c);
        // Percentages are of the whole available width, not of what the pixel entries leave.
        if (e.endsWith(u'%')) {
            fixed[i] = static_cast<int>(std::lround(available * Text::val(e.chopped(1)) / 100.0));
        } else if (e.isEmpty() || e.endsWith(u'*')) {
            const QString w = e.isEmpty() ? QString() : e.chopped(1).trimmed();
            // A bare star weighs 1, and a negative weight counts as 0.
            weight[i] = w.isEmpty() ? 1.0 : std::max(0.0, Text::val(w));
            weightSum += weight[i];
        } else {
            fixed[i] = static_cast<int>(std::lround(Text::val(e)));
        }
        // A value below 0 marks a column for the second pass. A negative pixel entry ends up there
        // too, with weight 0, and so gets no width.
        if (fixed[i] >= 0)
            fixedSum += fixed[i];
    }
    // When the fixed columns use up all the room, the star columns get 0 and are hidden.
    const int left = std::max(0, available - fixedSum);
    for (int c = 0; c < columns; ++c) {
        const auto i = static_cast<size_t>(c);
        // Fractions are cut off so that the shares never add up to more than the room: three equal
        // stars in 100 pixels get 33 each and one pixel stays free.
        const int w = fixed[i] >= 0 ? fixed[i] : (weightSum > 0 ? static_cast<int>(left * weight[i] / weightSum) : 0);
        // A column without width is hidden, and comes back as soon as a later call finds room for
        // it.
        setColumnHidden(c, w <= 0);
        if (w > 0)
            setColumnWidth(c, w);
    }
}

int Listbox::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

// At least 1 pixel, which also guarantees that the loop over empty slots in paintEvent advances.
// The height decides whether the rows overflow, hence the new widths.
void Listbox::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(std::max(1, height));
    applyColumnWidths();
}

bool Listbox::HasHeader() const {
    return !horizontalHeader()->isHidden();
}

// The header takes height from the rows, which can bring the vertical bar and so narrow the
// columns.
void Listbox::setHasHeader(bool has) {
    horizontalHeader()->setVisible(has);
    applyColumnWidths();
}

QString Listbox::HeaderAt(int column) const {
    return model_->headers.value(column);
}

// Fills the headings up to the column, whatever the column count is, so they can be given before
// the columns are.
void Listbox::setHeaderAt(int column, const QString& text) {
    if (column < 0)
        throw OutOfBoundsException(QStringLiteral("%1 has no column %2").arg(Name()).arg(column));
    while (model_->headers.size() <= column)
        model_->headers << QString();
    model_->headers[column] = text;
    emit model_->headerDataChanged(Qt::Horizontal, column, column);
}

// A direction that is switched off never shows its bar, whatever autoHide_ says; autoHide_ only
// chooses between as needed and always.
void Listbox::updateScrollPolicies() {
    auto policy = [this](bool on) {
        return !on ? Qt::ScrollBarAlwaysOff : autoHide_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    };
    setVerticalScrollBarPolicy(policy(vScroll_));
    setHorizontalScrollBarPolicy(policy(hScroll_));
    // Must come last: the room for the columns depends on the policy just set.
    applyColumnWidths();
}

void Listbox::setHasVerticalScrollbar(bool on) {
    vScroll_ = on;
    updateScrollPolicies();
}

void Listbox::setHasHorizontalScrollbar(bool on) {
    hScroll_ = on;
    updateScrollPolicies();
}

void Listbox::AddRow(const QString& firstCell) {
    AddRow(QStringList{firstCell});
}

// The cells are taken as they are, even when there are more or fewer than columns.
void Listbox::AddRow(const QStringList& cells) {
    model_->insertRow(RowCount(), cells);
    lastAdded_ = RowCount() - 1;
    rowCountChanged();
}

// An index equal to the row count is allowed and appends.
void Listbox::AddRowAt(int index, const QString& firstCell) {
    if (index < 0 || index > RowCount())
        throw OutOfBoundsException(QStringLiteral("%1 cannot insert at %2").arg(Name()).arg(index));
    model_->insertRow(index, {firstCell});
    lastAdded_ = index;
    rowCountChanged();
}

// If the selection changes with the removal, Change is raised from within removeRow, before the
// widths are looked at.
void Listbox::RemoveRowAt(int row) {
    checkRow(row);
    model_->removeRow(row);
    rowCountChanged();
}

// Works out the widths directly, once, since all rows go in one step.
void Listbox::RemoveAllRows() {
    model_->removeAll();
    lastAdded_ = -1;
    applyColumnWidths();
}

int Listbox::RowCount() const {
    return model_->rowCount();
}

// A column to the right of the row's cells reads as empty text; a negative one raises an
// exception.
QString Listbox::CellValueAt(int row, int column) const {
    checkRow(row);
    if (column < 0)
        throw OutOfBoundsException(QStringLiteral("%1 has no column %2").arg(Name()).arg(column));
    return model_->cell(row, column);
}

void Listbox::setCellValueAt(int row, int column, const QString& value) {
    checkRow(row);
    if (column < 0)
        throw OutOfBoundsException(QStringLiteral("%1 has no column %2").arg(Name()).arg(column));
    model_->setCell(row, column, value);
}

// A cell without a tag gives an invalid QVariant, and so does any column that was never tagged.
QVariant Listbox::CellTagAt(int row, int column) const {
    checkRow(row);
    return model_->rows[static_cast<size_t>(row)].cellTags.value(column);
}

void Listbox::setCellTagAt(int row, int column, const QVariant& tag) {
    checkRow(row);
    if (column < 0)
        throw OutOfBoundsException(QStringLiteral("%1 has no column %2").arg(Name()).arg(column));
    model_->rows[static_cast<size_t>(row)].cellTags[column] = tag;
}

QVariant Listbox::RowTagAt(int row) const {
    checkRow(row);
    return model_->rows[static_cast<size_t>(row)].tag;
}

// Does not repaint; a paint handler that draws from tags needs Refresh or InvalidateCell
// afterwards.
void Listbox::setRowTagAt(int row, const QVariant& tag) {
    checkRow(row);
    model_->rows[static_cast<size_t>(row)].tag = tag;
}

// With several rows selected this is the topmost. The minimum is searched for because Qt promises
// no order for selectedRows.
int Listbox::SelectedRowIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.first().row();
    for (const QModelIndex& i : rows)
        first = std::min(first, i.row());
    return first;
}

// Only -1 clears the selection; other rows outside the list raise an exception. The current index
// moves along, so the arrow keys go on from the new row.
void Listbox::setSelectedRowIndex(int row) {
    if (row == -1) {
        selectionModel()->clearSelection();
        return;
    }
    checkRow(row);
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool Listbox::RowSelectedAt(int row) const {
    checkRow(row);
    return selectionModel()->isRowSelected(row, {});
}

// The row at the top edge of the viewport, even if partly scrolled out; an empty list answers 0.
int Listbox::ScrollPosition() const {
    const int row = rowAt(0);
    return row < 0 ? 0 : row;
}

// Out-of-range rows go to the nearest end: with 10 rows, 50 becomes 9 and -3 becomes 0. The empty
// list must return first, as the clamp would have an upper bound below its lower one.
void Listbox::setScrollPosition(int row) {
    if (RowCount() == 0)
        return;
    scrollTo(model_->index(std::clamp(row, 0, RowCount() - 1), 0), QAbstractItemView::PositionAtTop);
}

namespace {

// A stable sort that asks the comparison about as few times as a comparison sort can (some n log2 n - 1.2 n times,
// against log2 n! at the least): a list's comparison may cost far more than the sort around it (the template lists
// write a debug-log line for each), and std::stable_sort, which sorts runs of seven by insertion first, asks some
// 6% more. A top-down merge sort, each merge stable (std::merge takes the first half's row of equal ones first).
template <class Less>
void sortRows(std::vector<int>& rows, std::vector<int>& buffer, std::size_t from, std::size_t to, Less& less) {
    // Sorts the half-open range from..to. Ranges of one or none are already in order and end the
    // recursion; five rows split into two and three.
    if (to - from < 2)
        return;
    const std::size_t middle = from + (to - from) / 2;
    sortRows(rows, buffer, from, middle, less);
    sortRows(rows, buffer, middle, to, less);
    const auto at = [&](std::size_t i) { return rows.begin() + static_cast<std::ptrdiff_t>(i); };
    // Merges into the same positions of buffer and copies back, so one buffer as long as rows
    // serves every level of the recursion.
    std::merge(at(from), at(middle), at(middle), at(to), buffer.begin() + static_cast<std::ptrdiff_t>(from), less);
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.begin() + static_cast<std::ptrdiff_t>(to),
              at(from));
}

} // namespace

// Sorts row numbers, not rows, by the heading column, then has the model rearrange itself once.
// Without a heading column, or with fewer than two rows, nothing happens and CompareRows is not
// asked.
void Listbox::Sort() {
    const int column = headingIndex_;
    if (column < 0 || RowCount() < 2)
        return;
    std::vector<int> perm(static_cast<size_t>(RowCount()));
    std::iota(perm.begin(), perm.end(), 0);
    // The handler compares rows by their present indexes, so the rows stay in place until the order is known.
    auto compare = [this, column](int a, int b) {
        int result = 0;
        // Where there is no handler, or it answers False, the text comparison replaces whatever it
        // left in result.
        if (!(CompareRows && CompareRows(*this, a, b, column, result)))
            result = Text::compareCI(model_->cell(a, column), model_->cell(b, column));
        // Equal rows answer false in both directions, so they keep their order when descending as
        // well; reversing an ascending result would turn them round.
        return ascending_ ? result < 0 : result > 0;
    };
    std::vector<int> buffer(perm.size());
    sortRows(perm, buffer, 0, perm.size(), compare);
    model_->reorder(perm);
}

// Both are existing rows, and to is where the row stands afterwards.
void Listbox::MoveRow(int from, int to) {
    checkRow(from);
    checkRow(to);
    model_->move(from, to);
}

void Listbox::Refresh(bool) {
    viewport()->update();
}

// A negative row or column stands for the whole list.
void Listbox::InvalidateCell(int row, int column) {
    if (row < 0 || column < 0)
        viewport()->update();
    else
        update(model_->index(row, column));
}

// Both options feed the same Qt settings, so they are set together after either changes.
// Reordering needs drops as well as drags and therefore wins over plain dragging.
void Listbox::updateDragMode() {
    setDragEnabled(allowDragging_ || allowReordering_);
    setAcceptDrops(allowReordering_);
    viewport()->setAcceptDrops(allowReordering_);
    setDragDropMode(allowReordering_ ? QAbstractItemView::DragDrop
                    : allowDragging_ ? QAbstractItemView::DragOnly
                                     : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
}

// For row 7 the data is the list's address in decimal, a colon and 7. The caller takes over the
// object; startDrag passes it on to the QDrag.
QMimeData* Listbox::rowMimeData(int row) const {
    auto* data = new QMimeData;
    data->setData(kRowMime, QStringLiteral("%1:%2").arg(reinterpret_cast<quintptr>(this)).arg(row).toLatin1());
    return data;
}

// Compares the address as text without following it, so a row from another list is refused. No
// data or another format is refused as well.
bool Listbox::ownsDrag(const QMimeData* data) const {
    if (!data || !data->hasFormat(kRowMime))
        return false;
    const QString text = QString::fromLatin1(data->data(kRowMime));
    return text.section(u':', 0, 0) == QString::number(reinterpret_cast<quintptr>(this));
}

// Answers a gap between rows, from 0 to RowCount(). The upper half of row 2 gives 2 and the lower
// half 3; a point outside the cells gives the end of the list.
int Listbox::dropRowAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return RowCount();
    const QRect r = visualRect(index);
    return pos.y() < r.center().y() ? index.row() : index.row() + 1;
}

// Starts from the pressed row, not from the selection. The row is checked again because the list
// may have become shorter since the press.
void Listbox::startDrag(Qt::DropActions) {
    const int row = pressRow_;
    if (row < 0 || row >= RowCount())
        return;
    if (allowReordering_) {
        auto* drag = new QDrag(this);
        drag->setMimeData(rowMimeData(row));
        // The drop moves the row itself; nothing is removed here afterwards.
        Busy::Wait wait;
        // Returns only when the drag has ended, so dropEvent has by then moved the row.
        drag->exec(Qt::MoveAction);
        return;
    }
    // The item starts with the row's place and first cell; DragRow may change it, and only its
    // True starts the drag.
    if (allowDragging_ && DragRow) {
        const QRect r = visualRect(model_->index(row, 0));
        DragItem item(this, r.left(), r.top(), viewport()->width(), r.height());
        item.Text = model_->cell(row, 0);
        if (DragRow(*this, item, row))
            item.Drag();
    }
}

void Listbox::dragEnterEvent(QDragEnterEvent* e) {
    if (allowReordering_ && ownsDrag(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

// Qt asks again as the pointer moves, so the test from dragEnterEvent has to be repeated here.
void Listbox::dragMoveEvent(QDragMoveEvent* e) {
    if (allowReordering_ && ownsDrag(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

// Does not call the base class, so that the one move below is all that happens to the rows.
void Listbox::dropEvent(QDropEvent* e) {
    if (!allowReordering_ || !ownsDrag(e->mimeData())) {
        e->ignore();
        return;
    }
    const int from = QString::fromLatin1(e->mimeData()->data(kRowMime)).section(u':', 1, 1).toInt();
    const int insertAt = dropRowAt(e->position().toPoint());
    e->setDropAction(Qt::MoveAction);
    e->accept();
    // Rows may have gone while the drag was under way.
    if (from < 0 || from >= RowCount())
        return;
    // Taking the row out shifts those below it up by one. From 1 to gap 4 the final index is 3;
    // from 3 to gap 1 it is 1. The gaps on either side of the row give its own index, and nothing
    // moves.
    const int to = insertAt > from ? insertAt - 1 : insertAt;
    model_->move(from, std::clamp(to, 0, RowCount() - 1));
}

void Listbox::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Cleared before the handler runs, so a click that CellClick keeps for itself cannot start a
    // drag later.
    pressRow_ = -1;
    if (index.isValid() && CellClick) {
        const QRect r = visualRect(index);
        // The handler gets the position within the cell. True ends the click here: the base class
        // does not see it and the selection stays.
        if (CellClick(*this, index.row(), index.column(), pos.x() - r.left(), pos.y() - r.top())) {
            e->accept();
            return;
        }
    }
    // The base class would clear the selection on a click in the empty space.
    if (!index.isValid() && requiresSelection_) {
        e->accept();
        return;
    }
    pressRow_ = index.isValid() ? index.row() : -1;
    QTableView::mousePressEvent(e);
}

// Qt sends this in place of the second press, so the press is handled first and CellClick is
// raised for it too. DoubleClick follows wherever the pointer is, even beside the rows.
void Listbox::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
    if (DoubleClick)
        DoubleClick(*this);
}

void Listbox::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    applyColumnWidths();
}

void Listbox::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    if (!CellBackgroundPaint || ColumnCount() == 0)
        return;
    // The empty row slots below the last row get their background painted as well.
    const int rows = RowCount();
    // Starts at the lower edge of the last row, scrolling included. Three rows of 22 unscrolled
    // end at 66, so a viewport 110 high has slots at 66 and 88, passed to the handler as rows 3
    // and 4.
    int y = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    const int h = DefaultRowHeight();
    // Created only after the base class has finished painting, since a widget takes one painter at
    // a time.
    QPainter p(viewport());
    for (int row = rows; y < viewport()->height(); ++row, y += h)
        for (int c = 0; c < ColumnCount(); ++c) {
            if (isColumnHidden(c))
                continue;
            const QRect r(columnViewportPosition(c), y, columnWidth(c), h);
            p.save();
            p.translate(r.topLeft());
            p.setClipRect(QRect(0, 0, r.width(), r.height()));
            Graphics g(p, r.width(), r.height());
            // The row number here is RowCount() or more, so a handler must not read cells with it:
            // checkRow would raise. Its answer is not used, as there is no default drawing to hold
            // back.
            CellBackgroundPaint(*this, g, row, c);
            p.restore();
        }
}

void Listbox::layoutInside() {
    applyColumnWidths();
}

void Listbox::fontApplied() {
    // The rows follow the font's height.
    verticalHeader()->setDefaultSectionSize(DefaultRowHeight());
}

// The viewport covers the inside of the list, so its fill decides whether what lies behind shows
// through.
void Listbox::transparencyChanged() {
    viewport()->setAutoFillBackground(!Transparent());
}

// Built once, at the first call, from the common control and font entries plus the list's own. The
// entries are written inside a member function so that they can reach private fields.
const ControlProperties& Listbox::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add(Control::fontProperties());
        t.add<Listbox>("ColumnCount", [](Listbox& l, const QVariant& v) { l.setColumnCount(v.toInt()); });
        t.add<Listbox>("ColumnWidths", [](Listbox& l, const QVariant& v) { l.setColumnWidths(v.toString()); });
        // A height of 0 or less means the constructor's 22; the setter alone would make it 1.
        t.add<Listbox>("DefaultRowHeight",
                       [](Listbox& l, const QVariant& v) { l.setDefaultRowHeight(v.toInt() > 0 ? v.toInt() : 22); });
        t.add<Listbox>("HasHeader", [](Listbox& l, const QVariant& v) { l.setHasHeader(v.toBool()); });
        // Only notes the column and does not sort; the next Sort uses it.
        t.add<Listbox>("HeadingIndex", [](Listbox& l, const QVariant& v) { l.headingIndex_ = v.toInt(); });
        // Each line becomes a row and tabs part its cells. The rows are added to those already
        // there, and an empty text changes nothing.
        t.add<Listbox>("InitialValue", [](Listbox& l, const QVariant& v) {
            const QString text = v.toString();
            if (text.isEmpty())
                return;
            // The two-character line break is tried first, or it would count as two breaks with an
            // empty row between.
            QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            // The first line becomes the headings only if the header is already on at this moment,
            // so HasHeader has to be applied before InitialValue.
            if (l.HasHeader() && !lines.isEmpty()) {
                const QStringList heads = lines.takeFirst().split(u'\t');
                for (int c = 0; c < heads.size(); ++c)
                    l.setHeaderAt(c, heads[c]);
            }
            for (const QString& line : lines)
                l.AddRow(line.split(u'\t'));
        });
        t.add<Listbox>("HasBorder", [](Listbox& l, const QVariant& v) {
            l.setFrameShape(v.toBool() ? QFrame::StyledPanel : QFrame::NoFrame);
            l.applyColumnWidths();
        });
        // Either direction asks for lines; the grid shows both or none.
        for (const auto& [name, other] :
             {std::pair<QString, QString>{"GridLinesHorizontalStyle", "GridLinesVerticalStyle"},
              {"GridLinesVerticalStyle", "GridLinesHorizontalStyle"}})
            t.add<Listbox>(name, [other = other](Listbox& l, const QVariant& v) {
                // Each name looks at the stored value of the other, so setting one direction to 1
                // does not take away lines the other asked for. The other may not have been given
                // yet, hence the validity test.
                const QVariant otherStyle = l.StoredProperty(other);
                l.setShowGrid(v.toInt() > 1 || (otherStyle.isValid() && otherStyle.toInt() > 1));
            });
        t.add<Listbox>("HasVerticalScrollbar",
                       [](Listbox& l, const QVariant& v) { l.setHasVerticalScrollbar(v.toBool()); });
        t.add<Listbox>("HasHorizontalScrollbar",
                       [](Listbox& l, const QVariant& v) { l.setHasHorizontalScrollbar(v.toBool()); });
        t.add<Listbox>("AllowAutoHideScrollbars", [](Listbox& l, const QVariant& v) {
            l.autoHide_ = v.toBool();
            l.updateScrollPolicies();
        });
        t.add<Listbox>("RowSelectionType", [](Listbox& l, const QVariant& v) {
            l.setSelectionMode(v.toInt() == 0 ? QAbstractItemView::SingleSelection
                                              : QAbstractItemView::ExtendedSelection);
        });
        // Concerns clicks in the empty space alone; it selects no row by itself.
        t.add<Listbox>("RequiresSelection", [](Listbox& l, const QVariant& v) { l.requiresSelection_ = v.toBool(); });
        t.add<Listbox>("AllowRowDragging", [](Listbox& l, const QVariant& v) {
            l.allowDragging_ = v.toBool();
            l.updateDragMode();
        });
        t.add<Listbox>("AllowRowReordering", [](Listbox& l, const QVariant& v) {
            l.allowReordering_ = v.toBool();
            l.updateDragMode();
        });
        // Widths the user drags last until applyColumnWidths runs again, for example on a resize.
        t.add<Listbox>("AllowResizableColumns", [](Listbox& l, const QVariant& v) {
            l.horizontalHeader()->setSectionResizeMode(v.toBool() ? QHeaderView::Interactive : QHeaderView::Fixed);
        });
        t.add<Listbox>("TextColor", [](Listbox& l, const QVariant& v) { setTextColour(&l, v.value<QColor>()); });
        return t;
    }();
    return table;
}
