#pragma once
// The characterisation of the low-jitter reference clock: a small modal
// window whose phases advance once per acquisition. It measures amplitude and
// offset of the two reference channels, their phase difference and the
// reference frequency, and moves the instrument's reference deskew until the
// two references are 90 degrees apart; its results go into the "LowJitter:"
// settings. With the triggered target one more acquisition measures the phase
// zero. Deskew values are the -1..1 of "LowJitter:RefDeskew", angles degrees.
#include <QString>
#include <cstdint>
#include <memory>

#include "acquisition/Lissajous.h"
#include "framework/HandlerEnums.h"
#include "framework/LanguageForm.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TApplOnOffButton;

enum TAdaptation_Phase {
    tadbCalcParamsForZeroDeskew,
    tadbCalcParamsForDeskew_P02,
    tadbCalcParamsForDeskew_M02,
    tadbCalcParamsFor_P3,
    tadbCalcParamsFor_P4,
    tadbCalcParamsFor_P5,
    tadbCalc_PTarget_MeasFreq,
    tadbCalcCompleteOfLissazuVCXO_Norm,
    tadbCalcCompleteOfLissazuVCXO_Min,
    tadbCalcCompleteOfLissazuVCXO_Max,
    tadbbWait,
    tadbFalse,
    tadbOk
};

struct TLissaguPoint {
    double Deskew = 0;
    double K = 0;
    double Grad = 0;
};

class TfrmAdaptation : public TLanguageForm {
public:
    explicit TfrmAdaptation(QWidget* owner = nullptr);
    ~TfrmAdaptation() override;

    void FinishAutocal(bool PositiveResult);
    void SetAdaptationFrmSizes(bool Debug);
    void AdaptationStep();
    void EnterAdaptationPhase(TAdaptation_Phase p);
    void SetAdaptationSignalLength(int32_t n);
    void PublishAdaptationResults();
    // The instrument set up for the characterisation (from the showing).
    void PrepareInstrument();
    void ShowAdaptationError(uint32_t code);
    // 1 OK, 2 Cancel, 0 while open.
    int ModalResult() const { return FModalResult; }
    QString LogText() const;
    void AddLog(const QString& line);

    bool FAutoFinDebugDlg = true;
    TLJFreqMode_Presc FMeasFreqMethod = ljfpManual;
    bool FAutoOK = true;
    std::unique_ptr<TLissaguCharacterizer> FLissaguCharacterizer;
    TAdaptation_Phase FAdapt_Phase = tadbCalcParamsForZeroDeskew;
    TLissaguPoint FPzero, FP_P02, FP_M02, FP3, FP4, FP5, FPTarget;
    bool FDeskewIncreaseCh4Phase = false;
    bool FAngle0_Less90 = false;
    bool FFhaseShiftIsPositive = false;
    double FFreq = 0;
    bool FFreqMeasOK = false;
    int32_t FAdaptSignalLen = 15000;
    TReferPair FMiddles2{0, 0};
    TReferPair FAmpls2{0, 0};
    double FNoise_A = 0;
    int32_t FAutoFinDebugDlgTime = 0;
    bool FFirstPass = true;

    QPlainTextEdit* Memo_LJ;
    QPushButton* btnOK555;
    QPushButton* btnCancel;
    QProgressBar* ProgressBar1;
    TApplOnOffButton* ooAutoFinish;
    QProgressBar* pbAutoFinish;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Evaluates the finished phase; false when it failed.
    bool EvaluatePhase();
    bool MeasureReferenceFrequency(double& hz);
    void StartNextAcquisition();
    void Timer1Timer();
    int FModalResult = 0;
    bool FPrepared = false;
};

// The whole procedure, modal; true when it ended successfully.
bool RunLowJitterCharacterization(bool TriggeredTarget, bool AutoOK);
// The hand-over's step: the open window's next step.
void AdaptationAfterAcquisition();
// The open window (null otherwise).
TfrmAdaptation* AdaptationWindow();
// "SHADOW:LowJitter:AutoOkDbgDlg" to the open window.
void PassAutoFinishToAdaptationWindow();
// The hand-over's step after the phase-zero acquisition: the measurement,
// the user's timebase back, the full mode Triggered and the run control and
// holdoff mode from before the characterisation.
void FinishPhaseZeroMeasurement();
// The reference frequency measured by the trigger frequency meter twice
// (first value; 32 when the two differ by more than 0.01 percent, 16 when it
// is not above the lowest reference frequency less 1 MHz, else 0).
uint32_t ReferenceFrequencyCode(double first, double second);
