#include "waveforms/SignalPointTest.h"

#include "waveforms/SignalObj.h"

namespace {
TSignalPointTest GTest;
}

void SetSignalPointTest(const TSignalPointTest& Test)
{
    GTest = Test;
}

const TSignalPointTest& SignalPointTest()
{
    return GTest;
}

void TestWholeSignalPoints(int Source)
{
    if (!GTest.Active || !GTest.Test || Source < 0 || Source > 11 || !GTest.Active(Source))
        return;
    const int n = SignalObj(Source).KolPointsZoom();
    for (int i = 0; i < n; ++i)
        GTest.Test(Source, i, 1);
}
