#pragma once
// The candidate pattern lengths (bits) for the pattern lock: a list kept in
// the text file "~PatternLentgth.lst" of the setup folder (one decimal length
// per line), its editing dialog, and the automatic search that tries the
// candidates one by one until the acquired waveform becomes steady.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

#include "acquisition/SortedListDialog.h"
#include "framework/LanguageForm.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// ---- the list ----------------------------------------------------------------------
int PatternLengthListCount();
int PatternLengthListItem(int index);
const std::vector<int>& PatternLengthList();
QString PatternLengthListFileName();
// Reads the list file; a missing file is created from the 18 defaults.
void LoadPatternLengthList();
// Writes the in-memory list; a failure stops further default writing.
bool WritePatternLengthList(const QString& path);
// The leading decimal digits of a text (after trimming), 0 when there are none.
int ParseLeadingInteger(const QString& text);
// Back to no list and no searched channel (the program ends).
void ForgetPatternLengthList();

// ---- the editing dialog -------------------------------------------------------------
class TfrmPatternLengthList : public TSortedListDialog {
public:
    explicit TfrmPatternLengthList(QWidget* parent = nullptr);
    // Adds n with its power-of-two note, in order, without duplicates.
    void AddLengthItem(int n);
    void InsertSortedItem(const QString& text);

    QComboBox* cbPatternLength;

protected:
    void showEvent(QShowEvent* e) override;
    int64_t KeyOf(const QString& item) const override;
    void AddClicked() override;
    void AddTypicalClicked() override;

private:
    void TextChanged();
};

// The "Pattern Length List.." button of the trigger page.
void OpenPatternLengthListDialog();

// ---- the automatic search ---------------------------------------------------------
class TfrmFindPatternTrig : public TLanguageForm {
public:
    explicit TfrmFindPatternTrig(QWidget* parent = nullptr);
    ~TfrmFindPatternTrig() override;
    // One step, after every complete acquisition.
    void ContinueAutoFindPatternLengthAndAddDivider();
    int GetLength() const { return FLength; }
    bool GetAddDelay() const { return FAddDelay; }
    int GetExternalDivider() const { return FExternalDivider; }
    int Stage() const { return FStage; }
    int ModalResult() const { return FModalResult; }
    // Closes with the modal result (1 OK, 2 Cancel).
    void Finish(int result);

    QProgressBar* ProgressBar1;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ProgressStep();
    int FStage = 0;
    double FNonSyncDifferent = 0;
    bool FAddDelay = false;
    double FPatternDifferent = 0;
    int FTestPoint = 0;
    int FLength = 0;
    int FExternalDivider = 0;
    int FProgress = 0;
    int FProgressMax = 2;
    int FModalResult = 0;
};

// Runs the search modally; the acquisition drives it. Only outside the start phase.
void RunAutoPatternSearch(double bitRate);
// The automatic pattern mode was entered: with an empty list the user is
// told and the lock goes back to manual; else the search runs.
void StartAutoPatternSearch(double bitRate);
bool PatternSearchWindowOpen();
// The channel the last automatic search ran on (the first shown channel when
// it started; Ch1 before any search).
int GetPatternSearchChannel();
TfrmFindPatternTrig* PatternSearchWindow();
// The hand-over's step while the search runs.
void ContinuePatternLengthSearch();
// The largest block mean of |v(i) - v(i-1)| over the search channel's waveform.
double MeasureSignalDifference(bool whole);
