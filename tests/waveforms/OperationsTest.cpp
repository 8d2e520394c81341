// Operation kernels: each family with the cases that tell a right kernel from
// a plausible wrong one (pairing of lengths, clamps, absent points, units and
// scales, rounding halves, gaps in calculus, thresholds).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "display/DisplayServices.h"
#include "framework/CommandTree.h"
#include "platform/Errors.h"
#include "waveforms/Formula.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"

namespace {

// Calls the computation kernels directly on small waveforms whose results can be worked out by
// hand. Wave builds an operand with known time step, unit and scale, a kernel writes into a result
// object, and ExpectPoints compares the points, with A marking a point that has no value. Tests
// without a settings tree show the defaults the kernels fall back on, while KernelSettingsTest
// registers a few settings to show them being read. Hooks, formula expressions and hint state are
// global, so the tests that set them put them back at the end.
constexpr double A = kAbsentPoint;

// The object is built with snNone and owned by the returned pointer, so it is independent of the
// global signal objects that SignalObj gives out.
std::unique_ptr<TSignalObj> Wave(const std::vector<double>& values, const QString& unit = QStringLiteral("V"),
                                 double voltsPerDiv = 0.5, double middle = 0)
{
    auto s = std::make_unique<TSignalObj>(snNone);
    s->Set_Non_TDR_OsnEdinicaY(unit);
    s->SetDimens_X_Main(QStringLiteral("s"));
    s->SetDimens_X_Auxiliary(QStringLiteral("s"));
    // The slopes and integrals expected further down rest on this step of 0.5 s.
    s->SetArgNaTchkMain(0.5);
    s->SetFactFirstPointTime(0);
    s->SetTime_LeftScreen_Main(0);
    s->SetTimeFreq_ToDiv(1);
    s->SetVoltNaDelenieAbs(voltsPerDiv);
    s->SetMiddle_Y_Value(middle);
    s->SetKolPointsAbs(int(values.size()));
    for (size_t i = 0; i < values.size(); ++i) s->FReVAW[i] = values[i];
    return s;
}

std::vector<double> Points(const TSignalObj& s)
{
    // The array may be longer than the record, so the copy stops at the number of valid points.
    return std::vector<double>(s.FReVAW.begin(), s.FReVAW.begin() + s.KolPointsAbs());
}

void ExpectPoints(const TSignalObj& s, const std::vector<double>& expected, double tol = 1e-12)
{
    // A wrong length ends this helper before the loop compares points that do not belong to the
    // record. The calling test goes on.
    ASSERT_EQ(s.KolPointsAbs(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        // An absent point is a marker and must match exactly. Other values are compared with a
        // tolerance that is absolute up to 1 and grows with the value above it, which large
        // results such as 1e50 need.
        if (IsAbsentPoint(expected[i])) EXPECT_EQ(s.FReVAW[i], A) << "point " << i;
        else EXPECT_NEAR(s.FReVAW[i], expected[i], tol * std::max(1.0, std::fabs(expected[i]))) << "point " << i;
    }
}

TEST(OperationKernelsTest, TwoWaveformsPairByStrideOnTheFirstOperandsAxis)
{
    // Twice as many points in the first operand mean a stride of 2: result point i takes a[2 * i]
    // and b[i].
    std::vector<double> a(1000), b(500);
    for (int i = 0; i < 1000; ++i) a[size_t(i)] = i;
    for (int i = 0; i < 500; ++i) b[size_t(i)] = 1000.0 * i;
    auto ch1 = Wave(a), ch2 = Wave(b);
    // The second operand gets a start and step of its own, so the test notices if they reach the
    // result in place of those of the first operand.
    ch2->SetFactFirstPointTime(5);
    ch2->SetArgNaTchkMain(3);
    TSignalObj r(snF1);
    ASSERT_TRUE(DoTwoArgArithmOp(ch1.get(), ch2.get(), &r, 0, false, MathOp::t2oSubtr));
    ASSERT_EQ(r.KolPointsAbs(), 500);
    for (int i : {0, 1, 137, 499}) EXPECT_DOUBLE_EQ(r.FReVAW[size_t(i)], 2.0 * i - 1000.0 * i);
    EXPECT_DOUBLE_EQ(r.FactFirstPointTime(), 0);
    EXPECT_DOUBLE_EQ(r.ArgNaTchkMain(), 0.5);

    // The shorter first operand is walked point by point.
    TSignalObj r2(snF2);
    DoTwoArgArithmOp(ch2.get(), ch1.get(), &r2, 0, false, MathOp::t2oAdd);
    ASSERT_EQ(r2.KolPointsAbs(), 500);
    // Point 3 pairs the fourth value of ch2, 3000, with every second value of ch1, which is 6.
    EXPECT_DOUBLE_EQ(r2.FReVAW[3], 3000 + 6);
    EXPECT_DOUBLE_EQ(r2.FactFirstPointTime(), 5);
}

TEST(OperationKernelsTest, TwoWaveformValuesAbsentPointsAndTheZeroDivisor)
{
    // Point 2 is absent in one operand and point 3 in the other, so both directions are covered.
    // Point 1 has the zero divisor: -3 / 1e-50 = -3e50.
    auto a = Wave({6, -3, A, 4, 2});
    auto b = Wave({2, 0, 1, A, 2});
    const struct {
        int op;
        std::vector<double> expected;
    } table[] = {
        {MathOp::t2oAdd, {8, -3, A, A, 4}},
        {MathOp::t2oSubtr, {4, -3, A, A, 0}},
        {MathOp::t2oMult, {12, 0, A, A, 4}},
        {MathOp::t2oDiv, {3, -3e50, A, A, 1}},  // a zero divisor is clamped, not absent
        {MathOp::t2oCommon, {4, -1.5, A, A, 2}},
        {MathOp::t2oRtOfSum2, {std::sqrt(40.0), 3, A, A, std::sqrt(8.0)}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.op);
        TSignalObj r(snF3);
        ASSERT_TRUE(DoTwoArgArithmOp(a.get(), b.get(), &r, 0, false, row.op));
        ExpectPoints(r, row.expected);
    }
    TSignalObj r(snF3);
    // The correlation code lies among the two-operand codes, but this kernel does not compute it
    // and refuses it.
    EXPECT_THROW(DoTwoArgArithmOp(a.get(), b.get(), &r, 0, false, MathOp::t2oCorrelat), EAssertionFailed);
}

TEST(OperationKernelsTest, TwoWaveformUnitsAndScales)
{
    // Equal units survive a sum and cancel in a quotient. Unlike units combine in a product or
    // quotient, but their sum or mean has no meaning and is marked with a question mark. An empty
    // unit leaves the other one alone in a product.
    const struct {
        const char* uA;
        const char* uB;
        int op;
        const char* unit;
    } table[] = {
        {"V", "V", MathOp::t2oAdd, "V"},     {"V", "V", MathOp::t2oDiv, ""},     {"V", "A", MathOp::t2oAdd, "?"},
        {"V", "A", MathOp::t2oMult, "V*A"},  {"V", "A", MathOp::t2oDiv, "V/ A"}, {"", "A", MathOp::t2oMult, "A"},
        {"V", "A", MathOp::t2oCommon, "?"},  {"V", "V", MathOp::t2oSubtr, "V"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.uA) + " " + row.uB + " " + std::to_string(row.op));
        auto a = Wave({1, 2}, QString::fromUtf8(row.uA));
        auto b = Wave({1, 2}, QString::fromUtf8(row.uB));
        TSignalObj r(snF1);
        DoTwoArgArithmOp(a.get(), b.get(), &r, 0, false, row.op);
        EXPECT_EQ(r.OsnEdinicaYAbs(), QString::fromUtf8(row.unit));
    }

    // Scales: units per division rounded to 1-2-5, middles combined.
    const struct {
        int op;
        // Two operand scales and middles, then the expected scale u and middle m. Middles follow
        // the operation: 1 + 2 = 3, 1 - 2 = -1 and the root of 9 + 16 = 5. In the Divide row the
        // ratio of 4 rounds up to 5.
        double vA, mA, vB, mB;
        double u, m;
    } scales[] = {
        {MathOp::t2oAdd, 0.5, 1, 0.2, 2, 0.5, 3},
        {MathOp::t2oSubtr, 0.3, 1, 0.2, 2, 0.2, -1},
        {MathOp::t2oMult, 0.5, 0, 0.4, 0, 0.2, 0},
        {MathOp::t2oMult, 0.5, 0, 0.1, 3, 2, 0},  // 1.5 rounds to 2
        {MathOp::t2oRtOfSum2, 0.1, 3, 0.2, 4, 0.2, 5},
        // Divide: |0 + 4*1| = 4 over the divisor's grid value nearest zero (k = 0,
        // mB = 0) moved one line out: 4 / 1.
        {MathOp::t2oDiv, 1, 0, 1, 0, 5, 0},
    };
    for (const auto& row : scales) {
        SCOPED_TRACE(row.op);
        auto a = Wave({1}, QStringLiteral("V"), row.vA, row.mA);
        auto b = Wave({1}, QStringLiteral("V"), row.vB, row.mB);
        TSignalObj r(snF1);
        DoTwoArgArithmOp(a.get(), b.get(), &r, 0, false, row.op);
        EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), row.u);
        EXPECT_DOUBLE_EQ(r.Middle_Y_Value(), row.m);
    }

    // Differing auxiliary X units are marked.
    auto a = Wave({1}), b = Wave({1});
    // The auxiliary X unit is compared separately from the Y units, which are equal here.
    b->SetDimens_X_Auxiliary(QStringLiteral("bit"));
    TSignalObj r(snF1);
    DoTwoArgArithmOp(a.get(), b.get(), &r, 0, false, MathOp::t2oAdd);
    EXPECT_EQ(r.Dimens_X_Auxiliary(), QStringLiteral("?"));
}

