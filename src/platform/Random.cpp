/*
 * Expands one seed into the generator's four state words and holds the process-wide instance.
 */
#include "platform/Random.h"
#include <chrono>

static uint64_t SplitMix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void TFastRandom::Seed(uint64_t seed)
{
    uint64_t x = seed;
    // SplitMix maps distinct counters to distinct words, so the four are never all zero, a state
    // Next64 could not leave.
    for (auto& v : s) v = SplitMix(x);
}

TFastRandom& GlobalRandom()
{
    static TFastRandom instance;
    return instance;
}

void Randomize()
{
    GlobalRandom().Seed(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
}
