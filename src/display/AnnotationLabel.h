#pragma once
// One annotation label: the record a measured parameter keeps for each of its
// labels and the annotation layer draws from. Positions are screen quanta
// (0..4000 across, 1..1024 up).
#include <QString>
#include <cstdint>

enum TAnnotView : uint8_t { avLeft, avRight, avDutyLeft, avDutyRight, avVolt, avVoltPer, avEyeLeft, avEyeRight };

// The vertical position that means "no place on the screen".
inline constexpr int kAnnNoPlace = 349525;

struct TAnnLabelParam {
    int NoAnns = 0;      // annotation layer: 0 none, 1 the source's, 2 the second source's
    bool OnA = false;    // shown
    int Src = 0;         // source whose screen carries the label
    int QuantX = 0, QuantY = 0;
    int QuantX2 = 0;     // end of a horizontal label
    bool SinglePeriod = false;
    QString NewText;
    TAnnotView View = avLeft;
    bool YellowColor = false;
};
