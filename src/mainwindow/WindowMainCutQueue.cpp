// The cut list of the Advanced mode: templates queued from the template list and cut one after another.
#include "mainwindow/WindowMain.h"
#include "nesting/windows/WindowNest.h"

#include "cutting/CutQueue.h"
#include "cutting/ScalePrefix.h"
#include "data/Module1.h"
#include "dialogs/Pictures.h"
#include "platform/Text.h"
#include "templates/ListColumns.h"
#include "mainwindow/WindowMainDrawing.h"

#include <QPainter>
#include <QPointer>
#include <cmath>

using namespace WindowMainDrawing;

namespace {

// Paints the list of queued templates, takes them in from the template list and passes them on to
// be cut, one by a click on its row or all in one run. Each row carries its whole job as cell
// texts (path, size, cut flag, scales), so painting, clicking and cutting read the same cells.
// Both ways of cutting go through CutListView, which reads and marks rows by key and shows
// progress in the window. A cut can wait while the user changes the list or the window closes, so
// rows and window are looked up afresh after each wait.
const QColor kScaledRowText(206, 22, 32); // #CE1620
const QColor kCutRowText(179, 179, 179);  // #B3B3B3

} // namespace

void WindowMain::ListboxCutQ_Open(Listbox& l) {
    l.setColumnCount(CutListColumn::Count);
    // Widths go by position, so this string has to follow the order of CutListColumn. A column of
    // width 0 still holds its cell text; it is just not shown.
    l.setColumnWidths(QStringLiteral("0, 250, 43, 43, 0, 5, 0, 35, 35, 0, 0, 0"));
}

bool WindowMain::ListboxCutQ_CellBackgroundPaint(Listbox& l, Graphics& g, int row, int column) {
    if (row < l.RowCount() && l.SelectedRowIndex() == row)
        g->fillRect(0, 0, g.Width(), g.Height(), kSelectedRow);
    // The description stands for a filled row: without one, neither icon is drawn. The remove icon
    // stays after a cut, while the cut icon goes once the flag is "1".
    if (row < l.RowCount() && !l.CellValueAt(row, CutListColumn::Description).isEmpty()) {
        if (column == CutListColumn::Remove)
            drawCellIcon(g, Pictures::remove_template());
        else if (column == CutListColumn::Cut && l.CellValueAt(row, CutListColumn::CutFlag) != u"1")
            drawCellIcon(g, Pictures::cut_template());
    }
    return true;
}

bool WindowMain::ListboxCutQ_CellTextPaint(Listbox& l, Graphics& g, int row, int column, int, int) {
    if (row >= l.RowCount())
        return false;
    // Black for a row waiting to be cut, red for a scaled one, grey once cut; the list then draws the cell's own
    // text (the length and the width) in that colour too.
    const bool scaled =
        !l.CellValueAt(row, CutListColumn::ScaleY).isEmpty() || !l.CellValueAt(row, CutListColumn::ScaleX).isEmpty();
    if (column >= CutListColumn::Name && column <= CutListColumn::Remove) {
        g->fillRect(0, 0, g.Width(), g.Height(), l.SelectedRowIndex() == row ? kSelectedRow : QColor(Qt::white));
        g->setPen(scaled ? kScaledRowText : QColor(Qt::black));
    }
    // Tested after the scale colour so that grey wins: a scaled row that has been cut is grey, not
    // red.
    if (l.CellValueAt(row, CutListColumn::CutFlag) == u"1")
        g->setPen(kCutRowText);
    if (column == CutListColumn::Name) {
        // A long description starts at the top and runs onto the next line; a short one stands centred.
        const QString description = l.CellValueAt(row, CutListColumn::Description);
        const int ascent = g->fontMetrics().ascent();
        // With a cell 41 high and an ascent of 12, up to 40 characters give the baseline 21 + 4 =
        // 25, so drawWrapped starts the text at 13. From 41 characters on the baseline is 12 and
        // the text starts at 0, leaving the full height for wrapped lines.
        const int baseline =
            description.size() > 40 ? ascent : int(std::ceil(g.Height() / 2.0)) + int(std::ceil(ascent * 0.3));
        drawWrapped(g, description, baseline);
    }
    // The list goes on to draw the cell's own text. In the name column that is the blank set by
    // AddTemplatetoCutQ, so nothing is printed over the description.
    return false;
}

