#pragma once
// The wider vector registers of the processor the program runs on. Loops
// with forms for them (built with GCC or Clang for x86-64: KESTRA_X86_SIMD)
// have those forms compiled for the instruction sets below and choose them
// when the program runs by these answers, found once.
#if defined(__GNUC__) && defined(__x86_64__)
#define KESTRA_X86_SIMD 1
// The instruction sets of the forms for AVX2 and for the 512-bit registers:
// what HasAvx2 and HasAvx512 ask for. KESTRA_AVX512_SETS is the 512-bit set
// as the target attribute's text, for forms that add options to it.
#define KESTRA_AVX512_SETS "avx512f,avx512vl,avx512bw,avx512dq,avx512cd"
#define KESTRA_TARGET_AVX2 __attribute__((target("avx2")))
#define KESTRA_TARGET_AVX512 __attribute__((target(KESTRA_AVX512_SETS)))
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
