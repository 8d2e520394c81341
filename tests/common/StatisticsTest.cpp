#include <gtest/gtest.h>

#include <cmath>

#include "common/Statistics.h"

TEST(Statistics, PlainStatisticsOfWeightedValues)
{
    TStat s;
    EXPECT_EQ(s.n(), 0);
    EXPECT_EQ(s.M(), 0);
    EXPECT_EQ(s.D(), 1e101);
    EXPECT_EQ(s.Min(), 1e101);
    EXPECT_EQ(s.Max(), -1e101);

    s.AddItem(5, 0);  // no weight: nothing
    EXPECT_EQ(s.n(), 0);
    s.AddItem(5, 3);
    EXPECT_EQ(s.n(), 3);
    EXPECT_DOUBLE_EQ(s.M(), 5);
    EXPECT_EQ(s.Min(), 5);
    EXPECT_EQ(s.Max(), 5);
    EXPECT_EQ(s.D(), 0);
    EXPECT_EQ(s.AC_RMS(), 0);
    EXPECT_DOUBLE_EQ(s.RMS(), 5);

    s.NewStat();
    for (double v : {1.0, 2.0, 3.0, 4.0}) s.AddItem(v);
    EXPECT_DOUBLE_EQ(s.M(), 2.5);
    EXPECT_DOUBLE_EQ(s.D(), std::sqrt(5.0 / 3));
    EXPECT_DOUBLE_EQ(s.AC_RMS(), std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(s.RMS(), std::sqrt(7.5));
    EXPECT_DOUBLE_EQ(s.Middle(), 2.5);

    // Weights count like repeated values.
    TStat w;
    w.AddItem(1, 2);
    w.AddItem(4, 1);
    EXPECT_DOUBLE_EQ(w.M(), 2);
    EXPECT_DOUBLE_EQ(w.D(), std::sqrt(3.0));
}

TEST(Statistics, WindowKeepsTheLastValues)
{
    TModedStat s;
    s.SetMode(smWindow, 8);
    for (int v = 1; v <= 20; ++v) s.AddItem(v);
    EXPECT_EQ(s.n(), 8);
    EXPECT_DOUBLE_EQ(s.M(), 16.5);
    EXPECT_EQ(s.Min(), 13);
    EXPECT_EQ(s.Max(), 20);
    EXPECT_NEAR(s.D(), std::sqrt(6.0), 1e-12);  // sample deviation of 13..20

    // Falling values: the maximum leaves the window every time.
    s.NewStat();
    for (int v = 20; v >= 1; --v) s.AddItem(v);
    EXPECT_EQ(s.n(), 8);
    EXPECT_DOUBLE_EQ(s.M(), 4.5);
    EXPECT_EQ(s.Min(), 1);
    EXPECT_EQ(s.Max(), 8);

    // Before the window is full: statistics of all values so far.
    s.NewStat();
    s.AddItem(2, 3);
    EXPECT_EQ(s.n(), 3);
    EXPECT_DOUBLE_EQ(s.M(), 2);
}

TEST(Statistics, SetModeLimitsTheCoefficientAndRestarts)
{
    TModedStat s;
    EXPECT_EQ(s.StatMode(), smPermanent);
    s.SetMode(smWindow, 4);
    EXPECT_EQ(s.StatCoefficient(), 8u);
    s.AddItem(1);
    s.SetMode(smWindow, 4);  // 4 is not the stored 8: a change, so a restart
    EXPECT_EQ(s.n(), 0);
    s.AddItem(1);
    s.SetMode(smWindow, 8);  // unchanged: the values stay
    EXPECT_EQ(s.n(), 1);
    s.SetMode(smWindow, 100000);
    EXPECT_EQ(s.StatCoefficient(), 8192u);
    for (int i = 0; i < 9000; ++i) s.AddItem(i);
    EXPECT_EQ(s.n(), 8192);
}

TEST(Statistics, WeightedModeTurnsExponentialAfterKValues)
{
    TModedStat s;
    s.SetMode(smWeight, 8);
    for (int v = 1; v <= 8; ++v) s.AddItem(v);
    EXPECT_DOUBLE_EQ(s.M(), 4.5);
    s.AddItem(100);
    EXPECT_DOUBLE_EQ(s.M(), (100 + 7 * 4.5) / 8);
    EXPECT_EQ(s.n(), 9);
    EXPECT_EQ(s.Max(), 100);

    TModedStat p;  // all values
    for (double v : {1.0, 2.0, 3.0, 4.0}) p.AddItem(v);
    EXPECT_DOUBLE_EQ(p.M(), 2.5);
    EXPECT_DOUBLE_EQ(p.D(), std::sqrt(5.0 / 3));
}

TEST(Statistics, OnChangeFiresWheneverTheCountIsSet)
{
    int calls = 0;
    TStat s;
    s.SetOnChange_n([&](TStat*) { ++calls; });
    s.AddItem(1, 5);
    s.AddItem(2);
    s.NewStat();
    EXPECT_EQ(calls, 3);

    TModedStat m;
    m.SetMode(smWindow, 8);
    calls = 0;
    m.SetOnChange_n([&](TStat* who) {
        EXPECT_EQ(who, &m);
        ++calls;
    });
    for (int i = 0; i < 10; ++i) m.AddItem(i);  // the count stops rising once the window is full
    EXPECT_EQ(calls, 8);
}

// A value read again and again has no spread in any mode, however many
// times it is read: the sum of squares less the squared mean keeps only the
// rounding of both, which is not a deviation.
TEST(Statistics, EqualValuesHaveNoDeviationInEveryMode)
{
    for (TStatisticMode mode : {smPermanent, smWindow, smWeight}) {
        SCOPED_TRACE(int(mode));
        TModedStat s;
        s.SetMode(mode, 64);
        for (int i = 0; i < 5000; ++i) s.AddItem(0.6);
        EXPECT_EQ(s.Min(), 0.6);
        EXPECT_EQ(s.Max(), 0.6);
        EXPECT_EQ(s.D(), 0);
        EXPECT_EQ(s.AC_RMS(), 0);
        // One other value brings the spread back.
        s.AddItem(0.7);
        EXPECT_GT(s.D(), 0);
    }
    TStat plain;
    for (int i = 0; i < 5000; ++i) plain.AddItem(0.6);
    EXPECT_EQ(plain.D(), 0);
}
