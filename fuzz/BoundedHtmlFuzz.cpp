// Feeds arbitrary pages to the notes-page bounding, under small limits taken from the input, and checks what comes
// out: well nested, only the kept elements, no deeper, longer or larger than the limits, runs of text broken in
// time, and tables whose grid (as Qt's text document makes it of the page) holds no more cells than the page may;
// no more of the page kept than its length, a page read in part said to be cut, no character shown that the viewer
// has no face for. The lines the bounding puts where it shortened the page are its own, not the page's: they are
// taken out before the page's text is checked against the limits, and there is at most one for each table and one
// at the end.
#include "platform/BoundedHtml.h"

#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

[[noreturn]] void finding(const char* what, const QString& page, const QString& out) {
    std::fprintf(stderr, "FINDING: %s\npage: %s\nout: %s\n", what, qPrintable(page.left(2000)),
                 qPrintable(out.left(2000)));
    std::abort();
}

const QSet<QString>& keptElements() {
    static const QSet<QString> names = {
        "abbr", "b",     "big",   "cite",  "code",  "del",    "dfn",        "em",  "i",       "ins", "kbd",
        "q",    "s",     "samp",  "small", "span",  "strike", "strong",     "sub", "sup",     "tt",  "u",
        "var",  "a",     "font",  "p",     "div",   "center", "blockquote", "pre", "address", "h1",  "h2",
        "h3",   "h4",    "h5",    "h6",    "br",    "hr",     "ul",         "ol",  "li",      "dl",  "dt",
        "dd",   "table", "thead", "tbody", "tfoot", "tr",     "td",         "th",  "caption"};
    return names;
}

bool isVoid(const QString& name) {
    return name == u"br" || name == u"hr";
}

// The cells of the document's tables, those of a table inside n others counting 2^n times.
qint64 gridCells(const QTextFrame& frame, int around) {
    qint64 cells = 0;
    for (const QTextFrame* child : frame.childFrames()) {
        const auto* table = qobject_cast<const QTextTable*>(child);
        if (table)
            cells += qint64(table->rows()) * table->columns() << std::min(around, 16);
        cells += gridCells(*child, around + (table ? 1 : 0));
    }
    return cells;
}

// The faces the fuzzed viewer has: none for one character in five beyond ASCII.
bool hasFace(char32_t c) {
    return c < 0x80 || c % 5 != 0;
}

// Whether a character stands for a glyph of its own, and so is shown as a white square when no face has it.
bool standsAlone(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
        return false;
    default:
        return true;
    }
}

// The character a numeric reference's body ("#233", "#xE9") stands for, as the document reads it; nullopt for a name,
// for a body longer than the document reads (it takes that for text), and for 0x80-0x9F (it reads another
// character there).
std::optional<char32_t> numericReference(QStringView body) {
    if (!body.startsWith(u'#') || body.size() > 8)
        return std::nullopt;
    const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
    bool ok = false;
    const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    if (!ok || (code >= 0x80 && code < 0xA0))
        return std::nullopt;
    return char32_t(code);
}

// A space the document may break a line at, or a zero width space.
bool breaks(char32_t c) {
    return c == 0x200B || (QChar::isSpace(c) && QChar::decompositionTag(c) != QChar::NoBreak);
}

struct Read {
    int elements = 0;
    qsizetype longestRun = 0;
    qsizetype letters = 0; // characters of text that are no spaces
};

