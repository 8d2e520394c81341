#pragma once
// The eye box of an NRZ or RZ eye and the geometry behind it: one and zero
// levels with their spreads, the two crossings (NRZ) or the pulse edges (RZ),
// the crossing level and the measurement bounds. Everything is found from
// windowed projections of the eye hit histogram, in screen quanta: X 0..4000
// over 10 divisions, rows 0..1023 over 8 divisions, rows growing upwards.
#include <cstdint>

#include "display/MarkerLayers.h"

class TFullHist;

// Mean position, spread and first and last occupied column of an edge.
struct TEyeEdge {
    double Mean = 0;
    double Sigma = 0;
    int MinX = 0;
    int MaxX = 0;
};

struct TEyeGeometry {
    double EyeCrossLevel = 0;   // the undefined value when the NRZ calculation failed
    TEyeEdge EyeCrossing[3];    // [1] left, [2] right crossing
    int EyeCrossChoice = 1;     // the crossing the level and jitter are measured at
    int CrossWinLeft[3] = {0, 0, 0};
    int CrossWinRight[3] = {0, 0, 0};
    int BoundLeftX = 0;
    int BoundRightX = 4000;
    double OneLevel = 0, OneSigma = 0, ZeroLevel = 0, ZeroSigma = 0;
    int OneMaxRow = 0, OneMinRow = 0, ZeroMaxRow = 0, ZeroMinRow = 0;
    int OneBandBottom = 0, ZeroBandTop = 0;
    TEyeEdge RzEdge[3];         // rising edge, falling edge, next rising edge
    bool EyeLayerShown = false;
    // The last NRZ calculation found crossings, but every neighbouring pair
    // held one cut by the screen's edges.
    bool CrossingsCut = false;
    // The last calculation found the eye (NRZ: both crossings, RZ: the whole
    // box), even when a later step of it failed: the measurement takes away
    // the hint it shows while it counts.
    bool EyeFound = false;
};

// What the eye box reads of the "Eye:" settings.
enum TEyeMeasureType { emtOff = 0, emtNRZ = 1, emtRZ = 2, emtPAM4 = 3 };
struct TEyeBoxSettings {
    int Measure = emtOff;
    double LeftBound = 40;   // percent of the reference span
    double RightBound = 60;
    int TreshMode = 1;       // 0 "10-90", 1 "20-80", 2 "Custom"
    double UpTresh = 80;     // percent
    double LowTresh = 20;
};
// The settings in force (the handlers' values, their defaults before registration).
TEyeBoxSettings CurrentEyeBoxSettings();

// The eye box the eye-parameter layer draws. The whole-screen box (0..4000,
// rows 2..1023, thresholds 1 and 1023, bounds 0 and 4000) means that no eye
// has been found.
TEyeBoxParameters& EyeBox();
TEyeGeometry& EyeGeometry();


// The NRZ calculation: coarse crossings, slice refinement, crossing level and
// jitter. True when the crossings and levels were found; EyeCrossLevel holds
// the crossing level or the undefined value.
bool CalcNrzEye(TFullHist& h);
// The RZ calculation: levels, pulse edges and their spreads.
bool CalcRzEye(TFullHist& h);

// Clamps and stores the box edges (rows and columns), clears PAM4, then
// recomputes bounds and thresholds.
void SetEyeBox(double X1, double X2, double One, double Zero);
void UpdateEyeBoundsAndThresholds();
// The whole-screen box and the start-up crossing means (100 and 400).
void ResetEyeBox();

// The level search between columns Left..Right (Left 0: the two peaks of the
// whole vertical projection, nothing else stored).
bool FindEyeLevels(TFullHist& h, int Left, int Right, int& One, int& Zero);
void GetEyeBoundsX(double XA, double XB, int& BoundL, int& BoundR);
// Sixteen columns or rows around x.
void GetWindowAround16(double x, int& Lo, int& Hi);

// ---- windowed projections of the eye hit histogram ----
struct TEyeProjection {
    uint64_t Hits = 0;
    double Mean = 0;    // quanta
    double Sigma = 0;   // quanta
    int MinBin = 0;
    int MaxBin = 0;
    bool TwoPeaks = false;
    int Peak1 = -1;     // lower-positioned peak
    int Peak2 = -1;
};
// Horizontal (distribution over columns) or vertical (over rows) projection
// of the window columns Left..Right and rows Bottom..Top.
TEyeProjection ProjectEye(TFullHist& h, bool Vertical, int Left, int Right, int Bottom, int Top);
