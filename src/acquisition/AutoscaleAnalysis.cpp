/*
 * Turns waveforms into top and base levels, pulse width, bit period and trigger delay correction.
 * Screen rows are counted in a vertical histogram, and the crowded rows near its two extremes give
 * top and base. Given such a pair of levels, the points are marked high, low, between or absent,
 * and these marks feed the pseudo-random test and the pulse width. A top and base also place the
 * voltage bands for crossing histograms of 500 time bins, which yield the bit period and, with
 * that period, the delay. Reading a crossing histogram smooths its main bins in place, so
 * accumulation has to come first.
 */
#include "acquisition/AutoscaleAnalysis.h"

#include <algorithm>
#include <cmath>

#include "common/Rounding.h"
#include "waveforms/ScreenQuanta.h"
#include "waveforms/SignalObj.h"
#include "waveforms/Smoothing.h"

namespace {

constexpr double kAbsentThreshold = -3.4e38;
constexpr uint8_t kHigh = 1, kLow = 255, kBetween = 0, kAbsentMark = 201;

// The negated comparison makes NaN count as absent too, since any comparison with NaN is false;
// the second test catches infinities.
bool Absent(double v) { return !(v > kAbsentThreshold) || !std::isfinite(v); }

} // namespace

// ============================================================================
// Vertical histogram
// ============================================================================

static_assert(TAutoVertHist::kLowIndex == kVertScreenLowRow && TAutoVertHist::kHighIndex == kVertScreenHighRow);

void TAutoVertHist::Clear()
{
    FCounts.fill(0);
    FHits = 0;
}

// Counts add up over successive calls, which lets several acquisitions share one histogram. A
// signal without points returns false and leaves the counts as they were.
bool TAutoVertHist::AddSignal(const TSignalObj& s)
{
    if (std::min<int>(s.KolPointsAbs(), int(s.FReVAW.size())) <= 0) return false;
    const double high = s.GetVoltOf_Y_MarkerZoom(kYQuantaPerScreen), low = s.GetVoltOf_Y_MarkerZoom(0);
    // Rows mean volts only for one screen range, so counts taken at another scale or offset are
    // dropped before the new range is stored.
    if (high != FHighScreenVal || low != FLowScreenVal) {
        Clear();
        FHighScreenVal = high;
        FLowScreenVal = low;
    }
    ForEachOnScreenVertRow(s, [this](int row) {
        ++FCounts[size_t(row)];
        ++FHits;
    });
    return true;
}

double TAutoVertHist::QuantToAbs(double q) const { return VertScreenQuantToAbs(FLowScreenVal, FHighScreenVal, q); }

double TAutoVertHist::AbsToQuant(double v) const { return VertScreenAbsToQuant(FLowScreenVal, FHighScreenVal, v); }

double TAutoVertHist::GetMax_Abs() const
{
    for (int q = kHighIndex; q >= kLowIndex; --q)
        if (FCounts[size_t(q)]) return QuantToAbs(q);
    return kAbsentPoint;
}

double TAutoVertHist::GetMin_Abs() const
{
    for (int q = kLowIndex; q <= kHighIndex; ++q)
        if (FCounts[size_t(q)]) return QuantToAbs(q);
    return kAbsentPoint;
}

double TAutoVertHist::GetMiddle_Abs() const
{
    const double mx = GetMax_Abs(), mn = GetMin_Abs();
    // Testing the maximum is enough: both extremes are absent together, exactly when no row has a
    // hit.
    return IsAbsentPoint(mx) ? kAbsentPoint : (mx + mn) / 2;
}

// The limits may come in either order. They are clamped to the valid rows and rounded, and both
// end rows belong to the window, so the sums below can index without checks.
void TAutoVertHist::SetWindowAbs(double lo, double hi)
{
    double a = AbsToQuant(lo), b = AbsToQuant(hi);
    if (a > b) std::swap(a, b);
    a = std::clamp(a, double(kLowIndex), double(kHighIndex));
    b = std::clamp(b, double(kLowIndex), double(kHighIndex));
    FWinLo = NearestInt(a);
    FWinHi = NearestInt(b);
}

int64_t TAutoVertHist::GetWindHits() const
{
    int64_t n = 0;
    for (int q = FWinLo; q <= FWinHi; ++q) n += FCounts[size_t(q)];
    return n;
}

double TAutoVertHist::GetWindMean_Abs() const
{
    double sum = 0;
    int64_t n = 0;
    for (int q = FWinLo; q <= FWinHi; ++q) {
        sum += double(q) * double(FCounts[size_t(q)]);
        n += FCounts[size_t(q)];
    }
    return n > 0 ? QuantToAbs(sum / double(n)) : kAbsentPoint;
}

