#include "masks_eye_jitter/JitterAnalysis.h"

#include <algorithm>
#include <cmath>

#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "framework/LanguageStrings.h"
#include "platform/Errors.h"

namespace {

constexpr double kAbsent = -3.4028234663852886e38;
const char* const kBitMapError = "Ошибка определения Bit-Map";

int Bit(const uint8_t* bits, int L, int i) { return bits[size_t(((i % L) + L) % L)]; }

double E12Down(double x) { return x < 1e-30 ? 0 : CorrectValueE12(-1, x); }

} // namespace

// ---- pure helpers ----------------------------------------------------------------------------

TClassOfSlope ClassOfSlopeAt(const uint8_t* bits, int L, int p)
{
    const int b = Bit(bits, L, p);
    if (b == Bit(bits, L, p - 1)) return b ? NoSlope1 : NoSlope0;
    return TClassOfSlope(b + 2 * Bit(bits, L, p - 2) + 4 * Bit(bits, L, p - 3) + 8 * Bit(bits, L, p - 4));
}

void FlagSlopePoints(const double* values, int count, double upper, double lower, std::vector<bool>& slopes)
{
    if (int(slopes.size()) < count) slopes.resize(size_t(count), false);
    // A point without a sample (equivalent time leaves some unfilled) is no
    // decision: the runs of decided points go on across it, and it is a slope
    // point only beside one, so that a transition stays one run of flags.
    auto decide = [&](int i) {
        const double x = values[i];
        if (x == kAbsent) return -2;
        return x > upper ? 1 : (x < lower ? 0 : -1);
    };
    std::vector<int> present;
    present.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (decide(i) != -2) present.push_back(i);
    const int n = int(present.size());
    std::vector<bool> flagged(size_t(n), false);
    for (int a = 0; a < n;) {
        const int k = decide(present[size_t(a)]);
        int b = a;
        if (k >= 0)
            while (b + 1 < n && decide(present[size_t(b + 1)]) == k) ++b;
        flagged[size_t(a)] = flagged[size_t(b)] = true;
        a = b + 1;
    }
    for (int a = 0; a < n; ++a) {
        if (!flagged[size_t(a)]) continue;
        // The point and the unfilled points on both sides of it.
        const int from = a > 0 ? present[size_t(a - 1)] + 1 : 0;
        const int to = a + 1 < n ? present[size_t(a + 1)] - 1 : count - 1;
        for (int i = from; i <= to; ++i) slopes[size_t(i)] = true;
    }
}

