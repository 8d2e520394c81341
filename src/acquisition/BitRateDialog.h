#pragma once
// The "Bit Rate List" dialog: the user's standard bit rates, kept ascending,
// between 1 Mb/s and 50 Gb/s, at most 63 of them.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmBitRateList : public QDialog {
public:
    explicit TfrmBitRateList(QWidget* parent = nullptr);
    // Inserts a rate in order; an equal rate is not inserted again.
    void InsertRate(int64_t rate);
    QStringList Items() const;
    bool ListChanged() const { return FChanged; }
    // The rate text of the dialog: prefix, eleven digits, "b/s".
    static QString RateText(double rate);

    QComboBox* cbBitRate;
    QLabel* lblRange;
    QLabel* lblCount;
    QPushButton* pbAdd;
    QPushButton* pbAddTypical;
    QPushButton* pbDelete;
    QPushButton* pbDeleteAll;
    QPushButton* pbOk;
    QPushButton* pbCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void EditChanged();
    void UpdateCount();
    void AddClicked();
    void AddTypicalClicked();
    void DeleteClicked();
    void DeleteAllClicked();
    bool FChanged = false;
};

// Runs the dialog; on OK writes a changed list, reloads it and selects the
// typed rate's nearest entry in "TB:BitRate" and the simulator's selectors.
void OpenBitRateListDialog();
