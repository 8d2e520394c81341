#pragma once
// The wider vector registers of the processor the program runs on. Loops
// that have forms for them are compiled for those instruction sets alone
// (KESTRA_X86_SIMD: with GCC or Clang for x86-64) and chosen when the
// program runs; the answers here are found once.
#if defined(__GNUC__) && defined(__x86_64__)
#define KESTRA_X86_SIMD 1
#endif

namespace platform {

// Whether the processor has AVX2.
inline bool HasAvx2()
{
#if defined(KESTRA_X86_SIMD)
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
#else
    return false;
#endif
}

// Whether the processor has the 512-bit registers with every part the
// program's kernels use: the foundation, the shorter vectors (VL), bytes and
// words (BW), double and quad words (DQ) and conflict detection (CD). A
// processor with the registers has all five, but for one discontinued family
// of accelerators, which takes the narrower forms.
inline bool HasAvx512()
{
#if defined(KESTRA_X86_SIMD)
    static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                            __builtin_cpu_supports("avx512cd");
    return yes;
#else
    return false;
#endif
}

} // namespace platform
