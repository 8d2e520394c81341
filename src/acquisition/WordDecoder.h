#pragma once
// Decoding of the sample word stream. Data words (non-zero ADC codes) go
// round-robin, one per acquired channel in ascending order, into the channel
// input buffers; a 0 word escapes the next word as a special code, some of
// which carry additional words:
//   2827 end of signal; 5654, 10023 no data;
//   7453 + coarse counter low, high, interpolator code (65535 = free run);
//   7468 + interpolator code; 11308 + two words (a 32-bit value);
//   14848..15103 (3A00..3AFF) + DecodeExpByte(low byte) words, at least one;
//     a first word 0 makes the second the status word (bit 0 front-panel alarm);
//   20046 + three time-stamp words; 21331 next segment.
// The decoder keeps its state across blocks, so an escape or a code's words
// may straddle two reads.
#include <cstdint>

// The special-code state of the stream.
class TSpecCodeObj {
public:
    static constexpr int kSlots = 21;
    void ClearBeforeStart();
    void PrepareReceivingAdditionalData(int32_t N);
    int16_t GetAdditionalData(int i) const { return i >= 0 && i < kSlots ? FMAdditionalData[i] : int16_t(0); }
    void SetAdditionalData(int i, int16_t value)
    {
        if (i >= 0 && i < kSlots) FMAdditionalData[i] = value;
    }

    int32_t FIndexOAdditionalData = 0;
    uint16_t FCurrent_SpecCommand = 0;
    int32_t FCountOfAdditionalData = 0;
    bool FReceivingAdditionalCommandData = false;
    bool FWaiting_Command_SpecCode = false;
    int16_t FMAdditionalData[kSlots] = {};
};
TSpecCodeObj& SpecCodeObj();

// Per-channel bookkeeping of a fast-random acquisition: which equivalent-time
// series (of at most 10,016) already arrived.
class TFastRandomChecker {
public:
    static constexpr int32_t kMaxSeries = 313 * 32;
    void StartNewAcq(int32_t aSeriesCount);
    // True when the series had arrived before; otherwise marks it.
    bool CheckAndAddSeriesNo(int32_t Series);
    bool AcqIsFull() const { return double(FFilledSeriesCount) >= 0.8 * double(FSeriesCount); }
    int32_t GetSeriesCount() const { return FSeriesCount; }
    int32_t FilledSeriesCount() const { return FFilledSeriesCount; }

private:
    int32_t FSeriesCount = 0;
    uint32_t FBitArray[313] = {};
    int32_t FFilledSeriesCount = 0;
};
TFastRandomChecker& FastRandomChecker(int channel);

// What the decoder meets in the stream and leaves to the run to show or act
// on, as point placement hands its samples to the display's sink: the trigger
// of a series or its absence (a free-run code), the end of a block with
// whether data words arrived in it, and the segment a segmented run has
// reached (1-based).
class TDecoderEvents {
public:
    virtual ~TDecoderEvents() = default;
    virtual void SeriesTriggered(bool freeRun) = 0;
    virtual void BlockDecoded(bool dataArrived) = 0;
    virtual void SegmentReached(int segment) = 0;
};
// Not owned; null while no run listens (the decoder's own tests).
void SetDecoderEvents(TDecoderEvents* events);
// Every series keeps the one point before the record's left edge (the
// low-jitter characterisation measures across it); set by whoever runs it.
void SetKeepPointBeforeLeft(bool keep);

// ---- decode state -------------------------------------------------------------------
extern int AcqCurrentChannel;
extern int32_t AcqSeriesOffset[4];
extern uint16_t AcqStatusWord;
extern bool AcqTriggeredFlag;
// Data words arrived in the last block.
extern bool AcqDataArrived;

// Takes the words that are ready and decodes them (one block). False only
// when the instrument read failed.
bool ReadAndDecodeAcqBlock();
// Decodes one word as the stream's next word; true when it ended the signal.
bool DecodeStreamWord(uint16_t w);
// Decodes the run of data words at the start of w (at most n) when the
// decoder expects data words: they go in their channels' turn into the
// plain input buffers. Stops at the first 0 word and before a buffer would
// overflow; takes nothing while a high-resolution buffer is in use. Returns
// how many words it took; the others are for DecodeStreamWord.
uint32_t DecodeDataRun(const uint16_t* w, uint32_t n);
// Decodes the words w[0..n) as the stream's next words, stopping after the
// end of signal (true then); used gives how many were decoded.
bool DecodeWords(const uint16_t* w, uint32_t n, uint32_t& used);
// True only for the end of signal.
bool DecodeSpecialCode(uint16_t code);
// Stores one additional word; true while more are expected.
bool StoreSpecCodeDataWord(uint16_t word);
void EndOfSignalReceived();

int FirstChannelOfMask();
int LastChannelOfMask();
int NextChannelOfMask(int channel);
bool IsChannelSkipped(int channel);

// Coarse count, interpolator code and whether the point mode uses no fine
// timing: the trigger delay in seconds relative to the record start.
double ComputeTriggerDelay(int64_t coarse, uint16_t code, bool noFine);
// The coarse count and the interpolator code of a full timing code: the
// 32-bit coarse value v of the first two words gives 555 for 0, v + 10000 for
// 1..9, else v - 10; the third word is the interpolator code.
void ReadCoarseAndInterpolator(uint16_t& code, int64_t& coarse);
void GetInterpolatorLimits(uint16_t code, double& low, double& range);
void StartNewSeries(double delay);
// A series's place: each channel's deskew and zero times (and the trigger
// source's) as they are now; fast random uses the delays its window was sent with.
void PlaceSeriesRegular(double delay);
void PlaceSeriesFastRandom(double delay);
int32_t SeriesOfFastRandomTime(int channel, double time);
// The series of a time in the triggered low-jitter mode: floor(time / time per
// point), with 20 ps of slack on both sides of the series range; outside it
// the mark of a series not to take.
inline constexpr int32_t kLowJitterNoSeries = -555555;
int32_t SeriesOfLowJitterTime(int channel, double time);
// Ends the trace painting of each acquired channel.
void FinishChannelTraces();
