// The template list of the chosen vehicle, the preview of the template taken up, and the nest's film length.
#include "mainwindow/WindowMain.h"

#include "cutting/DirectCut.h"
#include "data/AppRows.h"
#include "data/Module1.h"
#include "dialogs/Pictures.h"
#include "nesting/Nest.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "templates/CompareLbRows.h"
#include "templates/ListColumns.h"
#include "mainwindow/WindowMainDrawing.h"

#include <QPainter>
#include <cmath>

using namespace WindowMainDrawing;

bool WindowMain::ListboxTemplates_CellBackgroundPaint(Listbox& l, Graphics& g, int row, int column) {
    if (row < l.RowCount() && l.SelectedRowIndex() == row)
        g->fillRect(0, 0, g.Width(), g.Height(), kSelectedRow);
    if (column == TemplateListColumn::Cut && row < l.RowCount() &&
        !l.CellValueAt(row, TemplateListColumn::Name).isEmpty())
        drawCellIcon(g, Module1::Advanced == 1 ? Pictures::add_template() : Pictures::cut_template());
    return true; // the list draws no background of its own
}

bool WindowMain::ListboxTemplates_CellTextPaint(Listbox& l, Graphics& g, int row, int column, int, int) {
    if (row >= l.RowCount())
        return false;
    // A template with a stored correction has its cells painted over, in white or the selection's grey, icons
    // included: its cut cell then shows the service's text alone, as the column aligns it.
    const bool corrected = !l.CellValueAt(row, TemplateListColumn::ScaleX).isEmpty() ||
                           !l.CellValueAt(row, TemplateListColumn::ScaleY).isEmpty();
    if (corrected)
        g->fillRect(0, 0, g.Width(), g.Height(), l.SelectedRowIndex() == row ? kSelectedRow : QColor(Qt::white));
    // Otherwise the cut cell's face is the mode's icon, centred by the background: the cell is too narrow for the
    // service's text beside it, and the column's heading already says "Cut", so nothing is drawn over the icon.
    if (column == TemplateListColumn::Cut && !corrected && !l.CellValueAt(row, TemplateListColumn::Name).isEmpty())
        return true;
    g->setPen(Qt::black);
    if (column == TemplateListColumn::Name) {
        // A long description starts at the top and runs onto the next line; a short one stands about the middle.
        const QString description = l.CellValueAt(row, TemplateListColumn::Description);
        const int ascent = g->fontMetrics().ascent();
        const int baseline = description.size() > 45 ? int(std::ceil(0.9 * ascent))
                                                     : int(std::ceil(0.5 * g.Height())) + int(std::ceil(0.3 * ascent));
        drawWrapped(g, description, baseline);
    }
    // The list then draws the cell's own text in black: the blank, the length and width, the cut cell's text.
    return false;
}

bool WindowMain::ListboxTemplates_CompareRows(Listbox& l, int row1, int row2, int, int& result) {
    result = Module1::CompareLbRows(l.CellValueAt(row1, TemplateListColumn::Description),
                                    l.CellValueAt(row2, TemplateListColumn::Description));
    return true;
}

bool WindowMain::ListboxTemplates_CellClick(Listbox& l, int row, int column, int, int) {
    if (row < 0 || row >= l.RowCount())
        return false;
    const QString path = l.CellValueAt(row, TemplateListColumn::Path);
    LabelPreview().setVisible(true);
    LabelTemplateDescription().setText(QString());
    LabelTemplateDescription().setVisible(true);
    // The label names the template: its description (the name cell itself only holds the blank it is drawn on).
    LabelTemplateDescription().setText(l.CellValueAt(row, TemplateListColumn::Description));
    const bool cameFromCutList =
        Module1::listboxselected.isEmpty() || Text::equalsCI(Module1::listboxselected, QStringLiteral("LIstboxCutQ"));
    if (cameFromCutList)
        Module1::currentPath.clear();
    if (!Text::equalsCI(Module1::currentPath, path)) {
        Module1::currentPath = path;
        CanvasFooterBanner().Invalidate(true);
        l.setSelectedRowIndex(row);
        ShowPreview(l.CellValueAt(row, TemplateListColumn::Preview));
        const bool advanced = Module1::Advanced != 0;
        if ((advanced ? AdvancedPopupMenuScaleX() : SimplePopupMenuScaleX()).SelectedRowValue().isEmpty() &&
            (advanced ? AdvancedPopupMenuScaleY() : SimplePopupMenuScaleY()).SelectedRowValue().isEmpty())
            ClearScaling();
    }
    if (column == TemplateListColumn::Cut) {
        if (Module1::Advanced == 1) {
            AddTemplatetoCutQ(row);
        } else if (Module1::Advanced == 0) {
            QPointer<WindowMain> self(this);
            // The cut reports every failure itself (no cutter, the exchange, the send).
            Cutting::DirectCut({.path = Module1::currentPath,
                                .description = l.CellValueAt(row, TemplateListColumn::Description),
                                .length = l.CellValueAt(row, TemplateListColumn::Length),
                                .width = l.CellValueAt(row, TemplateListColumn::Width),
                                .scaleX = SimplePopupMenuScaleX().SelectedRowValue(),
                                .scaleY = SimplePopupMenuScaleY().SelectedRowValue()}); // waits
            if (!self)
                return false; // the window went away while the cut waited
            // The cut let the template go: the footer stops naming it now, not at some later repaint of part of it.
            CanvasFooterBanner().Invalidate(true);
        }
    }
    if (Module1::listboxselected.isEmpty() || Text::equalsCI(Module1::listboxselected, QStringLiteral("LIstboxCutQ")))
        Module1::listboxselected = QStringLiteral("ListboxTemplates");
    if (ListboxCutQ().SelectedRowIndex() != -1)
        ListboxCutQ().setSelectedRowIndex(-1);
    return false;
}

