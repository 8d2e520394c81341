#pragma once
// The list of standard serial bit rates (up to 64, in b/s), kept in the text
// file "~BitRate.lst" of the setup folder. It supplies the items of
// "TB:BitRate", of the demo simulator's standard-frequency selectors and of
// the pattern generator's standard rates, and converts between bit and time
// units. One process-wide list; it is empty until the file is loaded, and
// an empty list shows the one item 2.5 Gb/s.
#include <QString>
#include <cstdint>

#include "framework/Hooks.h"

class TBitRateValues {
public:
    static constexpr int kMaxRates = 64;
    static constexpr int kDefaultCount = 59;
    // The one item an empty list shows.
    static constexpr double kEmptyListRate = 2.5e9;

    static int Count();
    // Appends while fewer than 64 entries exist.
    static void AddNewBitRateValue(int64_t NewValue);
    // Index 0..63; beyond is a range error.
    static int64_t GetValue(int Index);
    // The entry; below 1e6 b/s (0 and negative included) it reads 1e9.
    static int64_t GetFreqBitRates(int index);
    // The entry nearest to br in the geometric sense.
    static int GetIndexOfNearlyBitRate(int64_t br);
    // Item mnemonics, comma separated ("2G50000" for 2.5e9).
    static QString GetCommaMnems();
    // Display items, comma separated and quoted, up to 6,000,000,010 b/s.
    static QString GetCommaDispl();
    static void Clear();
    static int64_t DefaultRate(int index);
    // Reads the file (created from the defaults when missing) and gives the
    // new items to every selector that shows them.
    static void LoadBitRateListFromFile();
    static QString FileName();
    // "2.5G", "155.52 Mb/s", "44736000": K, M or G multiply; not a number gives 0.
    static int64_t ParseRate(const QString& text);
    // Back to the empty list and a writable file (a new program run).
    static void Reset();
};

// The list was loaded again: a page above this layer that shows the display
// items (the utility page's bit-rate list) takes the new ones.
extern THook<void()> BitRateListLoadedHook;
