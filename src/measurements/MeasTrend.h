#pragma once
// The cycle-by-cycle edge table of a source and the Trend waveform that the
// math functions F1..F4 build from it: how one timing parameter develops
// cycle by cycle over the record. Edge positions are fractional point
// indexes; trend values are seconds, hertz or percent.
#include "framework/HandlerEnums.h"

inline constexpr int kEdgeTableRows = 50000;
// Columns of a row: rising lower, middle, upper; falling upper, middle, lower.
enum TEdgeColumn { ecRiseLow, ecRiseMid, ecRiseUp, ecFallUp, ecFallMid, ecFallLow };

// Fills the edge table from source Ch over its whole record (its levels
// must be computed).
void BuildCycleEdgeTable(int Ch);
// Rows of the table before its end row.
int CycleEdgeTableRows();
float CycleEdge(int row, int column);
// Writes the trend of kind into function slot's points; true when the
// waveform was filled to its end.
bool BuildTrendWaveform(int slot, int kind);
void FreeTrendStat(int slot);
// Values the trend statistics of a slot hold (0 without statistics).
long long TrendStatCount(int slot);
// The whole Trend operation of function f: levels of its first operand,
// edge table, waveform (installed as the math functions' trend builder).
bool BuildTrendOfFunction(int f);
// Installs the trend builder and the other services the math functions take
// from the measurements; frees the statistics at the end.
void InstallMeasMathServices();
void FinalizeTrend();
