// Feeds arbitrary text to the cutter settings import as a downloaded "cuttersettings_v2.json", then reads the
// table back through its text form and loads rules from it. A file the import accepts must come back from the
// text form member for member; a file it refuses must leave the table as it was, with one message. The rule
// loaders and job shaping with what they loaded must not fail in any way but their reported ones.
#include "FuzzEnvironment.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "data/Module1.h"
#include "platform/Exceptions.h"
#include "platform/Json.h"

#include <cstdint>

namespace {

std::vector<QStringList> tableRows() {
    std::vector<QStringList> out;
    if (!App::dbconnect())
        FuzzEnvironment::finding("no connection");
    for (RowSet rs = App::db->SelectSQL(
             QStringLiteral("SELECT Mfg, Model, Header, Filter, Footer, PostFeed FROM Cutter ORDER BY ID"));
         !rs.AfterLastRow(); rs.MoveToNextRow()) {
        QStringList row;
        for (int i = 0; i < 6; ++i)
            row << (rs.ColumnAt(i).isNull() ? QStringLiteral("<null>") : rs.ColumnAtText(i));
        out.push_back(row);
    }
    return out;
}

const QString kKept = QStringLiteral(R"({"Kept": {"Model": "All|1|Kept_K1|usb:1", "Header": "NULL",
    "Filter": "VS~esc~VS20<C59>", "Footer": "40|PU~esc~IN<C59>", "PostFeed": "1"}})");

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, true);
    CutterUtilities::localsettings = true;
    CutterUtilities::mycutter = std::make_shared<Cutter>(QString(), QString());
    Module1::UPD_DB_UpdateCutterSettings(kKept);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto read = CutterTable::read(text);
    const std::vector<QStringList> before = tableRows();
    FuzzEnvironment::ui().messages.clear();
    Module1::UPD_DB_UpdateCutterSettings(text);
    const std::vector<QStringList> after = tableRows();

    if (!read) {
        if (after != before)
            FuzzEnvironment::finding("a refused file changed the table", read.error());
        if (FuzzEnvironment::ui().messages.size() != 1)
            FuzzEnvironment::finding("a refused file was not told once", read.error());
    } else {
        if (!FuzzEnvironment::ui().messages.isEmpty())
            FuzzEnvironment::finding("an accepted file was not stored", FuzzEnvironment::ui().messages.join('\n'));
        if (after.size() != read->size())
            FuzzEnvironment::finding("the table holds another number of makers than the file");
        // The text form gives back every stored value exactly, whatever characters it holds.
        const QString index = CutterUtilities::GetCutterIndex_Local();
        const auto doc = JsonUtil::parse(index);
        if (!doc || (!index.isEmpty() && !doc->is_object()))
            FuzzEnvironment::finding("the text form is no JSON object", index);
        static const char* kNames[] = {"Model", "Header", "Filter", "Footer", "PostFeed"};
        size_t i = 0;
        for (auto it = doc->begin(); it != doc->end(); ++it, ++i) {
            if (i >= after.size() || JsonUtil::toQString(it.key()) != after[i][0])
                FuzzEnvironment::finding("the text form names another maker", JsonUtil::toQString(it.key()));
            for (int c = 0; c < 5; ++c) {
                if (JsonUtil::toQString((*it)[kNames[c]].get<std::string>()) != (*read)[i].values[size_t(c)])
                    FuzzEnvironment::finding("a value does not come back from the text form", after[i][c + 1]);
            }
        }
        // Duplicate maker names collapse in a JSON object; otherwise every row is there.
        if (i > after.size())
            FuzzEnvironment::finding("the text form has more makers than the table");
    }

    // Whatever the table holds, loading a model's rules and shaping a job with them fails only as reported.
    CutterUtilities::mycutter->DeviceName = text.left(40);
    Module1::UTL_CUT_SetCutterSettings();
    CutterUtilities::SetCutterSettings();
    CutterUtilities::tlength = 100;
    const JobShaping::Outcome shaped =
        JobShaping::shape(QStringLiteral("IN;VS10;PU0,0;PD400,0;PD400,300;PU;"), JobShaping::current());
    if (!shaped.ok() && shaped.error.isEmpty())
        FuzzEnvironment::finding("a refused job has no reason");

    Module1::UPD_DB_UpdateCutterSettings(kKept);
    return 0;
}
