// Turns bytes into pairs of template outlines and asks the overlap question both ways round, against an exact
// answer: templates whose insides share area overlap, templates without a point in common are apart. The first
// byte chooses how the rest is read: as the draws of the generators the unit tests use (copies, redrawn and moved
// copies, shared vertices, cuts, small grids to 2^27 near the coordinate limits; outlines along one run of
// vertices; strokes drawn back and forth along one line), or as outlines point by point.
#include "../tests/geometry/OverlapOracle.h"
#include "FuzzBytes.h"
#include "FuzzEnvironment.h"

#include <cstdint>

namespace {

// Up to three paths of up to 16 points each, on a grid whose step and place the bytes choose; a path comes back to
// its start when asked to.
OverlapOracle::Shape outlines(Bytes& in) {
    static constexpr std::int64_t kSteps[] = {1, 3, 1000, std::int64_t(1) << 24};
    const std::int64_t step = kSteps[in.next(4)];
    constexpr std::int64_t kLimit = 2147483647;
    const std::int64_t base = in.next(2) ? 0 : kLimit - 40 * step;
    OverlapOracle::Shape s(std::size_t(1 + in.next(3)));
    for (OverlapOracle::Path& p : s) {
        const int n = 1 + in.next(16);
        for (int i = 0; i < n; ++i)
            p.push_back({base + (in.next(33) - 16) * step, base + (in.next(33) - 16) * step});
        if (in.next(4) != 0)
            p.push_back(p.front());
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    Bytes in{data + 1, size - 1};
    OverlapOracle::Shape a, b;
    OverlapOracle::Draw d{[&](int n) { return in.next(n); }};
    switch (data[0] % 4) {
    case 1:
        a = outlines(in);
        b = outlines(in);
        break;
    default: {
        const OverlapOracle::Pair p = data[0] % 4 == 0   ? OverlapOracle::generate(d)
                                      : data[0] % 4 == 2 ? OverlapOracle::generateSharedRun(d)
                                                         : OverlapOracle::generateBackAndForth(d);
        a = p.a;
        b = p.b;
    }
    }
    const std::string wrong = OverlapOracle::disagreement(a, b);
    if (!wrong.empty())
        FuzzEnvironment::finding("the overlap question disagrees with the exact answer", QString::fromStdString(wrong));
    return 0;
}
