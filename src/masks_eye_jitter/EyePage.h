#pragma once
// The side-menu page of the eye measurement: the measured type, source and
// parameter groups of the chosen type (panel "Parameter"), and the NRZ/RZ or
// PAM4 definition settings with the statistics (panel "Definition"). Its
// controls are bound by mnemonic to the "Eye:" handlers.
#include "framework/SideMenuPage.h"

class TApplEditor;
class TMnemonicPanel;
class TPam4Picture;

class TEye_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TEye_SM_Apple(QWidget* AOwner);

    void ChangeFewMnemonics() override;
    // Parameter panels of the type (0 Off, 1 NRZ, 2 RZ, 3 PAM4).
    void ChangeMyPanels(int EyeType);

    TMnemonicPanel* NrzParams() const { return FNrz; }
    TMnemonicPanel* RzParams() const { return FRz; }
    TMnemonicPanel* Pam4Params() const { return FPam4; }
    TMnemonicPanel* Pam4Group(int g) const { return FPam4Groups[g]; }
    TMnemonicPanel* NrzRzDefinitions() const { return FDefine; }
    TMnemonicPanel* Statistics() const { return FStat; }
    TMnemonicPanel* Pam4Definitions() const { return FDefinePam4; }
    TApplEditor* StatisticsEditor() const { return FStatEditor; }
    TPam4Picture* Pam4Picture(int g) const { return FPam4Pictures[g]; }

private:
    TMnemonicPanel* FNrz = nullptr;
    TMnemonicPanel* FRz = nullptr;
    TMnemonicPanel* FPam4 = nullptr;
    TMnemonicPanel* FPam4Groups[3] = {nullptr, nullptr, nullptr};
    TPam4Picture* FPam4Pictures[3] = {nullptr, nullptr, nullptr};
    TMnemonicPanel* FDefine = nullptr;
    TMnemonicPanel* FStat = nullptr;
    TMnemonicPanel* FDefinePam4 = nullptr;
    TApplEditor* FStatEditor = nullptr;
};

// Makes the page kind known to the side-menu machinery (once, at start-up).
void RegisterEyePage();
