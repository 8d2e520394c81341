#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "common/Rounding.h"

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
