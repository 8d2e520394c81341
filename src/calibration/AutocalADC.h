#pragma once
// The ADC branch autocalibration of one channel and bandwidth row: each
// channel digitises through eight interleaved ADC branches whose mean
// values the instrument reports; measured at two offsets and at zero, they
// give the branch "Gain" (1/8192 steps) and "Offset" constants. Also the
// branch report parser shared with the channel autocalibration, the branch
// information window and the branch places window.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

#include "calibration/CalibrationProcedure.h"
#include "common/Statistics.h"

class QPlainTextEdit;
class QTableWidget;
class QTimer;

enum TAutocalADC_Mode2 { aadcmGainsEverywhere, aadcmFull, aadcmGain, aadcmZero };
enum TAutocalADC_Phase {
    tasphCheckSignal,
    tasphFindLoOfs,
    tasphFindHiOfs,
    tasphMeasLoOfs,
    tasphMeasHiOfs,
    tasphMeasZrOfs,
    tasphOk
};

class TfrmAutocalADC : public TCalibrationWindow {
public:
    TfrmAutocalADC();
    void ResetAllVars();
    void FormShow();
    void Continue_Autocal_ADC();
    int Progress() const;
    void SetResultsIntoHandlers();

    QTableWidget* sgResult = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* TimerAutoFinish = nullptr;

    TAutocalADC_Mode2 FMode = aadcmFull;
    int FChannel = 0;
    TAutocalADC_Phase FPhaseADC = tasphCheckSignal;
    double FLoOfs = 0.2, FHiOfs = -0.2;
    int FAcqs = 0;
    int FRepeats = 0;
    std::array<TStat, 8> FStatLo, FStatHi, FStatZr;
    std::array<double, 8> FCorrGain{}, FCorrOffs{};
    double FCodeByDiv = 4000;
    int FMiddleCode = 20480;
    int FBandw = 0;
    bool FAdjustMode = true;
    bool FAutoCloseWhenOK = false;

private:
    void EnterPhase(TAutocalADC_Phase p);
    void Advance();
    void ComputeResults();
    int Rounds() const { return FAdjustMode ? 5 : 1; }
};

// The eight branch values of a report "1 <channel> v1,...,v8" (comma- or
// blank-separated; missing values are 0); the result is the mean of the
// values read. A header naming another channel is an internal error.
double ParseBranchValues(int channel, const QString& report, std::array<double, 8>& values);

// Starts the calibration of a channel's bandwidth row; false when it did not
// start (another procedure runs). The end is reported to the procedure queue.
bool RunADCAutocalibration(int channel, int band, bool adjustMode, bool autoClose, TAutocalADC_Mode2 mode);
// Every channel of the model in every bandwidth row, stopping at the first failure.
void RunADCGainsEverywhere();
void StepADCAutocal();
bool ADCAutocalRunning();
TfrmAutocalADC* AutocalADCWindow();

// ---- branch information window ------------------------------------------------------
void ShowBranchInfo(int channel);
void RefreshBranchInfo(int channel);
void InvalidateBranchInfo();
QString BranchInfoText(int channel);
QWidget* BranchInfoWindow();

// ---- branch places window -------------------------------------------------------------
void ShowBranchPlaces();
QWidget* BranchPlacesWindow();