TEST(OperationKernelsTest, WaveformWithAConstant)
{
    auto a = Wave({2, A, -4}, QStringLiteral("V"), 0.5, 1);
    // The scale follows the constant too. Multiplying by -4 turns 0.5 into 2 and the middle 1 into
    // -4; dividing by 4 gives 0.125, rounded to 0.1. In the division by zero the expected scale is
    // 5e14, far below 0.5 / 1e-50.
    const struct {
        int op;
        double c;
        std::vector<double> expected;
        double u, m;
    } table[] = {
        {MathOp::t2oAdd, 3, {5, A, -1}, 0.5, 4},
        {MathOp::t2oSubtr, 3, {-1, A, -7}, 0.5, -2},
        {MathOp::t2oMult, -4, {-8, A, 16}, 2, -4},
        {MathOp::t2oDiv, 4, {0.5, A, -1}, 0.1, 0},
        {MathOp::t2oDiv, 0, {2e50, A, -4e50}, 5e14, 0},  // |c| < 1e-50 becomes 1e-50
        {MathOp::t2oCommon, 2, {2, A, -1}, 0.5, 1},
        {MathOp::t2oRtOfSum2, 3, {std::sqrt(13.0), A, 5}, 0.5, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.op);
        TSignalObj r(snF2);
        // With the constant flag set there is no second waveform, and null is a valid argument for
        // it.
        ASSERT_TRUE(DoTwoArgArithmOp(a.get(), nullptr, &r, row.c, true, row.op));
        ExpectPoints(r, row.expected);
        EXPECT_EQ(r.OsnEdinicaYAbs(), QStringLiteral("V"));
        EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), row.u);
        EXPECT_DOUBLE_EQ(r.Middle_Y_Value(), row.m);
    }
    // In place: the operand is the result.
    DoTwoArgArithmOp(a.get(), nullptr, a.get(), 10, true, MathOp::t2oMult);
    ExpectPoints(*a, {20, A, -40});
}

