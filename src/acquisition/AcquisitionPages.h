#pragma once
// The side-menu pages of the acquisition subsystem: timebase and
// acquisition, trigger, channels and the waveform generator. Every control is
// bound by its mnemonic path to a command handler; the pages hold no state of
// their own and only re-point a few paths when a mode, a source or the active
// channel changes.
#include <QString>
#include <memory>

#include "framework/SideMenuPage.h"

class TApplEditor;
class TApplLabel;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TApplCheckBtnsGrid;
class TAppl_Switcher;
class TApplOnOffButton;
class TApplePassiveBtn;
class TAppleSideMenuCommandBtn;
class TApplSourceOnOffBtn;
class TMnemonicPanel;
class TSourceListBox;
class TZoomPanel;

// Registers the four page kinds with the side-menu machinery.
void RegisterAcquisitionPages();

// ---- timebase and acquisition --------------------------------------------------------
class TTbAcq_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TTbAcq_SM_Apple(QWidget* owner);
    ~TTbAcq_SM_Apple() override;
    void ChangeFewMnemonics() override;
    // The button of the sampling mode in force gets "● " while the selector is Auto.
    void SelectActiveSampleModeInAuto();
    // "Bit Rate List..": opens the dialog of the standard bit-rate list.
    void pbBitRateListUpdateMe(TAppl_Switcher* Sender);

    TApplMenuPanel* smpnlTbAcq_TB;
    TApplMenuPanel* smpnlTbAcq_Acq;
    TApplRadioBtnsGrid* rgSamplingMode_DiffBtnCnt;
    TApplEditor* edScale;
    TApplEditor* edRecLength;
    TApplEditor* ApplEditor3;
    TApplEditor* edDelay;
    TApplEditor* edTbTrigPos;
    TApplePassiveBtn* pbAutoScale;
    TApplePassiveBtn* pbBitRateList;
    TApplRadioBtnsGrid* rgAcqMode;
    TMnemonicPanel* mpNonSegmentAcqMode;
    TMnemonicPanel* mpSegmentAcqMode;
    TApplEditor* edModesParam;
    TApplCheckBtnsGrid* chbgHiResChs;
    TApplLabel* alPeakDetectInterval;
    std::unique_ptr<TZoomPanel> Zoom;
};

// ---- trigger --------------------------------------------------------------------------------
class TTrig_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TTrig_SM_Apple(QWidget* owner);
    void ChangeFewMnemonics() override;

    TApplMenuPanel* smpnlSimple;
    TApplMenuPanel* smpnlPatternSync;
    TApplePassiveBtn* pbtnForseTrigger;
    TApplRadioBtnsGrid* rgHoldoffMode;
    TApplEditor* edHoldoff;
    TApplEditor* edHoldoffRandMax;
    TMnemonicPanel* mnpnlBasic;
    TApplRadioBtnsGrid* rgAnalogTrigSource_DiffBtnCnt;
    TApplRadioBtnsGrid* rbgSimpleStyle;
    TMnemonicPanel* pnlAnalogCh;
    TApplRadioBtnsGrid* rbAnalogSlope;
    TApplRadioBtnsGrid* rbAnalogSensitivity;
    TApplEditor* edParameter;
    TApplEditor* ApplEditor4;
    TApplOnOffButton* ooMagicButton;
    TApplePassiveBtn* ApplePassiveBtn10;
};

// ---- channels ----------------------------------------------------------------------------------
class TChan_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TChan_SM_Apple(QWidget* owner);
    ~TChan_SM_Apple() override;
    void ActiveSignalChanged(int NewSignal) override;
    void ChangeFewMnemonics() override;
    void ChangeScaleAndOffsetMnemonicsForActiveSignal();
    void ChangeFewZoomMnemonics();

    TApplMenuPanel* smpnlChannel1;
    TApplEditor* aeScale;
    TApplEditor* aeOffset;
    TApplEditor* aePosition;
    TApplSourceOnOffBtn* asooCh[4];
    TApplRadioBtnsGrid* rbgUnit;
    TApplEditor* edAttenuation;
    TApplRadioBtnsGrid* rbgAttenuatorDimension;
    std::unique_ptr<TZoomPanel> Zoom;
};

// ---- waveform generator -------------------------------------------------------------------------
class TAWG_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TAWG_SM_Apple(QWidget* owner);
    void ActiveSignalChanged(int NewSignal) override;
    void ChangeFewMnemonics() override;

    TApplMenuPanel* smpnlAWG;
    TApplSourceOnOffBtn* asooOut[2];
    TApplRadioBtnsGrid* rgWfm;
    TApplEditor* edExtra;
};
