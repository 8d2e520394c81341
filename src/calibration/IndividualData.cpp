/*
 * Shows the instrument's identity block, checks a new one typed by the user and writes it to the
 * connected instrument or to the demo's identity file. CheckIndividualData does the checking
 * without touching the form, so btnStoreClick can stop before anything is sent. The form keeps no
 * copy of the identity: it asks CurrentIndividualInfoHook whenever it fills its fields, and a
 * store therefore rereads the identity first. Combo box entries are tied to model numbers by
 * position through FModelsInTargetModelList. A store only sets a flag, on which
 * ShowIndividualDataDialog asks for the main window to close after the modal loop has ended.
 */
#include "calibration/IndividualData.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "framework/LanguageForm.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "framework/WindowServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"

// Called anew at each use, so that values reread after a store show up without any refresh of the
// form's own state.
THook<TIndividualInfo()> CurrentIndividualInfoHook("CurrentIndividualInfo");
THook<void(const QString& Name, int ModelFlashCode, int Year, int Month, int Day, const QString& SerNo)>
    WriteDemoIndividualDataHook("WriteDemoIndividualData");

namespace {

// The one-write unlock of the block; its argument is the instrument's fixed code.
const QString kUnlockCommand = QStringLiteral("Info:IndDataUnp ZX7-11Q");

// Compares with the ASCII digits on purpose: QChar::isDigit would also accept digits of other
// scripts. A sign or an inner blank fails too, and so does empty text.
bool OnlyDigits(const QString& text)
{
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// A number field within a range: its value, or the message of the first failure.
bool CheckNumber(const QString& text, int min, int max, const char* notNumber, const char* outOfRange, int& value,
                 QString& error)
{
    // For the month, " 7 " gives 7, "-3" and empty text give the not-a-number message, and "13"
    // gives the range message.
    const QString t = text.trimmed();
    // Long digit strings are no date part either; they must not overflow.
    if (!OnlyDigits(t)) {
        error = QString::fromLatin1(notNumber);
        return false;
    }
    // Nine digits, at most 999999999, still fit an int. Longer text is not converted but set to
    // max + 1, which the range test below refuses; leading zeros count towards the length.
    value = t.size() > 9 ? max + 1 : t.toInt();
    if (value < min || value > max) {
        error = QString::fromLatin1(outOfRange);
        return false;
    }
    return true;
}

// A null name leaves the object name unset; the fixed captions use this, while labels filled later
// get a name.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w)
{
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, 17);
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, 21);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x, int y, int w)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 25);
    return b;
}

QWidget* CreateAllFlashesInfoForLanguageFile() { return new TfrmChangeAllFlashesInfo(MainWindowWidget()); }

} // namespace

TIndividualDataCheck CheckIndividualData(const QString& Year, const QString& Month, const QString& Day,
                                         const QString& SerialNumber)
{
    // The checks run in the order year, month, day, serial number and stop at the first failure,
    // so Error carries one message. On failure the fields hold whatever was parsed so far and must
    // not be used.
    TIndividualDataCheck c;
    if (!CheckNumber(Year, 2007, 2040, "Incorrect Year - must be only Numbers",
                     "Incorrect Year, or old program, Max Year = 2020", c.Year, c.Error) ||
        !CheckNumber(Month, 1, 12, "Incorrect Month - must be only Numbers", "Incorrect Month, may be 1..12", c.Month,
                     c.Error) ||
        !CheckNumber(Day, 1, 31, "Incorrect Day - must be only Numbers", "Incorrect Day, may be 1..31", c.Day, c.Error))
        return c;
    c.SerNo = SerialNumber.trimmed();
    // Blanks separate the fields of the command line, so an inner blank would split the serial
    // number: " AB 12 " becomes "AB_12". This must come before the character test, which refuses
    // blanks.
    c.SerNo.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The serial number ends the command line and is the last field the
    // instrument start parses: it must be there, and it must not carry line
    // ends or other characters the wire and the identity file cannot hold.
    if (c.SerNo.isEmpty()) {
        c.Error = QStringLiteral("Incorrect Serial Number - must not be empty");
        return c;
    }
    for (QChar ch : c.SerNo)
        if (ch.unicode() < 0x21 || ch.unicode() > 0x7E) {
            c.Error = QStringLiteral("Incorrect Serial Number - only Latin Letters, Numbers and Signs");
            return c;
        }
    return c;
}

