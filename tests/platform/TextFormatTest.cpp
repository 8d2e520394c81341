/*
 * Checks that numbers are written and read with a dot whatever the C locale says, and that the
 * process locale stays as it was. The formatting tests run under a German locale, whose decimal
 * comma would show at once in a result that followed it; the parsing test uses the same locale to
 * see that "1,5" is refused.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "TestSupport.h"
#include "platform/TextFormat.h"

TEST(TextFormat, NumbersUseDotUnderAnyLocale)
{
    for (const char* loc : {"C", "de_DE.UTF-8"}) {
        testsupport::TScopedLocale scoped(loc);
        // Without this check a machine lacking the German locale would repeat the "C" pass and
        // prove nothing.
        ASSERT_TRUE(scoped.Active()) << loc;
        EXPECT_EQ(FormatG(1.5, 6), "1.5") << loc;
        EXPECT_EQ(FormatG(1234567, 4), "1.235e+06");
        EXPECT_EQ(FormatG(0.0001, 3), "0.0001");
        EXPECT_EQ(FormatG(2.5, 0), "2");  // zero digits count as one (halves to even)
        EXPECT_EQ(FormatE(12345.678, 3), "1.235e+04");
        EXPECT_EQ(FormatF(2.5, 2), "2.50");
        EXPECT_EQ(FormatF(-1e20, 1), "-100000000000000000000.0");
        EXPECT_EQ(FormatD(42, 5), "00042");
        EXPECT_EQ(FormatD(-7), "-7");
        EXPECT_EQ(FormatC("%g|%.3f|%e|%d|%s", 0.25, 1.0 / 3, 1.5e-7, -3, "x"), "0.25|0.333|1.500000e-07|-3|x");
        char buf[16];
        // The count leaves out the terminating zero: "3.14" gives 4.
        EXPECT_EQ(FormatCTo(buf, sizeof buf, "%.2f", 3.14159), 4);
        EXPECT_STREQ(buf, "3.14");
        // Longer than any internal buffer.
        EXPECT_EQ(FormatC("%0300.1f", 1.5).size(), 300);
    }
}

TEST(TextFormat, FormattingLeavesTheProcessLocaleAlone)
{
    testsupport::TScopedLocale de("de_DE.UTF-8");
    ASSERT_TRUE(de.Active());
    FormatC("%f", 1.0);
    FormatG(1.0, 3);
    // A null locale argument only queries the name and changes nothing.
    const std::string after = std::setlocale(LC_NUMERIC, nullptr);
    EXPECT_EQ(after, "de_DE.UTF-8");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");  // the locale's own formatting still works as the locale says
}

TEST(TextFormat, ParseCDoubleTakesOnlyPlainDecimalNumbers)
{
    testsupport::TScopedLocale de("de_DE.UTF-8");
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5},    {"-2e3", true, -2000}, {"+.5", true, 0.5},   {"5.", true, 5},
        {"1E-5", true, 1e-5},  {"1e-400", true, 0},   {"1,5", false, 0},    {"", false, 0},
        {" 1", false, 0},      {"1 ", false, 0},      {"inf", false, 0},    {"nan", false, 0},
        {"0x10", false, 0},    {"--1", false, 0},     {"1e", false, 0},     {".", false, 0},
        {"1e400", false, 0},   {"1.5.2", false, 0},
    };
    for (const auto& c : cases) {
        // 99 is a marker: a refused text must leave v untouched. Underflow is accepted as 0
        // (1e-400), while overflow is refused (1e400).
        double v = 99;
        EXPECT_EQ(ParseCDouble(QString(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
}
