/*
 * Guides the user through a TDR/TDT calibration or correction and stores the measured reference
 * values. OpenTdrWizard asks for the first connection, starts a record of changed settings and
 * opens the window; FormShow prepares the channels and requests a single acquisition. Each
 * hand-over then reaches MakeNextSignal, which feeds StepTdr or StepTdt: a phase averages several
 * traces, searches the average and either selects the next phase, finishes or fails. Finish first
 * replays the record, which puts the user's settings back, and only then writes the results, so
 * that order must stay.
 */
#include "tdr/TdrWizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/Handlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/demo/DemoWordStream.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "tdr/StepGenerator.h"
#include "tdr/TdrNormalization.h"
#include "tdr/TdrSettings.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformSave.h"

namespace {

constexpr int kOk = platform::mrOk;
constexpr int kCancel = platform::mrCancel;
// Size of the sum and hit buffers. Accumulate limits the trace length to it, which keeps its
// indices inside both vectors.
constexpr int kMaxAccumulated = 65536;

// State that must outlast the window: Finish still needs the channel, device mode and remembered
// run control after it has cleared the window pointer. A single instance exists, which is why
// OpenTdrWizard refuses to start while a window is set.
struct TWizardState {
    QPointer<TfrmTDR_TDT_Normalization> Window;
    // The settings the wizard changes are recorded here and replayed at its end.
    std::unique_ptr<TUndoBuffer> Undo;
    int RememberedRunControl = 0;
    int HorScaleBefore = 0;
    int Channel = 0;
    int Dut = 0;
    // Decides what Finish does beyond storing values: a successful correction gets its math
    // function set up, an abandoned one has "Normalize" switched off and the horizontal scale put
    // back. A plain calibration does neither.
    bool Correction = false;
};

TWizardState& WizardState()
{
    static TWizardState s;
    return s;
}

// While it lives, every recorded change of a setting goes to the wizard's own
// record instead of the user's undo steps. Scopes nest; the outermost one
// keeps the user's buffer and gives it back.
int gScopeDepth = 0;
TUndoBuffer* gUserUndo = nullptr;

// Falls back to the user's buffer once the record is gone, so the global pointer never stays on a
// deleted buffer while a scope is still open.
void PointUndoAtRecord() { UndoBuffer = WizardState().Undo ? WizardState().Undo.get() : gUserUndo; }

class TRecordScope {
public:
    TRecordScope()
    {
        // Only the outermost scope saves the pointer. A nested one would save the wizard's own
        // record as if it were the user's buffer, and the user's undo steps would be lost at the
        // end.
        if (gScopeDepth++ == 0) gUserUndo = UndoBuffer;
        PointUndoAtRecord();
    }
    ~TRecordScope()
    {
        // Leaving a nested scope (depth 2 to 1) points at the record again, or at the user's
        // buffer if the record was dropped meanwhile; leaving the last one (1 to 0) gives the
        // user's buffer back.
        if (--gScopeDepth == 0) UndoBuffer = gUserUndo;
        else PointUndoAtRecord();
    }
    TRecordScope(const TRecordScope&) = delete;
    TRecordScope& operator=(const TRecordScope&) = delete;
};

void StartRecording()
{
    WizardState().Undo = std::make_unique<TUndoBuffer>();
    WizardState().Undo->SetEnabled(true);
}

// Puts back every setting recorded since the start.
void RestoreRecordedSettings()
{
    if (!WizardState().Undo) return;
    // The replay changes settings itself; under this scope those changes do not become undo steps
    // of the user.
    TRecordScope scope;
    if (!WizardState().Undo->UndoBufferEmpty())
        if (const TUndoFrame* frame = WizardState().Undo->StartUndo()) ReplayUndoFrame(*frame);
    // The record is freed while the scope still points at it, so the pointer has to be moved at
    // once. When Finish runs inside a step, this also sends the results it writes next to the
    // user's buffer, where they can be undone like other changes.
    WizardState().Undo.reset();
    PointUndoAtRecord();
    if (TUndoBuffer* user = gUserUndo) {
        user->SkipToNewestAge();
        if (OnUndoAvailable) OnUndoAvailable(!user->UndoBufferEmpty());
        if (OnRedoAvailable) OnRedoAvailable(!user->RedoBufferEmpty());
    }
}

// Selects the simulated circuit that matches what the user was just asked to connect. With a real
// instrument the call does nothing.
void DemoCircuit(bool tdr, int channel, int circuit)
{
    if (IsInstrumentConnected()) return;
    if (tdr) SetDemoTdrCircuit(channel, circuit);
    else SetDemoTdtCircuit(channel, circuit);
}

QString ModeWord(bool tdr) { return tdr ? QStringLiteral("TDR") : QStringLiteral("TDT"); }

// Matches the path in upper case, so the spelling of the command does not matter. A command
// outside the two channels gives -1, which DoCalibrateRhoCommand takes as nothing to do.
int ChannelOfCommand(const TAppleHandler* h)
{
    const QString path = UpperAscii(h->Command());
    if (path.startsWith(QLatin1String("TDR:CH1:"))) return 0;
    if (path.startsWith(QLatin1String("TDR:CH2:"))) return 1;
    return -1;
}

// ---- searches on an averaged trace (volts) ------------------------------------------------

double Value(const TSignalObj& s, int i) { return s.FReVAW[size_t(std::clamp(i, 0, kMaxSignalPoints - 1))]; }
double TimeOf(const TSignalObj& s, double i) { return s.GetMainTimeOf_PointOfSignal(i); }
// A time without a finite point maps to point 0. The clamp to plus or minus 1e9 comes before the
// rounding because a larger value would not fit an int.
int PointOf(const TSignalObj& s, double t)
{
    const double p = s.GetPointOfSignal_for_MainTime(t);
    if (!std::isfinite(p)) return 0;
    return NearestInt(std::clamp(p, -1e9, 1e9));
}

// Averages the points first to last, both included, after pulling the range into the trace: with
// 1000 points, 990 to 2000 becomes 990 to 999. Absent points are left out of sum and count, and a
// range without a valid point yields 0.
double MeanOf(const TSignalObj& s, int first, int last)
{
    const int n = s.KolPointsAbs();
    first = std::clamp(first, 0, std::max(0, n - 1));
    last = std::clamp(last, first, std::max(0, n - 1));
    double sum = 0;
    int count = 0;
    for (int i = first; i <= last; ++i) {
        const double v = Value(s, i);
        if (IsAbsentPoint(v)) continue;
        sum += v;
        ++count;
    }
    return count ? sum / count : 0.0;
}

// The time where the trace passes level between points i-1 and i.
double Crossing(const TSignalObj& s, int i, double level)
{
    const double a = Value(s, i - 1), b = Value(s, i);
    // Without two valid, different neighbours there is nothing to interpolate, and a == b would
    // divide by zero; the time of point i is used instead.
    if (i < 1 || IsAbsentPoint(a) || IsAbsentPoint(b) || a == b) return TimeOf(s, i);
    // Linear interpolation to a fraction of a point: with a = 0.1, b = 0.3 and level = 0.15 the
    // crossing lies at i - 1 + 0.25.
    return TimeOf(s, i - 1 + (level - a) / (b - a));
}

struct TPlateau {
    double Mean = 0;
    int First = 1;
    int Last = 1;
};

// The fine part of the open-end and short searches: the crossing of the level
// half-way between the plateau before t and the end level, after t - 1 ns.
double FinePart(const TSignalObj& s, double t, double end, bool open, double sigma, TPlateau& plateau)
{
    const int n = s.KolPointsAbs();
    const int p = PointOf(s, t);
    // The search starts 1 ns before the coarse time, or at point 1 if that would lie left of the
    // screen.
    int r = t - 1e-9 < s.Time_LeftScreen_Main() ? 1 : PointOf(s, t - 1e-9);
    r = std::max(r, 1);
    // The first half of that stretch gives the plateau and the search begins where it ends. If t
    // is point 500 and t - 1 ns is point 400, points 400 to 450 are averaged and the crossing is
    // looked for from 450 on.
    const int q = (p + r) / 2;
    plateau.First = r;
    plateau.Last = std::max(r, q);
    plateau.Mean = MeanOf(s, plateau.First, plateau.Last);
    const double level = (end + plateau.Mean) / 2;
    for (int i = std::max(q, 1); i <= n - 6; ++i) {
        const double v = Value(s, i);
        if (IsAbsentPoint(v)) continue;
        const double d = sigma * (v - level);
        // Multiplying by sigma turns a negative step into a positive one, so an open end is always
        // met as a rise through the level and a short as a fall. If no point qualifies, the coarse
        // time is returned unchanged.
        if (open ? d >= 0 : d <= 0) return Crossing(s, i, level);
    }
    return t;
}

// Recognises an open end by its two steps, the incident one and the reflected one. Going back from
// 90 % of the trace, the last point still short of 5/6 of the total swing gives the coarse
// reflection time; the first point beyond 1/3 marks the incident step. From 0.2 V to 0.8 V these
// levels are 0.7 V and 0.4 V. A swing under 0.03 V, or steps no more than 1.1 ns apart, is
// rejected.
bool OpenEndSearch(const TSignalObj& s, double start, double end, double sigma, double& t, TPlateau& plateau)
{
    if (std::fabs(start - end) < 0.03) return false;
    const int n = s.KolPointsAbs();
    const double f = start + (end - start) * 5 / 6;
    const double g = start + (end - start) / 3;
    const int from = NearestInt(0.9 * n);
    int at = -1;
    for (int i = from; i >= 1 && i > from - from; --i) {
        const double v = Value(s, i);
        if (!IsAbsentPoint(v) && (v - f) * sigma < 0) {
            at = i;
            break;
        }
    }
    if (at < 0) return false;
    double t0 = 0;
    for (int i = 1; i <= at; ++i) {
        const double v = Value(s, i);
        if (!IsAbsentPoint(v) && sigma * (v - g) > 0) {
            t0 = TimeOf(s, i);
            break;
        }
    }
    // Both steps must be separated by more than the 1 ns FinePart looks back, otherwise its
    // plateau would reach into the incident step.
    const double coarse = TimeOf(s, at);
    if (coarse - t0 <= 1.1e-9) return false;
    t = FinePart(s, coarse, end, true, sigma, plateau);
    return true;
}

// Walks back from the end of the trace to the last point that still exceeds the end level by the
// given factor; there the reflection of the short pulls the trace down. With an end level of 0.1 V
// the threshold is 0.13 V, or 0.15 V in an SRD build. Returns false, leaving t and plateau
// untouched, if no point exceeds it.
bool ShortSearch(const TSignalObj& s, double end, double sigma, double& t, TPlateau& plateau)
{
    const int n = s.KolPointsAbs();
    const double threshold = end * (IsSRDGenBuild() ? 1.5 : 1.3);
    for (int i = n - 2; i >= 1; --i) {
        const double v = Value(s, i);
        if (!IsAbsentPoint(v) && (v - threshold) * sigma > 0) {
            t = FinePart(s, TimeOf(s, i), end, false, sigma, plateau);
            return true;
        }
    }
    return false;
}

// Finds the first passage through the middle of start and end, rising or falling according to
// which level is higher. The points at both edges of the trace are skipped, and 0 is returned when
// the level is never reached.
double HalfCrossing(const TSignalObj& s, double start, double end)
{
    const int n = s.KolPointsAbs();
    const double level = (start + end) / 2;
    const double sign = end > start ? 1.0 : -1.0;
    for (int i = 6; i <= n - 6; ++i) {
        const double v = Value(s, i);
        if (!IsAbsentPoint(v) && sign * (v - level) >= 0) return Crossing(s, i, level);
    }
    return 0;
}

// A matched load reflects almost nothing, so the late part of the trace must stay on the plateau.
// With 1000 points the mean of 873 to 970 is compared with the plateau's mean; for 0.20 V it has
// to lie between 0.17 V and 0.23 V. A plateau of exactly 0 never passes, because the comparison is
// strict.
bool LoadPresent(const TSignalObj& s, const TTdrBaselineWindow& w)
{
    const int n = s.KolPointsAbs();
    const int m = int(std::trunc(0.97 * n));
    const int k = int(std::trunc(0.9 * m));
    const double base = MeanOf(s, w.First, w.Last);
    return std::fabs(MeanOf(s, k, m) - base) < 0.15 * std::fabs(base);
}

// Progress bands: upper bound of each phase in percent of the bar.
const int kTdrSingle[7] = {20, 100, 8, 8, 50, 58, 100};
const int kTdrDiff[7] = {20, 100, 8, 35, 65, 70, 100};
const int kTdtSingle[3] = {8, 8, 100};
const int kTdtDiff[3] = {8, 54, 100};

} // namespace

