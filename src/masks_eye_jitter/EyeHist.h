#pragma once
// The PAM4 eye's own hit histogram: at most 2000 time columns by 128 level
// rows, filled from the sample points of the eye source (not from screen
// quanta). Columns map back to time (auxiliary units of the source, seconds
// for a time axis) and rows to the source's value: 8 divisions of 16 rows.
#include <cstddef>
#include <cstdint>
#include <vector>

class TCustomSignalObj;

inline constexpr int kEyeHistMaxColumns = 2000;
inline constexpr int kEyeHistRows = 128;

class TEyeHist {
public:
    // PntsX columns of zero rows (at most 2000; more is an assertion).
    void Clear(int PntsX);
    // Adds the current waveform of a source 0..11; the database is ignored.
    void AddSignal(int source);
    // The same for a given waveform object and its values (tests, benchmark).
    void AddSignalValues(const TCustomSignalObj& s, const double* values, int count);

    // HH[i] += sum over rows Bottom..Top of column i, for i in L..R; returns
    // the total added. A negative lower bound means 0, a negative upper bound
    // the last column (row 127); WithClear starts from a zeroed output that
    // reaches the upper bound, otherwise the upper bound stops at the output.
    uint64_t ExtractHorizontalHist(std::vector<uint64_t>& HH, bool WithClear, int Bottom, int Top, int L, int R) const;
    // VH[i] += sum over columns Left..Right of row i, for i in B..T.
    uint64_t ExtractVerticalHist(std::vector<uint64_t>& VH, bool WithClear, int Left, int Right, int B, int T) const;

    double GetTimeOfHistX(double HistX) const { return HistX * FArgNaXHist + FArg0HistX; }
    double GetVoltOfHistY(double HistY) const { return (HistY - FAdd) / FMult; }
    double RowOfValue(double v) const { return v * FMult + FAdd; }
    int SizeX() const { return FSizeX; }
    int SizeY() const { return FSizeX > 0 ? kEyeHistRows : 0; }
    uint64_t Points() const { return FPoints; }
    uint32_t Cell(int x, int y) const { return FM[size_t(x) * kEyeHistRows + size_t(y)]; }
    double ColumnWidth() const { return FArgNaXHist; }

private:
    double FArgNaXHist = 0;
    double FArg0HistX = 0;
    double FMult = 0;
    double FAdd = 0;
    // Column-major: FM[column * 128 + row].
    std::vector<uint32_t> FM;
    int FSizeX = 0;
    uint64_t FPoints = 0;
};
