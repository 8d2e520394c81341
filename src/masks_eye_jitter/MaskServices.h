#pragma once
// What the waveform painting, the acquisition and the setup replay ask of the
// mask and eye features.
#include "instrument/demo/Pam4Patterns.h"

// Fills the hooks and slots of the lower layers that the mask test and the eye
// measurement serve (point classification, run preparation, hand-over and
// refresh pass, the editor's mouse on the screens).
void InstallMaskHooks();

// True when the mask test is on, running (or compares the database) and
// Source is the compared source.
bool IsMaskTestActiveForSource(int Source);

// Classifies point PointIndex (0..65535) of Source against the mask raster and
// counts a hit with Weight. Only called while the test is active for Source.
void TestPointAgainstMask(int Source, int PointIndex, int Weight);
