#pragma once
// What the run in progress tells the stream beneath it: the channels it
// acquires, the pass of a random sub-acquisition, the words one read takes,
// the averaging count the points are merged with, and each channel's delay
// (deskew and zero times) as the run's window was sent. The run sets them
// at each launch; the decoder and point placement only read them.
#include <cstdint>

extern uint8_t AcqChannelMask;
extern int32_t AcqPassCount;
extern int32_t AcqWordsPerRead;
extern uint16_t AcqAverageCount;
extern double AcqChannelDelay[4];
