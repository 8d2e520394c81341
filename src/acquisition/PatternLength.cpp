/*
 * Keeps the list of pattern lengths, edits it in a dialog and runs the automatic search that tries
 * its entries in turn. The list lives in one static state, filled from a text file and written
 * back after an edit, and it must be loaded before a search starts. RunAutoPatternSearch prepares
 * the settings and waits in a modal window, while calls of ContinuePatternLengthSearch step that
 * window through its stages. Each trial is judged by how much neighbouring samples differ.
 * Afterwards the trial settings go back and a found length, delay and divider are applied.
 */
#include "acquisition/PatternLength.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QProgressBar>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/HandOver.h"
#include "acquisition/Holdoff.h"
#include "acquisition/RunBreak.h"
#include "acquisition/TimeBaser.h"
#include "common/Rounding.h"
#include "framework/DataFolders.h"
#include "framework/EditHandlers.h"
#include "framework/HandlerEnums.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/ModelCatalogue.h"
#include "platform/FileAccess.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/MathSettings.h"
#include "waveforms/SignalObj.h"

namespace {

// The loader takes up to this many lines; one more makes it drop the whole list.
constexpr int kMaxItems = 1025;
// A list file is never read beyond this; a real one holds a few KB.
constexpr qint64 kMaxListFileBytes = 1024 * 1024;
// The lowest float value marks a point without data; the comparisons use 99 percent of it, so that
// rounding does not let such a point through.
constexpr double kAbsent = -3.4028235e38;

struct TListState {
    std::vector<int> Items;
    bool WriteFailed = false;
    // Points at a form on the stack of RunAutoPatternSearch and owns nothing; while it is set, a
    // second search is refused.
    QPointer<TfrmFindPatternTrig> Search;
    // The search gives its trials' settings back after its window closed;
    // it still counts as open then, so that the length given back does not
    // count as one typed by hand.
    bool GivingBack = false;
    int SearchChannel = 0;
};

TListState& PatternList()
{
    static TListState s;
    return s;
}

// Gives the exponent i for which n is 2^i, or 2^i-1 with minusOne: 128 gives 7 without it and 127
// gives 7 with it. Any other number, such as 100, gives -1.
int PowerOfTwoExponent(int n, bool minusOne)
{
    for (int i = 0; i < 31; ++i) {
        const int64_t p = int64_t(1) << i;
        if ((minusOne ? p - 1 : p) == n) return i;
    }
    return -1;
}

} // namespace

// ============================================================================
// The list
// ============================================================================

int PatternLengthListCount() { return int(PatternList().Items.size()); }
// An index outside the list gives 0, which is no usable length.
int PatternLengthListItem(int index) { return index >= 0 && index < PatternLengthListCount() ? PatternList().Items[size_t(index)] : 0; }
const std::vector<int>& PatternLengthList() { return PatternList().Items; }
void ForgetPatternLengthList()
{
    TListState& s = PatternList();
    s.Items.clear();
    // Lets the next load try again to create a missing list file.
    s.WriteFailed = false;
    // The channel an earlier run's search read: the jitter analysis of the
    // next run takes its bits from it until that run searches itself.
    s.SearchChannel = 0;
}

// The spelling is part of the name on disk: lists already saved are found only under it.
QString PatternLengthListFileName() { return GetDataFolder(TDataFolder::SetupFiles) + QStringLiteral("~PatternLentgth.lst"); }

// Reads the digits up to the first other character, so the item "127   (2^7-1)" gives 127. Text
// that starts with no digit, a minus sign included, gives 0, and larger numbers stop at 2147483647
// instead of overflowing.
int ParseLeadingInteger(const QString& text)
{
    const QString t = text.trimmed();
    int64_t v = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = v * 10 + (c.unicode() - '0');
        if (v > 2147483647) return 2147483647;
    }
    return int(v);
}

bool WritePatternLengthList(const QString& path)
{
    QByteArray bytes;
    for (int n : PatternList().Items) bytes += QByteArray::number(n) + "\r\n";
    if (!platform::WriteWholeFile(path, bytes)) {
        // Remembered so that LoadPatternLengthList does not try to create the file again on each
        // call; a later successful write does not clear it.
        PatternList().WriteFailed = true;
        return false;
    }
    return true;
}

