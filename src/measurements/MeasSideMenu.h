#pragma once
// The side-menu pages of the automatic measurements with their limit test
// and of the histogram function. Their controls are bound by mnemonic path to
// the "Meas:", "Limit" and "Hist:" commands; the pages only re-point the
// controls whose command depends on the displayed source, the threshold unit,
// the margin mode, the statistics mode, the chosen limit slot, the histogram
// axis and its scale kind.
#include "framework/SideMenuPage.h"

class QLabel;
class TApplCheckBtnsGrid;
class TApplEditor;
class TApplOnOffButton;
class TApplRadioBtnsGrid;
class TAppl_Switcher;
class TMnemonicPanel;

class TMeas_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TMeas_SM_Apple(QWidget* AOwner);
    void ChangeFewMnemonics() override;
    void AfterSwitchPanel(int ActivePanel) override;

    TApplMenuPanel* smpnlMeas = nullptr;
    TApplMenuPanel* smpnlMeas_2 = nullptr;
    TApplMenuPanel* smpnlMeas_3 = nullptr;
    TMnemonicPanel* pnlScalarMeasParam = nullptr;
    TMnemonicPanel* pnlFFTMeasParam = nullptr;
    TMnemonicPanel* mnpanTrace_To_Trace_Meas = nullptr;
    TApplOnOffButton* oobtnInterSignalMeas = nullptr;
    TApplCheckBtnsGrid* chbgX_Params = nullptr;
    TApplCheckBtnsGrid* chbgY_Params = nullptr;
    TMnemonicPanel* mnpnlMeasDefMethod = nullptr;
    TMnemonicPanel* mnpnlMeasDefThresholds = nullptr;
    TMnemonicPanel* mnpnlMeasDefMargins = nullptr;
    TMnemonicPanel* mnpnlMeasDefStatistics = nullptr;
    TApplEditor* edswUpperThresh = nullptr;
    TApplEditor* edswMiddleThresh = nullptr;
    TApplEditor* edswLowerThresh = nullptr;
    TApplEditor* edswLeftMargins = nullptr;
    TApplEditor* edswRightMargins = nullptr;
    TApplEditor* edswStatParameter = nullptr;
    TMnemonicPanel* mnpnlLimParams = nullptr;
    QLabel* lblConditionOf = nullptr;
    TApplEditor* edLoLimitOrCentre = nullptr;
    TApplEditor* edUpLimitOrDelta = nullptr;
    TApplEditor* edLimitNumberOf = nullptr;

private:
    void SetVisibilityOfParametersDependingOnInterChannel();
    void ChangeLimitMnemonics();
    // The bindings follow every change of the controls they depend on.
    void FollowChanges(TAppl_Switcher* Control);
    bool FChanging = false;
};

class THist_SM_Apple : public TAppleSideMenuForm {
public:
    explicit THist_SM_Apple(QWidget* AOwner);
    void ChangeFewMnemonics() override;

    TApplMenuPanel* smpnlHist = nullptr;
    TApplMenuPanel* smpnlHist_2 = nullptr;
    TApplEditor* edNumberOf = nullptr;
    TApplEditor* edLeft = nullptr;
    TApplEditor* edRight = nullptr;
    TApplEditor* edTop = nullptr;
    TApplEditor* edBottom = nullptr;
    TApplEditor* edScale = nullptr;
    TApplEditor* edOffset = nullptr;

private:
    bool FChanging = false;
};

// The page classes join the side-menu mechanism (run by the registrations of
// the measurement and histogram commands).
void RegisterMeasSideMenuPage();
void RegisterHistSideMenuPage();
