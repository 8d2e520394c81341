#include "platform/LargeBlocks.h"

#include <sys/mman.h>

#include <cstring>

namespace platform {

void* AllocateLargeBlock(std::size_t bytes)
{
    if (bytes == 0) bytes = 1;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Only advice: without large pages the block works the same.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept
{
    if (block) munmap(block, bytes == 0 ? 1 : bytes);
}

void ZeroLargeBlock(void* block, std::size_t bytes) noexcept
{
    if (!block || bytes == 0) return;
    // A private anonymous mapping reads as zero again after its pages are
    // dropped; should the system refuse, the block is written.
    if (madvise(block, bytes, MADV_DONTNEED) != 0) std::memset(block, 0, bytes);
}

} // namespace platform