// Top and base start as the plain extremes and are refined to the mean of the crowded rows near
// each end. With requirePlausible false the refinement happens even for an implausible relation,
// but the result is still false. The function leaves its last window set in the histogram.
bool FindTopAndBase(TAutoVertHist& h, bool requirePlausible, double& relation, double& base, double& top)
{
    const double mx = h.GetMax_Abs(), mn = h.GetMin_Abs();
    top = mx;
    base = mn;
    // An empty histogram also ends here, as both extremes are then the same absent value; relation
    // is not written on this path.
    if (mx - mn <= 0.01) return false;
    h.SetWindowAbs(0.7 * mx + 0.3 * mn, mx);
    const double U = double(h.GetWindHits());
    h.SetWindowAbs(mn, 0.3 * mx + 0.7 * mn);
    const double L = double(h.GetWindHits());
    // Ratio of hits in the upper 30% of the span to those in the lower 30%; a narrow positive
    // pulse gives a small value. An empty lower part gets 1e9, which fails the range test.
    relation = L > 0 ? U / L : 1e9;
    const bool ok = relation > 2e-5 && relation < 5e4;
    if (ok || !requirePlausible) {
        // The window grows downwards from the maximum until it holds over 40% of the upper hits.
        // With extremes 0 and 1 V it starts at 0.95 to 1 V and ends at 0.75 to 1 V at the latest,
        // so a few overshoot points do not set the top alone.
        for (int A : {95, 90, 85, 80, 75}) {
            h.SetWindowAbs((A * mx + (100 - A) * mn) / 100, mx);
            if (double(h.GetWindHits()) > 0.4 * U) break;
        }
        top = h.GetWindMean_Abs();
        for (int B : {5, 10, 15, 20, 25}) {
            h.SetWindowAbs(mn, (B * mx + (100 - B) * mn) / 100);
            if (double(h.GetWindHits()) > 0.4 * L) break;
        }
        base = h.GetWindMean_Abs();
    }
    return ok;
}

// ============================================================================
// Classification
// ============================================================================

namespace {

// A fragment runs from the first mark of one level to the first mark of the other, so between and
// absent points extend the current one. The last fragment is never closed, because the record's
// end cuts it.
void CollectFragments(TClassification& c)
{
    c.HighFragments.clear();
    c.LowFragments.clear();
    int kind = 0;  // 0 none, 1 high, 2 low
    int start = 0;
    bool firstDropped = false;
    auto close = [&](int end) {
        const int length = end - start;
        if (length < 100) return;
        // The first fragment long enough to count is dropped, as the record's start may have cut
        // it. Lengths 150, 60, 300 and 400 leave 300 and 400: 150 is dropped here and 60 is too
        // short.
        if (!firstDropped) {
            firstDropped = true;
            return;
        }
        (kind == 1 ? c.HighFragments : c.LowFragments).push_back(length);
    };
    for (int i = 0; i < int(c.Marks.size()); ++i) {
        const uint8_t m = c.Marks[size_t(i)];
        if (m == kHigh && kind != 1) {
            // Closing must come before kind and start change, because the lambda reads both to
            // measure and file the old fragment.
            if (kind == 2) close(i);
            kind = 1;
            start = i;
        } else if (m == kLow && kind != 2) {
            if (kind == 1) close(i);
            kind = 2;
            start = i;
        }
    }
    for (auto* list : {&c.HighFragments, &c.LowFragments}) {
        std::sort(list->begin(), list->end(), std::greater<int>());
        if (list->size() > 20) list->resize(20);
    }
}

} // namespace

// The thresholds lie at 75% and 25% of the span, and an edge counts only when the opposite level
// was the last one reached. With levels 0 and 1 V the values 0.1, 0.5, 0.4, 0.9 make one rising
// edge, so noise around the middle adds none.
void ClassifyPoints(const TSignalObj& s, double top, double bot, TClassification& c)
{
    const double H = 0.75 * top + 0.25 * bot, W = 0.25 * top + 0.75 * bot;
    c.N = std::clamp(s.KolPointsAbs(), 0, 250001);
    c.Marks.assign(size_t(c.N), kBetween);
    c.S = c.U = c.Falling = 0;
    const double* p = s.Ptr();
    int last = 0;  // 0 none, 1 high, 2 low
    for (int i = 0; i < c.N; ++i) {
        const double v = p[i];
        if (Absent(v)) {
            c.Marks[size_t(i)] = kAbsentMark;
            continue;
        }
        ++c.S;
        if (v > H) {
            c.Marks[size_t(i)] = kHigh;
            if (last == 2) ++c.U;
            last = 1;
        } else if (v < W) {
            c.Marks[size_t(i)] = kLow;
            if (last == 1) ++c.Falling;
            last = 2;
        }
    }
    CollectFragments(c);
}

