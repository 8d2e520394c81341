/*
 * Provides the side-menu page of the low-jitter timebase and the dialog that picks its reference
 * frequency from a stored list. The page's button hands the current frequency to
 * OpenLowJitterFreqList, which loads the list file through TFreqValueList, fills the dialog,
 * preselects a matching entry and returns the choice, or -1 when cancelled. Frequencies are whole
 * hertz in memory but text in the dialog and the file, so each way back goes through
 * ParseLowJitterFrequency. The list is written back only after an accepted dialog whose list has
 * changed.
 */
#include "acquisition/LowJitterPage.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "acquisition/AcqSettings.h"
#include "acquisition/LowJitter.h"
#include "acquisition/LowJitterReference.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/ControlBinding.h"
#include "framework/DataFolders.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/LanguageStrings.h"
#include "framework/PageBuilder.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "platform/FileAccess.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "waveforms/BitRateValues.h"

namespace {

// Writing the first file failed once: it is not tried again in this run.
bool gInitialFileError = false;

const double kListMin = kLowJitterMinFrequency;

QString Lines(const QStringList& items)
{
    // The last item gets a line break too, which is why the reader drops one empty entry at the
    // end.
    QString s;
    for (const QString& i : items) s += i + QStringLiteral("\r\n");
    return s;
}

bool WriteText(const QString& path, const QString& text) { return platform::WriteWholeFile(path, text.toUtf8()); }

// A list of 64 frequencies is a few hundred bytes; anything far beyond is no list.
constexpr qint64 kListFileBound = 64 * 1024;

} // namespace

// ---- the list file ------------------------------------------------------------------------------

const std::vector<int64_t>& TypicalLowJitterFrequencies()
{
    // Values in hertz, ascending. Keep that order when adding one: they go into the first list
    // file as they stand, and FindNearestFreqIndex searches the loaded values for the first one
    // not below its target.
    static const std::vector<int64_t> kTypical = {
        2123100000,  2125000000,  2488320000,  2500000000,  2666060000,  2857600000,  2970000000,  3000000000,
        3072000000,  3125000000,  3187000000,  3250000000,  3320000000,  4250000000,  5000000000,  6000000000,
        6250000000,  6375000000,  8500000000,  9953280000,  10312500000, 10518750000, 10664200000, 10709000000,
        11000000000, 11095700000, 11317000000, 12249500000, 17000000000};
    return kTypical;
}

QString LowJitterFreqListFileName() { return GetDataFolder(TDataFolder::SetupFiles) + QStringLiteral("~LJ_FreqList.lst"); }

// The same line rule as the bit-rate list: the first K, else M, else G is the prefix.
int64_t ParseLowJitterFrequency(const QString& line) { return TBitRateValues::ParseRate(line); }

QString LowJitterFrequencyText(double hz) { return FormatValueWithEngPrefix(ammBoth, 11, false, hz) + QStringLiteral("Hz"); }

