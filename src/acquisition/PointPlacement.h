#pragma once
// Point placement: turns the ADC codes of the input buffers into volts and
// stores them at the right index of each channel's waveform object, merged
// with the points already there by the acquisition's point mode, and hands
// every stored point at once to the channel's trace layers and to the mask test.
#include <cstdint>

class TDB_CustomObj;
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

// What the acquisition draws into: the channel's trace layers on the main
// screen and on every zoom screen that has one. The display installs its
// implementation; without one nothing is drawn.
class TAcqTraceSink {
public:
    virtual ~TAcqTraceSink() = default;
    // One screen batch around the drawing of a block.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // A channel's painting pass begins (run preparation); the trace of the
    // trigger source carries the trigger label at the level (volts at the probe).
    virtual void BeginSignalPainting(int channel, int pointCount, bool random, bool trigLabel, double trigLabelVolts) = 0;
    // The trigger level of the source changed: its label moves there.
    virtual void MoveTriggerLabel(int channel, double volts) {}
    virtual void NewAddPoint_Or_NaN_OfSignal(int channel, int index, double volts, double time) = 0;
    // Points volts[q] at the indexes first + q x step (step 1 in real time, the
    // interleave factor in random sampling) and the times index x dt + t0:
    // the same as adding each in turn, in one call.
    virtual void NewAddPoints(int channel, int first, int step, int count, const double* volts, double dt, double t0)
    {
        for (int q = 0, i = first; q < count; ++q, i += step)
            NewAddPoint_Or_NaN_OfSignal(channel, i, volts[q], double(i) * dt + t0);
    }
    // A new series of a random signal begins.
    virtual void ContinueNewPartOfRandomSignal(int channel) = 0;
    virtual void FinishOfSignal(int channel) = 0;
    // Ends the painting of every signal layer (acquisition break).
    virtual void FinishAllSignalLayers() = 0;
    // Clears the trace of a signal 0..7 before a fresh cycle.
    virtual void ClearMe(int signal) = 0;
    // Clears only the live trace of a channel on the main and every zoom
    // screen; what an ink keeps of it (persistence) fades as inks do.
    virtual void ClearLiveSignalEverywhere(int channel) { ClearMe(channel); }
    // Repaints a channel on every screen (roll).
    virtual void RepaintSignalEverywhere(int channel) = 0;
    // Segment overlays: the YT screens there are, the screen (1..4) a signal
    // is shown on, the overlay of a screen drawn from its hit array (4,000
    // columns of 1,024 rows), and every overlay removed.
    virtual int YtScreenCount() { return 1; }
    virtual int ScreenOfSignal(int signal) { return 1; }
    virtual void DrawSegmentOverlay(int screen, const TDB_CustomObj& hits) {}
    virtual void DestroySegmentOverlays() {}
    // Every screen cleared and built again (a procedure's fresh start).
    virtual void ClearScreens() {}
};
// Not owned; null removes it.
void SetAcqTraceSink(TAcqTraceSink* sink);
TAcqTraceSink* AcqTraceSink();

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
