/*
 * Builds the side-menu page for mask testing and the dialog that saves the current mask as a
 * standard eye mask. The page ties its controls to command mnemonics, and the visible creation
 * panel and the count editor follow the values of the CreateAs and RunUntil handlers. Free
 * functions pass changes made elsewhere to the page on either side of the screen. In the dialog,
 * text handlers clean the input and keep the OK button in step, and OkPressed asks for
 * confirmation before it stores the mask.
 */
#include "masks_eye_jitter/MaskPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/IniFileDot.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "framework/TreeLookup.h"

namespace {

// The column of the mask page: a caption above a control is its bound label,
// which keeps the width its text needs; a grid keeps a little more room below.
constexpr TPageLayout kColumn{.Left = 6, .Top = 8, .Width = 214, .LabelRoom = 14, .Gap = 6, .GridRow = 22,
                              .GridPad = 0, .GridGap = 2, .LabelWidth = 0};
constexpr int kPanelWidth = 229;
// Two controls in a row.
constexpr int kHalf = (kColumn.Width - kColumn.Gap) / 2;
// With the numbers above, kHalf is (214 - 6) / 2 = 104, so the right control starts at 6 + 104 + 6
// = 116 and ends at 220, the right edge of the column.
constexpr int kRight = kColumn.Left + kHalf + kColumn.Gap;

// The help context that What's This shows for a control.
template <class T>
T* Help(T* w, int context)
{
    // The widget is returned so that the call can wrap a builder call and still yield the control
    // with its own type.
    w->setProperty("HelpContext", context);
    return w;
}

// A button of the page: 26 pixels high, named after its mnemonic, with its
// help context when it has one.
template <class T>
T* Button(TPageBuilder& b, const char* mnemonic, const char* caption, int help = 0)
{
    T* c = b.Add<T>(QLatin1String(mnemonic), QLatin1String(caption), QLatin1String(mnemonic), 26);
    return help ? Help(c, help) : c;
}

// Null when the side holds no page or one of another type; callers must check.
TMask_SM_Apple* PageOnSide(int side)
{
    return dynamic_cast<TMask_SM_Apple*>(SideMenuPageForms[side]);
}

TRadioSwApplHandler* RunUntil()
{
    return HandlerAt<TRadioSwApplHandler>(QStringLiteral("Mask:RunUntil"));
}

} // namespace

