#pragma once
// The Utility side-menu page: the calibration panel (automatic calibrations
// of the channels and the time base, when the schedule calibrates, the
// balance of the channel offsets of a common band, store and recall of the
// calibration constants), the demo instrument's simulated signals and the
// calibrator output. Every control is bound to a command by its path; the
// page only re-points the balance editors to the chosen band and the demo
// signal controls to the chosen channel and the generator feeding it.
// Also the "Demo Signals Additional" window with the simulator's further
// settings. Pixel positions are of the page's panels.
#include <QDialog>
#include <QPoint>

#include "calibration/ServicePageParts.h"
#include "framework/SideMenuPage.h"

class QLabel;
class TApplCheckBtnsGrid;
class TApplEditor;
class TApplLabel;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TAppleSideMenuCommandBtn;
class TApplePassiveBtn;
class TDropDownListBox;
class TMnemonicPanel;

class TUtil_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TUtil_SM_Apple(QWidget* owner);
    void ChangeFewMnemonics() override;

    // The four balance editors follow "SHADOW:AllChsBand".
    void RetargetUtilBalanceEditors();
    // The demo signal controls follow the chosen channel, its generator and output.
    void RetargetDemoSignalControls();
    // With a header of one line the calibration panel carries its own title.
    void ExpandCalibrationPanel();
    bool PanelExpanded() const { return FPanelExpanded; }

    // ---- calibration ----
    TApplMenuPanel* smpnlCalibration;
    QLabel* lblCalibrate;
    QLabel* lblCalibrationStatus;
    TApplRadioBtnsGrid* rgUnit;
    TApplCheckBtnsGrid* chbgCalibrateWhen;
    TApplEditor* edCalPeriod;
    TApplEditor* edTempChange;
    TMnemonicPanel* mpVertical;
    TAppleSideMenuCommandBtn* cmdVertProceed;
    TApplRadioBtnsGrid* rgBandwidth;
    QLabel* lblBandwidthHeader;
    TApplEditor* edBalance[4];
    TAppleSideMenuCommandBtn* cmdVertStore;
    TAppleSideMenuCommandBtn* cmdVertRecall;
    TAppleSideMenuCommandBtn* cmdVertRecallFactory;
    TApplePassiveBtn* pbBranchesInfo;
    TApplePassiveBtn* pbBranchPlaces;
    TApplePassiveBtn* pbVertInfo;
    TMnemonicPanel* mpTimeBase;
    TAppleSideMenuCommandBtn* cmdTBProceed;
    TApplEditor* edVcxoTuning;
    TMnemonicPanel* mpInterpolator;
    TApplEditor* edLowVoltage;
    TApplEditor* edHighVoltage;
    TApplLabel* lbTargetAmplitude;
    TApplLabel* lbLastAmplitude;
    TAppleSideMenuCommandBtn* cmdTBStore;
    TAppleSideMenuCommandBtn* cmdTBRecall;
    TAppleSideMenuCommandBtn* cmdTBRecallFactory;
    TApplEditor* edLJReferDeskew;
    TApplePassiveBtn* pbTBInfo;

    // ---- demo signals ----
    TApplMenuPanel* smpnlDemo;
    TApplRadioBtnsGrid* rgChannel;
    TApplRadioBtnsGrid* rgGenerator;
    TApplRadioBtnsGrid* rgOutput;
    QLabel* lblCable;
    TApplRadioBtnsGrid* rgLengthMode;
    TApplEditor* edCable;
    TApplRadioBtnsGrid* rgParameters;
    TMnemonicPanel* mpVertParams;
    TApplRadioBtnsGrid* rgPolarity;
    TApplEditor* edPosOvershot;
    TApplEditor* edNegOvershot;
    TApplEditor* edDroop;
    TMnemonicPanel* mpAmplOffset;
    TApplEditor* edAmplitude;
    TApplEditor* edOffset;
    TMnemonicPanel* mpNoise;
    TApplEditor* edNoise;
    TMnemonicPanel* mpPrbs;
    TApplRadioBtnsGrid* rgOutputMode;
    TApplEditor* edLevel1;
    TApplEditor* edLevel2;
    TDropDownListBox* ddPrbsSequence;
    TMnemonicPanel* mpTdrCircuit;
    TDropDownListBox* ddTdrCircuit;
    TMnemonicPanel* mpTdtCircuit;
    TDropDownListBox* ddTdtCircuit;
    TMnemonicPanel* mpLowJitterPhases;
    TApplEditor* edCh3Phase;
    TApplEditor* edCh4DeltaPhase;
    TMnemonicPanel* mpHorizParams;
    TApplEditor* edFrequency;
    TApplEditor* edJitter;
    TApplEditor* edWidth;
    TApplEditor* edRiseTime;
    TApplEditor* edFallTime;
    TApplEditor* edDeltaPhase;
    TDropDownListBox* ddStdFrequency;
    TApplEditor* edPeriod;
    TApplRadioBtnsGrid* rgParamMode;
    TApplEditor* edDistortion;
    TMnemonicPanel* mpAuxParams;
    TApplePassiveBtn* pbAddGenParams;

    // ---- calibrator output ----
    TApplMenuPanel* smpnlCalibrator;
    TApplRadioBtnsGrid* rgCalWaveform;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildCalibrationPanel();
    void BuildDemoPanel();
    void BuildCalibratorPanel();
    void ChangeMnemonicsNow();

    bool FPanelExpanded = false;
    TNestedUpdate FUpdate;
};

// "Demo Signals Additional": further simulator settings under "Shadow:GSS".
class TfrmAddGenParams : public QDialog {
public:
    explicit TfrmAddGenParams(QWidget* owner = nullptr);
    TApplEditor* edDevNoise;
    TApplEditor* edSegmInterval;
    TApplePassiveBtn* pbClose;
};

// Shows "Demo Signals Additional" modally, 200 px left of and 20 px below the point.
void ShowAddGenParams(const QPoint& at);

// Registers the page kind SMUtility.
void RegisterUtilityPage();
// The "Demo Signals Additional" window for the English language file.
QWidget* CreateAddGenParamsForLanguageFile();
