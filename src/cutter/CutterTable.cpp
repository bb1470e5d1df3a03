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
                          QStringLiteral("/Update50/sprt/"));
}

QString GetCutterIndex_Local() {
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return {};
    }
    CleanCutterName();

    const QString cr = QStringLiteral("\r");
    QString text;
    try {
        RowSet rs = App::db->SelectSQL(QStringLiteral("Select * From Cutter"));
        if (rs.AfterLastRow() || rs.Column(QStringLiteral("Mfg")).isNull())
            return {};
        text = QStringLiteral("{\r\t");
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
    } catch (const DatabaseException& e) {
        // A half-built text is no JSON at all; the readers are better served by an empty table.
        Ui::MsgBox(DbMessages::Error + e.message());
        return {};
    }
    text.chop(2);
    text += QStringLiteral("\r}");
    return text;
}

} // namespace CutterUtilities

namespace Module1 {

void UPD_DB_UpdateCutterSettings(const QString& json) {
    // Everything is read and checked before the table is touched: a file that is not a settings file keeps the
    // rows the program has.
    const auto refuse = [](const QString& why) {
        Ui::MsgBox(QStringLiteral("The cutter settings could not be imported: ") + why);
    };
    QString parseError;
    const std::optional<Json> doc = JsonUtil::parse(json, &parseError);
    if (!doc) {
        refuse(parseError);
        return;
    }
    if (!doc->is_object() || doc->empty()) {
        refuse(QStringLiteral("the file lists no cutter makers."));
        return;
    }

    // Members are taken by name, whatever their order or letter case; a missing one is "NULL", which the rule
    // loaders read as "no value". Names from the file never become SQL.
    static const std::array<QString, 5> kColumns = {QStringLiteral("Model"), QStringLiteral("Header"),
                                                    QStringLiteral("Filter"), QStringLiteral("Footer"),
                                                    QStringLiteral("PostFeed")};
    std::vector<QVariantList> rows;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const QString maker = JsonUtil::toQString(it.key());
        if (!it.value().is_object()) {
            refuse(QStringLiteral("the entry of \"%1\" is not an object.").arg(maker));
            return;
        }
        QVariantList row{maker};
        for (const QString& column : kColumns) {
            const Json* value = JsonUtil::memberCI(it.value(), column);
            row << ((value && !value->is_null()) ? JsonUtil::valueText(*value) : QStringLiteral("NULL"));
        }
        rows.push_back(std::move(row));
    }

    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    }
    // The old rows go only together with the arrival of the new ones.
    try {
        App::db->BeginTransaction();
        try {
            App::db->ExecuteSQL(QStringLiteral("DELETE FROM Cutter"));
            for (const QVariantList& row : rows)
                App::db->ExecuteSQL(QStringLiteral("INSERT INTO Cutter (Mfg, Model, Header, Filter, Footer, PostFeed) "
                                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                                    row);
            App::db->CommitTransaction();
        } catch (const DatabaseException&) {
            try {
                App::db->RollbackTransaction();
            } catch (const DatabaseException&) {
            }
            throw;
        }
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
    }
}

} // namespace Module1
