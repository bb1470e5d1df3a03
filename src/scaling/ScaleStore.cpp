#include "scaling/ScaleStore.h"

#include "data/App.h"
#include "data/Module1.h"
#include "data/DbMessages.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace Module1 {

QStringList PathLookup(const QString& path, const QString& operation, const QString& y, const QString& x) {
    if (path.isEmpty())
        return {QStringLiteral("no search path"), QString()};
    for (size_t i = 0; i < ScaledPaths.size(); ++i) {
        Scale& s = ScaledPaths[i];
        s.idx = static_cast<int>(i);
        if (!Text::equalsCI(s.Path, path))
            continue;
        if (Text::equalsCI(operation, QStringLiteral("search")))
            return {s.Y, s.X};
        if (Text::equalsCI(operation, QStringLiteral("update"))) {
            if (y.isEmpty() && x.isEmpty())
                return {QString(), QString()};
            s.Y = y;
            s.X = x;
            return {QStringLiteral("updated"), QString()};
        }
        if (Text::equalsCI(operation, QStringLiteral("delete"))) {
            ScaledPaths.erase(ScaledPaths.begin() + s.idx);
            return {QStringLiteral("deleted"), QString()};
        }
    }
    // An "update" of a path the list does not hold changes nothing either.
    return {QStringLiteral("not found"), QString()};
}

void storeScaleRow(SQLiteDatabase& db, const QString& path, const QString& x, const QString& y) {
    if (path.isEmpty())
        return;
    db.ExecuteSQL(QStringLiteral("INSERT OR REPLACE INTO Scale (Path, X, Y) VALUES (?, ?, ?)"), {path, x, y});
}

void UPD_DB_Scale(const QString& path, const QString& x, const QString& y) {
    if (path.isEmpty()) {
        Ui::debugLogWithPath(QStringLiteral("A scale without a template path is not stored."));
        return;
    }
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnectionToSaveScaling);
        return;
    }
    try {
        storeScaleRow(*App::db, path, x, y);
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
    }
}

} // namespace Module1

namespace Scaling {

namespace {
const QString kNotFound = QStringLiteral("not found");
}

Result<int> deleteScaleRows(const QString& path) {
    if (path.isEmpty())
        return 0; // as a prefix or a pattern the empty path would match every stored scale
    if (!App::dbconnect())
        return Result<int>::failure(DbMessages::NoConnectionToSaveScaling);
    try {
        // The rows the list would take for this path (letter case ignored as the list compares), each removed by
        // its exact key, all or none. No LIKE: "_" and "%" in a path are plain characters, and "Door" leaves the
        // scale of "DoorFront" alone.
        Transaction transaction(*App::db);
        QStringList matching;
        for (RowSet rs = App::db->SelectSQL(QStringLiteral("SELECT Path FROM Scale")); !rs.AfterLastRow();
             rs.MoveToNextRow()) {
            const QString stored = rs.ColumnAtText(0);
            if (Text::equalsCI(stored, path))
                matching << stored;
        }
        for (const QString& stored : matching)
            App::db->ExecuteSQL(QStringLiteral("DELETE FROM Scale WHERE Path = ?"), {stored});
        transaction.commit();
        return static_cast<int>(matching.size());
    } catch (const DatabaseException& e) {
        return Result<int>::failure(DbMessages::Error + e.message());
    }
}

SaveStep rememberScale(const QString& path, const QString& x, const QString& y) {
    if (path.isEmpty())
        return SaveStep::None;
    const bool stored = Module1::PathLookup(path, QStringLiteral("search"), QString(), QString()).front() != kNotFound;
    if (x.isEmpty() && y.isEmpty())
        return stored ? SaveStep::Forget : SaveStep::None; // saving "no correction" removes the stored one
    if (!stored) {
        Scale s;
        s.Path = path;
        s.X = x;
        s.Y = y;
        Module1::ScaledPaths.push_back(std::move(s));
        return SaveStep::Appended;
    }
    Module1::PathLookup(path, QStringLiteral("update"), y, x);
    return SaveStep::Updated;
}

bool forgetScale(const QString& path) {
    if (Module1::PathLookup(path, QStringLiteral("delete"), QString(), QString()).front() == QStringLiteral("deleted"))
        return true;
    Ui::debugLog(QStringLiteral("Delete unsuccessful"));
    return false;
}

} // namespace Scaling
