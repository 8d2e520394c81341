#include "measurements/MeasStatistics.h"

#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasurementServices.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/Operations.h"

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

void MeasStatModesChanged()
{
    const TMeasSettings& s = MeasSettings();
    MeasList().SetStatisticModes(s.Display == mdStatistic, TStatisticMode(s.StatMode), s.Weight, s.Window);
}

void ClearMeasStatistics()
{
    StartNewHisticonsAll();
    ResetStatisticsOfSource(kMeasAllSources);
}
