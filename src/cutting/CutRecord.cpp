#include "cutting/CutRecord.h"

#include "data/App.h"
#include "data/Module1.h"
#include "platform/Seams.h"
#include "platform/Text.h"
#include "service/JSONFormatter.h"

namespace Cutting {
namespace {

std::string utf8(const QString& s) {
    return JsonUtil::toStd(s);
}

// A JSON string or value written by the library, so quotation marks, backslashes and control characters are
// always escaped.
QString jsonText(const Json& value) {
    return JsonUtil::dump(value);
}

QString selection(qsizetype i) {
    return i < Module1::currentValue.size() ? Module1::currentValue.at(i) : QString();
}

} // namespace

Json cutRecordJson(const CutRecordFields& f) {
    Json fieldData = Json::object();
    const std::pair<const char*, const QString*> members[] = {
        {"Path", &f.Path},
        {"Date", &f.Date},
        {"Template", &f.Template},
        {"Length", &f.Length},
        {"Width", &f.Width},
        {"Scale_flag", &f.Scale_flag},
        {"Scale_X", &f.Scale_X},
        {"Scale_Y", &f.Scale_Y},
        {"f1", &f.f1},
        {"MainFile_Version", &f.MainFile_Version},
        {"Extfile1_Version", &f.Extfile1_Version},
        {"Type", &f.Type},
        {"Year", &f.Year},
        {"Make", &f.Make},
        {"Model", &f.Model},
        {"Software", &f.Software},
    };
    for (const auto& [key, value] : members)
        fieldData[key] = utf8(*value);
    Json record = Json::object();
    record["fieldData"] = std::move(fieldData);
    record["script"] = "UploadCutData";
    return record;
}

QString cutRecordText(const CutRecordFields& fields) {
    // The service's parser has always been fed this exact layout: " : " between a field's key and value,
    // ":" alone for the script, one member a line. The formatter only places lines and indentation, so the
    // text below needs no layout of its own beyond where its brackets and commas stand.
    const Json record = cutRecordJson(fields);
    QString text = QStringLiteral("{\t") + jsonText("fieldData") + QStringLiteral(" : \r{\r");
    bool first = true;
    for (const auto& [key, value] : record.at("fieldData").items()) {
        if (!first)
            text += QStringLiteral(",\r");
        first = false;
        text += jsonText(key) + QStringLiteral(" : ") + jsonText(value);
    }
    text += QStringLiteral("\r},") + jsonText("script") + u':' + jsonText(record.at("script")) + QStringLiteral("\r}");
    return JSONFormatter(text).Format();
}

QString cutRecordDate(const QDateTime& now, const QLocale& locale) {
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const qsizetype comma = date.indexOf(u',');
    return comma < 0 ? date : date.left(comma);
}

QString cutRecordVersion() {
    return QStringLiteral("%1.%2.%3 (%4)")
        .arg(App::MajorVersion)
        .arg(App::MinorVersion)
        .arg(App::BugVersion)
        .arg(App::NonReleaseVersion);
}

QStringList BuildCutData(const QString& path, const QString& templateName, const QString& length, const QString& width,
                         const QString& scaleX, const QString& scaleY) {
    CutRecordFields f;
    f.Path = path;
    f.Date = cutRecordDate(Clock::now());
    f.Template = templateName;
    f.Length = length;
    f.Width = width;
    f.Scale_X = scaleX;
    f.Scale_Y = scaleY;
    f.f1 = Module1::setting;
    f.MainFile_Version = cutRecordVersion();
    f.Extfile1_Version = Text::str(App::dbVersion);
    f.Type = selection(VehicleLevel::FilmType);
    f.Year = selection(VehicleLevel::Year);
    f.Make = selection(VehicleLevel::Make);
    f.Model = selection(VehicleLevel::Model);
    return {cutRecordText(f), QString()};
}

} // namespace Cutting