void LoadPatternLengthList()
{
    PatternList().Items.clear();
    const QString path = PatternLengthListFileName();
    // A missing file is first created with 18 typical lengths, 127 and 128 up to 32767 and 32768.
    if (!QFile::exists(path) && !PatternList().WriteFailed) {
        for (int i = 7; i <= 15; ++i) {
            PatternList().Items.push_back((1 << i) - 1);
            PatternList().Items.push_back(1 << i);
        }
        WritePatternLengthList(path);
        // The list is taken from the file alone, even just after creating it. If the write failed,
        // the read below fails too and the list stays empty.
        PatternList().Items.clear();
    }
    QByteArray bytes;
    if (platform::ReadRegularFile(path, kMaxListFileBytes, bytes) != platform::TReadError::None) return;
    // Collected apart, so that the shared list is replaced only after every line has been read.
    std::vector<int> items;
    for (const QByteArray& bytesOfLine : platform::LinesOf(bytes)) {
        const QString line = QString::fromUtf8(bytesOfLine);
        if (int(items.size()) >= kMaxItems) {
            PatternList().Items.clear();
            return;
        }
        items.push_back(ParseLeadingInteger(line));
    }
    PatternList().Items = std::move(items);
}

// ============================================================================
// The editing dialog
// ============================================================================

TfrmPatternLengthList::TfrmPatternLengthList(QWidget* parent)
    : TSortedListDialog(parent, QStringLiteral("Pattern Length List"), QStringLiteral("frmPatternLengthList"),
                        QStringLiteral("cbPatternLength"), QStringLiteral("Pattern Length (Min: 31, Max: 65535):"), false),
      cbPatternLength(FList)
{
    connect(cbPatternLength, &QComboBox::editTextChanged, this, [this] { TextChanged(); });
    // Picking the entry that is already current changes no text, so TextChanged would not run;
    // this still enables Delete.
    connect(cbPatternLength, &QComboBox::activated, this, [this] { pbDelete->setEnabled(true); });
}

// The power is shown for exponents 7 to 15 only: 127 becomes "127   (2^7-1)", 128 becomes "128
// (2^7)", and 31 stays plain. The addition is harmless because the key is read from the leading
// digits.
void TfrmPatternLengthList::AddLengthItem(int n)
{
    QString text = QString::number(n);
    const int m = PowerOfTwoExponent(n, true);
    const int p = PowerOfTwoExponent(n, false);
    if (m >= 7 && m <= 15) text += QStringLiteral("   (2^%1").arg(m) + QStringLiteral("-1)");
    else if (p >= 7 && p <= 15) text += QStringLiteral("   (2^%1").arg(p) + QStringLiteral(")");
    InsertSortedItem(text);
}

void TfrmPatternLengthList::InsertSortedItem(const QString& text) { InsertSorted(text, ParseLeadingInteger(text)); }

int64_t TfrmPatternLengthList::KeyOf(const QString& item) const { return ParseLeadingInteger(item); }

void TfrmPatternLengthList::showEvent(QShowEvent* e)
{
    // The items are filled in before the dialog is shown and must not count as the user's edits.
    FChanged = false;
    TextChanged();
    // Comes after TextChanged, which may have enabled it: Delete waits until an entry is picked or
    // the text changes.
    pbDelete->setEnabled(false);
    QDialog::showEvent(e);
}

void TfrmPatternLengthList::TextChanged()
{
    const int n = ParseLeadingInteger(cbPatternLength->currentText());
    // A valid number that is not listed yet enables Add and thereby disables Delete, so the two
    // are never offered together here.
    pbAdd->setEnabled(n >= 31 && n <= 65535 && !Lists(n));
    pbDelete->setEnabled(cbPatternLength->currentIndex() >= 0 && !pbAdd->isEnabled());
}

void TfrmPatternLengthList::AddClicked()
{
    const int n = ParseLeadingInteger(cbPatternLength->currentText());
    if (n < 31 || n > 65535)
        platform::Dialogs().MessageDlg(GetS(QStringLiteral("PattLMustBe31to65535")), platform::TMsgDlgType::mtWarning,
                                       platform::mbOK);
    else AddLengthItem(n);
    pbAdd->setEnabled(false);
}

void TfrmPatternLengthList::AddTypicalClicked()
{
    // Adds 31 (2^5-1) up to 65535 (2^16-1). These items and the four below are inserted directly,
    // without the range check of AddClicked, which is how 8 and 16 get in.
    for (int i = 5; i <= 16; ++i) InsertSortedItem(QStringLiteral("%1    (2^%2-1)").arg((1 << i) - 1).arg(i));
    for (const char* t : {"8", "16", "62", "160"}) InsertSortedItem(QLatin1String(t));
}