// When there is no file yet, the typical values are both taken into memory and written out, and
// the file is then read like any other. If the writing fails, the reading does too and the values
// in memory remain.
TFreqValueList::TFreqValueList(Tfrm_LJ_FreqListDlg* Owner) : FOwner(Owner)
{
    const QString path = LowJitterFreqListFileName();
    if (!QFile::exists(path) && !gInitialFileError) {
        QStringList lines;
        for (int64_t f : TypicalLowJitterFrequencies()) {
            AddNewFreqValue(f);
            lines << QString::number(qlonglong(f));
        }
        if (!WriteText(path, Lines(lines))) gInitialFileError = true;
    }
    QByteArray bytes;
    if (platform::ReadRegularFile(path, kListFileBound, bytes) != platform::TReadError::None) return;
    // The typical values may have been added above; without this they would be listed twice once
    // the file is read.
    FFreqs.clear();
    // Splitting at the line feed leaves the carriage return on each line, so the parser gets it as
    // part of the text.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // The line break after the last line leaves no entry.
    if (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    for (const QString& line : lines) AddNewFreqValue(ParseLowJitterFrequency(line));
}

int64_t TFreqValueList::GetValue(int Index) const
{
    return Index >= 0 && Index < Count() ? FFreqs[size_t(Index)] : 0;
}

// Values beyond the capacity are dropped without a message, so a longer file is cut at its end.
// The value itself is not checked here.
void TFreqValueList::AddNewFreqValue(int64_t NewValue)
{
    if (Count() < kFreqListCapacity) FFreqs.push_back(NewValue);
}

void TFreqValueList::StoreFreqListIntoFile()
{
    // What is stored are the dialog's items, not FFreqs, which still holds the state at loading.
    // The file therefore changes from plain numbers to texts with a unit prefix, and the parser
    // has to read both forms.
    if (FOwner) WriteText(LowJitterFreqListFileName(), Lines(FOwner->Items()));
}

// Lets the next list try again to create a missing file.
void TFreqValueList::ResetWriteFailure() { gInitialFileError = false; }

// ---- the dialog -----------------------------------------------------------------------------------

Tfrm_LJ_FreqListDlg::Tfrm_LJ_FreqListDlg(QWidget* owner)
    : TSortedListDialog(owner, QStringLiteral("Frequency List"), QStringLiteral("frm_LJ_FreqListDlg"),
                        QStringLiteral("cbFreqList"), QStringLiteral("Reference Frequency"), true),
      Label1(FHeading), Label2(FCount), cbFreqList(FList), pbOK(pbOk), ApplePassiveBtn2(pbCancel)
{
    // The list keeps a pointer to this dialog for storing its items, so it is owned here and
    // deleted with the dialog.
    FFreqValueList = new TFreqValueList(this);
    connect(cbFreqList, &QComboBox::editTextChanged, this, [this] { cbFreqListChange(); });
    connect(cbFreqList, &QComboBox::activated, this, [this] { cbFreqListChange(); });
    // In an editable combo box the double click goes to the inner line edit, so the filter has to
    // sit there.
    if (QLineEdit* e = cbFreqList->lineEdit()) e->installEventFilter(this);
}

Tfrm_LJ_FreqListDlg::~Tfrm_LJ_FreqListDlg() { delete FFreqValueList; }

bool Tfrm_LJ_FreqListDlg::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) cbFreqListDblClick();
    // The event is passed on after handling, so the line edit keeps its usual reaction to the
    // mouse.
    return QDialog::eventFilter(o, e);
}

// The items carry only their text, so the key is recovered by parsing it. The format of
// LowJitterFrequencyText must stay readable for the parser, or the keys no longer match the
// frequencies.
int64_t Tfrm_LJ_FreqListDlg::KeyOf(const QString& item) const { return ParseLowJitterFrequency(item); }

void Tfrm_LJ_FreqListDlg::CheckAndAddFreq(int64_t Freq)
{
    InsertSorted(LowJitterFrequencyText(double(Freq)), Freq, true);
}

void Tfrm_LJ_FreqListDlg::showEvent(QShowEvent* e)
{
    Label1->setText(QStringLiteral("Frequency (Min: %1; Max: %2):")
                        .arg(LowJitterFrequencyText(kListMin), LowJitterFrequencyText(kLowJitterListMax)));
    // OpenLowJitterFreqList fills the list before the dialog is shown. Clearing the mark here
    // keeps that filling from counting as a change by the user.
    FChanged = false;
    cbFreqListChange();
    // Has to follow cbFreqListChange, which may just have enabled the button for the preselected
    // entry.
    pbDelete->setEnabled(false);
    QDialog::showEvent(e);
}

namespace {
// Both limits belong to the range.
bool InListRange(int64_t f) { return double(f) >= kListMin && double(f) <= kLowJitterListMax; }
} // namespace

