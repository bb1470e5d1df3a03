// Shapes arbitrary jobs with arbitrary cutter rules. The input's first four lines are the rule values as the table
// holds them (Header, Filter, Footer: items joined by "|" with their "<Cnn>" escapes; PostFeed), loaded the way
// the rule loaders load them; the rest is the job. Shaping must answer a job no longer than its limit or a
// reason, never abort, the given-name operation must leave the same text and raise the same kind of error, and
// the measure of what the rules make must agree with what they built.
#include "FuzzEnvironment.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Exceptions.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace CU = CutterUtilities;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList lines = text.split(u'\n');
    while (lines.size() < 5)
        lines << QString();
    CU::Header.clear();
    CU::Filter.clear();
    CU::Footer.clear();
    CU::UTL_CUT_FillRules(lines[0], lines[1], lines[2], lines[3]);
    const QString job = QStringList(lines.mid(4)).join(u'\n');
    CU::tlength = double(size % 1000);
    // Half of the runs without a cutter, so a Repeat item has none to build its prefix with.
    if (size % 2)
        CU::mycutter = std::make_shared<Cutter>(QString(), QString());
    else
        CU::mycutter.reset();

    const JobShaping::Outcome shaped = JobShaping::shape(job, JobShaping::current());
    if (shaped.ok() && shaped.job.size() > std::max(job.size(), JobShaping::kMaxJob))
        FuzzEnvironment::finding("a shaped job passed the limit");
    if (!shaped.ok() && shaped.error.isEmpty())
        FuzzEnvironment::finding("a refused job has no reason");
    if (CU::Header.isEmpty() && CU::Filter.isEmpty() && CU::Footer.isEmpty() && (!shaped.ok() || shaped.job != job))
        FuzzEnvironment::finding("a job without rules changed");

    // The measure taken before anything is built must say what the shaping built: the same fault, the shaped
    // length, or after a fault the length of the text left (the job as it came when refused for its length).
    const JobShaping::Measure measured = JobShaping::measure(job, JobShaping::current());
    if (measured.fault != shaped.fault)
        FuzzEnvironment::finding("the measure and the shaping end differently", shaped.error);
    if (shaped.fault == JobShaping::Outcome::Fault::TooLarge
            ? shaped.job != job || measured.size <= JobShaping::kMaxJob
            : measured.fault == shaped.fault && (shaped.ok() ? measured.size : measured.done) != shaped.job.size())
        FuzzEnvironment::finding("the measured length differs from the built one");

    CU::pltData = job;
    try {
        const QString given = CU::UTL_CUT_FilterPLT();
        if (!shaped.ok() || given != shaped.job || CU::pltData != given)
            FuzzEnvironment::finding("the given-name shaping differs");
    } catch (const NilObjectException& e) {
        if (shaped.fault != JobShaping::Outcome::Fault::NoCutter || CU::pltData != shaped.job)
            FuzzEnvironment::finding("the given-name shaping fails otherwise", e.message());
    } catch (const OutOfBoundsException& e) {
        if (shaped.ok() || shaped.fault == JobShaping::Outcome::Fault::NoCutter || CU::pltData != shaped.job)
            FuzzEnvironment::finding("the given-name shaping fails otherwise", e.message());
    }
    return 0;
}
