/*
 * Reads table Vehicle for the vehicle chooser. The makes come as a statement and its bound values
 * for a caller to run, while models and generics run their own queries through one shared helper
 * that turns rows into text pairs. That helper connects first and appends what went wrong to the
 * result's message list, so a failed look-up returns normally with no rows.
 */
#include "data/VehicleChoices.h"

#include "data/App.h"
#include "data/DbMessages.h"

#include <optional>

namespace VehicleChoices {

namespace {

// Runs a query and reads two text columns of every row. nullopt after a failure, whose message is appended.
std::optional<std::vector<std::pair<QString, QString>>> pairs(const QString& sql, const QVariantList& values,
                                                              const QString& first, const QString& second,
                                                              QStringList& messages) {
    if (!App::dbconnect()) {
        messages << DbMessages::NoConnection;
        return std::nullopt;
    }
    std::vector<std::pair<QString, QString>> out;
    try {
        RowSet rs = App::db->SelectSQL(sql, values);
        // Cells are found by column name, so first and second must match names in the select list.
        for (; !rs.AfterLastRow(); rs.MoveToNextRow())
            out.emplace_back(rs.ColumnText(first), rs.ColumnText(second));
    } catch (const DatabaseException& e) {
        messages << DbMessages::Error + e.message();
        // A failure part way through also drops the pairs already collected; callers never see a
        // partial list.
        return std::nullopt;
    }
    return out;
}

} // namespace

const QString& makesQuery() {
    // The inner select removes duplicates and sorts before the names are joined. With no matching
    // row, Group_Concat still gives one row, holding NULL.
    static const QString sql = QStringLiteral(
        "SELECT Group_Concat(Make, '|') AS Makes FROM (SELECT DISTINCT Make FROM Vehicle WHERE Type LIKE ? "
        "AND ? BETWEEN Year_Start AND Year_Stop AND Make NOT LIKE 'Talvery%' ORDER BY Make ASC)");
    return sql;
}

// The order follows the placeholders in makesQuery: type pattern first, then year. A type word
// "Sun" becomes "%Sun%", which matches anywhere in Type.
QVariantList makesValues(const QString& typeWord, const QString& year) {
    return {u'%' + typeWord + u'%', year};
}

// Type and make are prefix patterns here: a make "Fo" becomes "Fo%" and takes in every make
// starting so, and an empty make becomes "%".
Models models(const QString& typeWord, const QString& year, const QString& make) {
    Models out;
    // NULL <> '' is not true, so rows without a name or ID drop out with the empty ones.
    const auto rows =
        pairs(QStringLiteral("SELECT DISTINCT Model, ModelID FROM Vehicle WHERE Type LIKE ? "
                             "AND ? BETWEEN Year_Start AND Year_Stop AND Make LIKE ? "
                             "AND Model <> '' AND ModelID <> '' ORDER BY Model ASC, ModelID ASC"),
              {typeWord + u'%', year, make + u'%'}, QStringLiteral("Model"), QStringLiteral("ModelID"), out.messages);
    if (rows)
        for (const auto& [name, id] : *rows)
            out.rows.push_back({name, id});
    return out;
}

Generics generics() {
    Generics out;
    const auto rows = pairs(QStringLiteral("SELECT DISTINCT Type, ModelID FROM Vehicle WHERE '2001' BETWEEN "
                                           "Year_Start AND Year_Stop AND Make LIKE 'Talvery%' "
                                           "AND Type <> '' AND ModelID <> '' ORDER BY Type ASC, ModelID ASC"),
                            {}, QStringLiteral("Type"), QStringLiteral("ModelID"), out.messages);
    if (rows)
        for (const auto& [type, id] : *rows)
            out.rows.push_back({type, id});
    return out;
}

} // namespace VehicleChoices
