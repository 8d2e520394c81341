/*
 * Hands point indices 0 to KolPointsZoom() - 1 of one source to the point hook, each with weight
 * 1.
 */
#include "waveforms/SignalPointTest.h"

#include "waveforms/SignalObj.h"

THook<bool(int Source)> WholeSignalTestActiveHook{"WholeSignalTestActive"};
THook<void(int Source, int Index, int Weight)> WholeSignalPointTestHook{"WholeSignalPointTest"};

void TestWholeSignalPoints(int Source)
{
    // The range check comes first, so the activity hook is asked only about sources 0 to 11.
    if (Source < 0 || Source > 11 || !WholeSignalTestActiveHook(Source))
        return;
    const int n = SignalObj(Source).KolPointsZoom();
    for (int i = 0; i < n; ++i)
        WholeSignalPointTestHook(Source, i, 1);
}
