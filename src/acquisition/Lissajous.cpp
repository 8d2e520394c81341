/*
 * Converts pairs of reference voltages into phase and time, and measures the figure that such
 * pairs draw. The characterizer gathers pairs one at a time or from the channel waveforms, finds
 * the amplitude and offset of both axes, and then either fits the ellipse or checks that the
 * circle is covered. Both calculations work on the same pairs and levels and set
 * FLissazuCalculated, which opens the result getters and blocks further calculation until
 * RestartWithSize. The calculator keeps its own amplitudes, offsets and phase difference, which
 * have to be set through its setters.
 */
#include "acquisition/Lissajous.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "common/Rounding.h"
#include "common/Statistics.h"
#include "platform/Errors.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

} // namespace

// ---- calculator ----------------------------------------------------------------------------

void TLissaguCalculator::SetAmplAndOffset(int Ch, double AmplV, double OffsetV)
{
    // The negated test also catches NaN, so the division by the amplitude in
    // GetPhaseRad_forRefValues never meets zero.
    if (!(AmplV >= 0.001)) AmplV = 0.001;
    if (Ch == 2) {
        FAmplX = AmplV;
        FOffsX = OffsetV;
    } else {
        FAmplY = AmplV;
        FOffsY = OffsetV;
    }
}

// The cosine and sine are kept so that they are not computed again for each pair; all three fields
// must change together.
void TLissaguCalculator::SetDeltaPhaseGrad(double Grad)
{
    FDeltaPhaseRad = Grad * kDeg;
    FK = std::cos(FDeltaPhaseRad);
    FL = std::sin(FDeltaPhaseRad);
}

double TLissaguCalculator::GetDeltaPhaseGrad() const { return FDeltaPhaseRad / kDeg; }

void TLissaguCalculator::SetFrequency(double Freq)
{
    // Zero, negative, infinite or NaN input leaves the previous period in force.
    if (Freq > 0 && std::isfinite(Freq)) FRefPeriod = 1.0 / Freq;
}

double TLissaguCalculator::GetPhaseRad_forRefValues(double Ch3V, double Ch4V) const
{
    const double x = (Ch3V - FOffsX) / FAmplX;
    const double y = (Ch4V - FOffsY) / FAmplY;
    // A phase difference of 0 or 180 degrees leaves no second axis: the sine
    // is then taken from a tiny one instead of a division by zero.
    const double l = std::fabs(FL) < 1e-9 ? (FL < 0 ? -1e-9 : 1e-9) : FL;
    // With x = cos θ and y = cos(θ + Δφ) = x cos Δφ - sin θ sin Δφ, this solves for sin θ. At Δφ =
    // 90 degrees the pair x = 0, y = -1 gives s = 1 and so θ = 90 degrees.
    const double s = (x * FK - y) / l;
    double theta = std::atan2(s, x);
    if (!std::isfinite(theta)) return 0;
    if (theta < 0) theta += 2 * kPi;
    // A tiny negative angle plus 2π can round to exactly 2π; this brings it back to 0 and keeps
    // the result below a full turn.
    if (theta >= 2 * kPi) theta -= 2 * kPi;
    return theta;
}

double TLissaguCalculator::GetPhaseGrad_forRefValues(double Ch3V, double Ch4V) const
{
    return GetPhaseRad_forRefValues(Ch3V, Ch4V) / kDeg;
}

// A quarter turn at a period of 2e-10 s gives 5e-11 s.
double TLissaguCalculator::GetDelay_forRefValues(double Ch3V, double Ch4V) const
{
    return GetPhaseRad_forRefValues(Ch3V, Ch4V) / (2 * kPi) * FRefPeriod;
}

// ---- characterizer -------------------------------------------------------------------------

TLissaguCharacterizer::TLissaguCharacterizer(uint32_t ArraySize)
    : FRefPairsSize(ArraySize), FRefPairs(ArraySize), FPartLimit(ArraySize)
{
}

// Only the count marks pairs as valid, so old ones may stay in the array when the size is kept.
// The levels in FAmpl and FOffset also survive a restart, while a part limit set earlier is lost.
void TLissaguCharacterizer::RestartWithSize(uint32_t NewSize)
{
    FLissazuCalculated = false;
    FLissaguCompleted = false;
    FRefPairsCount = 0;
    FLissaguError = kLissNotCalculated;
    if (NewSize != 0 && NewSize != FRefPairsSize) {
        FRefPairsSize = NewSize;
        FRefPairs.assign(NewSize, TReferPairSingle{0, 0});
    }
    FPartLimit = FRefPairsSize;
}

void TLissaguCharacterizer::SetPartLimit(uint32_t Value) { FPartLimit = std::min(Value, FRefPairsSize); }