void OpenPatternLengthListDialog()
{
    // Owned by the main window, so that it opens centred on it.
    TfrmPatternLengthList dlg(MainWindowWidget());
    for (int n : PatternList().Items) dlg.AddLengthItem(n);
    // With no entry current, the edit field can show the length in force even when the list does
    // not hold it.
    dlg.cbPatternLength->setCurrentIndex(-1);
    dlg.cbPatternLength->setEditText(QString::number(GetTrigPatternLength()));
    // Any result but OK drops both the chosen length and the edits to the list.
    if (platform::ExecModal(dlg) != 1) return;
    const int n = ParseLeadingInteger(dlg.cbPatternLength->currentText());
    // The lower limit is 4 here, not the 31 asked of added entries, so that the typical lengths 8
    // and 16 can be chosen.
    if (n > 3 && n <= 65535) SetPatternLength(n);
    if (dlg.ListChanged()) {
        std::vector<int> items;
        for (const QString& t : dlg.Items()) items.push_back(ParseLeadingInteger(t));
        PatternList().Items = items;
        WritePatternLengthList(PatternLengthListFileName());
        // Read back so that the list in memory is the one the file holds.
        LoadPatternLengthList();
    }
}

// ============================================================================
// The search
// ============================================================================

double MeasureSignalDifference(bool whole)
{
    const TSignalObj& s = SignalObj(std::clamp(PatternList().SearchChannel, 0, 3));
    const int n = std::max(0, s.KolPointsAbs());
    const double* p = s.Ptr();
    // Either the whole trace is one block, or it is cut into about 25: 2000 points give blocks of
    // 80. A trace under 13 points rounds to a block of 0 and returns 0 below.
    const int block = whole ? n : NearestInt(n / 25.0);
    if (n < 2 || block < 1) return 0;
    double best = 0;
    for (int start = 0; start < n; start += block) {
        const int end = std::min(n, start + block);
        double sum = 0;
        int count = 0;
        // Each point is compared with the one before it, so the first block starts at 1, while
        // later blocks reach back across their border.
        for (int i = std::max(start, 1); i < end; ++i) {
            if (p[i] <= kAbsent * 0.99 || p[i - 1] <= kAbsent * 0.99) continue;
            sum += std::fabs(p[i] - p[i - 1]);
            ++count;
        }
        // The largest block mean is returned, so one restless stretch is not averaged away by
        // quiet ones. A block without a valid pair is left out.
        if (count > 0) best = std::max(best, sum / count);
    }
    return best;
}

TfrmFindPatternTrig::TfrmFindPatternTrig(QWidget* parent) : TLanguageForm(parent, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("Find Pattern Trigger "));
    setObjectName(QStringLiteral("frmFindPatternTrig"));
    auto* layout = new QVBoxLayout(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    layout->addWidget(ProgressBar1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { Finish(2); });
    FProgressMax = PatternLengthListCount() + 2;
    ApplyLanguage();
}

// Clears the flag that showEvent set, however the window was ended.
TfrmFindPatternTrig::~TfrmFindPatternTrig() { THoldoffModeObj::Instance().SetFindPatternTrigger_Calibration_Process(false); }

void TfrmFindPatternTrig::showEvent(QShowEvent* e)
{
    THoldoffModeObj::Instance().SetFindPatternTrigger_Calibration_Process(true);
    // Set before the run starts, because the acquisitions that follow drive the stages.
    FStage = 0;
    ChangeRunControlHook(2);
    TLanguageForm::showEvent(e);
}

void TfrmFindPatternTrig::closeEvent(QCloseEvent* e)
{
    // Closing by the window frame counts as Cancel, but a result already set by Finish is kept.
    if (FModalResult == 0) FModalResult = 2;
    TLanguageForm::closeEvent(e);
}

void TfrmFindPatternTrig::Finish(int result)
{
    // 1 means found and 2 cancelled or not found, while 0 means still searching. The form is only
    // hidden, since RunAutoPatternSearch still reads its length and delay.
    FModalResult = result;
    hide();
}

void TfrmFindPatternTrig::ProgressStep()
{
    ++FProgress;
    ProgressBar1->setValue(NearestInt(FProgress * 100.0 / std::max(1, FProgressMax)));
}