int BitCentresFromSlopes(const std::vector<bool>& slopes, std::array<double, 50>& centres)
{
    centres.fill(-2);
    std::vector<double> runs;
    const int n = int(slopes.size());
    for (int i = 0; i < n;) {
        if (!slopes[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && slopes[size_t(j + 1)]) ++j;
        runs.push_back((i + j) / 2.0);
        i = j + 1;
    }
    int bits = 0;
    for (size_t r = 0; r + 1 < runs.size() && bits < 50; ++r) centres[size_t(bits++)] = (runs[r] + runs[r + 1]) / 2;
    return bits;
}

TJitterSpans JitterHistSpans(double minDDJ, double maxDDJ, double randMin, double randMax, double meanSpread)
{
    const double D = std::max(maxDDJ, -minDDJ) * 1.3;
    const double R = std::min(std::max(randMax, -randMin), 5 * meanSpread);
    TJitterSpans s;
    s.Total = E12Down((D + R) * 2.2);
    s.DDJ = s.RJ = s.Total;
    if (D < R / 4) s.DDJ = E12Down(D * 2.2);
    else if (D / 4 > R) s.RJ = E12Down(R * 2.2);
    // A part without spread takes the common span: an empty span has no bins.
    if (s.DDJ <= 1e-15) s.DDJ = s.Total;
    if (s.RJ <= 1e-15) s.RJ = s.Total;
    return s;
}

void ZoomInBitRange(TBitRange& r, int L, int X, int W)
{
    const int v = (L + 1) / r.Expand;
    if (v <= 32) return;
    const int d = v == 64 ? 2 : 4;
    r.Expand *= d;
    const int f = v / d;
    const int span = std::max(1, W - 51);
    const int x = std::clamp(X - 43, 0, span);
    const int c = r.Bit0 + NearestInt(double(v) * x / span);
    r.Bit0 = std::max(0, c - f / 2);
    r.BitLast = r.Bit0 + f - 2;
    if (r.BitLast > L - 1) {
        r.BitLast = L - 1;
        r.Bit0 = L + 1 - f;
    }
}

void ZoomOutBitRange(TBitRange& r, int L)
{
    if (r.Expand <= 1) return;
    const int e = r.Expand;
    r.Expand = (e == 4 || e == 16 || e == 64 || e == 256 || e == 1024) ? e / 4 : e / 2;
    const int c = r.Bit0 + (r.BitLast - r.Bit0) / 2;
    const int v = (L + 1) / r.Expand;
    r.Bit0 = std::max(0, c - v / 2);
    r.BitLast = r.Bit0 + v - 2;
    if (r.BitLast > L - 1) {
        r.BitLast = L - 1;
        r.Bit0 = std::max(0, L + 1 - v);
    }
}

// ---- histogram ------------------------------------------------------------------------------

void TJitterHist::SetFullTime(double span)
{
    FPlusMinusTime = span / 2;
    FTimeStep = span / 513;
}

void TJitterHist::AddPointTime(double t)
{
    FStat.AddItem(t);
    KASSERT(FPlusMinusTime > 1e-15, FName + QStringLiteral(" - Time Scale undefined"));
    const int bin = NearestInt(std::clamp((t + FPlusMinusTime) / FTimeStep, 0.0, 512.0));
    const uint32_t h = ++FHist[size_t(bin)];
    FMaxHighOfHist = std::max(FMaxHighOfHist, h);
}

void TJitterHist::ResetHist()
{
    FHist.fill(0);
    FMaxHighOfHist = 0;
    FStat.NewStat();
}

// ---- the analysis ---------------------------------------------------------------------------

TJ_Obj::TJ_Obj(TJitterHost* host, int patternLength, double bitPeriod, TJitterLevelSettings levels)
    : FHost(host), FPatternLength(std::max(2, patternLength)), FNRZ_Period_s(bitPeriod), FLevels(levels)
{
    static const char* const names[7] = {"DDJ Hist", "DDJ Rise Hist", "DDJ Fall Hist", "RJ Hist",
                                         "Total Jitter Hist", "Composite DDJ Hist", "Composite RJ Hist"};
    for (int i = 0; i < 7; ++i) FHists[size_t(i)] = new TJitterHist(QString::fromLatin1(names[i]));
    const int L = FPatternLength;
    FBitMap.assign(size_t(L + 47), 0);
    FBitSeen.assign(size_t(L + 47), 0);
    FBitPositions.assign(size_t(L), -2.0f);
    FEdgeSums.assign(size_t(L), 0.0);
    FEdgeRounds.assign(size_t(L), 0);
    FRange = TBitRange{0, L - 1, 1};
    FParamRes.fill(kAbsent);
    for (QString& u : FParamRazmern) u = QStringLiteral("s");
    FPositionOfBits.fill(-2);
}

TJ_Obj::~TJ_Obj()
{
    for (TJitterHist*& h : FHists) {
        delete h;
        h = nullptr;
    }
}

void TJ_Obj::Start()
{
    FPhase = jfPred;
    FNPoints = FHost->StartConfiguration();
}

void TJ_Obj::SetDelay(int bits)
{
    FAskedDelay = bits;
    FHost->SetPatternDelay(bits);
}

void TJ_Obj::CalcJitter()
{
    if (FPhase == jfFinish) return;
    // A record at another pattern delay than the one asked for shows another
    // part of the pattern: the delay is asked for again. The trigger's delay
    // range may end short of the pattern's last bits; a delay it cannot take
    // keeps the step waiting, and the progress names the bit out of reach.
    if (FAskedDelay >= 0 && FHost->PatternDelay() != FAskedDelay) {
        FHost->SetPatternDelay(FAskedDelay);
        if (FHost->PatternDelay() != FAskedDelay) FWaiting = wDelay;
        return;
    }
    if (FWaiting == wDelay) FWaiting = wNone;
    std::vector<double> v;
    double t0 = 0, dt = 0;
    FHost->Record(v, t0, dt);
    // A record of the settings before the last change is not this step's.
    if (FPhase != jfOutputResults && (int(v.size()) != FNPoints || !(dt > 0))) return;
    switch (FPhase) {
    case jfPred:
        FCoarseTime0 = t0;
        FCoarseStep = dt;
        StepPred(v);
        break;
    case jfBitMap:
        FCoarseTime0 = t0;
        FCoarseStep = dt;
        StepBitMap(v);
        break;
    case jfCalcSlopeCurves: StepSlopeCurves(v, t0, dt); break;
    case jfFindLimitsOfHist: StepFindLimits(v, t0, dt); break;
    case jfMeasDataDependedJitter: StepMeasDDJ(v, t0, dt); break;
    case jfOutputResults:
        ++FRounds;
        FHost->OutputResults();
        StartMeasDDJ();
        break;
    case jfFinish: break;
    }
}

void TJ_Obj::StepPred(const std::vector<double>& v)
{
    const int d = FHost->PatternDelay();
    if (d == 0) {
        double top = 0, base = 0;
        // Without two levels the next acquisition tries again.
        if (!FHost->TopAndBase(top, base) || std::fabs(top - base) < 1e-10) {
            FWaiting = wLevels;
            return;
        }
        // A pass that ended with too few bits keeps saying so until this one ends.
        if (FWaiting == wLevels) FWaiting = wNone;
        FVporog = (2 * top + base) / 3;
        FNPorog = (top + 2 * base) / 3;
        FSlopes.assign(v.size(), false);
    }
    FlagSlopePoints(v.data(), int(v.size()), FVporog, FNPorog, FSlopes);
    if (d < SignificantBitCount(FPatternLength)) {
        SetDelay(d + 1);
        return;
    }
    BitCentresFromSlopes(FSlopes, FPositionOfBits);
    // A bit cut by the left edge of the screen is no bit: its centre would lie on an edge.
    if (FPositionOfBits[0] >= 0 && FPositionOfBits[1] >= 0 &&
        FPositionOfBits[1] - FPositionOfBits[0] < 0.75 * CoarseBitPoints()) {
        std::rotate(FPositionOfBits.begin(), FPositionOfBits.begin() + 1, FPositionOfBits.end());
        FPositionOfBits[49] = -2;
    }
    SetDelay(0);
    // With fewer bits than the bit map reads (a signal that does not keep
    // step with the pattern trigger has no stable bit edges), the bit map
    // would wait for ever: the levels and bit positions are found anew.
    if (UsableBits(int(v.size())) < kBitMapBits) {
        FWaiting = wFewBits;
        return;
    }
    FWaiting = wNone;
    FSumPointsValue = 0;
    FSumPoints = 0;
    FPhase = jfBitMap;
}

double TJ_Obj::CoarseBitPoints() const
{
    return FNRZ_Period_s > 0 && FCoarseStep > 0 ? FNRZ_Period_s / FCoarseStep : 10.24;
}

int TJ_Obj::UsableBits(int points) const
{
    int bits = 0;
    while (bits < 50 && FPositionOfBits[size_t(bits)] >= 0) ++bits;
    // The last shown bit may be cut by the right edge of the screen.
    if (bits > 0 && NearestInt(FPositionOfBits[size_t(bits - 1)]) >= points - 1) --bits;
    return bits;
}

double TJ_Obj::CentreSample(const std::vector<double>& v, double centre) const
{
    const int n = int(v.size());
    const int c = std::clamp(NearestInt(centre), 0, n - 1);
    // Equivalent time may leave the very point unfilled: the nearest sample
    // within a quarter of a bit lies in the bit's flat middle as well.
    const int reach = int(CoarseBitPoints() / 4);
    for (int k = 0; k <= reach; ++k) {
        if (c - k >= 0 && v[size_t(c - k)] != kAbsent) return v[size_t(c - k)];
        if (c + k < n && v[size_t(c + k)] != kAbsent) return v[size_t(c + k)];
    }
    return kAbsent;
}

void TJ_Obj::StepBitMap(const std::vector<double>& v)
{
    const int L = FPatternLength;
    const int d = FHost->PatternDelay();
    const int bits = UsableBits(int(v.size()));
    if (bits < kBitMapBits) {
        FWaiting = wFewBits;
        FPhase = jfPred;
        SetDelay(0);
        return;
    }
    // Whatever else stops this step, the next acquisition repeats it at the same delay.
    double sumOne = 0, sumZero = 0, sumAll = 0;
    int nOne = 0, nZero = 0;
    int64_t nAll = 0;
    if (FLevels.Mode == jlAverage) {
        const int from = std::max(0, NearestInt(FPositionOfBits[0]));
        const int to = std::min(int(v.size()) - 1, NearestInt(FPositionOfBits[size_t(std::min(48, bits - 1))]));
        for (int i = from; i <= to; ++i)
            if (v[size_t(i)] != kAbsent) {
                sumAll += v[size_t(i)];
                ++nAll;
            }
    }
    uint8_t values[kBitMapBits];
    for (int i = 0; i < kBitMapBits; ++i) {
        const double x = CentreSample(v, FPositionOfBits[size_t(i)]);
        const int k = x == kAbsent ? -1 : Decide(x);
        if (k < 0) {
            FWaiting = wBits;
            return;
        }
        values[i] = uint8_t(k);
        if (k) {
            sumOne += x;
            ++nOne;
        } else {
            sumZero += x;
            ++nZero;
        }
    }
    FWaiting = wNone;
    FSumPointsValue += sumAll;
    FSumPoints += nAll;
    FOneValue += sumOne;
    FNofOne += nOne;
    FZeroValue += sumZero;
    FNofZero += nZero;
    for (int i = 0; i < kBitMapBits && d + i < int(FBitMap.size()); ++i) {
        FBitMap[size_t(d + i)] = values[i];
        if (!FBitSeen[size_t(d + i)]) {
            FBitSeen[size_t(d + i)] = 1;
            ++FBitsSeen;
        }
    }
    if (d < L - 1) {
        SetDelay(std::min(L - 1, d + kBitMapBits));
        return;
    }
    for (int i = 0; i < 47; ++i)
        if (FBitMap[size_t(i)] != FBitMap[size_t(L + i)]) {
            FWaiting = wRepeat;
            if (!FMessageShown) {
                FMessageShown = true;
                FHost->ErrorMessage(QString::fromUtf8(kBitMapError));
            }
            return;
        }
    for (TClassParams& c : FClasses) c.FirstBit = -1;
    FEdgeBits = 0;
    for (int p = 0; p < L; ++p) {
        const int c = ClassOfSlopeAt(FBitMap.data(), L, p);
        if (c >= kSlopeClasses) continue;
        ++FEdgeBits;
        if (FClasses[size_t(c)].FirstBit < 0) FClasses[size_t(c)].FirstBit = p;
    }
    // A pattern without edges, or without one of the levels, has no class to
    // measure: the step repeats as for an undecided bit.
    if (FEdgeBits == 0 || FNofOne == 0 || FNofZero == 0) {
        FWaiting = wBits;
        return;
    }
    FClassesTotal = 0;
    for (const TClassParams& c : FClasses)
        if (c.FirstBit >= 0) ++FClassesTotal;
    FOneValue /= FNofOne;
    FZeroValue /= FNofZero;
    FAmpl = FOneValue - FZeroValue;
    FSlopeLow = FZeroValue + FAmpl / 4;
    FSlopeHigh = FOneValue - FAmpl / 4;
    FSlopeAmpl = FSlopeHigh - FSlopeLow;
    for (int k = 0; k < 10; ++k) FMiddleLvlsVolt[k] = FSlopeLow + (k + 0.5) * FSlopeAmpl / 10;
    switch (FLevels.Mode) {
    case jlAmplPerc: FJitterMeasLevel = FZeroValue + FLevels.Percent / 100 * FAmpl; break;
    case jlLevel: FJitterMeasLevel = FLevels.Level; break;
    case jlAverage: FJitterMeasLevel = FSumPoints > 0 ? FSumPointsValue / double(FSumPoints) : (FOneValue + FZeroValue) / 2; break;
    }
    FNPoints = FHost->FineConfiguration(FAmpl, FOneValue, FZeroValue);
    FCheckClass = NextClass(-1);
    for (TStat& s : FFrontStats) s.NewStat();
    FFrontStatsPoints = 0;
    FClassesDone = 0;
    FEdgeOffset = -1;
    FPhase = jfCalcSlopeCurves;
}

bool TJ_Obj::FindEdgeOffset(double t0, double dt, int n)
{
    if (FPositionOfBits[0] < 0 || !(FNRZ_Period_s > 0)) return false;
    const double centre = t0 + dt * (n - 1) / 2;
    // The centre of bit 0 from the centres of all shown bits (a single centre is a few points off).
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 50 && FPositionOfBits[size_t(i)] >= 0; ++i) {
        sum += FCoarseTime0 + FCoarseStep * FPositionOfBits[size_t(i)] - i * FNRZ_Period_s;
        ++count;
    }
    const double bit0 = sum / std::max(1, count);
    // Boundary k (the start of shown bit k) lies at bit0 + (k - 0.5) periods.
    const int k = NearestInt((centre - bit0) / FNRZ_Period_s + 0.5);
    const int L = FPatternLength;
    FEdgeOffset = ((k % L) + L) % L;
    return true;
}