// Records long enough for the loops' wide steps, with absent points,
// results too large to be finite, zero divisors and values that are not
// numbers at every place of a step: each point exactly as the operation on
// its own gives it.
TEST(OperationKernelsTest, LongRecordsGiveEachPointAsItsOwnOperation)
{
    // 45 is no multiple of 2, 4, 8 or 16, so points are left over after the last wide step and the
    // remainder is tested as well.
    const int n = 45;
    std::vector<double> va(n), vb(n);
    for (int i = 0; i < n; ++i) {
        // The odd periods 7, 11 and 13 shift against a step of a power of two, so special values
        // turn up at changing places in it. Where two conditions meet, the absent point wins, then
        // the huge value.
        va[size_t(i)] = (i % 7 == 3) ? A : (i % 11 == 5) ? 1e200 : (i % 13 == 6) ? std::nan("") : 0.37 * i - 5;
        vb[size_t(i)] = (i % 5 == 1) ? A : (i % 9 == 4) ? 0.0 : (i % 11 == 5) ? -3e200 : 1.5 - 0.11 * i;
    }
    auto a = Wave(va), b = Wave(vb);
    // A comparison with NaN is false, so this one test turns both infinities and NaN into an
    // absent point. At point 5, for example, 1e200 * -3e200 overflows and is expected absent.
    auto finite = [](double v) { return std::fabs(v) <= std::numeric_limits<double>::max() ? v : A; };
    // Each operation of two waveforms and with a constant k (the operand
    // comes second in a difference and a quotient with a constant).
    const struct {
        int op;
        double (*f)(double, double);
        double (*withConstant)(double, double);
    } table[] = {
        {MathOp::t2oAdd, [](double x, double y) { return x + y; }, [](double x, double k) { return k + x; }},
        {MathOp::t2oSubtr, [](double x, double y) { return x - y; }, [](double x, double k) { return x - k; }},
        {MathOp::t2oMult, [](double x, double y) { return x * y; }, [](double x, double k) { return k * x; }},
        {MathOp::t2oDiv, [](double x, double y) { return x / ClampAwayFromZero(y); },
         [](double x, double k) { return x / k; }},
        {MathOp::t2oCommon, [](double x, double y) { return (x + y) / 2; }, [](double x, double k) { return (x + k) / 2; }},
        {MathOp::t2oRtOfSum2, [](double x, double y) { return std::sqrt(x * x + y * y); },
         [](double x, double k) { return std::sqrt(x * x + k * k); }},
    };
    const double c = -2.5;
    for (const auto& row : table) {
        SCOPED_TRACE(row.op);
        TSignalObj r(snF3), rc(snF3);
        ASSERT_TRUE(DoTwoArgArithmOp(a.get(), b.get(), &r, 0, false, row.op));
        ASSERT_TRUE(DoTwoArgArithmOp(a.get(), nullptr, &rc, c, true, row.op));
        for (int i = 0; i < n; ++i) {
            const double x = va[size_t(i)], y = vb[size_t(i)];
            // Absence is decided before any arithmetic. The marker is an ordinary number to the
            // processor and would otherwise be added or multiplied like a sample.
            const double expected = IsAbsentPoint(x) || IsAbsentPoint(y) ? A : finite(row.f(x, y));
            // Exact equality, not a tolerance: the wide steps and the single operation have to
            // agree to the last bit.
            ASSERT_EQ(r.FReVAW[size_t(i)], expected) << "point " << i;
            ASSERT_EQ(rc.FReVAW[size_t(i)], IsAbsentPoint(x) ? A : finite(row.withConstant(x, c))) << "point " << i;
        }
    }
}

TEST(OperationKernelsTest, ComplexOperands)
{
    auto a = Wave({1, 3});
    // Both the spectrum flag and the complex format are set here, so that the imaginary values
    // written below take part in the operation.
    a->SetSpectrum(true);
    a->SetSpectrFormat(sfComplex);
    a->FImVAW[0] = 2;
    a->FImVAW[1] = -1;
    // A plain real waveform as the other operand counts as having a zero imaginary part.
    auto b = Wave({2, 0});
    TSignalObj r(snF1);
    DoTwoArgArithmOp(a.get(), b.get(), &r, 0, false, MathOp::t2oMult);  // (1+2i)*2, (3-i)*0
    EXPECT_DOUBLE_EQ(r.FReVAW[0], 2);
    EXPECT_DOUBLE_EQ(r.FImVAW[0], 4);
    // The same object serves as both operands, which a kernel that only reads its inputs must
    // allow.
    DoTwoArgArithmOp(a.get(), a.get(), &r, 0, false, MathOp::t2oDiv);  // z / z = 1
    EXPECT_NEAR(r.FReVAW[1], 1, 1e-15);
    EXPECT_NEAR(r.FImVAW[1], 0, 1e-15);
    DoTwoArgArithmOp(b.get(), a.get(), &r, 0, false, MathOp::t2oSubtr);  // 2 - (1+2i)
    EXPECT_DOUBLE_EQ(r.FReVAW[0], 1);
    EXPECT_DOUBLE_EQ(r.FImVAW[0], -2);
    DoTwoArgArithmOp(a.get(), nullptr, &r, 2, true, MathOp::t2oAdd);  // both parts get the constant
    EXPECT_DOUBLE_EQ(r.FReVAW[0], 3);
    EXPECT_DOUBLE_EQ(r.FImVAW[0], 4);
}

TEST(OperationKernelsTest, BitOperations)
{
    // The first four points run through the four combinations of two levels. Point 4 is absent in
    // the first operand and stays absent in each row, even for OR, where the second operand alone
    // would decide.
    auto a = Wave({1, 1, 0, 0, A, 1});
    auto b = Wave({1, 0, 1, 0, 1, 1});
    const std::array<double, 4> thresholds{0.5, 0.5, 0.5, 0.5};
    const struct {
        int op;
        // One bit per operand, starting with bit 0 for the first. The value 2 inverts the second,
        // so the last row computes a AND NOT b.
        uint32_t invert;
        std::vector<double> expected;
    } table[] = {
        {MathOp::t4oAND, 0, {1, 0, 0, 0, A, 1}},  {MathOp::t4oNAND, 0, {0, 1, 1, 1, A, 0}},
        {MathOp::t4oOR, 0, {1, 1, 1, 0, A, 1}},   {MathOp::t4oNOR, 0, {0, 0, 0, 1, A, 0}},
        {MathOp::t4oXOR, 0, {0, 1, 1, 0, A, 0}},  {MathOp::t4oNXOR, 0, {1, 0, 0, 1, A, 1}},
        {MathOp::t4oAND, 2, {0, 1, 0, 0, A, 0}},  // operand 2 inverted
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.op);
        TSignalObj r(snF1);
        ASSERT_TRUE(DoBitOpWith({a.get(), b.get(), nullptr, nullptr}, thresholds, row.invert, row.op, &r));
        ExpectPoints(r, row.expected);
        // Logic levels carry no unit, and the scale is fixed whatever the operands had.
        EXPECT_EQ(r.OsnEdinicaYAbs(), QString());
        EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 0.5);
    }
    // The threshold is strict, and each operand has its own.
    TSignalObj r(snF1);
    // The level 1 is not above a threshold of 1, so the first operand is low throughout and the OR
    // repeats the second one.
    DoBitOpWith({a.get(), b.get(), nullptr, nullptr}, {1, 0.5, 0, 0}, 0, MathOp::t4oOR, &r);
    ExpectPoints(r, {1, 0, 1, 0, A, 1});
    // Without thresholds in the tree the default 0.05 applies.
    DoBitOp({a.get(), nullptr, nullptr, nullptr}, 0, MathOp::t4oNAND, &r);
    // A NAND of a single operand is its inversion, so this result equals the one that DoNotOpWith
    // gives below.
    ExpectPoints(r, {0, 0, 1, 1, A, 0});

    DoNotOpWith(a.get(), &r, 0.5);
    ExpectPoints(r, {0, 0, 1, 1, A, 0});
}