namespace {

// The cut list as the cutting logic sees it. Rows are named by their row tag, a number given when the row is
// added, so a run that has waited finds its row again wherever the list has moved it, or learns it has gone.
// Once the window has gone the list holds no rows and nothing is touched.
class CutListView final : public Cutting::CutQueueView {
public:
    explicit CutListView(WindowMain& w) : window_(&w) {}

    // The keys are a snapshot in list order. Rows added or removed later do not change it, so each
    // key has to be looked up again before use.
    QList<Key> rowKeys() override {
        QList<Key> keys;
        if (!window_)
            return keys;
        Listbox& l = window_->ListboxCutQ();
        for (int row = 0; row < l.RowCount(); ++row)
            keys << keyOf(l, row);
        return keys;
    }

    std::optional<Cutting::QueuedTemplate> row(Key key) override {
        const int row = indexOf(key);
        if (row < 0)
            return std::nullopt;
        Listbox& l = window_->ListboxCutQ();
        // The fields are filled by position, with ScaleY ahead of ScaleX; swapping the last two
        // would exchange the scales without any compile error.
        return Cutting::QueuedTemplate{
            l.CellValueAt(row, CutListColumn::Path),    l.CellValueAt(row, CutListColumn::Length),
            l.CellValueAt(row, CutListColumn::Width),   l.CellValueAt(row, CutListColumn::Description),
            l.CellValueAt(row, CutListColumn::CutFlag), l.CellValueAt(row, CutListColumn::ScaleY),
            l.CellValueAt(row, CutListColumn::ScaleX)};
    }

    // A row removed in the meantime is passed over silently. The flag is kept as text, and both
    // painters and the click handler's cutting rely on "1" meaning cut.
    void setCutFlag(Key key, bool cut) override {
        const int row = indexOf(key);
        if (row < 0)
            return;
        window_->ListboxCutQ().setCellValueAt(row, CutListColumn::CutFlag,
                                              cut ? QStringLiteral("1") : QStringLiteral("0"));
        window_->ListboxCutQ().Refresh(false);
    }

    void removeAllRows() override {
        if (window_)
            window_->ListboxCutQ().RemoveAllRows();
    }

    void runStarting(const QString& description) override {
        if (!window_)
            return;
        // The template list gives up its selection because showRow selects the row being cut in
        // the cut list.
        window_->ListboxTemplates().setSelectedRowIndex(-1);
        window_->LabelTemplateDescription().setVisible(true);
        window_->LabelTemplateDescription().setText(description);
    }

    void showRow(Key key) override {
        const int row = indexOf(key);
        if (row < 0)
            return;
        Listbox& l = window_->ListboxCutQ();
        l.setSelectedRowIndex(row);
        window_->ShowPreview(l.CellValueAt(row, CutListColumn::Preview));
        window_->LabelPreview().setVisible(true);
        window_->LabelTemplateDescription().setText(l.CellValueAt(row, CutListColumn::Description));
    }

    void rowConfirmed() override {
        if (window_)
            window_->CanvasFooterBanner().Invalidate(true);
    }

    void runFinished() override {
        if (!window_)
            return;
        window_->LabelTemplateDescription().setText(QString());
        window_->LabelTemplateDescription().setVisible(false);
        window_->ListboxCutQ().setSelectedRowIndex(-1);
        // Emptied before the repaint is asked for: paintPreview takes a waiting picture first and
        // blanks the canvas only when there is none.
        Module1::previewimage = QImage();
        window_->AdvancedCanvasPreview().Invalidate(true);
        window_->ListboxCutQ().Refresh();
        window_->CanvasFooterBanner().Invalidate(true); // the run let its last template go
        window_->ClearFocus();
    }

    QString vehicle() override {
        if (!window_)
            return {};
        return window_->PopupMenuMake().SelectedRowValue() + QStringLiteral("  ") +
               window_->PopupMenuModelYrBodyStyle().SelectedRowValue();
    }

