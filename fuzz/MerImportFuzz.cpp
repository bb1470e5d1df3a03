// Feeds arbitrary text to the ".mer" list import as a download's reply (the first byte picks the vehicle or the
// calibration list). A list the parse accepts must end up in its table exactly, value for value and in order; a
// list it refuses must leave the table as it was, with one message saying why.
#include "FuzzEnvironment.h"

#include "data/Module1.h"
#include "service/MerImport.h"

#include <cstdint>

namespace {

// The destination's rows, every column as stored (NULL as a marker no list value can hold: a lone surrogate).
std::vector<QStringList> tableRows(const MerImport::Destination& dest) {
    std::vector<QStringList> out;
    if (!App::dbconnect())
        FuzzEnvironment::finding("no connection");
    for (RowSet rs =
             App::db->SelectSQL(QStringLiteral("SELECT * FROM ") + dest.table + QStringLiteral(" ORDER BY rowid"));
         !rs.AfterLastRow(); rs.MoveToNextRow()) {
        QStringList row;
        for (const QString& c : dest.columns)
            row << (rs.Column(c).isNull() ? QStringLiteral("<null>") : rs.ColumnText(c));
        out.push_back(row);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, true);
    // Rows that a refused list must leave in place.
    Module1::UPD_DB_ImportVehiclesSQLNew(QStringLiteral("ModelID,Make\r\"OLD1\",\"Kept\"\r"));
    Module1::UPD_DB_ImportCalibration(QStringLiteral("Width,Length,CodeBuffer\r\"99\",\"1\",\"QQ==\"\r\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool vehicles = (data[0] & 1) == 0;
    const MerImport::Destination& dest = vehicles ? MerImport::vehicleList() : MerImport::calibrationList();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    MerImport::Table parsed;
    const QString problem = MerImport::parse(text, dest, parsed);
    const std::vector<QStringList> before = tableRows(dest);
    FuzzEnvironment::ui().messages.clear();
    if (vehicles)
        Module1::UPD_DB_ImportVehiclesSQLNew(text);
    else
        Module1::UPD_DB_ImportCalibration(text);
    const std::vector<QStringList> after = tableRows(dest);

    if (!problem.isEmpty()) {
        if (after != before)
            FuzzEnvironment::finding("a refused list changed the table", problem);
        if (FuzzEnvironment::ui().messages.size() != 1)
            FuzzEnvironment::finding("a refused list was not told once", problem);
        return 0;
    }
    if (!FuzzEnvironment::ui().messages.isEmpty())
        FuzzEnvironment::finding("an accepted list was not stored", FuzzEnvironment::ui().messages.join('\n'));
    if (qsizetype(after.size()) != parsed.rowCount())
        FuzzEnvironment::finding("the table holds another number of rows than the list");
    for (qsizetype r = 0; r < parsed.rowCount(); ++r) {
        const QStringList& row = after[size_t(r)];
        for (int c = 0; c < dest.columns.size(); ++c) {
            const qsizetype i = parsed.columns.indexOf(dest.columns[c]);
            const QString expected = i < 0 ? QStringLiteral("<null>") : parsed.value(r, i).toString();
            if (row[c] != expected)
                FuzzEnvironment::finding("a stored value differs from the list's", expected + " / " + row[c]);
        }
    }
    // Back to the rows a refused list must keep, for the next input.
    if (vehicles)
        Module1::UPD_DB_ImportVehiclesSQLNew(QStringLiteral("ModelID,Make\r\"OLD1\",\"Kept\"\r"));
    else
        Module1::UPD_DB_ImportCalibration(QStringLiteral("Width,Length,CodeBuffer\r\"99\",\"1\",\"QQ==\"\r\n"));
    return 0;
}