TEST(OperationKernelsTest, OneArgumentPointOperations)
{
    auto s = Wave({4, 0, -2, A, 0.5}, QStringLiteral("V"), 0.5, 1);
    const struct {
        int op;
        // The two numbers change their role with the operation: Rescale computes factor * x +
        // offset, 3 * 4 + 1 = 13, and Power takes the factor as exponent.
        double offset, factor;
        // Edge values differ between related operations. The reciprocal of 0 is absent instead of
        // clamped as in the two-operand division, and SqRt of 0 is absent while Power with 0.5
        // gives 0. A negative value with a fractional exponent has no result, with a whole one it
        // has.
        std::vector<double> expected;
        const char* unit;
        double u, m;
    } table[] = {
        {MathOp::t1oAbs, 0, 1, {4, 0, 2, A, 0.5}, "V", 0.5, 1},
        {MathOp::t1oInvert, 0, 1, {-4, 0, 2, A, -0.5}, "V", 0.5, -1},
        {MathOp::t1oRescale, 1, 3, {13, 1, -5, A, 2.5}, "V", 0.5, 4},
        {MathOp::t1oArg_1, 0, 1, {0.25, A, -0.5, A, 2}, "1/V", 0.5, 0},
        {MathOp::t1oCube, 0, 1, {64, 0, -8, A, 0.125}, "V\u00B3", 0.5, 1},
        {MathOp::t1oSquare, 0, 1, {16, 0, 4, A, 0.25}, "V\u00B2", 0.5, 1},
        {MathOp::t1oSqRt, 0, 1, {2, A, A, A, std::sqrt(0.5)}, "V^0.5", 0.5, 0},
        {MathOp::t1oPower, 0, 0.5, {2, 0, A, A, std::sqrt(0.5)}, "", 0.5, 1},
        {MathOp::t1oPower, 0, 2, {16, 0, 4, A, 0.25}, "V^2", 0.5, 1},
        {MathOp::t1oPower, 0, -1, {0.25, A, -0.5, A, 2}, "V^-1", 0.5, 1},
        {MathOp::t1oPower, 0, 0, {1, 1, 1, A, 1}, "V^0", 0.5, 1},
        {MathOp::t1oPower, 0, 3, {64, 0, -8, A, 0.125}, "V^3", 0.5, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.op) + " " + std::to_string(row.factor));
        TSignalObj r(snF1);
        ASSERT_TRUE(DoOneArgSimpleOp(s.get(), &r, row.op, row.offset, row.factor));
        ExpectPoints(r, row.expected);
        EXPECT_EQ(r.OsnEdinicaYAbs(), QString::fromUtf8(row.unit));
        EXPECT_DOUBLE_EQ(r.Middle_Y_Value(), row.m);
    }
    TSignalObj r(snF1);
    DoOneArgSimpleOp(s.get(), &r, MathOp::t1oArg_1, 0, 1);
    EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 0.5);  // 1 / (4 * 0.5)
    DoOneArgSimpleOp(s.get(), &r, MathOp::t1oSquare, 0, 1);
    EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 0.5);  // 2 * 0.5^2
    DoOneArgSimpleOp(s.get(), &r, MathOp::t1oCube, 0, 1);
    EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 0.5);  // 4 * 0.5^3
    // An overflow in a point leaves no infinity behind.
    auto big = Wave({1e200});
    // The cube of 1e200 is beyond the range of a double, so the point is stored as absent.
    DoOneArgSimpleOp(big.get(), &r, MathOp::t1oCube, 0, 1);
    EXPECT_EQ(r.FReVAW[0], A);
    // Rounding codes belong to DoRoundingOp, and this kernel refuses them instead of leaving the
    // result unset.
    EXPECT_THROW(DoOneArgSimpleOp(s.get(), &r, MathOp::t1oCeil, 0, 1), EAssertionFailed);
}

TEST(OperationKernelsTest, Rounding)
{
    // 2.5 and 3.5 tell rounding of halves to even from rounding up: they give 2 and 4. The pair
    // -2.7 and 2.7 tells Fix, which cuts towards zero, from Floor and Ceil.
    auto s = Wave({2.5, 3.5, -2.5, -2.7, 2.7, A, 0.74});
    const struct {
        int op;
        // The value is rounded in units of the step: 2.7 / 0.25 = 10.8, taken up to 11 by Ceil,
        // gives 2.75.
        double step;
        std::vector<double> expected;
    } table[] = {
        {MathOp::t1oRound, 1, {2, 4, -2, -3, 3, A, 1}},
        {MathOp::t1oFix, 1, {2, 3, -2, -2, 2, A, 0}},
        {MathOp::t1oCeil, 1, {3, 4, -2, -2, 3, A, 1}},
        {MathOp::t1oFloor, 1, {2, 3, -3, -3, 2, A, 0}},
        {MathOp::t1oRound, 0.5, {2.5, 3.5, -2.5, -2.5, 2.5, A, 0.5}},
        {MathOp::t1oCeil, 0.25, {2.5, 3.5, -2.5, -2.5, 2.75, A, 0.75}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.op) + " " + std::to_string(row.step));
        TSignalObj r(snF1);
        ASSERT_TRUE(DoRoundingOp(s.get(), &r, row.op, row.step));
        ExpectPoints(r, row.expected);
    }
    TSignalObj r(snF1);
    // Differentiation has a code among the one-operand operations but is no rounding.
    EXPECT_THROW(DoRoundingOp(s.get(), &r, MathOp::t1oDiff, 1), EAssertionFailed);
}

