#pragma once
// The demo instrument's sample word stream. Each acquisition start without
// real data runs StartDemoRun; the decoder then takes the words through
// GetDemoDataWord while the wall-clock predicates say they are due, exactly
// as it would take them from the instrument. The typed instrument setters
// mirror every setting that shapes the stream into here.
//
// Stream: 0 escapes a special code: 7453 trigger block (coarse count low,
// high, interpolator code), 20046 segment time stamp (three 16-bit parts),
// 21331 segment start, 2827 end of signal. Data words are ADC codes
// 4096..36864 in steps of 8, one per acquired channel and sample moment.
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

// Escape and special codes of the word stream.
inline constexpr uint16_t kWordEscape = 0;
inline constexpr uint16_t kWordTriggerBlock = 7453;
inline constexpr uint16_t kWordSegmentTimeStamp = 20046;
inline constexpr uint16_t kWordSegmentStart = 21331;
inline constexpr uint16_t kWordEndOfSignal = 2827;

// Fast-random zone filter.
enum TRandomInterpFilter2 : uint8_t { rifNotDefined, rifOff, rifInside, rifOutside };

// The two word queues of the demo instrument: the live queue and the segment
// read-out queue. Neither is ever written past its end.
class TOutputBuffer {
public:
    static constexpr int kLiveWords = 20001;
    static constexpr int kSegmentWords = 270001;

    TOutputBuffer();
    void PutPointToBuff(uint16_t word)
    {
        if (FPutIndex >= kLiveWords) RaiseQueueFull();
        FBuf[size_t(FPutIndex++)] = word;
    }
    void PutSegmentPointToBuff(uint16_t word)
    {
        if (FAddPutIndex >= kSegmentWords) RaiseQueueFull();
        FAddBuf[size_t(FAddPutIndex++)] = word;
    }
    void PutFinishSegmentAcqToBuff();
    bool BufNotEmpty() const { return FSegmentsReading ? FAddGetIndex < FAddPutIndex : FGetIndex < FPutIndex; }
    // Reading an empty queue gives the escape word and takes nothing; the
    // callers ask only while words are due.
    uint16_t GetPointFromBuff()
    {
        if (!BufNotEmpty()) return 0;
        const uint16_t w = FSegmentsReading ? FAddBuf[size_t(FAddGetIndex++)] : FBuf[size_t(FGetIndex++)];
        if (FPointPoSignalYess && !BufNotEmpty()) {
            FPointPoSignalYess = false;
            ++DeliveredPointSets;
        }
        return w;
    }
    void Clear();
    // The live queue's next word when it holds one; the common case of the
    // word stream, kept apart from the queue choice and the point-set count.
    bool TakeLiveWord(uint16_t& word)
    {
        if (FSegmentsReading || FGetIndex >= FPutIndex) return false;
        word = FBuf[size_t(FGetIndex++)];
        if (FPointPoSignalYess && FGetIndex == FPutIndex) {
            FPointPoSignalYess = false;
            ++DeliveredPointSets;
        }
        return true;
    }
    // Room for Count more live words, written in place by the caller and
    // committed with CommitLive; a queue that cannot take them is a range error.
    uint16_t* ReserveLive(int Count)
    {
        if (Count > kLiveWords - FPutIndex) RaiseQueueFull();
        return FBuf.data() + FPutIndex;
    }
    void CommitLive(int Count) { FPutIndex += Count; }
    // Up to Max queued live words into Out, taken as TakeLiveWord would take them; their number.
    int TakeLiveWords(uint16_t* Out, int Max)
    {
        if (FSegmentsReading) return 0;
        const int n = std::min(Max, FPutIndex - FGetIndex);
        if (n <= 0) return 0;
        std::copy_n(FBuf.data() + FGetIndex, n, Out);
        FGetIndex += n;
        if (FPointPoSignalYess && FGetIndex == FPutIndex) {
            FPointPoSignalYess = false;
            ++DeliveredPointSets;
        }
        return n;
    }
    int WordsSended() const { return FGetIndex; }
    int LiveCount() const { return FPutIndex - FGetIndex; }
    int SegmentCount() const { return FAddPutIndex - FAddGetIndex; }

    bool FSegmentsReading = false;
    bool FPointPoSignalYess = false;
    int64_t DeliveredPointSets = 0;

private:
    [[noreturn]] static void RaiseQueueFull();
    std::vector<uint16_t> FBuf, FAddBuf;
    int32_t FPutIndex = 0, FGetIndex = 0, FAddPutIndex = 0, FAddGetIndex = 0;
};

