/*
 * Checks how doubles become short texts with a scale prefix, how such texts are read back, and how
 * values are rounded onto stepped series. Most tests hold a table of inputs and expected results
 * and print the failing input, so a new case is one more row. Formatter and parser are first
 * checked apart and then chained in round trips, through ParseNumberWithSuffix and through the
 * test helper AnswerValue, which read a capital M differently. The text for an absent value is
 * shared state, so the test that replaces it also puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSupport.h"
#include "common/EngNumber.h"

namespace {

// The thin space U+2009 is what the formatter puts between groups of three digits when grouping is
// on.
const QString kThin = QString(QChar(0x2009));

// A row holds the arguments of FormatValueWithEngPrefix in call order, then its result. With strip
// set, trailing zeros of the mantissa go: 1.5e6 at 4 digits gives "1.5 M", without it "1.500 M".
// The exponent form keeps them, as in "2.200e+15 ".
struct TFormatCase {
    TAMegaMicro mode;
    int digits;
    bool integer;
    double value;
    bool meg, group, strip;
    QString expected;
};

} // namespace

TEST(EngNumber, FormatsWithPrefixesAndForms)
{
    // This is the micro sign U+00B5, not the Greek letter U+03BC; the two look alike but compare
    // as different.
    const QString mu = QString::fromUtf8("\u00B5");
    // A number keeps its closing blank even without a prefix, so a unit can be appended directly.
    // Tiny values collapse to " 0 ": 1e-15 is still "1 f", but 1e-16 is zero. Hugely negative
    // values such as -3e38 mean that there is no value.
    const TFormatCase cases[] = {
        {ammMega, 4, false, 1.5e6, false, false, true, "1.5 M"},
        {ammMicro, 4, false, 0.0025, false, false, true, "2.5 m"},
        {ammNone, 4, false, 0.25, false, false, true, "0.25 "},
        {ammBoth, 3, false, 999.9, false, false, true, "1 k"},          // mantissa rounds up a decade
        {ammBoth, 4, false, 2.2e15, false, false, true, "2.200e+15 "},  // beyond the prefixes
        {ammBoth, 4, false, 1.5e6, true, false, true, "1.5 MEG"},
        {ammBoth, 4, false, 1.5e6, false, false, false, "1.500 M"},
        {ammBoth, 3, false, 2.5e-6, false, false, true, "2.5 " + mu},
        {ammBoth, 3, false, -0.25, false, false, true, "-250 m"},
        {ammBoth, 4, false, 100, false, false, true, "100 "},
        {ammBoth, 3, false, 1e-15, false, false, true, "1 f"},
        {ammBoth, 3, false, 4.7e-11, false, false, true, "47 p"},
        {ammBoth, 3, false, 1.5e14, false, false, true, "150 T"},
        {ammBoth, 2, false, 3.3e-8, false, false, true, "33 n"},
        {ammMega, 4, false, 0.0025, false, false, true, "0.0025 "},     // below 1: general form
        {ammMicro, 4, false, 1500, false, false, true, "1500 "},        // from 1 on: general form
        {ammNone, 4, false, 1.5e6, false, false, true, "1.5e+06 "},     // the general form stays as written
        {ammBoth, 0, false, 1.2345678, false, false, true, "1.2345678 "},  // 0 digits: full precision
        {ammNone, 255, false, 0.1, false, false, true, "0.10000000000000001 "},  // capped at 17 digits
        {ammNone, 8, false, 1234.5678, false, true, true, "1" + kThin + "234.567" + kThin + "8 "},
        {ammBoth, 4, true, 2.5, false, false, true, "2 "},              // halves to even
        {ammBoth, 4, true, 3.5, false, false, true, "4 "},
        {ammBoth, 4, true, -1234567, false, true, true, "-1" + kThin + "234" + kThin + "567 "},
        {ammBoth, 4, false, 0, false, false, true, " 0 "},
        {ammBoth, 4, false, 1e-16, false, false, true, " 0 "},
        {ammBoth, 4, true, -1e-16, false, false, true, " 0 "},
        {ammBoth, 4, false, -3e38, false, false, true, "  Undefined"},
        {ammBoth, 4, true, -3.4028235e38, false, false, true, "  Undefined"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValueWithEngPrefix(c.mode, (unsigned char)c.digits, c.integer, c.value, c.meg, c.group, c.strip),
                  c.expected)
            << "value " << c.value << " digits " << c.digits;
}

TEST(EngNumber, AbsentTextCanBeReplaced)
{
    SetAbsentValueText("  Nicht definiert");
    EXPECT_EQ(FormatValueWithEngPrefix(ammBoth, 4, false, -5e38), "  Nicht definiert");
    // The replaced text outlives this test and the format table expects the default, so it must be
    // restored. The check above is an EXPECT, which lets this line run even after a mismatch.
    SetAbsentValueText("  Undefined");
    EXPECT_EQ(FormatValueWithEngPrefix(ammBoth, 4, false, -5e38), "  Undefined");
}

// Groups are counted away from the point on both sides, so the short group stands at the outer
// end: 123456.1234567 becomes 123'456.123'456'7.
TEST(EngNumber, GroupDigitsCountsFromThePoint)
{
    EXPECT_EQ(GroupDigits("  1234567  ", u'\''), "1'234'567");
    EXPECT_EQ(GroupDigits("-123456.1234567", u'\''), "-123'456.123'456'7");
    EXPECT_EQ(GroupDigits("+123", u'\''), "+123");
    EXPECT_EQ(GroupDigits("-1234", u'\''), "-1'234");  // never a separator after the sign
    EXPECT_EQ(GroupDigits("0.5", u'\''), "0.5");
}

TEST(EngNumber, ParsesNumbersWithSuffixes)
{
    // Only the start of the suffix sets the scale, and the rest passes as a unit. A capital M
    // alone is milli, so "10MHz" is 0.01; mega must be spelled MEG. An exponent and a suffix
    // multiply: "2.5e-3 m" is 2.5e-6. An unknown letter leaves the number unscaled, and a comma
    // ends it, so "1,5" is 1.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2.5 m", 0.0025}, {"2.5mV", 0.0025},   {"1.5 MEG", 1.5e6},   {"1.5MEG(Hz)", 1.5e6},
        {"10MHz", 0.01},   {"3 (V)", 3},         {"-4.7k", -4700},     {"1e3", 1000},
        {"5 u", 5e-6},     {"5\u00B5s", 5e-6},   {"2p", 2e-12},        {"3n", 3e-9},
        {"7f", 7e-15},     {"1.5G", 1.5e9},      {"2T", 2e12},         {" 42 ", 42},
        {".5", 0.5},       {"2.5e-3 m", 2.5e-6}, {"1 MEGA", 1e6},     {"6 x", 6},
        {"abc", kNoNumber}, {"", kNoNumber},     {"   ", kNoNumber},    {"m5", kNoNumber},
        {"1.2.3", kNoNumber}, {"+-5", kNoNumber}, {"1e", kNoNumber},   {"e5", kNoNumber},
        {"-", kNoNumber},   {"1,5", 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseNumberWithSuffix(QString::fromUtf8(c.text)), c.expected) << c.text;
    // A numeral of any length is read whole: a one and 199 zeros, a point,
    // 197 zeros and a five, each followed by a suffix.
    const QString big = QStringLiteral("1") + QString(199, QLatin1Char('0')) + QStringLiteral(" m");
    // A one and 199 zeros is 1e199, and the "m" brings it to 1e196.
    EXPECT_DOUBLE_EQ(ParseNumberWithSuffix(big), 1e196);
    const QString small = QStringLiteral("0.") + QString(197, QLatin1Char('0')) + QStringLiteral("5k");
    EXPECT_DOUBLE_EQ(ParseNumberWithSuffix(small), 5e-195);
}

TEST(EngNumber, TextOfEveryModeParsesBackInAnyLocale)
{
    // Setups and undo write values with the formatter and read them with the
    // parser: the round trip must give the value back, whatever the locale.
    for (const char* loc : {"C", "de_DE.UTF-8"}) {
        testsupport::TScopedLocale scoped(loc);
        // Without this stop, a system lacking the German locale would pass the comma check below
        // without having tested anything.
        ASSERT_TRUE(scoped.Active()) << loc;
        const double values[] = {1.5e6, 2.5e-3, -47e-12, 123.456, 999.9, 0.1, 3.3e9, 1e-14, 7.25e13, -0.5};
        for (TAMegaMicro mode : {ammNone, ammMicro, ammMega, ammBoth})
            for (double v : values) {
                // The last argument asks for MEG. With a plain "M", 1.5e6 would be read back as
                // milli, that is 0.0015.
                const QString text = FormatValueWithEngPrefix(mode, 12, false, v, true);
                EXPECT_FALSE(text.contains(u',')) << qPrintable(text);
                // Twelve significant digits can be off by up to 5e-12 of the value, so the
                // tolerance of 1e-11 leaves room for the rounding but not for a wrong prefix.
                EXPECT_NEAR(ParseNumberWithSuffix(text), v, std::fabs(v) * 1e-11) << qPrintable(text);
            }
    }
}

// The tests read values from the program's answers: every prefix the
// formatter writes is read back at its scale: a crossing time of 4.28 fs
// read as seconds would put the timebase delay at 4.28 s.
TEST(EngNumber, AnswersAreReadBackAtTheScaleOfTheirPrefix)
{
    // AnswerValue takes M as mega, so "20.01 MBit/s" is 20.01e6, while the parser above would take
    // the same letter as milli. The unit is not converted: "12 %" stays 12.
    const struct {
        const char* answer;
        double value;
    } answers[] = {
        {"4.28 fs", 4.28e-15}, {"-799.9 ps", -799.9e-12}, {"33 ns", 33e-9},   {"-300.3 mV", -0.3003},
        {"20.01 MBit/s", 20.01e6}, {"1.5 MEGHz", 1.5e6}, {"2.5 kHz", 2500}, {"3.3 GHz", 3.3e9},
        {"150 Ts", 150e12},     {"5 s", 5},            {"0.25 UI", 0.25}, {" 0 s", 0},
        {"12 %", 12},
    };
    for (const auto& a : answers)
        EXPECT_DOUBLE_EQ(testsupport::AnswerValue(QString::fromUtf8(a.answer)), a.value) << a.answer;
    EXPECT_DOUBLE_EQ(testsupport::AnswerValue(QString::fromUtf8("2.5 \u00B5s")), 2.5e-6);
    EXPECT_TRUE(std::isnan(testsupport::AnswerValue(QStringLiteral("Undefined"))));
    EXPECT_TRUE(std::isnan(testsupport::AnswerValue(QStringLiteral("ERROR"))));

    for (double v : {4.28e-15, -47e-12, 3.3e-8, 2.5e-6, -0.25, 1.5e3, 1.5e6, 3.3e9, 1.5e14})
        for (bool meg : {false, true}) {
            // The formatter's closing blank or prefix joins directly with the unit, giving "1.5
            // Ms" or "1.5 MEGs". The values have at most four significant digits, so formatting at
            // 4 digits loses nothing and the tight tolerance holds.
            const QString answer = FormatValueWithEngPrefix(ammBoth, 4, false, v, meg) + QLatin1Char('s');
            EXPECT_NEAR(testsupport::AnswerValue(answer), v, std::fabs(v) * 1e-12) << qPrintable(answer);
        }
}

TEST(EngNumber, SeriesRoundings)
{
    // NaN has its own check below because EXPECT_DOUBLE_EQ fails even when both sides are NaN;
    // infinities compare equal and can stay in the table.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // RoundTo125 changes over at the geometric mean of two neighbours, not halfway: between 2 and
    // 5 that is about 3.162, so 3.1 goes to 2 and 3.2 to 5. Between 1 and 2 it is about 1.4142,
    // which the rows 1.414 and 1.415 enclose. Values as small as 1e-31 count as zero there.
    const struct {
        double (*f)(double);
        double x, expected;
    } cases[] = {
        {RoundTo125, 3.2, 5},        {RoundTo125, 3.1, 2},       {RoundTo125, 0.07, 0.05},
        {RoundTo125, 7.1, 10},       {RoundTo125, 1.414, 1},     {RoundTo125, 1.415, 2},
        {RoundTo125, 2e-9, 2e-9},    {RoundTo125, 1e-31, 0},     {RoundTo125, 0, 0},
        {RoundTo125, -3.2, -5},      {RoundTo125, inf, inf},     {RoundTo125, -inf, -inf},
        {RoundTo125Signed, -0.07, -0.05}, {RoundTo125Signed, 1e-31, 0},
        {RoundTo3456810, 1.3, 1.25}, {RoundTo3456810, 7, 8},     {RoundTo3456810, 0.055, 0.06},
        {RoundTo3456810, 34, 30},    {RoundTo3456810, -2.6, -2.5},
        {RoundToPowerOf2, 3, 4},     {RoundToPowerOf2, 5.6, 4},  {RoundToPowerOf2, 0.3, 0.25},
        {RoundToPowerOf2, 1000, 1024},
        {RoundToNewScale, 7.4, 7},   {RoundToNewScale, 7.5, 8},  {RoundToNewScale, 0.93, 0.9},
        {RoundTo6101520, 24, 26},    {RoundTo6101520, -12, -10}, {RoundTo6101520, 2, 0},
        {RoundTo6101520, 45, 46},    {RoundTo6101520, 17, 15},   {RoundTo6101520, 23, 20},
        {RoundTo6101520, 1e6, 1e6},
        {RoundToDecadeInteger, 0.3, 0.3}, {RoundToDecadeInteger, 34, 30}, {RoundToDecadeInteger, 36, 40},
        {RoundToDecadeInteger, 96, 100},  {RoundToDecadeInteger, -34, -30}, {RoundToDecadeInteger, 0, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.f(c.x), c.expected) << "x = " << c.x;
    // Non-finite values come back as they are instead of looping for ever.
    for (auto f : {RoundTo125, RoundTo3456810, RoundToPowerOf2, RoundToNewScale, RoundTo6101520, RoundToDecadeInteger})
        EXPECT_TRUE(std::isnan(f(nan)));
    EXPECT_DOUBLE_EQ(RoundTo6101520(1e300), 1e300);  // finishes without a 1e298-step loop
    // Values below the normal double range end too (their power of ten is no finite double).
    for (const double tiny : {4.9e-324, 1e-320})
        for (auto f : {+[](double x) { return RoundToDecadeInteger(x); },
                       +[](double x) { return NextDecadeInteger(true, x); },
                       +[](double x) { return NextDecadeInteger(false, x); }}) {
            // So close to zero doubles are too coarse for an exact series value, so only sign and
            // size are checked. Even a step down from 4.9e-324, the smallest positive double, must
            // not reach zero.
            const double r = f(tiny);
            EXPECT_TRUE(r > 0 && r < 1e-300) << tiny << " -> " << r;
        }
}

TEST(EngNumber, NextDecadeIntegerStepsAlongTheSeries)
{
    // The step is one unit of the leading digit, and it shrinks when going down from a power of
    // ten: 10 goes up to 20 but down to 9. Up means towards plus infinity, so -2 becomes -1.
    const struct {
        bool up;
        double x, expected;
    } cases[] = {
        {true, 9, 10},     {true, 10, 20},     {true, 1, 2},      {true, 90, 100},  {true, 1e-5, 2e-5},
        {false, 1, 0.9},   {false, 10, 9},     {false, 20, 10},   {false, 0.3, 0.2}, {false, 100, 90},
        {true, -2, -1},    {false, -9, -10},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(NextDecadeInteger(c.up, c.x), c.expected) << c.up << " " << c.x;
}

TEST(EngNumber, RoundToMultipleAndAtomRoundHalvesToEven)
{
    // 1.25 / 0.5 is 2.5 steps, which goes to the even 2 and gives 1.0; 1.75 / 0.5 is 3.5 steps,
    // which goes to 4 and gives 2.0. These numbers are exact in binary, so the ties are real ones.
    EXPECT_DOUBLE_EQ(RoundToMultiple(0.5, 1.25), 1.0);
    EXPECT_DOUBLE_EQ(RoundToMultiple(0.5, 1.75), 2.0);
    EXPECT_DOUBLE_EQ(RoundToMultiple(-0.5, 1.75), 2.0);
    EXPECT_DOUBLE_EQ(RoundToMultiple(0, 1.234), 1.234);       // no step
    EXPECT_DOUBLE_EQ(RoundToMultiple(1e-12, 1e3), 1e3);       // too many steps: unchanged
    EXPECT_DOUBLE_EQ(RoundToAtom(0.25, 0.375), 0.5);
    EXPECT_DOUBLE_EQ(RoundToAtom(0.25, 0.625), 0.5);
    EXPECT_DOUBLE_EQ(RoundToAtom(1, -2.5), -2);
    // An atom too fine for the value is coarsened to keep about nine digits.
    EXPECT_NEAR(RoundToAtom(1e-15, 1234.56789), 1234.56789, 5e-7);
    EXPECT_NEAR(RoundToAtom(0, 3.7), 3.7, 2e-9);
    EXPECT_EQ(RoundToAtom(0, 0), 0);
}
