#pragma once
// Reference levels of the measured sources: top and base from a 256-bin
// vertical histogram (or manual levels), three thresholds, the gate of two
// margins, the threshold-crossing search with hysteresis and the table of
// edges of a record. Levels are in the source's vertical unit, vertical
// positions in quanta (1024 over 8 divisions), horizontal positions in quanta
// (4000 over 10 divisions), record positions in point indexes.
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"
#include "measurements/MeasSettings.h"
#include "waveforms/BaseTypes.h"

class TCustomSignalObj;

inline constexpr int kVertHistBins = 257;
inline constexpr int kSlopeTableSize = 12501;
inline constexpr int kSlopeTableEnd = 55555;

using TVertHist = int32_t[kVertHistBins];

// The cache of the computed levels of the twelve sources with their changed
// flags.
class TDefineParams {
public:
    double GetCountedBaseTopGlobV(int Ch, TMeasBaseTop BaseTop) const { return FCountedBaseTopGlobV[CheckedSource(Ch)][BaseTop]; }
    double GetCountedAmplGlob(int Ch) const
    {
        return FCountedBaseTopGlobV[CheckedSource(Ch)][mtbTop] - FCountedBaseTopGlobV[CheckedSource(Ch)][mtbBase];
    }
    double GetCountedThresholds(int Ch, TPorog index) const { return FCountedThresholds[CheckedSource(Ch)][index]; }
    int GetCountedMargins(int Ch, TMeasMarginsLR RL) const { return FCountedMargins[CheckedSource(Ch)][RL]; }
    double GetCountedBaseTopBetweenMargs(int Ch, TMeasBaseTop BaseTop) const
    {
        return FCountedBaseTopBetweenMargs[CheckedSource(Ch)][BaseTop];
    }
    bool GetMarginsChanged(int Ch) const { return FMarginsChanged[CheckedSource(Ch)]; }
    bool GetTopBottomChanged(int Ch) const { return FTopBottomChanged[CheckedSource(Ch)]; }
    bool GetThresholdsChanged(int Ch) const { return FThresholdsChanged[CheckedSource(Ch)]; }

    // Stores and flags a change only beyond 0.001 % of the larger magnitude.
    void SetCountedBaseTopGlobV(int Ch, TMeasBaseTop BaseTop, double Value);
    void SetCountedThresholds(int Ch, TPorog index, double Value);
    void SetCountedMargins(int Ch, TMeasMarginsLR RL, int Value);
    void SetCountedBaseTopBetweenMargs(int Ch, TMeasBaseTop BaseTop, double Value)
    {
        FCountedBaseTopBetweenMargs[CheckedSource(Ch)][BaseTop] = Value;
    }
    void SetMarginsChanged(int Ch, bool Value) { FMarginsChanged[CheckedSource(Ch)] = Value; }
    void SetTopBottomChanged(int Ch, bool Value) { FTopBottomChanged[CheckedSource(Ch)] = Value; }
    void SetThresholdsChanged(int Ch, bool Value) { FThresholdsChanged[CheckedSource(Ch)] = Value; }

private:
    [[noreturn]] static void BadSource(int Ch);
    static int CheckedSource(int Ch)
    {
        if (Ch < 0 || Ch >= kMeasSourceCount) [[unlikely]] BadSource(Ch);
        return Ch;
    }
    bool FMarginsChanged[kMeasSourceCount] = {};
    bool FTopBottomChanged[kMeasSourceCount] = {};
    bool FThresholdsChanged[kMeasSourceCount] = {};
    double FCountedBaseTopGlobV[kMeasSourceCount][2] = {};
    double FCountedThresholds[kMeasSourceCount][3] = {};
    int FCountedMargins[kMeasSourceCount][2] = {};
    double FCountedBaseTopBetweenMargs[kMeasSourceCount][2] = {};
};

TDefineParams& DefineParams();
// Zeroed cache, cleared histograms; the empty flags of the model's input
// channels set so that their first measurement is a full one.
void InitMeasLevels();

// Per-source working data.
bool IsWholeRecordEmpty(int Ch);
void SetWholeRecordEmpty(int Ch, bool value);
bool IsGateEmpty(int Ch);
void SetGateEmpty(int Ch, bool value);
const int32_t* WholeRecordHist(int Ch);
const int32_t* GateHist(int Ch);
// Label texts of the thresholds last computed (upper, middle, lower).
const QString& ThresholdLabelText(TPorog index);
// The crossing table of the last source whose edges were listed.
const int32_t* SlopeTable();

// While one of these exists the points of each source are read once and
// kept (a measurement pass, a trend build), and the points and scales of the
// sources are taken as fixed, so that crossings, sums and histograms found
// once serve every parameter: scopes nest; the last one to end forgets it all.
class TMeasPointScope {
public:
    TMeasPointScope();
    ~TMeasPointScope();
    TMeasPointScope(const TMeasPointScope&) = delete;
    TMeasPointScope& operator=(const TMeasPointScope&) = delete;
};

