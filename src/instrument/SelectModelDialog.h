#pragma once
// The dialog that chooses the model of the demo instrument for the next run.
#include <QDialog>

#include "instrument/ModelCatalogue.h"

class QComboBox;
class QLabel;
class QPushButton;

class TSelectModelofInstruments : public QDialog {
    Q_OBJECT
public:
    // Modal results of the three buttons.
    enum { mrOkResult = 1, mrCancelResult = 2, mrRestartResult = 6 };

    explicit TSelectModelofInstruments(QWidget* parent = nullptr);

    // Fills the list with the selectable models, marks the current and the
    // next-run model, and selects the current one.
    void FillModelList();
    // The selectable model at the list's position.
    TModelOfUnit ChosenModel() const;
    // The choice differs from what runs now and from what is already chosen.
    bool ChoiceChanged() const;
    // After the dialog closed with its result: applies the choice unless
    // cancelled; "Restart Now" also starts the program anew.
    void ApplyResult(int result);

    QComboBox* ModelList() const { return cbChangeModelList; }
    QLabel* RestartLabel() const { return FRestartLabel; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* RestartButton() const { return FRestart; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ChoiceChangedHandler();

    QComboBox* cbChangeModelList;
    QLabel* FRestartLabel;
    QPushButton* FOk;
    QPushButton* FRestart;
    QPushButton* FCancel;
};

// Shows the dialog modally over the main window and applies the choice.
void ShowSelectModelDialog(QWidget* mainWindow);
