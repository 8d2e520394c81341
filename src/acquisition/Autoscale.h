#pragma once
// Autoscale: finds the signals on the input channels and sets vertical scale
// and offset (volts), the trigger (source, level, style, slope, holdoff) and
// the timebase (scale, record length, delay) so that they are shown well. It
// runs as a modal window with a progress bar while the acquisition loop goes
// on underneath: each complete acquisition hands the new waveforms to the
// autoscale step, which evaluates them, changes settings and starts the next
// single acquisition. Every setting changed during the run is undone when the
// window closes; on success the result is applied again as one undoable step.
#include <array>
#include <cstdint>

#include "acquisition/AutoscaleAnalysis.h"
#include "framework/HandlerEnums.h"
#include "framework/Hooks.h"
#include "framework/LanguageForm.h"

class QProgressBar;
class QPushButton;
class QPlainTextEdit;

enum TAutoScaleOf { asoAll, asoXonly, asoYonly, asoTrigOnly };
enum TPhase {
    Phase_I1_AllChannels, Phase_I2_ActiveChannels, Phase_II1_HardChannels, Phase_III1_AnalizeChs,
    Phase_V1_FhasingMasterCh, tph5_Error, tph5_Fin
};

struct TChannelDossier {
    double TrigLevel = 0;
    double TopBaseRelation = 1;
    double Middle = 0, Top = 0, Bot = 0;
    double TrigFreq = 0;
    bool ThreePulses = false;
    bool NegativePulse = false;
    double PulseWidth = 0;
    bool MultiValued = false;
    TKindMV KindOfMultiVal = kmvNRZ;
    double BitPeriod = 0;
    double TrigDelay = 0;
};

struct TTestedChs {
    uint8_t VisibleBefore = 0, ActiveBefore = 0, CurrentPhase = 0, Founded = 0, NotDetectActive_I1 = 0,
            Checked_NDA_I2 = 0, FoundHard_I2 = 0, CheckedHard_II1 = 0, Analized_III1 = 0, MustDisplay = 0;
};

class TAutoScalFrm : public TLanguageForm {
public:
    explicit TAutoScalFrm(QWidget* owner = nullptr);
    ~TAutoScalFrm() override;

    void SetAutoScalFrmSizes(QWidget* mainWindow);
    // One step after each complete acquisition.
    void DevelopNextSignal();
    void UseAutocalResult(TAutoScaleOf what);
    void FinishAutoscale(bool ok);
    int ModalResult() const { return FModalResult; }

    TAutoScaleOf FAutoScaleOf = asoAll;
    int FAutoScale_YOnly_Ch = 0;
    TPhase FPhase = Phase_I1_AllChannels;
    TTestedChs FTestedChs;
    std::array<TChannelDossier, 4> FChannelsDossier;
    int FChActive = 0;
    int FSelectedTrigSource = 0;
    TTrigBasicStyle FSelectedTrigMode = tasEdge;
    int FMasterChannel = 0;
    int FSourceBefore = 0;
    TTrigBasicStyle FAnalogStyleBefore = tasEdge;
    double FAutoScaleHoldoff = 2.996e-6;
    bool FMainSignalIsMultiValued = false;
    int FProgress = 0;

    QProgressBar* pbAutoScale;
    QPushButton* ApplePassiveBtn1;
    QPushButton* pbtnOk;
    QPlainTextEdit* Memo1;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void InitTestedChannels();
    void PrepareAutoscaleSettings();
    void EnterPhase(TPhase phase, int type, bool resetRepeats);
    void StartChannelSearch(int ch);
    void StartChannelAcquisition(int ch, int kind);
    void StartAnalysis();
    void StartChannelAnalysis(int ch);
    void RunPhaseI1();
    void RunPhaseI2();
    void RunPhaseII1();
    void RunPhaseIII1();
    void ChooseTriggerAndMaster();
    void StartPhasing();
    void RunPhaseV1();
    void SetTriggerParameters();
    void SetTimeParameters(const TChannelDossier& d);
    void SetCalibrationParams(int display, uint8_t channels, TTBSmplMode mode, double offset34, double offset12, int kind,
                              double timePerPoint, double scale, int recLen);
    void ReadBackTimebase();
    int PickWidestChannel(bool multiValued, uint8_t among) const;

    int FAcqTypeIndex = 0;
    int FiRepeats = 0;
    int FModalResult = 0;
    int FRL = 0;
    double FTimeByPoint = 0;
    TTBSmplMode FSmplMode = smsRealTime;
    TAutoVertHist YHists[4];
    TCrossingHists FHysts;
};

// Runs a whole autoscale; returns when its window closes.
void RunAutoscaleModal(TAutoScaleOf what, int yOnlyChannel);
// The hand-over's step while the window is shown.
void AutoscaleStep();
// True while the window is shown modally (the demo's trigger reads it).
bool AutoscaleModalShown();
// The "*Autoscale" command's request (the main command runs everything).
void RunAutoscaleFromCommand(int kind);
TAutoScalFrm* AutoscaleWindow();
// The mask feature's answer whether a mask is defined: the display then puts
// every source on the first screen, so the result takes a single screen.
extern THook<bool()> MaskDefinedHook;
