/*
 * Converts numbers between 32-bit floats and IEEE 754 half-precision words by moving and rounding
 * their bit fields, and holds the program's one active time table and zero-time correction. The
 * table is handed out by reference, so what a caller writes into it is what later readers get.
 */
#include "calibration/TimeTable.h"

#include <cmath>
#include <cstring>

namespace {
constexpr float kSmallestSubnormal = 5.9604644775390625e-8f;  // 2^-24
TTimeTable2by gActive;
double gCorrection = 0;
} // namespace

uint16_t FloatToHalf(float value)
{
    uint32_t x;
    std::memcpy(&x, &value, sizeof x);
    const uint16_t sign = uint16_t((x >> 16) & 0x8000u);
    const int exp = int((x >> 23) & 0xFF);
    uint32_t mant = x & 0x7FFFFFu;
    if (exp == 255) {
        if (mant == 0) return uint16_t(sign | 0x7C00u);
        uint16_t payload = uint16_t(mant >> 13);
        if (payload == 0) payload = 1;  // still a NaN
        return uint16_t(sign | 0x7C00u | payload);
    }
    // Past this test e is at least -9, so the shift below is at most 23 and stays inside the
    // 32-bit word. 2^-24 itself has e = -9 and gives 1.
    if (std::fabs(value) < kSmallestSubnormal) return 0;
    const int e = exp - 127 + 15;
    if (e >= 31) return uint16_t(sign | 0x7C00u);
    if (e <= 0) {
        mant |= 0x800000u;
        const int shift = 14 - e;
        return uint16_t(sign | ((mant + (1u << (shift - 1))) >> shift));
    }
    uint32_t h = uint32_t(sign) | (uint32_t(e) << 10) | (mant >> 13);
    if (mant & 0x1000u) ++h;  // half up; a carry moves into the exponent
    return uint16_t(h);
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const int exp = (half >> 10) & 0x1F;
    uint32_t mant = half & 0x3FFu;
    uint32_t x;
    if (exp == 0) {
        if (mant == 0) {
            x = sign;
        } else {
            // Shifts until the leading one reaches bit 10 and counts in e: 0x200 takes one shift,
            // so e = 0 and the exponent field is 112, which is 2^-15.
            int e = -1;
            do {
                ++e;
                mant <<= 1;
            } while ((mant & 0x400u) == 0);
            x = sign | (uint32_t(127 - 15 - e) << 23) | ((mant & 0x3FFu) << 13);
        }
    } else if (exp == 31) {
        x = sign | 0x7F800000u | (mant << 13);
    } else {
        x = sign | (uint32_t(exp - 15 + 127) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &x, sizeof f);
    return f;
}

bool IsHalfInfOrNaN(uint16_t half) { return (half & 0x7C00u) == 0x7C00u; }

TTimeTable2by& ActiveTimeTable() { return gActive; }
double TimeTableCorrection() { return gCorrection; }
void SetTimeTableCorrection(double seconds) { gCorrection = seconds; }
