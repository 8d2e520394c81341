#pragma once
// The time-base autocalibration: a phase machine advanced by one step per
// completed acquisition. It measures the instrument's internal phasing test
// edge on all channels and derives the usable range of the fine
// interpolator (A), the phasing DAC code and the best edge position (B, C,
// D) and, in the full procedure, the time table of the real-time sample
// intervals (E, F). Short mode re-checks the interpolator and re-establishes
// the stored phasing code and position (A, D), falling back to the full
// procedure when the position cannot be reached.
//
// "FLASH:Calibr:AutocalResult" is -1 while it runs, 0 after success (or
// without an instrument), 5 after failure or cancel; a failed or cancelled
// run reads the time-base module back, so the previous constants stay.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "calibration/CalibrationProcedure.h"
#include "calibration/TimeTable.h"
#include "common/Statistics.h"

enum TAutocalTB_Phase {
    tactbCalFineInterpolNew,
    tactbCollectFullPhasingDAC,
    tactbCollectSelectedPhasingDAC,
    tactbSetBestPhase,
    tactbDetectCh1Threshold,
    tactbFillTimeTable,
    tactbWait,
    tactbFalse,
    tactbOk
};

struct TPhasePosition {
    double TimeNs = 0;
    int Count = 0;
    uint8_t Class = 0;
};

struct TPhasingStepStat {
    uint8_t Class = 0;  // 0..3, 4 mixed
    uint16_t DacCode = 0;
    int BadCount = 0;
    std::array<TPhasePosition, 21> Positions{};
    int PositionsCount = 0;
};

struct TFullPosStat {
    std::array<TPhasingStepStat, 34> StepStats{};
    int CommonBadAcqs = 0;
    int DacStepIndex = 0;
    int iStartsCount = 0;
    double TimeCorrecionNs = 0;
};

struct TLinearityData {
    double VLo = 0, TLo = 0, VHi = 0, THi = 0, V0 = 0, T0 = 0;
};

class TAutocalTBF : public TCalibrationWindow {
public:
    TAutocalTBF();

    void SetShortModeIfOK(int PhasingDAC, double BestPhaseTimeNs);
    bool GetShortModeIfOK() const { return FShortMode; }
    void SaveRT_TimeTable2by(TTimeTable2by& TT) const { TT = FTimeTableRT2by; }
    // The form show (fromForm false: the short mode's fallback keeps the log).
    void FormShow(bool fromForm);
    void Continue_Autocal_TB();
    // Progress of the whole procedure, 0..100.
    int GetProgress() const;

    TAutocalTB_Phase FPhase = tactbWait;
    bool FAutoOK = false;
    TStat FStat;
    int FStep = 0;
    int FOldPartReady = 0;
    int FZeroValue = 0, FHighValue = 0;
    int FPhasingDAC_BeforeAdjust = 0;
    int FPhasingDAC_Founded = 0;
    TFullPosStat FFullPosStat;
    std::array<TStat, 3> FStatReminders;
    int FBadPhaseCount = 0;
    double FMinDistanceNs = 55555;
    int FPhasingDAC_BeforeSetBestPhase = 0;
    int FFindBestPhaseI = 0;
    double FBestPhaseBeforeAdjust = 0;
    int FBestPhaseIteration = 0;
    int FGoodSborSelPhasingDACCount = 0;
    double FBestPhaseTimeNs = 0;
    bool FBestPhaseFounded = false;
    TTimeTable2by FTimeTableRT2by;
    double FCriterion = 5e-10;
    TLinearityData FFront;
    bool FShortMode = false;
    bool FVisible = false;
    bool FWasRestart = false;
    int FRestarts = 0, FBadRestarts = 0;
    int FEndingCode = 2;
    bool FInterpolarorError = false;

private:
    void SetPhase(TAutocalTB_Phase Phase);
    void CalFineInterpolator();
    void AcceptFineInterpolator(bool ok);
    void CollectFullPhasingDAC();
    void CollectSelectedPhasingDAC();
    void SetBestPhase();
    void DetectCh1Threshold();
    void FillTimeTable();
    void FinishCalibration(bool Success);
    void RestartPhasingTest(int n);
    void SetPhasingDAC(int code);
    bool CheckRestartSignal();
    void AddPhaseRemainder(double t);
    void AddStepPosition(bool agreement, double t);
    bool CalcTimeCorrectionNs(double& result);
    void ClassifySteps();
    int FindBestPhasingDAC(int& cls);
    double FindBestPosition();
    void ResetFront();
    bool FindFront();
    void Acquire();
};

// Pure parts of the procedure, for reuse and checks.
// Edge time (ns) of a channel's record: -1 without a crossing.
double MeasureEdgeTimeNs(int channel);
// Times of all channels; false when one differs from channel 1's by more than 0.35 ns.
bool MeasureChannelsEdge(std::array<double, 4>& times);
// AC RMS of the first tenth of the record above 3 mV.
bool ChannelShowsSignal(int channel);
// The time correction from the three remainder classes (counts, means):
// error when no class has values or when all three remain.
bool CalcTimeCorrectionFromClasses(const std::array<int, 3>& counts, const std::array<double, 3>& means,
                                   double& result, bool& allThree);
// (round(t - correction) + 28) mod 4.
uint8_t PositionClass(double timeNs, double correctionNs);
// Widest run of good steps of one class: the middle code, -1 when none.
int FindBestPhasingDACOf(const std::array<TPhasingStepStat, 34>& steps, int& cls);

// The whole procedure. Reason as in the schedule (1 start ... 7 period).
int RunTBAutocalibration(uint8_t Reason, bool ShortMode, bool AutoOK);
// One step; called by the acquisition hand-over after each acquisition while the procedure runs.
void StepTBAutocal();
bool TBAutocalRunning();
// The open window, null when none.
TAutocalTBF* AutocalTBWindow();
// Writes the active time table into the instrument's flash.
void WriteTimeTableToFlash();
