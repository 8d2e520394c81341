#pragma once
// The signal index space and the small enumerations built on it, shared by
// every subsystem that addresses a waveform by number.
#include <cstdint>

// Signal index: channels, functions, memories, the special sources and the
// second-zoom variants, in the order every table of the system follows.
enum TSignalNameWithZoom2 : uint8_t {
    Ch1 = 0, snCh2 = 1, snCh3 = 2, snCh4 = 3,
    snF1 = 4, snF2 = 5, snF3 = 6, snF4 = 7,
    snM1 = 8, snM2 = 9, snM3 = 10, snM4 = 11,
    snXY = 12, snDB = 13, snHist = 14, snConst = 15, snNone = 16,
    Ch1Z2 = 17, Ch2Z2 = 18, Ch3Z2 = 19, Ch4Z2 = 20,
    snF1Z2 = 21, snF2Z2 = 22, snF3Z2 = 23, snF4Z2 = 24,
    snM1Z2 = 25, snM2Z2 = 26, snM3Z2 = 27, snM4Z2 = 28,
    snOverlay = 29,
};

// Subranges of the signal index. They are plain bytes; the constants give
// their bounds so that range checks read as the subrange they guard.
using TChannelsInput = uint8_t;       // 0..3
using tLiveSignals = uint8_t;         // 0..7, sources that change with every acquisition
using tAny_YT_Signal = uint8_t;       // 0..11, the signals held in waveform objects
using TSignalNameDB = uint8_t;        // 0..13
using TSignalNameWithHist = uint8_t;  // 0..14
using TSignalNameWithNone = uint8_t;  // 0..16, the type of a waveform object's own index

inline constexpr int kChannelCount = 4;
inline constexpr int kLastLiveSignal = 7;
inline constexpr int kLastYtSignal = 11;
inline constexpr int kLastSignalDB = 13;
inline constexpr int kLastSignalWithHist = 14;
inline constexpr int kLastSignalWithNone = 16;

// Bit sets over the subranges: bit i stands for member i.
using TChannelsInputSet = uint8_t;
using TSetOfSignals = uint16_t;

enum TTriggerChannelAvailable : uint8_t { trCh1, trCh2, trCh3, trCh4, trExt, trNone };
using TTriggerChannel = uint8_t;      // 0..4
using TTriggerChannelsSet = uint8_t;  // bit set over 0..4

enum TMemoZones : uint8_t { MemoZone1, MemoZone2, MemoZone3, MemoZone4 };
enum TBandwidth : uint8_t { bwFull, bwMiddle, bwNarrow };
enum TWindowsOfFFT : uint8_t { wfRectang, wfHamming, wfHanning, wfFlattop, wfBlackHarr, wfKaiserBess };

using TDoubleArrayOfChannels = double[kChannelCount];
using TBooleanArrayOfChannels = bool[kChannelCount];
using TIntegerArrayOfChannels = int32_t[kChannelCount];
using TBooleanArrayOfTriggers = bool[5];

// Points of one waveform buffer.
inline constexpr int kMaxSignalPoints = 250000;
// Segments of one segmented record.
inline constexpr int kMaxSegments = 1024;

// The value stored in place of a sample that was not acquired: the most
// negative single-precision number, compared as a double.
inline constexpr double kAbsentPoint = -3.4028234663852886e38;
inline bool IsAbsentPoint(double v) { return v == kAbsentPoint; }

// Status of one signal's data.
enum tSigStatus : uint8_t {
    ssIsAbsent = 0, ssMustRecalc = 1, ssNotCalc = 2, ssCalculated = 3, ssPainted = 4, ssMustRepainting = 5,
};
