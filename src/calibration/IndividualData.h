#pragma once
// The individual information block of the instrument's flash (model by its
// six-digit flash code, manufacturing year, month and day, serial number) and
// the factory dialog "All Flash Memories Info" that shows it and writes a new
// one: to the instrument over the wire, or for the demo instrument into its
// identity file. Every field is checked before anything is sent or stored;
// after a store the program closes once the dialog is closed, so that the
// next start reads the new identity.
//
// The dialog belongs to a developer build's button on the Adjustment page;
// it is built, but this build does not offer it.
#include <QDialog>
#include <QString>
#include <array>

#include "framework/Hooks.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The current individual information, as the instrument start read it.
struct TIndividualInfo {
    int Model = 0;  // TModelOfUnit
    int Year = 0, Month = 0, Day = 0;
    QString SerNo;
    QString SoftwareName;  // the firmware version's name
    QString SoftwareText;  // its numbers and date
};
// Filled by the application: the identity record it keeps.
extern THook<TIndividualInfo()> CurrentIndividualInfoHook;
// Filled by the application: writes the identity of the demo instrument Name
// into its identity file.
extern THook<void(const QString& Name, int ModelFlashCode, int Year, int Month, int Day, const QString& SerNo)>
    WriteDemoIndividualDataHook;

// The fields of a new block, checked: an empty Error means the block may be
// written. The serial number comes back trimmed with inner blanks as '_'.
struct TIndividualDataCheck {
    QString Error;
    int Year = 0, Month = 0, Day = 0;
    QString SerNo;
};
TIndividualDataCheck CheckIndividualData(const QString& Year, const QString& Month, const QString& Day,
                                         const QString& SerialNumber);

class TfrmChangeAllFlashesInfo : public QDialog {
public:
    explicit TfrmChangeAllFlashesInfo(QWidget* parent = nullptr);

    void FillInfoFields();
    void btnChangeInfoClick();
    void btnStoreClick();
    void btnCancelClick();
    void cbModelsChange();
    // New individual data was stored: the program closes after the dialog.
    bool Stored() const { return FStored; }

    QGroupBox* gbCurrentInfo = nullptr;
    QLabel* lblModel = nullptr;
    QLabel* lblOption = nullptr;
    QLabel* lblYear = nullptr;
    QLabel* lblMonth = nullptr;
    QLabel* lblDay = nullptr;
    QLabel* lblSerialNumber = nullptr;
    QGroupBox* gbOEM_SW = nullptr;
    QComboBox* cbInstrumentOEM_SW = nullptr;
    QLabel* stInstrumentOEM_SW_Number = nullptr;
    QGroupBox* gbEdit = nullptr;
    QComboBox* cbModels = nullptr;
    QLabel* lnlNewOption = nullptr;
    QLineEdit* edYear = nullptr;
    QLineEdit* edMonth = nullptr;
    QLineEdit* edDay = nullptr;
    QLineEdit* edSerNum = nullptr;
    QPushButton* btnStore = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnChangeInfo = nullptr;
    QPushButton* btnClose = nullptr;

    // The model of each entry of cbModels.
    std::array<int, 21> FModelsInTargetModelList{};
    bool FNotFirstPaint = false;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void RebuildModelList();
    int SelectedModel() const;
    bool FStored = false;
};

// Records the dialog for the English language file (once per process).
void RegisterIndividualDataForm();
// Shows "All Flash Memories Info" modally; when new data was stored the main
// window is closed afterwards (the program ends through its normal close).
// Like the probe test window it waits for a person: no remote command or
// menu of this build reaches it.
void ShowIndividualDataDialog();
