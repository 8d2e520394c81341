#include "acquisition/LowJitterFreeRun.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "acquisition/AcqTraceSink.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/Lissajous.h"
#include "acquisition/LowJitterReference.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/RunState.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/WordDecoder.h"
#include "common/NumericHelpers.h"
#include "common/Statistics.h"
#include "instrument/CalibrationState.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"

namespace {

std::array<TLowJitterFreeRunChecker, 4> gCheckers{TLowJitterFreeRunChecker(0), TLowJitterFreeRunChecker(1),
                                                  TLowJitterFreeRunChecker(2), TLowJitterFreeRunChecker(3)};
TLowJitterWindow gWindow;
double gPhaseZero = 0;

bool InMask(uint8_t mask, int c) { return (mask & (1u << c)) != 0; }

// -100 marks "no such placed point" in the neighbour search of the gap filling.
constexpr int32_t kNone = -100;

} // namespace

// ---- fill checker --------------------------------------------------------------------------

void TLowJitterFreeRunChecker::StartNewAcq(int32_t aPointsCount)
{
    FStartTimeMs = MonotonicMs();
    FPointsCount = std::max<int32_t>(0, aPointsCount);
    // Sized from the record: a record longer than any fixed bit set is still tracked whole.
    FBitArray.assign(size_t(FPointsCount) / 32 + 1, 0u);
    FFilledPointsCount = 0;
}

bool TLowJitterFreeRunChecker::AcqReachedSpecifiedFillPerscents(double Perc) const
{
    Perc = std::clamp(Perc, 0.0, 100.0);
    return double(FFilledPointsCount) >= double(FPointsCount) * Perc / 100;
}

bool TLowJitterFreeRunChecker::IsPlaced(int32_t Point) const
{
    if (Point < 0 || Point >= FPointsCount) return true;
    return (FBitArray[size_t(Point) / 32] & (1u << (Point % 32))) != 0;
}

bool TLowJitterFreeRunChecker::CheckAndAddPointsNo(int32_t Point)
{
    if (Point < 0 || Point >= FPointsCount) return true;
    uint32_t& word = FBitArray[size_t(Point) / 32];
    const uint32_t bit = 1u << (Point % 32);
    if (word & bit) return true;
    word |= bit;
    ++FFilledPointsCount;
    return false;
}

bool TLowJitterFreeRunChecker::FinishTheSignal()
{
    if (MonotonicMs() - FStartTimeMs < 1000) return false;
    FillGapsByInterpolation();
    return true;
}

void TLowJitterFreeRunChecker::FillGapsByInterpolation()
{
    // The placed points before the filling: a filled gap is no neighbour of the next gap.
    std::vector<int32_t> placed;
    placed.reserve(size_t(FFilledPointsCount));
    for (int32_t i = 0; i < FPointsCount; ++i)
        if (IsPlaced(i)) placed.push_back(i);
    const TSignalObj& s = SignalObj(FCh);
    auto value = [&](int32_t i) { return s.GetReAbs(i); };
    size_t next = 0;  // first placed index above i
    for (int32_t i = 0; i < FPointsCount; ++i) {
        while (next < placed.size() && placed[next] <= i) ++next;
        if (IsPlaced(i)) continue;
        const int32_t prev1 = next >= 1 ? placed[next - 1] : kNone;
        const int32_t prev2 = next >= 2 ? placed[next - 2] : kNone;
        const int32_t next1 = next < placed.size() ? placed[next] : kNone;
        const int32_t next2 = next + 1 < placed.size() ? placed[next + 1] : kNone;
        // The outer neighbours lose a tie against the inner ones.
        struct TCand {
            int32_t Index;
            double Pos;
        };
        TCand cand[4];
        int n = 0;
        if (prev2 != kNone) cand[n++] = {prev2, prev2 - 0.1};
        if (prev1 != kNone) cand[n++] = {prev1, double(prev1)};
        if (next1 != kNone) cand[n++] = {next1, double(next1)};
        if (next2 != kNone) cand[n++] = {next2, next2 + 0.1};
        if (n == 0) break;  // nothing was placed at all
        auto nearest = [&](int skip) {
            int best = -1;
            double bestDist = 0;
            for (int k = 0; k < n; ++k) {
                if (k == skip) continue;
                const double d = std::fabs(cand[k].Pos - i);
                if (best < 0 || d < bestDist - 1e-6) {
                    best = k;
                    bestDist = d;
                }
            }
            return best;
        };
        const int a = nearest(-1);
        const int b = n > 1 ? nearest(a) : a;
        const int32_t ia = cand[a].Index, ib = cand[b].Index;
        const double v = InterpolateLinear(ia, value(ia), ib, value(ib), i);
        StoreAcquiredPoint(FCh, i, true, v);
    }
    std::fill(FBitArray.begin(), FBitArray.end(), ~0u);
    FFilledPointsCount = FPointsCount;
}

