// The template list of the chosen vehicle, the preview of the template taken up, and the nest's film length.
#include "mainwindow/WindowMain.h"

#include "cutting/DirectCut.h"
#include "data/Module1.h"
#include "dialogs/Pictures.h"
#include "geometry/PLTState.h"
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
    if (column == TemplateListColumn::Name && row < l.RowCount()) {
        drawDescription(g, l.CellValueAt(row, TemplateListColumn::Description));
    }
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
    takeUpRow(l, row, TemplateListColumn::Path, TemplateListColumn::Description, TemplateListColumn::Preview,
              QStringLiteral("ListboxTemplates"));
    const QString path = l.CellValueAt(row, TemplateListColumn::Path);
    if (column == TemplateListColumn::Cut) {
        if (Module1::Advanced == 1) {
            AddTemplatetoCutQ(row);
        } else {
            QPointer<WindowMain> self(this);
            Cutting::DirectCut({.path = path,
                                .description = l.CellValueAt(row, TemplateListColumn::Description),
                                .length = l.CellValueAt(row, TemplateListColumn::Length),
                                .width = l.CellValueAt(row, TemplateListColumn::Width),
                                .scaleX = SimplePopupMenuScaleX().SelectedRowValue(),
                                .scaleY = SimplePopupMenuScaleY().SelectedRowValue()});
            if (!self)
                return false; // the window went away while the cut waited
        }
    }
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

void WindowMain::RefreshListBoxTemplatesJSON(const QString& templateInfo) {
    if (Text::equalsCI(Module1::buildPointer, QStringLiteral("ListboxTemplates")))
        return;
    FormatTemplateListBoxJSON(ListboxTemplates(), QString(), QStringLiteral("0, 300, 46, 46, 0, 38, 0, 0, 0"),
                              templateInfo, 3, 32);
}

void WindowMain::FormatTemplateListBoxJSON(Listbox&, const QString&, const QString&, const QString&, int, int) {
    // Filled by the template list: one row per template of the template info.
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
    const double inches = std::ceil(PLTUtilities::LengthBoundary / double(PLTUtilities::UnitM) * 10.0) / 10.0;
    const QString shown = Text::format(inches, QStringLiteral("###.0;\\z\\e\\r\\o\\"));
    // Setting the text raises this handler again, which then finds it in line.
    if (shown != f.Text() && PLTUtilities::LengthBoundary != 0)
        f.setText(shown);
    PLTUtilities::LengthBoundary = Text::val(f.Text()) * PLTUtilities::UnitM;
}

void WindowMain::FilmLengthTextField_Open(TextField& f) {
    FilmLengthTextField_TextChange(f);
}
