/*
 * Gives the run's shared state its starting values: no cycle active and no channel acquired.
 */
#include "acquisition/RunState.h"

bool AcqCycleActive = false;
bool AcqFirstPass = false;
bool AcqStatsResetPending = false;
bool AcqLoopEnded = false;
bool LowJitterAdaptationActive = false;

uint8_t AcqChannelMask = 0;
int32_t AcqPassCount = 0;
int32_t AcqWordsPerRead = 20000;
uint16_t AcqAverageCount = 1;
double AcqChannelDelay[4] = {};