// True says only that the collection is full, not that the fit succeeded; a pair arriving after
// that is dropped.
bool TLissaguCharacterizer::AddRefSignalsPoint_CalculateIfFull(double Ch3Val, double Ch4Val)
{
    if (FRefPairsCount >= FRefPairsSize) return true;
    FRefPairs[FRefPairsCount] = {float(Ch3Val), float(Ch4Val)};
    ++FRefPairsCount;
    if (FRefPairsCount >= FRefPairsSize) {
        CalculateIfManyPoints();
        return true;
    }
    return false;
}

bool TLissaguCharacterizer::AddRefSignals_DetectEndOfPart()
{
    if (FRefPairsCount >= FPartLimit) return true;
    // Signal indices count from 0, so 2 and 3 are channels 3 and 4.
    const TSignalObj& s3 = SignalObj(2);
    const TSignalObj& s4 = SignalObj(3);
    const int n = std::clamp(s3.KolPointsAbs(), 0, kMaxSignalPoints);
    const double* p3 = s3.Ptr();
    const double* p4 = s4.Ptr();
    const int n4 = int(s4.FReVAW.size());
    for (int i = 0; i < n && i < n4; ++i) {
        if (FRefPairsCount > FPartLimit || FRefPairsCount >= FRefPairsSize) break;
        // A pair needs both samples at the same index, so a gap in either channel skips the point.
        if (IsAbsentPoint(p3[i]) || IsAbsentPoint(p4[i])) continue;
        FRefPairs[FRefPairsCount] = {float(p3[i]), float(p4[i])};
        ++FRefPairsCount;
    }
    // Signed 64-bit arithmetic keeps a limit below 10 from wrapping around. A limit of 1000 is
    // complete from 991 pairs on.
    return int64_t(FRefPairsCount) > int64_t(FPartLimit) - 10;
}

bool TLissaguCharacterizer::EnoughForCalculation()
{
    // Allows the same 10 missing pairs as the part check. The test for a count above zero matters
    // for sizes up to 10, where the first condition holds even for an empty collection.
    if (int64_t(FRefPairsCount) >= int64_t(FRefPairsSize) - 10 && FRefPairsCount > 0) return true;
    KASSERT_FAIL(QStringLiteral("Пока мало точек"));
}

// Finds the top and bottom levels of one axis as means of its highest and lowest values, so a
// single noise spike hardly shifts them. Half their difference is the amplitude, their midpoint
// the offset.
void TLissaguCharacterizer::CalcAmplAndOffset(int k)
{
    double mn = 1e9, mx = -1e9;
    for (uint32_t i = 0; i < FRefPairsCount; ++i) {
        const double v = FRefPairs[i][size_t(k)];
        if (!(v > kAbsentPoint)) continue;
        mn = std::min(mn, v);
        mx = std::max(mx, v);
    }
    // One level only (or none): a reference without amplitude.
    if (!(mx > mn)) {
        // Amplitude 0 makes CalculateIfManyPoints report a missing reference and avoids dividing
        // by a zero span below.
        FAmpl[size_t(k)] = 0;
        FOffset[size_t(k)] = mx >= mn ? mn : 0;
        return;
    }
    std::array<uint32_t, 1001> bins{};
    const double span = mx - mn;
    for (uint32_t i = 0; i < FRefPairsCount; ++i) {
        const double v = FRefPairs[i][size_t(k)];
        if (!(v > kAbsentPoint)) continue;
        const int b = std::clamp(NearestInt((v - mn) * 1000 / span), 0, 1000);
        ++bins[size_t(b)];
    }
    // Each level averages 6 % of the capacity: 600 values for 10000 pairs.
    const int64_t N = NearestInt(double(FRefPairsSize) * 6 / 100);
    auto level = [&](bool upwards) {
        TStat st;
        int64_t taken = 0;
        for (int j = 0; j <= 1000 && taken < N; ++j) {
            const int b = upwards ? j : 1000 - j;
            if (bins[size_t(b)] == 0) continue;
            // The last bin is taken only in part so that exactly N values count. With 400 and 300
            // values in the first two bins and N = 600, it takes 400 and 200.
            const int64_t w = std::min<int64_t>(bins[size_t(b)], N - taken);
            st.AddItem(b, uint32_t(w));
            taken += w;
        }
        return st.M() * span / 1000 + mn;
    };
    const double low = level(true);
    const double high = level(false);
    FAmpl[size_t(k)] = (high - low) / 2;
    FOffset[size_t(k)] = (high + low) / 2;
}

