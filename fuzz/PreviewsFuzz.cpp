// Feeds arbitrary text to the preview reader as a downloaded preview document, matched against template paths
// taken from the text itself (so matches happen). A document is taken whole or not at all: on success every row
// that changes gets the "PreviewB64" of the last element naming its path; on a failure no row changes.
#include "FuzzEnvironment.h"

#include "platform/Json.h"
#include "platform/Text.h"
#include "service/TemplateData.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Rows named after the quoted words of the document, in any letter case, and one no element names.
    QStringList paths{QStringLiteral("no such template")};
    for (const QString& part : reply.split(u'"').mid(1, 24))
        paths << (paths.size() % 2 ? part.toUpper() : part);

    const TemplateData::PreviewRows rows = TemplateData::matchPreviews(reply, paths);
    if (!rows.status.isEmpty()) {
        for (const auto& p : rows.previews) {
            if (p)
                FuzzEnvironment::finding("a refused document changed a row", rows.status);
        }
        return 0;
    }
    if (rows.previews.size() != size_t(paths.size()))
        FuzzEnvironment::finding("not one answer per row");
    const auto doc = JsonUtil::parse(reply);
    if (!doc || !doc->is_array())
        FuzzEnvironment::finding("a document that is no array was taken", reply);
    for (qsizetype r = 0; r < paths.size(); ++r) {
        std::optional<QString> expected;
        for (const Json& e : *doc) {
            const auto path = e.find("Path");
            if (path != e.end() && Text::equalsCI(JsonUtil::valueText(*path), paths[r]))
                expected = JsonUtil::valueText(e.value("PreviewB64", Json()));
        }
        if (rows.previews[size_t(r)] != expected)
            FuzzEnvironment::finding("a row got another preview than the last element naming it", paths[r]);
    }
    return 0;
}
