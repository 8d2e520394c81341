#pragma once
// The run's state that the code beneath the loop reads: the loop and the
// launch set it, the break resets the cycle, the decoder and point placement
// read the launch's figures.
#include <cstdint>

// The loop's cycle: a cycle of sub-acquisitions is under way; its next launch
// starts the sub-acquisition afresh instead of counting it; the statistics
// are to be reset at the next hand-over; the main window's message loop has
// ended (shutdown). The loop drives them; a break resets them.
extern bool AcqCycleActive;
extern bool AcqFirstPass;
extern bool AcqStatsResetPending;
extern bool AcqLoopEnded;

// The low-jitter characterisation runs: true from its window's showing to
// its end. The hand-over gives every complete acquisition to the window's
// step meanwhile, and the timebase takes its changes as the operator's.
extern bool LowJitterAdaptationActive;

// The launch's figures: the channels acquired, the pass of a random
// sub-acquisition, the words one read takes, the averaging count the points
// are merged with, and each channel's delay (deskew and zero times) as the
// run's window was sent.
extern uint8_t AcqChannelMask;
extern int32_t AcqPassCount;
extern int32_t AcqWordsPerRead;
extern uint16_t AcqAverageCount;
extern double AcqChannelDelay[4];
// Channel c (0..3) is among the channels the run acquires.
inline bool IsChannelAcquired(int c) { return c >= 0 && c < 4 && (AcqChannelMask & (1u << c)) != 0; }