int TJ_Obj::DelayForBit(int p) const
{
    const int L = FPatternLength;
    return (((p - std::max(0, FEdgeOffset)) % L) + L) % L;
}

int TJ_Obj::NextClass(int after) const
{
    for (int c = after + 1; c < kSlopeClasses; ++c)
        if (FClasses[size_t(c)].FirstBit >= 0) return c;
    return -1;
}

int TJ_Obj::NextEdgeBit(int after) const
{
    for (int p = after + 1; p < FPatternLength; ++p)
        if (ClassOfSlopeAt(FBitMap.data(), FPatternLength, p) < kSlopeClasses) return p;
    return -1;
}

double TJ_Obj::ClassTimeAt(int cls, double v) const
{
    const TClassParams& c = FClasses[size_t(cls)];
    int k = int(std::trunc((v - FSlopeLow) * 10 / FSlopeAmpl));
    if (k < 1) k = 0;
    else if (v < FMiddleLvlsVolt[std::min(k, 9)]) --k;
    k = std::min(k, 8);
    const double x0 = FMiddleLvlsVolt[k], x1 = FMiddleLvlsVolt[k + 1];
    const double t = c.Times[k] + (v - x0) * (c.Times[k + 1] - c.Times[k]) / (x1 - x0);
    return t - c.Reference;
}

