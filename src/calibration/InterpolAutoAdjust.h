#pragma once
// Statistics of the fine-interpolator codes (16-bit, one per trigger) in five
// rotating layers, and the usable code range derived from them: the lowest
// and highest code at which the summed histogram exceeds half its mean
// height. A layer closes after more than 5999 values, or after at least 1000
// values once its first value is more than 30 s old.
#include <QDateTime>
#include <array>
#include <cstdint>
#include <vector>

class TInterpolAutoAdjust {
public:
    static constexpr int kLayers = 5;
    static constexpr int kCodes = 65536;

    TInterpolAutoAdjust();

    // Krat hits of one code into the current layer (a counter stops at 255).
    void AddValue(uint16_t IP_Val, int Krat);
    // After each signal: may close the current layer and derive the limits.
    void EndOfSignal();
    // More than four layers closed since the last restart.
    bool StatisticsReady() const { return FFilledLyrs > 4; }
    void Restart();

    bool FEnable = false;
    uint16_t FLowIPCode = 0;
    uint16_t FHighIPCode = 0;
    int FLyr = 0;
    QDateTime FLyrStartTime;
    int FFilledLyrs = 0;
    int FLyrSum = 0;
    int FLyrMax = 0;
    uint16_t FHystLeft = 0;
    uint16_t FHystRight = 0;
    double FHystMeanHeight = 0;

    // The summed histogram of the last complete closing.
    uint16_t SumAt(int code) const { return FHyst[size_t(code)]; }
    uint8_t LayerCount(int layer, int code) const { return FLyrHysts[size_t(layer)][size_t(code)]; }

private:
    void ClearLayer(int layer);
    void BuildSumHistogram();
    void DeriveLimits();

    std::array<std::vector<uint8_t>, kLayers> FLyrHysts;
    std::vector<uint16_t> FHyst;
};

// The process-wide instance.
TInterpolAutoAdjust& InterpolAutoAdjust();
