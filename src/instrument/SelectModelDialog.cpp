/*
 * Lets the user pick the model for the next run from a list of the selectable ones. Each showing
 * refills the list, and each change of the row compares the choice with the current and next-run
 * models to enable OK and Restart Now. The buttons only close the dialog with a result code;
 * ApplyResult, called after the modal loop has ended, stores the choice and restarts if asked.
 */
#include "instrument/SelectModelDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"
#include "framework/LanguageForm.h"
#include "framework/LanguageStrings.h"
#include "platform/ModalLoop.h"

TSelectModelofInstruments::TSelectModelofInstruments(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Instrument Model"));
    setObjectName(QStringLiteral("SelectModelofInstruments"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Select a device to use from the list below."), this);
    prompt->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(prompt);
    cbChangeModelList = new QComboBox(this);
    cbChangeModelList->setObjectName(QStringLiteral("cbChangeModelList"));
    layout->addWidget(cbChangeModelList);
    FRestartLabel = new QLabel(QStringLiteral("To apply this change, close the program and restart"), this);
    FRestartLabel->setObjectName(QStringLiteral("lblRestart"));
    layout->addWidget(FRestartLabel);
    auto* buttons = new QHBoxLayout;
    FOk = new QPushButton(QStringLiteral("OK"), this);
    FOk->setObjectName(QStringLiteral("btnOK"));
    FRestart = new QPushButton(QStringLiteral("Restart Now"), this);
    FRestart->setObjectName(QStringLiteral("btnRestart"));
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(FOk);
    buttons->addWidget(FRestart);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);

    connect(FOk, &QPushButton::clicked, this, [this] { done(mrOkResult); });
    connect(FRestart, &QPushButton::clicked, this, [this] { done(mrRestartResult); });
    connect(FCancel, &QPushButton::clicked, this, [this] {
        cbChangeModelList->setCurrentIndex(GetSelectableModelIndex(CurrentModel()));
        done(mrCancelResult);
    });
    connect(cbChangeModelList, &QComboBox::currentIndexChanged, this, [this] { ChoiceChangedHandler(); });
    ApplyCurrentLanguage(*this);
}

void TSelectModelofInstruments::FillModelList()
{
    // Clearing and refilling move the current index, which would run the handler on a half-filled
    // list. With the signals held back, the handler has to be called by hand at the end.
    const QSignalBlocker block(cbChangeModelList);
    cbChangeModelList->clear();
    const TModelOfUnit current = CurrentModel(), next = NextRunModel();
    for (int m = 0; m <= kLastModel; ++m) {
        if (!IsSelectableModel(m)) continue;
        QString name = GetModelNameStr(m, false);
        if (m == current) name += GetS(QStringLiteral("_Current"));
        if (next != touUnknown && m == next) name += GetS(QStringLiteral("_Next Run"));
        cbChangeModelList->addItem(name);
    }
    cbChangeModelList->setCurrentIndex(GetSelectableModelIndex(current));
    ChoiceChangedHandler();
}

// Rows carry no model number, so the row is turned back into a model by counting the selectable
// models in the order FillModelList adds them. If models 0, 2 and 5 were selectable, row 1 would
// give 2. With no row selected nothing matches and the last line decides.
TModelOfUnit TSelectModelofInstruments::ChosenModel() const
{
    int position = 0;
    for (int m = 0; m <= kLastModel; ++m) {
        if (!IsSelectableModel(m)) continue;
        if (position++ == cbChangeModelList->currentIndex()) return TModelOfUnit(m);
    }
    return GetSelectableModelOrFirst(CurrentModel());
}

bool TSelectModelofInstruments::ChoiceChanged() const
{
    const TModelOfUnit chosen = ChosenModel(), next = NextRunModel();
    // Unchanged means that the choice, the running model and any pending model all agree. With A
    // running and B pending, picking A counts as a change, because it takes back the pending B.
    const bool unchanged = chosen == CurrentModel() && (next == touUnknown || chosen == next);
    return !unchanged;
}

void TSelectModelofInstruments::ChoiceChangedHandler()
{
    const bool changed = ChoiceChanged();
    FRestartLabel->setVisible(changed);
    FOk->setEnabled(changed);
    FRestart->setEnabled(changed);
}

void TSelectModelofInstruments::ApplyResult(int result)
{
    if (result != mrOkResult && result != mrRestartResult) return;
    ApplyChosenModelForNextRun(ChosenModel());
    if (result == mrRestartResult) {
        // The choice is stored before the new process starts. The first argument is the program's
        // own path, which startDetached already gets separately, so it is cut off.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        RequestMainWindowCloseHook();
    }
}

void TSelectModelofInstruments::showEvent(QShowEvent* event)
{
    FillModelList();
    QDialog::showEvent(event);
}

void ShowSelectModelDialog(QWidget* mainWindow)
{
    TSelectModelofInstruments dlg(mainWindow);
    if (mainWindow) dlg.move(mainWindow->geometry().center() - dlg.rect().center());
    dlg.ApplyResult(platform::ExecModal(dlg));
}
