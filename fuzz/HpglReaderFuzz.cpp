// Feeds arbitrary text to the HP-GL reader, the way template texts arrive from the service and from drag data.
// Besides crashes and sanitizer findings it checks that what the reader made writes out and reads back the same.
#include "geometry/Object2D.h"
#include "geometry/TemplateGroup.h"
#include "templates/PLTUtilities.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        PLTUtilities::NestPanelOpened();
        return true;
    }();
    (void)ready;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto plain = PLTUtilities::ReadPLTData(text, false);
    if (!plain)
        std::abort();
    QString written;
    for (const TemplateRef& t : plain->Templates) {
        if (!t || t->Cuts.size() != 1 || t->Cuts[0].Points.size() < 3)
            std::abort();
        written += t->ToPLT();
    }
    const auto again = PLTUtilities::ReadPLTData(written, false);
    QString rewritten;
    for (const TemplateRef& t : again->Templates)
        rewritten += t->ToPLT();
    if (rewritten != written)
        std::abort();

    const auto joined = PLTUtilities::ReadPLTData(text, true);
    std::size_t paths = 0;
    for (const TemplateRef& t : joined->Templates) {
        paths += t->Cuts.size();
        // Small pictures keep the runs fast; the sizes still come from the data.
        const double scale = std::max<double>(100.0, double(std::max(t->Width, t->Height)) / 64.0);
        t->Draw(scale);
        t->Selected = true;
        t->HasOutline();
    }
    if (paths != plain->Templates.size())
        std::abort();
    joined->CreatePicPreview();
    return 0;
}
