#pragma once
// Point placement: turns the ADC codes of the input buffers into volts and
// stores them at the right index of each channel's waveform object, merged
// with the points already there by the acquisition's point mode, and hands
// every stored point at once to the channel's trace layers and to the mask test.
#include <cstdint>

class TFastRandom;
namespace platform {
enum class EVectorLevel : uint8_t;
}

#include "framework/Hooks.h"

// The mask test's classification of acquired points, filled by the mask test:
// whether it is active for a source, and the test of one point (0..65535)
// counted with a weight.
extern THook<bool(int source)> IsMaskTestActiveForSourceHook;
extern THook<void(int source, int pointIndex, int weight)> TestPointAgainstMaskHook;

// The point-store rule of the current run.
enum TAcqPointMode : uint8_t {
    apmSample = 0,   // overwrite
    apmAverage = 1,  // running mean
    apmMinMax = 2,   // even index keeps the minimum, odd the maximum of the pair
    apmMax = 3,      // keep the larger
    apmMin = 4,      // keep the smaller
    apmPeakDetect = 5,
    apmHighRes = 6,
    apmSegmented = 7,
};
extern TAcqPointMode AcqPointMode;

// Code-to-volts conversion of each channel for the current run:
// volts = code x k + b.
void SetChannelCodeConversion(int channel, double k, double b);
double ChannelCodeToVolts(int channel, double code);
// Interleave factor of random sampling taken at the run preparation (1 otherwise).
void SetPlacementInterleaveFactor(int32_t factor);
int32_t PlacementInterleaveFactor();

// The single entry that stores one point of channel 0..3 at index (at most
// 249,999; a negative index is ignored too), merging by AcqPointMode.
void StoreAcquiredPoint(int channel, int index, bool draw, double volts);
// In random sampling maps a series index to the record (series offset +
// index x interleave factor) and drops what falls outside the record.
void StoreChannelSample(int channel, int index, bool draw, double code);
// Stores every unread code of a channel's input buffer, dithered, the first
// PointsBeforeLeft of the series skipped.
void PlaceChannelBufferPoints(int channel, bool draw);
// Roll: moves the record left by n points and writes n new points at its end.
void ShiftInRollPoints(uint32_t n, uint8_t mask);
// The dispatcher run after every block: the unread points placed, then the
// channel zones' miniature traces brought up to date (at most 15 times a
// second) when points were placed since they were last looked at.
void PlaceUnreadPoints();
// The same placement before every new series, which leaves the miniature
// traces to the end of the block: one clock reading a block instead of one
// a series.
void PlaceUnreadPointsOfSeries();
// The miniature traces owed by the series placed so far (the end of a block
// that places no unread points itself, as a segmented run's).
void UpdateOwedChannelPreviews();
// Segments: each acquired channel's unread points stored without drawing.
void PlaceUnreadPointsNoDraw();
// The miniature traces of the channel zones (filled by the display).
extern THook<void()> UpdateChannelTopTextPreviewsHook;

// The dither's kernel by the form of one vector level, for comparing the
// forms: volts[q] = (codes[q] + dither x w) x k + b for q < n, the dither's
// streams seeded from `seeds` as a placement seeds them.
struct TDitheredRun {
    const float* codes;
    double* volts;
    int n;
    double w, k, b;
};
void DitheredVoltsAt(platform::EVectorLevel level, TFastRandom& seeds, const TDitheredRun& run);
// Two channels' runs as a placement of both at once converts them (a's
// streams seeded before b's): their whole steps together by the level's pair
// form where it has one, the rest of each by the single form.
void PairDitheredVoltsAt(platform::EVectorLevel level, TFastRandom& seeds, const TDitheredRun& a,
                         const TDitheredRun& b);