// Reads the rebuilt page on its own terms: tags, and text whose references count as one character each.
Read check(const QString& page, const QString& out, const BoundedHtml::Limits& limits) {
    Read r;
    std::vector<QString> open;
    int tables = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < out.size();) {
        if (out[i] == u'<') {
            run = 0; // a tag may end a run: what is measured is never longer than the run the bounding counts
            const qsizetype end = out.indexOf(u'>', i);
            if (end < 0)
                finding("a tag without its end", page, out);
            const QStringView tag = QStringView(out).mid(i + 1, end - i - 1);
            const bool closing = tag.startsWith(u'/');
            QStringView name = tag.mid(closing ? 1 : 0);
            const qsizetype space = name.indexOf(u' ');
            if (space >= 0)
                name = name.left(space);
            const QString n = name.toString();
            if (!keptElements().contains(n))
                finding("an element that is not kept", page, out);
            if (closing) {
                if (open.empty() || open.back() != n)
                    finding("an end tag of an element not open", page, out);
                if (n == u"table")
                    --tables;
                open.pop_back();
            } else {
                ++r.elements;
                if (!isVoid(n)) {
                    open.push_back(n);
                    if (n == u"table")
                        ++tables;
                }
                if (int(open.size()) > limits.maxDepth)
                    finding("elements nested deeper than the limit", page, out);
                if (tables > limits.maxTableDepth)
                    finding("tables nested deeper than the limit", page, out);
            }
            i = end + 1;
            continue;
        }
        char32_t c = out[i].unicode();
        qsizetype length = 1;
        if (out[i] == u'&') {
            const qsizetype semicolon = out.indexOf(u';', i);
            if (semicolon < 0 || semicolon - i > 40)
                finding("a bare ampersand in the text", page, out);
            length = semicolon - i + 1;
            c = numericReference(QStringView(out).mid(i + 1, length - 2)).value_or(u'x');
        } else if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(out[i], out[i + 1]);
            length = 2;
        }
        if (c == u'>' || c == 0)
            finding("a character that should have been escaped or dropped", page, out);
        if (standsAlone(c) && !hasFace(c))
            finding("a character no face has shown as it is", page, out);
        run = breaks(c) ? 0 : run + 1;
        r.longestRun = std::max(r.longestRun, run);
        if (!QChar::isSpace(c) && c != 0x200B) // the zero width spaces put in are no text of the page's
            ++r.letters;
        i += length;
    }
    if (!open.empty())
        finding("elements left open", page, out);
    return r;
}

const QString kTableCut =
    QStringLiteral("<p><i>The notes were shortened here: the table is longer than this window shows.</i></p>");
const QString kPageCut =
    QStringLiteral("<p><i>The notes were shortened here: they are longer than this window shows.</i></p>");

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6)
        return 0;
    // Small limits, so that short inputs reach them.
    BoundedHtml::Limits limits;
    limits.maxDepth = 1 + data[0] % 12;
    limits.maxTableDepth = 1 + data[0] / 12 % 4;
    limits.maxRows = 1 + data[1] % 8;
    limits.maxColumns = 1 + data[1] / 8 % 8;
    limits.maxSpan = 1 + data[1] / 64;
    limits.maxListItems = 1 + data[2] % 8;
    limits.maxElements = 1 + data[2] / 8 % 32 * 4;
    limits.maxRun = 2 + data[3] % 40;
    limits.maxText = 8 + data[3] / 40 * 200;
    limits.maxScriptRuns = 1 + data[4] % 64;
    limits.maxCells = data[5] % 48;
    limits.maxChars = std::array<qsizetype, 4>{64 * 1024, 40, 400, 4000}[data[4] / 64];
    limits.maxRead = std::array<qsizetype, 6>{64 * 1024, 64 * 1024, 64 * 1024, 80, 800, 8000}[data[5] / 48];
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data + 6), qsizetype(size - 6));
    const QString shown = BoundedHtml::bounded(page, limits, hasFace);

    QString out = shown;
    const qsizetype tableCuts = out.count(kTableCut);
    out.replace(kTableCut, QStringLiteral("\n")); // a paragraph: the run of text before it ends there
    if (out.count(kPageCut) > 1 || (out.contains(kPageCut) && !out.endsWith(kPageCut)))
        finding("a page cut said more than once, or not at its end", page, shown);
    out.remove(kPageCut);
    if (tableCuts > page.count(QStringLiteral("<table"), Qt::CaseInsensitive))
        finding("more tables said to be shortened than the page has", page, shown);
    if (out.size() > 6 * page.size() + 64)
        finding("a page that grew more than its escapes explain", page, out);
    // The page rebuilt holds at most maxChars characters, however much of the page it left out (escapes and breaks
    // put in count), but for its notices (one character each here) and the end tags of what was open where it was
    // cut (at most maxDepth of them, "</blockquote>" the longest).
    if (out.size() > limits.maxChars + tableCuts + 13 * limits.maxDepth)
        finding("a page that kept more than its length", page, out);
    if (page.size() > limits.maxRead && !shown.endsWith(kPageCut))
        finding("a page read only in part that does not say so", page, shown);
    if (out.contains(QStringLiteral("<!--")) || out.contains(QStringLiteral("<script"), Qt::CaseInsensitive))
        finding("a comment or a script kept", page, out);
    const Read r = check(page, out, limits);
    if (r.elements > limits.maxElements)
        finding("more elements than the limit", page, out);
    if (r.longestRun > 2 * limits.maxRun)
        finding("a run of text longer than twice the limit", page, out);
    if (r.letters > limits.maxText)
        finding("more text than the limit", page, out);

    QTextDocument document;
    document.setHtml(shown);
    if (gridCells(*document.rootFrame(), 0) > limits.maxCells)
        finding("tables whose grid holds more cells than the limit", page, out);
    return 0;
}