bool IsPseudoRandom(const TClassification& c)
{
    for (const auto* list : {&c.HighFragments, &c.LowFragments}) {
        // The deviation divides by n - 1, so a single fragment cannot be judged.
        if (list->size() < 2) continue;
        double sum = 0, sum2 = 0;
        for (int v : *list) {
            sum += v;
            sum2 += double(v) * v;
        }
        const double n = double(list->size());
        const double mean = sum / n;
        const double dev = std::sqrt(std::max(0.0, (sum2 - n * mean * mean) / (n - 1)));
        // Even lengths suggest a regular signal. Lengths 490, 500 and 510 deviate by 10, below 500
        // / 7; lengths 1000 and 2000 deviate by about 707, above 1500 / 7, and count as random.
        if (dev > mean / 7) return true;
    }
    return false;
}

// Measures a pulse or a whole burst: gaps shorter than 1000 points, counted from their first
// opposite mark, stay inside it. With low marks at 0 to 1999, high at 2000 to 2499 and low for the
// remaining 2500 points, the width is 500 points times the step per point.
double MeasurePulseWidth(const TSignalObj& s, const TClassification& c, bool negative)
{
    const uint8_t P = negative ? kLow : kHigh, O = negative ? kHigh : kLow;
    const int N = int(c.Marks.size());
    int start = -1;
    int firstO = -1;
    for (int i = 0; i < N; ++i) {
        const uint8_t m = c.Marks[size_t(i)];
        if (m == O && firstO < 0) firstO = i;
        if (m == P) {
            if (firstO >= 0 && i - firstO >= 1000) {
                start = i;
                break;
            }
            firstO = -1;
        }
    }
    // Without a long enough gap before any pulse, measuring starts at the record's middle.
    if (start < 0) start = (N - 1) / 2;
    int end = -1;
    int candidate = -1;
    for (int j = start + 1; j < N; ++j) {
        const uint8_t m = c.Marks[size_t(j)];
        if (m == O && candidate < 0) candidate = j;
        if (m == P && candidate >= 0) {
            if (j - candidate >= 1000) {
                end = candidate - 1;
                break;
            }
            candidate = -1;
        }
    }
    // A gap still open at the record's end has no following pulse to confirm it, so its length is
    // checked here.
    if (end < 0 && candidate >= 0 && (N - 1) - candidate >= 1000) end = candidate - 1;
    if (end < 0) end = N - 2;
    return double(end - start + 1) * s.ArgNaTchkMain();
}

// ============================================================================
// Crossing histograms
// ============================================================================

void CrossingBand(TKindMV kind, double top, double bot, bool middle, double& lo, double& hi)
{
    const double span = top - bot;
    if (middle || kind == kmvNRZ) {
        lo = bot + 0.4 * span;
        hi = bot + 0.6 * span;
    } else if (kind == kmvRZPos) {
        lo = bot + 0.8 * span;
        hi = bot + 1.2 * span;
    } else {
        lo = bot - 0.2 * span;
        hi = bot + 0.2 * span;
    }
}

void AccumulateCrossingHistogram(const TSignalObj& s, TKindMV kind, double top, double bot, bool withMiddle,
                                 TCrossingHists& h)
{
    const int N = std::max(0, s.KolPointsAbs());
    // Points per bin, chosen so that the last point falls into bin 499; 10001 points give about
    // 20.04. It is overwritten on each call while the counts add up, so accumulated records should
    // have equal length.
    h.KUkorD = N > 1 ? double(N - 1) / 499.0 : 1.0;
    double lo, hi, mlo, mhi;
    CrossingBand(kind, top, bot, false, lo, hi);
    CrossingBand(kind, top, bot, true, mlo, mhi);
    const double* p = s.Ptr();
    for (int i = 0; i < N; ++i) {
        const double v = p[i];
        if (Absent(v)) continue;
        const int bin = std::clamp(NearestInt(i / h.KUkorD), 0, 499);
        if (v > lo && v < hi) ++h.Main[size_t(bin)];
        if (withMiddle && kind != kmvNRZ && v > mlo && v < mhi) ++h.MidRz[size_t(bin)];
    }
}

namespace {

int32_t SmoothAndThreshold(std::array<int32_t, 500>& a, int window)
{
    int w = std::max(window, 3);
    if (w % 2 == 0) ++w;
    SmoothIntArray(a.data(), 499, uint8_t(std::min(w, 255)), 0);
    double sum = 0;
    for (int32_t v : a) sum += v;
    // The threshold is 40% of the mean bin count.
    return NearestInt(sum / 500.0 / 2.5);
}

} // namespace

