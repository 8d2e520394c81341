#pragma once
// The optical page of the side menu: where the O/E converter's signal goes,
// the wavelength whose conversion gain (V/W) the optical measurements use,
// the dark level compensation (%) with its calibration, and the user
// calibration points (wavelength in metres, gain in V/W) with the input
// power (W) of their calibration. The converter's commands are not part of
// this build, so the controls name paths under ":N/U:Flash:OEConv" that no
// setting answers; the page itself only shows which user points are defined
// and points the point controls to the chosen point. Pixels of the panel.
#include "framework/SideMenuPage.h"

class QLabel;
class QShowEvent;
class TApplEditor;
class TApplLabel;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TAppleSideMenuCommandBtn;
class TDropDownListBox;

class TOE_Conv_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TOE_Conv_SM_Apple(QWidget* owner);
    // The point controls follow the point chosen in rgPointIndex.
    void ChangeFewMnemonics() override;
    // The point selector shows the entry number of every defined point ("-"
    // for the others); the user wavelength list holds the defined points'
    // wavelengths in entry order, or "Undefined" when there are none.
    void UpdateCalPointDigits();

    TApplMenuPanel* pnlOE1 = nullptr;
    TApplRadioBtnsGrid* rgTrigSource = nullptr;   // destination
    TApplRadioBtnsGrid* rgWaveLength = nullptr;
    TDropDownListBox* lbUserWaveLength = nullptr;
    TApplLabel* ApplLabel1 = nullptr;             // conversion gain
    QLabel* lblDarkLevelCalibration = nullptr;
    TApplEditor* edDarkLevel = nullptr;
    TAppleSideMenuCommandBtn* cmndAutocalTB = nullptr;  // dark level calibration
    QLabel* lblUserWavelengthCalibration = nullptr;
    TApplRadioBtnsGrid* rgPointIndex = nullptr;
    TApplEditor* edPointWaveLength = nullptr;
    TApplEditor* edPointGain = nullptr;
    TAppleSideMenuCommandBtn* cmdErasePoint = nullptr;
    TAppleSideMenuCommandBtn* cmdEraseAll = nullptr;
    TApplEditor* ApplEditor4 = nullptr;           // input power
    TAppleSideMenuCommandBtn* cmndWavelengthCal = nullptr;
    TAppleSideMenuCommandBtn* cmdStore = nullptr;
    TAppleSideMenuCommandBtn* cmdRecall = nullptr;
    TAppleSideMenuCommandBtn* cmdRecallFactory = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

// Registers the page class of the side-menu kind SMOptic.
void RegisterOEConverterPage();
