#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "common/Rounding.h"
#include "platform/Errors.h"

TEST(Rounding, HalvesToEvenAndClampedEnds)
{
    // Within the int range both forms agree.
    const struct {
        double v;
        int expected;
    } inRange[] = {
        {0.5, 0},   {1.5, 2},   {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.499, 2}, {-2.6, -3}, {7.0, 7}, {2147483646.5, 2147483646}, {-2147483646.5, -2147483646},
    };
    for (const auto& c : inRange) {
        EXPECT_EQ(NearestInt(c.v), c.expected) << c.v;
        EXPECT_EQ(NearestIntClamped(c.v), c.expected) << c.v;
    }
    // Beyond it the clamped form stops at the ends; not a number counts as below.
    const struct {
        double v;
        int expected;
    } outside[] = {
        {2147483647.5, INT_MAX},  {3e9, INT_MAX},       {HUGE_VAL, INT_MAX},     {-2147483648.5, INT_MIN},
        {-2147483649.0, INT_MIN}, {-HUGE_VAL, INT_MIN}, {std::nan(""), INT_MIN},
    };
    for (const auto& c : outside) EXPECT_EQ(NearestIntClamped(c.v), c.expected) << c.v;
}

// The forms differ only beyond the int range: the processor's INT32_MIN on
// either side (and for not a number), or the floating-point overflow.
TEST(Rounding, FormsBeyondTheIntRange)
{
    const struct {
        double v;
        int expected;
    } inRange[] = {
        {0.5, 0},      {1.5, 2},       {-2.5, -2},          {2.6, 3},
        {2147483647.4, 2147483647},    {2147483646.5, 2147483646},
        {-2147483648.4, INT_MIN},      {-2147483647.5, INT_MIN},
    };
    for (const auto& c : inRange) {
        EXPECT_EQ(NearestIntOrMin(c.v), c.expected) << c.v;
        EXPECT_EQ(NearestIntChecked(c.v), c.expected) << c.v;
        EXPECT_EQ(NearestInt64(c.v), c.expected) << c.v;
    }
    // 2147483647.5 rounds to 2^31 (the even neighbour), one past the top.
    const double outside[] = {2147483647.5, 3e9, HUGE_VAL, -2147483648.6, -3e9, -HUGE_VAL, std::nan("")};
    for (double v : outside) {
        EXPECT_EQ(NearestIntOrMin(v), INT_MIN) << v;
        EXPECT_THROW(NearestIntChecked(v), EOverflow) << v;
    }
    // Sixty-four bits hold what int does not, halves still to even.
    EXPECT_EQ(NearestInt64(2147483647.5), 2147483648LL);
    EXPECT_EQ(NearestInt64(-5e9 - 0.5), -5000000000LL);
    EXPECT_EQ(NearestInt64(1e15 + 0.5), 1000000000000000LL);
}