// Builds the common controls first, then three panels at one position, one for each way of making
// the mask. The handler values are read only at the end, when the controls they affect exist.
TMask_SM_Apple::TMask_SM_Apple(QWidget* AOwner, const TMaskPageActions& Actions) : TAppleSideMenuForm(AOwner)
{
    setObjectName(QStringLiteral("Mask_SM_Apple"));
    FMain = new TApplMenuPanel(this);
    FMain->setObjectName(QStringLiteral("smpnlMask"));
    FMain->SetGroupMnemonics(QStringLiteral("Mask"));
    FMain->SetPanelCaption(QStringLiteral("Setup"));
    FMain->SetTag(0);
    FMain->resize(kPanelWidth, 900);
    TPageBuilder b(FMain, kColumn);
    Button<TApplOnOffButton>(b, "TestOn", "Mask Test");
    Help(b.Source(QStringLiteral("CompareWith"), QStringLiteral("Compare with"), QStringLiteral("CompareWith")), 1210);
    Button<TApplOnOffButton>(b, "Testing", "Test", 1212);
    auto* runUntil = Help(b.Radio(QStringLiteral("RunUntil"), QStringLiteral("Run Until"),
                                  {QStringLiteral("Stop"), QStringLiteral("Failed Waveforms"),
                                   QStringLiteral("Failed Samples"), QStringLiteral("Waveforms"),
                                   QStringLiteral("Samples")},
                                  2, QStringLiteral("RunUntil")),
                          1280);
    // The count editor follows the run-until choice.
    runUntil->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    // The mnemonic given here is only a start value; ChangeFewMnemonics, called at the end of the
    // constructor, replaces it to suit the current run-until choice.
    FNumberOf = Help(b.Editor(QStringLiteral("edNunberOf"), QStringLiteral("# Of"), QStringLiteral("FailWfms")), 1282);
    Help(b.Check(QString(), QStringLiteral("Select Action"), {QStringLiteral("Beep"), QStringLiteral("Save")}, 2,
                 QStringLiteral("Action")),
         1284);
    Button<TAppleSideMenuCommandBtn>(b, "EraseMask", "Erase Mask", 1286);
    FRecall = Help(b.Add<TApplePassiveBtn>(QStringLiteral("passRecallUser"), QStringLiteral("Recall User Mask"),
                                           QString(), 26),
                   1288);
    // The action is copied into the handler, so the button does not depend on the Actions
    // reference after the constructor returns. An empty action makes the click do nothing.
    FRecall->OnClick = [recall = Actions.RecallUserMask](TApplePassiveBtn*) {
        if (recall) recall();
    };
    FSave = Help(b.Add<TApplePassiveBtn>(QStringLiteral("passSaveUser"), QStringLiteral("Save User Mask"), QString(),
                                         26),
                 1290);
    FSave->OnClick = [save = Actions.SaveUserMask](TApplePassiveBtn*) {
        if (save) save();
    };
    b.Skip(6);  // the way of making the mask stands a little apart

    // The three ways of making the mask share one place.
    const QStringList createItems{QStringLiteral("Std Mask"), QStringLiteral("Automask"), QStringLiteral("Edit Mask")};
    // Remembered so that the lambda can set the builder back to this height before each panel. The
    // panels start hidden, and SetVisibilityCreateGroup shows the one that fits.
    const int createTop = b.Y();
    auto panel = [&](const char* name, const QString& group) {
        b.SetY(createTop);
        auto* p = b.At(0, kPanelWidth).SubPanel(QLatin1String(name), group, 420);
        p->hide();
        return p;
    };
    FStd = panel("mnpnlMaskStd", QStringLiteral("Std"));
    FAuto = panel("mnpnlMaskAuto", QStringLiteral("Auto"));
    FEdit = panel("mnpnlMaskEdit", QStringLiteral(":NoGpib:Mask:Edit"));
    FMain->setProperty("HelpContext", 1200);
    FStd->setProperty("HelpContext", 1216);
    FAuto->setProperty("HelpContext", 1260);
    FEdit->setProperty("HelpContext", 1270);
    for (TMnemonicPanel* p : {FStd, FAuto, FEdit}) {
        TPageBuilder pb(p, kColumn, 4);
        // Each panel has its own Create Mask choice, since the user must be able to switch back
        // from whichever panel is visible. The mnemonic starts with a colon and gives the full
        // path, so all three share Mask:CreateAs instead of a value inside the panel's own group.
        Help(pb.Radio(QStringLiteral("rbgCreateAs"), QStringLiteral("Create Mask"), createItems, 3,
                      QStringLiteral(":Mask:CreateAs")),
             1214);
        if (p == FStd) {
            Button<TApplOnOffButton>(pb, "BuildImmediate", "Build", 1232);
            pb.FlyList(QStringLiteral("StdIndex"), QStringLiteral("Standard"), QStringLiteral("StdIndex"));
            // Kept in a field because its help context changes later with the chosen standard.
            FMasks = pb.FlyList(QStringLiteral("MaskIndex"), QStringLiteral("Mask"), QStringLiteral("MaskIndex"));
            Button<TApplOnOffButton>(pb, "Align", "Alignment", 1230);
            Button<TApplOnOffButton>(pb, "MarginsOn", "Margins", 1228);
            Help(pb.Editor(QStringLiteral("MarginsVal"), QStringLiteral("Margins"), QStringLiteral("MarginsVal")), 1228);
        } else if (p == FAuto) {
            Button<TAppleSideMenuCommandBtn>(pb, "Build", "Build", 1232);
            // Units beside the source, the two distances beside each other.
            Help(pb.At(kColumn.Left, kHalf)
                     .Radio(QStringLiteral("Unit"), QStringLiteral("Units"),
                            {QStringLiteral("Division"), QStringLiteral("Current")}, 1, QStringLiteral("Unit")),
                 1264);
            Help(pb.At(kRight, kHalf, true).Source(QStringLiteral("Source"), QStringLiteral("Source"),
                                                   QStringLiteral("Source")),
                 1262);
            Help(pb.At(kColumn.Left, kHalf).Editor(QStringLiteral("DeltaX"), QStringLiteral("Delta X"),
                                                   QStringLiteral("DeltaX")),
                 1266);
            Help(pb.At(kRight, kHalf, true).Editor(QStringLiteral("Deltay"), QStringLiteral("Delta Y"),
                                                   QStringLiteral("Deltay")),
                 1268);
        } else {
            Button<TApplOnOffButton>(pb, "Editing", "Edit", 1232);
            Button<TApplOnOffButton>(pb, "AddPoly", "Add Polygon", 1271);
            Button<TAppleSideMenuCommandBtn>(pb, "DelPoly", "Delete Polygon", 1272);
            Button<TAppleSideMenuCommandBtn>(pb, "AddPoint", "Add Point", 1273);
            Button<TAppleSideMenuCommandBtn>(pb, "DelPoint", "Delete Point", 1274);
            Button<TAppleSideMenuCommandBtn>(pb, "DelAll", "Delete All", 1275);
        }
    }
    // Without a handler the page falls back to the standard mask panel, so one panel is visible in
    // any case.
    const auto* createAs = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Mask:CreateAs"));
    SetVisibilityCreateGroup(createAs ? createAs->GetValueForProgram() : mcaStd);
    // These two run last: the count editor must exist before it can be given another mnemonic, and
    // the language pass has to find all captions in place.
    ChangeFewMnemonics();
    ApplyLanguage();
}