    // Read from the popups of the mode in force at the time of the call, so a switch of mode
    // during a run changes which popup answers.
    QString scaleX() override {
        if (!window_)
            return {};
        return (Module1::Advanced != 0 ? window_->AdvancedPopupMenuScaleX() : window_->SimplePopupMenuScaleX())
            .SelectedRowValue();
    }

    QString scaleY() override {
        if (!window_)
            return {};
        return (Module1::Advanced != 0 ? window_->AdvancedPopupMenuScaleY() : window_->SimplePopupMenuScaleY())
            .SelectedRowValue();
    }

    // The key of a row, given when it was added (or now, to a row that came without one).
    static Key keyOf(Listbox& l, int row) {
        // Shared by all views and only counted up, so the key of a removed row is not given to a
        // later one. The first key is 1.
        static Key last = 0;
        const QVariant tag = l.RowTagAt(row);
        // A tag of another type, or none, counts as no key. Key has to stay the type that QVariant
        // stores as ULongLong, or each call would number the row anew and waiting runs would lose
        // it.
        if (tag.typeId() == QMetaType::ULongLong)
            return tag.value<Key>();
        const Key key = ++last;
        l.setRowTagAt(row, QVariant::fromValue(key));
        return key;
    }

private:
    // The row's index now, -1 when the list no longer holds it.
    int indexOf(Key key) {
        if (!window_)
            return -1;
        Listbox& l = window_->ListboxCutQ();
        for (int row = 0; row < l.RowCount(); ++row)
            if (l.RowTagAt(row).typeId() == QMetaType::ULongLong && l.RowTagAt(row).value<Key>() == key)
                return row;
        return -1;
    }

    // Becomes null by itself when the window is destroyed, which is what the checks in the methods
    // above depend on.
    QPointer<WindowMain> window_;
};

} // namespace

bool WindowMain::ListboxCutQ_CellClick(Listbox& l, int row, int column, int, int) {
    if (row < 0 || row >= l.RowCount())
        return false;
    LabelPreview().setVisible(true);
    LabelTemplateDescription().setVisible(true);
    LabelTemplateDescription().setText(l.CellValueAt(row, CutListColumn::Description));
    // Coming from the template list (or on the first click) the row is taken up afresh, even when it holds the
    // template shown last.
    const bool cameFromTemplates = Module1::listboxselected.isEmpty() ||
                                   Text::equalsCI(Module1::listboxselected, QStringLiteral("ListboxTemplates"));
    // An emptied current path differs from the row's path, so the block below runs even for the
    // template shown last.
    if (cameFromTemplates)
        Module1::currentPath.clear();
    const QString path = l.CellValueAt(row, CutListColumn::Path);
    if (!Text::equalsCI(Module1::currentPath, path)) {
        Module1::currentPath = path;
        CanvasFooterBanner().Invalidate(true);
        l.setSelectedRowIndex(row);
        SetScaling(row, l);
        ShowPreview(l.CellValueAt(row, CutListColumn::Preview));
        SetSaveScalingButton(path);
        if (AdvancedPopupMenuScaleX().SelectedRowValue().isEmpty() &&
            AdvancedPopupMenuScaleY().SelectedRowValue().isEmpty())
            ClearScaling();
    }

    if (column == CutListColumn::Remove) {
        // ClearScaling returns at once when neither list has a selected row, so it is called while
        // the clicked row is still in the list.
        ClearScaling();
        l.RemoveRowAt(row);
        // With nothing left to cut or delete both buttons go; AddTemplatetoCutQ shows them again.
        if (l.RowCount() == 0) {
            CanvasDeleteAll().setVisible(false);
            CanvasCutList().setVisible(false);
        }
        ClearFocus();
    } else if (column == CutListColumn::Cut) {
        // The cut may wait, and the window may be destroyed meanwhile. This pointer, unlike the
        // plain this, can tell afterwards, so no member is touched before it is checked.
        QPointer<WindowMain> self(this);
        CutListView view(*this);
        const Cutting::QueuedRowCut cut = Cutting::CutQueuedRow(view, CutListView::keyOf(l, row), Module1::currentPath);
        if (!self)
            return false; // the window went away while the cut waited
        // Leaving here skips the bookkeeping below, so a click that came from the template list
        // still counts as coming from there next time.
        if (cut == Cutting::QueuedRowCut::NoPlotter || cut == Cutting::QueuedRowCut::AlreadyCut)
            return false;
    }

    if (cameFromTemplates)
        Module1::listboxselected = QStringLiteral("LIstboxCutQ");
    if (ListboxTemplates().SelectedRowIndex() >= 0)
        ListboxTemplates().setSelectedRowIndex(-1);
    return false;
}