void TfrmFindPatternTrig::ContinueAutoFindPatternLengthAndAddDivider()
{
    // Closed (found, or the user's Cancel) but not yet gone: the acquisitions
    // that end before the modal loop sees it are no trials, and must not turn
    // a Cancel into a result or set another length.
    if (FModalResult != 0) return;
    // Each call judges the acquisition taken with the settings the previous call left, then sets
    // the next trial. Stage 0 measures the signal without pattern lock, stage 1 tries the lengths,
    // stage 2 ends without a find and stage 3 with one.
    switch (FStage) {
    case 0: {
        const double d = MeasureSignalDifference(true);
        // PrepareAutoPatternSearch starts at 491, so the first call lands here and the second
        // finds 499. The larger difference of the two becomes the reference for all trials.
        if (GetTrigPatternLength() == 491) {
            FNonSyncDifferent = d;
            SetPatternLength(499);
            return;
        }
        FNonSyncDifferent = std::max(FNonSyncDifferent, d);
        FTestPoint = 0;
        SendCommandOnOff(QStringLiteral("Pattern:On"), true);
        SetDemoPatternLock(true);
        FAddDelay = false;
        ChangeHandler(HoldoffHandlers().PattAddDelay, false);
        // An empty list would give length 0 here; StartAutoPatternSearch rules that out
        // beforehand.
        FLength = PatternLengthListItem(0);
        SetPatternLength(FLength);
        FStage = 1;
        ProgressStep();
        return;
    }
    case 1: {
        const double d = MeasureSignalDifference(false);
        // Every length takes two calls: the first keeps the difference without the added delay,
        // the second compares it with the one measured with the delay.
        if (!FAddDelay) {
            FPatternDifferent = d;
            FAddDelay = true;
            ChangeHandler(HoldoffHandlers().PattAddDelay, true);
        } else if (std::min(d, FPatternDifferent) < FNonSyncDifferent / 5) {
            // A find needs a difference below a fifth of the unlocked one. With 0.5 unlocked the
            // limit is 0.1: 0.08 without and 0.03 with the delay pass, and the delay stays on as
            // the smaller one. On a tie it is switched off.
            FAddDelay = d < FPatternDifferent;
            ChangeHandler(HoldoffHandlers().PattAddDelay, FAddDelay);
            FStage = 3;
            Finish(1);
            return;
        } else if (FTestPoint + 1 < PatternLengthListCount()) {
            FAddDelay = false;
            ChangeHandler(HoldoffHandlers().PattAddDelay, false);
            ++FTestPoint;
            FLength = PatternLengthListItem(FTestPoint);
            SetPatternLength(FLength);
        } else {
            // Set before the message opens: an acquisition ending meanwhile then meets stage 2 and
            // does not bring up a second message.
            FStage = 2;
            platform::Dialogs().MessageDlg(GetS(QStringLiteral("PatternNOTFound")), platform::TMsgDlgType::mtInformation,
                                           platform::mbOK);
        }
        ProgressStep();
        return;
    }
    case 2: Finish(2); return;
    default: Finish(1); return;
    }
}

int GetPatternSearchChannel() { return PatternList().SearchChannel; }

namespace {

int SearchChannel()
{
    // The first displayed channel is searched; with none displayed it is the first channel.
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c)
        if (GetValueForProgram(ChannelHandlers().Ch[c].Display)) return c;
    return 0;
}

void PrepareAutoPatternSearch(double bitRate)
{
    PatternList().SearchChannel = SearchChannel();
    // ContinueAutoFindPatternLengthAndAddDivider recognises its first reference measurement by
    // this very length; change both together.
    SetPatternLength(491);
    // The acquisition is stopped before the settings change; the window's showEvent starts it
    // again.
    RunControlStop();
    BreakAcquisition(true);
    SetFlagRegisterReadingEnabled(false);
    SetAcqModeRaw(0);
    for (int f = 0; f < 4; ++f)
        if (TMathFunctionHandlers* m = MathHandlers(f)) ChangeHandler(m->On, false);
    // The memories, the display, the eye, histogram, limit and mask tests, the
    // measurements and the markers belong to the layers above, which register
    // them after the acquisition: they are reached by their paths. The
    // switches may be missing from a tree without those layers.
    for (int m = 1; m <= 4; ++m)
        if (auto* h = FindHandlerAt<TOnOffAppleHandler>(QStringLiteral("Save:M%1:Visible").arg(m)))
            h->ChangeValueFromProgram(false);
    SetTreeRadio(QStringLiteral("Displ:TraceMode"), 0);
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
        SetTreeRadio(QStringLiteral("Displ:Ch%1:Persistence").arg(c + 1), 0);
        SetTreeRadio(QStringLiteral("Displ:Ch%1:Style").arg(c + 1), 0);
    }
    SetTreeRadio(QStringLiteral("Displ:Gratic"), 0);
    SetTreeRadio(QStringLiteral("Displ:Format"), sfYT);
    SetTreeRadio(QStringLiteral("Eye:Measure"), 0);
    SetTreeRadio(QStringLiteral("Hist:Axis"), 0);
    if (auto* h = FindHandlerAt<TOnOffAppleHandler>(QStringLiteral("Limit:TestOn"))) h->ChangeValueFromProgram(false);
    SetTreeRadio(QStringLiteral("Meas:Display"), 0);
    SetTreeRadio(QStringLiteral("Mark:Type"), 0);
    if (auto* h = FindHandlerAt<TOnOffAppleHandler>(QStringLiteral("Mask:TestOn"))) h->ChangeValueFromProgram(false);
    SetTBRecLen(2000);
    ChangeHandler(TimebaseHandlers().Units, 0);
    const double rate = bitRate > 0 ? bitRate : 1e9;
    // Spreads 32 bits over the 2000 points: at 1e9 bits per second that is 1.6e-11 s per point and
    // 32 ns in all. A rate of zero or below counts as 1e9.
    SetTBModeLenResolution(1, 2000, 32.0 / (rate * 2000.0));
    ChangeTrigPatternDelay(0);
    ChangeHandler(HoldoffHandlers().PattEyeLine, false);
}

} // namespace