// Measures the mean radius of the normalized figure near both diagonals. For a phase difference Δφ
// these radii are √2 cos(Δφ/2) and √2 sin(Δφ/2), so their ratio K gives Δφ = 2 atan(1/K). The
// caller must have ruled out tiny amplitudes, since both axes are divided by them. Returns error
// bits, 0 on success.
uint32_t TLissaguCharacterizer::FitEllipse()
{
    const double a3 = FAmpl[0], o3 = FOffset[0], a4 = FAmpl[1], o4 = FOffset[1];
    auto quadrant = [](double x, double y) {
        if (y > 0) return x > 0 ? 0 : 1;
        return x < 0 ? 2 : 3;
    };
    std::array<int64_t, 4> c{};
    for (uint32_t i = 0; i < FRefPairsCount; ++i) {
        const double x = (FRefPairs[i][0] - o3) / a3, y = (FRefPairs[i][1] - o4) / a4;
        ++c[size_t(quadrant(x, y))];
    }
    // An ellipse around the origin reaches all four quadrants; this also keeps the count ratios
    // below from dividing by zero.
    for (int64_t n : c)
        if (n == 0) return kLissBadFigure;
    const bool thinIII = double(c[0] + c[2]) / double(c[1] + c[3]) > 10;
    const bool thinIIIV = double(c[1] + c[3]) / double(c[0] + c[2]) > 10;
    // Half-width in degrees of the sector around each diagonal. A figure squeezed onto one
    // diagonal gets 0.5 along its long axis and 30 across it, where points are scarce.
    std::array<double, 4> angle{3, 3, 3, 3};
    std::array<int, 4> sign{0, 0, 0, 0};
    if (thinIII || thinIIIV) {
        const int s = thinIII ? -1 : 1;
        for (int q = 0; q < 4; ++q) {
            const bool dominant = thinIII ? (q == 0 || q == 2) : (q == 1 || q == 3);
            angle[size_t(q)] = dominant ? 0.5 : 30;
            sign[size_t(q)] = dominant ? 0 : s;
        }
    }
    std::array<double, 4> lo{}, hi{};
    for (int q = 0; q < 4; ++q) {
        // The sector becomes limits on |x| / |y|: 3 degrees gives about 0.900 to 1.111.
        lo[size_t(q)] = std::tan((45 - angle[size_t(q)]) * kDeg);
        hi[size_t(q)] = std::tan((45 + angle[size_t(q)]) * kDeg);
    }
    std::array<TStat, 4> st;
    int64_t sameSignFar = 0, otherSignFar = 0;
    for (uint32_t i = 0; i < FRefPairsCount; ++i) {
        const double x = (FRefPairs[i][0] - o3) / a3, y = (FRefPairs[i][1] - o4) / a4;
        if (!(std::fabs(y) > 1e-6)) continue;
        const double r = std::sqrt(x * x + y * y);
        // Radius 1.4 is almost the corner of the unit square at √2. A steady phase difference can
        // reach that far along one diagonal only, so far points on both mean the references are
        // not coherent.
        if (r > 1.4) {
            if ((x > 0 && y > 0) || (x < 0 && y < 0)) ++sameSignFar;
            else ++otherSignFar;
        }
        const int q = quadrant(x, y);
        const double ratio = std::fabs(x) / std::fabs(y);
        if (ratio > lo[size_t(q)] && ratio < hi[size_t(q)]) {
            const int s = sign[size_t(q)];
            // In the wide sectors the plain radius would include the long axis, so the point is
            // projected onto the short diagonal instead.
            st[size_t(q)].AddItem(s == 0 ? r : std::fabs(s * y + x) * std::sqrt(0.5));
        }
    }
    if (sameSignFar > 0 && otherSignFar > 0) return kLissNotCoherent;
    // Each quadrant needs 0.1 % of the pairs, and at least 3: 20 of 20000.
    const int64_t m = std::max<int64_t>(3, NearestInt(double(FRefPairsCount) / 1000));
    auto shortOf = [&](int q) { return st[size_t(q)].n() < m; };
    if (!shortOf(0) && !shortOf(1) && !shortOf(2) && !shortOf(3)) {
        auto rel = [&](int q) { return st[size_t(q)].M() != 0 ? st[size_t(q)].D() / st[size_t(q)].M() : 0.0; };
        FS_N_I_III_rms = (rel(0) + rel(2)) / 2;
        FS_N_II_IV_rms = (rel(1) + rel(3)) / 2;
        const double den = st[1].M() + st[3].M();
        FK = den < 1e-6 ? 1e6 : (st[0].M() + st[2].M()) / den;
        // Mean radii of 1.307 and 0.541 give K = 2.414 and 45 degrees. The result lies between 0
        // and 180, as the figure looks the same for Δφ and -Δφ.
        FDeltaPhaseGrad = FK <= 1e-6 ? 90 : 2 * std::atan(1 / FK) / kDeg;
        return 0;
    }
    // Some quadrant has too few points near the diagonals: a figure squeezed
    // onto one diagonal (references in phase or in opposition) is still usable.
    double grad = 90;
    const int64_t v = NearestInt(double(FRefPairsCount) / 50);
    auto wide = [&](int q) { return st[size_t(q)].n() > v && st[size_t(q)].M() + st[size_t(q)].D() > 1; };
    if (shortOf(0) || shortOf(2)) {
        if (wide(1) && wide(3)) grad = 180;
    } else if (wide(0) && wide(2)) {
        // With 2 degrees instead of 0 the tangent below stays above zero and K is finite, about
        // 57.
        grad = 2;
    }
    FDeltaPhaseGrad = grad;
    FK = 1 / std::tan(grad * kDeg / 2);
    FS_N_I_III_rms = FS_N_II_IV_rms = 0;
    // A phase left at 90 here means that neither diagonal case was met.
    return grad > 170 || grad < 10 ? 0 : kLissBadFigure;
}

