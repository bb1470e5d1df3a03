// Shaping cost against job length: a job of pen moves with a few commands that the Filter rules rewrite, shaped
// with a Filter of 20 rules and a Footer. Shaping must stay linear in the job's length: ten times the length may
// take at most eleven times as long. Checked in this process with the two lengths in a shuffled order every
// round, and in fresh processes (one shaping each), by turns.
#include "bench/support/SideBySide.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstring>

namespace {

constexpr qsizetype kSmall = qsizetype(1) << 20; // a 1 MB job
constexpr qsizetype kLarge = 10 * kSmall;

QString makeJob(qsizetype size) {
    QString job = QStringLiteral("IN;VS10;");
    job.reserve(size + 64);
    int i = 0;
    while (job.size() < size) {
        const int x = (i * 37) % 20000;
        const int y = (i * 91) % 12000;
        job += QLatin1String("PU") + QString::number(x) + u',' + QString::number(y) + QLatin1String(";PD") +
               QString::number(x + 250) + u',' + QString::number(y + 120) + u';';
        if (i % 500 == 0)
            job += QStringLiteral("VS10;!");
        ++i;
    }
    job += QStringLiteral("PU;");
    return job;
}

void setRules() {
    CutterUtilities::Filter = {
        "VS~esc~VS20;",    "!~esc~NULL",    "PR;PD,~esc~PD", "SP~esc~NULL",  "IN;~esc~IN;IN;",
        "VS20;~esc~VS25;", "XY~esc~NULL",   "AA~esc~BB",     "LT~esc~NULL",  "FS~esc~FS3;",
        "PT~esc~NULL",     "CI~esc~NULL",   "WD~esc~NULL",   "DF;~esc~NULL", "TL~esc~NULL",
        "ZZ9;~esc~NULL",   "EA~esc~EA0,0;", "RO~esc~NULL",   "PS~esc~NULL",  "?~esc~NULL",
    };
    CutterUtilities::Footer = {"40", "PU~esc~IN;"};
    CutterUtilities::tlength = 1200;
    CutterUtilities::PostFeed = 2.5;
}

double shapeMs(const QString& job) {
    CutterUtilities::pltData = job;
    QString shaped;
    const double ms = Bench::timeMs([&] { shaped = CutterUtilities::UTL_CUT_FilterPLT(); });
    // The rules rewrite the commands they name: a job that comes back unchanged was not shaped.
    if (shaped.size() < job.size() / 2 || !shaped.contains(QLatin1String("VS25;")) || shaped.contains(u'!'))
        throw std::runtime_error("the job was not shaped");
    return ms;
}

// The fresh-process case: the job read from a file, as the program gets it, then shaped once.
int once(const char* file) {
    QFile f(QString::fromLocal8Bit(file));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QString job = QString::fromLatin1(f.readAll());
    setRules();
    std::printf("%.4f\n", shapeMs(job));
    return 0;
}

// A Repeat header item writes its text once for every character of the job, in front of it: 5 MB against 1 MB.
void repeatHeader() {
    CutterUtilities::Header = {"Repeat~esc~;"};
    CutterUtilities::Filter.clear();
    CutterUtilities::Footer.clear();
    CutterUtilities::mycutter = std::make_shared<Cutter>(QString(), QString());
    const QString small = makeJob(kSmall), large = makeJob(5 * kSmall);
    const auto shape = [](const QString& job) {
        CutterUtilities::pltData = job;
        QString shaped;
        const double ms = Bench::timeMs([&] { shaped = CutterUtilities::UTL_CUT_FilterPLT(); });
        if (shaped.size() != 2 * job.size() + 1)
            throw std::runtime_error("the Repeat item was not applied");
        return ms;
    };
    Bench::Samples smallMs, largeMs;
    Bench::alternate(
        Bench::reps(5), [&] { return shape(large); }, [&] { return shape(small); }, largeMs, smallMs);
    Bench::timeRow("job shaping, Repeat header, 5 MB vs 1 MB", largeMs, smallMs).print();
    CutterUtilities::Header.clear();
    CutterUtilities::mycutter.reset();
}

// What the memory alone gives: the job copied five times (each rule that applies rewrites it once) and read once
// more, 10 MB against 1 MB, with the sizes shuffled as above. A 1 MB job stays in the processor's caches, a 10 MB
// one does not; this ratio is the floor of any shaping that rewrites the job.
void memoryFloor(const QString& small, const QString& large) {
    QString a, b;
    const auto copies = [&](const QString& job) {
        return Bench::timeMs([&] {
            a.resize(0);
            a.append(job);
            for (int k = 0; k < 4; ++k) {
                QString& to = k % 2 ? a : b;
                const QString& from = k % 2 ? b : a;
                to.resize(0);
                to.append(from);
            }
            Bench::keep(a.count(u'!'));
        });
    };
    Bench::Samples smallMs, largeMs;
    for (int r = 0; r < Bench::reps(15); ++r) {
        std::array<int, 2> order{0, 1};
        std::shuffle(order.begin(), order.end(), Bench::random());
        for (const int which : order)
            (which == 0 ? smallMs : largeMs).add(copies(which == 0 ? small : large));
    }
    Bench::timeRow("job shaping floor: five copies and a scan, 10 MB vs 1 MB", largeMs, smallMs).print();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0)
        return once(argv[2]);

    setRules();
    const QString small = makeJob(kSmall);
    const QString large = makeJob(kLarge);
    Bench::Samples smallMs, largeMs;
    const int rounds = Bench::reps(15);
    for (int r = 0; r < rounds; ++r) {
        std::array<int, 2> order{0, 1};
        std::shuffle(order.begin(), order.end(), Bench::random());
        for (const int which : order) {
            if (which == 0)
                smallMs.add(shapeMs(small));
            else
                largeMs.add(shapeMs(large));
        }
    }
    Bench::timeRow("job shaping 20 rules, 10 MB vs 1 MB, one process, shuffled", largeMs, smallMs, Bench::Goal::AtMost,
                   11)
        .print();

    QTemporaryDir scratch;
    const std::string files[2] = {scratch.filePath(QStringLiteral("small.plt")).toStdString(),
                                  scratch.filePath(QStringLiteral("large.plt")).toStdString()};
    for (int which : {0, 1}) {
        QFile f(QString::fromStdString(files[which]));
        if (!f.open(QIODevice::WriteOnly) || f.write((which == 0 ? small : large).toLatin1()) < 0)
            throw std::runtime_error("cannot write the job file");
    }
    Bench::Samples freshSmall, freshLarge;
    for (int r = 0; r < rounds; ++r) {
        std::array<int, 2> order{0, 1};
        std::shuffle(order.begin(), order.end(), Bench::random());
        for (const int which : order) {
            const double ms = Bench::runSelf({"--once", files[which]});
            (which == 0 ? freshSmall : freshLarge).add(ms);
        }
    }
    Bench::timeRow("job shaping 20 rules, 10 MB vs 1 MB, fresh processes", freshLarge, freshSmall, Bench::Goal::AtMost,
                   11)
        .print();
    memoryFloor(small, large);
    repeatHeader();
    return 0;
}
