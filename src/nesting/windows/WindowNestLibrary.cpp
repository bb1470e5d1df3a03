// The panel's library list: its rows (filled by PLTUtilities::LBFind: 0 path, 1 a blank under the description,
// 2 length, 3 width, 4 plotter data, 5 the preview cell, 6 description; the row tag the preview), their painting,
// placing a template by double-click, dragging a row onto the nest, and the filter field.
#include "nesting/windows/WindowNest.h"

#include "data/Module1.h"
#include "geometry/CutPoint.h"
#include "geometry/Object2D.h"
#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"
#include "nesting/windows/LibraryList.h"
#include "platform/Ui.h"
#include "platform/widgets/DragItem.h"
#include "templates/PLTUtilities.h"

#include <QPainter>
#include <cmath>

namespace {

namespace Column {
enum : int { Path = 0, Name = 1, PlotterData = 4, Preview = 5, Description = 6 };
}

const QColor kSelectedRow(201, 201, 201);

// A description longer than this starts at the top of its row and runs onto the lines below.
constexpr int kOneLineDescription = 28;

// Characters as the user counts them: a letter outside the basic plane is one, not two UTF-16 units.
qsizetype characters(const QString& text) {
    qsizetype n = 0;
    for (const QChar c : text)
        n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

} // namespace

QString WindowNest::TemplateDescription(const QString& libraryDescription) const {
    const QString make = host_ ? host_->selectedMake() : QString();
    const QString model = host_ ? host_->selectedModel() : QString();
    return make + QLatin1Char(' ') + model + QLatin1Char(' ') + libraryDescription;
}

bool WindowNest::NestListboxTemplates_CellBackgroundPaint(Listbox& l, Graphics& g, int row, int column) {
    if (l.RowCount() == 0)
        return false;
    std::shared_ptr<PicturePreview> preview;
    if (row < l.RowCount())
        preview = l.RowTagAt(row).value<std::shared_ptr<PicturePreview>>();
    if (row == l.SelectedRowIndex())
        g->fillRect(0, 0, g.Width(), g.Height(), kSelectedRow);
    // The preview fitted into the cell and centred; a preview without an extent has nothing to fit.
    if (column == Column::Preview && preview && preview->Width > 0 && preview->Height > 0) {
        const double s =
            std::min(double(g.Width()) / double(preview->Width), double(g.Height()) / double(preview->Height));
        const double w = std::floor(double(preview->Width) * s);
        const double h = std::floor(double(preview->Height) * s);
        preview->Scale = s;
        preview->X = std::trunc((g.Width() - w) * 0.5);
        preview->Y = std::trunc((g.Height() - h) * 0.5);
        g->setRenderHint(QPainter::Antialiasing);
        DrawObject(g.painter(), *preview, 0, 0);
    }
    return true;
}

bool WindowNest::NestListboxTemplates_CellTextPaint(Listbox& l, Graphics& g, int row, int column, int, int) {
    if (column != Column::Name || row >= l.RowCount())
        return false;
    const QString description = l.CellValueAt(row, Column::Description);
    const int ascent = g->fontMetrics().ascent();
    const int baseline = characters(description) > kOneLineDescription
                             ? int(std::ceil(2.0 * ascent))
                             : int(std::ceil(0.5 * g.Height())) + int(std::ceil(0.3 * ascent));
    // Wrapped at the cell's width, from x 0, the first line's baseline where the description's length puts it.
    const int top = baseline - ascent;
    g->drawText(QRect(0, top, g.Width(), g.Height() - top), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                description);
    // The list draws the cell's own text too: a blank here.
    return false;
}

bool WindowNest::NestListboxTemplates_CellClick(Listbox& l, int row, int, int, int) {
    if (row >= 0 && row < l.RowCount() && l.CellValueAt(row, Column::Path) != Module1::currentPath) {
        Module1::currentPath = l.CellValueAt(row, Column::Path);
        l.setSelectedRowIndex(row);
    }
    return false;
}

void WindowNest::NestListboxTemplates_DoubleClick(Listbox& l) {
    Nesting::Nest& nest = Nesting::Nest::instance();
    if (nest.editing())
        nest.saveTemplate();
    const int row = l.SelectedRowIndex();
    if (row < 0)
        return;
    const QString data = l.CellValueAt(row, Column::PlotterData);
    if (data.isEmpty()) {
        Ui::MsgBox(QStringLiteral("No Template Data is available"));
        return;
    }
    // At the coordinates their plotter data give: no free place is sought, and they may cover others. Everything
    // placed before is deselected; the new templates come on top, the only selected ones.
    const auto group =
        TemplateGroup::Create(PLTUtilities::ReadPLTData(data, true)->Translate(CutPoint(0, 0))->Templates);
    const QString path = l.CellValueAt(row, Column::Path);
    const QString description = TemplateDescription(l.CellValueAt(row, Column::Description));
    for (const TemplateRef& t : group->Templates) {
        t->Description = description;
        t->Path = path;
    }
    nest.placeAsSelection(group->Templates);
    DragCanvas& canvas = CanvasNest();
    canvas.NestChanged();
    // The canvas's keys act on the new selection.
    canvas.setFocus(Qt::OtherFocusReason);
    RefreshCutButton();
}

bool WindowNest::NestListboxTemplates_DragRow(Listbox& l, DragItem&, int) {
    const int row = l.SelectedRowIndex();
    if (l.RowCount() == 0 || row < 0)
        return false;
    // The canvas takes the plotter data from the nest when the row is dropped, not from the drag.
    Nesting::Nest::instance().setDropData(l.CellValueAt(row, Column::PlotterData));
    DragItem item(this, MouseX(), MouseY(), l.Width(), l.Height());
    item.DragPicture =
        PopulateDragPicture(l, row, int(std::trunc(std::min(Nesting::Nest::instance().drawingScale(), 1e9))));
    item.Picture = item.DragPicture;
    // The drag carries the picture and "path|description" only: a file named after a path the server sent
    // could point anywhere, and no other program has a use for one.
    item.Text = l.CellValueAt(row, Column::Path) + QLatin1Char('|') +
                TemplateDescription(l.CellValueAt(row, Column::Description));
    item.Drag();
    return false;
}

void WindowNest::NestListboxTemplates_Change(Listbox&) {}

bool WindowNest::NestListboxTemplates_CompareRows(Listbox& l, int row1, int row2, int column, int& result) {
    return TemplateLists::CompareRows(l, row1, row2, column, result);
}

void WindowNest::NestListboxTemplates_Open(Listbox&) {}

void WindowNest::TextFieldFind_TextChange(TextField& f) {
    Listbox& list = NestListboxTemplates();
    list.RemoveAllRows();
    PLTUtilities::LBFind(list, f.Text(), 1);
    update();
}
