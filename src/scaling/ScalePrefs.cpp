#include "scaling/ScalePrefs.h"

#include "data/App.h"
#include "data/Module1.h"
#include "data/DbMessages.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "scaling/ScaleStore.h"

#include <QSet>

namespace Module1 {

namespace {

// Fills Module1::ScaledPaths from its start: each path once (letter case ignored, the first record kept), never an
// empty one. A set of the paths taken: a search of the list per record grows with the square of their number.
class ListFiller {
public:
    ListFiller() {
        for (const Scale& s : ScaledPaths)
            taken_.insert(Text::keyCI(s.Path));
    }
    void appendOnce(Scale s) {
        if (!s.Path.isEmpty() && !taken_.contains(Text::keyCI(s.Path))) {
            taken_.insert(Text::keyCI(s.Path));
            ScaledPaths.push_back(std::move(s));
        }
    }

private:
    QSet<QString> taken_;
};

// A correction as text; a missing or oddly typed value reads as no correction.
QString correction(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    if (it == entry.end() || !(it->is_string() || it->is_number()))
        return QString();
    return JsonUtil::valueText(*it);
}

} // namespace

namespace {

// Set while table Scale does not yet hold the scales the start-up copy took from the preferences (the database
// could not be reached then). Until the table has caught up the list is the only copy of them: a reload from
// the table would drop them, and the next preferences write would lose them for good.
bool g_tableBehind = false;
const bool registered = (ModuleState::registerReset([] { g_tableBehind = false; }), true);

// The list into table Scale, replacing every row, in one transaction. False (the message shown) on failure,
// with the table as it was.
bool replaceTableWithList(SQLiteDatabase& db) {
    try {
        Transaction transaction(db);
        db.ExecuteSQL(QStringLiteral("DELETE FROM Scale"));
        for (const Scale& s : ScaledPaths)
            storeScaleRow(db, s.Path, s.X, s.Y);
        transaction.commit();
        return true;
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
        return false;
    }
}

} // namespace

void UPD_DB_ScalingInfo_Get() {
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    }
    if (g_tableBehind) {
        if (!replaceTableWithList(*App::db))
            return; // the list stays the copy this write stores
        g_tableBehind = false;
    }
    try {
        RowSet rs = App::db->SelectSQL(QStringLiteral("Select * From Scale"));
        ScaledPaths.clear();
        ListFiller list;
        for (; !rs.AfterLastRow(); rs.MoveToNextRow()) {
            const QString path = rs.ColumnText(QStringLiteral("Path"));
            if (Text::equalsCI(path, QStringLiteral("Nil")))
                continue;
            Scale s;
            s.Path = path;
            s.X = rs.ColumnText(QStringLiteral("X"));
            s.Y = rs.ColumnText(QStringLiteral("Y"));
            list.appendOnce(std::move(s));
        }
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
    }
}

void UPD_DB_ScalingInfo_Compare(const Json& prefs) {
    ScaledPaths.clear();
    g_tableBehind = false;
    const bool connected = App::dbconnect();
    const auto scaling = prefs.is_object() ? prefs.find("Scaling") : prefs.end();
    // Only an object carries scales; anything else (the old "No Scaling Saved" text included) leaves the table.
    if (!prefs.is_object() || scaling == prefs.end() || !scaling->is_object())
        return;
    std::vector<Scale> scales;
    for (auto it = scaling->begin(); it != scaling->end(); ++it) {
        if (!it->is_object())
            continue;
        Scale s;
        s.Path = JsonUtil::toQString(it.key());
        s.X = correction(*it, "X");
        s.Y = correction(*it, "Y");
        scales.push_back(std::move(s));
    }
    // The list takes the preferences' scales whatever becomes of the table: a preferences write of this run
    // stores the list when the table cannot be read, and must not drop them.
    ListFiller list;
    for (const Scale& s : scales)
        list.appendOnce(s);
    if (!connected) {
        Ui::MsgBox(DbMessages::NoConnectionToSaveScaling);
        g_tableBehind = true;
        return;
    }
    // One connection and one transaction for the whole copy: the table is replaced at once or not at all, and a
    // few hundred scales do not cost a few hundred disk syncs at start-up. A row the table refuses stays in the
    // list only (said once per row, after the transaction: no message box waits with the database locked).
    const std::shared_ptr<SQLiteDatabase> db = App::db;
    QStringList refused;
    try {
        Transaction transaction(*db);
        db->ExecuteSQL(QStringLiteral("DELETE FROM Scale"));
        for (const Scale& s : scales) {
            try {
                storeScaleRow(*db, s.Path, s.X, s.Y);
            } catch (const DatabaseException& e) {
                refused << e.message();
            }
        }
        transaction.commit();
    } catch (const DatabaseException& e) {
        refused = {e.message()}; // nothing of the copy was kept
        g_tableBehind = true;
    }
    for (const QString& why : refused)
        App::tellDatabaseError(why);
}

Json UTL_Create_JSON_scalearray() {
    Json scaling = Json::object();
    JsonUtil::MemberIndex places;
    for (const Scale& s : ScaledPaths)
        JsonUtil::setMember(scaling, places, JsonUtil::toStd(s.Path),
                            Json{{"X", JsonUtil::toStd(s.X)}, {"Y", JsonUtil::toStd(s.Y)}});
    return scaling;
}

} // namespace Module1