double BitPeriodFromCrossings(TKindMV kind, TCrossingHists& h, double timePerPoint)
{
    // Expected bins per bit, used to sort peak distances and as the answer when no distance fits.
    const int P = kind == kmvNRZ ? 25 : 50;
    const int G = NearestInt(P / 5.0);
    const int32_t threshold = SmoothAndThreshold(h.Main, G / 2 + 1);
    std::vector<int> starts;
    int off = G;
    for (int b = 0; b < 500 && starts.size() < 250; ++b) {
        if (h.Main[size_t(b)] > threshold) {
            // A new peak needs at least G quiet bins before it, so a brief dip does not split one;
            // off starts at G so that a peak in bin 0 counts.
            if (off >= G) starts.push_back(b);
            off = 0;
        } else {
            ++off;
        }
    }
    auto classOf = [&](int d) {
        if (d > 0.7 * P && d < 1.3 * P) return 1;
        if (d > 1.4 * P && d < 2.6 * P) return 2;
        return 0;
    };
    int bestCount = 0, bestSpan = 0;
    const int n = int(starts.size());
    int i = 1;
    // The distance to the last peak is not counted: that peak may be cut by the record's end.
    while (i < n - 1) {
        if (classOf(starts[size_t(i)] - starts[size_t(i - 1)]) == 0) {
            ++i;
            continue;
        }
        const int first = i - 1;
        int count = 0;
        while (i < n - 1) {
            const int k = classOf(starts[size_t(i)] - starts[size_t(i - 1)]);
            if (k == 0) break;
            count += k;
            ++i;
        }
        // The chain covering the most bits wins, which spreads the error of its end peaks. For
        // NRZ, starts 10, 35, 60, 110, 200, 225 give distances of 1, 1 and 2 bits, then 90 breaks
        // the chain: 100 bins over 4 bits make 25 per bit.
        const int span = starts[size_t(i - 1)] - starts[size_t(first)];
        if (count > bestCount) {
            bestCount = count;
            bestSpan = span;
        }
    }
    const double binsPerBit = bestCount > 0 ? double(bestSpan) / bestCount : double(P);
    return binsPerBit * h.KUkorD * timePerPoint;
}

double TrigDelayCorrection(TKindMV kind, TCrossingHists& h, double bitPeriod)
{
    const int32_t threshold = SmoothAndThreshold(h.Main, 26);
    struct TGap {
        int Start, End;
    };
    std::vector<TGap> gaps;
    int runStart = -1;
    // The extra step at 500 counts as busy, which closes a quiet run reaching the last bin.
    for (int b = 0; b <= 500 && gaps.size() < 4; ++b) {
        const bool off = b < 500 && h.Main[size_t(b)] <= threshold;
        if (off) {
            if (runStart < 0) runStart = b;
        } else if (runStart >= 0) {
            if (b - runStart >= 50) gaps.push_back({runStart, b - 1});
            runStart = -1;
        }
    }
    if (gaps.empty()) return 0;
    const bool rz = kind != kmvNRZ;
    const int target0 = rz ? 175 : 250;
    size_t chosen = 0;
    int best = 1 << 30;
    for (size_t g = 0; g < gaps.size(); ++g) {
        // The gap with an edge nearest the target bin is chosen; on a tie the earlier one stays.
        const int d = std::min(std::abs(gaps[g].Start - target0), std::abs(gaps[g].End - target0));
        if (d < best) {
            best = d;
            chosen = g;
        }
    }
    auto weightedMean = [](const std::array<int32_t, 500>& a, int from, int to) {
        double sum = 0, w = 0;
        for (int b = std::max(0, from); b <= std::min(499, to); ++b) {
            sum += double(b) * a[size_t(b)];
            w += a[size_t(b)];
        }
        return w > 0 ? sum / w : (from + to) / 2.0;
    };
    const TGap& g = gaps[chosen];
    double mean;
    if (rz) {
        const int centre = (g.Start + g.End) / 2;
        mean = weightedMean(h.MidRz, centre, std::min(centre + 150, 499));
    } else if (gaps.size() == 1) {
        // A single gap leaves crossings on its two sides only, and the longer side is averaged.
        const int after = 499 - g.End, before = g.Start;
        mean = after < before ? weightedMean(h.Main, 0, g.Start) : weightedMean(h.Main, g.End, 499);
    } else if (chosen + 1 < gaps.size()) {
        mean = weightedMean(h.Main, g.End, gaps[chosen + 1].Start);
    } else {
        mean = weightedMean(h.Main, gaps[chosen - 1].End, g.Start);
    }
    const double pos = mean + 0.5;
    // The crossing is to sit at bin 100 or 400, whichever is nearer, and those 300 bins are taken
    // as one bit period. A position of 310 with a 1 ns bit gives -(400 - 310) / 300, or -0.3 ns.
    const double target = pos > 250 ? 400 : 100;
    return -(target - pos) * bitPeriod / 300.0;
}
