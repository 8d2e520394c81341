#pragma once
// Per-bit averaged waveforms of the pattern eye-line mode: while the trigger
// steps through the bits of a repeating pattern, one bit per acquisition
// cycle, each bit keeps its own averaged copy of the channel waveforms and
// its own averaging count. Up to four channels and 1,024 bits of
// single-precision values within a budget of 2^30 bytes.
#include <cstdint>
#include <memory>

#include "framework/Hooks.h"
#include "waveforms/BaseTypes.h"

enum TReadWriteClear { rwcStoreSnsInBuf, rwcReadSnsFromBuf, rwcClearSignals };

class TSignal_Avg_Events {
public:
    static constexpr int kMaxBits = 1024;
    static constexpr int64_t kBudgetBytes = int64_t(1) << 30;

    TSignal_Avg_Events();
    ~TSignal_Avg_Events();

    // The channel set as the source registry reports it (the process-wide instance).
    static void SetChannels(TChannelsInputSet set);
    static TChannelsInputSet Channels();

    bool BuffersReady() const { return FBuffersReady; }
    int GetMaxBitCount() const { return FMaxBitCount; }
    int32_t BufferLength() const { return FBufferLength; }
    void ClearNSignalsForAvg();
    uint16_t GetNSignalsForAvg(int bit) const;
    void SetNSignalsForAvg(int bit, uint16_t value);
    // True only when every channel of the set succeeded.
    bool ReadWriteClearAllSignals(int bit, TReadWriteClear op);

    TChannelsInputSet ChannelSet() const { return FChannels; }
    void SetChannelSet(TChannelsInputSet value);
    bool EyeLineMode() const { return FEyeLineMode; }
    void SetEyeLineMode(bool value);
    int32_t SignalLength() const { return FSignalLength; }
    void SetSignalLength(int32_t value);

    void ComputeBufferSizes();
    // Back to the state after creation, buffers freed.
    void Reset();

private:
    void AllocateBuffers();
    void FreeBuffers();
    // Stops the run control around a reallocation and restores it.
    template <class F>
    void Reallocate(F&& change);

    int FMaxBitCount = kMaxBits;
    int32_t FBufferLength = 0;
    std::unique_ptr<float[]> FBuffers[4][kMaxBits];
    bool FBuffersReady = false;
    TChannelsInputSet FChannels = 0;
    int32_t FSignalLength = 0;
    bool FEyeLineMode = false;
    uint16_t FNSignalsForAvg[kMaxBits];
};

TSignal_Avg_Events& EyeLineBuffers();
// Told when the buffer sizes were computed anew (the pattern trigger limits
// its scan to the bits that have a buffer); filled by the acquisition.
extern THook<void()> EyeLineBufferSizesChangedHook;