void Tfrm_LJ_FreqListDlg::cbFreqListChange()
{
    const int64_t f = ParseLowJitterFrequency(cbFreqList->currentText());
    pbOK->setEnabled(InListRange(f));
    // Adding needs a frequency within the range that is not listed yet, and room for one more
    // entry.
    pbAdd->setEnabled(InListRange(f) && !Lists(f) && cbFreqList->count() < kFreqDialogCapacity);
    // Reads the state of pbAdd set one line earlier, so the two lines must stay in this order.
    // While the text could be added as a new frequency, deleting is off.
    pbDelete->setEnabled(cbFreqList->currentIndex() >= 0 && !pbAdd->isEnabled());
    UpdateFreqListCount();
}

void Tfrm_LJ_FreqListDlg::cbFreqListDblClick()
{
    // Code 1 is what OpenLowJitterFreqList takes as acceptance, so the double click acts like a
    // confirmation.
    if (cbFreqList->currentIndex() > 0) done(1);
}

void Tfrm_LJ_FreqListDlg::UpdateFreqListCount() { ShowCount(kFreqDialogCapacity); }

void Tfrm_LJ_FreqListDlg::AddClicked()
{
    const int64_t f = ParseLowJitterFrequency(cbFreqList->currentText());
    // The range is tested again here, and text outside it brings up a message with both limits
    // instead of an entry.
    if (InListRange(f)) {
        CheckAndAddFreq(f);
    } else {
        const QString text = FillPercentS(GetS(QStringLiteral("FreqMustBe_s_s")),
                                          {LowJitterFrequencyText(kListMin), LowJitterFrequencyText(kLowJitterListMax)});
        platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtWarning, platform::mbOK);
    }
    pbAdd->setEnabled(false);
    UpdateFreqListCount();
}

void Tfrm_LJ_FreqListDlg::AddTypicalClicked()
{
    for (int64_t f : TypicalLowJitterFrequencies()) {
        // The count is taken anew for each value, so the filling stops as soon as the dialog is
        // full and the remaining values are left out.
        if (cbFreqList->count() >= kFreqDialogCapacity) break;
        CheckAndAddFreq(f);
    }
    UpdateFreqListCount();
}

// Finds the entry that stands for f, or -1 when none lies within one millionth of it. The list
// must be ascending, because the first entry not below f and the one before it are taken as its
// neighbours. An empty list or an f of zero or less also gives -1.
int FindNearestFreqIndex(const std::vector<int64_t>& list, int64_t f)
{
    if (list.empty() || f <= 0) return -1;
    int upper = -1;
    for (int i = 0; i < int(list.size()); ++i)
        if (list[size_t(i)] >= f) {
            upper = i;
            break;
        }
    int pick;
    if (upper < 0) pick = int(list.size()) - 1;
    else if (upper == 0) pick = 0;
    else {
        const double lower = double(list[size_t(upper - 1)]), up = double(list[size_t(upper)]);
        // The neighbours are compared by ratio, not by distance. For 2.7 GHz between 2.5 and 3 GHz
        // the ratios are 1.08 and 1.11, so the lower one is picked.
        pick = lower > 0 && double(f) / lower >= up / double(f) ? upper : upper - 1;
    }
    // At 2,500,001,000 Hz the tolerance is about 2,500 Hz, so an entry of 2.5 GHz, 1,000 Hz away,
    // matches. The 2.7 GHz of the example above is 200 MHz off and gives -1.
    return std::fabs(double(list[size_t(pick)] - f)) > double(f) * 1e-6 ? -1 : pick;
}

