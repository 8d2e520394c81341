/*
 * Finds a source's edge crossings cycle by cycle, stores them in a table, and turns that table
 * into a stepped waveform in which each timing value is held until the next edge.
 * BuildTrendOfFunction runs the whole chain, since crossings need thresholds and the waveform
 * needs a finished table. The table is shared by the four function slots and overwritten by the
 * next build, while statistics are kept per slot and go on collecting until they are freed.
 */
#include "measurements/MeasTrend.h"

#include <cmath>
#include <memory>

#include "common/EngNumber.h"
#include "common/Statistics.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParams.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"

namespace {

constexpr int kSlots = 4;

struct TTrendState {
    // One row more than the rows for the end row of six -1.
    std::vector<float> Table = std::vector<float>(size_t(kEdgeTableRows + 1) * 6, -1.0f);
    int Rows = 0;
    std::unique_ptr<TStat> Stat[kSlots];
};

TTrendState& TrendState()
{
    static TTrendState t;
    return t;
}

float& Cell(int row, int col) { return TrendState().Table[size_t(row) * 6 + size_t(col)]; }

// pos is both the start of the search and its result, so callers that begin several searches at
// one place pass separate copies.
double Rising(int Ch, int& pos, int level)
{
    int ly = 0;
    return FindRisingCrossing(Ch, pos, level, ly, true);
}
double Falling(int Ch, int& pos, int level)
{
    int ly = 0;
    return FindFallingCrossing(Ch, pos, level, ly, true);
}

// Start, end, end row offset and next-edge column of a trend kind.
struct TKindCols {
    int Start, End, EndRow, Next, NextRow;
};
// A row holds a rise and then the fall after it, so an interval that starts at a fall ends in the
// following row. Negative width therefore runs from the falling middle of row r to the rising
// middle of row r + 1.
TKindCols ColumnsOf(int kind)
{
    switch (kind) {
    case ttPeriod:
    case ttFrequency: return {ecRiseMid, ecRiseMid, 1, ecRiseMid, 1};
    case ttPosWidth:
    case ttPosDutyCycle: return {ecRiseMid, ecFallMid, 0, ecRiseMid, 1};
    case ttNegWidth:
    case ttNegDutyCycle: return {ecFallMid, ecRiseMid, 1, ecRiseMid, 1};
    case ttRiseTime: return {ecRiseLow, ecRiseUp, 0, ecFallMid, 0};
    default: return {ecFallUp, ecFallLow, 0, ecRiseMid, 1};  // ttFallTime
    }
}

bool IsDuty(int kind) { return kind == ttPosDutyCycle || kind == ttNegDutyCycle; }

} // namespace

// Needs the levels of Ch computed beforehand. Rows go in time order and are closed by a row of -1,
// which the trend loop relies on to stop.
void BuildCycleEdgeTable(int Ch)
{
    TTrendState& t = TrendState();
    int p0 = 0, p1 = 0;
    const double r = Rising(Ch, p0, prgMiddle);
    const double f = Falling(Ch, p1, prgMiddle);
    int pos;
    int row;
    if (f < r) {
        // The record starts high: the first row has only its falling edges.
        int a = 0, c = 0;
        // With no rise in row 0, kinds that start at a rising edge begin with row 1, while
        // negative width can already use this row's fall.
        Cell(0, ecRiseLow) = Cell(0, ecRiseMid) = Cell(0, ecRiseUp) = -1;
        Cell(0, ecFallUp) = float(Falling(Ch, a, prgUpper));
        Cell(0, ecFallMid) = float(f);
        Cell(0, ecFallLow) = float(Falling(Ch, c, prgLower));
        pos = c;
        row = 1;
    } else {
        pos = 1;
        row = 0;
    }
    for (;;) {
        const int saved = pos;
        // The three rising searches share one start. The falling ones start where the upper
        // crossing was found, so they belong to the same pulse.
        int a = saved, b = saved, c = saved;
        const float rl = float(Rising(Ch, a, prgLower));
        const float rm = float(Rising(Ch, b, prgMiddle));
        const float ru = float(Rising(Ch, c, prgUpper));
        pos = c;
        int d = pos, e = pos, g = pos;
        const float fu = float(Falling(Ch, d, prgUpper));
        const float fm = float(Falling(Ch, e, prgMiddle));
        const float fl = float(Falling(Ch, g, prgLower));
        pos = g;
        // A full table keeps its rows and overwrites the last one.
        const int at = row < kEdgeTableRows ? row : kEdgeTableRows - 1;
        Cell(at, ecRiseLow) = rl;
        Cell(at, ecRiseMid) = rm;
        Cell(at, ecRiseUp) = ru;
        Cell(at, ecFallUp) = fu;
        Cell(at, ecFallMid) = fm;
        Cell(at, ecFallLow) = fl;
        if (row < kEdgeTableRows) ++row;
        // The record's last cycle ends the table, in the last row when it is
        // full; a search that moved nowhere ends it too.
        if (fl < 0 || pos <= saved) break;
    }
    // row is at most kEdgeTableRows, so the closing row still fits in the extra row of the table.
    t.Rows = row;
    for (int c = 0; c < 6; ++c) Cell(row, c) = -1;
}

int CycleEdgeTableRows() { return TrendState().Rows; }

