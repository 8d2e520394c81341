#pragma once
// The mask test's three switches as every mask file reads them (the point
// test for every stored point among them): mirrors of "Mask:TestOn",
// "Mask:Testing" and "Mask:CompareWith" that the mask commands keep, valid
// while the command tree they were read from lives (off and 0 otherwise).

class TRootTreeSpider;

// The "Mask:CompareWith" item of the waveform database.
inline constexpr int kMaskDatabaseSource = 13;

bool IsMaskTestOn();
bool IsMaskTesting();
// 0..16 (the items of "Mask:CompareWith").
int GetMaskCompareWith();

// The commands' side: the switches' values in the tree Root, and forgetting them.
void MirrorMaskSwitches(TRootTreeSpider* Root, bool TestOn, bool Testing, int CompareWith);
void ForgetMaskSwitches();
