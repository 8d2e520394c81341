#pragma once
// Asks the memory for the cache line holding p, to be written soon. The
// compiler takes its own prefetch for an operation without effect: a helper
// that does nothing else may be judged pure and its calls dropped. The
// instruction written out here always stays.
namespace platform {
inline void PrefetchForWrite(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

// PrefetchForWrite for every cache line of the bytes first..last (inclusive).
inline void PrefetchRangeForWrite(const void* first, const void* last)
{
    const char* end = static_cast<const char*>(last);
    for (const char* p = static_cast<const char*>(first); p <= end; p += 64) PrefetchForWrite(p);
    // The last line, where the step of a line jumped past it.
    PrefetchForWrite(end);
}
} // namespace platform