void RunAutoPatternSearch(double bitRate)
{
    if (IsUnitStartPhase() || PatternList().Search) return;
    // The postponed call runs all checks anew; the rate is captured by value because this call has
    // returned by then.
    if (PutOffWhileAcqStepBusy([bitRate] { RunAutoPatternSearch(bitRate); })) return;
    // Both are remembered here and given back by hand after the trials.
    const int runControl = GetRunControl();
    const bool registerReading = FlagRegisterReadingEnabled();
    int result = 2;
    int length = 0;
    bool addDelay = false;
    int divider = 0;
    // The search's own settings go back before what it found is set.
    std::optional<TProcedureFrame> trials;
    {
        QWidget* main = MainWindowWidget();
        TfrmFindPatternTrig form(main);
        // Begins before the preparation, so that the settings changed there are among those put
        // back. It is declared outside the block because it must outlive the form.
        trials.emplace(form.windowTitle().trimmed(), "PatternSearchSetsWhatItFinds");
        PrepareAutoPatternSearch(bitRate);
        PatternList().Search = &form;
        // 229 pixels right of and 49 below the main window's top-left corner
        // (of its frame, as the window's own position counts).
        if (main) form.move(main->pos() + QPoint(229, 49));
        platform::ShowModalOnLocalLoop(&form);
        // The results are copied out before the form is destroyed at the end of this block.
        result = form.ModalResult();
        length = form.GetLength();
        addDelay = form.GetAddDelay();
        divider = form.GetExternalDivider();
        PatternList().Search = nullptr;
    }
    {
        const QScopedValueRollback givingBack(PatternList().GivingBack, true);
        trials->PutBack();
    }
    trials.reset();
    // Back as the run-control command's program change, so that its buttons,
    // top text and stop follow. The screens still hold the last trial, taken
    // with the settings just given back: stopped before, one acquisition with
    // the user's settings replaces it and the loop stops after it, so that
    // what is shown (and the Scales page reading it) is of the timebase in force.
    ChangeRunControlHook(runControl == 0 ? 1 : runControl);
    SetFlagRegisterReadingEnabled(registerReading);
    if (result == 1) {
        // Applied after the trial settings went back, otherwise putting them back would overwrite
        // the find.
        SetPatternLength(length);
        ChangeHandler(HoldoffHandlers().PattAddDelay, addDelay);
        ChangeHandler(HoldoffHandlers().ExtDivider, divider);
    } else {
        // Reached after Cancel as well as when no length matched.
        ReturnToLastNonPatternMode();
    }
}

void StartAutoPatternSearch(double bitRate)
{
    if (PatternLengthListCount() == 0) {
        // During the unit's start the empty list is handled without a message; the pattern lock
        // mode goes to 0 in both cases.
        if (!IsUnitStartPhase())
            platform::Dialogs().MessageDlg(GetS(QStringLiteral("PatLengthListEmpty")), platform::TMsgDlgType::mtWarning,
                                           platform::mbOK);
        ChangeHandler(HoldoffHandlers().PatternLockMode, 0);
    } else {
        // The demo signal must begin unlocked, since stage 0 measures its reference from it and
        // then switches the lock on.
        SetDemoPatternLock(false);
        RunAutoPatternSearch(bitRate);
    }
}

bool PatternSearchWindowOpen() { return !PatternList().Search.isNull() || PatternList().GivingBack; }
TfrmFindPatternTrig* PatternSearchWindow() { return PatternList().Search.data(); }

void ContinuePatternLengthSearch()
{
    // Does nothing when no search window is open, so it may be called after any acquisition.
    if (TfrmFindPatternTrig* f = PatternSearchWindow()) f->ContinueAutoFindPatternLengthAndAddDivider();
}
