#pragma once
// The side-menu page of the mask test (the general settings on top, below
// them one of three panels for the way the mask is made: standard, automatic,
// edited), and the dialog that stores the current eye mask as a standard mask.
#include <QString>

#include "framework/SideMenuPage.h"
#include "framework/LanguageForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TApplEditor;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TApplePassiveBtn;
class TMnemonicPanel;

// What the page's user-mask buttons run: the file dialogs of the mask
// commands, given to the page when it is registered.
struct TMaskPageActions {
    bool (*RecallUserMask)() = nullptr;
    bool (*SaveUserMask)() = nullptr;
};

class TMask_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TMask_SM_Apple(QWidget* AOwner, const TMaskPageActions& Actions = {});

    void ChangeFewMnemonics() override;
    void AfterSwitchPanel(int ActivePanel) override;

    // The panel of the way of making the mask (TMaskCreateAs).
    void SetVisibilityCreateGroup(int MaskCreateAs);
    // "Save User Mask" is enabled exactly while "Mask:EraseMask" is.
    void SetEnablitySaveMask();
    void SetStandatdHelpContext(int NewHelpContext);

    TMnemonicPanel* StdPanel() const { return FStd; }
    TMnemonicPanel* AutoPanel() const { return FAuto; }
    TMnemonicPanel* EditPanel() const { return FEdit; }
    TApplEditor* NumberOfEditor() const { return FNumberOf; }
    TApplePassiveBtn* RecallUserButton() const { return FRecall; }
    TApplePassiveBtn* SaveUserButton() const { return FSave; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    TApplMenuPanel* FMain = nullptr;
    TMnemonicPanel* FStd = nullptr;
    TMnemonicPanel* FAuto = nullptr;
    TMnemonicPanel* FEdit = nullptr;
    TApplEditor* FNumberOf = nullptr;
    TApplePassiveBtn* FRecall = nullptr;
    TApplePassiveBtn* FSave = nullptr;
    QWidget* FMasks = nullptr;
};

// Shows the panel of the way of making the mask on every open mask page.
void SetCreateGroupOnOpenMaskPages(int MaskCreateAs);
// "Save User Mask" follows whether a raster exists, on every open mask page.
void RefreshSaveUserMaskOnOpenPages();
// The help context of the masks of the selected standard, on every open mask page.
void SetStandardHelpOnOpenMaskPages(int HelpContext);
// Makes the page kind known to the side-menu machinery (once, at start-up),
// with what its buttons run.
void RegisterMaskPage(const TMaskPageActions& Actions);

// The store-as-standard dialog: mask name, file name, bit rate with its unit
// and the standard whose directory receives the file.
class TfrmStdMaskStoreDlg : public TLanguageForm {
public:
    explicit TfrmStdMaskStoreDlg(QWidget* Parent = nullptr);

    QLineEdit* edMaskName = nullptr;
    QLineEdit* edFileMaskName = nullptr;
    QLineEdit* edBitRate = nullptr;
    QComboBox* cbBitRateDimension = nullptr;
    QCheckBox* cbMarginsEnablity = nullptr;
    QComboBox* cbStandardName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // OK pressed: asks, writes the mask, closes on success.
    void OkPressed();
    // The dialog's result after OkPressed (true: the mask was stored).
    bool Stored() const { return FStored; }

private:
    void MaskNameChanged();
    void FileNameEdited();
    void BitRateChanged();
    void UpdateStoreOkButton();
    bool FFnameEntered = false;
    bool FFileNameChangeFromMaskName = false;
    bool FStored = false;
};

// File names may not hold " * . / : < > ? \ |: each becomes '_'.
QString ReplaceInvalidFileNameChars(const QString& Text, int* LastReplaced = nullptr);
// The bit rate text cut at the first character that is not a digit or '.',
// or at a second '.'; Cut tells where (-1 when nothing was cut).
QString TrimBitRateText(const QString& Text, int* Cut = nullptr);
bool IsBitRateTextValid(const QString& Text);
