// Reading HP-GL template text beside a strtol scan of the same text's 8-bit bytes (every number read and folded
// into a checksum, nothing kept): 1,000 templates of 1,000 vertices each, side by side on the film. Measured warm
// (by turns in this process) and as the first read of a fresh process, where the reader's memory is new to the
// process. Every read is checked whole: the templates' count, and a checksum of every point's coordinates in
// order, which must equal the scan's checksum of the numbers in the text. Rates count the text's 8-bit bytes.
// Joining contained outlines is measured against the plain read, for information.
#include "bench/support/SideBySide.h"
#include "geometry/TemplateGroup.h"
#include "templates/PLTUtilities.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>

namespace {

// One closed outline of `vertices` points (a wavy ring, so the vertices are all different) per template, in
// rows of `perRow`, `pitch` units apart.
QString nestText(int templates, int vertices, double pitch = 30000, double radius = 12000, int perRow = 40) {
    QString text = QStringLiteral("IN;");
    for (int t = 0; t < templates; ++t) {
        const double cx = pitch * (t % perRow) + pitch / 2, cy = pitch * (t / perRow) + pitch / 2;
        for (int i = 0; i < vertices; ++i) {
            const double a = 2 * M_PI * (i % (vertices - 1)) / (vertices - 1);
            const double r = radius * (1 + std::sin(7 * a) / 15);
            text += (i == 0 ? QLatin1String("PU") : QLatin1String("PD"));
            text +=
                QString::number(qRound(cx + r * std::cos(a))) + u',' + QString::number(qRound(cy + r * std::sin(a)));
            text += u';';
        }
    }
    return text + QStringLiteral("PU;");
}

constexpr int kTemplates = 1000;
constexpr int kVertices = 1000;

// A checksum of a sequence of numbers, order and all: a coordinate read wrong, dropped or moved changes it.
struct Checksum {
    std::uint64_t value = 0;
    std::size_t count = 0;
    void add(long long v) {
        value = value * 1000003u + std::uint64_t(v);
        ++count;
    }
    bool operator==(const Checksum&) const = default;
};

// Every point of the templates, x then y, in order.
Checksum pointsOf(const TemplateGroup& group) {
    Checksum sum;
    for (const TemplateRef& t : group.Templates)
        for (const CutPath& path : t->Cuts)
            for (const CutPoint& p : path.Points) {
                sum.add(p.x);
                sum.add(p.y);
            }
    return sum;
}

// The reference: every number of the text read with strtol, in order. The texts here hold no number but the
// points' coordinates.
Checksum strtolScan(const std::string& bytes) {
    const char* p = bytes.c_str();
    const char* end = p + bytes.size();
    Checksum sum;
    while (p < end) {
        const char c = *p;
        if ((c >= '0' && c <= '9') || c == '-' || c == '+') {
            char* next = nullptr;
            sum.add(std::strtol(p, &next, 10));
            p = next > p ? next : p + 1;
        } else {
            ++p;
        }
    }
    Bench::keep(sum.value);
    return sum;
}

void check(std::size_t got, std::size_t expected, const char* what) {
    if (got != expected)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(got) + " instead of " +
                                 std::to_string(expected));
}

// The reference's checksum of each text read, made once (outside every timing).
const Checksum& expectedPoints(const QString& text) {
    static std::deque<std::pair<QString, Checksum>> made; // stays where it is as more are made
    for (const auto& [t, sum] : made)
        if (t.constData() == text.constData() && t.size() == text.size())
            return sum;
    made.emplace_back(text, strtolScan(text.toStdString()));
    return made.back().second;
}

// One timed read, its template count checked; and, for the plain read, every point against the scan.
double readMs(const QString& text, bool join, std::size_t expected, const char* what) {
    std::shared_ptr<TemplateGroup> read;
    const double ms = Bench::timeMs([&] { read = PLTUtilities::ReadPLTData(text, join); });
    check(read->Templates.size(), expected, what);
    if (!join && !(pointsOf(*read) == expectedPoints(text)))
        throw std::runtime_error(std::string(what) + ": the points read differ from the numbers in the text");
    return ms;
}

// The fresh-process case: reads the text from a file as the program gets it, then times one first read.
int firstRead(const std::string& which, const char* file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double ms = 0;
    if (which == "program") {
        ms = readMs(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), false, kTemplates, "templates read");
    } else {
        Checksum numbers;
        ms = Bench::timeMs([&] { numbers = strtolScan(bytes); });
        check(numbers.count, std::size_t(kTemplates) * kVertices * 2, "numbers scanned");
    }
    std::printf("%.4f\n", ms);
    return 0;
}

void warmAndFresh() {
    const QString text = nestText(kTemplates, kVertices);
    const std::string bytes = text.toStdString();
    const double size = double(bytes.size());
    Bench::measured([&] {
        Bench::Samples reader, scan;
        Bench::alternate(
            Bench::reps(7), [&] { return readMs(text, false, kTemplates, "templates read"); },
            [&] {
                Checksum numbers;
                const double ms = Bench::timeMs([&] { numbers = strtolScan(bytes); });
                check(numbers.count, std::size_t(kTemplates) * kVertices * 2, "numbers scanned");
                return ms;
            },
            reader, scan);
        return Bench::rateRow("HP-GL read 1,000 x 1,000, warm, vs strtol scan", size, reader, scan,
                              Bench::Goal::AtLeast, 0.5);
    });

    QTemporaryDir scratch;
    const std::string file = scratch.filePath(QStringLiteral("nest.plt")).toStdString();
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    Bench::measured([&] {
        Bench::Samples freshReader, freshScan;
        Bench::alternate(
            Bench::reps(7),
            [&] {
                return Bench::runSelf({"--first", "program", file});
            },
            [&] {
                return Bench::runSelf({"--first", "reference", file});
            },
            freshReader, freshScan);
        return Bench::rateRow("HP-GL read 1,000 x 1,000, first in a fresh process, vs strtol scan", size, freshReader,
                              freshScan, Bench::Goal::AtLeast, 0.5);
    });
}

// Joining contained outlines against the plain read of the same text.
void joined(const std::string& path, const QString& text, std::size_t joinedCount, std::size_t plainCount) {
    Bench::measured([&] {
        Bench::Samples join, plain;
        Bench::alternate(
            Bench::reps(5), [&] { return readMs(text, true, joinedCount, "templates after joining"); },
            [&] { return readMs(text, false, plainCount, "templates read"); }, join, plain);
        return Bench::timeRow(path, join, plain);
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--first") == 0)
        return firstRead(argv[2], argv[3]);
    warmAndFresh();
    // 40,000 small separate outlines (about 1.3 MB of text): no pair is joined.
    joined("join 40,000 separate outlines, vs the plain read", nestText(40000, 4, 300, 100, 200), 40000, 40000);
    // Two nested outlines of 20,000 vertices: one template.
    const QString outer = nestText(1, 20000, 60000, 25000);
    const QString inner = nestText(1, 20000, 60000, 20000);
    joined("join 2 nested 20,000-vertex outlines, vs the plain read", outer + inner.mid(3), 1, 2);
    return 0;
}
