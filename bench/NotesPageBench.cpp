// Showing a notes page from outside (the update window's notes are unsigned).
//
// Nesting: Qt's text document given the page as BoundedHtml rebuilds it, beside the same document given the page
// as it came. The page as it came is timed only where the document survives it in reasonable time (its table
// layout doubles with each level of nesting: 20 nested tables take it most of a minute); at the hostile sizes
// (3,000 nested tables overflow its stack, 30,000 nested tables or 200,000 nested lists keep it busy for minutes)
// the bounded page is set beside an ordinary notes page of 45 KB given as it came, and must not take longer than
// twice that.
//
// Shown: pages that are hard to lay out (one unbroken word of 120,000 letters that change script and direction at every
// letter, a 6 MB word, and the other shapes below, text deep in tables, the largest tables a page keeps) and tables of
// 50,000 cells in every shape (rows of columns either way, one row, one column, spans, nested tables), each alone and
// again as notes whose paragraph after the table must be read (the child checks that it is shown), shown in the update
// window itself under the program's application object and faces, at a virtual display of the benchmark's own
// (offscreen without one, as its rows then say). Every page is shown cold, as a user meets it: each showing runs in a
// fresh process of its own, whose window is made for that page (faces and window made then), and so does the ordinary
// 45 KB page, whose row is the baseline. A row is the time from handing the window the version whose notes the page is
// until the page is laid out to its end and painted, within a budget of half a second at its median; it names the
// longest time the event loop was held on the way (one handler or event) in any of its runs. (The update window cannot
// be resized, so no resize is measured.)
#include "bench/support/SideBySide.h"
#include "bench/support/VirtualDisplay.h"
#include "platform/BoundedHtml.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/HTMLViewer.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateInformation.h"
#include "updater/windows/RoreUpdateWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <cstring>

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
    std::string name;
    QString page;
};

// A table of as many cells as a page keeps (16 rows of 64), each with two short words, `depth` tables deep.
QString fullTable(int depth = 1) {
    QString page = QStringLiteral("<table><tr><td>").repeated(depth - 1) + "<table border=1>";
    for (int row = 0; row < 16; ++row) {
        page += "<tr>";
        for (int column = 0; column < 64; ++column)
            page += QString("<td>r%1 c%2</td>").arg(row).arg(column);
        page += "</tr>";
    }
    return page + "</table>";
}

// One table of `cells` cells (50,000 unless said), `columns` to a row, with or without end tags.
QString table50000(int columns, bool endTags = true, int cells = 50000) {
    QString page = "<table border=1>";
    for (int cell = 0; cell < cells; ++cell) {
        if (cell % columns == 0)
            page += endTags && cell > 0 ? "</tr><tr>" : "<tr>";
        page += QString(endTags ? "<td>%1</td>" : "<td>%1").arg(cell);
    }
    return page + "</table>";
}

// What release notes say after a table, which the user must read.
const QString kBackUp = QStringLiteral("<p>Please back up your database before installing this version.</p>");

// Release notes that hold a table of `rows` by `columns` cells (r0c0, r0c1...), then what the user must read.
QString tableThenParagraph(int rows, int columns) {
    QString page = "<h2>Sorbane 5.1</h2><p>Film widths by vehicle:</p><table border=1>";
    for (int r = 0; r < rows; ++r) {
        page += "<tr>";
        for (int c = 0; c < columns; ++c)
            page += QString("<td>r%1c%2</td>").arg(r).arg(c);
        page += "</tr>";
    }
    return page + "</table>" + kBackUp;
}

// Tables of 50,000 cells in every shape.
std::vector<TextPage> tablesOf50000() {
    return {
        {"one table of 50,000 cells in one row", table50000(50000)},
        {"one table of 50,000 cells in 50 rows of 1,000", table50000(1000)},
        {"one table of 50,000 cells in 1,000 rows of 50", table50000(50)},
        {"one table of 50,000 cells in 1,000 rows of 50, without end tags", table50000(50, false)},
        {"one table of 50,000 cells in 50,000 rows", table50000(1)},
        {"a table of one row 64 cells wide, then 50,000 rows of one cell",
         "<table border=1><tr><td colspan=64>wide" + QStringLiteral("<tr><td>x").repeated(50000) + "</table>"},
        {"a table of 800 rows of 64 cells that each span 64 rows (51,200 cells)",
         "<table border=1>" + ("<tr>" + QStringLiteral("<td rowspan=64>x").repeated(64)).repeated(800) + "</table>"},
        {"a table of 1,250 rows of 40 cells that each span 3 columns and 2 rows",
         "<table border=1>" + ("<tr>" + QStringLiteral("<td colspan=3 rowspan=2>x").repeated(40)).repeated(1250) +
             "</table>"},
        {"a table of 10 rows of 10 cells, each holding a table of 500 cells (10 rows of 50)",
         "<table border=1>" + ("<tr>" + ("<td>" + table50000(50, true, 500)).repeated(10)).repeated(10) + "</table>"},
        {"one table of 50,000 cells in 1,000 rows of 50, inside three tables",
         QStringLiteral("<table><tr><td>").repeated(3) + table50000(50) + QStringLiteral("</table>").repeated(3)},
    };
}

