/*
 * Gathers the list's paths, matches them against the fetched preview document and writes the
 * results back by position.
 */
#include "service/windows/TemplatePreviews.h"

#include "platform/widgets/Listbox.h"
#include "service/TemplateData.h"
#include "templates/ListColumns.h"

namespace Module1 {

QString PopulateListBoxBase64JSON(Listbox& list, const QString& id) {
    QStringList paths;
    // Every row adds a path, even an empty one, because a result's index serves below as its row
    // number.
    for (int row = 0; row < list.RowCount(); ++row)
        paths << list.CellValueAt(row, TemplateListColumn::Path);
    const TemplateData::PreviewRows rows =
        TemplateData::matchPreviews(TemplateData::fetch(TemplateData::Document::Previews, id), paths);
    for (size_t row = 0; row < rows.previews.size(); ++row) {
        // A row without a preview keeps the cell it had.
        if (rows.previews[row])
            list.setCellValueAt(static_cast<int>(row), TemplateListColumn::Preview, *rows.previews[row]);
    }
    return rows.status;
}

} // namespace Module1
