// Showing a notes page from outside (the update window's notes are unsigned).
//
// Nesting: Qt's text document given the page as BoundedHtml rebuilds it, beside the same document given the page
// as it came. The page as it came is timed only where the document survives it in reasonable time (its table
// layout doubles with each level of nesting: 20 nested tables take it most of a minute); at the hostile sizes
// (3,000 nested tables overflow its stack, 30,000 nested tables or 200,000 nested lists keep it busy for minutes)
// the bounded page is set beside an ordinary notes page of 45 KB given as it came, and must not take longer than
// twice that.
//
// Text: pages that are hard to lay out (one unbroken word of 120,000 letters that change script and direction at
// every letter, a 6 MB word, and the other shapes below, text deep in tables and the largest tables among them),
// shown in the notes viewer itself under the program's application object and faces, and resized. Each row is the
// longest time the event loop was held (one handler or event) from loading the page until it is laid out to its
// end and painted, beside the same for an ordinary 45 KB page. The longest of all of them must stay within half a
// second: the window never stops answering for longer.
#include "bench/support/SideBySide.h"
#include "platform/BoundedHtml.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/HTMLViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The program's application object, timing every event it dispatches from the event loop: the longest of them is
// the longest time the window could not answer.
class StallMeter : public GuardedApplication {
public:
    using GuardedApplication::GuardedApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0)
            return GuardedApplication::notify(receiver, event);
        ++depth_;
        const auto start = Bench::Clock::now();
        const bool handled = GuardedApplication::notify(receiver, event);
        longest = std::max(longest, Bench::msSince(start));
        --depth_;
        return handled;
    }

    double longest = 0;

private:
    int depth_ = 0;
};

StallMeter* meter() {
    return static_cast<StallMeter*>(QCoreApplication::instance());
}

// Read, laid out at the viewer's width and measured, as the viewer does before it paints.
double showMs(const QString& html) {
    return Bench::timeMs([&] {
        QTextDocument document;
        document.setHtml(html);
        document.setTextWidth(630);
        Bench::keep(document.size());
    });
}

QString ordinaryNotes() {
    QString page;
    for (int i = 0; page.size() < 45 * 1024; ++i)
        page += QString("<h3>Sorbane 5.%1</h3><p>Faster <b>cuts</b> and new plotters.</p><ul><li>Nesting fixes<li>"
                        "<a href=\"https://example.com/%1\">More</a></ul>")
                    .arg(i);
    return page;
}

// --- Text that is hard to lay out ---

// `length` characters taking one letter from each alphabet in turn.
QString alternating(qsizetype length, std::initializer_list<const char*> alphabets) {
    std::vector<QString> letters;
    for (const char* a : alphabets)
        letters.push_back(QString::fromUtf8(a));
    QString out;
    out.reserve(length);
    for (qsizetype i = 0; out.size() < length; ++i) {
        const QString& from = letters[size_t(i) % letters.size()];
        out += from[(i / qsizetype(letters.size())) % from.size()];
    }
    return out;
}

const char* const kHebrew = "אבגדהוזחטיכלמנסעפצקרשת";
const char* const kLatin = "abcdefghijklmnopqrstuvwxyz";
const char* const kArabic = "ابتثجحخدذرزسشصضطظعغفقكلمنهوي";

QString repeated(const char* piece, qsizetype length) {
    const QString p = QString::fromUtf8(piece);
    return p.repeated(length / p.size() + 1).left(length);
}

struct TextPage {
    const char* name;
    QString page;
};

// A table of as many cells as a page keeps elements, each with two short words, `depth` tables deep.
QString fullTable(int depth = 1) {
    QString page = QStringLiteral("<table><tr><td>").repeated(depth - 1) + "<table border=1>";
    for (int row = 0; row < 78; ++row) {
        page += "<tr>";
        for (int column = 0; column < 63; ++column)
            page += QString("<td>r%1 c%2</td>").arg(row).arg(column);
        page += "</tr>";
    }
    return page + "</table>";
}