// The mask image may have been built or dropped while the page was hidden, so the save button is
// brought up to date at each showing.
void TMask_SM_Apple::showEvent(QShowEvent* e)
{
    TAppleSideMenuForm::showEvent(e);
    SetEnablitySaveMask();
}

// Points the single count editor at the counter that belongs to the run-until choice. Value 3
// (Waveforms), for example, gives the mnemonic NWfms and the caption NOFWAVEFORMS. Values 0 (Stop)
// and 1 (Failed Waveforms) share FailWfms, so the editor has a valid target even when no limit
// applies. Without the editor nothing is done.
void TMask_SM_Apple::ChangeFewMnemonics()
{
    if (!FNumberOf)
        return;
    const TRadioSwApplHandler* r = RunUntil();
    const int v = r ? r->GetValueForProgram() : 0;
    static const char* const mnem[5] = {"FailWfms", "FailWfms", "FailSmpls", "NWfms", "NSamples"};
    static const char* const label[5] = {"NOFFAILEDWFM", "NOFFAILEDWFM", "NOFFAILEDSMPL", "NOFWAVEFORMS", "NOFSAMPLES"};
    // Keeps a value outside the five choices from indexing past the two tables, which must stay in
    // the order of the Run Until items.
    const int i = std::clamp(v, 0, 4);
    FNumberOf->SetCaption(GetS(QLatin1String(label[i])));
    // The editor is registered again only when its mnemonic really differs; going from Stop to
    // Failed Waveforms sets the caption and leaves the registration alone.
    if (FNumberOf->Mnemonics() != QLatin1String(mnem[i])) {
        FNumberOf->SetMnemonics(QLatin1String(mnem[i]));
        FNumberOf->ReRegisterMeIfChangeMnemonic(false);
    }
}

// A panel switch ends polygon editing, whichever panel comes next. The change goes through the
// handler, not the button, and is made only when editing is on.
void TMask_SM_Apple::AfterSwitchPanel(int)
{
    if (auto* editing = HandlerAt<TOnOffAppleHandler>(QStringLiteral("NOGPIB:Mask:Edit:Editing")))
        if (editing->GetValueForProgram())
            editing->ChangeValueFromProgram(false);
}

