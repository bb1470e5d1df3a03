#include "geometry/PointMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t v, std::size_t to) {
    return (v + to - 1) / to * to;
}

// Every block starts with the area it came from (none for the heap), so a list can be freed without asking
// where it was made.
struct alignas(16) Header {
    PointRegion::Area* area;
};
static_assert(sizeof(Header) == 16);

} // namespace

struct PointRegion::Area {
    char* map = nullptr; // the whole mapping, as mmap gave it
    std::size_t mapSize = 0;
    char* start = nullptr; // the first huge-page boundary in it
    char* next = nullptr;  // the bump pointer, used by the opening thread only
    char* end = nullptr;
    std::atomic<std::size_t> users{1}; // the lists in it, and the region while it is open

    void unuse() {
        if (users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            munmap(map, mapSize);
            delete this;
        }
    }
};

namespace {
thread_local PointRegion::Area* openArea = nullptr;
} // namespace

namespace PointMemory {

void* allocate(std::size_t bytes) {
    const std::size_t need = sizeof(Header) + roundUp(bytes, alignof(Header));
    if (PointRegion::Area* a = openArea; a && need <= std::size_t(a->end - a->next)) {
        auto* h = reinterpret_cast<Header*>(a->next);
        a->next += need;
        a->users.fetch_add(1, std::memory_order_relaxed);
        h->area = a;
        return h + 1;
    }
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
    if (!h)
        throw std::bad_alloc();
    h->area = nullptr;
    return h + 1;
}

void release(void* p) noexcept {
    if (!p)
        return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->area)
        h->area->unuse();
    else
        std::free(h);
}

} // namespace PointMemory

PointRegion::PointRegion(std::size_t bytes) {
    if (bytes < 2 * kHugePage)
        return;
    // Address space only: pages become memory when touched. One huge page more, to start on a huge-page boundary.
    const std::size_t size = roundUp(bytes, kHugePage) + kHugePage;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED)
        return;
    auto* area = new Area;
    area->map = static_cast<char*>(map);
    area->mapSize = size;
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(map) % kHugePage;
    area->start = area->next = area->map + (skew ? kHugePage - skew : 0);
    area->end = area->map + size;
    // Only a hint: where the system has no huge pages the area works with small ones.
    madvise(area->next, std::size_t(area->end - area->next), MADV_HUGEPAGE);
    area_ = area;
    outer_ = openArea;
    openArea = area;
}

PointRegion::~PointRegion() {
    if (!area_)
        return;
    openArea = outer_;
    // The room never used goes back now; the rest when its last list is freed.
    char* used = area_->start + roundUp(std::size_t(area_->next - area_->start), kHugePage);
    char* end = area_->map + area_->mapSize;
    if (used < end) {
        munmap(used, std::size_t(end - used));
        area_->mapSize = std::size_t(used - area_->map);
        area_->end = area_->next;
    }
    area_->unuse();
}
