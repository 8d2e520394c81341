/*
 * Defines the TDR hooks and gives the unit and conversion hooks their answers while empty:
 * distance unit -1, and a distance or time passed through unchanged.
 */
#include "acquisition/TdrHooks.h"

bool TdrExcessReadoutPending = false;

namespace {
int NoDistanceUnit() { return -1; }
double SameValue(int, double value) { return value; }
} // namespace

THook<int(int, bool)> TdrVerticalUnitHook{"TdrVerticalUnit"};
THook<int()> TdrDistanceUnitHook{"TdrDistanceUnit", &NoDistanceUnit};
THook<double(int, double)> TdrDistanceToTimeHook{"TdrDistanceToTime", &SameValue};
THook<double(int, double)> TdrTimeToDistanceHook{"TdrTimeToDistance", &SameValue};
THook<void(int, TSignalObj&)> TdrPrepareChannelHook{"TdrPrepareChannel"};