TLowJitterFreeRunChecker& LowJitterChecker(int channel) { return gCheckers[size_t(std::clamp(channel, 0, 3))]; }

// ---- window ------------------------------------------------------------------------------------

const TLowJitterWindow& LowJitterWindow() { return gWindow; }

void RestartLowJitterAcquisition()
{
    const int32_t L = GetTBRecLen();
    const double R = GetTimePerPoint();
    const double P = GetTrigPosPercent();
    const double T = 1.0 / GetLowJitterRefFrequency();
    TLowJitterWindow& w = gWindow;
    w.Start = -(L * R) * P / 100;
    const double E = w.Start + L * R;
    w.TimePerPoint = R;
    w.LastIndex = L - 1;
    w.Period = T;
    double largest = -1e12, smallest = 1e12;
    for (int c = 0; c < 4; ++c) {
        w.Offset[c] = 0;
        if (!InMask(AcqChannelMask, c)) continue;
        // Channels 1 and 2 carry their deskew and the calibration's zero
        // time; the reference channels none.
        w.Offset[c] = c < 2 ? GetChannelDeskew(c) + GetChannelZeroTime(c) : 0.0;
        largest = std::max(largest, w.Offset[c]);
        smallest = std::min(smallest, w.Offset[c]);
        gCheckers[size_t(c)].StartNewAcq(L);
    }
    if (largest < smallest) {
        w.FirstPeriod = 0;
        w.LastPeriod = -1;
        return;
    }
    w.FirstPeriod = int32_t(std::floor((w.Start - largest) / T));
    w.LastPeriod = int32_t(std::floor((E - smallest) / T));
}

bool AllLowJitterCheckersFull()
{
    for (int c = 0; c <= std::min(GetLastChannelIndex(), 3); ++c)
        if (InMask(AcqChannelMask, c) && !gCheckers[size_t(c)].AcqIsFull()) return false;
    return true;
}

// ---- placements ------------------------------------------------------------------------------------

void PlaceLowJitterFreeRunPoints(uint32_t n, uint8_t mask)
{
    const TLowJitterWindow& w = gWindow;
    TLissaguCalculator& calc = LissajousCalculator();
    TAcqTraceSink* sink = AcqTraceSink();
    bool complete[4] = {true, true, true, true};
    for (int c = 0; c < 4; ++c)
        if (InMask(mask, c)) complete[c] = gCheckers[size_t(c)].AcqIsFull();
    auto allComplete = [&] { return complete[0] && complete[1] && complete[2] && complete[3]; };
    const bool refs = InMask(mask, 2) && InMask(mask, 3);
    for (uint32_t s = 0; s < n && !allComplete(); ++s) {
        double volts[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c) {
            if (!InMask(mask, c)) continue;
            if (sink) sink->ContinueNewPartOfRandomSignal(c);
            TInputSignalBuff* b = InputBuffer(c);
            if (!b || b->GetUnreadPointsCount() == 0) return;
            volts[c] = ChannelCodeToVolts(c, b->GetNextChPoint());
        }
        // Without both references there is no phase to place by.
        if (!refs) continue;
        if (TLissaguCharacterizer* ch = GlobalLissajousCharacterizer())
            ch->AddRefSignalsPoint_CalculateIfFull(volts[2], volts[3]);
        const double d = calc.GetDelay_forRefValues(volts[2], volts[3]);
        for (int c = 0; c < 4; ++c) {
            if (!InMask(mask, c)) continue;
            TLowJitterFreeRunChecker& chk = gCheckers[size_t(c)];
            for (int32_t k = w.FirstPeriod; k <= w.LastPeriod; ++k) {
                const double t = k * w.Period + d + w.Offset[c];
                const double index = std::nearbyint((t - w.Start) / w.TimePerPoint);
                if (!(index >= 0 && index <= w.LastIndex)) continue;
                if (!chk.CheckAndAddPointsNo(int32_t(index))) StoreAcquiredPoint(c, int32_t(index), true, volts[c]);
            }
            if (!complete[c]) {
                if (chk.AcqIsFull()) complete[c] = true;
                else if (chk.AcqReachedSpecifiedFillPerscents(99) && chk.FinishTheSignal()) complete[c] = true;
            }
        }
    }
}

