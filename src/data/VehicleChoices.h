#pragma once
// What the vehicle chooser offers from table Vehicle, worked out without a control: the makes of a film type and
// year, the models of a make (each with its model ID) and the model IDs of the generic ("Universal") templates.
// Models and generics come one result row per choice, so a choice and its model ID always come from the same
// table row: a model name holding "|", or a row without a model ID, can never pair a name with another
// vehicle's ID.
//
// All columns of table Vehicle hold text: the year is compared with Year_Start and Year_Stop as text, and the
// type word and make match with SQL like (any letter case). Values are always bound.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace VehicleChoices {

// The makes query for App::BuildPopupMenuSQLmatch (column "Makes"): the distinct makes of the rows whose Type
// contains the type word and whose years hold the year, ascending, the maker's own ("Talvery...") left out,
// joined by "|" into one text. Its two values come from makesValues.
const QString& makesQuery();
QVariantList makesValues(const QString& typeWord, const QString& year);

// One row of the model popup: the text shown and the model ID its choice loads.
struct Model {
    QString name;
    QString id;
};
struct Models {
    std::vector<Model> rows;
    QStringList messages; // to show, in order; empty when all went well
};
// The distinct models of the rows whose Type begins with the type word, whose years hold the year and whose
// Make begins with make, ordered by name (then ID). A row without a model name or ID is left out: it could not
// be shown or could not be loaded. A failure gives no rows and its message (after App::dbconnect's own).
Models models(const QString& typeWord, const QString& year, const QString& make);

// One generic template set: the film type whose server folder holds it, and its model ID.
struct Generic {
    QString type;
    QString id;
};
struct Generics {
    std::vector<Generic> rows;
    QStringList messages;
};
// The distinct (Type, ModelID) pairs of the maker's own rows (Make beginning "Talvery") whose years hold 2001,
// ordered by type (then ID); rows without a type or ID are left out.
Generics generics();

} // namespace VehicleChoices
