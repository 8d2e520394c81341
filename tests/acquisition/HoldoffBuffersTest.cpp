// The arithmetic of holdoff by events and the sizes of the eye-line
// averaging buffers, on constructed values.
#include <gtest/gtest.h>

#include "waveforms/EyeLineBuffers.h"
#include "acquisition/Holdoff.h"
#include "instrument/TypedSetters.h"

TEST(HoldoffByEvents, MultiplicityKeepsTheHoldoffAboveItsMinimum)
{
    OldValueOfPriborParameters().ClearAll();
    THoldoffModeObj o;
    o.SetEventsOrPatternLength(127);
    o.SetHoff_By_Events(true);
    // 127 events at 100 MHz last 1.27 µs, below the 2 µs minimum: twice as many.
    o.SetHoldoffByEventsFreq(100e6);
    EXPECT_EQ(o.FKratnostjPatternaOrEvents, 2);
    EXPECT_EQ(OldValueOfPriborParameters().FEvents, 254);
    EXPECT_TRUE(o.FEveryBit) << "127 = 2^7 - 1";
    // A rate change within 1 % is ignored; a slower one needs no multiple.
    o.SetHoldoffByEventsFreq(100.5e6);
    EXPECT_EQ(o.FHoldoffByEventsFreq, 100e6);
    o.SetHoldoffByEventsFreq(50e6);
    EXPECT_EQ(o.FKratnostjPatternaOrEvents, 1);
    o.SetEventsOrPatternLength(1000);
    EXPECT_FALSE(o.FEveryBit);
    EXPECT_EQ(o.GetCodeOfRegisterForBit(17), 17) << "without every bit reachable the code is the bit";
}

TEST(EyeLineBuffers, SizesWithinTheOneGigabyteBudget)
{
    struct {
        TChannelsInputSet channels;
        int32_t length;
        int32_t bufferLength;
        int bits;
    } rows[] = {
        {0b1111, 50000, 65536, 1024},
        {0b1111, 250000, 250000, 268},
        {0b0001, 50000, 262144, 1024},
        {0b0000, 1000, 262144, 1024},
    };
    for (const auto& r : rows) {
        TSignal_Avg_Events b;
        b.SetChannelSet(r.channels);
        b.SetSignalLength(r.length);
        EXPECT_EQ(b.BufferLength(), r.bufferLength) << int(r.channels) << " " << r.length;
        EXPECT_EQ(b.GetMaxBitCount(), r.bits) << int(r.channels) << " " << r.length;
    }
    TSignal_Avg_Events b;
    EXPECT_EQ(b.GetNSignalsForAvg(1023), 1);
    b.SetNSignalsForAvg(5, 7);
    b.ClearNSignalsForAvg();
    EXPECT_EQ(b.GetNSignalsForAvg(5), 1);
    EXPECT_FALSE(b.ReadWriteClearAllSignals(0, rwcStoreSnsInBuf) && b.ChannelSet() != 0);
}
