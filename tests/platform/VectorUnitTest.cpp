// The vector level in force: what KESTRA_SIMD asks for, never above what the
// processor runs.
#include <gtest/gtest.h>

#include "platform/VectorUnit.h"

namespace {

using platform::EVectorLevel;

// Each request on processors of each level: the level asked for where the
// processor has it; the processor's own, with the request refused, where it
// asks for more or for no level at all (unknown text, another spelling).
TEST(VectorUnit, RequestLowersTheLevelNeverRaisesIt)
{
    const struct {
        EVectorLevel processor;
        const char* request;
        EVectorLevel chosen;
        bool refused;
    } cases[] = {
        {EVectorLevel::Avx512, nullptr, EVectorLevel::Avx512, false},
        {EVectorLevel::Avx512, "", EVectorLevel::Avx512, false},
        {EVectorLevel::Avx512, "plain", EVectorLevel::Plain, false},
        {EVectorLevel::Avx512, "avx2", EVectorLevel::Avx2, false},
        {EVectorLevel::Avx512, "avx512", EVectorLevel::Avx512, false},
        {EVectorLevel::Avx2, "avx512", EVectorLevel::Avx2, true},
        {EVectorLevel::Avx2, "plain", EVectorLevel::Plain, false},
        {EVectorLevel::Plain, "avx2", EVectorLevel::Plain, true},
        {EVectorLevel::Avx512, "AVX2", EVectorLevel::Avx512, true},
        {EVectorLevel::Avx512, "sse", EVectorLevel::Avx512, true},
        {EVectorLevel::Avx2, "avx2 ", EVectorLevel::Avx2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::VectorLevelTitle(c.processor) << " asked "
                                        << (c.request ? c.request : "(unset)"));
        bool refused = !c.refused;
        EXPECT_EQ(platform::ChooseVectorLevel(c.processor, c.request, &refused), c.chosen);
        EXPECT_EQ(refused, c.refused);
    }
}

// The level in force is the one the environment of this run chooses.
TEST(VectorUnit, LevelInForceFollowsTheEnvironment)
{
    const EVectorLevel expected = platform::ChooseVectorLevel(platform::ProcessorVectorLevel(), std::getenv("KESTRA_SIMD"));
    EXPECT_EQ(platform::VectorLevel(), expected);
    EXPECT_LE(platform::VectorLevel(), platform::ProcessorVectorLevel());
}

} // namespace