TEST(OperationKernelsTest, DifferentiateAndIntegrateAcrossGaps)
{
    // dt = 0.5 s; the first two points absent, a gap at 4.
    auto s = Wave({A, A, 1, 2, A, 6, 6});
    TSignalObj r(snF1);
    // A slope is stored at the later of its two points. Points before the first slope take over
    // its value, and points inside a gap get the slope across the gap.
    ASSERT_TRUE(DoDiffItegral(s.get(), &r, MathOp::t1oDiff));
    // 2->3 slope 2; across the gap 3->5: (6-2)/(2*0.5) = 4; 5->6: 0.
    ExpectPoints(r, {2, 2, 2, 2, 4, 4, 0});
    EXPECT_EQ(r.OsnEdinicaYAbs(), QStringLiteral("V/ s"));
    // One unit of the operand's scale over ten time steps: 0.5 / 5 = 0.1.
    EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 0.5 / (10 * 0.5));
    EXPECT_DOUBLE_EQ(r.Middle_Y_Value(), 0);

    // Absent points take the value of the next present one. The two leading points add 1 * 0.5
    // each, and the gap at 4 adds 6 * 0.5 = 3, taking the sum from 2.5 to 5.5.
    ASSERT_TRUE(DoDiffItegral(s.get(), &r, MathOp::t1oIntegr));
    // Each point up to a present one adds that point's value times dt.
    ExpectPoints(r, {0.5, 1, 1.5, 2.5, 5.5, 8.5, 11.5});
    EXPECT_EQ(r.OsnEdinicaYAbs(), QStringLiteral("V*s"));
    // The integral's scale is one operand division times 100 time steps, here 25.
    EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 100 * 0.5 * 0.5);

    // Trailing points after the last present one keep the last value.
    auto t = Wave({0, 1, A, A});
    DoDiffItegral(t.get(), &r, MathOp::t1oDiff);
    ExpectPoints(r, {2, 2, 2, 2});
    // One present point gives no slope at all.
    auto one = Wave({A, 3, A});
    DoDiffItegral(one.get(), &r, MathOp::t1oDiff);
    ExpectPoints(r, {A, A, A});
    EXPECT_THROW(DoDiffItegral(s.get(), &r, MathOp::t1oExp), EAssertionFailed);
}

TEST(OperationKernelsTest, ExponentsAndLogarithms)
{
    // The values probe the limits: 1000 is too large for an exponent, 1e-7 is positive but already
    // too small for these logarithms, and -1 has none.
    auto s = Wave({1000, 2, 1e-7, -1, A, 100});
    const struct {
        int op;
        double base;
        // Powers are held at e to the 200. That limits 10 to the 100, which would be about e to
        // the 230, but not 2 to the 100, about e to the 69.
        std::vector<double> expected;
        // The exponentials are centred on 4 and the logarithms on 0, with one unit per division in
        // both cases, even where no point has a value.
        double middle;
    } table[] = {
        {MathOp::t1oExp, 0, {std::exp(200.0), std::exp(2.0), std::exp(1e-7), std::exp(-1.0), A, std::exp(100.0)}, 4},
        {MathOp::t1oExp10, 0, {std::exp(200.0), 100, std::pow(10, 1e-7), 0.1, A, std::exp(200.0)}, 4},
        {MathOp::t1oExpA, 2, {std::exp(200.0), 4, std::pow(2, 1e-7), 0.5, A, std::pow(2.0, 100)}, 4},
        {MathOp::t1oLn, 0, {std::log(1000.0), std::log(2.0), A, A, A, std::log(100.0)}, 0},
        {MathOp::t1oLg, 0, {3, std::log10(2.0), A, A, A, 2}, 0},
        {MathOp::t1oLogA, 10, {3, std::log10(2.0), A, A, A, 2}, 0},
        {MathOp::t1oLogA, 1, {A, A, A, A, A, A}, 0},  // no logarithm to the base 1
        {MathOp::t1oExpA, -2, {A, A, A, A, A, A}, 4},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.op) + " " + std::to_string(row.base));
        TSignalObj r(snF1);
        ASSERT_TRUE(DoExpLog(s.get(), &r, row.op, row.base));
        ExpectPoints(r, row.expected, 1e-12);
        EXPECT_EQ(r.OsnEdinicaYAbs(), QString());
        EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 1);
        EXPECT_DOUBLE_EQ(r.Middle_Y_Value(), row.middle);
    }
}

TEST(OperationKernelsTest, Trigonometry)
{
    // The value 1 is the edge of the arcsine and arccosine. The expected result there is absent,
    // so their accepted range ends before 1. The value 0 does the same for the cotangents, which
    // have no value at zero.
    auto s = Wave({0, 0.5, 1, -2, A});
    // The arc cotangent is expected as this right angle minus the arc tangent.
    const double h = M_PI / 2;
    const struct {
        int op;
        // Multiplies the operand before the function is applied: 2 * -2 gives sin(-4). With 400
        // the hyperbolic tangent gets 200 to 800, where sinh and cosh of 800 would overflow but
        // the result has to be exactly 1 or -1.
        double y;
        std::vector<double> expected;
        const char* unit;
        // The cotangents run towards infinity near zero and get 100 per division instead of 0.5.
        double u;
    } table[] = {
        {MathOp::t1oSin, 2, {0, std::sin(1.0), std::sin(2.0), std::sin(-4.0), A}, "", 0.5},
        {MathOp::t1oCos, 1, {1, std::cos(0.5), std::cos(1.0), std::cos(-2.0), A}, "", 0.5},
        {MathOp::t1oTan, 1, {0, std::tan(0.5), std::tan(1.0), std::tan(-2.0), A}, "", 0.5},
        {MathOp::t1oCotan, 1, {A, 1 / std::tan(0.5), 1 / std::tan(1.0), 1 / std::tan(-2.0), A}, "", 100},
        {MathOp::t1oASin, 1, {0, std::asin(0.5), A, A, A}, "rad", 0.5},
        {MathOp::t1oACos, 1, {h, std::acos(0.5), A, A, A}, "rad", 0.5},
        {MathOp::t1oATan, 1, {0, std::atan(0.5), std::atan(1.0), std::atan(-2.0), A}, "rad", 0.5},
        {MathOp::t1oACotan, 1, {h, h - std::atan(0.5), h - 1 / 1.0 * std::atan(1.0), h - std::atan(-2.0), A}, "rad",
         0.5},
        {MathOp::t1oSinH, 1, {0, std::sinh(0.5), std::sinh(1.0), std::sinh(-2.0), A}, "", 0.5},
        {MathOp::t1oCosH, 1, {1, std::cosh(0.5), std::cosh(1.0), std::cosh(-2.0), A}, "", 0.5},
        {MathOp::t1oTanH, 400, {0, 1, 1, -1, A}, "", 0.5},
        {MathOp::t1oCotanH, 1, {A, 1 / std::tanh(0.5), 1 / std::tanh(1.0), 1 / std::tanh(-2.0), A}, "", 100},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.op);
        TSignalObj r(snF1);
        ASSERT_TRUE(DoTrigonometricOp(s.get(), &r, row.op, row.y));
        ExpectPoints(r, row.expected, 1e-12);
        EXPECT_EQ(r.OsnEdinicaYAbs(), QString::fromUtf8(row.unit));
        EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), row.u);
    }
}

