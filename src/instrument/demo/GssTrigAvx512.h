#pragma once
// FastSin and FastCos (GssTrig.h) eight at a time with AVX-512, operation
// for operation, so that a block path gives the values the per-sample one
// does. For the demo simulator's sources only, in functions built for
// AVX-512. Only where the vector forms are built (KESTRA_X86_SIMD).
#include "instrument/demo/GssTrig.h"
#include "platform/VectorUnit.h"

#if defined(KESTRA_X86_SIMD)
#include <immintrin.h>

namespace gss {

namespace trig {

// SinOfReduced of eight, operation for operation.
KESTRA_TARGET_AVX512 inline __m512d SinOfReducedAvx512(__m512d r)
{
    const __m512d z = _mm512_mul_pd(r, r);
    __m512d q = _mm512_set1_pd(kSinQ[0]);
    for (int i = 1; i < kSinQTerms; ++i) q = _mm512_add_pd(_mm512_mul_pd(q, z), _mm512_set1_pd(kSinQ[i]));
    return _mm512_add_pd(r, _mm512_mul_pd(_mm512_mul_pd(r, z), q));
}

// Reduce of eight: x - m pi / 2.
KESTRA_TARGET_AVX512 inline __m512d ReduceAvx512(__m512d x, __m512d m)
{
    __m512d r = _mm512_sub_pd(x, _mm512_mul_pd(m, _mm512_set1_pd(kPio2_1)));
    r = _mm512_sub_pd(r, _mm512_mul_pd(m, _mm512_set1_pd(kPio2_2)));
    r = _mm512_sub_pd(r, _mm512_mul_pd(m, _mm512_set1_pd(kPio2_3)));
    return _mm512_sub_pd(r, _mm512_mul_pd(m, _mm512_set1_pd(kPio2_4)));
}

// y with its sign flipped where the lowest bit of Bits is set (FlipSignByLowBit).
KESTRA_TARGET_AVX512 inline __m512d FlipSignByLowBitAvx512(__m512d y, __m512i Bits)
{
    // (The masked shift with every lane set spares the compiler's warning
    // about the plain form's undefined source.)
    const __m512i sign = _mm512_mask_slli_epi64(Bits, 0xFF, Bits, 63);
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(y), sign));
}

} // namespace trig

// FastSin and FastCos of eight, operation for operation.
KESTRA_TARGET_AVX512 inline __m512d FastSinAvx512(__m512d x)
{
    const __m512d shift = _mm512_set1_pd(trig::kRoundingShift);
    const __m512d shifted = _mm512_add_pd(_mm512_mul_pd(x, _mm512_set1_pd(trig::kInvPi)), shift);
    const __m512d m = _mm512_mul_pd(_mm512_set1_pd(2.0), _mm512_sub_pd(shifted, shift));
    return trig::FlipSignByLowBitAvx512(trig::SinOfReducedAvx512(trig::ReduceAvx512(x, m)), _mm512_castpd_si512(shifted));
}
KESTRA_TARGET_AVX512 inline __m512d FastCosAvx512(__m512d x)
{
    const __m512d shift = _mm512_set1_pd(trig::kRoundingShift);
    const __m512d y = _mm512_sub_pd(_mm512_mul_pd(x, _mm512_set1_pd(trig::kInvPi)), _mm512_set1_pd(0.5));
    const __m512d shifted = _mm512_add_pd(y, shift);
    const __m512d whole = _mm512_sub_pd(shifted, shift);
    const __m512d m = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(2.0), whole), _mm512_set1_pd(1.0));
    const __m512i bits = _mm512_castpd_si512(shifted);
    // (The masked form with every lane set spares the compiler's warning
    // about the plain form's undefined source.)
    const __m512i notBits = _mm512_mask_ternarylogic_epi64(bits, 0xFF, bits, bits, 0x55);
    return trig::FlipSignByLowBitAvx512(trig::SinOfReducedAvx512(trig::ReduceAvx512(x, m)), notBits);
}

} // namespace gss
#endif
