#pragma once
// Running statistics of one measured parameter: the moded statistics with the
// mean before the last restart and a few marks of the histogram display.
#include <cstdint>

#include "common/Statistics.h"

class TStatH : public TModedStat {
public:
    TStatH();

    // Keeps the mean of a non-empty run as OldMean before restarting.
    void NewStat() override;
    void AddOneValue(double x) override;

    double OldMean() const { return FOldMean; }
    bool HistParamDefined() const { return FHistParamDefined; }
    int8_t GetLastAdded() const { return FLastAdded; }
    int8_t GetLastDelited() const { return FLastDelited; }
    float MaxHist() const { return FMaxHist; }

private:
    double FOldMean;
    bool FHistParamDefined = false;
    int8_t FLastAdded = 0;
    int8_t FLastDelited = 0;
    float FMaxHist = 1e-5f;
};
