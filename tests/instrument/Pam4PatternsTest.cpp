/*
 * Checks the PAM4 symbol tables that GetPam4PatternSymbols writes and the lengths
 * Pam4PatternLength gives for them. The tests fill a buffer with a value that is no PAM4 level,
 * let the generator write over it, then compare the symbols and, in places, the bytes after them.
 * The pattern of kind 1 is too long to list, so its start, two inner rows and its level counts
 * stand for the whole.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "instrument/demo/Pam4Patterns.h"

namespace {

std::vector<uint8_t> Symbols(int kind)
{
    // Room for the longest pattern, 65535 symbols, and two spare bytes. 0xEE lies outside the
    // levels 0 to 3, so an untouched byte can be told from a written one.
    std::vector<uint8_t> buf(65537, 0xEE);
    GetPam4PatternSymbols(kind, buf.data(), int(buf.size()));
    return buf;
}

std::vector<uint8_t> Runs(std::initializer_list<std::pair<int, uint8_t>> runs)
{
    std::vector<uint8_t> v;
    for (auto [n, s] : runs) v.insert(v.end(), size_t(n), s);
    return v;
}

} // namespace

TEST(Pam4Patterns, StressTableHasItsTellingRowsAndLevelCounts)
{
    const auto t = Symbols(1);
    const auto q1 = Runs({{14, 0}, {1, 1}, {13, 0}, {1, 1}, {1, 0}, {1, 3}, {11, 0}, {1, 1}, {2, 0}, {1, 1}, {2, 0}});
    EXPECT_TRUE(std::equal(q1.begin(), q1.end(), t.begin()));
    const auto q2 = Runs({{14, 3}, {1, 2}, {13, 3}, {1, 2}, {1, 3}, {1, 0}});
    EXPECT_TRUE(std::equal(q2.begin(), q2.end(), t.begin() + 16384));
    const auto q3 = Runs({{14, 0}, {1, 3}, {13, 0}, {1, 3}, {1, 1}, {1, 0}});
    EXPECT_TRUE(std::equal(q3.begin(), q3.end(), t.begin() + 32768));

    std::array<int, 4> counts{};
    for (int i = 0; i < 65535; ++i) {
        ASSERT_LE(t[i], 3) << i;
        ++counts[t[i]];
    }
    EXPECT_EQ(counts, (std::array<int, 4>{17558, 15210, 15210, 17557}));
    EXPECT_EQ(t[65535], 0xEE) << "nothing written past the pattern";
}

TEST(Pam4Patterns, ShortTablesAndSec32767)
{
    const auto sq = Symbols(2);
    EXPECT_EQ(std::vector<uint8_t>(sq.begin(), sq.begin() + 17), Runs({{8, 3}, {8, 0}, {1, 0xEE}}));

    const auto seq = Symbols(3);
    const uint8_t levels[10] = {0, 1, 2, 3, 0, 3, 0, 3, 2, 1};
    for (int i = 0; i < 160; ++i) ASSERT_EQ(seq[i], levels[i / 16]) << i;

    const auto a = Symbols(4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], i % 2 ? 3 : 0);

    const auto b = Symbols(5);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 28, b.begin() + 34), (std::vector<uint8_t>{0, 3, 3, 0, 3, 0}));
    EXPECT_EQ(b[61], 0);
    EXPECT_EQ(b[62], 0xEE);

    const auto sec = Symbols(0);
    const auto full = Symbols(1);
    // Kind 0 is the tail of kind 1: 32768 + 32767 = 65535, the end of the full pattern.
    EXPECT_TRUE(std::equal(sec.begin(), sec.begin() + 32767, full.begin() + 32768));
    EXPECT_EQ(sec[32767], 0xEE);
    EXPECT_EQ(Pam4PatternLength(0), 32767);
    EXPECT_EQ(Pam4PatternLength(5), 62);
}

TEST(Pam4Patterns, UnknownKindAndShortDestinationAreSafe)
{
    for (int kind : {-1, 6, 100}) {
        const auto v = Symbols(kind);
        EXPECT_EQ(v[0], 0xEE);
        EXPECT_EQ(Pam4PatternLength(kind), 0);
    }
    // A destination shorter than the pattern takes only what fits.
    std::array<uint8_t, 10> small{};
    small.fill(9);
    // With a limit of 4 the indexes 0 to 3 are written and index 4 keeps its 9.
    GetPam4PatternSymbols(1, small.data(), 4);
    EXPECT_EQ(small[3], 0);
    EXPECT_EQ(small[4], 9);
}
