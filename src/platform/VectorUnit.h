#pragma once
// The vector unit the program's kernels use, and the table of their forms.
//
// A kernel (a loop over many values with hand-written or compiler-vectorised
// forms for the wider registers) has three forms: Plain (no vector
// instructions beyond the baseline of x86-64), Avx2 (256-bit registers) and
// Avx512 (512-bit registers). Each kernel is declared once, where it is
// defined, as a TVectorForms entry naming its three forms; a call takes the
// form of the level in force (VectorLevel), chosen once at start-up from the
// processor and lowered by the environment variable KESTRA_SIMD
// (plain|avx2|avx512), never raised above what the processor has. So every
// form can be run and compared on one machine.
//
// Forms are compiled with the attributes below (built with GCC or Clang for
// x86-64: KESTRA_X86_SIMD). Elsewhere only the plain forms exist and
// KESTRA_VECTOR_FORMS names the plain form at every level.
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#define KESTRA_X86_SIMD 1
// The instruction sets of the Avx2 and Avx512 forms. KESTRA_AVX512_SETS is
// the 512-bit set as the target attribute's text, for forms that add options.
#define KESTRA_AVX512_SETS "avx512f,avx512vl,avx512bw,avx512dq,avx512cd"
#define KESTRA_TARGET_AVX2 __attribute__((target("avx2")))
#define KESTRA_TARGET_AVX512 __attribute__((target(KESTRA_AVX512_SETS)))
// An AVX-512 form that works in whole 512-bit registers where the compiler
// would otherwise prefer halves. Clang has no width in its target attribute;
// it takes the width from the function's own vectors.
#if defined(__clang__)
#define KESTRA_TARGET_AVX512_ZMM __attribute__((target(KESTRA_AVX512_SETS), min_vector_width(512)))
#else
#define KESTRA_TARGET_AVX512_ZMM __attribute__((target(KESTRA_AVX512_SETS ",prefer-vector-width=512")))
#endif
// The processor's own population count, which every processor with AVX2 has.
#define KESTRA_TARGET_POPCNT __attribute__((target("popcnt")))
// The table's entry of a kernel: its plain, AVX2 and AVX-512 forms.
#define KESTRA_VECTOR_FORMS(plain, avx2, avx512) {plain, avx2, avx512}
#else
#define KESTRA_VECTOR_FORMS(plain, avx2, avx512) {plain, plain, plain}
#endif

namespace platform {

// The levels, lowest first.
enum class EVectorLevel : uint8_t { Plain, Avx2, Avx512 };

// The highest level the processor runs: Avx512 needs the foundation and the
// shorter vectors (VL), bytes and words (BW), double and quad words (DQ) and
// conflict detection (CD), which every kernel may use.
EVectorLevel ProcessorVectorLevel();

// The level in force, chosen once (at the first call; the program makes it
// at start-up) by ChooseVectorLevel from the processor's level and
// KESTRA_SIMD. A request it cannot follow is written to the log.
EVectorLevel VectorLevel();

// The level that a request (KESTRA_SIMD's value, null where unset) chooses on
// a processor of the given level: the requested one where the processor has
// it, else the processor's own. *refused is set where a request was given
// and not followed (unknown, or above the processor).
EVectorLevel ChooseVectorLevel(EVectorLevel processor, const char* request, bool* refused = nullptr);

// The level by the name KESTRA_SIMD takes ("plain", "avx2", "avx512");
// false for any other text.
bool VectorLevelFromName(const char* name, EVectorLevel* level);

// The level as people read it: "Plain", "AVX2", "AVX-512".
const char* VectorLevelTitle(EVectorLevel level);

// The entry of one kernel: its three forms (function pointers, or pointers to
// members), one per level; a form may stand for a higher level where that
// level has nothing better. Call through Form(), which picks by VectorLevel().
template <class F>
struct TVectorForms {
    F plain;
    F avx2;
    F avx512;

    F At(EVectorLevel level) const
    {
        switch (level) {
        case EVectorLevel::Avx512: return avx512;
        case EVectorLevel::Avx2: return avx2;
        case EVectorLevel::Plain: break;
        }
        return plain;
    }
    F Form() const { return At(VectorLevel()); }
};

} // namespace platform