void TJ_Obj::StepSlopeCurves(const std::vector<double>& v, double t0, double dt)
{
    if (FEdgeOffset < 0) {
        // The first view at one bit per screen: which edge of the coarse view it shows.
        if (!FindEdgeOffset(t0, dt, int(v.size()))) {
            FWaiting = wEdge;
            return;
        }
        FWaiting = wNone;
        SetDelay(DelayForBit(FClasses[size_t(FCheckClass)].FirstBit));
        return;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        const double x = v[i];
        if (x == kAbsent || !(x > FSlopeLow && x < FSlopeHigh)) continue;
        const int k = std::clamp(int(std::trunc((x - FSlopeLow) * 10 / FSlopeAmpl)), 0, 9);
        FFrontStats[size_t(k)].AddItem(t0 + dt * double(i));
        ++FFrontStatsPoints;
    }
    if (FFrontStatsPoints < kSlopeCurvePoints) return;
    // Every band needs its points (an empty band has no mean time): an edge
    // cut by the screen keeps collecting.
    bool complete = true;
    for (const TStat& s : FFrontStats) complete = complete && s.n() > 0;
    FWaiting = complete ? wNone : wEdge;
    if (!complete) return;
    TClassParams& c = FClasses[size_t(FCheckClass)];
    for (int k = 0; k < 10; ++k) c.Times[k] = FFrontStats[size_t(k)].M();
    c.Reference = 0;
    c.Reference = ClassTimeAt(FCheckClass, FJitterMeasLevel);
    ++FClassesDone;
    const int next = NextClass(FCheckClass);
    if (next >= 0) {
        FCheckClass = next;
        for (TStat& s : FFrontStats) s.NewStat();
        FFrontStatsPoints = 0;
        SetDelay(DelayForBit(FClasses[size_t(next)].FirstBit));
        return;
    }
    FNPoints = FHost->SetRecordLength(512);
    StartFindLimits();
}