TEST(OperationKernelsTest, InterpolationsSpanTheScreen)
{
    // A ramp of 11 points 0..10 s, ten divisions of 1 s.
    std::vector<double> ramp;
    for (int i = 0; i <= 10; ++i) ramp.push_back(3.0 * i);
    auto s = Wave(ramp);
    s->SetArgNaTchkMain(1);
    TSignalObj r(snF1);
    // The new record spans the screen, not the operand: ten divisions of 1 s over 40 points make a
    // step of 0.25 s. Point j is then 0.75 * j, and the last one, at 9.75 s, still lies inside the
    // ramp.
    ASSERT_TRUE(InterpolateToLength(s.get(), &r, 40));
    ASSERT_EQ(r.KolPointsAbs(), 40);
    EXPECT_DOUBLE_EQ(r.ArgNaTchkMain(), 0.25);
    EXPECT_DOUBLE_EQ(r.FactFirstPointTime(), 0);
    for (int j : {0, 1, 2, 3, 17, 39}) EXPECT_NEAR(r.FReVAW[size_t(j)], 3 * 0.25 * j, 1e-12) << j;

    // sin(x)/x restores a band-limited sine between its samples.
    std::vector<double> sine;
    for (int i = 0; i < 200; ++i) sine.push_back(std::sin(2 * M_PI * i / 20.0));
    auto w = Wave(sine);
    w->SetArgNaTchkMain(1);
    // The screen runs from 50 to 150 s within a record of 200 s, so there are samples on both
    // sides of it for the sum to use.
    w->SetTime_LeftScreen_Main(50);
    w->SetTimeFreq_ToDiv(10);
    ASSERT_TRUE(InterpolateSinX(w.get(), &r, 400));
    EXPECT_DOUBLE_EQ(r.FactFirstPointTime(), 50);
    EXPECT_DOUBLE_EQ(r.ArgNaTchkMain(), 0.25);
    double worst = 0;
    for (int j = 0; j < 400; ++j) {
        const double t = 50 + 0.25 * j;
        worst = std::max(worst, std::fabs(r.FReVAW[size_t(j)] - std::sin(2 * M_PI * t / 20.0)));
    }
    // The error bound is wide because a finite number of samples can only approximate the ideal
    // interpolation.
    EXPECT_LT(worst, 0.03);
    EXPECT_NEAR(r.FReVAW[4], std::sin(2 * M_PI * 51 / 20.0), 1e-12);  // on a sample: the sample itself

    // An operand with an absent point gives no interpolation.
    w->FReVAW[7] = A;
    // The absent point is at 7 s, outside the screen, and still the whole operand is refused by
    // both interpolations.
    EXPECT_FALSE(InterpolateSinX(w.get(), &r, 400));
    EXPECT_FALSE(InterpolateToLength(w.get(), &r, 400));
}

TEST(OperationKernelsTest, Smoothing)
{
    // A single spike of 7 makes the window visible: with 7 points each window that contains it
    // gives 1. Near the edges the sum is still divided by 7, as point 0 shows, where a mean over
    // the four points present would be 7 / 4.
    auto s = Wave({0, 0, 0, 7, 0, 0, 0, 0});
    TSignalObj r(snF1);
    ASSERT_TRUE(SmoothSignal(s.get(), &r, 7));
    ExpectPoints(r, {1, 1, 1, 1, 1, 1, 1, 0});
    ASSERT_TRUE(SmoothSignal(s.get(), &r, 3));
    ExpectPoints(r, {0, 0, 7.0 / 3, 7.0 / 3, 7.0 / 3, 0, 0, 0});
    // Default "SmoothLen" 2 is a window of 7.
    ASSERT_TRUE(DoSmoothOp(s.get(), &r, 0));
    ExpectPoints(r, {1, 1, 1, 1, 1, 1, 1, 0});
    // Unlike the interpolations, smoothing reports success for an operand with a gap, but the
    // whole result is absent.
    s->FReVAW[5] = A;
    ASSERT_TRUE(SmoothSignal(s.get(), &r, 3));
    ExpectPoints(r, {A, A, A, A, A, A, A, A});
}

TEST(OperationKernelsTest, ResultsOfConvertedOperandsAreNotConvertedTwice)
{
    // A reflection-coefficient channel: shown values v / A - 2.
    auto s = Wave({3, 4, 5});
    // These flags make the object convert its raw values whenever they are read through GetReAbs.
    s->SetTDRTDT_Vert_Scale(tvsRho);
    s->SetTDRTDT_SuppressZero_Gain_or_RhoOhm(true);
    s->SetTDRTDT_AmplitudeWithPolarity(2);
    TSignalObj r(snF1);
    // A rescale by 1 with offset 0 changes nothing, so a difference can only come from the
    // conversion. The result holds values already converted and must not apply the conversion
    // again when it is read.
    DoOneArgSimpleOp(s.get(), &r, MathOp::t1oRescale, 0, 1);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(r.GetReAbs(i), s->GetReAbs(i)) << i;
    EXPECT_EQ(r.OsnEdinicaYAbs(), QStringLiteral("Rho"));
}