TfrmChangeAllFlashesInfo::TfrmChangeAllFlashesInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangeAllFlashesInfo"));
    setWindowTitle(QStringLiteral("All Flash Memories Info"));

    gbCurrentInfo = new QGroupBox(QStringLiteral(" Current Individual Information "), this);
    gbCurrentInfo->setObjectName(QStringLiteral("gbCurrentInfo"));
    gbCurrentInfo->setGeometry(8, 8, 300, 150);
    const char* const captions[] = {"Model:", "Functionality:", "Year:", "Month:", "Day:", "Serial Number:"};
    // Holds the addresses of the member pointers, so the loop can create each label straight into
    // its member. The three arrays run in parallel and must keep the same order and length.
    QLabel** values[] = {&lblModel, &lblOption, &lblYear, &lblMonth, &lblDay, &lblSerialNumber};
    const char* const names[] = {"lblModel", "lblOption", "lblYear", "lblMonth", "lblDay", "lblSerialNumber"};
    for (int i = 0; i < 6; ++i) {
        Label(gbCurrentInfo, nullptr, QString::fromLatin1(captions[i]), 10, 22 + 20 * i, 90);
        *values[i] = Label(gbCurrentInfo, names[i], QString(), 104, 22 + 20 * i, 190);
    }

    gbOEM_SW = new QGroupBox(QStringLiteral("EMBEDDED SOFTWARE"), this);
    gbOEM_SW->setObjectName(QStringLiteral("gbOEM_SW"));
    gbOEM_SW->setGeometry(8, 164, 300, 74);
    cbInstrumentOEM_SW = new QComboBox(gbOEM_SW);
    cbInstrumentOEM_SW->setObjectName(QStringLiteral("cbInstrumentOEM_SW"));
    cbInstrumentOEM_SW->setGeometry(10, 20, 280, 22);
    stInstrumentOEM_SW_Number = Label(gbOEM_SW, "stInstrumentOEM_SW_Number", QString(), 10, 48, 280);

    gbEdit = new QGroupBox(QStringLiteral(" New Individual Information 2 "), this);
    gbEdit->setObjectName(QStringLiteral("gbEdit"));
    gbEdit->setGeometry(316, 8, 300, 230);
    Label(gbEdit, nullptr, QStringLiteral("Model:"), 10, 22, 90);
    cbModels = new QComboBox(gbEdit);
    cbModels->setObjectName(QStringLiteral("cbModels"));
    cbModels->setGeometry(104, 20, 186, 22);
    // Lets eventFilter see the key and mouse presses that go to the combo box.
    cbModels->installEventFilter(this);
    Label(gbEdit, nullptr, QStringLiteral("Functionality:"), 10, 48, 90);
    lnlNewOption = Label(gbEdit, "lnlNewOption", QString(), 104, 48, 186);
    Label(gbEdit, nullptr, QStringLiteral("Year:"), 10, 74, 90);
    edYear = Edit(gbEdit, "edYear", 104, 72, 60);
    Label(gbEdit, nullptr, QStringLiteral("Month:"), 10, 100, 90);
    edMonth = Edit(gbEdit, "edMonth", 104, 98, 60);
    Label(gbEdit, nullptr, QStringLiteral("Day:"), 10, 126, 90);
    edDay = Edit(gbEdit, "edDay", 104, 124, 60);
    Label(gbEdit, nullptr, QStringLiteral("Serial Number:"), 10, 152, 90);
    edSerNum = Edit(gbEdit, "edSerNum", 104, 150, 186);
    btnStore = Button(gbEdit, "btnStore", QStringLiteral("Store"), 104, 190, 90);
    btnCancel = Button(gbEdit, "btnCancel", QStringLiteral("Cancel"), 200, 190, 90);
    // The edit group stays hidden until btnChangeInfoClick has preselected the model and serial
    // number.
    gbEdit->hide();

    btnChangeInfo = Button(this, "btnChangeInfo", QStringLiteral("Change Info..."), 8, 248, 120);
    btnClose = Button(this, "btnClose", QStringLiteral("Close"), 188, 248, 120);
    resize(624, 281);

    // New data starts from today.
    const QDate today = WallClockNow().date();
    edYear->setText(QString::number(today.year()));
    edMonth->setText(QString::number(today.month()));
    edDay->setText(QString::number(today.day()));

    // The model list and the identity are left to showEvent, so a form built only for the language
    // file asks for neither.
    connect(btnChangeInfo, &QPushButton::clicked, this, [this] { btnChangeInfoClick(); });
    connect(btnStore, &QPushButton::clicked, this, [this] { btnStoreClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(platform::mrOk); });
    connect(cbModels, &QComboBox::currentIndexChanged, this, [this] { cbModelsChange(); });
    // Runs last, when all child widgets exist.
    ApplyCurrentLanguage(*this);
}

