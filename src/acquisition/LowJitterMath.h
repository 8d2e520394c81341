#pragma once
// The low-jitter correction as a derived waveform: the math operation
// LowJitter of a function F1..F4 takes a signal, a reference sine and the
// same reference delayed, measures the two references once (levels from
// histograms, the phase difference from the radii of the normalised pairs
// near the diagonals) and moves every point of the signal to the time its
// reference phase says it belongs to. Volts, seconds; sources 0..7 (Ch1..F4).
#include <array>
#include <cstdint>

#include "common/Statistics.h"

class TSignalObj;

class TLowJitterSolver {
public:
    static constexpr int kBins = 5201;

    TLowJitterSolver(int theRef, int theRefDelay);

    int RefSignal() const { return FRefSignal; }
    int RefDelaySignal() const { return FRefDelSignal; }
    // Takes the references' current waveforms: histograms until 5,000 points,
    // then the levels, then the phase statistics.
    void UseNewSignals();
    bool RefSignalsMeasured() const { return FPhaseFound; }
    bool LevelsFound() const { return FLevelsFound; }
    // Peak-to-peak amplitudes, centres (volts) and the phase difference (degrees).
    void GetReferenceParameters(double& RA, double& R0, double& RDA, double& RD0, double& DelPhaseDegree) const;

private:
    void FindLevels();

    int FRefSignal;
    int FRefDelSignal;
    double FRefAdd = 0, FRefMult = 0, FRefDelAdd = 0, FRefDelMult = 0;
    double FRefAmpl = 0, FRefZero = 0, FRefDelAmpl = 0, FRefDelZero = 0;
    std::array<uint64_t, kBins> FRefYHist{};
    std::array<uint64_t, kBins> FRefDelYHist{};
    uint64_t FHistPoints = 0;
    bool FLevelsFound = false;
    TStat FStatEqualSignum;
    TStat FStatDifferSignum;
    bool FPhaseFound = false;
    double FDelayPhase = 0;
};

// The operation for function Row (0..3) into its waveform Result: false
// while the references are not measured yet.
bool CalcLowJitterOperation(int Source, int Ref, int RefDel, int Row, TSignalObj& Result);
// Drops the solver (display cleared, program end).
void FreeLowJitterSolver();
const TLowJitterSolver* LowJitterSolver();
// The phase offset of the operation in reference periods; above 50,000 it is unset.
void ResetLowJitterPhaseOrigin();
double LowJitterPhaseOrigin();
// Fills the math functions' low-jitter entries.
void InstallLowJitterMath();
