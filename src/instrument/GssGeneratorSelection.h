#pragma once
// The demo simulator's generator selection of each channel, as the current
// interface sets it: which buttons are disabled and which generator is chosen.
#include <cstdint>

inline constexpr int kGssGeneratorOff = 5;  // A..E are 0..4

// Sets the disabled-item mask and the value of channel's generator selection
// ("GSS:Ch<n>:Generator") by program. Without that setting in the command tree
// (before the simulator commands are registered) the values are only kept.
void SetGssGeneratorSelection(int channel, uint64_t disabledMask, int value);
// Sets only the value, keeping the disabled-item mask.
void SetGssGeneratorValue(int channel, int value);
// Sets every channel's selection made so far again, for the settings that are
// registered after the interface was chosen.
void ApplyGssGeneratorSelections();
// The values last set for a channel (0..3).
uint64_t GssGeneratorDisabledMask(int channel);
int GssGeneratorValue(int channel);
