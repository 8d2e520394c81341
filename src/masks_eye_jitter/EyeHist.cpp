/*
 * Bins waveform samples into a grid of hits over time columns and level rows, and sums that grid
 * along either axis. Adding a waveform first works out the grid that its sample interval, left
 * screen time and vertical scale call for. If this differs from the grid in use, the hits are
 * dropped and the new scaling is stored; otherwise the hits pile up from waveform to waveform. The
 * two projections only read the grid and add into a vector the caller owns.
 */
#include "masks_eye_jitter/EyeHist.h"

#include <algorithm>
#include <cmath>

#include "common/Rounding.h"
#include "platform/Errors.h"
#include "waveforms/SignalObj.h"

void TEyeHist::Clear(int PntsX)
{
    KASSERT(PntsX <= kEyeHistMaxColumns, QStringLiteral("procedure TEyeHist.Clear"));
    // The column width, left time and row scaling are left as they are, so clearing to the same
    // size keeps the grid usable for the next waveform of the same source.
    FSizeX = std::max(0, PntsX);
    FM.assign(size_t(FSizeX) * kEyeHistRows, 0);
    FPoints = 0;
}

void TEyeHist::AddSignal(int source)
{
    if (source < 0 || source > 11)
        return;
    const TSignalObj& s = SignalObj(source);
    const int first = s.CurrSegmentFirstIndex();
    // The count is capped by what the buffer still holds after the segment's first index.
    const int n = std::min<int>(s.KolPointsAbs(), int(s.FReVAW.size()) - first);
    if (n <= 0)
        return;
    AddSignalValues(s, s.Ptr() + first, n);
}

void TEyeHist::AddSignalValues(const TCustomSignalObj& s, const double* values, int count)
{
    const int N = count;
    const double dt = s.ArgNaTchkAux();
    if (N <= 0 || !(dt > 0))
        return;
    const double t0 = s.GetAuxTimeOf_PointOfSignal(0);
    const double tL = s.Time_LeftScreen_Aux();
    // A record that does not start at the left screen edge does not fit the grid.
    const double lead = (t0 - tL) / dt;
    if (!(lead >= -0.1 && lead <= 1.1))
        return;

    // Columns: about 2000 over the record, each a whole number of samples or a
    // whole fraction of one.
    int columns = 0;
    double width = dt;
    const double k = double(N) / kEyeHistMaxColumns;
    if (k == 1) {
        columns = N;
    } else if (k > 1) {
        // With 4500 samples k is 2.25 and m 2, but 2250 columns are too many, so m becomes 3 and
        // 1500 columns result. With 40001 samples m is 20 and the remainder makes 2001 columns, so
        // the loop goes to 21 and 1905.
        int m = NearestInt(k);
        if (double(N) / m > 2000.1)
            ++m;
        // A remainder column may push the count past the grid: widen the columns.
        for (;;) {
            columns = N / m + (int64_t(N / m) * m < N ? 1 : 0);
            if (columns <= kEyeHistMaxColumns)
                break;
            ++m;
        }
        width = m * dt;
    } else {
        // With 700 samples 1/k is 2.86 and m 3; 2100 columns would not fit, so m drops to 2: 1400
        // columns, each half a sample wide.
        int m = NearestInt(1 / k);
        if (int64_t(N) * m > kEyeHistMaxColumns)
            --m;
        m = std::max(1, m);
        columns = N * m;
        width = dt / m;
    }

    const double vdiv = s.VoltByDivZoom();
    if (!(std::fabs(vdiv) > 0))
        return;
    const double mult = 16 / vdiv;
    // At vertical position 0 a value equal to the offset lands on row 64, the middle of the 128.
    const double add = (s.SmartVertPosition() + 4 - s.SmartVertOffset() / vdiv) * 16;
    if (width != FArgNaXHist || tL != FArg0HistX || mult != FMult || add != FAdd || columns != FSizeX) {
        Clear(columns);
        FArgNaXHist = width;
        FArg0HistX = tL;
        FMult = mult;
        FAdd = add;
    }

    // Column of point i: trunc((t(i) - t(left)) / width + 0.01 dt), written
    // as a + i b so that the loop does no division.
    const double a = (t0 - tL) / width + 0.01 * dt;
    // Columns per sample: 1/3 when three samples share a column, 2 when a sample spans two, in
    // which case a waveform hits every second column only.
    const double b = dt / width;
    uint32_t* cells = FM.data();
    const int sizeX = FSizeX;
    uint64_t added = 0;
    for (int i = 0; i < N; ++i) {
        const double v = values[i];
        if (v < -1e37)
            continue;
        const double rv = v * mult + add;
        // Rows 2..126 only; the comparison also drops NaN.
        if (!(rv >= 1.5 && rv <= 126.5))
            continue;
        const long row = std::lrint(rv);
        if (row < 2 || row > 126)
            continue;
        const double cx = a + i * b;
        // Tested before the conversion, because truncation would bring -0.5 into column 0.
        if (!(cx >= 0))
            continue;
        const int col = int(cx);
        // A point beyond the last column is dropped rather than written outside the grid.
        if (col >= sizeX)
            continue;
        ++cells[size_t(col) * kEyeHistRows + size_t(row)];
        ++added;
    }
    FPoints += added;
}

uint64_t TEyeHist::ExtractHorizontalHist(std::vector<uint64_t>& HH, bool WithClear, int Bottom, int Top, int L,
                                         int R) const
{
    if (Bottom < 0)
        Bottom = 0;
    if (Top < 0)
        Top = kEyeHistRows - 1;
    if (L < 0)
        L = 0;
    if (R < 0)
        R = FSizeX - 1;
    // An empty grid gives R = -1 here, hence an empty output and a return before any cell is read.
    Top = std::min(Top, kEyeHistRows - 1);
    R = std::min(R, FSizeX - 1);
    if (WithClear)
        HH.assign(size_t(std::max(R + 1, 0)), 0);
    else
        R = std::min<int>(R, int(HH.size()) - 1);
    if (L > R || Bottom > Top)
        return 0;
    uint64_t total = 0;
    for (int i = L; i <= R; ++i) {
        const uint32_t* col = FM.data() + size_t(i) * kEyeHistRows;
        uint64_t sum = 0;
        for (int y = Bottom; y <= Top; ++y)
            sum += col[y];
        HH[size_t(i)] += sum;
        total += sum;
    }
    return total;
}

uint64_t TEyeHist::ExtractVerticalHist(std::vector<uint64_t>& VH, bool WithClear, int Left, int Right, int B,
                                       int T) const
{
    if (Left < 0)
        Left = 0;
    if (Right < 0)
        Right = FSizeX - 1;
    if (B < 0)
        B = 0;
    if (T < 0)
        T = kEyeHistRows - 1;
    Right = std::min(Right, FSizeX - 1);
    T = std::min(T, kEyeHistRows - 1);
    if (WithClear)
        VH.assign(size_t(std::max(T + 1, 0)), 0);
    else
        T = std::min<int>(T, int(VH.size()) - 1);
    if (B > T || Left > Right)
        return 0;
    uint64_t total = 0;
    // Columns run on the outside so that the inner loop reads neighbouring cells of the
    // column-major grid.
    for (int x = Left; x <= Right; ++x) {
        const uint32_t* col = FM.data() + size_t(x) * kEyeHistRows;
        for (int y = B; y <= T; ++y) {
            VH[size_t(y)] += col[y];
            total += col[y];
        }
    }
    return total;
}
