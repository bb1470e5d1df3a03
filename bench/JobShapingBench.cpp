// Shaping a job against a plain copy of it: a job of pen moves with a few commands that the rules rewrite, 1 MB
// and 10 MB long, shaped with each rule set of the sample cutter table (the stand-in server's
// "cuttersettings_v2.json") and with a Filter of 20 rules and a Footer; and jobs of 500,000 and 5,000,000 "é"
// (1 and 10 MB) with a Filter rule that finds "é" (a find text that is not ASCII, which the program searches
// apart). Shaping may cost at most three plain copies of the job, and ten times the job may grow its time at most
// 1.3 times as much as it grows a plain copy's. Every shaped job is compared whole with the text a plain,
// rule-by-rule rewrite of the job gives (written here, apart from the program's own scans). The first shape of a
// fresh process, where the program's buffers are new, is shown beside the warm median. Rules that multiply the job
// past the limit are refused in time that follows the job, not what the rules would make of it: refusing is timed
// against building the longest job such rules may make, and against a copy of the job; a chain of rules that each
// double the "0" of a small template, refused at the limit, takes at most a tenth of the time the longest chain
// within the limit takes to build, and adds at most 64 MB to its process.
#include "bench/support/SideBySide.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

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
        if (i % 700 == 0)
            job += QStringLiteral("PR;PD,40,40;");
        ++i;
    }
    job += QStringLiteral("PU;");
    return job;
}

struct RuleSet {
    std::string name;
    QString header, filter, footer, postFeed; // as the cutter table holds them
};

RuleSet twentyRules() {
    return {"20 rules", QStringLiteral("NULL"),
            QStringLiteral("VS~esc~VS20;|!~esc~NULL|PR;PD,~esc~PD|SP~esc~NULL|IN;~esc~IN;IN;|VS20;~esc~VS25;|XY~esc~"
                           "NULL|AA~esc~BB|LT~esc~NULL|FS~esc~FS3;|PT~esc~NULL|CI~esc~NULL|WD~esc~NULL|DF;~esc~NULL|"
                           "TL~esc~NULL|ZZ9;~esc~NULL|EA~esc~EA0,0;|RO~esc~NULL|PS~esc~NULL|?~esc~NULL"),
            QStringLiteral("40|PU~esc~IN;"), QStringLiteral("2.5")};
}

// The rule sets of the sample cutter table, as the program reads them from that file.
std::vector<RuleSet> sampleRuleSets() {
    QFile f(QStringLiteral(BENCH_SAMPLE_CUTTERS));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the sample cutter table");
    const auto makers = CutterTable::read(QString::fromUtf8(f.readAll()));
    if (!makers)
        throw std::runtime_error("the sample cutter table: " + makers.error().toStdString());
    std::vector<RuleSet> sets;
    for (const CutterTable::Maker& m : *makers)
        sets.push_back({m.mfg.toStdString(), m.values[1], m.values[2], m.values[3], m.values[4]});
    if (sets.empty())
        throw std::runtime_error("the sample cutter table has no maker");
    return sets;
}

void load(const RuleSet& set) {
    CutterUtilities::Header.clear();
    CutterUtilities::Filter.clear();
    CutterUtilities::Footer.clear();
    CutterUtilities::UTL_CUT_FillRules(set.header, set.filter, set.footer, set.postFeed);
    CutterUtilities::tlength = 1200;
}

// --- The plain rewrite the shaped job is checked against -----------------------------------------------------

QStringList split(const QString& item) {
    return item.split(QStringLiteral("~esc~"));
}

QString replacement(const QString& text) {
    return text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : text;
}

QString plainNumber(double v) {
    QString s = QString::number(v, 'f', 6);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return v == 0 ? QStringLiteral("0") : s;
}