TEST(OperationKernelsTest, HisticonFixesItsScaleAtTheThirtySecondValue)
{
    THisticonFunction h;
    TSignalObj r(snF1);
    // The first 31 values are held back, as mean and deviation are not known yet. The result
    // already has its full length, filled with zeros.
    for (int i = 0; i < 31; ++i) h.AddPointToFunction(&r, QStringLiteral("s"), 2, i % 2 ? 11.0 : 9.0);
    EXPECT_FALSE(h.XScaleDefined());
    EXPECT_EQ(r.KolPointsAbs(), 1024);
    EXPECT_EQ(r.OsnEdinicaYAbs(), QStringLiteral("Hits"));
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(r.FReVAW[size_t(i)], 0) << i;

    // The 32nd value makes 16 of each kind, so the mean is 10 and the variance 32 * 1 / 31. The
    // values collected so far are then counted into bins together.
    h.AddPointToFunction(&r, QStringLiteral("s"), 2, 11.0);
    ASSERT_TRUE(h.XScaleDefined());
    EXPECT_DOUBLE_EQ(h.MiddleValue(), 10);
    const double sigma = std::sqrt(32.0 / 31.0);
    // Two deviations per division spread over 100 bins, about 0.0203 per bin.
    EXPECT_NEAR(h.Step(), 2 * sigma / 100, 1e-15);
    EXPECT_NEAR(r.ArgNaTchkMain(), h.Step(), 1e-15);
    // Bin 499 stands for the mean, so the axis begins 499 steps below it.
    EXPECT_NEAR(r.FactFirstPointTime(), 10 - 499 * h.Step(), 1e-12);
    EXPECT_EQ(r.Dimens_X_Auxiliary(), QStringLiteral("s"));
    // 9 and 11 lie one deviation from the mean: 50 bins at two deviations per division.
    const int lo = 499 + int(std::nearbyint(-1 / h.Step())), hi = 499 + int(std::nearbyint(1 / h.Step()));
    // One unit from the mean is 49.2 steps, so 9 falls into bin 450 and 11 into bin 548.
    EXPECT_EQ(r.FReVAW[size_t(lo)], 16);
    EXPECT_EQ(r.FReVAW[size_t(hi)], 16);
    EXPECT_EQ(h.MaxOfHisticonValue(), 16);
    // The highest bin takes four divisions, 16 / 4 = 4, and half of it is the middle.
    EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 4);
    EXPECT_DOUBLE_EQ(r.Middle_Y_Value(), 8);
    h.AddPointToFunction(&r, QStringLiteral("s"), 2, 1e9);  // outside the accepted range
    h.AddPointToFunction(&r, QStringLiteral("s"), 2, 11.0);
    // Just the second of the two values was counted; the far one neither raised a bin nor changed
    // the scale.
    EXPECT_EQ(r.FReVAW[size_t(hi)], 17);
    h.StartNewHisticon();
    EXPECT_FALSE(h.XScaleDefined());
    EXPECT_EQ(h.NOfPoints(), 0);
}

// Formulas refer to channels by name, so these tests need the global signal objects, and the
// kernels' expressions are released before those objects go.
class FormulaFunctionTest : public ::testing::Test {
protected:
    void SetUp() override { InitSignalObjects(); }
    void TearDown() override
    {
        FinalizeMathKernels();
        FinalizeSignalObjects();
    }
};

TEST_F(FormulaFunctionTest, CalcFormulaFunctionWritesTheFunctionWaveform)
{
    TSignalObj& ch1 = SignalObj(Ch1);
    ch1.SetKolPointsAbs(4);
    for (int i = 0; i < 4; ++i) ch1.FReVAW[size_t(i)] = i;
    ch1.FReVAW[2] = A;

    // The argument is the zero-based function index, so the results appear in F2.
    EXPECT_FALSE(CalcFormulaFunction(1));  // no expression
    // True creates the expression and false removes it. The pointer obtained below belongs to the
    // kernels and must not be used after the removal.
    EnsureFunctionExpression(1, true);
    TExpression* e = FunctionExpression(1);
    ASSERT_NE(e, nullptr);
    e->LoadFromString(QStringLiteral("CH1*2+1"));
    EXPECT_FALSE(CalcFormulaFunction(1));  // loaded but not marked valid
    // The mark stays set when other texts are loaded later, so it is given once here.
    e->SetEquationValid(true);
    ASSERT_TRUE(CalcFormulaFunction(1));
    ExpectPoints(SignalObj(snF2), {1, 3, A, 7});
    // The operand must come out unchanged, including its absent point.
    EXPECT_EQ(Points(ch1), (std::vector<double>{0, 1, A, 3}));

    // A number fills a copy of the first enabled channel; NaN is no value.
    e->LoadFromString(QStringLiteral("2.5"));
    ASSERT_TRUE(CalcFormulaFunction(1));
    // The length comes from Ch1. Point 2 has a value although it is absent in the channel, because
    // the formula does not read the channel.
    ExpectPoints(SignalObj(snF2), {2.5, 2.5, 2.5, 2.5});
    e->LoadFromString(QStringLiteral("sqrt(-1)"));
    // A constant that is not a number still counts as a success with absent points, whereas the
    // failing formulas below, which do read the channel, return false.
    ASSERT_TRUE(CalcFormulaFunction(1));
    ExpectPoints(SignalObj(snF2), {A, A, A, A});

    // A formula that fails on the data leaves the function without a waveform.
    e->LoadFromString(QStringLiteral("CH1*(-1)^0.5"));
    EXPECT_FALSE(CalcFormulaFunction(1));
    e->LoadFromString(QStringLiteral("CH1*exp(1000)"));
    EXPECT_FALSE(CalcFormulaFunction(1));

    EnsureFunctionExpression(1, false);
    EXPECT_EQ(FunctionExpression(1), nullptr);
    // Functions have the indices 0 to 3, and 4 is refused rather than answered with null.
    EXPECT_THROW(FunctionExpression(4), ERangeError);
}

TEST(OperationKernelsTest, OperandSourcesAndHooks)
{
    // Without settings in a tree the first operand is Ch1 and the second Ch2, whichever function
    // asks, and the later ones have no source.
    EXPECT_EQ(GetOperandSource(0, 1), Ch1);
    EXPECT_EQ(GetOperandSource(3, 2), snCh2);
    EXPECT_EQ(GetOperandSource(2, 4), snNone);
    // Operands are numbered from 1 to 4, unlike the zero-based function index beside them.
    EXPECT_THROW(GetOperandSource(0, 5), EAssertionFailed);
    EXPECT_THROW(GetOperandSource(0, 0), EAssertionFailed);

    EXPECT_FALSE(DoNormalizeOp(0));  // no normalizer installed
    // The hook decides by function index, and its answer is passed on as the result.
    SetTdrNormalizer([](int f) { return f == 0; });
    EXPECT_TRUE(DoNormalizeOp(0));
    EXPECT_FALSE(DoNormalizeOp(2));
    // The hook is global and would otherwise still answer in tests that expect none.
    SetTdrNormalizer(nullptr);

    auto s = Wave({1, 2});
    TSignalObj r(snF1);
    // The copy is made, as the two points show, although the return value is false.
    EXPECT_FALSE(DoLabelCopyOnlyOp(s.get(), &r));
    EXPECT_EQ(r.KolPointsAbs(), 2);
    EXPECT_FALSE(DoHisticonOp(s.get(), &r, 0));  // no measurement found
    EXPECT_DOUBLE_EQ(ClampAwayFromZero(0), 1e-50);
    // The clamp keeps the sign and changes just the size, so a tiny negative divisor does not flip
    // the result. Zero itself becomes positive.
    EXPECT_DOUBLE_EQ(ClampAwayFromZero(-1e-60), -1e-50);
    EXPECT_DOUBLE_EQ(ClampAwayFromZero(-2), -2);
}

