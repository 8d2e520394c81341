#pragma once
// Hooks for the instrument link's functions the waveform objects call, each
// standing for the instrument function of the same name without "Hook". The
// instrument fills them in its initialization; until then no model is known
// (one channel, no instrument name).
#include <QString>

#include "framework/Hooks.h"

// Index of the last channel of the current model.
extern THook<int()> GetLastChannelIndexHook;
// The instrument kind and model name, as setup file names carry them.
extern THook<QString()> GetInstrumentWithModelNameHook;
