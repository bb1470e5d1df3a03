// Feeds arbitrary text to the HP-GL reader, the way template texts arrive from the service, from drag data and
// from files other programs wrote. Besides crashes and sanitizer findings it checks that what the reader made
// writes out and reads back the same, and reads the same again when written the ways other programs write
// HP-GL: line breaks and blanks, blank-separated numbers, several pairs per command, absolute moves with PA,
// lower case, no semicolons, and commands that move nothing in between.
#include "geometry/Object2D.h"
#include "geometry/TemplateGroup.h"
#include "nesting/NestState.h"
#include "templates/PLTUtilities.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

QString readBack(const QString& text) {
    QString out;
    const auto g = PLTUtilities::ReadPLTData(text, false);
    for (const TemplateRef& t : g->Templates)
        out += t->ToPLT();
    return out;
}

QString pair(const CutPoint& p, QLatin1StringView separator) {
    return QString::number(p.x) + separator + QString::number(p.y);
}

// The templates' paths as other programs would write them.
std::vector<QString> otherForms(const RefArray<TemplateRef>& templates) {
    QString spaced, blanks, pairs, absolute, noSemicolons, noisy;
    const QLatin1StringView comma(","), blank(" ");
    for (const TemplateRef& t : templates) {
        const auto& pts = t->Cuts[0].Points;
        QStringList rest, restBlank;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            rest << pair(pts[i], comma);
            restBlank << pair(pts[i], blank);
        }
        spaced += "\r\nPU " + pair(pts[0], QLatin1StringView(" , ")) + " ;\n";
        for (const QString& p : rest)
            spaced += "PD\t" + p + ";\r\n";
        blanks += "PU" + pair(pts[0], blank) + ";PD" + restBlank.join(" ") + ";";
        pairs += "PU" + pair(pts[0], comma) + ";PD" + rest.join(",") + ";";
        absolute += "PU;PA" + pair(pts[0], comma) + ";PD;PA" + rest.join(",") + ";SP1;";
        noSemicolons += "pu" + pair(pts[0], comma) + "pd" + rest.join(",pd");
        // Between two points only commands that move nothing; between paths anything without a "PU".
        noisy += "PU" + pair(pts[0], comma) + ";CI1000,30;";
        for (const QString& p : rest)
            noisy += "PD" + p + ";IP0,0,4000,4000;FT3,200,45;DI400,0;SI0.186,0.282;VS20;";
        noisy += "LBPD1,2\x03;\x1b.I81;;17:\x1b%0B";
    }
    return {spaced, blanks, pairs, "IN;SC;" + absolute + "PU;", noSemicolons, "IN;" + noisy + "PU;"};
}

} // namespace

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
    if (readBack(written) != written)
        std::abort();
    for (const QString& form : otherForms(plain->Templates))
        if (readBack(form) != written)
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
