/*
 * Updates count, mean, sum of squares and extremes in place for each value, then derives the
 * deviations from them. The derived class adds modes that weigh old values differently but shares
 * that last step. Each new count goes through Set_n, whose handler runs in the middle of the
 * update, before the mean has followed.
 */
#include "common/Statistics.h"

#include <cmath>

TStat::TStat() { TStat::NewStat(); }

void TStat::Set_n(int64_t v)
{
    Fn555 = v;
    if (FOnChange_n) FOnChange_n(this);
}

void TStat::NewStat()
{
    FM = 0;
    FD = 1e101;
    Set_n(0);
    FMin = 1e101;
    FMax = -1e101;
    FSumX2 = 0;
}

void TStat::UpdateDeviations(double g)
{
    // Equal values have no spread; the sum of squares less the squared mean
    // would leave its rounding (0.6 V a thousand times read 142 nV).
    if (g <= 1 || FMin == FMax) {
        FD = 0;
        FAC_RMS = 0;
        return;
    }
    // For the values 1 and 3 the mean is 2 and t = 10 - 2 * 4 = 2, so FD is 1.414 and FAC_RMS 1.
    const double t = FSumX2 - g * FM * FM;
    // Rounding can push t just below zero, where the root would be NaN.
    if (t < 0) {
        FD = 0;
        FAC_RMS = 0;
    } else {
        FD = std::sqrt(t / (g - 1));
        FAC_RMS = std::sqrt(t / g);
    }
}

void TStat::AddItem(double Item, uint32_t Krat)
{
    if (Krat == 0) return;
    const double k = Krat;
    Set_n(Fn555 + Krat);
    const double n = double(Fn555);
    // The old mean stands for n - k values: two values with mean 2 and then 5 with weight 2 give
    // (4 + 10) / 4 = 3.5.
    FM = ((n - k) * FM + k * Item) / n;
    const bool first = Fn555 == int64_t(Krat);
    if (first) {
        FMin = FMax = Item;
        FSumX2 = k * Item * Item;
    } else {
        if (Item < FMin) FMin = Item;
        if (Item > FMax) FMax = Item;
        FSumX2 += k * Item * Item;
    }
    FRMS = std::sqrt(FSumX2 / n);
    if (first) {
        FD = 0;
        FAC_RMS = 0;
    } else {
        UpdateDeviations(n);
    }
}

TModedStat::TModedStat() { TModedStat::NewStat(); }

void TModedStat::NewStat()
{
    TStat::NewStat();
    FSumX = 0;
    FMPointer = 0;
}

void TModedStat::AddItem(double Item, uint32_t Krat)
{
    for (uint32_t i = 0; i < Krat; ++i) AddOneValue(Item);
}

void TModedStat::AddOneValue(double x)
{
    if (x < FMin) FMin = x;
    if (x > FMax) FMax = x;
    double g = 1;
    switch (FStatMode) {
    case smPermanent: {
        Set_n(Fn555 + 1);
        const double n = double(Fn555);
        FM = (x + (n - 1) * FM) / n;
        FSumX2 += x * x;
        g = n;
        break;
    }
    case smWindow: {
        const int64_t W = FStatCoefficient;
        // The buffer is sized by SetMode; without it no window can run.
        if (W <= 0 || FMValues.size() < std::size_t(W)) break;
        if (Fn555 < W) {
            Set_n(Fn555 + 1);
            FSumX += x;
            FSumX2 += x * x;
            FMValues[FMPointer] = x;
        } else {
            // Once the window is full, the write position holds the oldest value, so the sums
            // change by the difference alone.
            const double old = FMValues[FMPointer];
            FMValues[FMPointer] = x;
            FSumX += x - old;
            FSumX2 += x * x - old * old;
            // Only a value that left at an extreme makes the buffer be searched.
            const double tol = std::fabs(FM) * 1e-7;
            if (old < FMin + tol) {
                FMin = FMValues[0];
                for (int64_t i = 1; i < W; ++i)
                    if (FMValues[std::size_t(i)] < FMin) FMin = FMValues[std::size_t(i)];
            }
            if (old > FMax - tol) {
                FMax = FMValues[0];
                for (int64_t i = 1; i < W; ++i)
                    if (FMValues[std::size_t(i)] > FMax) FMax = FMValues[std::size_t(i)];
            }
        }
        if (++FMPointer >= W) FMPointer = 0;
        g = double(Fn555);
        FM = FSumX / g;
        break;
    }
    case smWeight: {
        const double K = FStatCoefficient;
        Set_n(Fn555 + 1);
        if (double(Fn555) <= K) {
            FSumX2 += x * x;
            g = double(Fn555);
        } else {
            // Shrinks the old sum by 1/K, so it stays the sum of about K values and fits g = K.
            FSumX2 = x * x + (K - 1) * FSumX2 / K;
            g = K;
        }
        // With K = 8 and mean 10, a value of 18 gives (18 + 70) / 8 = 11.
        FM = (x + (g - 1) * FM) / g;
        break;
    }
    }
    UpdateDeviations(g);
}

void TModedStat::SetMode(TStatisticMode Mode, uint32_t Coef)
{
    const uint32_t limited = Coef < 8 ? 8 : (Coef > 8192 ? 8192 : Coef);
    if (Mode == FStatMode && Coef == FStatCoefficient) return;
    FStatMode = Mode;
    if (Mode != smPermanent) FStatCoefficient = limited;
    if (Mode == smWindow) FMValues.assign(limited, 0.0);
    // Also returns the write position to 0, which a smaller buffer needs.
    NewStat();
}