// Point count of the shown segment and the value of a point as shown.
int MeasPointCount(int Ch);
double MeasPointValue(int Ch, int i);
// The points of a source as shown, n of them (the copy of the open scope).
const double* MeasPoints(int Ch, int& n);
// The same with the generation of the points returned (see below).
const double* MeasPoints(int Ch, int& n, uint64_t& generation);
// Changes whenever the points of Ch are read anew (in every scope, and at
// every read outside one): what was derived from older points is stale.
uint64_t MeasPointsGeneration(int Ch);

// The histogram bin of a value as the source shows it: the bin of its
// rounded vertical quantum y, (y + 1) div 4 below 512 and (y + 2) div 4 from
// 512 on; 0 for a value that is absent or falls outside bins 2..254. The
// quantum is the source's own conversion of a value, operation for
// operation, so that the bins are those of the quanta the display uses.
class TVerticalQuantizer {
public:
    explicit TVerticalQuantizer(const TCustomSignalObj& s);
    int BinOf(double u) const
    {
        if (u == kAbsentPoint) return 0;
        const double q = (FPosition + (u - FOffset) / FVoltByDiv + 4) * 0.125 * 1024.0;
        // Bins 2..254 are the quanta 7..1017; beyond them (and for NaN) the
        // clamping and rounding of the conversion cannot bring a value back.
        if (!(q >= 6.5 && q <= 1017.5)) return 0;
        // Rounds as nearbyint does, in the current rounding mode: exact for
        // magnitudes below 2^51.
        const int y = int((q + 6755399441055744.0) - 6755399441055744.0);
        if (y < 7 || y > 1017) return 0;
        return y < 512 ? (y + 1) >> 2 : (y + 2) >> 2;
    }

    // The bins of n values. A value whose quantum lies close to a half (where
    // the rounding of a product by the reciprocal could differ from that of
    // the quotient) or far off the screen takes the exact way.
    void BinsOf(const double* u, int n, uint8_t* bins) const;

private:
    double FPosition, FOffset, FVoltByDiv;
};

int BuildVertHist(int32_t* hist, int Ch, bool useRange, int first, int last);
// Builds the whole-record histogram; true (and recorded) when it is empty.
bool BuildVertHistOfSignal(int Ch);
void CountBaseTop(const int32_t* hist, bool histMethod, int Ch, double& base, double& top);
void CountBaseTopOfSignal(int Ch);
void SetLevelEditorsFromTopBase(int Ch);
void CountThresholdsOfSignal(int Ch);
void ApplyCustomThreshold(int Ch, TPorog index, bool fromPercent, bool keepOther);
void ThresholdsFromPercents(int Ch);
void SetThresholdEditorsFromLevels(int Ch);
void SetPercentEditorsFromLevels(int Ch);
// Always true.
bool CountMarginsOfSignal(int Ch);
// The gate histogram and the gate top and base; records gate-empty.
void CountGateLevels(int Ch);

// Threshold crossings with hysteresis. level: 0 upper, 1 middle, 2 lower.
// pos advances to where the signal reached the far threshold. The result is
// the fractional point of the crossing, or -1.
double FindRisingCrossing(int Ch, int& pos, int level, int& levelY, int& crossX, bool wholeRecord);
double FindFallingCrossing(int Ch, int& pos, int level, int& levelY, int& crossX, bool wholeRecord);
// The same without the horizontal quantum of the crossing, which the caller
// finds from the crossing when it needs it (it is set for a crossing above 0).
double FindRisingCrossing(int Ch, int& pos, int level, int& levelY, bool wholeRecord);
double FindFallingCrossing(int Ch, int& pos, int level, int& levelY, bool wholeRecord);
// Crossing searches of one source one after another while its points,
// thresholds and gate stay as they are (inside the measurement of one
// parameter): each as FindRisingCrossing or FindFallingCrossing gives it,
// what every search reads being read once.
class TCrossingSearches {
public:
    TCrossingSearches(int Ch, bool wholeRecord);
    double Find(bool rising, int& pos, int level, int& levelY);
    // Two levels of one search from pos: each crossing and quantum as the
    // search of that level alone gives it; pos advances as the second
    // level's search does.
    void FindTwo(bool rising, int& pos, const int (&level)[2], double (&ps)[2], int (&levelY)[2]);

private:
    int FCh;
    bool FWhole;
    // Inside a scope, where the searches are remembered.
    bool FRemembered;
    const double* FPts = nullptr;
    int FLast = 0;
    double FLevel[3] = {0, 0, 0};
};

void FindSlopesOfSignal(int Ch);
int FindNearestSlope(int x, bool first);
// side: false left, true right. -1 when missing.
int FindNthSlope(int Ch, int slopeValue, bool rightSide);
void SyncSlopesToMargins(int Ch);
void SyncMarkersToMargins(int Ch);
// Draws the definitions of Ch (only the source of Meas:DisplSrc) while the
// Meas page is visible, the display is on, Meas:View is on; otherwise hides a
// drawn layer.
void ShowMeasDefinitions(int Ch);
void HideMeasDefinitionLayer();
// The lines ShowMeasDefinitions draws for a time-domain source.
TMeasDefinitionLines MeasDefinitionLinesOf(int Ch);

// Text of an edge-number value: two blanks, the number and " Rising"/" Falling".
QString EdgeNumberText(int v);
