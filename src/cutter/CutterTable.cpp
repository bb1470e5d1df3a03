// The cutter model table (table Cutter): its import from "cuttersettings_v2.json", its text form (the cutter
// index text) and the cleaning of the current cutter's name into maker and model parts.
#include "cutter/CutterUtilities.h"

#include "data/App.h"
#include "data/Module1.h"
#include "cutter/Cutter.h"
#include "data/DbMessages.h"
#include "platform/Json.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "service/HTTP.h"

#include <array>

namespace CutterUtilities {
namespace {

// A JSON string: the quotation mark, the reverse solidus and the control characters escaped, everything else
// as it is, so a JSON reader gets back exactly the stored text.
void appendJsonString(QString& out, const QString& s) {
    out += u'"';
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += u'"';
}

} // namespace

QString StripCutterName(const QString& name, const QString& remove) {
    QString s = remove.isEmpty() ? name : Text::replaceAllCI(name, remove, QString());
    // The port suffix goes with the blank before it: "Acme_X100 (USB)" becomes "Acme_X100".
    const qsizetype paren = s.indexOf(u'(');
    if (paren >= 0)
        s.truncate(std::max<qsizetype>(paren - 1, 0));
    return s;
}

void CleanCutterName() {
    const QString name = StripCutterName(mycutter ? mycutter->DeviceName : QString(), App::Appname());
    const qsizetype underscore = name.indexOf(u'_');
    Module1::cutterMfg = underscore > 0 ? name.left(underscore) : QString();
    Module1::cutterModel = Text::replaceAllCI(name, Module1::cutterMfg + u'_', QString());
}

QString GetCutterIndex() {
    if (localsettings)
        return GetCutterIndex_Local();
    return HTTP::HTTP_Get(QStringLiteral("cuttersettings_v2.json"), Settings::get().fileServerUrl,
                          QStringLiteral("/Update50/sprt/"), HTTP::ReplyLimits::CutterSettings);
}

QString GetCutterIndex_Local() {
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return {};
    }
    CleanCutterName();
    const Result<QString> text = CutterTable::indexText(*App::db);
    if (!text) {
        // A half-built text is no JSON at all; the readers are better served by an empty table.
        Ui::MsgBox(DbMessages::Error + text.error());
        return {};
    }
    return *text;
}

} // namespace CutterUtilities