void TfrmChangeAllFlashesInfo::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Rebuilt at each show, whereas the identity fields are filled at the first show only; later
    // updates of them come from btnStoreClick.
    RebuildModelList();
    gbOEM_SW->setEnabled(!IsInstrumentConnected());
    if (!FNotFirstPaint) FillInfoFields();
    FNotFirstPaint = true;
}

bool TfrmChangeAllFlashesInfo::eventFilter(QObject* o, QEvent* e)
{
    // Only adds a beep: the event is passed on, so the combo box still handles the press.
    if (o == cbModels && (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)) DefaultBeep();
    return QDialog::eventFilter(o, e);
}

void TfrmChangeAllFlashesInfo::RebuildModelList()
{
    QStringList names;
    int count = 0;
    // Stops at the end of the list or when the fixed array is full. Skipped models take no slot,
    // so entry i of the combo box is always element i of the array.
    for (int model = 1; model <= kLastModel && count < int(FModelsInTargetModelList.size()); ++model) {
        if (!IsSelectableModel(model)) continue;
        names << QStringLiteral("Dravel") + GetModelDesignationStr(model);
        FModelsInTargetModelList[size_t(count++)] = model;
    }
    qsizetype longest = 0;
    for (const QString& n : names) longest = std::max(longest, n.size());
    // Clearing and refilling change the current index, which would otherwise run cbModelsChange
    // against a half-built list.
    const QSignalBlocker block(cbModels);
    cbModels->clear();
    // Names are padded to the longest plus two, so the codes line up in a fixed-width font: with
    // names of 10 and 12 characters, both are padded to 14 before the bracket.
    for (int i = 0; i < count; ++i)
        cbModels->addItem(names[i].leftJustified(longest + 2) +
                          QStringLiteral("(%1)").arg(ModelToModelFlashCode(FModelsInTargetModelList[size_t(i)])));
}

int TfrmChangeAllFlashesInfo::SelectedModel() const
{
    // The index is -1 while nothing is selected; the result is then 0, which is no entry of the
    // list, as its models start at 1.
    const int i = cbModels->currentIndex();
    return i >= 0 && i < cbModels->count() && i < int(FModelsInTargetModelList.size())
               ? FModelsInTargetModelList[size_t(i)]
               : 0;
}

void TfrmChangeAllFlashesInfo::FillInfoFields()
{
    const TIndividualInfo info = CurrentIndividualInfoHook();
    lblModel->setText(GetModelNameStr(info.Model, true));
    lblOption->setText(GetModelBandwidthText(info.Model));
    lblYear->setText(QString::number(info.Year));
    lblMonth->setText(QString::number(info.Month));
    lblDay->setText(QString::number(info.Day));
    lblSerialNumber->setText(info.SerNo);
    // Cleared first, so repeated fills leave a single entry instead of adding one each time.
    cbInstrumentOEM_SW->clear();
    cbInstrumentOEM_SW->addItem(info.SoftwareName);
    stInstrumentOEM_SW_Number->setText(info.SoftwareText);
}

