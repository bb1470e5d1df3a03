#include "geometry/CutPoint.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// A list of n points numbered from first.
PointList numbered(std::size_t n, qint64 first) {
    PointList list;
    for (std::size_t i = 0; i < n; ++i)
        list.push_back(CutPoint(first + qint64(i), -first - qint64(i)));
    return list;
}

bool holds(const PointList& list, std::size_t n, qint64 first) {
    if (list.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!list[i].SameAs(CutPoint(first + qint64(i), -first - qint64(i))))
            return false;
    return true;
}

} // namespace

TEST(PointMemory, SmallReadsGetNoRegion) {
    const PointRegion region(kMiB);
    EXPECT_FALSE(region.active());
    const PointList list = numbered(1000, 5);
    EXPECT_TRUE(holds(list, 1000, 5));
}

// Lists made while a region is open, past its room (the rest come from the heap), grown, copied and freed on
// another thread after it closed keep their points; the memory checker of the test build sees every block go back
// the way it came.
TEST(PointMemory, ListsOutliveTheirRegionWhereverTheyAreFreed) {
    std::vector<PointList> lists;
    PointList grown;
    {
        const PointRegion region(4 * kMiB);
        ASSERT_TRUE(region.active());
        for (int i = 0; i < 12; ++i)
            lists.push_back(numbered(kMiB / sizeof(CutPoint), i * 1000000)); // 12 MiB in all: more than the room
        for (int i = 0; i < 50000; ++i)
            grown.push_back(CutPoint(i, -i));
        {
            const PointRegion inner(8 * kMiB);
            EXPECT_TRUE(inner.active());
            lists.push_back(numbered(3000, 7));
        }
        lists.push_back(numbered(3000, 9)); // the outer region again
    }
    const PointList copy = lists[3];
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(holds(lists[std::size_t(i)], kMiB / sizeof(CutPoint), i * 1000000)) << i;
    EXPECT_TRUE(holds(lists[12], 3000, 7));
    EXPECT_TRUE(holds(lists[13], 3000, 9));
    EXPECT_TRUE(holds(grown, 50000, 0));
    std::thread([moved = std::move(lists)]() mutable { moved.clear(); }).join();
    EXPECT_TRUE(holds(copy, kMiB / sizeof(CutPoint), 3000000));
}