void TJ_Obj::StartFindLimits()
{
    FMinDDJ = 1e20;
    FMaxDDJ = -1e20;
    FRandomMin = FRandomMax = 0;
    S0.NewStat();
    S1.NewStat();
    S2.NewStat();
    // The edge positions are measured afresh from here: no mean of an
    // earlier pass is theirs.
    std::fill(FEdgeSums.begin(), FEdgeSums.end(), 0.0);
    std::fill(FEdgeRounds.begin(), FEdgeRounds.end(), 0);
    FEdgesDone = 0;
    FCheckBit = NextEdgeBit(-1);
    SetDelay(DelayForBit(FCheckBit));
    FPhase = jfFindLimitsOfHist;
}

void TJ_Obj::StepFindLimits(const std::vector<double>& v, double t0, double dt)
{
    const int cls = ClassOfSlopeAt(FBitMap.data(), FPatternLength, FCheckBit);
    for (size_t i = 0; i < v.size(); ++i) {
        const double x = v[i];
        if (x == kAbsent || !(x > FSlopeLow && x < FSlopeHigh)) continue;
        S0.AddItem(t0 + dt * double(i) - ClassTimeAt(cls, x));
    }
    if (S0.n() <= kLimitDeviations) return;
    const double m = S0.M();
    S2.AddItem(m);
    FMinDDJ = std::min(FMinDDJ, m);
    FMaxDDJ = std::max(FMaxDDJ, m);
    S1.AddItem(S0.AC_RMS());
    FRandomMin = std::min(FRandomMin, S0.Min() - m);
    FRandomMax = std::max(FRandomMax, S0.Max() - m);
    ++FEdgesDone;
    const int next = NextEdgeBit(FCheckBit);
    if (next >= 0) {
        S0.NewStat();
        FCheckBit = next;
        SetDelay(DelayForBit(next));
        return;
    }
    FMeanPositionOfAllSlopes = S2.M();
    const TJitterSpans s = JitterHistSpans(FMinDDJ - FMeanPositionOfAllSlopes, FMaxDDJ - FMeanPositionOfAllSlopes,
                                           FRandomMin, FRandomMax, S1.M());
    // Edges without any spread give the histograms no span, and no value
    // could be binned: the spread is measured again, and the progress says why.
    if (s.Total <= 1e-15) {
        FWaiting = wNoJitter;
        StartFindLimits();
        return;
    }
    FWaiting = wNone;
    FHists[hDDJ]->SetFullTime(s.DDJ);
    FHists[hDDJRise]->SetFullTime(s.DDJ);
    FHists[hDDJFall]->SetFullTime(s.DDJ);
    FHists[hRJ]->SetFullTime(s.RJ);
    FHists[hTotal]->SetFullTime(s.Total);
    FHists[hCompDDJ]->SetFullTime(s.Total);
    FHists[hCompRJ]->SetFullTime(s.Total);
    FNPoints = FHost->SetRecordLength(2048);
    StartMeasDDJ();
}

