#pragma once
// Sine and cosine (radians) for the simulator's per-sample loops: straight-line
// code without a library call or a branch, so that a loop over samples stays
// one loop the compiler can schedule or vectorise. The argument is reduced by a
// whole multiple of pi (exactly while that multiple is below 2^26, i.e. for
// |x| up to about 2e8), and an odd polynomial of degree 17 gives the sine of
// the rest (|r| <= pi/2). Results lie within a few units in the last place of
// the library's.
#include <bit>
#include <cstdint>

namespace gss {

namespace trig {

// pi / 2 in four parts; the first three carry at most 26 bits each, so that
// m times any of them is exact for |m| < 2^27.
inline constexpr double kPio2_1 = 0x1.921fb5p+0;
inline constexpr double kPio2_2 = 0x1.110b46p-26;
inline constexpr double kPio2_3 = 0x1.1a6263p-54;
inline constexpr double kPio2_4 = 0x1.8a2e03707344ap-81;
inline constexpr double kInvPi = 0x1.45f306dc9c883p-2;

// Round half to even for |x| < 2^51, by the 1.5 * 2^52 shift.
inline constexpr double kRoundingShift = 6755399441055744.0;
inline double RoundToInteger(double x) { return (x + kRoundingShift) - kRoundingShift; }

// sin r for |r| <= pi/2: r + r z q(z), z = r^2, with q the near-minimax
// (Chebyshev) fit of (sin r / r - 1) / z of degree 7 on that interval, whose
// error lies below 3e-19. Its coefficients from the highest power down
// (adding a negative one is subtracting its magnitude, exactly).
inline constexpr int kSinQTerms = 8;
inline constexpr double kSinQ[kSinQTerms] = {0x1.883864938575ap-49,  -0x1.ae439ef902726p-41, 0x1.6123ccd99b00cp-33,
                                             -0x1.ae6454d07634cp-26, 0x1.71de3a528d19bp-19,  -0x1.a01a01a0147f4p-13,
                                             0x1.11111111110bcp-7,   -0x1.5555555555555p-3};
inline double SinOfReduced(double r)
{
    const double z = r * r;
    // Written out term by term, as the per-sample loops that inline it
    // have always had it.
    double q = kSinQ[0];
    q = q * z + kSinQ[1];
    q = q * z + kSinQ[2];
    q = q * z + kSinQ[3];
    q = q * z + kSinQ[4];
    q = q * z + kSinQ[5];
    q = q * z + kSinQ[6];
    q = q * z + kSinQ[7];
    return r + r * z * q;
}

// x - m * pi / 2 for a whole m.
inline double Reduce(double x, double m)
{
    return (((x - m * kPio2_1) - m * kPio2_2) - m * kPio2_3) - m * kPio2_4;
}

// RoundToInteger(y), and beside it the bits of that whole number shifted by
// 1.5 * 2^52, whose lowest bit is its parity.
struct TWhole {
    double K;
    uint64_t ShiftedBits;
};
inline TWhole WholeWithParity(double y)
{
    const double shifted = y + kRoundingShift;
    return {shifted - kRoundingShift, std::bit_cast<uint64_t>(shifted)};
}

// y with its sign flipped where the lowest bit of Bits is set: y times
// (-1)^k, exactly, without the multiplication.
inline double FlipSignByLowBit(double y, uint64_t Bits)
{
    return std::bit_cast<double>(std::bit_cast<uint64_t>(y) ^ (Bits << 63));
}

} // namespace trig

// sin x = (-1)^k sin(x - k pi).
inline double FastSin(double x)
{
    const trig::TWhole q = trig::WholeWithParity(x * trig::kInvPi);
    return trig::FlipSignByLowBit(trig::SinOfReduced(trig::Reduce(x, 2 * q.K)), q.ShiftedBits);
}

// cos x = (-1)^(k+1) sin(x - (k + 1/2) pi).
inline double FastCos(double x)
{
    const trig::TWhole q = trig::WholeWithParity(x * trig::kInvPi - 0.5);
    return trig::FlipSignByLowBit(trig::SinOfReduced(trig::Reduce(x, 2 * q.K + 1)), ~q.ShiftedBits);
}

} // namespace gss
