// Running statistics of a stream of values without keeping the values: count,
// mean, sample standard deviation, minimum, maximum, RMS and AC RMS.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class TStat {
public:
    using TOnChange_n = std::function<void(TStat*)>;

    TStat();
    virtual ~TStat() = default;

    // Back to the empty state: n = 0, M = 0, D = Min = 1e101, Max = -1e101.
    // RMS and AC_RMS keep their values.
    virtual void NewStat();
    // Adds Item with the weight Krat (Item counts Krat times); Krat = 0 adds nothing.
    virtual void AddItem(double Item, uint32_t Krat = 1);

    int64_t n() const { return Fn555; }
    void Set_n(int64_t v);
    double M() const { return FM; }
    double D() const { return FD; }
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    double Middle() const { return (FMin + FMax) / 2; }
    double AC_RMS() const { return FAC_RMS; }
    double RMS() const { return FRMS; }

    const TOnChange_n& OnChange_n() const { return FOnChange_n; }
    void SetOnChange_n(TOnChange_n handler) { FOnChange_n = std::move(handler); }

protected:
    // Standard deviation and AC RMS from the sum of squares over g values.
    void UpdateDeviations(double g);

    int64_t Fn555 = 0;
    TOnChange_n FOnChange_n;
    double FM = 0;
    double FD = 1e101;
    double FMin = 1e101;
    double FMax = -1e101;
    double FAC_RMS = 0;
    double FSumX2 = 0;
    double FRMS = 0;
};

enum TStatisticMode { smPermanent = 0, smWindow = 1, smWeight = 2 };

// Statistics over all values, over a sliding window of the last values, or
// exponentially weighted.
class TModedStat : public TStat {
public:
    TModedStat();

    void NewStat() override;
    // Adds Item Krat times through AddOneValue.
    void AddItem(double Item, uint32_t Krat = 1) override;
    virtual void AddOneValue(double x);

    // Changes mode and coefficient (limited to 8..8192) and restarts the
    // statistics; nothing happens when Mode and Coef equal the stored ones.
    void SetMode(TStatisticMode Mode, uint32_t Coef);
    TStatisticMode StatMode() const { return FStatMode; }
    uint32_t StatCoefficient() const { return FStatCoefficient; }

protected:
    TStatisticMode FStatMode = smPermanent;
    uint32_t FStatCoefficient = 0;
    std::vector<double> FMValues;
    uint16_t FMPointer = 0;
    double FSumX = 0;
};