void TfrmChangeAllFlashesInfo::btnChangeInfoClick()
{
    // Normally showEvent has filled the list already; this covers a call on a form that was not
    // shown.
    if (cbModels->count() == 0) RebuildModelList();
    const TIndividualInfo info = CurrentIndividualInfoHook();
    // Falls back to the first entry when the current model is not among the selectable ones.
    int index = 0;
    for (int i = 0; i < cbModels->count(); ++i)
        if (FModelsInTargetModelList[size_t(i)] == info.Model) index = i;
    {
        const QSignalBlocker block(cbModels);
        cbModels->setCurrentIndex(index);
    }
    // Called directly because the signal is blocked above, and because selecting the index that is
    // already current would send no signal anyway.
    cbModelsChange();
    edSerNum->setText(info.SerNo);
    gbEdit->show();
}

void TfrmChangeAllFlashesInfo::cbModelsChange() { lnlNewOption->setText(GetModelBandwidthText(SelectedModel())); }

void TfrmChangeAllFlashesInfo::btnCancelClick() { gbEdit->hide(); }

void TfrmChangeAllFlashesInfo::btnStoreClick()
{
    const TIndividualDataCheck c = CheckIndividualData(edYear->text(), edMonth->text(), edDay->text(), edSerNum->text());
    const int model = SelectedModel();
    QString error = c.Error;
    // The model is looked at only when the text fields passed, so their message comes first. A
    // flash code of 0 means there is no model to write.
    if (error.isEmpty() && ModelToModelFlashCode(model) == 0) error = QStringLiteral("Select the Model");
    if (!error.isEmpty()) {
        // Nothing is sent; the edit group stays open for a correction.
        platform::Dialogs().MessageDlg(error, platform::TMsgDlgType::mtError, platform::mbOK);
        return;
    }
    const int answer = platform::Dialogs().MessageDlg(
        QStringLiteral("The Block of individual Information will be CHANGED!!!\r\r\nAre You sure?"),
        platform::TMsgDlgType::mtWarning, platform::mbYes | platform::mbNo);
    // Any answer other than Yes skips the write and just closes the edit group; the typed text
    // stays in its fields.
    if (answer == platform::mrYes) {
        const int code = ModelToModelFlashCode(model);
        if (IsInstrumentConnected()) {
            // The unlock holds for one write, so it must directly precede the data command, with
            // no other write between them.
            SendCommand(kUnlockCommand);
            // The serial number is filled in last because each arg call replaces the lowest marker
            // left in the text: a serial number containing "%1" would be altered by any arg call
            // after it.
            SendCommand(QStringLiteral("Info:IndivData %1 %2 %3 %4 %5").arg(code).arg(c.Year).arg(c.Month).arg(c.Day).arg(c.SerNo));
        } else if (GetCurrentInterface() == QLatin1String("Demo")) {
            WriteDemoIndividualDataHook(QStringLiteral("Demo"), code, c.Year, c.Month, c.Day, c.SerNo);
        }
        // The commands have no answer: what was written shows in the identity read again.
        ReadInstrumentIdentityHook();
        FillInfoFields();
        FStored = true;
    }
    gbEdit->hide();
}

void RegisterIndividualDataForm()
{
    static bool registered = false;
    // The static flag makes repeated calls harmless; CreateFeatureSelectHandler calls this during
    // the command-tree build.
    if (!registered) RegisterLanguageDialogFactory(&CreateAllFlashesInfoForLanguageFile);
    registered = true;
}

void ShowIndividualDataDialog()
{
    TfrmChangeAllFlashesInfo form(MainWindowWidget());
    CenterFormOnMainForm(&form);
    platform::ExecModal(form);
    // Asked for only after the modal loop has returned; the form is still alive here, so its flag
    // can be read.
    if (form.Stored()) RequestMainWindowCloseHook();
}
