#include "platform/StartHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The sanitizers bring an allocator of their own, which neither takes these settings nor grows this heap.
#if defined(__SANITIZE_ADDRESS__)
#define SORBANE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORBANE_OWN_ALLOCATOR 1
#endif
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(SORBANE_OWN_ALLOCATOR)
#define SORBANE_HUGE_START_HEAP 1
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace StartHeap {

#if defined(SORBANE_HUGE_START_HEAP)

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// What the start touches of the heap, with its backing store, for a main window up to its largest size.
constexpr std::size_t kStartHeap = std::size_t{16} << 20;

// The space before the first huge page: held for the program's life so that the start's blocks begin on it.
// Only its first page is ever touched.
void* g_lead = nullptr;
bool g_laid = false;

std::uintptr_t alignedUp(std::uintptr_t address) {
    return (address + kHugePage - 1) & ~(kHugePage - 1);
}
} // namespace

void layOnHugePages() {
    if (g_laid)
        return;
    g_laid = true;
    // Large blocks (the backing store) come from the heap too, and freed space at the heap's top stays for the
    // next blocks: the highest values glibc's own adjustment gives these once a large block has been freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Grow the heap by the start's size plus a huge page of slack and mark its whole huge pages; give it back to
    // the free top, then hold the part before the first 2 MB boundary so that the next blocks begin there.
    constexpr std::size_t size = kStartHeap + kHugePage;
    auto* probe = static_cast<char*>(std::malloc(size));
    if (!probe)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(probe);
    const std::size_t lead = alignedUp(begin) - begin;
    const std::size_t marked = ((begin + size) & ~(kHugePage - 1)) - (begin + lead);
    madvise(probe + lead, marked, MADV_HUGEPAGE);
    std::free(probe);
    // A block's header sits in the 16 bytes before it: the held part ends just short of the boundary.
    if (lead > 64)
        g_lead = std::malloc(lead - 32);
}

#else

void layOnHugePages() {}

#endif

} // namespace StartHeap
