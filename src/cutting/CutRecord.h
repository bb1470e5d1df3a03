#pragma once
// The cut record: what every cut of one template tells the template service (layout "CutREST"), built as a
// JSON object and laid out in the 22 lines the service has always received.
//
// WindowMain::BuildCutData is a thin member over Cutting::BuildCutData: it passes the current mode's two scale
// popup values (Advanced popups while Module1::Advanced is not 0, Simple popups otherwise) and returns the list.
#include "platform/Json.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace Cutting {

// The sixteen values of one record, in the order the service takes them. Every value goes out as a JSON
// string exactly as it stands here.
struct CutRecordFields {
    QString Path;
    QString Date;
    QString Template;
    QString Length;
    QString Width;
    QString Scale_flag = QStringLiteral("1");
    QString Scale_X;
    QString Scale_Y;
    QString f1; // the mode word
    QString MainFile_Version;
    QString Extfile1_Version;
    QString Type;
    QString Year;
    QString Make;
    QString Model;
    QString Software = QStringLiteral("Sorbane");
};

// The record as a JSON object: "fieldData" with the sixteen strings, then "script": "UploadCutData".
Json cutRecordJson(const CutRecordFields& fields);
// The record as the service receives it: 22 lines, LF after each, four blanks per level, every value escaped
// by the JSON library. Laying the result out again with JSONFormatter gives the same text.
QString cutRecordText(const CutRecordFields& fields);

// The "Date" value: the locale's short date of `now`, up to a comma if it holds one (the service keeps the
// date alone, never the time).
QString cutRecordDate(const QDateTime& now, const QLocale& locale = QLocale());
// The program's version as the record names it: major.minor.bug (non-release).
QString cutRecordVersion();

// The record of one cut, from the template's values (path, description, length and width texts as the
// calling list shows them), the scale corrections in force and the program's state now (mode word, vehicle
// selection, versions, today's date). Element 0 is the record text, element 1 is always empty.
QStringList BuildCutData(const QString& path, const QString& templateName, const QString& length, const QString& width,
                         const QString& scaleX, const QString& scaleY);

} // namespace Cutting
