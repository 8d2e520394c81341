/*
 * Collects trigger codes into one of several 8-bit histogram layers and turns the layers together
 * into a low and a high code limit. AddValue fills the current layer, and EndOfSignal, called
 * after it, decides whether that layer closes and the next one is emptied for use. Once enough
 * layers have closed, each further closing sums all of them and derives the limits anew.
 */
#include "calibration/InterpolAutoAdjust.h"

#include <algorithm>

#include "platform/Services.h"

namespace {
constexpr int kCloseAlways = 5999;   // a layer with more values closes at once
constexpr int kCloseOld = 1000;      // ... with at least this many once it is old
constexpr qint64 kOldMs = 30000;
constexpr int kSparseCodes = 100;    // no more distinct codes than this: no statistics
constexpr uint16_t kNoEdge = 55555;
} // namespace

TInterpolAutoAdjust::TInterpolAutoAdjust() : FHyst(kCodes, 0)
{
    for (auto& l : FLyrHysts) l.assign(kCodes, 0);
}

void TInterpolAutoAdjust::ClearLayer(int layer)
{
    std::fill(FLyrHysts[size_t(layer)].begin(), FLyrHysts[size_t(layer)].end(), uint8_t(0));
    FLyrSum = 0;
    FLyrMax = 0;
}

void TInterpolAutoAdjust::AddValue(uint16_t IP_Val, int Krat)
{
    if (FLyrSum == 0) FLyrStartTime = WallClockNow();
    uint8_t& c = FLyrHysts[size_t(FLyr)][IP_Val];
    // A full counter also stops adding to FLyrSum, so a single stuck code cannot close a layer by
    // itself.
    if (c == 255) return;
    FLyrSum += Krat;
    // The counter saturates (250 + 10 gives 255), while FLyrSum has already grown by the whole 10.
    c = uint8_t(std::clamp(int(c) + Krat, 0, 255));
    FLyrMax = std::max(FLyrMax, int(c));
}

void TInterpolAutoAdjust::EndOfSignal()
{
    const bool old = FLyrStartTime.isValid() && FLyrStartTime.msecsTo(WallClockNow()) > kOldMs;
    if (!(FLyrSum > kCloseAlways || (FLyrSum >= kCloseOld && old))) return;
    // Counted before the test, so the fifth closing is the first one to derive limits.
    ++FFilledLyrs;
    if (StatisticsReady()) {
        BuildSumHistogram();
        // Too sparse a histogram keeps the layer current with its contents.
        if (FHystMeanHeight <= 0) return;
        DeriveLimits();
    }
    FLyr = FLyr >= kLayers - 1 ? 0 : FLyr + 1;
    ClearLayer(FLyr);
}

void TInterpolAutoAdjust::BuildSumHistogram()
{
    int n = 0;
    double s = 0;
    int left = -1, right = -1;
    for (int code = 0; code < kCodes; ++code) {
        int sum = 0;
        for (const auto& l : FLyrHysts) sum += l[size_t(code)];
        // At most 5 * 255 = 1275, which fits 16 bits.
        FHyst[size_t(code)] = uint16_t(sum);
        if (sum == 0) continue;
        ++n;
        s += sum;
        if (left < 0) left = code;
        right = code;
    }
    if (n <= kSparseCodes) {
        // A zero height tells EndOfSignal to derive nothing.
        FHystMeanHeight = 0;
        FHystLeft = FHystRight = kNoEdge;
        return;
    }
    FHystLeft = uint16_t(left);
    FHystRight = uint16_t(right);
    // Averaged over the codes that occurred; gaps do not lower it.
    FHystMeanHeight = s / n;
}

void TInterpolAutoAdjust::DeriveLimits()
{
    // The highest bar is at least the mean, so both searches below find a code.
    const double threshold = FHystMeanHeight * 50 / 100;
    for (int code = FHystLeft; code <= FHystRight; ++code)
        if (FHyst[size_t(code)] > threshold) {
            FLowIPCode = uint16_t(code);
            break;
        }
    for (int code = FHystRight; code >= FHystLeft; --code)
        if (FHyst[size_t(code)] > threshold) {
            FHighIPCode = uint16_t(code);
            break;
        }
}

void TInterpolAutoAdjust::Restart()
{
    // The other layers may keep old counts: each is cleared when its turn comes, before five
    // closings are reached.
    ClearLayer(FLyr);
    FFilledLyrs = 0;
}

TInterpolAutoAdjust& InterpolAutoAdjust()
{
    static TInterpolAutoAdjust s;
    return s;
}
