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

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>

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

namespace {

// One maker's entry: its row, or why the file is refused.
// Members are taken by name, whatever their order or letter case; one a maker does not have is "NULL", which the
// rule loaders read as "no value". Anything else in a maker's object would leave a rule to chance (another model's,
// or JSON text used as a rule), so the file is refused. Names from the file never become SQL.
std::variant<Maker, QString> readMaker(const QString& name, const Json& entry) {
    if (!entry.is_object())
        return QStringLiteral("the entry of \"%1\" is not an object.").arg(name);
    if (entry.size() > kColumns.size())
        return QStringLiteral("the entry of \"%1\" has more than five members.").arg(name);
    if (entry.empty())
        return QStringLiteral("the entry of \"%1\" has none of %2.").arg(name, columnList());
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
            return QStringLiteral("the entry of \"%1\" has a member \"%2\", which is none of %3.")
                .arg(name, member, columnList());
        if (seen[column])
            return QStringLiteral("the entry of \"%1\" names %2 twice.").arg(name, kColumns[column]);
        if (m.value().is_structured())
            return QStringLiteral("the %2 of \"%1\" is a list or an object, not a text.").arg(name, kColumns[column]);
        seen[column] = true;
        maker.values[column] = m.value().is_null() ? QStringLiteral("NULL") : JsonUtil::valueText(m.value());
    }
    for (size_t c = 0; c < kColumns.size(); ++c) {
        if (!seen[c])
            maker.values[c] = QStringLiteral("NULL");
    }
    return maker;
}

// Reads the makers one at a time: `each` gets every entry's name and its maker or why it is refused, in the file's
// order, a name that comes again included. Answers why the text is no table at all (the reader's own words go to
// the log), empty when it is one.
template <class Text>
QString eachMaker(const Text& json, const std::function<void(std::string&&, std::variant<Maker, QString>&&)>& each) {
    size_t entries = 0;
    const JsonUtil::Streamed doc = JsonUtil::forEachEntry(json, [&](std::string&& key, Json&& entry) {
        ++entries;
        std::variant<Maker, QString> maker = readMaker(JsonUtil::toQString(key), entry);
        each(std::move(key), std::move(maker));
    });
    if (doc.kind == JsonUtil::Streamed::Malformed) {
        // The reader's own words (an offset, the bytes it stopped at) are for the log; the user learns what the
        // text is not.
        Ui::debugLogWithPath(QStringLiteral("The cutter settings are not JSON: ") + doc.error);
        return QStringLiteral("the text is not a cutter table (it is not JSON).");
    }
    if (doc.kind != JsonUtil::Streamed::Object || entries == 0)
        return QStringLiteral("the file lists no cutter makers.");
    return QString();
}

