/*
 * Supplies PAM4 test patterns as symbol levels 0 to 3, one byte per symbol, chosen by a kind
 * number. The two longest kinds are cut from one table that is built on first use and kept; the
 * short ones are composed on the stack at each call. A caller can size its buffer from the length
 * function before asking for the symbols, since both go by the same kind numbers.
 */
#include "instrument/demo/Pam4Patterns.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kStressLength = 65535;
constexpr int kQuarter = 16384;

// Gray mapping of a bit pair, first bit the more significant: 00 0, 01 1, 11 2, 10 3.
inline uint8_t GrayPair(int b1, int b0)
{
    static constexpr uint8_t kMap[4] = {0, 1, 3, 2};
    return kMap[(b1 << 1) | b0];
}

// Appends Count bits of the x^31 + x^28 + 1 sequence that begins with Seed
// (first bit first, 31 characters of '0'/'1').
void AppendPrbs31Run(std::vector<uint8_t>& bits, const char* Seed, int Count)
{
    const size_t start = bits.size();
    for (int i = 0; i < Count; ++i) {
        if (i < 31) {
            bits.push_back(uint8_t(Seed[i] - '0'));
        } else {
            // Indexing from this run's own start keeps the taps inside the run: at i = 31 they
            // read its bits 3 and 0, never the run before.
            const size_t k = start + size_t(i);
            bits.push_back(uint8_t(bits[k - 28] ^ bits[k - 31]));
        }
    }
}

// The 65535-symbol stress pattern, built once from its four quarters.
const std::vector<uint8_t>& StressTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> bits;
        bits.reserve(2 * kQuarter);
        // The three runs add up to 2 * 16384 = 32768 bits, exactly the pairs the first quarter
        // consumes.
        AppendPrbs31Run(bits, "0000000000000000000000000000010", 2 * 5461);
        AppendPrbs31Run(bits, "0001101000000000100111111111101", 2 * 5462);
        AppendPrbs31Run(bits, "0001100110011001100110011001100", 2 * 5461);

        std::vector<uint8_t> t(kStressLength);
        for (int i = 0; i < kQuarter; ++i) {
            t[i] = GrayPair(bits[2 * i], bits[2 * i + 1]);
            // Subtracting from 3 mirrors the level, swapping 0 with 3 and 1 with 2.
            t[kQuarter + i] = uint8_t(3 - t[i]);
        }
        // The third quarter is the same stream one bit later; its last symbol
        // would need a bit beyond the stream and is 0.
        for (int i = 0; i < kQuarter - 1; ++i) t[2 * kQuarter + i] = GrayPair(bits[2 * i + 1], bits[2 * i + 2]);
        t[3 * kQuarter - 1] = 0;
        // One symbol shorter than the others, which makes the total 4 * 16384 - 1 = 65535.
        for (int i = 0; i < kQuarter - 1; ++i) t[3 * kQuarter + i] = uint8_t(3 - t[2 * kQuarter + i]);
        return t;
    }();
    return table;
}

// Copies the shortest of the three lengths, so a small destination gets the pattern's beginning
// and a larger one keeps its old content past the end.
void CopyPatternSymbols(const uint8_t* Source, int SourceLength, int Count, uint8_t* Destination, int DestinationLength)
{
    const int n = std::min({Count, SourceLength, DestinationLength});
    if (n > 0) std::copy(Source, Source + n, Destination);
}

} // namespace

int Pam4PatternLength(int Kind)
{
    // Entries must stay in step with the cases of GetPam4PatternSymbols.
    static constexpr std::array<int, kPam4PatternKinds> kLengths = {32767, 65535, 16, 160, 16, 62};
    return Kind >= 0 && Kind < kPam4PatternKinds ? kLengths[size_t(Kind)] : 0;
}

void GetPam4PatternSymbols(int Kind, uint8_t* Destination, int DestinationLength)
{
    if (!Destination || DestinationLength <= 0) return;
    switch (Kind) {
    case 0: {
        const auto& t = StressTable();
        // The second half of the table: 65535 - 32768 = 32767 symbols.
        CopyPatternSymbols(t.data() + 2 * kQuarter, kStressLength - 2 * kQuarter, 32767, Destination, DestinationLength);
        break;
    }
    case 1: {
        const auto& t = StressTable();
        CopyPatternSymbols(t.data(), kStressLength, kStressLength, Destination, DestinationLength);
        break;
    }
    case 2: {
        uint8_t s[16];
        for (int i = 0; i < 16; ++i) s[i] = i < 8 ? 3 : 0;
        CopyPatternSymbols(s, 16, 16, Destination, DestinationLength);
        break;
    }
    case 3: {
        static constexpr uint8_t kLevels[10] = {0, 1, 2, 3, 0, 3, 0, 3, 2, 1};
        uint8_t s[160];
        // Each level is held for 16 symbols.
        for (int i = 0; i < 160; ++i) s[i] = kLevels[i / 16];
        CopyPatternSymbols(s, 160, 160, Destination, DestinationLength);
        break;
    }
    case 4: {
        uint8_t s[16];
        for (int i = 0; i < 16; ++i) s[i] = (i % 2) ? 3 : 0;
        CopyPatternSymbols(s, 16, 16, Destination, DestinationLength);
        break;
    }
    case 5: {
        uint8_t s[62];
        for (int i = 0; i < 30; ++i) s[i] = (i % 2) ? 3 : 0;
        // The alternation restarts at 3, so symbols 29 and 30 are both 3; a repeat of the pattern
        // likewise joins two zeros.
        for (int i = 30; i < 62; ++i) s[i] = ((i - 30) % 2) ? 0 : 3;
        CopyPatternSymbols(s, 62, 62, Destination, DestinationLength);
        break;
    }
    default:
        // An unknown kind leaves the destination untouched, matching its reported length of 0.
        break;
    }
}
