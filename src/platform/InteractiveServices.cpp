// The interactive platform services: Qt dialogs and the system beep.
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "platform/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QTreeView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <algorithm>
#include <memory>

namespace platform {

// Both lookups must succeed before anything is fitted, and the fitting runs once now and again
// after each folder the model reports as loaded.
void FitFileDialogColumns(QFileDialog& Dialog)
{
    // The toolkit's own dialog sizes its detail columns from sample texts
    // ("128.88 GB", a short date), which the sizes and dates of this
    // system's locale outgrow. Every folder the dialog lists fits its
    // columns to what it shows; the user may still drag them wider.
    auto* view = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = Dialog.findChild<QFileSystemModel*>();
    if (!view || !model) return;  // the desktop's own dialog
    // Captures the bare view pointer, which stays valid because the connection below uses the view
    // as its context.
    auto fit = [view] {
        // Starts at 1, so the name column keeps its width and only the detail columns after it are
        // fitted.
        for (int c = 1; c < view->header()->count(); ++c) view->resizeColumnToContents(c);
        // The dialog grows until every column shows whole, as far as the
        // screen allows.
        const int columns =
            view->header()->length() + 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
        // With columns needing 700 pixels in a view 520 wide, 180 are lacking, so a window of 800
        // asks for 980; a screen offering 900 caps it there. Zero or less means that everything
        // already fits.
        const int lacking = columns - view->width();
        QWidget* window = view->window();
        if (lacking <= 0 || !window) return;
        int width = window->width() + lacking;
        if (const QScreen* screen = window->screen()) width = std::min(width, screen->availableGeometry().width());
        // Only ever grows the window: where the screen's cap falls below the present width, the
        // size stays as it is.
        if (width > window->width()) window->resize(width, window->height());
    };
    // The view as context ends the connection when the view is destroyed, so the lambda cannot run
    // on a dead pointer.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, fit);
    fit();
}

namespace {

// The file dialog, run modally, with columns that show their texts whole.
QString RunFileDialog(bool save, const QString& caption, const QString& dir, const QString& filter, QString* chosenFilter)
{
    // Lives on the stack without a parent, so the filter and file name must be read from it before
    // the function returns.
    QFileDialog dialog(nullptr, caption, dir, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // An empty choice is not passed on, which leaves the dialog on the filter it starts with by
    // itself.
    if (chosenFilter && !chosenFilter->isEmpty()) dialog.selectNameFilter(*chosenFilter);
    FitFileDialogColumns(dialog);
    // A cancelled dialog returns before chosenFilter is written, so the caller's text stays as it
    // was passed in.
    if (platform::ExecModal(dialog) != QDialog::Accepted) return QString();
    if (chosenFilter) *chosenFilter = dialog.selectedNameFilter();
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    return dialog.selectedFiles().value(0);
}

QMessageBox::Icon IconOf(TMsgDlgType t)
{
    switch (t) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
    }
    // Reached only by a value outside the listed types; such a box simply shows no icon.
    return QMessageBox::NoIcon;
}

QString DefaultCaption(TMsgDlgType t)
{
    switch (t) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom: return QApplication::applicationName();
    }
    return QString();
}

// Each dialog method asks NobodyToAsk() first and then answers without opening a window: the
// likely button for a message, 0 for three buttons, an empty name for a file, and true (continue)
// for an exception.
class TQtDialogs : public TDialogService {
public:
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                   const QString& caption) override
    {
        if (NobodyToAsk()) return UnansweredMessageResult(buttons);
        QMessageBox box(IconOf(type), caption.isEmpty() ? DefaultCaption(type) : caption, text);
        // One table serves both directions: the requested bits become Qt buttons before the box
        // runs, and the pressed Qt button becomes the mr result afterwards. A new button needs its
        // row here to be shown and reported.
        static const std::tuple<unsigned, QMessageBox::StandardButton, int> map[] = {
            {mbYes, QMessageBox::Yes, mrYes}, {mbNo, QMessageBox::No, mrNo},
            {mbOK, QMessageBox::Ok, mrOk}, {mbCancel, QMessageBox::Cancel, mrCancel},
            {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
            {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
            {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
            {mbClose, QMessageBox::Close, mrClose}};
        QMessageBox::StandardButtons sb;
        for (auto& [bit, qb, r] : map)
            if (buttons & bit) sb |= qb;
        // A set without any known bit still gets a button to close the box with. That OK is not in
        // buttons, so the loop below passes it over and the last line returns mrOk.
        if (!sb) sb = QMessageBox::Ok;
        box.setStandardButtons(sb);
        const int pressed = platform::ExecModal(box);
        for (auto& [bit, qb, r] : map)
            if ((buttons & bit) && pressed == qb) return r;
        // No requested button matched: this counts as Cancel where Cancel was offered, otherwise
        // as OK.
        return (buttons & mbCancel) ? int(mrCancel) : int(mrOk);
    }

    int ThreeButtonDialog(const QString& caption, const QString& text,
                          const QString& b1, const QString& b2, const QString& b3) override
    {
        if (NobodyToAsk()) return 0;
        QMessageBox box(QMessageBox::NoIcon, caption, text);
        // A slot stays null when its text is empty or "N/U", so the result keeps the caller's
        // numbering: with "Save", "N/U" and "Close", pressing "Close" returns 3, not 2.
        QAbstractButton* buttons[3] = {nullptr, nullptr, nullptr};
        const QString texts[3] = {b1, b2, b3};
        for (int i = 0; i < 3; ++i)
            if (!texts[i].isEmpty() && texts[i] != QLatin1String("N/U"))
                buttons[i] = box.addButton(texts[i], QMessageBox::AcceptRole);
        // The result of the run is not used: for buttons added by text it is an opaque value, so
        // clickedButton() is compared instead.
        platform::ExecModal(box);
        for (int i = 0; i < 3; ++i)
            if (buttons[i] && box.clickedButton() == buttons[i]) return i + 1;
        return 0;
    }

    QString OpenFileName(const QString& caption, const QString& dir, const QString& filter) override
    {
        if (NobodyToAsk()) return QString();
        return RunFileDialog(false, caption, dir, filter, nullptr);
    }

    QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override
    {
        // The dialog starts on the first entry of the filter; a name typed
        // without an extension takes the one of the entry chosen, so that
        // the caller learns the choice from the name.
        if (NobodyToAsk()) return QString();
        // Starts empty, so no filter is preselected; RunFileDialog fills it on acceptance. "plot"
        // saved under "Table (*.csv)" then comes back as "plot.csv".
        QString chosenFilter;
        const QString name = RunFileDialog(true, caption, dir, filter, &chosenFilter);
        return name.isEmpty() ? name : WithSuffixOfFilter(name, chosenFilter);
    }

    bool ExceptionDialog(const QString& message, const QString& details) override
    {
        if (NobodyToAsk()) return true;
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message);
        QPushButton* cont = box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Terminate Application"), QMessageBox::DestructiveRole);
        box.setDetailedText(details);
        // Enter continues the program; terminating takes a deliberate choice of the other button.
        box.setDefaultButton(cont);
        platform::ExecModal(box);
        return box.clickedButton() == cont;
    }
};

class TQtSound : public TSoundService {
public:
    // A desktop has no tone generator: every tone is the system beep.
    void PlayTone(int, int) override { QApplication::beep(); }
    void DefaultBeep() override { QApplication::beep(); }
};

} // namespace

// Services.cpp declares these two factories itself instead of through a header, so a changed
// signature must be changed there too.
std::unique_ptr<TDialogService> CreateInteractiveDialogs() { return std::make_unique<TQtDialogs>(); }
std::unique_ptr<TSoundService> CreateInteractiveSound() { return std::make_unique<TQtSound>(); }

namespace {

// Translates between the caller's filter index and the filter text the dialog works with. The
// index is written only on the interactive path, after a file was chosen.
QString ChooseFileName(bool save, const QString& caption, const QString& dir, const QStringList& filters, int& selected)
{
    // Qt separates the entries of a filter string by two semicolons.
    const QString joined = filters.join(QStringLiteral(";;"));
    // Headless, the scripted service answers (and records what was asked).
    if (IsHeadless()) return save ? Dialogs().SaveFileName(caption, dir, joined) : Dialogs().OpenFileName(caption, dir, joined);
    if (NobodyToAsk()) return QString();
    // An index outside the list becomes an empty text, and the dialog then starts on its own
    // default.
    QString chosenFilter = selected >= 0 && selected < filters.size() ? filters[selected] : QString();
    const QString name = RunFileDialog(save, caption, dir, joined, &chosenFilter);
    // With the filters "A (*.a)" and "B (*.b)" and selected 1, the dialog starts on B; leaving it
    // on A sets selected to 0. Of duplicate entries the first index is reported. A text not in the
    // list leaves selected alone.
    if (!name.isEmpty() && filters.contains(chosenFilter)) selected = int(filters.indexOf(chosenFilter));
    return name;
}

} // namespace

QString ChooseOpenFileName(const QString& caption, const QString& dir, const QStringList& filters, int& selected)
{
    return ChooseFileName(false, caption, dir, filters, selected);
}

// No extension is added to the name here, unlike in TQtDialogs::SaveFileName: the caller learns
// the chosen filter from selected.
QString ChooseSaveFileName(const QString& caption, const QString& dir, const QStringList& filters, int& selected)
{
    return ChooseFileName(true, caption, dir, filters, selected);
}

} // namespace platform
