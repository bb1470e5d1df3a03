#include "service/TemplateData.h"

#include "data/Module1.h"
#include "platform/Json.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "service/HTTP.h"

#include <QUrl>
#include <vector>

namespace TemplateData {

namespace {

// One character of the model ID as a folder name. Dots are encoded too: "." or ".." as a folder would climb.
QString folderPart(const QString& c) {
    return QString::fromLatin1(QUrl::toPercentEncoding(c, QByteArray(), ".~"));
}

// The first and second character (not UTF-16 unit) of a text; empty where it has none.
std::pair<QString, QString> firstTwo(const QString& s) {
    QString parts[2];
    qsizetype i = 0;
    for (QString& part : parts) {
        if (i >= s.size())
            break;
        const qsizetype len = (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
        part = s.mid(i, len);
        i += len;
    }
    return {parts[0], parts[1]};
}

} // namespace

QString folder(Document doc, const QString& filmType, const QString& modelId) {
    const bool tint = Text::equalsCI(filmType, QStringLiteral("tint"));
    const bool shield = !tint && Text::equalsCI(filmType, QStringLiteral("shield"));
    if (tint || shield) {
        const auto [c1, c2] = firstTwo(modelId);
        QString prefix;
        switch (doc) {
        case Document::TemplateList:
            prefix = tint ? "/Update50/tmplt/t/" : "/Update50/tmplt/s/";
            break;
        case Document::PlotterData:
            prefix = tint ? "/Update50/plt/tint/" : "/Update50/plt/shield/";
            break;
        case Document::Previews:
            prefix = tint ? "/Update50/preview/tint/" : "/Update50/preview/shield/";
            break;
        }
        return prefix + folderPart(c1) + u'/' + folderPart(c2) + u'/';
    }
    if (Text::equalsCI(filmType, QStringLiteral("custom")))
        return QStringLiteral("/Client/") + HTTP::PathSegment(HTTP::UserID()) + u'/';
    return QString();
}

QString fileName(const QString& modelId) {
    // One encoded segment: a "?", "#" or "%" in an id must not ask for another resource.
    return HTTP::PathSegment(modelId + QStringLiteral(".json"));
}

namespace {

// The address of a document for the current film type, and the limit of its reply; no folder when the film type
// has none.
struct Address {
    QString folder;
    QString file;
    const HTTP::ReplyLimit& limit;
};
Address address(Document doc, const QString& modelId) {
    return {folder(doc, Module1::currentValue.value(VehicleLevel::FilmType), modelId), fileName(modelId),
            doc == Document::TemplateList  ? HTTP::ReplyLimits::TemplateList
            : doc == Document::PlotterData ? HTTP::ReplyLimits::PlotterData
                                           : HTTP::ReplyLimits::Previews};
}

} // namespace

QString fetch(Document doc, const QString& modelId) {
    const Address a = address(doc, modelId);
    // A film type without a folder has no address to ask.
    if (a.folder.isEmpty())
        return QStringLiteral("error.Network");
    return HTTP::HTTP_Get(a.file, Settings::get().fileServerUrl, a.folder, a.limit);
}

QByteArray fetchUtf8(Document doc, const QString& modelId) {
    const Address a = address(doc, modelId);
    if (a.folder.isEmpty())
        return QByteArrayLiteral("error.Network");
    return HTTP::HTTP_Get_utf8(a.file, Settings::get().fileServerUrl, a.folder, a.limit);
}

PreviewRows matchPreviews(const QString& reply, const QStringList& paths) {
    const auto failed = [](const QString& status) { return PreviewRows{status, {}}; };
    if (reply == QLatin1String("error.NotFound"))
        return failed(QStringLiteral("no Previews"));
    if (Text::startsWithCI(reply, QStringLiteral("error")))
        return failed(reply);
    // Every change is worked out before any is given out, so a bad element further down changes no row. The
    // pictures run to megabytes: each element is read and let go, and only the pictures asked for are kept.
    PreviewRows result;
    result.previews.resize(static_cast<size_t>(paths.size()));
    bool wellFormed = true;
    const JsonUtil::Streamed read = JsonUtil::forEachEntry(reply, [&](std::string&&, Json&& element) {
        if (!wellFormed)
            return;
        if (!element.is_object()) {
            wellFormed = false;
            return;
        }
        const auto path = element.find("Path");
        if (path == element.end() || !(path->is_string() || path->is_number())) {
            wellFormed = false;
            return;
        }
        const QString pathText = JsonUtil::valueText(*path);
        for (qsizetype r = 0; r < paths.size(); ++r) {
            if (!Text::equalsCI(paths[r], pathText))
                continue;
            const auto preview = element.find("PreviewB64");
            if (preview == element.end() || !preview->is_string()) {
                wellFormed = false;
                return;
            }
            result.previews[size_t(r)] = JsonUtil::valueText(*preview);
        }
    });
    if (read.kind != JsonUtil::Streamed::Array || !wellFormed)
        return failed(QStringLiteral("error.Format"));
    return result;
}

} // namespace TemplateData

namespace Module1 {

QByteArray getTemplateInfo(const QString& id) {
    return TemplateData::fetchUtf8(TemplateData::Document::TemplateList, id);
}

QString getPLTInfo(const QString& id) {
    return TemplateData::fetch(TemplateData::Document::PlotterData, id);
}

} // namespace Module1
