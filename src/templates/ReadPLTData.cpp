#include "geometry/TemplateGroup.h"
#include "platform/Text.h"
#include "templates/PLTUtilities.h"

#include <QStringView>
#include <vector>

namespace PLTUtilities {
namespace {

bool isStrokeStart(const QChar* s, qsizetype i, qsizetype n) {
    // Plotters take lower-case mnemonics too, and the program's text matching ignores case.
    return i + 1 < n && (s[i] == u'P' || s[i] == u'p') && (s[i + 1] == u'U' || s[i + 1] == u'u');
}

// A number field read as the program reads numbers (its leading number), truncated toward zero. Plain
// decimals, by far the common case, are read here directly.
qint64 readUnits(QStringView piece) {
    const qsizetype n = piece.size();
    qsizetype i = 0;
    const bool negative = n > 0 && piece[0] == u'-';
    if (negative)
        i = 1;
    qint64 value = 0;
    qsizetype digits = 0;
    while (i < n && piece[i] >= u'0' && piece[i] <= u'9' && digits < 12) {
        value = value * 10 + (piece[i].unicode() - u'0');
        ++i;
        ++digits;
    }
    if (digits > 0 && digits < 12) {
        if (i == n)
            return CutPoint::clamp(negative ? -value : value);
        if (piece[i] == u'.') {
            qsizetype j = i + 1;
            while (j < n && piece[j] >= u'0' && piece[j] <= u'9')
                ++j;
            if (j == n)
                return CutPoint::clamp(negative ? -value : value);
        }
    }
    return CutPoint::truncUnits(Text::val(piece.toString()));
}

// One field ("PD10,20" and the like): a point when it has a comma that is not its first character and a y
// value after it. The two-character mnemonic is skipped unread; further pairs in the field are ignored.
bool readPoint(QStringView field, CutPoint& point) {
    const qsizetype comma = field.indexOf(u',');
    if (comma <= 0)
        return false;
    const QStringView rest = field.mid(2);
    const qsizetype first = rest.indexOf(u',');
    if (first < 0)
        return false; // "X,5": the comma was part of the mnemonic, no y follows
    const QStringView xText = rest.left(first);
    QStringView yText = rest.mid(first + 1);
    const qsizetype second = yText.indexOf(u',');
    if (second >= 0)
        yText = yText.left(second);
    point = CutPoint(readUnits(xText), readUnits(yText));
    return true;
}

void readStroke(QStringView stroke, RefArray<TemplateRef>& templates) {
    std::vector<CutPoint> points;
    qsizetype start = 0;
    const qsizetype n = stroke.size();
    while (start <= n) {
        qsizetype end = stroke.indexOf(u';', start);
        if (end < 0)
            end = n;
        CutPoint p;
        if (readPoint(stroke.mid(start, end - start), p))
            points.push_back(p);
        start = end + 1;
    }
    if (points.size() < 3)
        return;
    RefArray<CutPath> cuts;
    cuts.append(CutPath(RefArray<CutPoint>(std::move(points))));
    templates.append(Template::Create(cuts));
}

} // namespace

std::shared_ptr<TemplateGroup> ReadPLTData(const QString& data, bool combine) {
    const QChar* s = data.constData();
    const qsizetype n = data.size();
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (isStrokeStart(s, i, n)) {
            starts.push_back(i);
            ++i; // occurrences do not overlap
        }
    }
    // The text before the first stroke is a header ("IN;" and the like) and is ignored.
    if (starts.empty())
        return EmptyTemplateGroup;

    RefArray<TemplateRef> templates;
    const QStringView text(data);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : n;
        readStroke(text.mid(starts[k], end - starts[k]), templates);
    }

    if (combine)
        templates = TemplateGroup::Create(templates)->CheckContains(templates)->Templates;

    RefArray<TemplateRef> kept;
    for (const TemplateRef& t : templates)
        if (t)
            kept.append(t);
    return TemplateGroup::Create(kept);
}

} // namespace PLTUtilities
