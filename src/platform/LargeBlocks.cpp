#include "platform/LargeBlocks.h"

#include <sys/mman.h>

#include <cstring>

namespace platform {

namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;

// A block of half a large page or more is mapped in whole large pages: the
// system then places it on a large-page boundary, and each of its large pages
// can be one. That may take up to a large page beyond the block; a screen's
// cells (about a MiB) gain more from it than the memory it costs.
std::size_t MappedBytes(std::size_t bytes)
{
    if (bytes == 0) return 1;
    return bytes >= kLargePage / 2 ? (bytes + kLargePage - 1) / kLargePage * kLargePage : bytes;
}
} // namespace

void* AllocateLargeBlock(std::size_t bytes)
{
    void* p = mmap(nullptr, MappedBytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Only advice: without large pages the block works the same.
    if (bytes >= kLargePage / 2) madvise(p, MappedBytes(bytes), MADV_HUGEPAGE);
#endif
    return p;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept
{
    if (block) munmap(block, MappedBytes(bytes));
}

void ZeroLargeBlock(void* block, std::size_t bytes) noexcept
{
    if (!block || bytes == 0) return;
    // A private anonymous mapping reads as zero again after its pages are
    // dropped; should the system refuse, the block is written.
    if (madvise(block, MappedBytes(bytes), MADV_DONTNEED) != 0) std::memset(block, 0, bytes);
}

} // namespace platform