void TJ_Obj::StartMeasDDJ()
{
    std::fill(FBitPositions.begin(), FBitPositions.end(), -2.0f);
    S0.NewStat();
    FTimesOfBit.clear();
    FEdgesDone = 0;
    FCheckBit = NextEdgeBit(-1);
    SetDelay(DelayForBit(FCheckBit));
    FPhase = jfMeasDataDependedJitter;
}

void TJ_Obj::StepMeasDDJ(const std::vector<double>& v, double t0, double dt)
{
    const int cls = ClassOfSlopeAt(FBitMap.data(), FPatternLength, FCheckBit);
    for (size_t i = 0; i < v.size(); ++i) {
        const double x = v[i];
        if (x == kAbsent || !(x > FSlopeLow && x < FSlopeHigh)) continue;
        const double dev = t0 + dt * double(i) - ClassTimeAt(cls, x);
        S0.AddItem(dev);
        if (FTimesOfBit.size() < 1001) FTimesOfBit.push_back(dev);
        FHists[hTotal]->AddPointTime(dev - FMeanPositionOfAllSlopes);
    }
    if (S0.n() <= kDDJDeviations) return;
    const double m = S0.M();
    FBitPositions[size_t(FCheckBit)] = float(m);
    for (double x : FTimesOfBit) {
        FHists[hRJ]->AddPointTime(x - m);
        FHists[hCompRJ]->AddPointTime(x - m);
    }
    ++FEdgesDone;
    const int next = NextEdgeBit(FCheckBit);
    if (next >= 0) {
        S0.NewStat();
        FTimesOfBit.clear();
        FCheckBit = next;
        SetDelay(DelayForBit(next));
        return;
    }
    // The reference of the edge positions is the mean of all edges of this
    // round, as the spread pass took it. The total-jitter histogram holds
    // every round: its mean is not this round's, and moving the reference by
    // it each round would shift every later round's positions against the
    // earlier ones, so that the accumulated DDJ histogram widened round by
    // round on a signal that does not change.
    TStat positions;
    for (int p = 0; p < FPatternLength; ++p)
        if (FBitPositions[size_t(p)] != -2.0f) positions.AddItem(double(FBitPositions[size_t(p)]));
    FMeanPositionOfAllSlopes = positions.M();
    for (int p = 0; p < FPatternLength; ++p) {
        if (FBitPositions[size_t(p)] == -2.0f) continue;
        const double rel = double(FBitPositions[size_t(p)]) - FMeanPositionOfAllSlopes;
        FBitPositions[size_t(p)] = float(rel);
        FEdgeSums[size_t(p)] += rel;
        ++FEdgeRounds[size_t(p)];
        FHists[hDDJ]->AddPointTime(rel);
        FHists[hCompDDJ]->AddPointTime(rel);
        FHists[FBitMap[size_t(p)] ? hDDJRise : hDDJFall]->AddPointTime(rel);
    }
    ComputeResults();
    FPhase = jfOutputResults;
}

