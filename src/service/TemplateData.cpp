#include "service/TemplateData.h"

#include "app/Module1.h"
#include "platform/Json.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/widgets/Listbox.h"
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

QString fetch(Document doc, const QString& modelId) {
    const QString dir = folder(doc, Module1::currentValue.value(0), modelId);
    // A film type without a folder has no address to ask.
    if (dir.isEmpty())
        return QStringLiteral("error.Network");
    return HTTP::HTTP_Get(fileName(modelId), Settings::get().fileServerUrl, dir);
}

QString applyPreviews(const QString& reply, const PreviewRows& rows) {
    if (reply == QLatin1String("error.NotFound"))
        return QStringLiteral("no Previews");
    if (Text::startsWithCI(reply, QStringLiteral("error")))
        return reply;
    const auto doc = JsonUtil::parse(reply);
    if (!doc || !doc->is_array())
        return QStringLiteral("error.Format");

    const int count = rows.count();
    QStringList paths;
    for (int r = 0; r < count; ++r)
        paths << rows.path(r);

    // Work out every change first, so a bad element further down leaves the list as it was.
    std::vector<QString> previews(static_cast<size_t>(count));
    std::vector<bool> changed(size_t(count), false);
    for (const Json& element : *doc) {
        if (!element.is_object())
            return QStringLiteral("error.Format");
        const auto path = element.find("Path");
        if (path == element.end() || !(path->is_string() || path->is_number()))
            return QStringLiteral("error.Format");
        const QString pathText = JsonUtil::valueText(*path);
        for (int r = 0; r < count; ++r) {
            if (!Text::equalsCI(paths[r], pathText))
                continue;
            const auto preview = element.find("PreviewB64");
            if (preview == element.end() || !preview->is_string())
                return QStringLiteral("error.Format");
            previews[size_t(r)] = JsonUtil::valueText(*preview);
            changed[size_t(r)] = true;
        }
    }
    for (int r = 0; r < count; ++r) {
        if (changed[size_t(r)])
            rows.setPreview(r, previews[size_t(r)]);
    }
    return QString();
}

} // namespace TemplateData

namespace Module1 {

QString getTemplateInfo(const QString& id) {
    return TemplateData::fetch(TemplateData::Document::TemplateList, id);
}

QString getPLTInfo(const QString& id) {
    return TemplateData::fetch(TemplateData::Document::PlotterData, id);
}

QString PopulateListBoxBase64JSON(Listbox& list, const QString& id) {
    // Column 0 holds a template's path, column 4 its preview.
    const TemplateData::PreviewRows rows{
        [&list] { return list.RowCount(); }, [&list](int row) { return list.CellValueAt(row, 0); },
        [&list](int row, const QString& preview) { list.setCellValueAt(row, 4, preview); }};
    return TemplateData::applyPreviews(TemplateData::fetch(TemplateData::Document::Previews, id), rows);
}

} // namespace Module1
