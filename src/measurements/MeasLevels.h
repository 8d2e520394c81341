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
#include "measurements/MeasurementServices.h"

inline constexpr int kVertHistBins = 257;
inline constexpr int kSlopeTableSize = 12501;
inline constexpr int kSlopeTableEnd = 55555;

using TVertHist = int32_t[kVertHistBins];

// The cache of the computed levels of the twelve sources with their changed
// flags.
class TDefineParams {
public:
    double GetCountedBaseTopGlobV(int Ch, TMeasBaseTop BaseTop) const { return FCountedBaseTopGlobV[C(Ch)][BaseTop]; }
    double GetCountedAmplGlob(int Ch) const
    {
        return FCountedBaseTopGlobV[C(Ch)][mtbTop] - FCountedBaseTopGlobV[C(Ch)][mtbBase];
    }
    double GetCountedThresholds(int Ch, TPorog index) const { return FCountedThresholds[C(Ch)][index]; }
    int GetCountedMargins(int Ch, TMeasMarginsLR RL) const { return FCountedMargins[C(Ch)][RL]; }
    double GetCountedBaseTopBetweenMargs(int Ch, TMeasBaseTop BaseTop) const
    {
        return FCountedBaseTopBetweenMargs[C(Ch)][BaseTop];
    }
    bool GetMarginsChanged(int Ch) const { return FMarginsChanged[C(Ch)]; }
    bool GetTopBottomChanged(int Ch) const { return FTopBottomChanged[C(Ch)]; }
    bool GetThresholdsChanged(int Ch) const { return FThresholdsChanged[C(Ch)]; }

    // Stores and flags a change only beyond 0.001 % of the larger magnitude.
    void SetCountedBaseTopGlobV(int Ch, TMeasBaseTop BaseTop, double Value);
    void SetCountedThresholds(int Ch, TPorog index, double Value);
    void SetCountedMargins(int Ch, TMeasMarginsLR RL, int Value);
    void SetCountedBaseTopBetweenMargs(int Ch, TMeasBaseTop BaseTop, double Value)
    {
        FCountedBaseTopBetweenMargs[C(Ch)][BaseTop] = Value;
    }
    void SetMarginsChanged(int Ch, bool Value) { FMarginsChanged[C(Ch)] = Value; }
    void SetTopBottomChanged(int Ch, bool Value) { FTopBottomChanged[C(Ch)] = Value; }
    void SetThresholdsChanged(int Ch, bool Value) { FThresholdsChanged[C(Ch)] = Value; }

private:
    static int C(int Ch);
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
// kept (a measurement pass, a trend build): scopes nest; the last one to end
// forgets the copies.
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
