/*
 * Checks small helpers for decibels, interpolation, clamping, number and address texts, and
 * tabulated noise, each against results that can be worked out by hand. Many helpers report
 * through reference arguments, or consume the text they are given, so the order of calls within a
 * test matters. Messages go to the headless dialog service, whose list is shared; it is cleared
 * before a message is provoked. The noise test likewise depends on the global random generator and
 * a call counter, and sets both before drawing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "TestSupport.h"
#include "common/NumericHelpers.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"

TEST(NumericHelpers, DecibelsAndRatios)
{
    EXPECT_NEAR(DBToAmplitudeRatio(20), 10, 1e-7);
    EXPECT_NEAR(AmplitudeRatioToDB(10), 20, 1e-7);
    // A ratio of zero has no finite logarithm; fixed numbers stand in for it, and they differ for
    // amplitude and power.
    EXPECT_EQ(AmplitudeRatioToDB(0), -4444);
    EXPECT_EQ(PowerRatioToDB(0), -2222);
    EXPECT_NEAR(PowerRatioToDB(100), 20, 1e-7);
    EXPECT_DOUBLE_EQ(MaxToMinRatio(2, 8), 4);
    EXPECT_DOUBLE_EQ(MaxToMinRatio(8, 2), 4);
    EXPECT_EQ(MaxToMinRatio(0, 0), 1);            // no division by zero
    EXPECT_TRUE(std::isinf(MaxToMinRatio(0, 5)));
}

TEST(NumericHelpers, InterpolationAndBlends)
{
    EXPECT_DOUBLE_EQ(InterpolateLinear(0, 0, 10, 100, 2.5), 25);
    // With both x values equal there is no slope, so the result is the mean of the two y values
    // wherever x lies.
    EXPECT_DOUBLE_EQ(InterpolateLinear(3, 1, 3, 2, 99), 1.5);
    EXPECT_DOUBLE_EQ(LerpByFraction(2, 4, 0.25), 2.5);
    EXPECT_DOUBLE_EQ(RaisedCosineBlend(1, 3, 0, 10, 0), 1);
    EXPECT_DOUBLE_EQ(RaisedCosineBlend(1, 3, 0, 10, 10), 3);
    EXPECT_DOUBLE_EQ(RaisedCosineBlend(1, 3, 0, 10, 5), 2);
    // Halfway would be 1.00025, but levels this close are not blended and the first is returned.
    EXPECT_DOUBLE_EQ(RaisedCosineBlend(1, 1.0005, 0, 10, 5), 1);
    // A zero-width blend is a step instead of a division by zero.
    EXPECT_DOUBLE_EQ(RaisedCosineBlend(1, 3, 5, 5, 4), 1);
    EXPECT_DOUBLE_EQ(RaisedCosineBlend(1, 3, 5, 5, 5), 3);
    EXPECT_DOUBLE_EQ(LogPositionPercent(10, 100, 1), 50);
    EXPECT_DOUBLE_EQ(LogPositionPercent(1000, 1, 100), 150);  // not limited
    // A value that is not positive gives 0, whereas a limit that is not positive raises an
    // assertion.
    EXPECT_EQ(LogPositionPercent(-1, 1, 100), 0);
    EXPECT_THROW(LogPositionPercent(1, -1, 100), EAssertionFailed);
}

TEST(NumericHelpers, FloorModRealAndSegmentDistance)
{
    // An exact negative multiple gives the modulus itself, not 0, so callers cannot rely on a
    // result below the modulus.
    EXPECT_DOUBLE_EQ(FloorModReal(-1, 1), 1);
    EXPECT_DOUBLE_EQ(FloorModReal(-0.5, 1), 0.5);
    EXPECT_DOUBLE_EQ(FloorModReal(2.5, 1), 0.5);
    EXPECT_DOUBLE_EQ(FloorModReal(7, 3), 1);
    EXPECT_DOUBLE_EQ(FloorModReal(-7, 3), 2);
    EXPECT_DOUBLE_EQ(FloorModReal(-7, 0), -7);  // no division by zero

    EXPECT_DOUBLE_EQ(PointToSegmentDistance(5, 3, 0, 0, 10, 0), 3);    // foot inside
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(13, 4, 0, 0, 10, 0), 5);   // beyond the end
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(-3, -4, 0, 0, 10, 0), 5);  // before the start
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(3, 4, 0, 0, 0, 0), 5);     // both ends coincide
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(1, 5, 0, 0, 0, 10), 1);    // vertical segment
}

TEST(NumericHelpers, ComparisonsClampsAndChoices)
{
    EXPECT_TRUE(DiffersMoreThan(1, 1.2, 0.1));
    EXPECT_FALSE(DiffersMoreThan(1, 1.05, 0.1));
    EXPECT_TRUE(DiffersMorePercent(100, 112, 10));
    EXPECT_FALSE(DiffersMorePercent(100, 109, 10));
    EXPECT_TRUE(IsBetweenInt(5, 9, 1));
    EXPECT_FALSE(IsBetweenInt(10, 9, 1));
    // The limits may come in either order and have a small tolerance: an excess of 1e-13 at 1
    // passes, 1e-11 does not.
    EXPECT_TRUE(IsWithinRangeTol(1 + 1e-13, 0, 1));
    EXPECT_FALSE(IsWithinRangeTol(1 + 1e-11, 1, 0));
    EXPECT_TRUE(IsWithinRangeTol(-5e-16, 0, 1));

    int i = 12;
    ClampInteger(i, 0, 10);
    EXPECT_EQ(i, 10);
    // ClampInteger insists on a lower limit below the upper one, while ClampDouble accepts equal
    // limits and refuses only reversed ones.
    EXPECT_THROW(ClampInteger(i, 5, 5), EAssertionFailed);
    double d = -1;
    ClampDouble(d, 2, 2);
    EXPECT_EQ(d, 2);
    EXPECT_THROW(ClampDouble(d, 3, 2), EAssertionFailed);
    double a = 5, b = 2;
    OrderTwoDoubles(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 5);

    EXPECT_EQ(NearestByRatioInt(10, 100, 31), 10);   // 100/31 > 31/10
    // 32/10 is 3.2 and 100/32 is 3.125, so 100 is nearer by ratio, though 10 is nearer by
    // difference.
    EXPECT_EQ(NearestByRatioInt(100, 10, 32), 100);
    EXPECT_EQ(NearestByRatioCardinal(2, 8, 4), 2u);  // tie goes to the smaller
    EXPECT_EQ(NearestByRatioCardinal(2, 8, 1), 2u);
    EXPECT_EQ(NearestByRatioCardinal(2, 8, 9), 8u);
    EXPECT_EQ(NearestByRatioCardinal(0, 8, 3), 8u);  // no division by a zero bound

    EXPECT_TRUE(IsValue125(2e-9));
    EXPECT_TRUE(IsValue125(-500));
    EXPECT_FALSE(IsValue125(2.5));
    EXPECT_EQ(SignificantBitCount(0), 1);
    EXPECT_EQ(SignificantBitCount(1), 1);
    EXPECT_EQ(SignificantBitCount(3), 2);
    EXPECT_EQ(SignificantBitCount(4), 3);
    EXPECT_EQ(SignificantBitCount(-4), 2);
    EXPECT_EQ(SignificantBitCount(INT_MAX), 32);
    EXPECT_EQ(DecodeExpByte(16), 16u);
    // The low digit 1 counts 4 here, on top of 48, which makes 52.
    EXPECT_EQ(DecodeExpByte(0x21), 1u * 4 + 3 * 16);
    // The top byte 0x80 is not a colour part and passes unchanged; the other three bytes are
    // divided and rounded.
    EXPECT_EQ(DivideColor(0x80FF6432u, 2), 0x80803219u);     // 0x64/2, 0x32/2 = 25, 0xFF/2 = 127.5 -> 128
    // Divided by 0.1, 0x10 becomes 160, which is 0xA0, while 0x20 would become 320 and stops at
    // 0xFF.
    EXPECT_EQ(DivideColor(0x00102030u, 0.01), 0x00A0FFFFu);  // factor counts as 0.1, bytes limited
}

TEST(NumericHelpers, CorrectValueE12)
{
    // Mode -1 goes down, 0 to the nearest and 1 up, by signed value: -2.2 goes up to -2. Mode -1
    // leaves even a member of the series, so 2 becomes 1.8, while mode 1 keeps 2 and 150 but moves
    // 1 to 1.2. The steps are not the usual E12 resistor values, as 2.2 itself is rounded away.
    const struct {
        int mode;
        double x, expected;
    } cases[] = {
        {-1, 2.2, 2},    {0, 2.2, 2},     {1, 2.2, 2.5},   {-1, 7, 6},     {0, 7, 8},   {1, 7, 8},
        {-1, 0.033, 0.03}, {1, 150, 150}, {-1, 2, 1.8},    {1, 2, 2},      {1, 1, 1.2}, {-1, 10, 8},
        {0, 1e-65, 0},   {1, -2.2, -2}, {-1, -2.2, -2.5}, {0, 9.5, 10},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(CorrectValueE12(c.mode, c.x), c.expected) << c.mode << " " << c.x;

    // A value that should have been zero is reported, and the answer is still 0.
    auto* dialogs = platform::HeadlessDialogs();
    // Earlier calls may have left messages, and the count of exactly one below would then fail.
    dialogs->Clear();
    EXPECT_EQ(CorrectValueE12(0, 1e-40), 0);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text, "CorrectValueE12 - Value = 0");
}

TEST(NumericHelpers, HexadecimalText)
{
    bool ok = false;
    EXPECT_EQ(HexCharToByte('b', ok), 11);
    EXPECT_TRUE(ok);
    EXPECT_EQ(HexCharToByte('g', ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(HexCharToValue('F'), 15);
    EXPECT_EQ(HexCharToValue('/'), -1);
    EXPECT_EQ(HexTextToCardinal("FFFFFFFF", ok), 4294967295u);
    EXPECT_TRUE(ok);
    HexTextToCardinal("", ok);
    EXPECT_FALSE(ok);
    HexTextToCardinal("123456789", ok);
    EXPECT_FALSE(ok);
    HexTextToCardinal("12G4", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(DollarHexToInt("1F"), 31);
    EXPECT_EQ(DollarHexToInt("$ff"), 255);
    // All 32 bits are taken as a signed integer, so eight F digits give -1. Unreadable text is
    // signalled by -5555.
    EXPECT_EQ(DollarHexToInt("$FFFFFFFF"), -1);
    EXPECT_EQ(DollarHexToInt("xyz"), -5555);
    EXPECT_EQ(DollarHexToInt("12$"), -5555);

    uint32_t arr[4] = {9, 9, 9, 9};
    // The last argument is the highest index, not the size: 3 means four elements.
    EXPECT_EQ(HexListToArray("1a,\t2B  ff", arr, 3), 3);
    EXPECT_EQ(arr[0], 0x1Au);
    EXPECT_EQ(arr[2], 0xFFu);
    EXPECT_EQ(HexListToArray("1 2 3 4 5 6", arr, 3), 4);  // stops when the array is full
    // A bad token ends the list, and the count read so far comes back negated: two good tokens
    // give -2. If the first token is bad, the result is 0.
    EXPECT_EQ(HexListToArray("1 2 zz", arr, 3), -2);
    EXPECT_EQ(HexListToArray("zz", arr, 3), 0);
}

TEST(NumericHelpers, BinaryTextOfWords)
{
    QString text;
    UInt64ToBinaryText((1ull << 40) + 5, 0, "", "", "", "|", text);
    EXPECT_EQ(text, "1" + QString(8, '0') + "|" + QString(29, '0') + "101");
    UInt64ToBinaryText(0, 0, "_", "", "", "", text);
    EXPECT_EQ(text, "0");
    // The widest boundary wins: counted from the right, "_" stands after four digits, but after
    // eight "." takes its place. A digit count of 0 means as many as the value needs.
    UInt64ToBinaryText(0xA5, 12, "_", ".", ":", "|", text);
    EXPECT_EQ(text, "0000.1010_0101");
    UInt64ToBinaryText(1ull << 63, 0, "", "", "", "", text);
    EXPECT_EQ(text.size(), 64);
    UInt64ToBinaryText(1, 70, "", "", "", "", text);  // more digits than bits: leading zeros
    EXPECT_EQ(text, QString(69, '0') + "1");
}

TEST(NumericHelpers, TokensAndArrays)
{
    // Under a locale with a decimal comma, "2.5" must still be read with a point, and the comma
    // must stay a separator.
    testsupport::TScopedLocale de("de_DE.UTF-8");
    QString t = "  12 34 x";
    EXPECT_EQ(TakeNextIntFromText(t), 12);
    EXPECT_EQ(t, "34 x");
    auto* dialogs = platform::HeadlessDialogs();
    dialogs->Clear();
    t = "abc def";
    EXPECT_EQ(TakeNextIntFromText(t), -1);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    // The token is cut off before the message is built, so it names the remaining text "def", not
    // the token that failed.
    EXPECT_EQ(dialogs->Shown()[0].Text, "Bad String def");

    EXPECT_EQ(TrimLeadingSeparators(" ,, a, b"), "a, b");
    t = ", 7,8 9";
    int iv = 0;
    EXPECT_TRUE(TakeNextIntToken(t, iv));
    EXPECT_EQ(iv, 7);
    EXPECT_EQ(t, "8 9");
    double dv = 0;
    t = "2.5,x";
    EXPECT_TRUE(TakeNextFloatToken(t, dv));
    EXPECT_EQ(dv, 2.5);
    EXPECT_FALSE(TakeNextFloatToken(t, dv));

    double arr[5] = {9, 9, 9, 9, 9};
    // Here too 4 is the highest index. Reading stops at "bad", so the 7 is never stored, and the
    // places left over are set to zero instead of keeping their 9.
    EXPECT_EQ(TextToDoubleArray("1.5, -2e3 0.25,bad 7", arr, 4), 3);
    EXPECT_EQ(arr[0], 1.5);
    EXPECT_EQ(arr[1], -2000);
    EXPECT_EQ(arr[2], 0.25);
    EXPECT_EQ(arr[3], 0);
    EXPECT_EQ(arr[4], 0);

    EXPECT_EQ(RemoveBlanks(" a b  c "), "abc");
    QString c = "Name  Value   Rest";
    // The cut falls at the first run of at least that many blanks: with 3 the double blank after
    // "Name" survives, with 2 it is where the text ends.
    CutAtBlanks(c, 3);
    EXPECT_EQ(c, "Name  Value");
    CutAtBlanks(c, 2);
    EXPECT_EQ(c, "Name");

    char16_t chars[4] = {u'x', u'x', u'x', u'x'};
    StringToCharArray(chars, 3, "ab");
    EXPECT_EQ(chars[2], 0);
    EXPECT_EQ(CharArrayToString(chars, 3), "ab");
    StringToCharArray(chars, 3, "abcdef");  // no room for the terminator
    // All four places hold characters, so only the highest index passed in stops the reading.
    EXPECT_EQ(CharArrayToString(chars, 3), "abcd");

    uint32_t words[6] = {0, 0, 3, 0, 5, 0};
    int first = 0, last = 0;
    // The span runs from the first to the last non-zero word; the zero at index 3 inside it does
    // not split it.
    EXPECT_TRUE(FindNonZeroSpan(words, 5, first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
    ClearCardinalArray(words, 5);
    EXPECT_FALSE(FindNonZeroSpan(words, 5, first, last));
    // Without a non-zero word, first is INT_MAX, so the return value must be checked before it is
    // used as an index.
    EXPECT_EQ(first, INT_MAX);
}

TEST(NumericHelpers, IPv4Text)
{
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"192.168.0.1", true}, {"192 168 0 1", true}, {"  10 . 0 . 0 . 7", true},
        {"192.168.0", false},  {"192.168.0.256", false}, {"1.2.3.x", false}, {"", false}, {"1.2.3.4.5", false},
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected answer makes the row fail if the function
        // leaves ok untouched.
        bool ok = !c.ok;
        TTcpIpProperty a;
        IPv4TextToBytes(c.text, ok, a);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(a.correct, c.ok) << c.text;
    }
    bool ok;
    TTcpIpProperty a;
    IPv4TextToBytes("192.168.0", ok, a);
    // The missing fourth octet keeps its preset 255. Form 0 writes the octets even when the
    // address is not correct, while form 1 shows blanks to fill in.
    EXPECT_EQ(TcpIpPropertyToText(a, 0), "192 168 0 255");  // preset octets still formatted
    EXPECT_EQ(TcpIpPropertyToText(a, 1), "___ . ___ . ___ . ___");
    IPv4TextToBytes("192.168.0.1", ok, a);
    EXPECT_EQ(TcpIpPropertyToText(a, 1), "  192 . 168 . 0 . 1");
    EXPECT_EQ(TcpIpPropertyToText(a, 2), "192.168.0.1");

    uint32_t v = 0;
    EXPECT_TRUE(IPv4TextToCardinal("192.168.0.1", v));
    // The first octet goes into the highest byte: 192 is 0xC0 and 168 is 0xA8.
    EXPECT_EQ(v, 0xC0A80001u);
    EXPECT_EQ(CardinalToIPv4Text(v), "192.168.0.1");
    EXPECT_FALSE(IPv4TextToCardinal("300.1.1.1", v));
}

TEST(NumericHelpers, TabulatedNoiseIsBoundedAndNormal)
{
    GlobalRandom().Seed(12345);
    ResetRandomTabulatedNoise();
    const int n = 20000;
    double sum = 0, sum2 = 0, worst = 0;
    int within1 = 0;
    for (int i = 0; i < n; ++i) {
        const double v = RandomTabulatedNoise(10, 2);
        sum += v;
        sum2 += (v - 10) * (v - 10);
        worst = std::max(worst, std::fabs(v - 10));
        if (std::fabs(v - 10) <= 2) ++within1;
    }
    EXPECT_LE(worst, 8 + 1e-12);  // cut at four standard deviations
    // The mean of 20000 draws scatters by about 2 / sqrt(20000) = 0.014, so 0.05 leaves ample
    // room, and the fixed seed makes each run draw the same values.
    EXPECT_NEAR(sum / n, 10, 0.05);
    EXPECT_NEAR(std::sqrt(sum2 / n), 2, 0.05);
    EXPECT_NEAR(double(within1) / n, 0.6827, 0.01);

    // The mapping: a variate of 0.5 is the offset; the 9,973rd call takes the
    // next variate instead of its own.
    GlobalRandom().Seed(7);
    // Without the reset, the calls made above would still count, and the 9973rd call would not
    // fall where the model expects it.
    ResetRandomTabulatedNoise();
    TFastRandom model(7);
    // T holds the normal distribution function at steps of 0.2 from 0 to 4. The lower half is
    // shifted by 0.5, not mirrored: u = 0.84134 gives 1 and u = 0.34134 gives -1, but a u just
    // below 0.5 lands near -4.
    auto expected = [](double u) {
        const double T[21] = {0.5,     0.57926, 0.65542, 0.72575, 0.78814, 0.84134, 0.88493,
                              0.91924, 0.9452,  0.96407, 0.97725, 0.9861,  0.9918,  0.99534,
                              0.99744, 0.99865, 0.99931, 0.99966, 0.99984, 0.99993, 1.0};
        const bool pos = u >= 0.5;
        const double g = pos ? u : u + 0.5;
        int i = 0;
        while (i < 19 && g > T[i + 1]) ++i;
        // Interpolates linearly back from the upper table entry. For g = 0.84134 the search stops
        // at i = 4, where T[5] equals g, so z is 0.2 * 5 = 1.
        const double z = 0.2 * ((i + 1) - (T[i + 1] - g) / (T[i + 1] - T[i]));
        return pos ? z : -z;
    };
    // One call past the 9973rd shows that both sequences stay in step after the extra draw.
    for (int call = 1; call <= 9974; ++call) {
        double u = model.Uniform();
        if (call == 9973) u = model.Uniform();
        ASSERT_DOUBLE_EQ(RandomTabulatedNoise(0, 1), expected(u)) << call;
    }
}