void TJ_Obj::ComputeResults()
{
    // The data-dependent parts are taken from each edge's mean position over
    // the rounds, not from the histograms of every round's positions: the
    // range of a set that grows with each round's scatter only grows, so a
    // steady signal would read more the longer it ran, while the means settle
    // on the edges' true positions.
    TStat edges, rise, fall;
    for (int p = 0; p < FPatternLength; ++p) {
        if (FEdgeRounds[size_t(p)] == 0) continue;
        const double m = BitPosition(p);
        edges.AddItem(m);
        (FBitMap[size_t(p)] ? rise : fall).AddItem(m);
    }
    auto range = [](const TStat& s) { return s.n() > 0 ? s.Max() - s.Min() : kAbsent; };
    const TJitterHist* total = FHists[hTotal];
    FParamRes[JtrTotal] = total->GetAllHistPoints() > 0 ? total->GetacRMS() : kAbsent;
    for (TMeasJtrParams p : {JtrPeriodSs, JtrPeriodRms, JtrDetermin}) {
        FParamRes[p] = 4.44;
        FParamRazmern[p] = QStringLiteral("spg");
    }
    FParamRes[JtrDataDepend] = range(edges);
    FParamRes[JtrRandom] = FHists[hRJ]->GetAllHistPoints() > 0 ? FHists[hRJ]->GetacRMS() : kAbsent;
    FParamRes[JtrDutyCycleDist] = rise.n() > 0 && fall.n() > 0 ? std::fabs(rise.M() - fall.M()) : kAbsent;
    FParamRes[JtrInterSymbol] = std::max(range(rise), range(fall));
}