std::vector<TextPage> textPages() {
    return {
        {"one 120,000-letter word, Hebrew, Latin and Arabic in turn", alternating(120000, {kHebrew, kLatin, kArabic})},
        {"one 60,000-letter word, Hebrew, Latin and Arabic in turn", alternating(60000, {kHebrew, kLatin, kArabic})},
        {"one 6 MB Latin word", alternating(6 * 1024 * 1024, {kLatin})},
        {"one 120,000-character word, digits and Hebrew letters in turn", alternating(120000, {"0123456789", kHebrew})},
        {"one 120,000-character word, Han and Hiragana in turn", alternating(120000, {"日本語文字", "のてにをは"})},
        {"one 128 KB word of characters no face has", repeated("\uE000\uE001\uE002", 128 * 1024)},
        {"64,000 letters joined by no-break spaces", repeated("a\u00A0", 128000)},
        {"60,000 right-to-left isolates, one letter each", repeated("\u2067a", 120000)},
        {"60,000 brackets, each around a Hebrew letter", repeated("(א", 120000)},
        {"a letter under 120,000 combining accents", "a" + repeated("\u0301", 120000)},
        {"one 128 KB line of preformatted text", "<pre>" + alternating(128 * 1024, {kLatin}) + "</pre>"},
        {"a table of 78 rows of 63 cells (as many elements as a page keeps)", fullTable()},
        {"the same table inside three others", fullTable(4)},
        {"128 KB of prose inside four tables", QStringLiteral("<table><tr><td>").repeated(4) +
                                                   repeated("Faster cuts and new plotters for nesting. ", 128 * 1024)},
        {"one 120,000-letter word, Hebrew, Latin and Arabic in turn, inside four tables",
         QStringLiteral("<table><tr><td>").repeated(4) + alternating(120000, {kHebrew, kLatin, kArabic})},
    };
}

// The notes viewer of the update window, at its size in the form.
constexpr int kWidth = 631;
constexpr int kHeight = 445;

bool laidOut(const HTMLViewer& viewer) {
    const QTextLayout* last = viewer.document()->lastBlock().layout();
    return last && last->lineCount() > 0;
}

// Lets the event loop run until the whole page is laid out (the viewer lays out the rest of a long page in steps
// after the first screen), then paints it once more; answers the longest time the loop was held meanwhile.
double untilLaidOut(HTMLViewer& viewer, double stalledBefore) {
    const auto start = Bench::Clock::now();
    while (!laidOut(viewer)) {
        QCoreApplication::processEvents();
        if (Bench::msSince(start) > 120000)
            throw std::runtime_error("the page was not laid out in two minutes");
    }
    QCoreApplication::processEvents();
    viewer.viewport()->repaint();
    return std::max(stalledBefore, meter()->longest);
}

// The longest stall from loading the page into a new viewer and showing it until it is laid out and painted.
double shownStallMs(const QString& page) {
    HTMLViewer viewer;
    viewer.resize(kWidth, kHeight);
    QCoreApplication::processEvents();
    meter()->longest = 0;
    // One handler that loads the notes and shows them: the longest possible first stall.
    const double handler = Bench::timeMs([&] {
        viewer.LoadPage(page);
        viewer.show();
    });
    return untilLaidOut(viewer, handler);
}

// The longest stall of a resize of a viewer that shows the page, until it is laid out again and painted.
struct Resized {
    double narrower = 0;
    double wider = 0;
};
Resized resizedStallMs(const QString& page) {
    HTMLViewer viewer;
    viewer.resize(kWidth, kHeight);
    viewer.LoadPage(page);
    viewer.show();
    untilLaidOut(viewer, 0);
    Resized r;
    for (double* stall : {&r.narrower, &r.wider}) {
        meter()->longest = 0;
        const int width = stall == &r.narrower ? kWidth - 120 : kWidth;
        const double handler = Bench::timeMs([&] { viewer.resize(width, kHeight); });
        *stall = untilLaidOut(viewer, handler);
    }
    return r;
}

