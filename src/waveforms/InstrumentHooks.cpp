/*
 * Defines the two instrument hooks, each constructed with its function's name.
 */
#include "waveforms/InstrumentHooks.h"

THook<int()> GetLastChannelIndexHook{"GetLastChannelIndex"};
THook<QString()> GetInstrumentWithModelNameHook{"GetInstrumentWithModelName"};
