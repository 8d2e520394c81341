// Conversions and calculations of the TDR/TDT feature on constructed values
// and waveforms: impedance and reflection both ways (the folded open line and
// the poles), the excess L/C integral and the ideal step of the correction.
#include <gtest/gtest.h>
#include <cmath>

#include "tdr/ExcessLC.h"
#include "tdr/TdrNormalization.h"
#include "waveforms/Impedance.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

TEST(TdrImpedanceTest, ReflectionAndImpedanceBothWays)
{
    const struct {
        double rho, ohm;
    } rows[] = {
        {0, 50}, {-1, 0}, {0.5, 150}, {-1.0 / 3, 25}, {0.99995, 1e6}, {1.5, 1e6 + 250}, {35.0 / 135, 85},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rho);
        EXPECT_NEAR(RhoToOhm(r.rho), r.ohm, 1e-9 * std::max(1.0, r.ohm));
        if (r.ohm != 1e6) {
            EXPECT_NEAR(OhmToRho(r.ohm), r.rho, 1e-12);
        }
    }
    // Just below the fold the plain formula holds.
    EXPECT_DOUBLE_EQ(OhmToRho(1e6), (1e6 - 50) / (1e6 + 50));
    // The poles and what has no value give the absent value, never infinity.
    for (double z : {-50.0, 1e6 + 50, kAbsentPoint, double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(z);
        EXPECT_EQ(OhmToRho(z), kAbsentPoint);
    }
    for (double rho : {kAbsentPoint, double(NAN), -double(INFINITY)}) EXPECT_EQ(RhoToOhm(rho), kAbsentPoint);

    // A trace shown in ohm without a reference amplitude has no impedance to
    // show rather than an infinite one.
    TSignalObj s(snNone);
    s.SetKolPointsAbs(100);
    s.SetArgNaTchkMain(1e-11);
    for (int i = 0; i < 100; ++i) s.SetReAbs(i, 0.25);
    s.SetTDRTDT_Vert_Scale(tvsOhm);
    s.SetTDRTDT_AmplitudeWithPolarity(0);
    EXPECT_EQ(s.GetReAbs(90), kAbsentPoint);
}

namespace {

// A 1000-point reflection trace, 10 ps per point, flat at rho0 with a
// rectangular bump of height h over points 400..499.
void FillTrace(TSignalObj& s, double rho0, double h, bool ohm)
{
    s.SetKolPointsAbs(1000);
    s.SetArgNaTchkMain(1e-11);
    for (int i = 0; i < 1000; ++i) {
        const double rho = rho0 + (i >= 400 && i < 500 ? h : 0.0);
        s.SetReAbs(i, ohm ? RhoToOhm(rho) : rho);
    }
}

} // namespace

TEST(TdrExcessLCTest, BumpsDipsFlatAndShortWindows)
{
    TSignalObj s(snNone);
    double value = -1;
    char letter = '?';

    // A flat window has no excess: 0 with the letter of an inductance.
    FillTrace(s, 0, 0, false);
    ASSERT_TRUE(CalcExcessLC(s, 100, 900, false, value, letter));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(letter, 'L');

    // A bump of 0.1 over 1 ns on 50 ohm: L = 2 * S * Z0 with S = 1e-10 s.
    FillTrace(s, 0, 0.1, false);
    ASSERT_TRUE(CalcExcessLC(s, 900, 100, false, value, letter));  // either order
    EXPECT_EQ(letter, 'L');
    EXPECT_NEAR(value, 2 * 1e-10 * 50, 1e-15);
    // The same trace shown in ohm gives the same answer.
    FillTrace(s, 0, 0.1, true);
    double fromOhm = 0;
    ASSERT_TRUE(CalcExcessLC(s, 100, 900, true, fromOhm, letter));
    EXPECT_NEAR(fromOhm, value, 1e-15);

    // A dip is a capacitance: C = -2 * S / Z0.
    FillTrace(s, 0, -0.1, false);
    ASSERT_TRUE(CalcExcessLC(s, 100, 900, false, value, letter));
    EXPECT_EQ(letter, 'C');
    EXPECT_NEAR(value, 2 * 1e-10 / 50, 1e-18);

    // A window starting on a short (rho -1, 0 ohm) produces nothing; so does
    // a window of absent points.
    FillTrace(s, -1, 0.1, false);
    EXPECT_FALSE(CalcExcessLC(s, 100, 900, false, value, letter));
    for (int i = 0; i < 1000; ++i) s.SetReAbs(i, kAbsentPoint);
    EXPECT_FALSE(CalcExcessLC(s, 100, 900, false, value, letter));
}

TEST(TdrCorrectionTest, IdealStepRisesInTheGivenPointsAndTheExtensionClosesTheRecord)
{
    TSignalObj s(snNone);
    FillTdrIdealStep(s, 2000, 40, 1000, 0.5);
    ASSERT_EQ(s.KolPointsAbs(), 2000);
    // 10 % and 90 % of the step lie r points apart, around point u - 1.
    int p10 = -1, p90 = -1;
    for (int i = 0; i < 2000; ++i) {
        if (p10 < 0 && s.GetReAbs(i) >= 0.05) p10 = i;
        if (p90 < 0 && s.GetReAbs(i) >= 0.45) p90 = i;
    }
    EXPECT_NEAR(p90 - p10, 40, 1);
    EXPECT_NEAR((p10 + p90) / 2.0, 999, 1);

    TdrPeriodicExtension(s);
    ASSERT_EQ(s.KolPointsAbs(), 4000);
    // The doubled record falls back to where it began, without a jump.
    EXPECT_NEAR(s.GetReAbs(3999), s.GetReAbs(0), 1e-3);
    EXPECT_DOUBLE_EQ(s.GetReAbs(2000 + 700), s.GetReAbs(0) + s.GetReAbs(1999) - s.GetReAbs(700));
}
