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
    db.ExecuteSQL(QStringLiteral("INSERT OR REPLACE INTO Scale (Path, X, Y) VALUES (?, ?, ?)"), {path, x, y});
}

void UPD_DB_Scale(const QString& path, const QString& x, const QString& y) {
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
