#include "templates/TemplateLibrary.h"

#include "geometry/Object2D.h"
#include "geometry/TemplateGroup.h"
#include "platform/Json.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "service/HTTP.h"
#include "service/TemplateData.h"
#include "templates/PLTUtilities.h"

#include <QHash>
#include <optional>
#include <utility>

namespace PLTUtilities {

namespace {

const QString kFormatFailure = QStringLiteral("error.Format");

const bool registered = (ModuleState::registerReset([] { LBD = RefArray<LBdataRef>(); }), true);

// A member's value as text; structured values are no text the library could use.
std::optional<QString> textOf(const Json& value) {
    if (value.is_object() || value.is_array())
        return std::nullopt;
    return JsonUtil::valueText(value);
}

// The template list: per element its first four members by position (path, description, length, width),
// whatever their names. Nothing when any element cannot give them.
std::optional<std::vector<LBdataRef>> readTemplateList(const QString& reply) {
    const auto doc = JsonUtil::parse(reply);
    if (!doc || !doc->is_array())
        return std::nullopt;
    std::vector<LBdataRef> rows;
    rows.reserve(doc->size());
    for (const Json& element : *doc) {
        if (!element.is_object() || element.size() < 4)
            return std::nullopt;
        std::optional<QString> member[4];
        for (size_t i = 0; i < 4; ++i) {
            member[i] = textOf(*JsonUtil::memberAt(element, i).second);
            if (!member[i])
                return std::nullopt;
        }
        auto row = std::make_shared<LBdata>();
        row->Path = *member[0];
        row->Description = *member[1];
        row->DispLength = *member[2];
        row->DispWidth = *member[3];
        rows.push_back(std::move(row));
    }
    return rows;
}

struct PlotterEntry {
    QString path;
    QString hpgl;
};

// The plotter data: "Path" and "hpgl" of every element. Nothing when an element lacks either.
std::optional<std::vector<PlotterEntry>> readPlotterData(const QString& reply) {
    const auto doc = JsonUtil::parse(reply);
    if (!doc || !doc->is_array())
        return std::nullopt;
    std::vector<PlotterEntry> entries;
    entries.reserve(doc->size());
    for (const Json& element : *doc) {
        if (!element.is_object())
            return std::nullopt;
        const auto path = element.find("Path");
        const auto hpgl = element.find("hpgl");
        if (path == element.end() || hpgl == element.end())
            return std::nullopt;
        auto p = textOf(*path);
        auto h = textOf(*hpgl);
        if (!p || !h)
            return std::nullopt;
        entries.push_back({std::move(*p), std::move(*h)});
    }
    return entries;
}

std::shared_ptr<PicturePreview> previewOf(const QString& hpgl) {
    const std::shared_ptr<TemplateGroup> group = ReadPLTData(hpgl, true);
    // Text without a stroke reads as the shared empty group, which exists only once the nesting panel has
    // opened; its preview is the empty one either way.
    return group ? group->CreatePicPreview() : TemplateGroup().CreatePicPreview();
}

QString failed(const QString& answer, const QString& message = kLibraryUnavailable) {
    if (answer != HTTP::kTooLarge) // refused for its size: named already
        Ui::MsgBox(message);
    return answer;
}

} // namespace

bool IsFailureText(const QString& reply) {
    return Text::startsWithCI(reply, QStringLiteral("error")) ||
           Text::startsWithCI(reply, QStringLiteral("The selected resource was not found"));
}

bool IsFailureUtf8(const QByteArray& reply) {
    // The longest prefix is 35 characters.
    return IsFailureText(Text::utf8Start(reply, 40));
}

QString ReadPLTLB(const QString& id) {
    // Read whole as text: the library keeps every row's texts, previews and HP-GL in any case.
    const QString info = TemplateData::fetch(TemplateData::Document::TemplateList, id);
    if (IsFailureText(info))
        return failed(info);
    const auto rows = readTemplateList(info);
    if (!rows)
        return failed(kFormatFailure, kLibraryUnreadable);

    const QString plt = Module1::getPLTInfo(id);
    if (IsFailureText(plt)) {
        for (const LBdataRef& row : *rows)
            LBD.append(row);
        return plt == HTTP::kTooLarge ? info : failed(info);
    }
    const auto entries = readPlotterData(plt);
    if (!entries)
        return failed(kFormatFailure, kLibraryUnreadable);

    for (const LBdataRef& row : *rows)
        LBD.append(row);
    // Every row of the library, earlier loads' too, takes the last entry of its path; each gets a preview of
    // its own, built once.
    QStringList entryPaths;
    entryPaths.reserve(qsizetype(entries->size()));
    for (const PlotterEntry& e : *entries)
        entryPaths << e.path;
    const std::vector<qsizetype> match = MatchPlotterData(LBD, entryPaths);
    for (std::size_t r = 0; r < LBD.size(); ++r) {
        if (match[r] < 0)
            continue;
        LBdata& row = *LBD[r];
        row.PLT = (*entries)[std::size_t(match[r])].hpgl;
        row.Pic2DPreview = previewOf(row.PLT);
    }
    return QString();
}

std::vector<qsizetype> MatchPlotterData(const RefArray<LBdataRef>& rows, const QStringList& entryPaths) {
    // One look-up per row: a library runs to tens of thousands of rows, each with its entry.
    QHash<QString, qsizetype> last;
    last.reserve(entryPaths.size());
    for (qsizetype i = 0; i < entryPaths.size(); ++i)
        last.insert(Text::keyCI(entryPaths[i]), i);
    std::vector<qsizetype> match;
    match.reserve(rows.size());
    for (const LBdataRef& row : rows)
        match.push_back(last.value(Text::keyCI(row->Path), -1));
    return match;
}

std::vector<LibraryListRow> LibraryListRows(const QString& search) {
    std::vector<LibraryListRow> out;
    const QString format = QStringLiteral("###.0");
    for (const LBdataRef& r : LBD) {
        if (!search.isEmpty() && !Text::containsCI(r->Description, search))
            continue;
        out.push_back({{r->Path, QStringLiteral(" "), Text::format(Text::val(r->DispLength), format),
                        Text::format(Text::val(r->DispWidth), format), r->PLT, QString(), r->Description},
                       r->Pic2DPreview});
    }
    return out;
}

} // namespace PLTUtilities