void WindowMain::CanvasDeleteAll_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    drawIcon(g, Pictures::delete_cut_list(), 30);
}

bool WindowMain::CanvasDeleteAll_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowMain::CanvasDeleteAll_MouseUp(Canvas&, int, int) {
    ListboxCutQ().RemoveAllRows();
    // No picture may be waiting when the canvas repaints, or paintPreview would show it instead of
    // blanking.
    Module1::previewimage = QImage();
    AdvancedCanvasPreview().Invalidate(true);
    ClearScaling();
}

void WindowMain::CanvasCutList_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    drawIcon(g, Pictures::cut_all(), 30);
}

bool WindowMain::CanvasCutList_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowMain::CanvasCutList_MouseUp(Canvas&, int, int) {
    if (ListboxCutQ().RowCount() > 0)
        CutJobLIst();
}

// Expects a valid row of the template list. The cells are copied, so the queued row does not
// follow later changes to the template row.
void WindowMain::AddTemplatetoCutQ(int row) {
    Listbox& from = ListboxTemplates();
    Listbox& to = ListboxCutQ();
    to.AddRow(from.CellValueAt(row, TemplateListColumn::Path));
    const int added = to.LastAddedRowIndex();
    // Tagged before anything else can ask for it, so the row has one key from the start.
    CutListView::keyOf(to, added);
    to.setCellValueAt(added, CutListColumn::Name, QStringLiteral(" "));
    for (const auto& [source, target] : {std::pair{TemplateListColumn::Length, int(CutListColumn::Length)},
                                         std::pair{TemplateListColumn::Width, int(CutListColumn::Width)}}) {
        to.setCellValueAt(added, target,
                          Text::format(Text::val(from.CellValueAt(row, source)), QStringLiteral("###.0")));
        to.setColumnAlignmentAt(target, 3);
    }
    // ShowAdvancedSimple and selectedPath read queued rows with the template list's column
    // numbers, so Preview and Path need the same positions in both lists.
    to.setCellValueAt(added, CutListColumn::Preview, from.CellValueAt(row, TemplateListColumn::Preview));
    to.setCellValueAt(added, CutListColumn::Description, from.CellValueAt(row, TemplateListColumn::Description));
    to.setCellValueAt(added, CutListColumn::CutFlag, QStringLiteral("0"));
    // The scale cells lie the other way round in a cut list row.
    to.setCellValueAt(added, CutListColumn::ScaleX, from.CellValueAt(row, TemplateListColumn::ScaleX));
    to.setCellValueAt(added, CutListColumn::ScaleY, from.CellValueAt(row, TemplateListColumn::ScaleY));
    // Seven rows go without a scrollbar; the eighth brings it.
    to.setHasVerticalScrollbar(to.RowCount() > 7);
    CanvasDeleteAll().setVisible(true);
    CanvasCutList().setVisible(true);
    to.Refresh();
}

// The view lives on the stack until the run returns, and no member is used after that, so the
// window may close during the run.
void WindowMain::CutJobLIst() {
    CutListView view(*this);
    Cutting::CutJobLIst(view);
}

void WindowMain::SetScalePrefixPLT(const QString& path, double length, double width) {
    PopupMenu& x = Module1::Advanced != 0 ? AdvancedPopupMenuScaleX() : SimplePopupMenuScaleX();
    PopupMenu& y = Module1::Advanced != 0 ? AdvancedPopupMenuScaleY() : SimplePopupMenuScaleY();
    Cutting::SetScalePrefixPLT(path, length, width, x.SelectedRowValue(), y.SelectedRowValue());
}

// Does nothing without a main window, or before ShowNesting has built the nesting panel for the
// first time.
void WindowMain::RefreshCutButton() {
    if (!exists())
        return;
    if (WindowNest* panel = instance()->NestingPanel.data())
        panel->RefreshCutButton();
}