// Header items replace their text everywhere; a Filter rule replaces every copy of the whole first command that
// starts with its text (one character, and "PR;PD,", are taken as they are); the Footer puts the feed-out in
// place of everything from the last "PU;" on.
QString rewritten(QString job) {
    using namespace CutterUtilities;
    if (!Header.isEmpty() && Header.first().compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
        for (const QString& item : Header)
            job.replace(split(item)[0], replacement(split(item)[1]), Qt::CaseInsensitive);
    for (const QString& item : Filter) {
        const QStringList parts = split(item);
        const qsizetype first = job.indexOf(parts[0], 0, Qt::CaseInsensitive);
        if (parts[0].isEmpty() || first < 0)
            continue;
        QString target = parts[0];
        if (parts[0].size() > 1 && parts[0].compare(QLatin1String("PR;PD,"), Qt::CaseInsensitive) != 0) {
            const qsizetype end = job.indexOf(u';', first + parts[0].size() - 1);
            if (end < 0)
                continue;
            target = job.mid(first, end - first + 1);
        }
        job.replace(target, replacement(parts[1]), Qt::CaseInsensitive);
    }
    const qsizetype feed = job.lastIndexOf(QLatin1String("PU;"), -1, Qt::CaseInsensitive);
    if (!Footer.isEmpty() && feed >= 1) {
        const QStringList parts = split(Footer[1]);
        const double number = std::floor((tlength + PostFeed) * Footer[0].toDouble() * 10) / 10;
        QString a = parts[0], b = parts[1];
        job.truncate(feed);
        if (b.contains(QLatin1String("##")))
            job += a + b.remove(QLatin1String("##")) + plainNumber(number) + u';';
        else if (a.contains(QLatin1String("##")))
            job += a.remove(QLatin1String("##")) + plainNumber(number) + u';' + b;
        else
            job += a + plainNumber(std::round(number)) + QLatin1String(",0;") + b;
    }
    return job;
}

// --- Timing ----------------------------------------------------------------------------------------------------

double shapeMs(const QString& job, const QString& expected) {
    CutterUtilities::pltData = job;
    QString shaped;
    const double ms = Bench::timeMs([&] { shaped = CutterUtilities::UTL_CUT_FilterPLT(); });
    if (shaped != expected)
        throw std::runtime_error("the shaped job differs from the rewrite");
    return ms;
}

// The reference: the job copied once into memory of its own, as any step that hands a job on does.
double copyMs(const QString& job) {
    QString copy;
    const double ms = Bench::timeMs([&] {
        copy = QString(job.constData(), job.size());
        Bench::keep(copy.constData());
    });
    if (copy.size() != job.size())
        throw std::runtime_error("the copy is short");
    return ms;
}

void shapingRows(const RuleSet& set, const QString& small, const QString& large) {
    load(set);
    for (const QString* job : {&small, &large}) {
        const QString expected = rewritten(*job);
        if (expected == *job)
            throw std::runtime_error("rule set " + set.name + " leaves the job as it is: nothing would be measured");
        Bench::measured([&] {
            Bench::Samples shaping, copying;
            Bench::alternate(
                Bench::reps(11), [&] { return shapeMs(*job, expected); }, [&] { return copyMs(*job); }, shaping,
                copying);
            return Bench::timeRow("job shaping, " + set.name + ", " + (job == &small ? "1 MB" : "10 MB") +
                                      ", vs a plain copy",
                                  shaping, copying, Bench::Goal::AtMost, 3);
        });
    }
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
        if (shaped.size() != 2 * job.size() + 1 || !shaped.endsWith(job) ||
            shaped.left(job.size() + 1) != QString(job.size() + 1, u';'))
            throw std::runtime_error("the Repeat item was not applied");
        return ms;
    };
    Bench::measured([&] {
        Bench::Samples smallMs, largeMs;
        Bench::alternate(
            Bench::reps(5), [&] { return shape(large); }, [&] { return shape(small); }, largeMs, smallMs);
        return Bench::timeRow("job shaping, Repeat header, 5 MB vs 1 MB", largeMs, smallMs);
    });
    CutterUtilities::Header.clear();
    CutterUtilities::mycutter.reset();
}

// "x9.87 (41.3 / 4.18 ms)": the growth from the smaller job to the larger, at the medians.
std::string growthText(const Bench::Samples& large, const Bench::Samples& small) {
    return Bench::format("x%.2f", large.median() / small.median()) +
           Bench::format(" (%.2f / %.2f ms)", large.median(), small.median());
}

// --- Jobs of a letter that is not ASCII ---------------------------------------------------------------------------

const QString kOtherRule = QStringLiteral("\u00e9~esc~e");

