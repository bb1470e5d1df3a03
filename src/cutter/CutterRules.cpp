// Loading the current cutter's Header, Filter, Footer and PostFeed rules from the cutter model table, either
// from table Cutter by the model part of the cutter's name or from the cutter index text by its whole name.
#include "cutter/CutterUtilities.h"

#include "data/App.h"
#include "data/Module1.h"
#include "cutter/Cutter.h"
#include "data/DbMessages.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <array>

namespace CutterUtilities {
namespace {

const QString kNull = QStringLiteral("Null");

// A rule value's items with their escapes replaced; a "Null" value leaves the list as it is.
void loadList(QStringList& list, const QString& value) {
    if (Text::equalsCI(value, kNull))
        return;
    QStringList items = value.isEmpty() ? QStringList() : value.split(u'|');
    UTL_CUT_UnEscape(items);
    list = items;
}

using RuleValues = CutterRules::Values;

void fill(const RuleValues& v) {
    UTL_CUT_FillRules(v[0], v[1], v[2], v[3]);
}

// The four rule columns of the current row, SQL NULL as the empty text.
RuleValues rowValues(const RowSet& rs) {
    return {rs.ColumnText(QStringLiteral("Header")), rs.ColumnText(QStringLiteral("Filter")),
            rs.ColumnText(QStringLiteral("Footer")), rs.ColumnText(QStringLiteral("PostFeed"))};
}

QString memberText(const Json& entry, const QString& name) {
    const Json* value = JsonUtil::memberCI(entry, name);
    return value ? JsonUtil::valueText(*value) : QStringLiteral("NULL");
}

} // namespace

QString UTL_CUT_UnEscape(QStringList& items) {
    for (QString& item : items) {
        item = Text::replaceAllCI(item, QStringLiteral("<C58>"), QStringLiteral(":"));
        item = Text::replaceAllCI(item, QStringLiteral("<C59>"), QStringLiteral(";"));
        item = Text::replaceAllCI(item, QStringLiteral("<C44>"), QStringLiteral(","));
        item = Text::replaceAllCI(item, QStringLiteral("<C33>"), QStringLiteral("!"));
    }
    return items.join(u'|');
}

void UTL_CUT_FillRules(const QString& header, const QString& filter, const QString& footer, const QString& postFeed) {
    loadList(Header, header);
    loadList(Filter, filter);
    loadList(Footer, footer);
    PostFeed = Text::val(postFeed);
}

void SetCutterSettings() {
    if (!mycutter)
        return;
    const QString index = GetCutterIndex();
    const QString name = StripCutterName(mycutter->DeviceName, QStringLiteral("Talvery"));
    const Result<CutterRules::Values> values = CutterRules::fromIndex(index, name);
    if (!values) {
        // The server's failure texts and broken files land here; the rules stay as they are.
        Ui::debugLogWithPath(QStringLiteral("Cutter settings are not readable, rules unchanged: ") + values.error());
        Ui::MsgBox(QStringLiteral("The cutter settings could not be read; the plotter's rules were not loaded."));
        return;
    }
    fill(*values);
}

} // namespace CutterUtilities

namespace CutterRules {

using CutterUtilities::memberText;
using CutterUtilities::rowValues;

Result<Values> fromIndex(const QString& index, const QString& cleanedName) {
    QStringList names = cleanedName.contains(u'|') ? cleanedName.split(u'|') : QStringList{cleanedName};
    // A name the table does not know at all gets the rules of the entry for all models.
    if (!Text::containsCI(index, cleanedName))
        names[0] = QStringLiteral("All");

    Json entries = Json::object();
    if (!index.isEmpty()) {
        QString error;
        std::optional<Json> doc = JsonUtil::parse(index, &error);
        if (!doc || !doc->is_object())
            return Result<Values>::failure(doc ? QStringLiteral("not an object") : error);
        entries = std::move(*doc);
    }

    // The last matching pair of name and entry wins.
    Values values;
    for (const QString& n : std::as_const(names)) {
        if (n.isEmpty())
            continue;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!Text::containsCI(memberText(it.value(), QStringLiteral("Model")), n))
                continue;
            values = {
                memberText(it.value(), QStringLiteral("Header")), memberText(it.value(), QStringLiteral("Filter")),
                memberText(it.value(), QStringLiteral("Footer")), memberText(it.value(), QStringLiteral("PostFeed"))};
        }
    }
    return values;
}

Result<Values> fromTable(SQLiteDatabase& db, const QString& modelPart) {
    try {
        // The model part keeps its LIKE meaning ("%", "_"); it is a bound value all the same. Only the first row
        // counts: an empty model part matches every row, and a table of thousands of makers is not read whole.
        RowSet rs =
            db.SelectSQL(QStringLiteral("Select * From Cutter Where Model like '%' || ? || '%'"), {modelPart}, 1);
        if (!rs.AfterLastRow())
            return rowValues(rs);
        RowSet all = db.SelectSQL(QStringLiteral("Select * From Cutter Where Model like '%All%'"), {}, 1);
        if (!all.AfterLastRow())
            return rowValues(all);
        return Values{};
    } catch (const DatabaseException& e) {
        return Result<Values>::failure(e.message());
    }
}

} // namespace CutterRules

namespace Module1 {

void UTL_CUT_SetCutterSettings() {
    using namespace CutterUtilities;
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        fill({});
        return;
    }
    CleanCutterName();
    const Result<CutterRules::Values> values = CutterRules::fromTable(*App::db, Module1::cutterModel);
    if (!values) {
        // No row was read before the failure: the lists are emptied.
        Ui::MsgBox(DbMessages::Error + values.error());
        fill({});
        return;
    }
    fill(*values);
}

bool VerifyFilter() {
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return false;
    }
    const Result<bool> has = CutterTable::hasMaker(*App::db);
    if (!has)
        Ui::MsgBox(DbMessages::Error + has.error());
    return has && *has;
}

} // namespace Module1