void PlaceLowJitterTriggeredPoints(uint32_t n, uint8_t mask)
{
    bool any = false;
    for (int c = 0; c < 4; ++c)
        if (InMask(mask, c) && !IsChannelSkipped(c)) any = true;
    if (!any || !InMask(mask, 2) || !InMask(mask, 3)) return;
    const TSignalObj& s3 = SignalObj(2);
    const int32_t P = s3.KolPointsAbs();
    const double T = 1.0 / GetLowJitterRefFrequency();
    const TLissaguCalculator& calc = LissajousCalculator();
    TInputSignalBuff* b3 = InputBuffer(2);
    if (!b3) return;
    const int64_t skip = s3.PointsBeforeLeft();
    const bool random = IsRandomSampling();
    const bool fast = IsFastRandomModeActive();
    const int32_t k = PlacementInterleaveFactor();
    for (uint32_t s = 0; s < n; ++s) {
        const int64_t j = b3->GetIndOfFirstUnreadPoint();
        double volts[4] = {0, 0, 0, 0};
        bool read[4] = {};
        for (int c = 0; c < 4; ++c) {
            if (!InMask(mask, c) || IsChannelSkipped(c)) continue;
            TInputSignalBuff* b = InputBuffer(c);
            if (!b || b->GetUnreadPointsCount() == 0) return;
            volts[c] = ChannelCodeToVolts(c, b->GetNextChPoint());
            read[c] = true;
        }
        if (j < skip || !read[2] || !read[3]) continue;
        double p = double(j - skip);
        if (random) p = AcqSeriesOffset[2] + p * k;
        const double d = s3.GetMainTimeOf_PointOfSignal(p);
        double time = calc.GetDelay_forRefValues(volts[2], volts[3]) - LowJitterPhaseZero();
        // Whole periods bring the reference time next to the trigger-based time.
        time += T * std::floor((d + T / 2 - time) / T);
        const double q = std::nearbyint(s3.GetPointOfSignal_for_MainTime(time));
        if (!(q >= 0 && q < P)) continue;
        for (int c = 0; c < 4; ++c) {
            if (!read[c]) continue;
            if (fast && FastRandomChecker(c).CheckAndAddSeriesNo(int32_t(q))) continue;
            StoreAcquiredPoint(c, int32_t(q), true, volts[c]);
        }
    }
}

// ---- phase zero ------------------------------------------------------------------------------------

double LowJitterPhaseZero() { return gPhaseZero; }
void SetLowJitterPhaseZero(double seconds) { gPhaseZero = seconds; }

std::vector<double> PhaseZeroTableOfAcquisition(double T)
{
    std::vector<double> table(kPhaseZeroPoints, kPhaseZeroEmpty);
    const TSignalObj& s3 = SignalObj(2);
    const TSignalObj& s4 = SignalObj(3);
    const TLissaguCalculator& calc = LissajousCalculator();
    // Points beyond the table (a longer record than the measurement set) take no part.
    const int n = std::min({s3.KolPointsAbs(), s4.KolPointsAbs(), kPhaseZeroPoints});
    for (int i = 0; i < n; ++i) {
        const double a = s3.GetReAbs(i), b = s4.GetReAbs(i);
        if (a < -1000 || b < -1000) continue;
        const double d = calc.GetDelay_forRefValues(a, b);
        const double t = s3.GetMainTimeOf_PointOfSignal(i);
        table[size_t(i)] = (d - t) / T;
    }
    return table;
}

double PhaseZeroPeriodsOfTable(const std::vector<double>& table)
{
    const int n = int(table.size());
    auto at = [&](int i) { return i >= 0 && i < n ? table[size_t(i)] : kPhaseZeroEmpty; };
    auto empty = [](double v) { return v == kPhaseZeroEmpty; };
    TStat centre;
    auto offer = [&](double v) {
        if (empty(v)) return;
        if (centre.n() == 0 || std::fabs(v - centre.M()) <= 0.15) centre.AddItem(v);
    };
    offer(at(500));
    for (int k = 0; k < 500; ++k) {
        offer(at(500 - k));
        offer(at(500 + k));
    }
    const double m = centre.M();
    TStat mean;
    for (int i = 0; i < n; ++i) {
        const double v = table[size_t(i)];
        if (empty(v)) continue;
        mean.AddItem(v - std::nearbyint(v - m));
    }
    return mean.M();
}