void insertRow(SQLiteDatabase& db, const Maker& m) {
    db.ExecuteSQL(QStringLiteral("INSERT INTO Cutter (Mfg, Model, Header, Filter, Footer, PostFeed) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {m.mfg, m.values[0], m.values[1], m.values[2], m.values[3], m.values[4]});
}

// The readers below take the file as text or as the UTF-8 bytes it came as (the JSON reader reads UTF-8 either way).
template <class Text> Result<std::vector<Maker>> readText(const Text& json) {
    using Failure = Result<std::vector<Maker>>;
    // A name that comes again keeps its first place and takes the last entry, as a JSON reader's object does.
    std::vector<Maker> makers;
    std::vector<QString> faults; // by place: why the maker's last entry is refused, empty when it is not
    std::unordered_map<std::string, size_t> places;
    const QString refused = eachMaker(json, [&](std::string&& key, std::variant<Maker, QString>&& read) {
        const auto [at, fresh] = places.try_emplace(std::move(key), makers.size());
        if (fresh) {
            makers.emplace_back();
            faults.emplace_back();
        }
        if (QString* why = std::get_if<QString>(&read)) {
            makers[at->second] = Maker();
            faults[at->second] = std::move(*why);
            return;
        }
        makers[at->second] = std::move(std::get<Maker>(read));
        faults[at->second].clear();
    });
    if (!refused.isEmpty())
        return Failure::failure(refused);
    for (const QString& fault : faults) {
        if (!fault.isEmpty())
            return Failure::failure(fault);
    }
    return makers;
}

template <class Text> Result<bool> checkText(const Text& json) {
    // Names are compared by their hashes: two names that share one only send the file the whole way round.
    std::vector<size_t> names;
    QString firstFault;
    const QString refused = eachMaker(json, [&](std::string&& key, std::variant<Maker, QString>&& read) {
        names.push_back(std::hash<std::string>()(key));
        if (const QString* why = std::get_if<QString>(&read); why && firstFault.isEmpty())
            firstFault = *why;
    });
    if (!refused.isEmpty())
        return Result<bool>::failure(refused);
    std::sort(names.begin(), names.end());
    const bool repeats = std::adjacent_find(names.begin(), names.end()) != names.end();
    // With a name repeated, a later entry may replace a refused one: only the whole reading can tell.
    if (repeats)
        return false;
    if (!firstFault.isEmpty())
        return Result<bool>::failure(firstFault);
    return true;
}

template <class Text> Result<void> replaceRowsEachText(SQLiteDatabase& db, const Text& json) {
    try {
        Transaction transaction(db);
        db.ExecuteSQL(QStringLiteral("DELETE FROM Cutter"));
        QString fault;
        const QString refused = eachMaker(json, [&](std::string&&, std::variant<Maker, QString>&& read) {
            if (!fault.isEmpty())
                return;
            if (const QString* why = std::get_if<QString>(&read)) {
                fault = *why;
                return;
            }
            insertRow(db, std::get<Maker>(read));
        });
        if (!refused.isEmpty() || !fault.isEmpty())
            return Result<void>::failure(refused.isEmpty() ? fault : refused);
        transaction.commit();
    } catch (const DatabaseException& e) {
        return Result<void>::failure(e.message());
    }
    return {};
}

} // namespace

Result<std::vector<Maker>> read(const QString& json) {
    return readText(json);
}
Result<std::vector<Maker>> read(const QByteArray& utf8) {
    return readText(utf8);
}
Result<bool> check(const QString& json) {
    return checkText(json);
}
Result<bool> check(const QByteArray& utf8) {
    return checkText(utf8);
}
Result<void> replaceRowsEach(SQLiteDatabase& db, const QString& json) {
    return replaceRowsEachText(db, json);
}
Result<void> replaceRowsEach(SQLiteDatabase& db, const QByteArray& utf8) {
    return replaceRowsEachText(db, utf8);
}

Result<void> replaceRows(SQLiteDatabase& db, const std::vector<Maker>& makers) {
    // The old rows go only together with the arrival of the new ones.
    try {
        Transaction transaction(db);
        db.ExecuteSQL(QStringLiteral("DELETE FROM Cutter"));
        for (const Maker& m : makers)
            insertRow(db, m);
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

namespace {

template <class Text> void updateCutterSettings(const Text& json) {
    // Everything is read and checked before the table is touched: a file that is not a settings file keeps the
    // rows the program has.
    // A file of thousands of makers is checked in one reading and stored maker by maker in a second, so its makers
    // are never all held beside its text. One that names a maker twice is read whole: a later entry replaces an
    // earlier one in its place.
    const Result<bool> eachOnce = CutterTable::check(json);
    std::optional<Result<std::vector<CutterTable::Maker>>> whole;
    if (eachOnce && !*eachOnce)
        whole = CutterTable::read(json);
    const QString refused = !eachOnce ? eachOnce.error() : whole && !*whole ? whole->error() : QString();
    if (!refused.isEmpty()) {
        Ui::MsgBox(QStringLiteral("The cutter settings could not be imported: ") + refused);
        return;
    }
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    }
    const Result<void> stored =
        whole ? CutterTable::replaceRows(*App::db, **whole) : CutterTable::replaceRowsEach(*App::db, json);
    if (!stored)
        App::tellDatabaseError(stored.error());
}

} // namespace

void UPD_DB_UpdateCutterSettings(const QByteArray& utf8) {
    updateCutterSettings(utf8);
}

void UPD_DB_UpdateCutterSettings(const QString& json) {
    updateCutterSettings(json);
}

} // namespace Module1
