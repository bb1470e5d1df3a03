// Showing a notes page from outside (the update window's notes are unsigned): Qt's text document given the page as
// BoundedHtml rebuilds it, beside the same document given the page as it came. The page as it came is timed only
// where the document survives it in reasonable time (its table layout doubles with each level of nesting: 20
// nested tables take it most of a minute); at the hostile sizes (3,000 nested tables overflow its stack,
// 30,000 nested tables or 200,000 nested lists keep it busy for minutes) the bounded page is set beside an ordinary
// notes page of 45 KB given as it came, and must not take longer than twice that.
#include "bench/support/SideBySide.h"
#include "platform/BoundedHtml.h"

#include <QGuiApplication>
#include <QTextDocument>

namespace {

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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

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
    return 0;
}