// The kernels take the function's parameters from its settings by path.
class KernelSettingsTest : public ::testing::Test {
protected:
    // The initial values differ from the fallbacks seen in the tests without a tree, such as F4
    // instead of Ch1 and 2.5 instead of 0.05. A kernel that missed its setting would therefore
    // give another result. Just F2 is registered, which leaves F1 to show the fallback.
    void SetUp() override
    {
        TRootTreeSpider* r = CreateRootTreeSpider();
        // The initial value 7 selects the eighth entry of the list, F4.
        r->AddSourceListBoxHandler(7, QStringLiteral("F2:Source1"), QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1"),
                                   nullptr, nullptr);
        for (int k = 1; k <= 4; ++k)
            r->AddNumericSetting({.Path = QStringLiteral("F2:Thresh%1").arg(k), .Initial = k == 1 ? 2.5 : -10,
                                  .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 6, .Min = -1e8,
                                  .Mid = 0, .Max = 1e8, .CoarseMode = tasmValueAbs, .CoarseStep = 0.05,
                                  .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 1e-15});
        // The initial mask 2 has bit 1 set, so the second operand is inverted.
        r->AddCheckSwCommand(2, QStringLiteral("F2:SorceInvert"), QStringLiteral("Src1,Src2,Src3,Src4"));
        r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("F2:SmoothLen"), .Initial = 5, .Digits = 2,
                                                   .Min = 0, .Mid = 2, .Max = 24, .CoarseMode = tasmValueRel,
                                                   .CoarseStep = 1});
        // The initial index 2 is the third entry, five deviations per division.
        r->AddRadioSwCommand(2, QStringLiteral("F2:HistScale"), QStringLiteral("hs1Sigma,hs2Sigma,hs5Sigm,hs10Sigm"));
    }
    void TearDown() override
    {
        DestroyRootTreeSpider();
        // The lookup and the collected histicon values are global, so they are cleared along with
        // the tree.
        SetHisticonMeasurementLookup(nullptr);
        FinalizeMathKernels();
    }
};

TEST_F(KernelSettingsTest, ParametersComeFromTheFunctionsSettings)
{
    EXPECT_EQ(GetOperandSource(1, 1), snF4);
    EXPECT_EQ(GetOperandSource(0, 1), Ch1);  // F1 has no settings here

    // Above 2.5 the first operand gives 1, 0, 0. The second gives 0, 1, 0 above -10 and 1, 0, 1
    // after inversion, so the AND is 1, 0, 0.
    auto a = Wave({3, 2, 0});
    auto b = Wave({-20, 0, -20});
    TSignalObj r(snF2);
    // Operand 1 above 2.5; operand 2 above -10, inverted.
    DoBitOp({a.get(), b.get(), nullptr, nullptr}, 1, MathOp::t4oAND, &r);
    ExpectPoints(r, {1, 0, 0});
    DoNotOp(a.get(), &r, 1);
    ExpectPoints(r, {0, 1, 1});

    std::vector<double> spike(20, 0.0);
    // The spike equals the window length, so each window that contains it averages to 1: the
    // points from 10 - 6 to 10 + 6.
    spike[10] = 13;
    auto s = Wave(spike);
    DoSmoothOp(s.get(), &r, 1);  // 2 * 5 + 3 = 13 points
    for (int i = 0; i < 20; ++i) EXPECT_DOUBLE_EQ(r.FReVAW[size_t(i)], i >= 4 && i <= 16 ? 1 : 0) << i;

    // Histicon: five deviations per division, fed by the chosen measurement.
    SetHisticonMeasName(1, QStringLiteral("Period(Ch1)"));
    // The lookup reports whether it knows the name and returns unit and latest value through its
    // references. The counter makes the value alternate between 3 and 1, so 32 calls give a
    // deviation with the same root of 32 / 31 as before.
    SetHisticonMeasurementLookup([](const QString& name, QString& unit, double& latest) {
        static int n = 0;
        unit = QStringLiteral("s");
        latest = (n++ % 2) ? 1.0 : 3.0;
        return name == QLatin1String("Period(Ch1)");
    });
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(DoHisticonOp(a.get(), &r, 1));
    const double sigma = std::sqrt(32.0 / 31.0);
    EXPECT_NEAR(HisticonOfFunction(1).Step(), 5 * sigma / 100, 1e-15);
    SetHisticonMeasName(1, QStringLiteral("Width(Ch1)"));
    // The lookup fills in a value here too, but its false answer for the other name decides.
    EXPECT_FALSE(DoHisticonOp(a.get(), &r, 1));
}

TEST(OperationKernelsTest, FftHintFollowsPendingStateFunctionsAndRunControl)
{
    THintStack::Clear();
    // The kernels learn through this query whether an FFT function is on, so no real function has
    // to be set up.
    SetAnyFftFunctionOnQuery([] { return true; });
    // The hint needs pending points and a run control of 0 or 1. The rows run in sequence: the
    // second must not add a second hint, the third and fourth take it away, and the last brings it
    // back.
    const struct {
        bool pending;
        int runControl;
        bool shown;
    } table[] = {{true, 0, true}, {true, 1, true}, {true, 2, false}, {false, 0, false}, {true, 0, true}};
    for (const auto& row : table) {
        SetFftHintPending(row.pending);
        SetRunControl(row.runControl);
        ShowOrHideFFTHint();
        // A key of 0 means that no hint is shown; the size of the stack confirms it independently.
        EXPECT_EQ(FftHintKey() != 0, row.shown);
        EXPECT_EQ(THintStack::Hints().size(), row.shown ? 1u : 0u);
        if (row.shown) {
            EXPECT_EQ(THintStack::Hints()[0].Text,
                      QStringLiteral("Some points of the waveform are still not acquired."));
        }
    }
    // The last row left the hint on screen with points still pending. Without a query no FFT
    // function counts as on, and that alone has to remove it.
    SetAnyFftFunctionOnQuery(nullptr);
    ShowOrHideFFTHint();
    EXPECT_EQ(FftHintKey(), 0);
    EXPECT_TRUE(THintStack::Hints().empty());
    // Both values are global and go back to their neutral state for whatever test runs next.
    SetFftHintPending(false);
    SetRunControl(0);
}

} // namespace
