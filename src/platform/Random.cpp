#include "platform/Random.h"
#include <chrono>

static uint64_t SplitMix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

void TFastRandom::Seed(uint64_t seed)
{
    uint64_t x = seed;
    for (auto& v : s) v = SplitMix(x);
}

uint64_t TFastRandom::Next64()
{
    const uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

int TFastRandom::Int(int n)
{
    if (n <= 0) return 0;
    // Multiply-shift: uniform enough for simulation, no division.
    return int((uint64_t(uint32_t(Next64() >> 32)) * uint64_t(n)) >> 32);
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