void loadOtherRule() {
    CutterUtilities::Header.clear();
    CutterUtilities::Filter = {kOtherRule};
    CutterUtilities::Footer.clear();
}

// Every "é" becomes "e": linear in the job, one read of it, not one per occurrence. Jobs of 1 and 10 MB: the work
// dwarfs the timer, and both sizes are served alike by the caches of the machines this runs on (a copy of up to
// some 13 MB runs at one cost per byte there, a copy of 40 MB or more at half that speed), so the ratio reads the
// work, not the cache. Larger jobs are no way out: past 64 Mi characters a job is beyond the program's limit.
constexpr qsizetype kOtherLetters = 500000;

void otherLetterRows() {
    loadOtherRule();
    const QString job(kOtherLetters, u'\u00e9'), larger(10 * kOtherLetters, u'\u00e9');
    const QString expected = rewritten(job), largerExpected = rewritten(larger);
    if (expected != QString(job.size(), u'e'))
        throw std::runtime_error("the rewrite of the \"\u00e9\" job is wrong");
    Bench::measured([&] {
        Bench::Samples shaping, copying;
        Bench::alternate(
            Bench::reps(21), [&] { return shapeMs(job, expected); }, [&] { return copyMs(job); }, shaping, copying);
        return Bench::timeRow("job shaping, 500,000 \"\u00e9\" (1 MB), Filter \"\u00e9\" to \"e\", vs a plain copy",
                              shaping, copying, Bench::Goal::AtMost, 3);
    });
    // Ten times the job against ten times a copy into memory written before (as the shaping's kept buffers are):
    // what the machine itself does with ten times the bytes, a larger share of them going past the caches. The
    // four are timed by turns in each round; the shaping's growth is judged against the copy's.
    QString into(larger.size(), u' ');
    const auto copyInto = [&](const QString& from) {
        return Bench::timeMs([&] {
            std::memcpy(into.data(), from.constData(), std::size_t(from.size()) * sizeof(QChar));
            Bench::keep(into.constData());
        });
    };
    Bench::measured([&] {
        Bench::Samples shapeLarge, shapeSmall, copyLarge, copySmall, growths;
        const std::function<void()> each[] = {
            [&] { shapeLarge.add(shapeMs(larger, largerExpected)); }, [&] { shapeSmall.add(shapeMs(job, expected)); },
            [&] { copyLarge.add(copyInto(larger)); }, [&] { copySmall.add(copyInto(job)); }};
        for (int round = 0, rounds = Bench::reps(41); round < rounds; ++round) {
            for (int k = 0; k < 4; ++k) // a different one first in every round
                each[(round + k) % 4]();
            // The four of a round are paired, as a two-sided row's are: the ratio is the median of the rounds' own.
            growths.add((shapeLarge.values.back() / shapeSmall.values.back()) /
                        (copyLarge.values.back() / copySmall.values.back()));
        }
        return Bench::Row{"job shaping, 5,000,000 vs 500,000 \"\u00e9\" (10x the job), its growth vs a plain copy's "
                          "growth (linear)",
                          growthText(shapeLarge, shapeSmall),
                          growthText(copyLarge, copySmall),
                          growths.median(),
                          Bench::Goal::AtMost,
                          1.3};
    });
}

// --- Rules that multiply the job ---------------------------------------------------------------------------------

// k Header items that each put ten P in the place of every P.
JobShaping::Rules tenfold(int k) {
    JobShaping::Rules rules;
    rules.header = QStringList(k, QStringLiteral("P~esc~PPPPPPPPPP"));
    return rules;
}

double refuseMs(const QString& job, const JobShaping::Rules& rules) {
    JobShaping::Outcome o;
    const double ms = Bench::timeMs([&] { o = JobShaping::shape(job, rules); });
    if (o.fault != JobShaping::Outcome::Fault::TooLarge || o.job != job)
        throw std::runtime_error("the growing job was not refused as it came");
    return ms;
}

double buildMs(const QString& job, const JobShaping::Rules& rules, qsizetype size) {
    JobShaping::Outcome o;
    const double ms = Bench::timeMs([&] { o = JobShaping::shape(job, rules); });
    if (!o.ok() || o.job.size() != size)
        throw std::runtime_error("the growing job was not built whole");
    return ms;
}