int64_t OpenLowJitterFreqList(int64_t currentFrequency)
{
    Tfrm_LJ_FreqListDlg dlg(MainWindowWidget());
    TFreqValueList& list = dlg.FreqValueList();
    std::vector<int64_t> values;
    for (int i = 0; i < list.Count(); ++i) values.push_back(list.GetValue(i));
    const int match = FindNearestFreqIndex(values, currentFrequency);
    for (int64_t v : values) dlg.CheckAndAddFreq(v);
    if (match >= 0) {
        const QString text = LowJitterFrequencyText(double(values[size_t(match)]));
        // The entry is looked up by its text, since match counts in the order of the file, which
        // need not be the order of the dialog.
        dlg.cbFreqList->setCurrentIndex(dlg.cbFreqList->findText(text));
    } else {
        dlg.cbFreqList->setCurrentIndex(-1);
        // Must come after the index is cleared, because setting the index of an editable combo box
        // also replaces its edit text.
        dlg.cbFreqList->setEditText(LowJitterFrequencyText(double(currentFrequency)));
    }
    // Leaving the dialog in another way returns here, so neither the frequency mode nor the list
    // file is touched.
    if (platform::ExecModal(dlg) != 1) return -1;
    // A picked frequency implies the manual mode; the frequency itself is set by the caller from
    // the returned value.
    ChangeHandler(LowJitterHandlers().FreqMode, int(ljfpManual));
    const int64_t chosen = ParseLowJitterFrequency(dlg.cbFreqList->currentText());
    if (dlg.CountChanged()) list.StoreFreqListIntoFile();
    return chosen;
}

// ---- the page --------------------------------------------------------------------------------------

namespace {

// The column of the page, as on the acquisition pages, under plain headings.
constexpr TPageLayout kColumn{.Left = 6, .Top = 8, .Width = 218, .LabelRoom = 15, .GridRow = 20, .GridPad = 0,
                              .LabelWidth = 0, .CaptionOnLabelOnly = true, .HeadingBold = false};
constexpr int kValueHeight = 20;

} // namespace