// The three panels lie on top of each other, so at most one may be visible; a value that matches
// none of them hides all three.
void TMask_SM_Apple::SetVisibilityCreateGroup(int MaskCreateAs)
{
    if (FStd)
        FStd->setVisible(MaskCreateAs == mcaStd);
    if (FAuto)
        FAuto->setVisible(MaskCreateAs == mcaAuto);
    if (FEdit)
        FEdit->setVisible(MaskCreateAs == mcaEdit);
}

// Saving needs a built mask, and the mask image is the sign of it.
void TMask_SM_Apple::SetEnablitySaveMask()
{
    if (FSave)
        FSave->setEnabled(MaskImage() != nullptr);
}

void TMask_SM_Apple::SetStandatdHelpContext(int NewHelpContext)
{
    if (FMasks)
        FMasks->setProperty("HelpContext", NewHelpContext);
}

// The page can be open on both sides at once, so both are visited; a side without the mask page is
// passed over.
void SetCreateGroupOnOpenMaskPages(int MaskCreateAs)
{
    for (int side = 0; side < 2; ++side)
        if (TMask_SM_Apple* p = PageOnSide(side))
            p->SetVisibilityCreateGroup(MaskCreateAs);
}

void RefreshSaveUserMaskOnOpenPages()
{
    for (int side = 0; side < 2; ++side)
        if (TMask_SM_Apple* p = PageOnSide(side))
            p->SetEnablitySaveMask();
}

void SetStandardHelpOnOpenMaskPages(int HelpContext)
{
    for (int side = 0; side < 2; ++side)
        if (TMask_SM_Apple* p = PageOnSide(side))
            p->SetStandatdHelpContext(HelpContext);
}

// The factory keeps its own copy of the actions, because pages are created later, after the
// caller's object may be gone. The owner widget is handed to the new page.
void RegisterMaskPage(const TMaskPageActions& Actions)
{
    RegisterSideMenuPageClass(SMMask, [Actions](QWidget* owner) { return new TMask_SM_Apple(owner, Actions); });
}

// ---- store-as-standard dialog ---------------------------------------------------------------

QString ReplaceInvalidFileNameChars(const QString& Text, int* LastReplaced)
{
    // The point and both slashes are in the set, so the result holds neither an extension nor a
    // path. Each bad character is replaced by one underscore, which keeps the length and makes the
    // reported position usable as a cursor position: "STM-16/OC.48" becomes "STM-16_OC_48" with
    // LastReplaced 9. It is -1 when nothing was replaced.
    static const QString kBad = QStringLiteral("\"*./:<>?\\|");
    QString s = Text;
    int last = -1;
    for (int i = 0; i < s.size(); ++i)
        if (kBad.contains(s[i])) {
            s[i] = QLatin1Char('_');
            last = i;
        }
    if (LastReplaced)
        *LastReplaced = last;
    return s;
}

// Keeps the leading run of digits with at most one decimal point and drops everything from the
// first other character on, signs and exponents included. "12.5.3" gives "12.5" with Cut 4, the
// index of the second point; Cut is -1 when the text is kept whole.
QString TrimBitRateText(const QString& Text, int* Cut)
{
    bool point = false;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c.isDigit())
            continue;
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (Cut)
            *Cut = i;
        return Text.left(i);
    }
    if (Cut)
        *Cut = -1;
    return Text;
}