// The row check admits the closing row of a full table. Rows beyond the closing row may still hold
// values of an earlier, longer table, so stop at CycleEdgeTableRows().
float CycleEdge(int row, int column)
{
    if (row < 0 || row > kEdgeTableRows || column < 0 || column > 5) return -1;
    return Cell(row, column);
}

bool BuildTrendWaveform(int slot, int kind)
{
    if (slot < 0 || slot >= kSlots) return false;
    TTrendState& t = TrendState();
    if (!t.Stat[slot]) t.Stat[slot] = std::make_unique<TStat>();
    TStat& st = *t.Stat[slot];
    TSignalObj& target = SignalObj(snF1 + slot);
    const int points = target.KolPointsAbs();
    const double dt = target.ArgNaTchkAux();
    const TKindCols k = ColumnsOf(kind);
    // Reading r + 1 at the closing row would go past the table's valid part; such reads count as a
    // missing edge.
    const auto at = [&](int row, int col) -> double { return row <= t.Rows ? Cell(row, col) : -1.0; };
    int row = at(0, k.Start) < 0 ? 1 : 0;
    int write = 0;
    double lastWritten = kAbsentPoint;
    // Duty cycle needs the start of the current cycle, which is the next edge of the row before.
    // Rises at 100 and 200 with a fall at 130 give 30 / 100 * 100 = 30 % positive and 70 %
    // negative duty.
    double previousNext = -1;
    bool result = false;
    for (; row <= t.Rows; ++row) {
        const double s = at(row, k.Start);
        const double e = at(row + k.EndRow, k.End);
        const double n = at(row + k.NextRow, k.Next);
        double q = kAbsentPoint;
        // An edge at exactly 0 counts as missing, just like -1.
        if (s > 0 && e > 0) {
            if (kind == ttFrequency)
                q = 1.0 / (dt * (e - s));
            else if (!IsDuty(kind))
                q = dt * (e - s);
            else if (n > 0 && previousNext > 0)
                q = (e - s) / (n - previousNext) * 100;
        }
        if (!std::isfinite(q)) q = kAbsentPoint;
        if (q > kAbsentPoint) st.AddItem(q);
        previousNext = n;
        if (!(q > kAbsentPoint)) {
            // The first missing value after some output, at the latest in the closing row, extends
            // the last value to the end of the record; this is what makes the result true.
            if (write > 0) {
                for (int i = write; i < points; ++i) target.SetReAbs(i, lastWritten);
                result = true;
            }
            // The first duty row has no previous edge, so it is passed over and the next value
            // also covers its points. Other kinds end at the first gap.
            if (!IsDuty(kind) || n < 0) break;
            continue;
        }
        // Without a next edge the value holds to the record's end. With n = 250.7 it fills up to
        // point 250 and the next cycle starts at 251.
        const int last = n < 0 ? points - 1 : std::min(points - 1, int(std::trunc(n)));
        for (int i = write; i <= last; ++i) target.SetReAbs(i, q);
        // A cycle that ends before the write position fills no point, so it must not become the
        // value that is extended.
        if (last >= write) lastWritten = q;
        if (last + 1 > write) write = last + 1;
    }
    // The statistics are not restarted here, so the five values may come from several builds.
    if (result && st.n() >= 5) {
        const char* unit = kind == ttFrequency ? "Hz" : IsDuty(kind) ? "%" : "s";
        target.Set_Non_TDR_OsnEdinicaY(QLatin1String(unit));
        // The floor keeps a zero D() from asking for a zero scale.
        target.SetVoltNaDelenieAbs(RoundTo125(st.D() < 1e-12 ? 1e-12 : st.D()));
        target.SetMiddle_Y_Value(st.M());
    }
    return result;
}

void FreeTrendStat(int slot)
{
    if (slot >= 0 && slot < kSlots) TrendState().Stat[slot].reset();
}

long long TrendStatCount(int slot)
{
    if (slot < 0 || slot >= kSlots || !TrendState().Stat[slot]) return 0;
    return TrendState().Stat[slot]->n();
}

// f serves as function number and as slot. A true result of BuildVertHistOfSignal ends the build
// before levels are counted or the table is touched.
bool BuildTrendOfFunction(int f)
{
    const int operand = GetOperandSource(f, 1);
    if (operand < 0 || operand >= kMeasSourceCount) return false;
    const TMeasPointScope points;
    if (BuildVertHistOfSignal(operand)) return false;
    CountBaseTopOfSignal(operand);
    CountThresholdsOfSignal(operand);
    BuildCycleEdgeTable(operand);
    return BuildTrendWaveform(f, GetTrendParameter(f));
}

namespace {
QString MeasurementListText()
{
    QString text;
    GetMeasListText(text);
    return text;
}
} // namespace

void InstallMeasMathServices()
{
    SetTrendBuilder(&BuildTrendOfFunction);
    // Changes a copy of the current services, so entries set elsewhere survive.
    TMathServices s = MathServices();
    s.FreeTrendStatistics = &FreeTrendStat;
    s.MeasurementListText = &MeasurementListText;
    SetMathServices(s);
}

// The builder is withdrawn before the statistics go. FreeTrendStat may still be called later, as
// an emptied slot is simply reset again.
void FinalizeTrend()
{
    SetTrendBuilder(nullptr);
    for (int s = 0; s < kSlots; ++s) TrendState().Stat[s].reset();
    TrendState().Rows = 0;
}
