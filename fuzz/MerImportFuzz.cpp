// Feeds arbitrary bytes to the ".mer" list import as a download's reply (the first byte picks the vehicle or the
// calibration list), through the import's public entry and nothing else, so the target keeps building while the
// import's insides change. A list the import refuses must leave the table as it was, with one message saying why;
// a list it takes leaves no message, and the same list imported again leaves the same rows.
#include "FuzzEnvironment.h"

#include "data/Module1.h"
#include "service/MerImport.h"

#include <QByteArray>
#include <cstdint>

namespace {

// The destination's rows, every column as stored (NULL as a marker no list value can hold).
std::vector<QStringList> tableRows(const MerImport::Destination& dest) {
    std::vector<QStringList> out;
    if (!App::dbconnect())
        FuzzEnvironment::finding("no connection");
    for (RowSet rs =
             App::db->SelectSQL(QStringLiteral("SELECT * FROM ") + dest.table + QStringLiteral(" ORDER BY rowid"));
         !rs.AfterLastRow(); rs.MoveToNextRow()) {
        QStringList row;
        for (const QString& c : dest.columns)
            row << (rs.Column(c).isNull() ? QStringLiteral("\u0001null") : rs.ColumnText(c));
        out.push_back(row);
    }
    return out;
}

// The reply handed to the import as the download hands it: the entry takes the reply's bytes, or its text where
// it still takes text.
template <class Reply> void importList(bool vehicles, const Reply& reply) {
    if constexpr (requires { Module1::UPD_DB_ImportVehiclesSQLNew(reply); }) {
        if (vehicles)
            Module1::UPD_DB_ImportVehiclesSQLNew(reply);
        else
            Module1::UPD_DB_ImportCalibration(reply);
    } else {
        importList(vehicles, QString::fromUtf8(reply));
    }
}

const QByteArray kKeptVehicles = "ModelID,Make\r\"OLD1\",\"Kept\"\r";
const QByteArray kKeptCalibration = "Width,Length,CodeBuffer\r\"99\",\"1\",\"QQ==\"\r\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, true);
    // Rows that a refused list must leave in place.
    importList(true, kKeptVehicles);
    importList(false, kKeptCalibration);
    if (!FuzzEnvironment::ui().messages.isEmpty())
        FuzzEnvironment::finding("the kept lists were refused", FuzzEnvironment::ui().messages.join('\n'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool vehicles = (data[0] & 1) == 0;
    const MerImport::Destination& dest = vehicles ? MerImport::vehicleList() : MerImport::calibrationList();
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const std::vector<QStringList> before = tableRows(dest);
    FuzzEnvironment::ui().messages.clear();
    importList(vehicles, reply);
    const std::vector<QStringList> after = tableRows(dest);
    const QStringList told = FuzzEnvironment::ui().messages;

    if (!told.isEmpty()) {
        if (after != before)
            FuzzEnvironment::finding("a refused list changed the table", told.join('\n'));
        if (told.size() != 1)
            FuzzEnvironment::finding("a refused list was not told once", told.join('\n'));
        return 0;
    }
    FuzzEnvironment::ui().messages.clear();
    importList(vehicles, reply);
    if (!FuzzEnvironment::ui().messages.isEmpty() || tableRows(dest) != after)
        FuzzEnvironment::finding("a list taken once was stored otherwise the second time");
    // Back to the rows a refused list must keep, for the next input.
    importList(vehicles, vehicles ? kKeptVehicles : kKeptCalibration);
    return 0;
}