// ---- the window ------------------------------------------------------------------------------

TfrmTDR_TDT_Normalization::TfrmTDR_TDT_Normalization(QWidget* owner, int channel, int dut, bool onlyCalibration)
    : TLanguageForm(owner, Qt::Dialog), FChannel(channel), FDUT(dut), FTDR(IsTdrModeTDR()), FOnlyCalibr(onlyCalibration)
{
    setObjectName(QStringLiteral("frmTDR_TDT_Normalization"));
    setWindowTitle(QStringLiteral("TDR Normalization"));
    setWindowModality(Qt::ApplicationModal);
    // Closing must not delete the window by itself: Finish retires it, and CloseTdrWizard deletes
    // it explicitly.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(380, 130);
    LblStatus = new QLabel(QStringLiteral("Correction Procedure..."), this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setGeometry(12, 12, 356, 22);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(12, 44, 356, 20);
    ProgressBar1->setRange(0, 100);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(196, 88, 80, 28);
    // OK stays disabled until FinishProcedure has run, so the user can only cancel while
    // measuring.
    btnOK->setEnabled(false);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(288, 88, 80, 28);
    connect(btnOK, &QPushButton::clicked, this, [this] { Finish(kOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Finish(kCancel); });

    FStimulus = TdrChannelItem(channel, "Destination");
    FNegative = TdrChannelItem(channel, "Polar") == 1;
    const QString mode = ModeWord(FTDR);
    if (dut != tdutSingle) {
        const QChar sign = dut == tdutDiffer ? QChar(0x2212) : QLatin1Char('+');
        setWindowTitle(FillPercentS(GetS(onlyCalibration ? QStringLiteral("TdrTdtCal____DifCom") : QStringLiteral("Norm____DifCom")),
                                    {mode, QString(sign)}));
    } else {
        setWindowTitle(FillPercentS(GetS(onlyCalibration ? QStringLiteral("TdrTdtCal____Ch_N") : QStringLiteral("Norm____Ch_N")),
                                    {mode, channel + 1}));
    }
    if (owner) move(owner->geometry().topLeft() + QPoint(560, 15));
    ApplyLanguage();
}

TfrmTDR_TDT_Normalization::~TfrmTDR_TDT_Normalization() = default;

// A device on two channels is treated as one: its results are kept in the Ch1 settings and its
// fine measurements are taken from F1, while a single device uses its own channel for both.
int TfrmTDR_TDT_Normalization::HandlerChannel() const { return FDUT != tdutSingle ? 0 : FChannel; }
int TfrmTDR_TDT_Normalization::DutSource() const { return FDUT != tdutSingle ? int(snF1) : FChannel; }

void TfrmTDR_TDT_Normalization::closeEvent(QCloseEvent* e)
{
    // The window may already be retired when the close arrives; otherwise closing counts as
    // Cancel.
    if (!Retired()) Finish(kCancel);
    e->accept();
}

void TfrmTDR_TDT_Normalization::FormShow()
{
    // The wait cursor set here is taken off by FinishProcedure, Finish or Discard, whichever comes
    // first; each tests for an override cursor before restoring.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Everything changed below goes into the wizard's record, and Finish puts it back from there.
    TRecordScope record;
    LblStatus->setText(FillPercentS(GetS(FOnlyCalibr ? QStringLiteral("___TdrTdtCal") : QStringLiteral("___Normalization")),
                                    {ModeWord(FTDR)}));
    const int hch = HandlerChannel();
    if (FDUT != tdutSingle) {
        SetChannelDisplay(0, false);
        SetChannelDisplay(1, false);
    } else {
        if (auto* d = HandlerAt<TOnOffAppleHandler>(GetChannelMnemonic(FChannel) + QStringLiteral("Display")))
            d->ChangeValueFromProgram(true);
        const int other = 1 - FChannel;
        for (const char* name : {"Display", "AcqOnlyEn"})
            if (auto* d = HandlerAt<TOnOffAppleHandler>(GetChannelMnemonic(other) + QLatin1String(name)))
                d->ChangeValueFromProgram(false);
    }
    SetTdrItem("Acq:Mode", 0);
    const double scale = IsTDGenBuild() ? 0.1 : 0.2;
    // Only a calibration sets its own time base, 5 ns; a correction works with the one already
    // selected.
    if (FOnlyCalibr) SetTBScale(5e-9);
    auto setChannel = [](int c, const char* name, double v) {
        if (auto* h = HandlerAt<TDoubleEditApplHandler>(GetChannelMnemonic(c) + QLatin1String(name)))
            h->ChangeValueFromProgram(v);
    };
    setChannel(hch, "Scale", scale);
    setChannel(hch, "Offset", 0);
    setChannel(hch, "Position", 0);
    // Two-channel measurements run both channels at twice the scale, 0.4 instead of 0.2 (0.2
    // instead of 0.1 in a TD build). This must follow the calls above, which gave Ch1 the single
    // scale; its offset and position were already cleared there.
    if (FDUT != tdutSingle) {
        setChannel(0, "Scale", 2 * scale);
        setChannel(1, "Scale", 2 * scale);
        setChannel(1, "Offset", 0);
        setChannel(1, "Position", 0);
    }
    for (int c = 0; c < kTdrChannels; ++c) {
        SetTdrChannelItem(c, "VertScaleTDR", 0);
        SetTdrChannelItem(c, "VertScaleTDT", 0);
    }
    if (FTDR) {
        RefreshHeads();
        RestartAccumulation(3);
        FTDR_CalcNormPhase = FOnlyCalibr ? tnfCheckOpenEndSignal : tnfNormCheckShort_TDR;
    } else {
        RestartAccumulation(3);
        FTDT_CalcNormPhase = tdtnfCheckGeneratorAndFindPreliminaryRefTime;
    }
    // Must be set before the first request, since TdrWizardStep and MakeNextSignal ignore traces
    // while the wizard is not busy.
    FBusy = true;
    ShowProgress(0);
    RequestNextSignal();
}

// Has an effect only in TD builds. For a pair the output of each channel is looked up, for a
// single device the one stored at construction; a channel whose destination is off has no head to
// detect.
void TfrmTDR_TDT_Normalization::RefreshHeads()
{
    if (!IsTDGenBuild()) return;
    if (FDUT != tdutSingle) {
        for (int c = 0; c < kTdrChannels; ++c) {
            const int out = TdrChannelItem(c, "Destination");
            if (out == tdstG1 || out == tdstG2) DetectTdrHead(out);
        }
    } else if (FStimulus == tdstG1 || FStimulus == tdstG2) {
        DetectTdrHead(FStimulus);
    }
}

// Has to accompany each change of phase, otherwise the new average would contain traces of the
// previous set-up. Both slots are cleared because they share FCount and FTarget.
void TfrmTDR_TDT_Normalization::RestartAccumulation(int target)
{
    FTarget = std::max(target, 1);
    FCount = 0;
    for (int k = 0; k < 2; ++k) {
        FSum[k].assign(kMaxAccumulated, 0.0);
        FHits[k].assign(kMaxAccumulated, 0);
    }
}

// Adds one trace to a slot and returns true once enough are in. With a target of 3 the first two
// calls return false and leave the target waveform alone; the third writes the mean and the start
// and end levels, which the searches rely on.
bool TfrmTDR_TDT_Normalization::Accumulate(int slot, int sourceSignal, TSignalObj& target)
{
    const TSignalObj& src = SignalObj(sourceSignal);
    // Only slot 0 counts, so a two-channel phase must feed slot 0 before slot 1. Both then see the
    // same count and complete on the same trace.
    if (slot == 0) ++FCount;
    const int n = std::clamp(src.KolPointsAbs(), 0, kMaxAccumulated);
    std::vector<double>& sum = FSum[slot];
    std::vector<int>& hits = FHits[slot];
    for (int i = 0; i < n; ++i) {
        const double v = src.FReVAW[size_t(i)];
        if (IsAbsentPoint(v) || !std::isfinite(v)) continue;
        sum[size_t(i)] += v;
        ++hits[size_t(i)];
    }
    if (FCount < FTarget) return false;
    target.CopySignalEtiketkaIntoMe(&src);
    target.SetKolPointsAbs(n);
    target.SetTDRTDT_SuppressionVerticalScale(true);
    // Each point is divided by its own number of valid samples, so a gap in one trace does not
    // lower the mean. A point without a valid sample in the whole set becomes absent.
    for (int i = 0; i < n; ++i)
        target.FReVAW[size_t(i)] = hits[size_t(i)] ? sum[size_t(i)] / hits[size_t(i)] : kAbsentPoint;
    // The levels come from a twentieth of the trace at either end: with 1000 points, 1 to 50 for
    // the start and 949 to 998 for the end. Very short traces still average at least one point.
    const int w = n / 20;
    FStartLevel[slot] = MeanOf(target, 1, std::max(1, w));
    FEndLevel[slot] = MeanOf(target, std::max(0, n - 1 - w), std::max(0, n - 2));
    return true;
}

void TfrmTDR_TDT_Normalization::ShowProgress(int p)
{
    const int phase = Phase();
    const int* table;
    int size;
    if (FTDR) {
        table = FDUT != tdutSingle ? kTdrDiff : kTdrSingle;
        size = 7;
    } else {
        table = FDUT != tdutSingle ? kTdtDiff : kTdtSingle;
        size = 3;
    }
    const int at = std::clamp(phase, 0, size - 1);
    // A TDR band at index 2 starts at 0 instead of at the 100 closing index 1, so a run entering
    // there begins with an empty bar.
    int low = at == 0 || (FTDR && at == 2) ? 0 : table[at - 1];
    int high = table[at];
    const bool deskew = (FTDR && at == tnfNormDifDeskewCorrect_TDR) || (!FTDR && at == tnfNormDifDeskewCorrect_TDT);
    // Deskewing repeats up to four times and each stage gets a quarter of the band: between 8 and
    // 35, stage 2 covers 14 to 21 in integer arithmetic.
    if (deskew) {
        const int s = std::clamp(FStageOfDeskewCorrect, 1, 4);
        const int l = low + (s - 1) * (high - low) / 4;
        high = low + s * (high - low) / 4;
        low = l;
    }
    ProgressBar1->setValue(std::clamp(low + (high - low) * p / 100, 0, 100));
}

void TfrmTDR_TDT_Normalization::RequestNextSignal() { RunControlSingle(); }

// Tests whether an edge lies in the permitted part of the screen, limits included. The two limits
// are sorted first, so their order does not matter. For a pair the time axis of Ch1 is used.
bool TfrmTDR_TDT_Normalization::CheckWindow(double t) const
{
    const TSignalObj& s = SignalObj(HandlerChannel());
    const double a = s.GetMainTimeOf_X_Quantum(280), b = s.GetMainTimeOf_X_Quantum(2040);
    return t >= std::min(a, b) && t <= std::max(a, b);
}

void TfrmTDR_TDT_Normalization::FailCheck(const QString& key)
{
    // Cleared before the message opens, so a trace handed over while it is shown does not advance
    // the phases.
    FBusy = false;
    platform::Dialogs().MessageDlg(GetS(key) + GetS(QStringLiteral("TDRCorrectAndOK")), platform::TMsgDlgType::mtError,
                                   platform::mbOK);
    Finish(kCancel);
}

// Ends the measuring but not the wizard: the results are applied when OK reaches Finish, and
// FFinished is what lets that OK count as success.
void TfrmTDR_TDT_Normalization::FinishProcedure()
{
    FBusy = false;
    FFinished = true;
    ProgressBar1->hide();
    QPalette pal = LblStatus->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
    LblStatus->setPalette(pal);
    LblStatus->setText(FillPercentS(GetS(FOnlyCalibr ? QStringLiteral("___Calibr_Fin") : QStringLiteral("___Normaliz_Fin")),
                                    {ModeWord(FTDR)}));
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    btnOK->setEnabled(true);
    btnOK->setFocus();
    // Nobody is there to press OK: the default button answers.
    if (platform::IsHeadless()) {
        // Posted instead of called, so the measuring step that led here returns before Finish
        // retires the window. The window may have been closed by then, hence the check.
        platform::PostToEventLoop(this, [this] {
            if (!Retired()) Finish(kOk);
        });
    }
}

// Both traces' times of one deskew stage; true when the iteration is done.
bool TfrmTDR_TDT_Normalization::DeskewStep(double t1, double t2)
{
    const double delta = t2 - t1;
    // The first stage accepts a difference below 2 ps; later ones demand less than 1 ps.
    bool done = (FStageOfDeskewCorrect == 1 && std::fabs(delta) < 2e-12) || std::fabs(delta) < 1e-12;
    const double deskew = TdrValue("TDR:Stimul:Deskew");
    if (!done) {
        if (FStageOfDeskewCorrect == 1) {
            FFirstDifferReference = delta;
            FFirstDeskewWalue = deskew;
            // With only one measurement available, the whole time difference is added to the
            // deskew as a first guess.
            SetTdrValue("TDR:Stimul:Deskew", deskew + delta);
        } else {
            FSecondDifferReference = delta;
            const double d1 = FFirstDifferReference, x1 = FFirstDeskewWalue;
            const double d2 = delta, x2 = FSecondDeskewWalue;
            // Secant step towards zero difference, from the last two settings and their
            // differences. Deskew 0 with 10 ps and deskew 10 ps with 2 ps left give 12.5 ps. Equal
            // differences would divide by zero, so the midpoint is taken.
            const double next = d1 == d2 ? (x1 + x2) / 2 : x1 - d1 * (x2 - x1) / (d2 - d1);
            SetTdrValue("TDR:Stimul:Deskew", next);
            FFirstDifferReference = d2;
            FFirstDeskewWalue = x2;
        }
    }
    // Read back from the setting because this value serves twice: as the second point of the next
    // secant step, and as the deskew Finish writes after the replay has undone it.
    FSecondDeskewWalue = TdrValue("TDR:Stimul:Deskew");
    // The fourth stage ends the iteration whatever is left. Its own adjustment is still applied
    // but not measured again.
    if (!done && FStageOfDeskewCorrect > 3) done = true;
    if (!done) {
        ++FStageOfDeskewCorrect;
        RestartAccumulation(16);
    }
    return done;
}

// Called for each hand-over while the wizard is busy. A step can finish, fail or retire the
// window, so busy and retired are tested again before another acquisition is requested; without
// that request the phases would stand still.
void TfrmTDR_TDT_Normalization::MakeNextSignal()
{
    if (!FBusy || Retired()) return;
    TRecordScope record;
    if (FTDR) StepTdr();
    else StepTdt();
    if (FBusy && !Retired()) {
        ShowProgress(NearestInt(FCount * 100.1 / std::max(FTarget, 1)));
        RequestNextSignal();
    }
}

void TfrmTDR_TDT_Normalization::StepTdr()
{
    const double sigma = FNegative ? -1.0 : 1.0;
    // Sign of the step on Ch2: opposite to Ch1 for a differential device, equal for a common one.
    // A positive Ch1 thus gives -1 for differential and +1 for common.
    const double sigma2 = (FNegative != (FDUT == tdutDiffer)) ? -1.0 : 1.0;
    const bool pair = FDUT != tdutSingle;
    const int hch = HandlerChannel();
    TSignalObj& w1 = TdrWork(twScratch);
    TSignalObj& w2 = TdrWork(twSecond);
    TPlateau plateau;
    switch (FTDR_CalcNormPhase) {
    case tnfCheckOpenEndSignal: {
        if (!Accumulate(0, DutSource(), w1)) return;
        double t = 0;
        if (!OpenEndSearch(w1, FStartLevel[0], FEndLevel[0], sigma, t, plateau)) return FailCheck(QStringLiteral("TDRNotOpenEnd"));
        if (!CheckWindow(t)) return FailCheck(QStringLiteral("SetOpenBetween1and5"));
        // This coarse time, found on 3 traces, only tells the next phase where to look; the value
        // stored as reference plane comes from the average of 32.
        FTimeOfRefPlane = t;
        RestartAccumulation(32);
        FTDR_CalcNormPhase = tnfFineMeasOpenEndSignal;
        return;
    }
    case tnfFineMeasOpenEndSignal: {
        if (!Accumulate(0, DutSource(), w1)) return;
        const double t = FinePart(w1, FTimeOfRefPlane, FEndLevel[0], true, sigma, plateau);
        SetTdrChannelValue(hch, "RefPlane", t);
        FLvl_50_Ohm_TDR = plateau.Mean;
        // A short reflects the mirror image of an open end, hence the minus. An open end rising
        // from 0.2 V to 0.4 V gives -0.2 V, and the magnitude 0.2 V is stored as the reference
        // amplitude.
        FReflectFromShortEndAmplWithSignum = -(FEndLevel[0] - plateau.Mean);
        SetTdrChannelValue(hch, "BaseLineTDR", FLvl_50_Ohm_TDR);
        SetTdrChannelValue(hch, "RefAmplTDR", std::fabs(FReflectFromShortEndAmplWithSignum));
        return FinishProcedure();
    }
    case tnfNormCheckShort_TDR: {
        bool done = Accumulate(0, pair ? int(Ch1) : FChannel, w1);
        // Accumulate stands to the left of && on purpose. The other way round, slot 1 would be
        // skipped until slot 0 was complete and would hold only the last trace.
        if (pair) done = Accumulate(1, snCh2, w2) && done;
        if (!done) return;
        double t1 = 0, t2 = 0;
        if (!ShortSearch(w1, FEndLevel[0], sigma, t1, plateau) || (pair && !ShortSearch(w2, FEndLevel[1], sigma2, t2, plateau)))
            return FailCheck(QStringLiteral("TDRNotShort"));
        if (!CheckWindow(t1) || (pair && !CheckWindow(t2))) return FailCheck(QStringLiteral("SetShortBetween1and5"));
        FTimeOfRefPlane = t1;
        // Deskewing needs two traces to compare, so a single device goes straight to the fine
        // measurement; so does a common one in an SRD build.
        if (!pair || (FDUT == tdutCommon && IsSRDGenBuild())) {
            RestartAccumulation(64);
            FTDR_CalcNormPhase = tnfNormFineMeasShort;
        } else {
            FStageOfDeskewCorrect = 1;
            RestartAccumulation(16);
            FTDR_CalcNormPhase = tnfNormDifDeskewCorrect_TDR;
        }
        return;
    }
    case tnfNormDifDeskewCorrect_TDR: {
        bool done = Accumulate(0, Ch1, w1);
        done = Accumulate(1, snCh2, w2) && done;
        if (!done) return;
        double t1 = 0, t2 = 0;
        ShortSearch(w1, FEndLevel[0], sigma, t1, plateau);
        ShortSearch(w2, FEndLevel[1], sigma2, t2, plateau);
        if (!DeskewStep(t1, t2)) return;
        // The fine search runs on F1, which combines both channels, so it starts from the middle
        // of the two edge times.
        FTimeOfRefPlane = (t1 + t2) / 2;
        RestartAccumulation(64);
        FTDR_CalcNormPhase = tnfNormFineMeasShort;
        return;
    }
    case tnfNormFineMeasShort: {
        TSignalObj& w8 = TdrWork(twShort);
        if (!Accumulate(0, DutSource(), w8)) return;
        const double t = FinePart(w8, FTimeOfRefPlane, FEndLevel[0], false, sigma, plateau);
        FShort_Reper = plateau.Mean;
        FShortEnd = FEndLevel[0];
        // The window is kept as point numbers because the later load trace is averaged over the
        // same points; only then can the two plateaus be compared.
        TdrBaselineWindow(hch) = {plateau.First, plateau.Last};
        SetTdrChannelValue(hch, "RefPlane", t);
        if (platform::Dialogs().MessageDlg(GetS(QStringLiteral("TDRChNormContinue")), platform::TMsgDlgType::mtConfirmation,
                                           platform::mbOK | platform::mbCancel) != kOk)
            return Finish(kCancel);
        DemoCircuit(true, hch, 3);
        if (pair) DemoCircuit(true, 1, 3);
        RefreshHeads();
        RestartAccumulation(3);
        FTDR_CalcNormPhase = tnfNormCheck_50Ohm_TDR;
        return;
    }
    case tnfNormCheck_50Ohm_TDR: {
        bool done = Accumulate(0, pair ? int(Ch1) : FChannel, TdrLoadResponse(hch));
        if (pair) done = Accumulate(1, snCh2, w2) && done;
        if (!done) return;
        const TTdrBaselineWindow& base = TdrBaselineWindow(hch);
        // For a pair both channels must show the load, each measured against the window found on
        // the short.
        if (!LoadPresent(TdrLoadResponse(hch), base) || (pair && !LoadPresent(w2, base))) {
            FBusy = false;
            const int answer = platform::Dialogs().MessageDlg(GetS(QStringLiteral("TDRNo50Ohm")) + GetS(QStringLiteral("TDRCorrectAndOK")),
                                                              platform::TMsgDlgType::mtConfirmation,
                                                              platform::mbOK | platform::mbCancel);
            if (answer != kOk) return Finish(kCancel);
            // OK repeats this phase with three fresh traces, as often as needed until a load is
            // seen or the user cancels. Busy was off only while the question was open.
            FBusy = true;
            RefreshHeads();
            DemoCircuit(true, hch, 3);
            if (pair) DemoCircuit(true, 1, 3);
            RestartAccumulation(3);
            return;
        }
        RestartAccumulation(64);
        FTDR_CalcNormPhase = tnfNormFineMeas50Ohm_TDR;
        return;
    }
    case tnfNormFineMeas50Ohm_TDR: {
        TSignalObj& w6 = TdrLoadResponse(hch);
        if (!Accumulate(0, DutSource(), w6)) return;
        const TTdrBaselineWindow& base = TdrBaselineWindow(hch);
        FOhm50_Reper = MeanOf(w6, base.First, base.Last);
        FOhm50End = FEndLevel[0];
        // Takes the load's step from the short's, which removes what both traces have in common. A
        // short going from 0.20 V to 0 and a load from 0.20 V to 0.21 V give -0.20 - 0.01 = -0.21
        // V, stored as 0.21 V.
        FReflectFromShortEndAmplWithSignum = (FShortEnd - FShort_Reper) - (FOhm50End - FOhm50_Reper);
        SetTdrChannelValue(hch, "RefAmplTDR", std::fabs(FReflectFromShortEndAmplWithSignum));
        FLvl_50_Ohm_TDR = FOhm50_Reper;
        SetTdrChannelValue(hch, "BaseLineTDR", FLvl_50_Ohm_TDR);
        BuildTdrReferenceSpectrum(hch, FShort_Reper, FOhm50_Reper);
        return FinishProcedure();
    }
    }
}

void TfrmTDR_TDT_Normalization::StepTdt()
{
    const bool pair = FDUT != tdutSingle;
    const int hch = HandlerChannel();
    TSignalObj& w1 = TdrWork(twScratch);
    TSignalObj& w2 = TdrWork(twSecond);
    switch (FTDT_CalcNormPhase) {
    case tdtnfCheckGeneratorAndFindPreliminaryRefTime: {
        bool done = Accumulate(0, pair ? int(Ch1) : FChannel, w1);
        if (pair) done = Accumulate(1, snCh2, w2) && done;
        if (!done) return;
        // A swing under 10 mV on a channel in use counts as no step at all, and the edge search is
        // not attempted.
        if (std::fabs(FEndLevel[0] - FStartLevel[0]) < 0.01 || (pair && std::fabs(FEndLevel[1] - FStartLevel[1]) < 0.01))
            return FailCheck(QStringLiteral("TDRNotInitStep"));
        const double t1 = HalfCrossing(w1, FStartLevel[0], FEndLevel[0]);
        const double t2 = pair ? HalfCrossing(w2, FStartLevel[1], FEndLevel[1]) : t1;
        if (!CheckWindow(t1) || !CheckWindow(t2)) return FailCheck(QStringLiteral("SetStepBetween1and5"));
        FTimeOfRefPlane = t1;
        if (!pair || (FDUT == tdutCommon && IsSRDGenBuild())) {
            RestartAccumulation(64);
            FTDT_CalcNormPhase = tdtnfFindRefTimeFine;
        } else {
            FStageOfDeskewCorrect = 1;
            RestartAccumulation(16);
            FTDT_CalcNormPhase = tnfNormDifDeskewCorrect_TDT;
        }
        return;
    }
    case tnfNormDifDeskewCorrect_TDT: {
        bool done = Accumulate(0, Ch1, w1);
        done = Accumulate(1, snCh2, w2) && done;
        if (!done) return;
        const double t1 = HalfCrossing(w1, FStartLevel[0], FEndLevel[0]);
        const double t2 = HalfCrossing(w2, FStartLevel[1], FEndLevel[1]);
        if (!DeskewStep(t1, t2)) return;
        FTimeOfRefPlane = (t1 + t2) / 2;
        RestartAccumulation(64);
        FTDT_CalcNormPhase = tdtnfFindRefTimeFine;
        return;
    }
    case tdtnfFindRefTimeFine: {
        if (!Accumulate(0, DutSource(), w1)) return;
        const double t = HalfCrossing(w1, FStartLevel[0], FEndLevel[0]);
        FTimeOfRefPlane = t;
        SetTdrChannelValue(hch, "RefPlane", t);
        FVoltageOfZero_TDT = FStartLevel[0];
        SetTdrChannelValue(hch, "RefZeroTDT", FVoltageOfZero_TDT);
        // Unlike the TDR amplitude this one keeps its sign: a step from 0.4 V to 0.1 V is stored
        // as -0.3 V.
        FStepAmplitude_TDT = FEndLevel[0] - FStartLevel[0];
        SetTdrChannelValue(hch, "RefAmplTDT", FStepAmplitude_TDT);
        if (FOnlyCalibr) {
            // A calibration also keeps its averaged step as a reference waveform: M2 for a single
            // device on Ch2, M1 for everything else.
            const int memory = FDUT == tdutSingle && FChannel == 1 ? 1 : 0;
            const int target = snM1 + memory;
            SignalObj(target).CopySignalIntoMe(&w1);
            // Accumulate had switched the suppression on for the averaged trace; the stored copy
            // gets it switched off.
            SignalObj(target).SetTDRTDT_SuppressionVerticalScale(false);
            SignalSources().SetEnablity(target, true);
            SaveSignalIntoMemory(target, memory);
        } else {
            BuildTdtReferenceSpectrum(hch, FVoltageOfZero_TDT);
        }
        return FinishProcedure();
    }
    }
}

// The common end for OK, Cancel, closing and failed checks. A second call does nothing.
void TfrmTDR_TDT_Normalization::Finish(int modalResult)
{
    if (Retired()) return;
    // Out of use from here on, so that nothing of what follows reaches the
    // wizard again; it is freed once the event loop turns.
    Retire();
    FBusy = false;
    FModalResult = modalResult;
    if (WizardState().Window == this) WizardState().Window = nullptr;
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    const int hch = HandlerChannel();
    const bool pair = FDUT != tdutSingle;
    // Has to be read before the replay, which puts the old reference plane back. The TDT phases
    // already left their time in the field.
    if (FTDR) FTimeOfRefPlane = TdrChannelValue(hch, "RefPlane");
    RestoreRecordedSettings();
    // OK alone is not enough; the procedure must have run to its end. Otherwise the replayed
    // settings stand and no result is written.
    const bool ok = modalResult == kOk && FFinished;
    if (ok) {
        if (!FTDR && FOnlyCalibr) {
            const int memory = FDUT == tdutSingle && FChannel == 1 ? 1 : 0;
            if (auto* v = HandlerAt<TOnOffAppleHandler>(QStringLiteral("Save:M%1:Visible").arg(memory + 1)))
                v->ChangeValueFromProgram(true);
        }
        if (FTDR) {
            if (!FY_CalMode) RefreshHeads();
            SetTdrChannelValue(hch, "BaseLineTDR", FLvl_50_Ohm_TDR);
            SetTdrChannelValue(hch, "RefAmplTDR", std::fabs(FReflectFromShortEndAmplWithSignum));
        } else {
            SetTdrChannelValue(hch, "RefAmplTDT", FStepAmplitude_TDT);
            SetTdrChannelValue(hch, "RefZeroTDT", FVoltageOfZero_TDT);
            // Both channels of a pair get the same transmission values, since they were measured
            // on their combined signal.
            if (pair) {
                SetTdrChannelValue(1, "RefAmplTDT", FStepAmplitude_TDT);
                SetTdrChannelValue(1, "RefZeroTDT", FVoltageOfZero_TDT);
            }
        }
        if (pair) SetTdrValue("TDR:Stimul:Deskew", FSecondDeskewWalue);
        if (!FY_CalMode) {
            SetTdrChannelValue(hch, "RefPlane", FTimeOfRefPlane);
            if (pair) SetTdrChannelValue(1, "RefPlane", FTimeOfRefPlane);
        }
    }
    BreakAcquisition(true);
    // The end of the opening: a correction takes or gives its function.
    if (WizardState().Correction) {
        if (ok) {
            SetUpTdrNormalizedFunction(WizardState().Channel, WizardState().Dut);
        } else {
            // Neither is covered by the replay: "Normalize" was on before the wizard opened, and
            // the horizontal units were locked outside the recording scope.
            SetTdrChannelOn(WizardState().Channel, "Normalize", false);
            SetTdrItem("TDR:HorScale", WizardState().HorScaleBefore);
        }
    }
    SetTdrWizardRunningFlag(false);
    // Comes last, so that acquisition resumes with the settings in place and the running flag
    // cleared.
    SetRunControl(WizardState().RememberedRunControl);
}

// ---- opening and the services of the module ------------------------------------------------------

namespace {
// The program's main window, which owns the wizard.
QWidget* WizardOwner()
{
    if (QWidget* w = MainWindowWidget()) return w;
    return QApplication::activeWindow();
}
} // namespace

void OpenTdrWizard(int channel, int dut, bool onlyCalibration)
{
    if (WizardState().Window || !IsTdrModeOn()) return;
    channel = std::clamp(channel, 0, kTdrChannels - 1);
    const bool tdr = IsTdrModeTDR();
    WizardState().Channel = channel;
    WizardState().Dut = dut;
    WizardState().Correction = !onlyCalibration;
    WizardState().HorScaleBefore = TdrItem("TDR:HorScale");
    // Recording starts before the prompt, so that declining it and finishing later both go through
    // the same restore.
    StartRecording();
    QString text;
    {
        TRecordScope record;
        if (dut != tdutSingle) {
            if (!tdr) {
                text = GetS(onlyCalibration ? QStringLiteral("TDTComDifCalibrate") : QStringLiteral("TDTComDifStartNormCal"));
                DemoCircuit(false, 0, 1);
                DemoCircuit(false, 1, 1);
            } else {
                text = GetS(onlyCalibration ? QStringLiteral("TDR_DifComCalibr") : QStringLiteral("TDRComDifStartNormCal"));
                DemoCircuit(true, 0, onlyCalibration ? 1 : 2);
                DemoCircuit(true, 1, onlyCalibration ? 1 : 2);
            }
        } else {
            QString key;
            if (!tdr) key = onlyCalibration ? QStringLiteral("TDTChCalibrate") : QStringLiteral("TDTChStartNormCal");
            else key = onlyCalibration ? QStringLiteral("TDR_CalibrPerform") : QStringLiteral("TDRChStartNormCal");
            text = FillPercentS(GetS(key), {channel + 1});
            DemoCircuit(tdr, channel, tdr && !onlyCalibration ? 2 : 1);
        }
    }
    if (!onlyCalibration) text += GetS(QStringLiteral("TDRSetTB"));
    text += GetS(QStringLiteral("TDRPressOK"));
    if (platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtConfirmation, platform::mbOK | platform::mbCancel) != kOk) {
        RestoreRecordedSettings();
        // A declined correction also has to switch its setting off, or the channel would count as
        // corrected without a measurement.
        if (!onlyCalibration) SetTdrChannelOn(channel, "Normalize", false);
        return;
    }
    TdrChannelFlags(channel).WizardConfirmed = true;
    if (!onlyCalibration) LockTdrHorizontalUnits();
    BreakAcquisition(true);
    // Must be read before the stop below, or Finish would bring back the stopped state.
    WizardState().RememberedRunControl = GetRunControl();
    RunControlStop();
    SetTdrWizardRunningFlag(true);
    auto* window = new TfrmTDR_TDT_Normalization(WizardOwner(), channel, dut, onlyCalibration);
    // Stored before the first acquisition is requested, because TdrWizardStep finds the window
    // through this pointer.
    WizardState().Window = window;
    window->show();
    window->FormShow();
}

TfrmTDR_TDT_Normalization* TdrWizardWindow() { return WizardState().Window; }
bool TdrWizardExists() { return !WizardState().Window.isNull(); }

// A pair occupies both channels whichever one it was opened from; a single device only its own.
bool TdrWizardWorksOn(int channel)
{
    const TfrmTDR_TDT_Normalization* w = WizardState().Window;
    if (!w) return false;
    return WizardState().Dut != tdutSingle ? channel == 0 || channel == 1 : channel == w->Channel();
}

void TdrWizardStep()
{
    if (TfrmTDR_TDT_Normalization* w = WizardState().Window; w && w->Busy()) w->MakeNextSignal();
}

void DoCalibrateRhoCommand(TAppleHandler* h)
{
    const int c = ChannelOfCommand(h);
    if (c >= 0 && IsTdrModeOn()) OpenTdrWizard(c, GetTdrDutMode(), true);
}

void SaveRefWfmCommand(TAppleHandler* h) { DoCalibrateRhoCommand(h); }

// Drops the window's work without restoring settings or storing results, for use just before
// deletion.
void TfrmTDR_TDT_Normalization::Discard()
{
    FBusy = false;
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CloseTdrWizard()
{
    // The record is discarded without a replay, so settings changed by a wizard still open stay as
    // they are. Finish is not involved, and run control is not restored either.
    WizardState().Undo.reset();
    if (TfrmTDR_TDT_Normalization* w = WizardState().Window) {
        w->Discard();
        delete w;
    }
    WizardState().Window = nullptr;
    SetTdrWizardRunningFlag(false);
}
