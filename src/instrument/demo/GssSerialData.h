#pragma once
// Shapes of the simulator outputs that are not plain periodic curves: serial
// data (PRBS bit patterns sent as NRZ, RZ or PAM4 with their jitter and level
// impairments) and the TDR/TDT step responses of the simulated circuits.
// Everything here is a pure function of its records, so it can be checked
// without the command tree.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "instrument/demo/GssTrig.h"

namespace gss {

// Pulse-shape record P0..P12 built from a generator's pulse settings.
struct TGssPulseShape {
    double P[13] = {};
    double IsiLevel = 1;  // IsiLevel / 100
};
TGssPulseShape BuildGssPulseShape(double Width, double RiseT, double FallT, double PosOvershotPct,
                                  double NegOvershotPct, double DroopPct, double IsiLevelPct);

// Raised-cosine transition from ys at xs to ye at xe.
inline double RaisedCosineBlend(double ys, double ye, double xs, double xe, double x)
{
    if (std::fabs(ys - ye) < 0.001) return ys;
    if (xe == xs) return ye;
    return FastCos(3.14159265358979323846 * (x - xs) / (xe - xs)) * (ys - ye) / 2 + (ys + ye) / 2;
}
// The same value without a branch, for the per-sample loops whose transition
// changes from one sample to the next, in three parts: whether the blend
// moves (neither flat nor a step), the argument of its cosine, and the value
// given that cosine (which only a moving blend uses).
inline bool RaisedCosineBlendMoves(double ys, double ye, double xs, double xe)
{
    return !(std::fabs(ys - ye) < 0.001 || xe == xs);
}
inline double RaisedCosineBlendArgument(double xs, double xe, double x)
{
    const double w = xe - xs;
    const double safeW = w != 0 ? w : 1;
    return 3.14159265358979323846 * (x - xs) / safeW;
}
inline double RaisedCosineBlendOf(double ys, double ye, double xs, double xe, double cosine)
{
    const double c = cosine * (ys - ye) / 2 + (ys + ye) / 2;
    const double flatOrStep = std::fabs(ys - ye) < 0.001 ? ys : ye;
    return RaisedCosineBlendMoves(ys, ye, xs, xe) ? c : flatOrStep;
}
inline double RaisedCosineBlendSelect(double ys, double ye, double xs, double xe, double x)
{
    return RaisedCosineBlendOf(ys, ye, xs, xe, FastCos(RaisedCosineBlendArgument(xs, xe, x)));
}

// Cos[k] = FastCos(Arg[k]) for the k < N whose Need[k] is set (nonzero);
// Cos[k] of the others is unspecified. Shapes with flat parts take the
// cosine only where the signal moves: where the processor has AVX-512 the
// arguments that need one are packed side by side first, so that the cost
// follows the moving samples rather than all of them.
void FastCosWhere(const double* Arg, const int64_t* Need, int N, double* Cos);
// Out[k] = RaisedCosineBlendSelect(Ys[k], Ye[k], Xs[k], Xe[k], X[k]) for
// k < N, the cosine taken only for the moving blends.
void RaisedCosineBlends(const double* Ys, const double* Ye, const double* Xs, const double* Xe, const double* X,
                        int N, double* Out);
// x modulo m, always in [0, m) except that an exact negative multiple gives m.
inline double FloorModReal(double x, double m)
{
    if (x >= 0) return x - m * std::trunc(x / m);
    return x + m * (std::trunc(-x / m) + 1);
}

// FloorModReal with the inverse of m given, for the per-sample paths.
inline double FloorModRealInv(double x, double m, double invM)
{
    if (x >= 0) return x - m * std::trunc(x * invM);
    return x + m * (std::trunc(-x * invM) + 1);
}

// FloorModRealInv without a branch, for the loops over samples; the same
// value while |x * invM| < 2^51 (the callers check that).
inline double FloorModRealInvSelect(double x, double m, double invM)
{
    // Both arms are computed, so that the choice is a select.
    const double y = std::fabs(x) * invM;
    const double r = trig::RoundToInteger(y);
    const double below = r - 1;
    const double f = r > y ? below : r;  // trunc y, y >= 0
    const double up = x - m * f, down = x + m * (f + 1);
    return x >= 0 ? up : down;
}

// Whether FloorModRealInvSelect gives FloorModRealInv's values for all of
// x[0..N-1]: the largest magnitude times invM lies below 2^51 (NaNs are passed
// over). The largest magnitude is found on the bit patterns: with the sign bit
// cleared, the patterns of numbers order as the numbers do and those above
// infinity's are NaNs; an integer maximum vectorises where a floating-point
// one, taken in this order, does not.
inline bool FloorModRealInvSelectFits(const double* x, int N, double invM)
{
    constexpr int64_t kMagnitude = 0x7FFFFFFFFFFFFFFF, kInfinity = 0x7FF0000000000000;
    int64_t most = 0;
    for (int k = 0; k < N; ++k) {
        int64_t bits;
        std::memcpy(&bits, x + k, sizeof bits);
        bits &= kMagnitude;
        bits = bits > kInfinity ? 0 : bits;
        most = bits > most ? bits : most;
    }
    double largest;
    std::memcpy(&largest, &most, sizeof largest);
    return largest * invM < 0x1p51;
}

// Length and order of a test-pattern item (0..16); an unknown item is an
// internal consistency failure.
int GetGssPatternLength(int TestPatt);
int GetGssPatternOrder(int TestPatt);

// Bits 0..Length-1 of the PRBS of the given order (5..15).
void GenerateGssPrbsBits(int Order, int Length, uint8_t* Bits);
// PAM4 symbols of a pattern: the fixed tables for the table items, else the
// Gray-coded pairs of PRBS bits (bit i + order div 2 and bit i).
void BuildGssPam4Symbols(int TestPatt, int Order, int Length, const uint8_t* Bits, uint8_t* Symbols);

struct TGssSerialParams {
    int TestPatt = 0;
    int Mode = 0;             // 0 NRZ, 1 RZ, 2 PAM4
    double DcdUI = 0;         // DutyCycleDist / 100
    double PjS = 0;           // PeriodJitter * T / 200
    double IsijUI = 0;        // InterSymbIJ / 200
    double SrjUI = 0;         // SubRateJit / 100
    int SubRateDiv = 2;
};

struct TGssSerialRecord {
    int TestPatt = -1;
    int Order = 0;
    int Length = 0;
    int Mode = 0;
    int Relation = 0;  // 0 own edges, 1 clock-synchronous, 2 pattern-synchronous
    double DcdUI = 0, PjS = 0, IsijUI = 0, SrjUI = 0;
    int SubRateDiv = 2;
    double RiseEndUI = 0, FallEndUI = 0;
    int SubRatePhase = 0;
    bool SubRateActive = false;
    double IsiLevel = 1;
    std::vector<uint8_t> Bits;     // Length entries
    std::vector<uint8_t> Symbols;  // Length entries (PAM4)
    std::vector<double> Edges;     // Length + 1 entries, UI; Edges[Length] = Edges[0] + Length
    bool WholeEdges = false;       // every edge i at i UI (no edge shifted)
    std::vector<float> Amps;       // Length entries
    std::vector<int> RisingBits;   // ascending indexes of 1-bits that follow a 0-bit
    std::vector<int> NextRising;   // per bit: the first rising bit at or after it (wrapping)
    double SubRate[32] = {};
};

// Rebuilds bits, symbols, edges and amplitudes for new parameters.
void BuildGssSerialRecord(TGssSerialRecord& R, const TGssSerialParams& Params, const TGssPulseShape& Shape,
                          double Period);

// Normalized NRZ/RZ value (0..1 plus overshoots) at x UI within the pattern.
double GssNrzRzValue(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, double x);
// The same at a given sub-rate phase instead of the record's.
double GssNrzRzValueAt(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, double x,
                       int SubRatePhase);
// Out[k] = GssNrzRzValueAt(.., x[k], SubRatePhase[k]) for k < N; a null
// SubRatePhase stands for the record's phase.
void GssNrzRzValues(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, const double* x,
                    const int* SubRatePhase, int N, double* Out);
// PAM4 levels of a symbol for the level settings in percent.
double Pam4BodToValue(int Symbol, double Level1Pct, double Level2Pct);
double CalcDistorsionFactor(double DistorsionPct, double Step);
// Normalized PAM4 values at x[k] UI, k < N, with the symbol and the fraction
// of each for the ISI noise.
void GssPam4Values(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, const double* x, int N,
                   double Level1Pct, double Level2Pct, double DistorsionPct, double* Out, int* Symbol,
                   double* Fraction);
// Noise multiplier of a PAM4 channel at a symbol level and time in its UI.
double GssIsiFactor(const TGssPulseShape& Shape, double Period, int Level, double TimeUI);
// The first rising bit at or after Start (wrapping); 0 when the pattern has none.
inline int GssFirstRisingBitFrom(const TGssSerialRecord& R, int Start)
{
    if (R.RisingBits.empty() || Start < 0 || Start >= R.Length) return R.RisingBits.empty() ? 0 : R.RisingBits.front();
    return R.NextRising[size_t(Start)];
}

// ---- TDR / TDT ------------------------------------------------------------------
struct TGssTdrRecord {
    int TdrCircuit = 0, TdtCircuit = 0;
    double Tilt = 0;          // TDRSkol / 100
    double W = 0, Tau = 1;    // ringing (rad/s) and decay (s)
    // TDR
    double Rho1 = 0, RoundTrip1 = 0;
    bool TwoSection = false;
    double C0 = 0, RoundTrip2 = 0, M = 0, Q = 0;
    // TDT
    double TdtC0 = 0, TdtM = 0, TdtQ = 0, TdtDelay = 0, TdtGain = 1;
};

double GssReflection(double Z, double Z0);
void BuildGssTdrRecord(TGssTdrRecord& R, int TdrCircuit, int TdtCircuit, int OvershootPct, int TiltPct);
double CalcGssTdrResponse(const TGssTdrRecord& R, double t, bool Inverted);
double GssTdrValue(const TGssTdrRecord& R, double t, bool Inverted);
double GssTdtValue(const TGssTdrRecord& R, double t, bool Inverted);

} // namespace gss
