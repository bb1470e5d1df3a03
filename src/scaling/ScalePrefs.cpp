#include "scaling/ScalePrefs.h"

#include "data/App.h"
#include "data/Module1.h"
#include "data/DbMessages.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "scaling/ScaleStore.h"

namespace Module1 {

namespace {

// Appends the record unless the list already holds its path.
void appendOnce(Scale s) {
    if (PathLookup(s.Path, QStringLiteral("search"), QString(), QString()).front() == QStringLiteral("not found"))
        ScaledPaths.push_back(std::move(s));
}

// A correction as text; a missing or oddly typed value reads as no correction.
QString correction(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    if (it == entry.end() || !(it->is_string() || it->is_number()))
        return QString();
    return JsonUtil::valueText(*it);
}

} // namespace

void UPD_DB_ScalingInfo_Get() {
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    }
    try {
        RowSet rs = App::db->SelectSQL(QStringLiteral("Select * From Scale"));
        ScaledPaths.clear();
        for (; !rs.AfterLastRow(); rs.MoveToNextRow()) {
            const QString path = rs.ColumnText(QStringLiteral("Path"));
            if (Text::equalsCI(path, QStringLiteral("Nil")))
                continue;
            Scale s;
            s.Path = path;
            s.X = rs.ColumnText(QStringLiteral("X"));
            s.Y = rs.ColumnText(QStringLiteral("Y"));
            appendOnce(std::move(s));
        }
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
    }
}

void UPD_DB_ScalingInfo_Compare(const Json& prefs) {
    ScaledPaths.clear();
    const bool connected = App::dbconnect();
    const auto scaling = prefs.is_object() ? prefs.find("Scaling") : prefs.end();
    // Only an object carries scales; anything else (the old "No Scaling Saved" text included) leaves the table.
    if (!prefs.is_object() || scaling == prefs.end() || !scaling->is_object())
        return;
    if (!connected) {
        Ui::MsgBox(DbMessages::NoConnectionToSaveScaling);
        return;
    }
    // One connection and one transaction for the whole copy: the table is replaced at once or not at all, and a
    // few hundred scales do not cost a few hundred disk syncs at start-up.
    const std::shared_ptr<SQLiteDatabase> db = App::db;
    bool inTransaction = false;
    try {
        db->BeginTransaction();
        inTransaction = true;
        db->ExecuteSQL(QStringLiteral("DELETE FROM Scale"));
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
    }
    for (auto it = scaling->begin(); it != scaling->end(); ++it) {
        if (!it->is_object())
            continue;
        Scale s;
        s.Path = JsonUtil::toQString(it.key());
        s.X = correction(*it, "X");
        s.Y = correction(*it, "Y");
        try {
            storeScaleRow(*db, s.Path, s.X, s.Y);
        } catch (const DatabaseException& e) {
            Ui::MsgBox(DbMessages::Error + e.message());
        }
        appendOnce(std::move(s));
    }
    if (inTransaction) {
        try {
            db->CommitTransaction();
        } catch (const DatabaseException& e) {
            Ui::MsgBox(DbMessages::Error + e.message());
            try {
                db->RollbackTransaction();
            } catch (const DatabaseException&) {
                // The commit's message has been shown; SQLite has already undone what it could not keep.
            }
        }
    }
}

Json UTL_Create_JSON_scalearray() {
    Json scaling = Json::object();
    for (const Scale& s : ScaledPaths)
        scaling[JsonUtil::toStd(s.Path)] = Json{{"X", JsonUtil::toStd(s.X)}, {"Y", JsonUtil::toStd(s.Y)}};
    return scaling;
}

} // namespace Module1
