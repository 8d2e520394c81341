#pragma once
// The "Bit Rate List" dialog: the user's standard bit rates, kept ascending,
// between 1 Mb/s and 50 Gb/s, at most 63 of them.
#include "acquisition/SortedListDialog.h"

class TfrmBitRateList : public TSortedListDialog {
public:
    explicit TfrmBitRateList(QWidget* parent = nullptr);
    // Inserts a rate in order; an equal rate is not inserted again.
    void InsertRate(int64_t rate);
    // The rate text of the dialog: prefix, eleven digits, "b/s".
    static QString RateText(double rate);

    QComboBox* cbBitRate;
    QLabel* lblRange;
    QLabel* lblCount;

protected:
    void showEvent(QShowEvent* e) override;
    int64_t KeyOf(const QString& item) const override;
    void AddClicked() override;
    void AddTypicalClicked() override;
    void ListShrunk() override { UpdateCount(); }

private:
    void EditChanged();
    void UpdateCount();
};

// Runs the dialog; on OK writes a changed list, reloads it and selects the
// typed rate's nearest entry in "TB:BitRate" and the simulator's selectors.
void OpenBitRateListDialog();
