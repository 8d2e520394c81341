#pragma once
// The hardware features of the instrument: which optional hardware the unit
// has (its feature word, read from flash) and which of it is switched on (the
// flash constant "Flash:Calibrat:FeaValue"). A feature is in use when its mask
// is in both words. The dialog "Change HW Features" edits the switched-on
// word through the check list "SHADOW:Flash:Calibrat:Fearures"; a feature the
// hardware lacks cannot be checked and never survives an OK.
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class TAppleHandler;
class TApplCheckBtnsGrid;

// Items of the check list, in order: the dialog caption and the mask in the
// feature word (0 for the unused items 6..15).
inline constexpr int kFeatureItems = 16;
struct TFeatureItem {
    const char* Caption;
    uint32_t Mask;
};
extern const TFeatureItem FeatureItems[kFeatureItems];

// The sum of the masks of the checked items of the check list.
uint32_t ComposeFeatureMask();
// After-change of the check list: the open dialog's code shows "0x%.4X" of
// ComposeFeatureMask.
void ShowFeatureMaskCode(TAppleHandler* h);
// Registers "SHADOW:Flash:Calibrat:Fearures" (command-tree build); the two
// dialogs of the individual data and the features are recorded for the
// English language file.
void CreateFeatureSelectHandler();

class TfrmChangeFeatures : public QDialog {
public:
    explicit TfrmChangeFeatures(QWidget* parent = nullptr);
    ~TfrmChangeFeatures() override;

    TApplCheckBtnsGrid* chgrFeatures = nullptr;
    QLabel* lblCodeCaption = nullptr;
    QLabel* lblCode = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
// The open dialog, or null.
TfrmChangeFeatures* ChangeFeaturesForm();

// Shows the dialog for the switched-on word CurrentFeaValue and the
// instrument's feature word InstrumentFeatures; OK gives InstrumentFeatures
// AND the checked masks, Cancel gives CurrentFeaValue unchanged. Headless the
// answer comes from the scripted dialogs (Cancel when none is scripted).
uint32_t ShowChangeFeaturesDialog(uint32_t CurrentFeaValue, uint32_t InstrumentFeatures);