void WindowMain::takeUpRow(Listbox& l, int row, int pathColumn, int descriptionColumn, int previewColumn,
                           const QString& listName) {
    LabelPreview().setVisible(true);
    LabelTemplateDescription().setVisible(true);
    const QString path = l.CellValueAt(row, pathColumn);
    if (Text::equalsCI(path, Module1::currentPath))
        return;
    Module1::currentPath = path;
    Module1::listboxselected = listName;
    l.setSelectedRowIndex(row);
    LabelTemplateDescription().setText(l.CellValueAt(row, descriptionColumn));
    ShowPreview(l.CellValueAt(row, previewColumn));
    CanvasFooterBanner().Invalidate(true);
}

void WindowMain::RefreshListBoxTemplatesJSON(const QByteArray& templateInfo) {
    if (Text::equalsCI(Module1::buildPointer, QStringLiteral("ListboxTemplates")))
        return;
    FormatTemplateListBoxJSON(ListboxTemplates(), QStringLiteral("Path"),
                              QStringLiteral("0, 300, 46, 46, 0, 38, 0, 0, 0"), templateInfo, 3, 32);
    ListboxTemplates().SetProperty(QStringLiteral("AllowAutoHideScrollbars"), true);
}

void WindowMain::FormatTemplateListBoxJSON(Listbox& l, const QString&, const QString& widths, const QByteArray& json,
                                           int n, int rowHeight) {
    // The whole answer is read before the list changes: one that cannot be read adds no row and raises why.
    const AppRows::JsonRows read = AppRows::fromJsonArray(json, n);
    if (read.failure) {
        // A vehicle without templates answers an empty list: nothing to add, nothing wrong.
        const auto doc = JsonUtil::parse(json);
        if (doc && doc->is_array() && doc->empty())
            return;
        std::rethrow_exception(read.failure);
    }
    const int count = *read.memberCount;
    l.setColumnCount(count + 2 * n - 3);
    l.setColumnWidths(widths);
    l.setDefaultRowHeight(rowHeight);
    // Members 2 and up stand right-aligned; member 1, the description, goes to the hidden column 6.
    for (int j = 2; j < count + n - 3; ++j)
        l.setColumnAlignmentAt(j, 3);
    for (const QStringList& members : read.rows) {
        QStringList cells(std::max<qsizetype>(members.size(), TemplateListColumn::Count));
        for (qsizetype j = 0; j < members.size(); ++j) {
            if (j == 1) {
                cells[TemplateListColumn::Description] = members[j];
                cells[TemplateListColumn::Name] = QStringLiteral(" ");
            } else {
                cells[j] = members[j];
            }
        }
        l.AddRow(cells);
    }
    if (l.RowCount() > 16)
        l.setHasVerticalScrollbar(true);
    l.Refresh();
}

void WindowMain::FormatNestListBoxJSON(Listbox&, const QString&, const QString&, const QString&, int, int) {}

void WindowMain::StringToPicture(const QString& preview) {
    QString data = preview;
    for (const char* marker : {"<B64>", "</B64>", "<C13><C10>"})
        data.remove(QLatin1String(marker));
    Module1::previewimage = data.isEmpty() ? QImage() : QImage::fromData(QByteArray::fromBase64(data.toLatin1()));
}

void WindowMain::ShowPreview(const QString& preview) {
    StringToPicture(preview);
    if (Text::equalsCI(Module1::setting, QStringLiteral("Simple")))
        SimpleCanvasPreview().Invalidate(true);
    else
        AdvancedCanvasPreview().Invalidate(true);
}

// --- The nest's film length: the field shows the film length in inches, and its text sets it ---

void WindowMain::FilmLengthTextField_TextChange(TextField& f) {
    Nesting::Nest& nest = Nesting::Nest::instance();
    const double inches = std::ceil(nest.lengthBoundary() / double(Nesting::Nest::kUnitsPerInch) * 10.0) / 10.0;
    const QString shown = Text::format(inches, QStringLiteral("###.0;\\z\\e\\r\\o\\"));
    // Setting the text raises this handler again, which then finds it in line.
    if (shown != f.Text() && nest.lengthBoundary() != 0)
        f.setText(shown);
    nest.filmLengthEntered(f.Text());
}

void WindowMain::FilmLengthTextField_Open(TextField& f) {
    FilmLengthTextField_TextChange(f);
}