void nesting() {
    const struct {
        const char* path;
        QString page;
    } modest[] = {
        {"Notes page of 12 nested tables, bounded vs as it came", QStringLiteral("<table><tr><td>").repeated(12) + "x"},
        {"Notes page of 1,000 nested lists, bounded vs as it came", QStringLiteral("<ul><li>").repeated(1000) + "x"},
        {"Ordinary notes page of 45 KB, bounded vs as it came", ordinaryNotes()},
    };
    for (const auto& c : modest) {
        Bench::Samples ours, asItCame;
        Bench::alternate(
            Bench::reps(5), [&] { return showMs(BoundedHtml::bounded(c.page)); }, [&] { return showMs(c.page); }, ours,
            asItCame);
        Bench::timeRow(c.path, ours, asItCame).print();
    }

    const QString ordinary = ordinaryNotes();
    const struct {
        const char* path;
        QString page;
    } hostile[] = {
        {"Notes page of 3,000 nested tables (45 KB), bounded, vs an ordinary 45 KB page",
         QStringLiteral("<table><tr><td>").repeated(3000) + "x"},
        {"Notes page of 30,000 nested tables, bounded, vs an ordinary 45 KB page",
         QStringLiteral("<table><tr><td>").repeated(30000)},
        {"Notes page of 200,000 nested lists, bounded, vs an ordinary 45 KB page",
         QStringLiteral("<ul><li>").repeated(200000)},
    };
    for (const auto& c : hostile) {
        Bench::Samples ours, reference;
        Bench::alternate(
            Bench::reps(5), [&] { return showMs(BoundedHtml::bounded(c.page)); }, [&] { return showMs(ordinary); },
            ours, reference);
        Bench::timeRow(c.path, ours, reference, Bench::Goal::AtMost, 2.0).print();
    }
}

void text() {
    const QString ordinary = ordinaryNotes();
    const std::vector<TextPage> pages = textPages();
    // The viewer's first page pays for loading the faces: not a stall of any page here.
    shownStallMs(ordinary);

    std::vector<Bench::Row> rows;
    const auto longest = [&] {
        rows.clear();
        const int rounds = Bench::reps(5);
        std::vector<double> longestOfRound(size_t(rounds), 0.0);
        for (const TextPage& p : pages) {
            Bench::Samples shown, shownOrdinary, resized, resizedOrdinary;
            Bench::alternate(
                rounds, [&] { return shownStallMs(p.page); }, [&] { return shownStallMs(ordinary); }, shown,
                shownOrdinary);
            Bench::alternate(
                rounds,
                [&] {
                    const Resized r = resizedStallMs(p.page);
                    return std::max(r.narrower, r.wider);
                },
                [&] {
                    const Resized r = resizedStallMs(ordinary);
                    return std::max(r.narrower, r.wider);
                },
                resized, resizedOrdinary);
            for (int r = 0; r < rounds; ++r)
                longestOfRound[size_t(r)] =
                    std::max({longestOfRound[size_t(r)], shown.values[size_t(r)], resized.values[size_t(r)]});
            rows.push_back(Bench::timeRow(std::string("Notes page shown, longest stall: ") + p.name +
                                              ", vs an ordinary 45 KB page",
                                          shown, shownOrdinary));
            rows.push_back(Bench::timeRow(std::string("Notes page resized, longest stall: ") + p.name +
                                              ", vs an ordinary 45 KB page",
                                          resized, resizedOrdinary));
        }
        Bench::Samples all;
        for (double ms : longestOfRound)
            all.add(ms);
        return Bench::budgetRow("Notes pages of every shape above, longest stall shown or resized", all, 500.0);
    };
    const Bench::Row summary = Bench::measured(longest);
    for (Bench::Row& row : rows) {
        row.load = summary.load;
        row.print();
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    StallMeter app(argc, argv);
    nesting();
    text();
    return 0;
}
