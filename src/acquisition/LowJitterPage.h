#pragma once
// The low-jitter (precision timebase) side-menu page with its status lamp,
// and the list of typical reference frequencies the user picks from: the file
// "~LJ_FreqList.lst" in the setup folder, one frequency per line (plain hertz
// or a number with a K, M or G prefix), and the "Frequency List" dialog that
// edits it. Frequencies in hertz.
#include <QString>
#include <cstdint>
#include <vector>

#include "acquisition/SortedListDialog.h"
#include "framework/SideMenuPage.h"

class QComboBox;
class QLabel;
class QPushButton;
class TApplEditor;
class TApplLabel;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TAppleSideMenuCommandBtn;
class TApplePassiveBtn;
class TPanel;

// The accepted range of the list, hertz.
inline constexpr double kLowJitterListMax = 2e10;
inline constexpr int kFreqListCapacity = 64;
inline constexpr int kFreqDialogCapacity = 63;

// The typical frequencies written into a new list file, in their order.
const std::vector<int64_t>& TypicalLowJitterFrequencies();
QString LowJitterFreqListFileName();
// A list line read as hertz (0 for a line that is no number).
int64_t ParseLowJitterFrequency(const QString& line);
// The item text of a frequency: up to 11 digits, prefix, "Hz".
QString LowJitterFrequencyText(double hz);

class Tfrm_LJ_FreqListDlg;

class TFreqValueList {
public:
    // Loads the list; creates the file with the typical frequencies when it is missing.
    explicit TFreqValueList(Tfrm_LJ_FreqListDlg* Owner = nullptr);
    int Count() const { return int(FFreqs.size()); }
    int64_t GetValue(int Index) const;
    void AddNewFreqValue(int64_t NewValue);
    // Writes the owner dialog's items, one per line.
    void StoreFreqListIntoFile();
    // Forgets that writing the first file failed (a new program run).
    static void ResetWriteFailure();

private:
    Tfrm_LJ_FreqListDlg* FOwner;
    std::vector<int64_t> FFreqs;
};

class Tfrm_LJ_FreqListDlg : public TSortedListDialog {
public:
    explicit Tfrm_LJ_FreqListDlg(QWidget* owner = nullptr);
    ~Tfrm_LJ_FreqListDlg() override;

    // Inserts in ascending order; an equal frequency is not inserted again.
    void CheckAndAddFreq(int64_t Freq);
    bool CountChanged() const { return ListChanged(); }
    // A double click on the list: an item other than the first closes with OK.
    void cbFreqListDblClick();
    TFreqValueList& FreqValueList() { return *FFreqValueList; }

    QLabel* Label1;
    QLabel* Label2;
    QComboBox* cbFreqList;
    QPushButton* pbOK;
    QPushButton* ApplePassiveBtn2;

protected:
    void showEvent(QShowEvent* e) override;
    int64_t KeyOf(const QString& item) const override;
    void AddClicked() override;
    void AddTypicalClicked() override;
    void ListShrunk() override { UpdateFreqListCount(); }

private:
    void cbFreqListChange();
    bool eventFilter(QObject* o, QEvent* e) override;
    void UpdateFreqListCount();

    TFreqValueList* FFreqValueList;
};

// The list entry nearest to f in ratio, -1 when none lies within 1 ppm.
int FindNearestFreqIndex(const std::vector<int64_t>& list, int64_t f);
// Runs the dialog; the chosen frequency, or -1 when cancelled.
int64_t OpenLowJitterFreqList(int64_t currentFrequency);

class TLowJitter_SmA : public TAppleSideMenuForm {
public:
    explicit TLowJitter_SmA(QWidget* owner);
    // A refresh of the page (the lamp's state changed) shows the lamp anew.
    void ChangeFewMnemonics() override { UpdateEstimatedLED(); }
    void UpdateEstimatedLED();
    // "Freq List..": the list with the current frequency; a choice becomes the setting.
    void pbFreqListUpdateMe();

    TApplMenuPanel* smpnlLowJitter;
    TApplRadioBtnsGrid* rgLJ_Mode;
    TApplRadioBtnsGrid* rgFreqMode;
    TApplEditor* edFrequency;
    TApplePassiveBtn* pbFreqList;
    TApplLabel* lbPhase;
    TApplLabel* lbAmplCh3;
    TApplLabel* lbAmplCh4;
    TApplLabel* lbOffsetCh3;
    TApplLabel* lbOffsetCh4;
    TAppleSideMenuCommandBtn* cmdAdaptation;
    TApplLabel* lbEstimatedAmpl;
    TApplLabel* lbPower;
    TApplLabel* lbEstimatedQuality;
    TApplRadioBtnsGrid* rgCharacterizatMode;
    TPanel* pnlEstimatedLED;

protected:
    void showEvent(QShowEvent* e) override;
};

// Registers the page kind SMLJ with the side-menu machinery.
void RegisterLowJitterPage();
