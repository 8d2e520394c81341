#pragma once
// A fast seedable random source (xoshiro256**). The process-wide instance is
// the program's one global generator; tests seed it for repeatable sequences.
#include <cstdint>

class TFastRandom {
public:
    explicit TFastRandom(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
    void Seed(uint64_t seed);
    uint64_t Next64()
    {
        // Inline: the simulators draw once per sample and the dither seeds
        // sixteen per block.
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
    // Uniform in [0, 1).
    double Uniform() { return UniformOf(Next64()); }
    // Uniform integer in [0, n); 0 when n <= 0 (then nothing is drawn).
    int Int(int n) { return n <= 0 ? 0 : IntOf(Next64(), n); }
    // What Uniform and Int make of a word Next64 gave, for code that draws
    // the words first and turns them into values afterwards.
    static double UniformOf(uint64_t word) { return double(word >> 11) * 0x1.0p-53; }
    // Multiply-shift: uniform enough for simulation, no division (n > 0).
    static int IntOf(uint64_t word, int n) { return int((uint64_t(uint32_t(word >> 32)) * uint64_t(n)) >> 32); }

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s[4];
};

TFastRandom& GlobalRandom();
// Seeds the global source from the clock.
void Randomize();
inline double RandomUniform() { return GlobalRandom().Uniform(); }
inline int RandomInt(int n) { return GlobalRandom().Int(n); }
