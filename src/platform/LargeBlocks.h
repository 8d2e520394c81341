#pragma once
// Large zero-filled memory blocks (the hit arrays of the two-dimensional
// histograms, 16 MiB each, and the per-pixel cells of the screens' layers)
// taken straight from the system: their pages read as zero without being
// written first, only the pages a program touches are backed, and they are
// backed by large pages where the system offers them, so that hits spread
// over the whole block need few page-table walks. Sizes in bytes.
#include <cstddef>
#include <new>
#include <vector>

namespace platform {
// A zero-filled block of at least bytes; throws std::bad_alloc when the
// system refuses it.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;
// Zero-fills the block again; the pages it held go back to the system.
void ZeroLargeBlock(void* block, std::size_t bytes) noexcept;

// An allocator over such blocks for std::vector; the elements of a vector
// of it start as zero and are not written on construction.
template <class T>
struct TLargeBlockAllocator {
    using value_type = T;
    TLargeBlockAllocator() = default;
    template <class U>
    TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLargeBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }
    // Value-initialisation leaves the zero the block already holds.
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
    template <class U>
    bool operator==(const TLargeBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};

// A vector of such a block.
template <class T>
using TLargeBlockVector = std::vector<T, TLargeBlockAllocator<T>>;
} // namespace platform
