#pragma once
// PAM4 eye analysis: the four signal levels and the two central crossings
// from the PAM4 eye histogram, then level statistics, the three eyes (Low
// between levels 0 and 1, Mid between 1 and 2, Up between 2 and 3), skews and
// the positions of least intersymbol spread from the screen-quanta eye hit
// histogram. Values are in the source's units, times in seconds of its main
// axis, positions in screen quanta unless said.
#include <cstdint>
#include <vector>

#include "masks_eye_jitter/EyeParams.h"

class TEyeHist;
class TFullHist;
class TCustomSignalObj;

struct TPam4Level {
    double Value = 0;
    double Sigma = 0;
};
struct TPam4Crossing {
    double Time = 0;
    double XQ = 0;
    double SigmaTime = 0;
};
struct TPam4LevelStat {
    double MeanAbs = 0, MeanQ = 0, SigmaAbs = 0, SigmaQ = 0, MinAbs = 0, MinQ = 0, MaxAbs = 0, MaxQ = 0;
};
struct TPam4EyeStat {
    double UpperMinAbs = 0, UpperMinQ = 0, LowerMaxAbs = 0, LowerMaxQ = 0, MiddleAbs = 0, MiddleQ = 0;
    int BandLow = 0, BandHigh = 0;
    double LeftAbs = 0, LeftQ = 0, RightAbs = 0, RightQ = 0, WidthAbs = 0, WidthQ = 0, CentreAbs = 0, CentreQ = 0;
};
struct TPam4MinIsi {
    double Time = 0;
    double XQ = 0;
};

struct TPam4State {
    TPam4Level Level[4];
    TPam4Crossing Crossing[2];  // A, B
    int LevelWinLeft = 0, LevelWinRight = 0;
    TPam4LevelStat LevelStat[4];
    TPam4EyeStat Eye[3];
    double MeanCentreAbs = 0, MeanCentreQ = 0;
    TPam4MinIsi MinIsi[4];
    // Rows of the level bands (level i: BandLo[i]..BandHi[i]).
    int BandLo[4] = {0, 0, 0, 0}, BandHi[4] = {0, 0, 0, 0};
};
TPam4State& Pam4State();

// A level cluster of a one-dimensional histogram: its bins, centroid and
// value, and (split pass) its spread.
struct TLevelCluster {
    int FirstBin = 0;
    int LastBin = 0;
    double Centroid = 0;
    double Value = 0;
    int GapBelowHigh = 0;  // upper row of the gap zone below it (first pass)
    int GapAboveLow = 0;   // lower row of the gap zone above it (first pass)
    double SigmaBins = 0;
    double SigmaAbs = 0;
};
struct TCross {
    int FirstCol = 0;
    int LastCol = 0;
    double Centroid = 0;
    double Time = 0;
    double SigmaCols = 0;
    double SigmaTime = 0;
};

// At most 10 clusters; Split gives the second-pass spans and spreads.
int FindLevelClusters(const std::vector<uint64_t>& Hist, bool Split, const TEyeHist& EyeHist,
                      std::vector<TLevelCluster>& Clusters);
int FindCrossingZones(const std::vector<uint64_t>& HH, const TEyeHist& EyeHist, std::vector<TCross>& Crossings);

// The calculation: levels, crossings and the PAM4 eye box. LvlWidth is
// "Eye:PAM4:LvlWidth" in percent.
bool CalcPam4Eye(const TEyeHist& EyeHist, const TCustomSignalObj& Source, double LvlWidth);
// Level, eye and ISI statistics after a successful calculation; IsiLevels has
// bit i set when a Min ISI or skew parameter of level i is listed.
void Pam4ResultStep(TFullHist& h, const TCustomSignalObj& Source, double LvlWidth, unsigned IsiLevels);
// Value of a PAM4 parameter with its annotation anchors.
double ComputePam4Param(TFullHist& h, const TCustomSignalObj& Source, int Group, int Number, TEyeAnns& Anns);
