/*
 * NewStat must read the old mean before the base class restarts; an empty run leaves the previous
 * OldMean standing.
 */
#include "measurements/MeasStatistics.h"

#include "waveforms/BaseTypes.h"

TStatH::TStatH() : FOldMean(kAbsentPoint) {}

void TStatH::NewStat()
{
    if (n() > 0) FOldMean = M();
    TModedStat::NewStat();
    FHistParamDefined = false;
    FMaxHist = 1e-5f;
}

void TStatH::AddOneValue(double x)
{
    // 255 as a signed byte.
    FLastAdded = -1;
    FLastDelited = -1;
    TModedStat::AddOneValue(x);
}