void TJ_Obj::GetJtrMeasurements(TMeasJtrParams p, double& result, QString& unit) const
{
    result = FParamRes[size_t(p)];
    unit = FParamRazmern[size_t(p)];
}

void TJ_Obj::ReCalculated()
{
    if (FPhase == jfFinish) FPhase = jfOutputResults;
}

int TJ_Obj::Progress() const
{
    const double sbc = SignificantBitCount(FPatternLength) + 1;
    switch (FPhase) {
    case jfPred: return int(5 * std::min(1.0, FSlopes.empty() ? 0 : 1.0 / sbc));
    case jfBitMap: return 5 + int(5LL * FBitsSeen / std::max<int64_t>(1, int64_t(FBitSeen.size())));
    case jfCalcSlopeCurves: {
        const double part = std::min(1.0, double(FFrontStatsPoints) / kSlopeCurvePoints);
        return 10 + int(50 * (FClassesDone + part) / std::max(1, FClassesTotal));
    }
    case jfFindLimitsOfHist: return 60 + 15 * FEdgesDone / std::max(1, FEdgeBits);
    case jfMeasDataDependedJitter: return FRounds > 0 ? 100 : 75 + 24 * FEdgesDone / std::max(1, FEdgeBits);
    case jfOutputResults:
    case jfFinish: return 100;
    }
    return 0;
}

QString TJ_Obj::ProgressText() const
{
    if (FWaiting == wDelay)
        return FillPercentS(GetS(QStringLiteral("PatternDelayOutOfRange")), {FAskedDelay});
    switch (FPhase) {
    case jfPred:
        if (FWaiting == wFewBits) return GetS(QStringLiteral("BitPositionsFewBits"));
        return FWaiting == wLevels ? QStringLiteral("Levels and bit positions: no two levels")
                                   : QStringLiteral("Levels and bit positions");
    case jfBitMap:
        if (FWaiting == wRepeat)
            return QStringLiteral("Pattern bits: no repeat after %1 bits").arg(FPatternLength);
        return FWaiting == wBits ? GetS(QStringLiteral("PatternBitsUndecided")) : QStringLiteral("Pattern bits");
    case jfCalcSlopeCurves:
        return QStringLiteral("Edge shapes: class %1 of %2").arg(FClassesDone + 1).arg(FClassesTotal);
    case jfFindLimitsOfHist:
        if (FWaiting == wNoJitter) return GetS(QStringLiteral("EdgeSpreadNoJitter"));
        return QStringLiteral("Edge spread: edge %1 of %2").arg(FEdgesDone + 1).arg(FEdgeBits);
    case jfMeasDataDependedJitter:
        return QStringLiteral("Edge positions: edge %1 of %2, round %3")
            .arg(FEdgesDone + 1)
            .arg(FEdgeBits)
            .arg(FRounds + 1);
    case jfOutputResults: return QStringLiteral("Results");
    case jfFinish: return QStringLiteral("Finished");
    }
    return QString();
}
