// Signal objects: coordinates and scales, point access with its limits,
// segments, copies, spectra and the TDR/TDT vertical conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/Impedance.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"
#include "shell/Startup.h"

namespace {

// Checks with fixed numbers how a signal record turns stored points into screen positions,
// displayed values and per-segment data. The tests that need a record build their own, fill in a
// few points and compare the readings, so no points pass from one test to another. The dialog log,
// status tables, current model and FFT query are process-wide: a test clears the log before
// counting with MessagesShown, and a test that builds tables or changes the model undoes that at
// its end. The TDR tests work on a step waveform that their fixture builds afresh for each of
// them.
size_t MessagesShown() { return platform::HeadlessDialogs()->Shown().size(); }

TEST(SignalCoordinatesTest, HorizontalConversions)
{
    TSignalObj o(0);
    o.SetTimeFreq_ToDiv(1e-6);
    o.SetTime_LeftScreen_Main(0);
    // The screen is 4000 quanta wide over 10 divisions, so one division is 400 quanta: at 1e-6 s
    // per division, 4000 quanta span 1e-5 s and 2000 quanta are 5e-6 s.
    EXPECT_DOUBLE_EQ(o.GetMainTimeOf_X_Quantum(4000), 1e-5);
    EXPECT_DOUBLE_EQ(o.GetMainTimeOf_X_Quantum(400), 1e-6);
    EXPECT_DOUBLE_EQ(o.Get_X_QuantumOf_MainTime(5e-6), 2000);
    EXPECT_DOUBLE_EQ(o.GetMainTimeOf_X_Marker_0_1(0.5), 5e-6);

    // At 1e-8 s per point a division of 1e-6 s holds 100 points, so one point is 4 quanta wide.
    // The first point lies exactly on the left screen edge, which puts point 0 at quantum 0.
    o.SetArgNaTchkMain(1e-8);
    o.SetFactFirstPointTime(-2e-6);
    o.SetTime_LeftScreen_Main(-2e-6);
    o.SetKSecToAux(2);
    struct {
        // The fractional row shows that positions are not rounded to whole points: point 250.5 is
        // at -2e-6 + 2.505e-6 = 5.05e-7 s and at 250.5 * 4 = 1002 quanta.
        double point, mainTime, quanta;
    } table[] = {{0, -2e-6, 0}, {100, -1e-6, 400}, {1000, 8e-6, 4000}, {250.5, 5.05e-7, 1002}};
    for (auto& r : table) {
        SCOPED_TRACE(r.point);
        // Each conversion is checked together with its inverse, and the auxiliary axis is the main
        // one times the factor 2 set above.
        EXPECT_NEAR(o.GetMainTimeOf_PointOfSignal(r.point), r.mainTime, 1e-18);
        EXPECT_NEAR(o.GetAuxTimeOf_PointOfSignal(r.point), 2 * r.mainTime, 1e-18);
        EXPECT_NEAR(o.GetPointOfSignal_for_MainTime(r.mainTime), r.point, 1e-9);
        EXPECT_NEAR(o.GetPointOfSignal_for_AuxTime(2 * r.mainTime), r.point, 1e-9);
        EXPECT_NEAR(o.GetX_Quantum_for_PointOfSignal(r.point), r.quanta, 1e-9);
        EXPECT_NEAR(o.GetPointOfSignal_for_X_Quantum(r.quanta), r.point, 1e-9);
        EXPECT_NEAR(o.Get_X_QuantumOf_AuxTime(2 * r.mainTime), r.quanta, 1e-9);
    }
    EXPECT_DOUBLE_EQ(o.Time_LeftScreen_Aux(), -4e-6);
    EXPECT_DOUBLE_EQ(o.ArgNaTchkAux(), 2e-8);
    EXPECT_DOUBLE_EQ(o.GetAuxSec_Div_Without_Zoom(), 2e-6);
    EXPECT_DOUBLE_EQ(o.KolPointsByDivAbs(), 100);
    // Points per division needs a nonzero point step as divisor, so a step of 0 must raise an
    // assertion instead of giving infinity.
    o.SetArgNaTchkMain(0);
    EXPECT_THROW(o.KolPointsByDivAbs(), EAssertionFailed);

    // A factor of 0 has no reciprocal. It is replaced by 1, which keeps both directions of the
    // conversion usable.
    o.SetKSecToAux(0);
    EXPECT_EQ(o.KSecToAux(), 1);
    EXPECT_EQ(o.KAuxToSec(), 1);
    o.SetKSecToAux(4);
    EXPECT_EQ(o.KAuxToSec(), 0.25);
}

TEST(SignalCoordinatesTest, VerticalConversionsClampAndKeepTheAbsentValue)
{
    TSignalObj o(0);  // 0.5 per division, position 0, offset 0
    struct {
        // The screen is 1024 quanta high with 128 per division and the middle at 512: the value
        // 0.5 is one division up, 512 + 128 = 640. Values far off the screen stop at plus or minus
        // 2147483647, so they still fit a 32-bit integer.
        double value, quanta;
    } table[] = {{2, 1024}, {-2, 0}, {0, 512}, {0.5, 640}, {1e12, 2147483647.0}, {-1e12, -2147483647.0}};
    for (auto& r : table) {
        EXPECT_DOUBLE_EQ(o.Get_Y_MarkerOfVoltZoom(r.value), r.quanta) << r.value;
        if (std::fabs(r.value) < 10) {
            EXPECT_DOUBLE_EQ(o.GetVoltOf_Y_MarkerZoom(r.quanta), r.value);
        }
    }
    // The absent mark must come through unchanged. If it were scaled or clamped like a voltage,
    // callers could no longer recognise it by comparison.
    EXPECT_EQ(o.Get_Y_MarkerOfVoltZoom(kAbsentPoint), kAbsentPoint);
    EXPECT_EQ(o.Get_Y_Marker_0_1_OfVoltZoom(kAbsentPoint), kAbsentPoint);
    EXPECT_DOUBLE_EQ(o.Get_Y_Marker_0_1_OfVoltZoom(2), 1.0);

    o.SetVerticalPosition(1);
    o.SetMiddle_Y_Value(0.25);
    // The zoom multiplies the base 0.5 per division. The value 0.25 is now the middle value, and
    // the position of 1 lifts it by one division of 128 quanta, to 640, or 640 / 1024 = 0.625 of
    // the height.
    o.SetVerticalZoom(2);  // 1 unit per division
    EXPECT_DOUBLE_EQ(o.VoltByDivZoom(), 1.0);
    EXPECT_DOUBLE_EQ(o.Get_Y_MarkerOfVoltZoom(0.25), 640);  // one division above the middle
    EXPECT_DOUBLE_EQ(o.GetVoltOf_Y_MarkerZoom_0_1(0.625), 0.25);
}

TEST(SignalCoordinatesTest, ActiveVerticalScaleOfSpectra)
{
    TSignalObj o(4);
    o.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    EXPECT_EQ(o.OsnEdinicaYZoom(), QStringLiteral("V"));
    o.SetSpectrum(true);
    o.SetSpectrFormat(sfComplex);
    // With the phase scale active, the division size, position and unit come from the phase
    // settings, and the stored unit "V" is not shown.
    o.SetSpectrScale(csPhase);
    o.SetScalePhase(1);
    o.SetPhasePosition(2);
    EXPECT_TRUE(o.IsPhase());
    EXPECT_FALSE(o.IsModule());
    EXPECT_DOUBLE_EQ(o.VoltByDivZoom(), 45);
    EXPECT_DOUBLE_EQ(o.SmartVertPosition(), 2);
    EXPECT_EQ(o.OsnEdinicaYZoom(), QStringLiteral("\u00B0"));

    o.SetSpectrScale(csMagnitude);
    o.SetVertScale_is_Logarithmic(true);
    // A logarithmic magnitude takes its division size from the dB scale and builds its unit from
    // the stored one, "V" becoming "dBV".
    o.SetdB_Scale(10);
    EXPECT_TRUE(o.LogarithmicYScale());
    EXPECT_DOUBLE_EQ(o.VoltByDivZoom(), 10);
    EXPECT_EQ(o.OsnEdinicaYZoom(), QStringLiteral("dBV"));

    // A spectrum shows half of its stored points, 4096 / 2 = 2048. The stored count itself stays,
    // as the full 4096 at the end of the test proves.
    o.SetKolPointsAbs(4096);
    EXPECT_EQ(o.KolPointsZoom(), 2048);
    // Choosing a format with a single part moves the scale along with it, and switching the
    // spectrum off makes the scale read as magnitude again.
    o.SetSpectrFormat(sfRe);
    EXPECT_EQ(o.SpectrScale(), csReal);
    o.SetSpectrum(false);
    EXPECT_EQ(o.SpectrScale(), csMagnitude);
    EXPECT_EQ(o.KolPointsZoom(), 4096);
}

TEST(SignalObjTest, ComplexPointValues)
{
    TSignalObj o(4);
    o.SetSpectrum(true);
    o.SetSpectrFormat(sfComplex);
    struct {
        double re, im;
        TSpectrScale scale;
        double shown;
    } cases[] = {
        {0, 1, csPhase, 0},     {-1, -0.0, csPhase, 0},   {-1, 1, csPhase, 135},  {1, 1, csPhase, 45},
        {-1, -1, csPhase, -135}, {3, 4, csMagnitude, 5},  {3, 4, csReal, 3},      {3, 4, csImaginary, 4},
    };
    for (auto& c : cases) {
        o.SetReAbs(7, c.re);
        o.SetImAbs(7, c.im);
        o.SetSpectrScale(c.scale);
        EXPECT_NEAR(o.GetZoomPointValue(7), c.shown, 1e-12) << c.re << "," << c.im << " scale " << int(c.scale);
    }
    o.SetReAbs(7, 3);
    o.SetImAbs(7, 4);
    o.SetSpectrScale(csMagnitude);
    o.SetVertScale_is_Logarithmic(true);
    // Volts are an amplitude and use 20 * log10, so magnitude 5 shows as about 13.98 dB. Watts are
    // a power and use 10 * log10, about 6.99 dB. The unit text alone selects the factor.
    EXPECT_NEAR(o.GetZoomPointValue(7), 20 * std::log10(5.0), 1e-6);
    o.Set_Non_TDR_OsnEdinicaY(QStringLiteral("W"));
    EXPECT_NEAR(o.GetZoomPointValue(7), 10 * std::log10(5.0), 1e-6);
    // The modulus of a stored point stays linear even while the display is logarithmic.
    EXPECT_DOUBLE_EQ(o.GetModulOf_PointOfSignalAbs(7), 5);
    // An absent real part is enough to make the shown value absent, and the mark must not go
    // through the logarithm.
    o.SetReAbs(8, kAbsentPoint);
    EXPECT_EQ(o.GetZoomPointValue(8), kAbsentPoint);
}

TEST(SignalObjTest, PointLimitsAreRefusedNotOverrun)
{
    TSignalObj o(0);
    // Index kMaxSignalPoints - 1, here 249999, is the last valid one. Writes past it throw before
    // they can touch memory outside the buffer.
    o.SetReAbs(kMaxSignalPoints - 1, 1.5);
    EXPECT_EQ(o.GetReAbs(kMaxSignalPoints - 1), 1.5);
    EXPECT_THROW(o.SetReAbs(kMaxSignalPoints, 2.0), ERangeError);
    EXPECT_THROW(o.SetImAbs(kMaxSignalPoints + 10, 2.0), ERangeError);
    // Reading the imaginary part past the end throws, while the real read checked next only
    // reports a message and returns 0.
    EXPECT_THROW(o.GetImAbs(kMaxSignalPoints), ERangeError);
    // A read beyond the buffer is reported and gives 0.
    platform::HeadlessDialogs()->Clear();
    EXPECT_EQ(o.GetReAbs(kMaxSignalPoints), 0.0);
    // This stops the test if no message was logged, because the next line takes the first entry of
    // the list.
    ASSERT_EQ(MessagesShown(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text,
              QStringLiteral("Bad Index in function TSignalObj.GetReAbs: Ind = 250000"));
    // A negative index reads point 0.
    o.SetReAbs(0, 9.0);
    EXPECT_EQ(o.GetReAbs(-5), 9.0);
}

TEST(SignalObjTest, SegmentsAddressTheirPartOfTheBuffer)
{
    TSignalObj o(0);
    o.SetKolPointsAbs(1000);
    o.SetSegmentedSignal(true);
    // Switching segmentation on leaves no current segment, so the first start with number 0 counts
    // as being in order.
    EXPECT_EQ(o.CurrentSegment(), -1);
    platform::HeadlessDialogs()->Clear();
    for (int s = 0; s < 4; ++s) {
        // Starting a segment also makes it the current one. The first-point time and the left
        // point count set afterwards are therefore stored for that segment, as the reads from
        // segment 1 confirm further down.
        o.NewSegmentStartAcq(s, 1e-3 * s);
        o.SetFactFirstPointTime(-1e-6 * s);
        o.SetPointsBeforeLeft(10 * s);
    }
    EXPECT_EQ(MessagesShown(), 0u);
    EXPECT_EQ(o.NumberOfSegment(), 4);
    o.SetCurrentSegment(3);
    o.SetReAbs(5, 42.0);
    // A point index is relative to the current segment: segment 3 of 1000 points starts at 3000,
    // so point 5 lands at 3005 of the raw buffer.
    EXPECT_EQ(o.FReVAW[3005], 42.0);
    EXPECT_EQ(o.GetReAbs(5), 42.0);
    EXPECT_TRUE(o.IsSegmented());

    o.SetCurrentSegment(1);
    EXPECT_DOUBLE_EQ(o.FactFirstPointTime(), -1e-6);
    EXPECT_EQ(o.PointsBeforeLeft(), 10);
    EXPECT_DOUBLE_EQ(o.GetCurrSegmentTriggerTime(), 1e-3);

    // Out of order: reported, and the record goes on.
    o.SetSegmentedSignal(true);
    // Switching segmentation on again restarts the expected numbering, so number 0 is accepted
    // once. The repeated 0 is out of order and gives one message, and segment 0 stays current.
    o.NewSegmentStartAcq(0, 0);
    EXPECT_EQ(MessagesShown(), 0u);
    o.NewSegmentStartAcq(0, 0);
    EXPECT_EQ(MessagesShown(), 1u);
    EXPECT_EQ(o.CurrentSegment(), 0);

    EXPECT_THROW(o.NewSegmentStartAcq(kMaxSegments, 0), ERangeError);
    EXPECT_THROW(o.SetCurrentSegment(kMaxSegments), ERangeError);
    // The last segment that fits ends exactly at the buffer's end.
    o.SetKolPointsAbs(1000);
    // Segment 249 covers 249000 to 249999 of the 250000 points, so its point 999 is the last one
    // in the buffer and point 1000 is one too far.
    o.SetCurrentSegment(249);
    EXPECT_NO_THROW(o.SetReAbs(999, 1.0));
    EXPECT_THROW(o.SetReAbs(1000, 1.0), ERangeError);
    // 1023 is a valid segment number, but at 1000 points each its start of 1023000 lies far past
    // the buffer. The limit is therefore enforced on point access, not when the segment is
    // selected.
    o.SetCurrentSegment(1023);
    EXPECT_THROW(o.SetReAbs(0, 1.0), ERangeError);
}

TEST(SignalObjTest, BaseRecordHasNoSegments)
{
    TCustomSignalObj o(16);
    EXPECT_FALSE(o.SegmentedSignal());
    EXPECT_FALSE(o.IsSegmented());
    // The base class answers the segment queries with false but refuses the operations that need
    // segment storage, so segmented code has to work with TSignalObj.
    EXPECT_THROW(o.SetSegmentedSignal(true), EAssertionFailed);
    EXPECT_THROW(o.NewSegmentStartAcq(0, 0), EAssertionFailed);
    EXPECT_DOUBLE_EQ(o.CalcVoltageZoomForTime(0), -0.000555);
}

TEST(SignalObjTest, InterpolationOverAbsentPoints)
{
    TSignalObj o(0);
    o.SetKolPointsAbs(10);
    const double A = kAbsentPoint;
    // Points 1, 3 and 7 hold values. The gaps cover one missing point, a longer run, and both ends
    // of the record, where a neighbour exists on one side only.
    const double pts[10] = {A, 1, A, 5, A, A, A, 9, A, A};
    for (int i = 0; i < 10; ++i) o.SetReAbs(i, pts[i]);
    EXPECT_EQ(o.GetReAbs_LinInterp(1), 1);
    EXPECT_DOUBLE_EQ(o.GetReAbs_LinInterp(2), 3);  // two direct neighbours
    // Point 5 lies halfway from 3 to 7, so the result is 5 + (9 - 5) * 2 / 4 = 7.
    EXPECT_DOUBLE_EQ(o.GetReAbs_LinInterp(5), 7);  // nearest present points 3 and 7
    EXPECT_EQ(o.GetReAbs_LinInterp(0), 1);          // one side only
    EXPECT_EQ(o.GetReAbs_LinInterp(9), 9);
    EXPECT_FALSE(o.AllapointsPresent());
    o.ClearAllPoints();
    // With no point present the search finds no neighbour on either side, and the result is the
    // absent mark rather than 0.
    EXPECT_EQ(o.GetReAbs_LinInterp(4), kAbsentPoint);
    EXPECT_THROW(o.GetReAbs_LinInterp(kMaxSignalPoints), ERangeError);
}

TEST(SignalObjTest, ValueAtATime)
{
    TSignalObj o(0);
    o.SetKolPointsAbs(6);
    o.SetArgNaTchkMain(1e-9);
    const double A = kAbsentPoint;
    const double pts[6] = {0, 2, A, 6, 8, A};
    for (int i = 0; i < 6; ++i) o.SetReAbs(i, pts[i]);
    // Time 0.5e-9 lies halfway between point 0 (value 0) and point 1 (value 2). At 2e-9 the point
    // itself is absent, so points 1 and 3 give (2 + 6) / 2 = 4.
    EXPECT_DOUBLE_EQ(o.CalcVoltageZoomForTime(0.5e-9), 1);
    EXPECT_DOUBLE_EQ(o.CalcVoltageZoomForTime(2e-9), 4);  // across the absent point
    EXPECT_DOUBLE_EQ(o.CalcVoltageZoomForTime(4.5e-9), 8);  // only a lower neighbour
    EXPECT_DOUBLE_EQ(o.CalcVoltageZoomForTime(-3e-9), 0);   // only an upper one
    // 1e30 s divided by the 1e-9 s step is about 1e39 points, which no integer index can hold.
    // Such times must still end on the nearest end value, 0 on the left and 8 on the right.
    EXPECT_DOUBLE_EQ(o.CalcVoltageZoomForTime(-1e30), 0);   // far off the record
    EXPECT_DOUBLE_EQ(o.CalcVoltageZoomForTime(1e30), 8);
    o.ClearAllPoints();
    EXPECT_EQ(o.CalcVoltageZoomForTime(1e-9), kAbsentPoint);
}

TEST(SignalObjTest, CopyTakesLabelPointsAndStatus)
{
    // The status tables must exist before the copies, since copying a signal also writes the
    // status of the target.
    InitSignalStatusTables();
    TSignalObj src(snF1), dst(snM1);
    src.SetSignalFullName(QStringLiteral("Function 1"));
    dst.SetSignalFullName(QStringLiteral("Memory 1"));
    src.SetKolPointsAbs(3);
    src.Set_Non_TDR_OsnEdinicaY(QStringLiteral("A"));
    src.SetArgNaTchkMain(2e-9);
    src.SetKSecToAux(3);
    src.SetFactFirstPointTime(1e-6);
    src.SetWindowFnc(wfHanning);
    src.SetSpectrum(true);
    for (int i = 0; i < 3; ++i) {
        src.SetReAbs(i, i + 1.0);
        src.SetImAbs(i, -i);
    }
    MainStatusTable().SetSigStatus(snF1, ssNotCalc);
    dst.CopySignalIntoMe(&src);
    // The copy does not take the source status as it is: a source that is ssNotCalc leaves the
    // target ssCalculated, and one that is ssMustRecalc leaves it ssIsAbsent.
    EXPECT_EQ(MainStatusTable().GetSigStatus(snM1), ssCalculated);
    // The target keeps its own identity and full name. Units, time scales, window, spectrum
    // settings and points come from the source.
    EXPECT_EQ(dst.GetSignal(), snM1);
    EXPECT_EQ(dst.SignalFullName(), QStringLiteral("Memory 1"));
    EXPECT_EQ(dst.Get_Non_TDR_OsnEdinicaY(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(dst.KAuxToSec(), 1.0 / 3);
    EXPECT_DOUBLE_EQ(dst.FactFirstPointTime(), 1e-6);
    EXPECT_EQ(dst.WindowFnc(), wfHanning);
    EXPECT_EQ(dst.GetReAbs(2), 3.0);
    EXPECT_EQ(dst.GetImAbs(2), -2.0);

    MainStatusTable().SetSigStatus(snF1, ssMustRecalc);
    dst.CopySignalIntoMe(&src);
    EXPECT_EQ(MainStatusTable().GetSigStatus(snM1), ssIsAbsent);

    // Intermediate results carry no status.
    TSignalObj scratch(snNone);
    MainStatusTable().SetSigStatus(snF1, ssPainted);
    scratch.CopySignalIntoMe(&src);
    // F1 is now painted, but a copy into an snNone object must leave the status of M1 as it was.
    EXPECT_EQ(MainStatusTable().GetSigStatus(snM1), ssIsAbsent);
    FinalizeSignalStatusTables();
}

TEST(SignalObjTest, MaximumOfASpectrumSkipsTheDcPoint)
{
    TSignalObj o(4);
    o.SetSpectrum(true);
    o.SetSpectrFormat(sfComplex);
    o.SetKolPointsAbs(4);
    // The magnitudes are 100, 5, 2 and about 1.41. Point 0 is left out, so the maximum is the 5 at
    // point 1 and not the 100.
    const double re[4] = {100, 3, 0, 1}, im[4] = {0, 4, 2, 1};
    for (int i = 0; i < 4; ++i) {
        o.SetReAbs(i, re[i]);
        o.SetImAbs(i, im[i]);
    }
    o.CalcMaxOfModul();
    EXPECT_DOUBLE_EQ(o.GetMaxModul(), 5);
}

TEST(TdrConversionTest, RhoToOhm)
{
    EXPECT_DOUBLE_EQ(RhoToOhm(0), 50);
    // The impedance is 50 * (1 + rho) / (1 - rho): 0.5 gives 50 * 1.5 / 0.5 = 150, and -1/3 gives
    // 25.
    EXPECT_DOUBLE_EQ(RhoToOhm(0.5), 150);
    EXPECT_DOUBLE_EQ(RhoToOhm(-1.0 / 3), 25);
    // The formula alone would give 1999950 here, so the result is held at the ceiling of 1e6. For
    // 1.5 it would give -250, and the expected value lies 250 above the ceiling instead of turning
    // negative.
    EXPECT_DOUBLE_EQ(RhoToOhm(0.99995), 1e6);
    EXPECT_DOUBLE_EQ(RhoToOhm(1.5), 1e6 + 250);
}

// Holds a 0.25 V step at point 50 with one raised point at 300. At 1e-11 s per point the reference
// plane of 2e-9 s lies 200 points in.
class TdrSignalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FObj.SetKolPointsAbs(400);
        FObj.SetArgNaTchkMain(1e-11);  // 10 ps per point
        FObj.SetTDR_RefPlaneTime(2e-9);
        FObj.SetTDRTDT_AmplitudeWithPolarity(0.25);
        FObj.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
        for (int i = 0; i < 400; ++i) FObj.SetReAbs(i, i < 50 ? 0.0 : 0.25);  // step of 0.25 V at point 50
        // This is 0.125 V above the incident level, a reflection of 0.125 / 0.25 = 0.5.
        FObj.SetReAbs(300, 0.375);
    }
    TSignalObj FObj{0};
};

TEST_F(TdrSignalTest, ReflectionAgainstThe50OhmZone)
{
    FObj.SetTDRTDT_Vert_Scale(tvsRho);
    EXPECT_EQ(FObj.OsnEdinicaYAbs(), QStringLiteral("Rho"));
    EXPECT_EQ(FObj.GetReAbs(120), 0.0);  // before the zone's end
    EXPECT_EQ(FObj.GetReAbs(200), 0.0);  // the incident level itself
    // The zone runs from half to three quarters of the 200 points up to the reference plane. It
    // lies wholly on the step, so its mean is 0.25 V.
    EXPECT_EQ(FObj.TDRZone50OhmBegin(), 100);
    EXPECT_EQ(FObj.TDRZone50OhmEnd(), 150);
    EXPECT_DOUBLE_EQ(FObj.GetReAbs(300), 0.5);
    FObj.SetTDRTDT_Vert_Scale(tvsOhm);
    EXPECT_EQ(FObj.OsnEdinicaYAbs(), QStringLiteral("\u03A9"));
    // The reflection of 0.5 becomes 50 * 1.5 / 0.5 = 150 ohms, while the incident level, with
    // reflection 0, reads as 50.
    EXPECT_DOUBLE_EQ(FObj.GetReAbs(300), 150);
    EXPECT_DOUBLE_EQ(FObj.GetReAbs(200), 50);
    // The absent value passes unconverted.
    FObj.SetReAbs(250, kAbsentPoint);
    EXPECT_EQ(FObj.GetReAbs(250), kAbsentPoint);
    // Suppressed: the stored volts.
    FObj.SetTDRTDT_SuppressionVerticalScale(true);
    EXPECT_EQ(FObj.GetReAbs(300), 0.375);
    EXPECT_EQ(FObj.OsnEdinicaYAbs(), QStringLiteral("V"));
}

TEST_F(TdrSignalTest, ReflectionWithoutZeroSubtraction)
{
    FObj.SetTDRTDT_Vert_Scale(tvsRho);
    FObj.SetTDRTDT_SuppressZero_Gain_or_RhoOhm(true);
    // The mean of the zone is not subtracted here: the value is divided by the amplitude and
    // lowered by 2, which gives -0.5. Points before the end of the zone are no longer forced to 0
    // either, so point 10 reads -2.
    EXPECT_DOUBLE_EQ(FObj.GetReAbs(300), 0.375 / 0.25 - 2);
    EXPECT_DOUBLE_EQ(FObj.GetReAbs(10), -2);
}

TEST_F(TdrSignalTest, NormalizationKeepsTheGivenZone)
{
    FObj.SetTDRTDT_Vert_Scale(tvsRho);
    // With normalization on, the zone set by the caller is used. The automatic zone 100 to 150
    // would give 0.5 at point 300, while this one gives about 0.976.
    FObj.SetTDR_Normalization(true);
    FObj.SetTDRZone50OhmBegin(40);
    FObj.SetTDRZone50OhmEnd(60);
    // Mean of points 40..60: ten at 0 and eleven at 0.25.
    EXPECT_NEAR(FObj.GetReAbs(300), (0.375 - 0.25 * 11 / 21) / 0.25, 1e-12);
    EXPECT_EQ(FObj.TDRZone50OhmBegin(), 40);
}

TEST_F(TdrSignalTest, Gain)
{
    FObj.SetTDRTDT_Vert_Scale(tvsGane);
    EXPECT_EQ(FObj.OsnEdinicaYAbs(), QString());
    // Values before point 150 give 0; the zero is the mean of points
    // 1 .. 150 / 2, of which 50..75 already carry the step.
    EXPECT_EQ(FObj.GetReAbs(149), 0.0);
    // The zero is 0.25 * 26 / 75, about 0.0867 V, which makes the gain about 1.153. Without the
    // subtraction below it is simply 0.375 / 0.25 = 1.5.
    EXPECT_NEAR(FObj.GetReAbs(300), (0.375 - 0.25 * 26 / 75) / 0.25, 1e-12);
    FObj.SetTDRTDT_SuppressZero_Gain_or_RhoOhm(true);
    EXPECT_DOUBLE_EQ(FObj.GetReAbs(20), 0);
    EXPECT_DOUBLE_EQ(FObj.GetReAbs(300), 1.5);
}

TEST(SignalTableTest, ObjectsOfTheTwelveSources)
{
    InstallLayerHooks();
    // The model has to be chosen before the objects are built, because it decides which channels
    // get real units and scales.
    SetCurrentModel(tou_ModelB03);  // two channels
    LoadModelBandwidthTable();
    InitSignalObjects();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(SignalObj(i).GetSignal(), i);
        // Indices 14 to 25 are a second way to reach the same twelve objects. Indices 12 and 13
        // have no object: the pointer form gives null there, and the reference form throws.
        EXPECT_EQ(SignalObject(i + 14), SignalObject(i));
    }
    EXPECT_EQ(SignalObject(12), nullptr);
    EXPECT_EQ(SignalObject(13), nullptr);
    EXPECT_THROW(SignalObj(12), ERangeError);
    EXPECT_EQ(SignalObj(1).Get_Non_TDR_OsnEdinicaY(), QStringLiteral("V"));
    EXPECT_DOUBLE_EQ(SignalObj(1).ArgNaTchkMain(), 1e-10);
    EXPECT_DOUBLE_EQ(SignalObj(1).VoltNaDelenieAbs(), 0.2);
    EXPECT_EQ(SignalObj(1).Dimens_X_Main(), QStringLiteral("s"));
    // Channels the model lacks keep the erased label.
    EXPECT_EQ(SignalObj(2).Get_Non_TDR_OsnEdinicaY(), QStringLiteral("y?"));
    EXPECT_DOUBLE_EQ(SignalObj(2).VoltNaDelenieAbs(), 0.5);
    EXPECT_EQ(SignalObj(7).KolPointsAbs(), 512);

    // Magnitude spectra of FFT functions and memories holding one.
    SetFftOperationQuery([](int fn) { return fn == 1; });
    for (int s : {int(snF1), int(snF2), int(snM1)}) {
        SignalObj(s).SetSpectrum(true);
        SignalObj(s).SetSpectrFormat(sfModul);
    }
    EXPECT_FALSE(IsModulusSignal(snF1));
    EXPECT_TRUE(IsModulusSignal(snF2));
    EXPECT_TRUE(IsModulusSignal(snM1));
    EXPECT_FALSE(IsModulusSignal(Ch1));
    SignalObj(snF2).SetSpectrFormat(sfPhase);
    EXPECT_FALSE(IsModulusSignal(snF2));
    // The query is a process-wide hook and is taken out again so that later tests do not see it.
    SetFftOperationQuery(nullptr);

    SetSignalNames();
    EXPECT_EQ(SignalShortName(snNone), QString());
    EXPECT_EQ(SignalShortName(snXY), QStringLiteral("X/Y"));
    EXPECT_FALSE(SignalShortName(snF2).isEmpty());
    EXPECT_FALSE(SignalObj(snM3).SignalFullName().isEmpty());
    FinalizeSignalObjects();
    // The bandwidth table follows the current model, so it is loaded again after the model is
    // reset.
    SetCurrentModel(touUnknown);
    LoadModelBandwidthTable();
}

} // namespace
