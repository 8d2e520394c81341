#pragma once
// The TDR/TDT side-menu page: the set-up of the channel chosen on the page,
// and the stimulus outputs of the step generator (one panel per generator
// kind; only the current model's kind is offered). The set-up panel's
// controls address the chosen channel's settings through the panel's group
// path, which follows the channel, the mode and the preset unit.
#include "framework/SideMenuPage.h"

class QLabel;
class TApplEditor;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TAppleSideMenuCommandBtn;
class TApplOnOffButton;
class TSourceListBox;

class TTDR_TDT_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TTDR_TDT_SM_Apple(QWidget* owner);
    void ChangeFewMnemonics() override;

    TApplMenuPanel* pnlTdrTdtSetup = nullptr;
    TApplMenuPanel* pnlTdrTdt1_9411 = nullptr;  // stimulus of the settable-amplitude kind
    TApplMenuPanel* pnlTdrTdt1_9412 = nullptr;  // stimulus of the head kind
    TApplRadioBtnsGrid* rbgMode = nullptr;
    TApplRadioBtnsGrid* ApplRadioBtnsGrid16 = nullptr;  // channel
    TApplEditor* edAmplitudeCorr = nullptr;
    TApplEditor* edReferencePlane = nullptr;
    TAppleSideMenuCommandBtn* cmndDoRefPlaneCal = nullptr;
    TApplRadioBtnsGrid* rbgDestination = nullptr;
    TApplRadioBtnsGrid* rbPolarity = nullptr;
    TApplRadioBtnsGrid* rbVerticalScaleTDR = nullptr;
    TApplEditor* edBaseLineOrZeroCorr = nullptr;
    TApplRadioBtnsGrid* ApplRadioBtnsGrid20 = nullptr;  // horizontal scale
    TApplRadioBtnsGrid* ApplRadioBtnsGrid21 = nullptr;  // preset unit
    TApplEditor* edCoefUkor = nullptr;
    TApplEditor* edCorrectTime = nullptr;
    TApplOnOffButton* ooCorrect = nullptr;
    TApplRadioBtnsGrid* rbgDUT = nullptr;
    TApplRadioBtnsGrid* rbVerticalScaleTDT = nullptr;
    TAppleSideMenuCommandBtn* cmndSaveRefWfm = nullptr;
    TSourceListBox* FirstChannel = nullptr;
    TSourceListBox* SecondChannel = nullptr;
    TApplOnOffButton* ooStimulOut1On = nullptr;
    TApplOnOffButton* ooStimulOut2On = nullptr;
    TApplOnOffButton* ooStimulOut1On_2 = nullptr;
    TApplOnOffButton* ooStimulOut2On_2 = nullptr;

private:
    bool FChanging = false;
    void FormCreate();
    void BuildSetupPanel();
    void BuildSrdPanel();
    void BuildTdPanel();
};

// Registers the page class for the side-menu kind SMTDR.
void RegisterTdrSideMenuPage();
