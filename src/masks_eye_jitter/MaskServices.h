#pragma once
// What the waveform painting, the acquisition and the setup replay ask of the
// mask feature. Until the mask test itself is built the test is never active,
// so no point is ever classified.
#include "instrument/demo/Pam4Patterns.h"

// Fills the mask test's hooks and slots of the acquisition (point
// classification, run preparation, hand-over and refresh pass).
void InstallMaskHooks();

// True when the mask test is on, running (or compares the database) and
// Source is the compared source.
bool IsMaskTestActiveForSource(int Source);

// Classifies point PointIndex (0..65535) of Source against the mask raster and
// counts a hit with Weight. Only called while the test is active for Source.
void TestPointAgainstMask(int Source, int PointIndex, int Weight);