// The P of a job, and its length once k rules have each put ten P in the place of every one.
qsizetype grown(const QString& job, int k) {
    qsizetype p = job.count(u'P'), size = job.size() - p;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return size + p;
}

// A job of 20 characters with four P: seven rules make 40,000,016 characters, the longest such job within the
// limit; eight would make 400 million and are refused. Then a job of 1 MB (about 95,000 P): two rules make 10 MB,
// three would make 96 MB. Refusing is timed against building the longest job the same rules may make, and the
// refusal of 1 MB against a plain copy of it.
void growingRows() {
    const QString twenty = QStringLiteral("IN;VS10;PPPPD1,1;XX;");
    const JobShaping::Rules seven = tenfold(7), eight = tenfold(8), two = tenfold(2), three = tenfold(3);
    if (grown(twenty, 7) > JobShaping::kMaxJob || grown(twenty, 8) <= JobShaping::kMaxJob)
        throw std::runtime_error("the 20-character job does not straddle the limit");
    Bench::measured([&] {
        Bench::Samples refusing, building;
        Bench::alternate(
            Bench::reps(5), [&] { return refuseMs(twenty, eight); },
            [&] { return buildMs(twenty, seven, grown(twenty, 7)); }, refusing, building);
        return Bench::timeRow("job shaping, 20 characters, 8 rules x10 (400 million: refused) vs 7 built (40 million)",
                              refusing, building, Bench::Goal::AtMost, 0.01);
    });
    const QString job = makeJob(kSmall);
    if (grown(job, 2) > JobShaping::kMaxJob || grown(job, 3) <= JobShaping::kMaxJob)
        throw std::runtime_error("the 1 MB job does not straddle the limit");
    Bench::measured([&] {
        Bench::Samples refusing, building;
        Bench::alternate(
            Bench::reps(5), [&] { return refuseMs(job, three); }, [&] { return buildMs(job, two, grown(job, 2)); },
            refusing, building);
        return Bench::timeRow("job shaping, 1 MB, 3 rules x10 (96 MB: refused) vs 2 built (10 MB)", refusing, building,
                              Bench::Goal::AtMost, 1);
    });
    Bench::measured([&] {
        Bench::Samples refusing, copying;
        Bench::alternate(
            Bench::reps(11), [&] { return refuseMs(job, three); }, [&] { return copyMs(job); }, refusing, copying);
        return Bench::timeRow("job shaping, 1 MB, 3 rules x10 (96 MB: refused) vs a plain copy", refusing, copying);
    });
}

// --- A chain of doubling rules ---------------------------------------------------------------------------------

// A template of 52 characters, 18 of them "0", and Filter rules that each put "00" in the place of every "0": 21
// rules make 37,748,770 characters, the longest such job within the limit; 22 would make 75,497,506 and are refused.
const QString kDoublingJob = QStringLiteral("IN;SP1;PU10,10;PD1000,10,1000,1000,10,1000,10,10;PU;");

qsizetype doubled(int k) {
    const qsizetype zeros = kDoublingJob.count(u'0');
    return kDoublingJob.size() - zeros + (zeros << k);
}

// The peak resident memory made the resident memory of now (where the kernel allows), in KiB: what follows is
// measured from here.
long peakFromNow() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return Bench::statusKiB("VmRSS");
}

// In the fresh process: the chain of k rules shaped once, timed and checked; prints the peak memory it added (KiB)
// and then the time.
int doublingShape(int k) {
    JobShaping::Rules rules;
    rules.filter = QStringList(k, QStringLiteral("0~esc~00"));
    const QString job = kDoublingJob;
    const long before = peakFromNow();
    JobShaping::Outcome o;
    const double ms = Bench::timeMs([&] { o = JobShaping::shape(job, rules); });
    const long added = Bench::statusKiB("VmHWM") - before;
    const qsizetype zeros = kDoublingJob.count(u'0');
    if (doubled(k) <= JobShaping::kMaxJob ? !o.ok() || o.job.size() != doubled(k) || o.job.count(u'0') != zeros << k
                                          : o.fault != JobShaping::Outcome::Fault::TooLarge || o.job != job)
        throw std::runtime_error("the doubling chain was not shaped as it should be");
    std::printf("peak %ld\n%.4f\n", added, ms);
    return 0;
}

