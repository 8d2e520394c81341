#pragma once
// The Adjustment side-menu page: the factory service page on which the
// calibration constants are adjusted by hand and stored as the factory copy.
// Three panels (Vertical, Time Base, Calibrators) of controls bound to the
// constants; the page re-points the controls that serve a chosen band,
// channel or branch, keeps the calibrator-voltage captions current and
// switches the calibrator-voltage mode off when the technician changes what
// is adjusted. Showing the page loads the factory copies; closing it warns
// about factory changes not stored and loads the calibration copies again.
// Pixel positions are of the page's panels.
#include "calibration/ServicePageParts.h"
#include "framework/ControlBinding.h"
#include "framework/SideMenuPage.h"

class QLabel;
class QTimer;
class TApplEditor;
class TApplLabel;
class TApplMenuPanel;
class TApplOnOffButton;
class TApplRadioBtnsGrid;
class TAppleMainCommandBtn;
class TAppleSideMenuCommandBtn;
class TApplePassiveBtn;
class TMnemonicPanel;

// The hidden service panel: its text shows only after the pointer rested on
// it for three seconds; a release then raises a run-time error on purpose.
class TRuntimeErrorPanel : public TPanel {
public:
    explicit TRuntimeErrorPanel(QWidget* parent);
    bool Raised() const { return FRaised; }
    QColor TextColor() const { return FTextColor; }
    QTimer* ArmTimer() const { return FTimer; }
    // The timer's end: the text turns dark red and the panel rises.
    void Arm();

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTimer* FTimer;
    QColor FTextColor;
    bool FRaised = false;
};

class TAdjustment_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TAdjustment_SM_Apple(QWidget* owner);
    ~TAdjustment_SM_Apple() override;
    // Closing the page switches the adjustment voltage off, warns that
    // unstored changes are lost and reloads the calibration in use.
    void Leave() override;
    void ChangeFewMnemonics() override;
    void SetTopPanel(int np) override;

    void ChangeVerticallMnemonics();
    void RetargetAdcControls();
    void RetargetZeroTimeEditors();
    void ChangeCapt_ADCCalibrateBtn();
    void WriteVoltageValueToAllSwitchers();
    // "Change.." of the hardware features.
    void ChangeHardwareFeatures();
    // The page serves a technician who was granted access (the language
    // file's record of every page shows it without one and leaves the
    // instrument alone).
    bool Serving() const { return FServing; }

    // ---- Vertical ----
    TApplMenuPanel* smpnlVertical;
    TApplRadioBtnsGrid* rgVertAdjust;
    TMnemonicPanel* mpInputs;
    QLabel* lblBandwidthHeader;
    TApplRadioBtnsGrid* rgBandwidth;
    TApplEditor* edBalance[4];
    TApplEditor* edOffsetCal[4];
    TApplEditor* edFuture[3];
    TApplEditor* edTbBFuture;
    TApplOnOffButton* ooCalVoltInputs;
    TMnemonicPanel* mpAdc;
    TApplEditor* edClockWidth;
    TApplEditor* edClockDelay;
    TApplRadioBtnsGrid* rgAdcChannel;
    TApplRadioBtnsGrid* rgAdcBandwidth;
    TMnemonicPanel* mpAdcChannel;
    TMnemonicPanel* mpAdcBand;
    QLabel* lblAdcBand;
    TApplEditor* edAdcGain;
    TApplEditor* edAdcRef;
    TApplRadioBtnsGrid* rgBranch;
    TMnemonicPanel* mpBranch;
    TApplEditor* edBranchGain;
    TApplEditor* edBranchOffset;
    TAppleMainCommandBtn* cmdAdcCalibrate;
    TApplePassiveBtn* pbBranchesInfo;
    TAppleSideMenuCommandBtn* cmdResetBranches;
    TApplOnOffButton* ooCalVoltAdc;
    TMnemonicPanel* mpTrigger;
    TApplEditor* edLevelZero[5];
    TApplEditor* edLevelCal[5];
    TMnemonicPanel* mpVertStore;
    TAppleSideMenuCommandBtn* cmdVertStoreFactory;
    TAppleSideMenuCommandBtn* cmdVertRecallFactory;
    TApplePassiveBtn* pbVertInfo;

    // ---- Time Base ----
    TApplMenuPanel* smpnlTimeBase;
    TApplRadioBtnsGrid* rgTBAdjust;
    TMnemonicPanel* mpInterp;
    TMnemonicPanel* mpDelay;
    TApplEditor* edCommonZeroTime;
    TApplEditor* edTrigDelay[4];  // Trig2..Trig5
    TApplEditor* edDZeroTime[4];
    TApplEditor* edMiddleBwCorr;
    TApplEditor* edNarrowBwCorr;
    TMnemonicPanel* mpTBRest;
    TApplEditor* edVcxoTuning;
    TApplOnOffButton* ooPhasing;
    TApplRadioBtnsGrid* rgPhasingSource;
    TApplEditor* edInterpDelay;
    TApplEditor* edTuningFreqCount;
    TApplEditor* edPhasingDac;
    TApplEditor* edVcxoDither;
    TApplEditor* edCFuture;
    TAppleSideMenuCommandBtn* cmdTBStoreFactory;
    TAppleSideMenuCommandBtn* cmdTBRecallFactory;
    TApplePassiveBtn* pbTBInfo;
    TApplePassiveBtn* pbSetModelAndSerial;

    // ---- Calibrators ----
    TApplMenuPanel* smpnlCalibrators;
    TApplEditor* edCalZero[4];
    TApplEditor* edCalVoltage[4];
    TApplEditor* edTrueVoltage;
    TApplEditor* edOutCalZero;
    TApplEditor* edOutCal1V;
    TApplOnOffButton* ooCalVoltCalibrators;
    TMnemonicPanel* mpHwFeatures;
    TApplLabel* lbFeatValue;
    TApplePassiveBtn* pbChangeFeatures;
    TMnemonicPanel* mpInstalled;
    TApplOnOffButton* ooCdrInstalled;
    TApplOnOffButton* ooLowJitInstalled;
    TAppleSideMenuCommandBtn* cmdCalStoreFactory;
    TAppleSideMenuCommandBtn* cmdCalRecallFactory;
    TApplePassiveBtn* pbCalInfo;
    TRuntimeErrorPanel* pnlRuntimeError;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildVerticalPanel();
    void BuildTimeBasePanel();
    void BuildCalibratorsPanel();
    // A selector whose change switches the calibrator-voltage mode off first.
    void SwitchesCalibratorOff(TApplRadioBtnsGrid* selector);
    void ChangeMnemonicsNow();

    bool FServing = false;
    bool FLoaded = false;
    TNestedUpdate FUpdate;
};

// Registers the page kind SMAdjustment and the services the calibration asks
// of every shown Adjustment page.
void RegisterAdjustmentPage();
// Every shown Adjustment page re-points its controls and captions.
void RefreshAdjustmentMenus();
// Either side-menu slot holds the Adjustment page.
bool AdjustmentPageShown();
