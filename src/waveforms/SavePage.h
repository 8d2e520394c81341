#pragma once
// The "Save/Recall" side-menu page: memories M1..M4 (the page's signal is the
// selected memory 1..4), waveform and database files on disk, setups, actions
// on the selected memory and the shared zoom panel. The memory-dependent paths
// and captions follow the selected memory.
#include <memory>

#include "framework/SideMenuPage.h"

class TApplMenuPanel;
class TApplOnOffButton;
class TApplSourceOnOffBtn;
class TAppleSideMenuCommandBtn;
class TApplEditor;
class TApplePassiveBtn;
class TMnemonicPanel;
class TZoomPanel;

class TSave_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TSave_SM_Apple(QWidget* AOwner);
    ~TSave_SM_Apple() override;

    void ActiveSignalChanged(int NewSignal) override;
    void ChangeFewMnemonics() override;

    TApplMenuPanel* smpnlSave = nullptr;
    std::unique_ptr<TZoomPanel> Zoom;
    TApplePassiveBtn* bpActionMath = nullptr;
    TApplePassiveBtn* pbActionMeasure = nullptr;
    TApplePassiveBtn* pbLabel = nullptr;
    TMnemonicPanel* mnpnlSaveWfmMemo = nullptr;
    TMnemonicPanel* mnpnlSaveDisk = nullptr;
    TMnemonicPanel* mnpnlSaveSetup = nullptr;
    TApplSourceOnOffBtn* sMemoSel[4] = {};
    TApplOnOffButton* aooVisible = nullptr;
    TAppleSideMenuCommandBtn* cmndSaveToMemo = nullptr;
    TAppleSideMenuCommandBtn* cmndLoadFromDsk = nullptr;
    TAppleSideMenuCommandBtn* cmndLoadDbFromDsk = nullptr;
    TApplEditor* edWfmsCount = nullptr;

private:
    void MemoryButtonPressed(TApplSourceOnOffBtn* Button, int Memory);
    void UpdateCaptions();
    bool FInMnemonics = false;
};
