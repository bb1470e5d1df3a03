#pragma once
// Where outline vertices live. A nest job of a thousand outlines holds a million of them, and memory new to the
// process costs a page fault per 4 KiB on its first touch: reading such a text paid more for the faults than for
// the reading. A reader of a large text opens a PointRegion: the point lists made on its thread while it is open
// share one area that the system may back with 2 MiB pages (one fault each). The area goes back to the system
// when the last list in it is freed. Lists made outside a region come from the heap as usual.
#include <cstddef>
#include <new>

namespace PointMemory {

// Storage for bytes (16-byte aligned): from the region open on this thread while it has room, else from the heap.
void* allocate(std::size_t bytes);
// Gives back storage from allocate, whichever thread made it.
void release(void* p) noexcept;

} // namespace PointMemory

// The allocator of point lists (PointList in CutPoint.h).
template <class T> class PointAllocator {
public:
    using value_type = T;

    PointAllocator() noexcept = default;
    template <class U> PointAllocator(const PointAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / 2 / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(PointMemory::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { PointMemory::release(p); }

    template <class U> bool operator==(const PointAllocator<U>&) const noexcept { return true; }
};

// Opens a region for point lists on this thread, with room for about bytes of them; smaller reads gain nothing
// and get none. Closing it (the destructor) ends the allocations from it and gives back the room not used; the
// lists made in it live on. Regions nest: the inner one is used until it closes.
class PointRegion {
public:
    explicit PointRegion(std::size_t bytes);
    ~PointRegion();
    PointRegion(const PointRegion&) = delete;
    PointRegion& operator=(const PointRegion&) = delete;

    // Whether lists made now come from a region (false when the read was small or the system gave no area).
    bool active() const { return area_ != nullptr; }

    struct Area;

private:
    Area* area_ = nullptr;
    Area* outer_ = nullptr;
};