std::vector<TextPage> textPages() {
    std::vector<TextPage> pages = {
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
        {"a table of 16 rows of 64 cells (as many cells as a page keeps)", fullTable()},
        {"the same table inside three others", fullTable(4)},
        {"a table of 40 rows of 50 cells, then a paragraph", tableThenParagraph(40, 50)},
        {"128 KB of prose inside four tables", QStringLiteral("<table><tr><td>").repeated(4) +
                                                   repeated("Faster cuts and new plotters for nesting. ", 128 * 1024)},
        {"one 120,000-letter word, Hebrew, Latin and Arabic in turn, inside four tables",
         QStringLiteral("<table><tr><td>").repeated(4) + alternating(120000, {kHebrew, kLatin, kArabic})},
    };
    // Each table of 50,000 cells alone, and as release notes where the paragraph after it must be read: the page
    // rebuilt holds the table's first cells, the line that says it was shortened, and the paragraph.
    for (const TextPage& table : tablesOf50000()) {
        pages.push_back(table);
        pages.push_back({table.name + ", then a paragraph",
                         "<h2>Sorbane 5.1</h2><p>Film widths by vehicle:</p>" + table.page + kBackUp});
    }
    return pages;
}

bool laidOut(const HTMLViewer& viewer) {
    const QTextLayout* last = viewer.document()->lastBlock().layout();
    return last && last->lineCount() > 0;
}

// A version whose release notes are the page.
Rore::UpdateInformationPtr offering(const QString& page) {
    return std::make_shared<Rore::UpdateInformation>(
        Json{{"Version", "5.1"}, {"AppName", "Sorbane"}, {"ReleaseNotes", page.toStdString()}});
}

// Hands the update window (made here, the first time) a version whose notes are the page and waits until they are
// laid out to their end (the viewer lays out the rest of a long page in steps after the first screen) and painted,
// their pixels at the display. Answers the time that took; `stall` is the longest the event loop was held on the
// way (the handler that made and showed the window, an event, the paint).
double shownMs(RoreUpdateWindow*& window, const std::shared_ptr<Rore::UpdateChecker>& checker, const QString& page,
               double& stall) {
    // The version as the checker hands it over, its list read already.
    const Rore::UpdateInformationPtr version = offering(page);
    meter()->longest = 0;
    const auto start = Bench::Clock::now();
    const double handler = Bench::timeMs([&] {
        if (!window)
            window = RoreUpdateWindow::instance();
        window->ChooseUpdate(checker, {version});
    });
    while (!laidOut(window->hvNotes()) || !window->isVisible()) {
        QCoreApplication::processEvents();
        if (Bench::msSince(start) > 120000)
            throw std::runtime_error("the page was not laid out in two minutes");
    }
    QCoreApplication::processEvents();
    const double painted = Bench::timeMs([&] {
        window->repaint();
        QGuiApplication::sync();
    });
    stall = std::max({handler, meter()->longest, painted});
    return Bench::msSince(start);
}

// One page shown cold, in a process of its own whose window is made for it: the page of that index, or the
// ordinary page. Prints "stall <ms>", then the time to show it on the last line.
int showCold(const std::string& which) {
    const QTemporaryDir preferences;
    const auto checker = std::make_shared<Rore::UpdateChecker>(preferences.path(), QStringLiteral("Rore_Preferences"));
    const QString page = which == "ordinary" ? ordinaryNotes() : textPages().at(std::stoul(which)).page;
    RoreUpdateWindow* window = nullptr;
    double stall = 0;
    const double shown = shownMs(window, checker, page, stall);
    // Notes whose paragraph after a table was lost would be shown sooner, and wrongly.
    if (page.endsWith(kBackUp) &&
        !window->hvNotes().PlainText().endsWith(QTextDocumentFragment::fromHtml(kBackUp).toPlainText())) {
        std::fprintf(stderr, "the paragraph after the table is not shown\n");
        return 1;
    }
    std::printf("stall %.3f\n%.3f\n", stall, shown);
    return 0;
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
        Bench::measured([&] {
            Bench::Samples ours, asItCame;
            Bench::alternate(
                Bench::reps(5), [&] { return showMs(BoundedHtml::bounded(c.page)); }, [&] { return showMs(c.page); },
                ours, asItCame);
            return Bench::timeRow(c.path, ours, asItCame);
        });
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
        Bench::measured([&] {
            Bench::Samples ours, reference;
            Bench::alternate(
                Bench::reps(5), [&] { return showMs(BoundedHtml::bounded(c.page)); }, [&] { return showMs(ordinary); },
                ours, reference);
            return Bench::timeRow(c.path, ours, reference, Bench::Goal::AtMost, 2.0);
        });
    }
}

void text(const std::string& where) {
    const std::vector<TextPage> pages = textPages();
    const auto cold = [&](const std::string& name, const std::string& which) {
        Bench::measured([&] {
            Bench::Samples shown;
            double worstStall = 0;
            for (int r = 0; r < Bench::reps(5); ++r) {
                Bench::Ran ran;
                shown.add(Bench::runSelf({"--page", which}, &ran));
                double stall = 0;
                if (std::sscanf(ran.out.c_str(), "stall %lf", &stall) == 1)
                    worstStall = std::max(worstStall, stall);
            }
            Bench::Row row =
                Bench::budgetRow("Notes page shown cold " + where + " (a fresh process each): " + name, shown, 500.0);
            row.program += Bench::format(", worst stall %.1f ms", worstStall);
            return row;
        });
    };
    cold("an ordinary 45 KB page", "ordinary");
    for (std::size_t i = 0; i < pages.size(); ++i)
        cold(pages[i].name, std::to_string(i));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--page") == 0) {
        // At the display the parent started (its DISPLAY and platform are in the environment).
        StallMeter app(argc, argv);
        return showCold(argv[2]);
    }
    const Bench::VirtualDisplay display;
    display.useForQt();
    StallMeter app(argc, argv);
    nesting();
    text(display ? "at a virtual display" : "offscreen (no virtual display)");
    return 0;
}