namespace CutterTable {

using CutterUtilities::appendJsonString;

namespace {

// The member names of a maker's object, in the table's column order.
const std::array<QString, 5> kColumns = {QStringLiteral("Model"), QStringLiteral("Header"), QStringLiteral("Filter"),
                                         QStringLiteral("Footer"), QStringLiteral("PostFeed")};

QString columnList() {
    QStringList names;
    for (const QString& c : kColumns)
        names << c;
    return names.join(QStringLiteral(", "));
}

} // namespace

Result<QString> indexText(SQLiteDatabase& db) {
    const QString cr = QStringLiteral("\r");
    try {
        RowSet rs = db.SelectSQL(QStringLiteral("Select * From Cutter"));
        if (rs.AfterLastRow() || rs.Column(QStringLiteral("Mfg")).isNull())
            return QString();
        QString text = QStringLiteral("{\r\t");
        for (; !rs.AfterLastRow(); rs.MoveToNextRow()) {
            appendJsonString(text, rs.ColumnText(QStringLiteral("Mfg")));
            text += QStringLiteral(" : \r\t{\r");
            static const std::array<QString, 4> kMembers = {QStringLiteral("Filter"), QStringLiteral("Footer"),
                                                            QStringLiteral("Header"), QStringLiteral("Model")};
            for (const QString& member : kMembers) {
                text += QStringLiteral("\t\t\"") + member + QStringLiteral("\" : ");
                appendJsonString(text, rs.ColumnText(member));
                text += u',' + cr;
            }
            text += QStringLiteral("\t\t\"PostFeed\" : ");
            appendJsonString(text, rs.ColumnText(QStringLiteral("PostFeed")));
            text += QStringLiteral("\r\t},\r");
        }
        text.chop(2);
        text += QStringLiteral("\r}");
        return text;
    } catch (const DatabaseException& e) {
        return Result<QString>::failure(e.message());
    }
}

Result<std::vector<Maker>> read(const QString& json) {
    using Failure = Result<std::vector<Maker>>;
    QString parseError;
    const std::optional<Json> doc = JsonUtil::parse(json, &parseError);
    if (!doc)
        return Failure::failure(parseError);
    if (!doc->is_object() || doc->empty())
        return Failure::failure(QStringLiteral("the file lists no cutter makers."));

    // Members are taken by name, whatever their order or letter case; one a maker does not have is "NULL", which
    // the rule loaders read as "no value". Anything else in a maker's object would leave a rule to chance (another
    // model's, or JSON text used as a rule), so the file is refused. Names from the file never become SQL.
    std::vector<Maker> makers;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const QString name = JsonUtil::toQString(it.key());
        const Json& entry = it.value();
        if (!entry.is_object())
            return Failure::failure(QStringLiteral("the entry of \"%1\" is not an object.").arg(name));
        if (entry.size() > kColumns.size())
            return Failure::failure(QStringLiteral("the entry of \"%1\" has more than five members.").arg(name));
        if (entry.empty())
            return Failure::failure(QStringLiteral("the entry of \"%1\" has none of %2.").arg(name, columnList()));
        Maker maker{name, {}};
        std::array<bool, 5> seen{};
        for (auto m = entry.begin(); m != entry.end(); ++m) {
            const QString member = JsonUtil::toQString(m.key());
            size_t column = kColumns.size();
            for (size_t c = 0; c < kColumns.size(); ++c) {
                if (Text::equalsCI(kColumns[c], member))
                    column = c;
            }
            if (column == kColumns.size())
                return Failure::failure(QStringLiteral("the entry of \"%1\" has a member \"%2\", which is none of %3.")
                                            .arg(name, member, columnList()));
            if (seen[column])
                return Failure::failure(
                    QStringLiteral("the entry of \"%1\" names %2 twice.").arg(name, kColumns[column]));
            if (m.value().is_structured())
                return Failure::failure(
                    QStringLiteral("the %2 of \"%1\" is a list or an object, not a text.").arg(name, kColumns[column]));
            seen[column] = true;
            maker.values[column] = m.value().is_null() ? QStringLiteral("NULL") : JsonUtil::valueText(m.value());
        }
        for (size_t c = 0; c < kColumns.size(); ++c) {
            if (!seen[c])
                maker.values[c] = QStringLiteral("NULL");
        }
        makers.push_back(std::move(maker));
    }
    return makers;
}

Result<void> replaceRows(SQLiteDatabase& db, const std::vector<Maker>& makers) {
    // The old rows go only together with the arrival of the new ones.
    try {
        Transaction transaction(db);
        db.ExecuteSQL(QStringLiteral("DELETE FROM Cutter"));
        for (const Maker& m : makers)
            db.ExecuteSQL(QStringLiteral("INSERT INTO Cutter (Mfg, Model, Header, Filter, Footer, PostFeed) "
                                         "VALUES (?, ?, ?, ?, ?, ?)"),
                          {m.mfg, m.values[0], m.values[1], m.values[2], m.values[3], m.values[4]});
        transaction.commit();
    } catch (const DatabaseException& e) {
        return Result<void>::failure(e.message());
    }
    return {};
}

Result<bool> hasMaker(SQLiteDatabase& db) {
    try {
        RowSet rs = db.SelectSQL(QStringLiteral("Select Mfg from Cutter"));
        return !rs.AfterLastRow() && !rs.ColumnAt(0).isNull();
    } catch (const DatabaseException& e) {
        return Result<bool>::failure(e.message());
    }
}

} // namespace CutterTable

namespace Module1 {

void UPD_DB_UpdateCutterSettings(const QString& json) {
    // Everything is read and checked before the table is touched: a file that is not a settings file keeps the
    // rows the program has.
    const Result<std::vector<CutterTable::Maker>> makers = CutterTable::read(json);
    if (!makers) {
        Ui::MsgBox(QStringLiteral("The cutter settings could not be imported: ") + makers.error());
        return;
    }
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    }
    const Result<void> stored = CutterTable::replaceRows(*App::db, *makers);
    if (!stored)
        Ui::MsgBox(DbMessages::Error + stored.error());
}

} // namespace Module1