void TLissaguCharacterizer::CalculateIfManyPoints()
{
    if (FLissazuCalculated) return;
    FLissaguError = 0;
    if (!EnoughForCalculation()) return;
    CalcAmplAndOffset(0);
    CalcAmplAndOffset(1);
    uint32_t error = 0;
    // Below 15 mV a reference counts as missing. The bits add up, so 3 means both, and the ellipse
    // is not tried.
    if (FAmpl[0] < 0.015) error += kLissNoRefCh3;
    if (FAmpl[1] < 0.015) error += kLissNoRefCh4;
    if (error) {
        FLissaguError = error;
        return;
    }
    FLissaguError = FitEllipse();
    FLissazuCalculated = FLissaguError == 0;
}

void TLissaguCharacterizer::CalculateCompletenessIfManyPoints(const TReferPair& RefAmpls, double FFreq)
{
    if (FLissazuCalculated) return;
    FLissaguError = 0;
    if (!EnoughForCalculation()) return;
    CalcAmplAndOffset(0);
    CalcAmplAndOffset(1);
    // Weaker references than found before: the figure is not complete (no error).
    if (0.8 * RefAmpls[0] > FAmpl[0] || 0.8 * RefAmpls[1] > FAmpl[1]) {
        FLissaguError = 0;
        FLissaguCompleted = false;
        return;
    }
    std::array<int64_t, 361> bins{};
    for (uint32_t i = 0; i < FRefPairsCount; ++i) {
        const double x = (FRefPairs[i][0] - FOffset[0]) / FAmpl[0];
        const double y = (FRefPairs[i][1] - FOffset[1]) / FAmpl[1];
        if (!(std::fabs(y) > 1e-6)) continue;
        const int deg = std::clamp(NearestInt(std::atan2(y, x) / kDeg), -180, 180);
        ++bins[size_t(deg + 180)];
    }
    // -180 and 180 degrees are the same direction, so their two bins are merged before the
    // emptiest one is sought.
    bins[0] += bins[360];
    int64_t smallest = bins[0];
    for (int b = 0; b < 360; ++b) smallest = std::min(smallest, bins[size_t(b)]);
    // Every one-degree step must hold at least one pair, or at least 6 from 4 GHz up.
    FLissaguCompleted = FFreq >= 4e9 ? smallest > 5 : smallest > 0;
    FLissaguError = 0;
    FLissazuCalculated = true;
}

double TLissaguCharacterizer::GetAmpl(int Ch) const
{
    if (Ch != 2 && Ch != 3) throw ERangeError();
    return FLissazuCalculated ? FAmpl[size_t(Ch - 2)] : kLissNoResult;
}

double TLissaguCharacterizer::GetOffset(int Ch) const
{
    if (Ch != 2 && Ch != 3) throw ERangeError();
    return FLissazuCalculated ? FOffset[size_t(Ch - 2)] : kLissNoResult;
}

double TLissaguCharacterizer::GetCoeff_K() const { return FLissazuCalculated ? FK : kLissNoResult; }
double TLissaguCharacterizer::GetDeltaPhaseGrad() const { return FLissazuCalculated ? FDeltaPhaseGrad : kLissNoResult; }

double TLissaguCharacterizer::GetMaxNoiseRms() const
{
    return FLissazuCalculated ? std::max(FS_N_I_III_rms, FS_N_II_IV_rms) : kLissNoResult;
}

double TLissaguCharacterizer::GetAcqProgress_0_1() const
{
    // A size of 0 counts as fully collected, which avoids a division by zero.
    return FRefPairsSize ? double(FRefPairsCount) / FRefPairsSize : 1.0;
}

int TLissaguCharacterizer::GetPercentOfFill() const
{
    return FRefPairsSize ? NearestInt(double(FRefPairsCount) * 100 / FRefPairsSize) : 100;
}