TLowJitter_SmA::TLowJitter_SmA(QWidget* owner) : TAppleSideMenuForm(owner)
{
    // Stays raised while the controls are created and given their values, and is lowered as the
    // last step.
    FLoading = true;
    setObjectName(QStringLiteral("LowJitter_SmA"));
    setWindowTitle(QStringLiteral("Low Jitter Side Menu"));
    resize(230, 760);
    smpnlLowJitter = new TApplMenuPanel(this);
    smpnlLowJitter->setObjectName(QStringLiteral("smpnlLowJitter"));
    smpnlLowJitter->SetPanelCaption(QStringLiteral("Precision TB"));
    smpnlLowJitter->SetGroupMnemonics(QStringLiteral("LowJitter"));
    smpnlLowJitter->SetTag(0);
    smpnlLowJitter->setGeometry(0, 60, 230, 900);
    // The builder stacks the controls downwards in the order of the calls, so moving a call moves
    // its control on the page.
    TPageBuilder b(smpnlLowJitter, kColumn);
    rgLJ_Mode = b.Radio("rgLJ_Mode", QStringLiteral("Mode"),
                        {QStringLiteral("Off"), QStringLiteral("Free Run"), QStringLiteral("Triggered")}, 1,
                        QStringLiteral("Mode"));
    b.Heading(QString(), QStringLiteral("Reference Sinewave Clock\r\n(Ch3 and Ch4 only)"), 2);
    rgFreqMode = b.Radio(
        "rgFreqMode", QStringLiteral("Frequency Mode"),
        {QStringLiteral("Manual"), QStringLiteral("Auto (Ch4;   ≤ 6 GHz)"), QStringLiteral("Auto (Ext Prescaler)")}, 1,
        QStringLiteral("FreqMode"));
    edFrequency = b.Editor("edFrequency", QStringLiteral("Frequency"), QStringLiteral("Frequency"));
    pbFreqList = b.Add<TApplePassiveBtn>("pbFreqList", QStringLiteral("Freq List.."), QString());
    // This button has an empty binding name, unlike the controls tied to a handler, and is
    // connected by hand.
    pbFreqList->OnClick = [this](TApplePassiveBtn*) { pbFreqListUpdateMe(); };
    b.Heading(QString(), QStringLiteral("Reference Clock Characterization"));
    lbPhase = b.Add<TApplLabel>("lbPhase", QStringLiteral("Phase"), QStringLiteral("ShowPhase"), kValueHeight);
    lbAmplCh3 =
        b.Add<TApplLabel>("lbAmplCh3", QStringLiteral("Ch3 Amplitude"), QStringLiteral("Ch3:ShowAmpl"), kValueHeight);
    lbAmplCh4 =
        b.Add<TApplLabel>("lbAmplCh4", QStringLiteral("Ch4 Amplitude"), QStringLiteral("Ch4:ShowAmpl"), kValueHeight);
    lbOffsetCh3 =
        b.Add<TApplLabel>("lbOffsetCh3", QStringLiteral("Ch3 Offset"), QStringLiteral("Ch3:ShowOffset"), kValueHeight);
    lbOffsetCh4 =
        b.Add<TApplLabel>("lbOffsetCh4", QStringLiteral("Ch4 Offset"), QStringLiteral("Ch4:ShowOffset"), kValueHeight);
    cmdAdaptation = b.Add<TAppleSideMenuCommandBtn>("cmdAdaptation", QStringLiteral("Characterize.."),
                                                    QStringLiteral("StartAdaptat"));
    rgCharacterizatMode = b.Radio("rgCharacterizatMode", QStringLiteral("Characterization Mode"),
                                  {QStringLiteral("Manual"), QStringLiteral("Auto")}, 1, QStringLiteral("CharzMode"));
    b.Heading(QString(), QStringLiteral("Estimated Characteristics"));
    lbEstimatedAmpl = b.Add<TApplLabel>("lbEstimatedAmpl", QStringLiteral("Amplitude"), QStringLiteral("ShowEstimAmpl"),
                                        kValueHeight);
    lbPower = b.Add<TApplLabel>("lbPower", QStringLiteral("Power"), QStringLiteral("ShowPower"), kValueHeight);
    lbEstimatedQuality = b.Add<TApplLabel>("lbEstimatedQuality", QStringLiteral("Quality"),
                                           QStringLiteral("ShowEstimQual"), kValueHeight);
    pnlEstimatedLED = new TPanel(smpnlLowJitter);
    pnlEstimatedLED->setObjectName(QStringLiteral("pnlEstimatedLED"));
    // Placed by hand at the builder's present position, so it belongs after the last control added
    // through the builder.
    pnlEstimatedLED->setGeometry(b.Left(), b.Y(), 24, 24);
    UpdateEstimatedLED();
    FLoading = false;
}

void TLowJitter_SmA::showEvent(QShowEvent* e)
{
    TAppleSideMenuForm::showEvent(e);
    // The state may have changed while the page was hidden, so the colour is taken anew at each
    // showing.
    UpdateEstimatedLED();
}

void TLowJitter_SmA::UpdateEstimatedLED()
{
    const uint32_t c = LowJitterLedColor(LowJitterLedState());
    // The colour is packed with red in the high byte and blue in the low one: 0xFF8000 becomes
    // 255, 128, 0.
    pnlEstimatedLED->SetColor(QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)));
}

void TLowJitter_SmA::pbFreqListUpdateMe()
{
    const int64_t current = NearestInt64(GetLowJitterRefFrequency());
    const int64_t chosen = OpenLowJitterFreqList(current);
    // Covers both the -1 of a cancelled dialog and a text that parses to zero; the frequency then
    // stays as it was.
    if (chosen <= 0) return;
    ChangeHandler(LowJitterHandlers().Frequency, double(chosen));
}

void RegisterLowJitterPage()
{
    // Only a factory is registered here; a page comes into being when it is called with an owner.
    RegisterSideMenuPageClass(SMLJ, [](QWidget* o) { return new TLowJitter_SmA(o); });
}
