#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/LargeBlocks.h"

// A vector over a large block starts as zero, keeps what is written, zeroes
// again on request, and copies like any vector.
TEST(LargeBlocks, VectorStartsZeroKeepsWritesAndZeroesAgain)
{
    using TVec = platform::TLargeBlockVector<uint32_t>;
    const size_t n = size_t(4) << 20;  // 16 MiB
    TVec v(n);
    ASSERT_EQ(v.size(), n);
    for (size_t i = 0; i < n; i += 4099) ASSERT_EQ(v[i], 0u) << i;
    v[0] = 1, v[n / 2] = 2, v[n - 1] = 3;
    EXPECT_EQ(v[0] + v[n / 2] + v[n - 1], 6u);
    const TVec copy = v;
    platform::ZeroLargeBlock(v.data(), v.size() * sizeof(uint32_t));
    for (size_t i : {size_t(0), n / 2, n - 1}) EXPECT_EQ(v[i], 0u) << i;
    EXPECT_EQ(copy[n / 2], 2u);
    EXPECT_EQ(copy[n - 1], 3u);
    v[7] = 9;  // the zeroed block takes writes again
    EXPECT_EQ(v[7], 9u);
    const TVec filled(3, 5u);
    EXPECT_EQ(filled[2], 5u);
    // Blocks that do not fill their last large page, as a screen's cells.
    for (const size_t m : {size_t(3) << 18, size_t(5) << 18, size_t(265103)}) {
        TVec w(m);
        EXPECT_EQ(w[0] + w[m - 1], 0u) << m;
        w[m - 1] = 4;
        platform::ZeroLargeBlock(w.data(), w.size() * sizeof(uint32_t));
        EXPECT_EQ(w[m - 1], 0u) << m;
    }
}