bool IsBitRateTextValid(const QString& Text)
{
    if (Text.isEmpty())
        return false;
    // Only a copy is padded for the conversion, so ".5" is checked as "0.5" and "5." as "5.0"
    // while the user's text stays as typed.
    QString t = Text;
    if (t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('0'));
    if (t.endsWith(QLatin1Char('.')))
        t.append(QLatin1Char('0'));
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

// Lays out the dialog, fills in the defaults and preselects the standard of the current mask. The
// child widgets belong to their Qt parents and go with the dialog.
TfrmStdMaskStoreDlg::TfrmStdMaskStoreDlg(QWidget* Parent) : TLanguageForm(Parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmStdMaskStoreDlg"));
    setWindowTitle(QStringLiteral("Save Mask As Standard Eye Mask"));
    setFixedSize(360, 250);
    auto* params = new QGroupBox(QStringLiteral(" Mask Parameters "), this);
    params->setGeometry(8, 8, 344, 130);
    auto label = [](QWidget* p, const QString& t, int y) {
        auto* l = new QLabel(t, p);
        l->setGeometry(8, y, 80, 20);
    };
    label(params, QStringLiteral("Mask Name:"), 20);
    label(params, QStringLiteral("File Name:"), 48);
    label(params, QStringLiteral("Bit Rate:"), 76);
    edMaskName = new QLineEdit(params);
    edMaskName->setObjectName(QStringLiteral("edMaskName"));
    edMaskName->setGeometry(92, 20, 240, 22);
    edFileMaskName = new QLineEdit(params);
    edFileMaskName->setObjectName(QStringLiteral("edFileMaskName"));
    edFileMaskName->setGeometry(92, 48, 240, 22);
    edBitRate = new QLineEdit(params);
    edBitRate->setObjectName(QStringLiteral("edBitRate"));
    edBitRate->setGeometry(92, 76, 140, 22);
    cbBitRateDimension = new QComboBox(params);
    cbBitRateDimension->setObjectName(QStringLiteral("cbBitRateDimension"));
    cbBitRateDimension->addItems({QStringLiteral("Kbps"), QStringLiteral("Mbps"), QStringLiteral("Gbps"), QStringLiteral("Tbps")});
    cbBitRateDimension->setGeometry(240, 76, 92, 22);
    cbMarginsEnablity = new QCheckBox(QStringLiteral("Margins Enable"), params);
    cbMarginsEnablity->setObjectName(QStringLiteral("cbMarginsEnablity"));
    cbMarginsEnablity->setGeometry(92, 102, 200, 20);
    cbMarginsEnablity->setEnabled(false);
    auto* std = new QGroupBox(this);
    std->setGeometry(8, 144, 344, 56);
    label(std, QStringLiteral("Select Standard:"), 20);
    cbStandardName = new QComboBox(std);
    cbStandardName->setObjectName(QStringLiteral("cbStandardName"));
    cbStandardName->setMaxVisibleItems(12);
    cbStandardName->setGeometry(120, 18, 212, 22);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(180, 212, 80, 28);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(270, 212, 80, 28);

    // Index 1 is Mbps, so an untouched dialog offers "1024.000 Mbps".
    edBitRate->setText(QStringLiteral("1024.000"));
    cbBitRateDimension->setCurrentIndex(1);
    FFileNameChangeFromMaskName = true;
    edFileMaskName->setText(QStringLiteral("Noname"));
    FFileNameChangeFromMaskName = false;
    const TListOfStandards& l = Standards();
    int selected = -1;
    // Standards are added in list order, empty ones too, so that a combo row equals the list
    // index; OkPressed relies on this when it looks up the folder. Skipping or sorting entries
    // here would store the mask under the wrong standard.
    for (int i = 0; i < l.FQuantityOfStandards; ++i) {
        cbStandardName->addItem(l.GetStdName(i));
        if (l.GetFilledNumber(i) == CurrentMask().FStandardIndex && selected < 0)
            selected = i;
    }
    if (selected >= 0)
        cbStandardName->setCurrentIndex(selected);

    // Connected after the defaults are set, so filling them in runs none of these handlers and
    // "Noname" does not count as a name the user typed. The OK button therefore needs the explicit
    // update below.
    connect(edMaskName, &QLineEdit::textChanged, this, [this] { MaskNameChanged(); });
    connect(edFileMaskName, &QLineEdit::textChanged, this, [this] { FileNameEdited(); });
    connect(edBitRate, &QLineEdit::textChanged, this, [this] { BitRateChanged(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { OkPressed(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
    UpdateStoreOkButton();
    ApplyLanguage();
}

// The file name follows the mask name until the user edits the file name. The flag is needed
// because setText emits textChanged at once, which runs FileNameEdited; without it the first
// letter of the mask name would be taken for a typed file name and end the following.
void TfrmStdMaskStoreDlg::MaskNameChanged()
{
    if (!FFnameEntered) {
        FFileNameChangeFromMaskName = true;
        edFileMaskName->setText(ReplaceInvalidFileNameChars(edMaskName->text()));
        FFileNameChangeFromMaskName = false;
    }
    UpdateStoreOkButton();
}

void TfrmStdMaskStoreDlg::FileNameEdited()
{
    // Only a change by the user gets here. It sets FFnameEntered, after which MaskNameChanged
    // leaves the file name alone, even if the field is emptied again.
    if (!FFileNameChangeFromMaskName) {
        FFnameEntered = true;
        int last = -1;
        const QString fixed = ReplaceInvalidFileNameChars(edFileMaskName->text(), &last);
        if (last >= 0) {
            // The blocker keeps setText from calling this handler again. setText also moves the
            // cursor to the end, so it is put back behind the last replaced character: typing "/"
            // between "a" and "b" gives "a_b" with the cursor at 2.
            const QSignalBlocker block(edFileMaskName);
            edFileMaskName->setText(fixed);
            edFileMaskName->setCursorPosition(last + 1);
        }
    }
    UpdateStoreOkButton();
}

// Cuts the text at the first character that does not belong and leaves the cursor there. Typing
// "x" after the "10" of "10.5" leaves "10", because everything behind the cut goes too. Signals
// are blocked during the correction so that the handler does not run inside itself.
void TfrmStdMaskStoreDlg::BitRateChanged()
{
    int cut = -1;
    const QString t = TrimBitRateText(edBitRate->text(), &cut);
    if (cut >= 0) {
        const QSignalBlocker block(edBitRate);
        edBitRate->setText(t);
        edBitRate->setCursorPosition(cut);
    }
    UpdateStoreOkButton();
}

// Must run after every change of the three texts, so each text handler ends with it; OkPressed
// relies on the button state instead of checking the texts again.
void TfrmStdMaskStoreDlg::UpdateStoreOkButton()
{
    btnOk->setEnabled(!edMaskName->text().isEmpty() && !edFileMaskName->text().isEmpty()
                      && IsBitRateTextValid(edBitRate->text()));
}

// Asks for confirmation, stores the mask and closes the dialog only when the store succeeded.
// Declining the question keeps the dialog open with its entries.
void TfrmStdMaskStoreDlg::OkPressed()
{
    if (!btnOk->isEnabled())
        return;
    // Number, space and unit form the text that BitRateTextToValue reads, such as "2.48832 Gbps".
    const QString bitRate = edBitRate->text() + QLatin1Char(' ') + cbBitRateDimension->currentText();
    const QString standard = cbStandardName->currentText();
    const QString question = FillPercentS(GetS(QStringLiteral("msgSaveAsStd")), {edMaskName->text(), bitRate, standard});
    const int answer = platform::Dialogs().MessageDlg(question, platform::TMsgDlgType::mtConfirmation,
                                                      platform::mbOK | platform::mbCancel);
    if (answer == platform::mrOk) {
        // The folder is worked out before the store, because a successful store rescans the
        // standards and a row index need not mean the same standard afterwards.
        const int index = cbStandardName->currentIndex();
        const QString dir = StandardMasksFolder() + Standards().GetDirName(index);
        if (!StoreStandardEyeMask(dir, edFileMaskName->text(), edMaskName->text(), bitRate,
                                  cbMarginsEnablity->isChecked()))
            return;  // the file could not be created: nothing is rescanned, the dialog stays
        // Set before closing, so that a finished store can be told from Cancel, which closes
        // without setting it.
        FStored = true;
        close();
        return;
    }
    RefreshStandardSelection();
}
