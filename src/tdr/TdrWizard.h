#pragma once
// The calibration and correction wizard ("TDR Normalization"): with the
// user's help it measures a channel's TDR or TDT reference values and, for a
// correction, records the reference responses the correction filter is built
// from. A TDR calibration measures the open end of the reference plane, a TDR
// correction a reference short and then a 50-ohm load, a TDT calibration or
// correction the step arriving through a direct connection; a differential or
// common-mode device first equalizes the two channels' timing by the
// stimulus deskew.
//
// The work is a phase machine advanced by the acquisition hand-over once per
// acquisition; each phase averages a number of acquisitions and ends by
// asking for the next single one. Every setting the wizard changes on the way
// is recorded and restored when it ends, by OK or Cancel; OK then stores the
// results. The window is modal for the user but never blocks the event loop,
// so remote clients are served while it is open. Headless, the finished
// wizard is accepted as its default button would be.
#include <QString>
#include <memory>
#include <vector>

#include "framework/LanguageForm.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TAppleHandler;
class TSignalObj;
class TUndoBuffer;

enum TTDR_CalcNormPhase {
    tnfCheckOpenEndSignal, tnfFineMeasOpenEndSignal, tnfNormCheckShort_TDR, tnfNormDifDeskewCorrect_TDR,
    tnfNormFineMeasShort, tnfNormCheck_50Ohm_TDR, tnfNormFineMeas50Ohm_TDR
};
enum TTDT_CalcNormPhase { tdtnfCheckGeneratorAndFindPreliminaryRefTime, tnfNormDifDeskewCorrect_TDT, tdtnfFindRefTimeFine };

class TfrmTDR_TDT_Normalization : public TLanguageForm {
public:
    TfrmTDR_TDT_Normalization(QWidget* owner, int channel, int dut, bool onlyCalibration);
    ~TfrmTDR_TDT_Normalization() override;

    // The start of the procedure (settings, first acquisition).
    void FormShow();
    // One step of the phase machine; the hand-over calls it after every
    // acquisition while the wizard is busy.
    void MakeNextSignal();
    // Ends the wizard with OK (1) or Cancel (2): settings restored, results
    // stored on OK, the window closed.
    void Finish(int modalResult);
    // Ends the wizard without touching any setting (the program is ending and
    // the settings are going away).
    void Discard();

    bool Busy() const { return FBusy; }
    bool Finished() const { return FFinished; }
    int Channel() const { return FChannel; }
    int HandlerChannel() const;
    bool IsTdr() const { return FTDR; }
    int Phase() const { return FTDR ? int(FTDR_CalcNormPhase) : int(FTDT_CalcNormPhase); }
    int ModalResult() const { return FModalResult; }

    QLabel* LblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Results (volts or seconds).
    double FTimeOfRefPlane = 0, FTimeOfRefPlaneCh2 = 0, FLvl_50_Ohm_TDR = 0, FReflectFromShortEndAmplWithSignum = 0;
    double FShort_Reper = 0, FShortEnd = 0, FOhm50_Reper = 0, FOhm50End = 0;
    double FVoltageOfZero_TDT = 0, FStepAmplitude_TDT = 0;
    int FStageOfDeskewCorrect = 1;
    double FFirstDifferReference = 0, FFirstDeskewWalue = 0, FSecondDifferReference = 0, FSecondDeskewWalue = 0;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Averaging of the acquisitions of a phase.
    void RestartAccumulation(int target);
    bool Accumulate(int slot, int sourceSignal, TSignalObj& target);
    void ShowProgress(int phaseProgress);
    void RequestNextSignal();
    void FailCheck(const QString& key);
    void FinishProcedure();
    bool CheckWindow(double t) const;
    void RefreshHeads();
    bool DeskewStep(double t1, double t2);
    void StepTdr();
    void StepTdt();
    int DutSource() const;

    int FChannel;
    int FDUT;
    bool FTDR;
    bool FOnlyCalibr;
    int FStimulus;
    bool FNegative;
    bool FY_CalMode = false;
    TTDR_CalcNormPhase FTDR_CalcNormPhase = tnfCheckOpenEndSignal;
    TTDT_CalcNormPhase FTDT_CalcNormPhase = tdtnfCheckGeneratorAndFindPreliminaryRefTime;
    bool FBusy = false;
    bool FFinished = false;
    int FModalResult = 0;
    // Averaging state.
    int FCount = 0, FTarget = 0;
    std::vector<double> FSum[2];
    std::vector<int> FHits[2];
    double FStartLevel[2] = {}, FEndLevel[2] = {};
    int FProgressLow = 0, FProgressHigh = 100;
};

// Opens the wizard for channel 0..1 and DUT mode d: calibration only, or a
// correction (whose end sets up or releases the channel's corrected signal).
// Nothing happens while a wizard is open.
void OpenTdrWizard(int channel, int dut, bool onlyCalibration);
TfrmTDR_TDT_Normalization* TdrWizardWindow();
bool TdrWizardExists();
// The wizard is open and measures this channel (a differential device: both).
bool TdrWizardWorksOn(int channel);
// The hand-over's step.
void TdrWizardStep();
// "DoCalibrateRho" and "SaveRefWfm" of a channel: the calibration wizard.
void DoCalibrateRhoCommand(TAppleHandler* h);
void SaveRefWfmCommand(TAppleHandler* h);
// Drops an open wizard and its record without touching the settings (end of
// the program).
void CloseTdrWizard();
