#pragma once
// TDR/TDT measurements: with "TDR:Measure" on, the chosen TDR parameters
// (smallest and largest reflection, in percent of the step) or TDT parameters
// (propagation delay in seconds, gain, gain in dB) of up to four sources
// (Ch1, Ch2 and their corrected signals in F1 and F2) are measured between a
// left and a right margin (screen quanta 0..4000) after every acquisition,
// with running statistics per parameter. The parameter added last is the
// annotated one; its label positions are kept for the display.
#include <QString>
#include <memory>
#include <vector>

#include "common/Statistics.h"
#include "measurements/MeasurementServices.h"

class TAppleHandler;


class TReflectParam {
public:
    TReflectParam(int source, int item, int mode);
    // "Min Reflect" ... "Gain dB" by the message texts; empty for mode Off.
    QString DisplayName() const;

    int FTypeOfTdr;            // 1 TDR, 2 TDT
    double FResultat;          // the absent value when nothing was measured
    TModedStat FStat;
    int FSn;                   // signal of the source
    QString FDimens;           // "%", "s", "" or "dB"
    int FTDRSource;            // TTdrSource
    int CheckButtonNumber;     // item of the check group
    TAnnsAray Anns;            // label positions in screen quanta
};

// The parameters of mode TDR (1) or TDT (2), in the order they were added.
const std::vector<std::unique_ptr<TReflectParam>>& TdrParamList(int mode);
// Mode and index of the annotated parameter; index -1 when none.
int TdrAnnotatedMode();
int TdrAnnotatedIndex();
// A margin of the "TDR:Source" dragged on the screen: line 0 left, 1 right,
// to horizontal quantum q.
void MoveTdrMargin(int line, int q);

// Called by the refresh pass after every acquisition; nothing unless active.
void UpdateTdrMeasurements();
void ResetReflectParamStatistics();
bool IsTdrMeasurementActive();
// Makes the "TDR:Source" items follow the sources that have a trace on the
// screens (the trace layers' change callback).
void UpdateTdrSourceItems();
// Frees every parameter (end of the program).
void ClearTdrMeasurements();

// After-change actions and text conversions of the measurement settings.
void TdrMeasureChanged(TAppleHandler* h);
void TdrParamsChanged(TAppleHandler* h);
void TdrMarginChanged(TAppleHandler* h);
void TdrViewMarginsChanged(TAppleHandler* h);
QString TdrMarginToText(double quantum, TAppleHandler* h);
void TdrMarginFromText(double& value, TAppleHandler* h);

// The measurement of one parameter on its source now (the update's core).
void MeasureReflectParam(TReflectParam& p);