// The chain refused at the program's limit against the longest job it may build, each shape in a fresh process:
// the time, and the peak memory each adds to its process. The refusal may take a tenth of the building's time and
// add 64 MB at most (the job it refuses would hold 151 MB).
void doublingRows() {
    if (doubled(21) > JobShaping::kMaxJob || doubled(22) <= JobShaping::kMaxJob)
        throw std::runtime_error("the doubling chain does not straddle the limit");
    Bench::Samples refusingMs, buildingMs, refusingKiB, buildingKiB;
    const auto once = [](int k, Bench::Samples& kib) {
        Bench::Ran ran;
        const double ms = Bench::runSelf({"--doubling", std::to_string(k)}, &ran);
        const std::size_t at = ran.out.rfind("peak ");
        if (at == std::string::npos)
            throw std::runtime_error("the doubling chain's process printed no peak");
        kib.add(std::strtod(ran.out.c_str() + at + 5, nullptr));
        return ms;
    };
    Bench::measured([&] {
        refusingMs = buildingMs = refusingKiB = buildingKiB = {};
        Bench::alternate(
            Bench::reps(5), [&] { return once(22, refusingKiB); }, [&] { return once(21, buildingKiB); }, refusingMs,
            buildingMs);
        return Bench::timeRow("job shaping, 52 characters, 22 Filter rules 0 to 00 (75.5 million: refused) vs 21 built "
                              "(37.7 million), fresh processes",
                              refusingMs, buildingMs, Bench::Goal::AtMost, 0.1);
    });
    constexpr double kBudgetKiB = 64 * 1024;
    Bench::Row memory{
        "job shaping, 52 characters, 22 Filter rules 0 to 00 (refused), peak memory added to the process",
        Bench::format("%.1f MB (max %.1f)", refusingKiB.median() / 1024,
                      *std::max_element(refusingKiB.values.begin(), refusingKiB.values.end()) / 1024),
        Bench::format("budget %.0f MB (21 built add %.1f MB)", kBudgetKiB / 1024, buildingKiB.median() / 1024),
        refusingKiB.median() / kBudgetKiB,
        Bench::Goal::AtMost,
        1.0};
    memory.print();
}

// --- The first shape of a fresh process -----------------------------------------------------------------------

// In the fresh process: the job made and the rules loaded, then one shape timed and checked.
int firstShape(const std::string& which) {
    QString job;
    if (which == "20 rules") {
        const RuleSet set = twentyRules();
        load(set);
        job = makeJob(kSmall);
    } else {
        loadOtherRule();
        job = QString(kOtherLetters, u'\u00e9');
    }
    CutterUtilities::pltData = job;
    QString shaped;
    const double ms = Bench::timeMs([&] { shaped = CutterUtilities::UTL_CUT_FilterPLT(); });
    if (shaped != rewritten(job))
        throw std::runtime_error("the first shaped job differs from the rewrite");
    std::printf("%.4f\n", ms);
    return 0;
}

void firstShapeRows() {
    for (const std::string which : {"20 rules", "\u00e9"}) {
        const QString job = which == "20 rules" ? makeJob(kSmall) : QString(kOtherLetters, u'\u00e9');
        if (which == "20 rules")
            load(twentyRules());
        else
            loadOtherRule();
        const QString expected = rewritten(job);
        Bench::measured([&] {
            Bench::Samples fresh, warm;
            Bench::alternate(
                Bench::reps(7),
                [&] {
                    return Bench::runSelf({"--first", which});
                },
                [&] { return shapeMs(job, expected); }, fresh, warm);
            return Bench::timeRow(
                "job shaping, " +
                    (which == "20 rules" ? std::string("20 rules, 1 MB") : std::string("500,000 \"\u00e9\"")) +
                    ", first shape in a fresh process, vs the warm median",
                fresh, warm);
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--first") == 0)
        return firstShape(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--doubling") == 0)
        return doublingShape(std::atoi(argv[2]));
    const QString small = makeJob(kSmall);
    const QString large = makeJob(kLarge);
    shapingRows(twentyRules(), small, large);
    for (const RuleSet& set : sampleRuleSets())
        shapingRows(set, small, large);
    repeatHeader();
    otherLetterRows();
    growingRows();
    doublingRows();
    firstShapeRows();
    return 0;
}
