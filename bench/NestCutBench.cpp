// What a click on the nest's Cut button costs before the first request: pending moves committed, every pair of
// placed templates checked for overlap (and the film's edges), and the job written, for a nest of 50 templates of
// 1,000 vertices. Beside it the same work as a plain program writes it: the job with std::to_chars into one
// string, and every pair by Boost.Geometry's envelope check and intersects. The goal is the 100 ms budget.
//
// Both must give the same job text, and the same answer on a nest that overlaps (one template shifted onto its
// neighbour) and on the clean nest that is timed, where every pair whose boxes meet needs the full edge test.
#include "bench/support/RoundNest.h"
#include "bench/support/SideBySide.h"
#include "nesting/Nest.h"
#include "nesting/NestCut.h"
#include "nesting/NestState.h"

#include <charconv>

namespace bg = boost::geometry;

namespace {

constexpr double BudgetMs = 100;

void appendNumber(std::string& out, qint64 v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

struct Reference {
    std::vector<RoundNest::BPolygon> polys;
    std::vector<RoundNest::BBox> boxes;
    std::vector<std::vector<std::pair<qint64, qint64>>> points;

    explicit Reference(const RefArray<TemplateRef>& nest) {
        for (const TemplateRef& t : nest) {
            polys.push_back(RoundNest::toBoost(t));
            boxes.push_back(bg::return_envelope<RoundNest::BBox>(polys.back()));
            auto& p = points.emplace_back();
            for (const CutPoint& c : t->Cuts[0].Points)
                p.emplace_back(c.x, c.y);
        }
    }
    std::string job() const {
        std::string out = "IN;";
        for (const auto& path : points) {
            bool first = true;
            for (const auto& [x, y] : path) {
                out += first ? "PU" : "PD";
                appendNumber(out, x);
                out += ',';
                appendNumber(out, y);
                out += ';';
                first = false;
            }
        }
        out += "PU;";
        return out;
    }
    bool anyOverlap() const {
        for (std::size_t i = 0; i < polys.size(); ++i)
            for (std::size_t j = i + 1; j < polys.size(); ++j)
                if (bg::intersects(boxes[i], boxes[j]) && bg::intersects(polys[i], polys[j]))
                    return true;
        return false;
    }
};

struct Prepared {
    bool overlap = false;
    QString job;
};

// The Cut button's work up to the first request, on the nest in PLTUtilities::PLTO.
Prepared ours() {
    auto& nest = Nesting::Nest::instance();
    nest.commitPendingMoves();
    Prepared p;
    p.overlap = Nesting::markEveryOverlap();
    p.job = Nesting::nestJob(nest.placed());
    return p;
}

void openNest(const RefArray<TemplateRef>& templates) {
    PLTUtilities::resetState();
    PLTUtilities::NestPanelOpened();
    PLTUtilities::FilmWidthText(QStringLiteral("60"), false);
    PLTUtilities::PLTO = templates;
}

void nestCut(int templates, int vertices) {
    // Both must see the overlap of a template shifted onto its neighbour.
    RefArray<TemplateRef> overlapping = RoundNest::nest(templates, vertices);
    overlapping[1] = RoundNest::roundTemplate(3100 + 3050, 3100 + 2000, vertices);
    openNest(overlapping);
    if (!ours().overlap || !Reference(overlapping).anyOverlap())
        throw std::runtime_error("a known overlap was not found");

    const RefArray<TemplateRef> clean = RoundNest::nest(templates, vertices);
    openNest(clean);
    const Reference reference(clean);
    const std::string expectedJob = reference.job();
    if (ours().overlap || reference.anyOverlap())
        throw std::runtime_error("the clean nest was found overlapping");
    if (ours().job.toStdString() != expectedJob)
        throw std::runtime_error("the job differs from the plain writer's");

    Prepared last;
    std::string referenceJob;
    bool referenceOverlap = true;
    const std::string size = std::to_string(templates) + " x " + std::to_string(vertices);
    Bench::Samples program, plain;
    const Bench::Row timed = Bench::measured([&] {
        program = {};
        plain = {};
        Bench::alternate(
            Bench::reps(11), [&] { return Bench::timeMs([&] { last = ours(); }); },
            [&] {
                return Bench::timeMs([&] {
                    referenceOverlap = reference.anyOverlap();
                    referenceJob = reference.job();
                });
            },
            program, plain);
        if (last.overlap || referenceOverlap || last.job.size() != qsizetype(referenceJob.size()))
            throw std::runtime_error("an answer changed while timed");
        return Bench::timeRow("nest cut before its requests (every pair + job), " + size +
                                  " vertices, vs to_chars writer + Boost envelope/intersects",
                              program, plain);
    });
    Bench::Row budget{"nest cut before its requests, " + size + " vertices, against its budget",
                      Bench::msText(program),
                      Bench::format("%.0f ms (budget)", BudgetMs),
                      program.median() / BudgetMs,
                      Bench::Goal::AtMost,
                      1.0,
                      timed.load,
                      timed.cores}; // the same samples: busy cores there leave this row unjudged too
    budget.print();
}

} // namespace

int main() {
    nestCut(50, 1000);
    return 0;
}