// ---- run --------------------------------------------------------------------------
void StartDemoRun();
uint16_t GetDemoDataWord();
uint16_t GetDemoSegmentWord();
bool IsDemoDataDue();
// The words that are due now, at most Count, into Out, as GetDemoDataWord
// would give them one by one while IsDemoDataDue holds (the clock read once);
// it stops after the end of signal. Their number. Not for a segmented run,
// whose words come through GetDemoSegmentWord (0 then).
int TakeDueDemoWords(uint16_t* Out, int Count);
bool IsDemoSegmentDataDue();
// Fills Answer for a "Ch<n>:GetAdcInfo?" query; other channel queries leave
// it alone. A query that is not a channel query is an internal failure.
void AnswerDemoQuery(const QString& Query, QString& Answer);
QString FormatDemoAdcInfo(int Channel);
// The interpolator's code range as the next trigger will use it.
void DemoInterpolatorRange(int32_t& Low, int32_t& High);
// ADC code of a channel input voltage.
uint16_t VoltsToDemoAdcCode(int Channel, double Value);
// The ADC codes of N voltages of each of Channels (2 or 4) channels, channel
// c's from Volts + c * N with Offset[c] and Sign[c] (-1 inverted, else 1),
// into Out one point set of Channels words after the other: the codes
// VoltsToDemoAdcCode gives for the same offsets, inversions and full scale.
void PutDemoPointSetCodes(int Channels, const double* Volts, int N, const double* Offset, double InvFullScale,
                          const double* Sign, uint16_t* Out);

// ---- mirrors of the instrument settings -------------------------------------
void SetDemoChannelOffset(int Channel, double Volts);
void SetDemoChannelInvert(int Channel, bool Invert);
void SetDemoRandomExpandFactor(int32_t K);
void SetDemoAcquiredChannels(uint8_t ChannelSet);
void SetDemoSegmentCount(int32_t Count);
void RequestDemoSegmentStop();
void SetDemoPeakDetectRatio(int32_t Ratio);
void SetDemoRecordLength(int32_t Points);
void SetDemoTimeByPoint(double Seconds);
void SetDemoPretriggerPoints(int64_t Points);
void SetDemoSamplingMode(int Mode);  // 0 real time, 1 random, 2 roll
void SetDemoSegmented(bool Segmented);
void SetDemoHoldoffTime(double Seconds);
void SetDemoTrigMode(bool Trig);
void SetDemoIntClkPeriod(double Seconds);
void SetDemoTrigStyle(int Style);
// The trigger source as sent (0..3 Ch1..Ch4, 4 the external input), and a
// source's level (volts) and slope (0 rising, 1 falling, 2 both).
void SetDemoTrigSource(int Source);
void SetDemoTrigLevel(int Source, double Volts);
void SetDemoTrigSlope(int Source, int Slope);
// The trigger level changed the timing of a run (the calibration's edge).
void NotifyDemoTrigLevel();
void SetDemoFastRandomEnable(bool Enable);
void SetDemoFastRandomFilter(TRandomInterpFilter2 Filter);
void SetDemoFastRandomZoneLo(uint16_t Code);
void SetDemoFastRandomZoneHi(uint16_t Code);
void SetDemoLowJitterMode(uint8_t Mode);
void SetDemoLowJitterRefDeskew(double Value);

// ---- pattern state and simulated circuits ---------------------------------------
// The pattern the signal repeats while the holdoff counts events (bits).
void SetDemoTriggerPattern(bool ByEvents, int Length);
void SetDemoHoldoffPatternLength(int N);
// The start bit of the pattern lock as last set (bits).
void SetDemoPatternDelay(int Delay);
void SetDemoPatternLock(bool Flag);
void SetDemoTdrCircuit(int Channel, int Circuit);
void SetDemoTdtCircuit(int Channel, int Circuit);

// ---- state, for the acquisition and for checks -------------------------------------
struct TDemoMirrors {
    double Offset[4] = {};
    bool Invert[4] = {};
    int32_t K = 0;
    uint8_t Channels = 0;
    int32_t SegmentCount = 1;
    bool SegmentStop = false;
    bool PeakDetect = false;
    int32_t PeakRatio = 2;
    int32_t RecordLength = 0;
    double TimeByPoint = 0;
    int64_t Pretrigger = 0;
    int SamplingMode = 0;
    bool Segmented = false;
    double HoldoffTime = 0;
    bool TrigModeTrig = false;
    double IntClkPeriod = 0;
    int TrigStyle = 0;
    int TrigSource = 0;
    double TrigLevel[5] = {};
    int TrigSlope[5] = {};
    int PatternDelay = 0;
    bool FastRandomEnable = false;
    TRandomInterpFilter2 FastRandomFilter = rifNotDefined;
    uint16_t ZoneLo = 0, ZoneHi = 0;
    uint8_t LowJitterMode = 0;
    double LowJitterRefDeskew = 0;
};
const TDemoMirrors& DemoMirrors();
// The trigger's hardware source the mirrors give: the source, or 5 (none of
// the channels) for the external input and the clock styles IntClock and ExtPrescaler.
int DemoTrigHardwareSource();
TOutputBuffer& DemoOutputBuffer();
bool DemoTriggered();
double DemoRunDuration();
int DemoSegmentState();  // 0 none, 1 acquiring, 2 reading out, 3 finished
double DemoFullScale();
int32_t DemoPassesLimit();

// Module start-up and shutdown: a fresh instrument with default mirrors.
void InitializeDemoInstrument();
void FinalizeDemoInstrument();
