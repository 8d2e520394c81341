#include "acquisition/RunState.h"

uint8_t AcqChannelMask = 0;
int32_t AcqPassCount = 0;
int32_t AcqWordsPerRead = 20000;
uint16_t AcqAverageCount = 1;
double AcqChannelDelay[4] = {};
