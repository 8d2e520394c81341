#pragma once
// The time table of the real-time sample intervals: per decimation index the
// time correction (seconds) measured by the full time-base calibration and
// kept in the flash as IEEE 754 half-precision numbers in units of the
// interval's period; and the half-precision conversions.
#include <array>
#include <cstdint>

// Rounds the 13 dropped mantissa bits half up (a carry may reach the
// exponent); both zeros and magnitudes below the smallest subnormal give 0;
// overflow gives infinity; a NaN keeps its payload's high bits.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
// The exponent field is all ones (infinity or not-a-number).
bool IsHalfInfOrNaN(uint16_t half);

struct TTimeTable2by {
    static constexpr int kEntries = 64;
    std::array<double, kEntries> TimTbl{};  // seconds, entry i = decimation index i
    int StepsCount = 0;                     // valid entries
};

// The active time table (read from flash, replaced by a full calibration).
TTimeTable2by& ActiveTimeTable();
// The correction applied to the channel zero times (seconds).
double TimeTableCorrection();
void SetTimeTableCorrection(double seconds);
