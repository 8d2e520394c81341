/*
 * Calibrates the eight ADC branches of one channel and band automatically, and holds two service
 * windows on the branch constants. RunADCAutocalibration saves the state it will disturb, clears
 * the constants to be measured and opens the window; each StepADCAutocal call then moves the
 * window's phase machine one step, and that step requests the next acquisition. Branch values
 * parsed from a text report feed the statistics that become corrections. EndOfRun, the window's
 * close callback, stores the corrections or puts the old constants back. The run's state is one
 * static object, so two runs cannot overlap.
 */
#include "calibration/AutocalADC.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/TimeBaser.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationHost.h"
#include "calibration/FlashStorage.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "common/Statistics.h"
#include "display/DisplayServices.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"

namespace {

constexpr int kMeasAcqs = 15;
const char* const kBandNames[3] = {"Full", "Middle", "Narrow"};

// Running falls as soon as the last measurement is in, while Active stays up until EndOfRun. A
// result window still waiting to be closed therefore takes no more steps but keeps a new run from
// starting.
struct TADCRun {
    std::unique_ptr<TfrmAutocalADC> Window;
    bool Running = false;   // steps are taken
    bool Active = false;    // a run is between its start and its end
    int SavedRunControl = 0;
    TTriggerSnapshot Trigger;
    // The branch constants the run clears, to put back when it does not
    // succeed: found again in the table at the end, which the run outlasts.
    struct TSavedBranch {
        TIntEditApplHandler* (*Constant)(int channel, int band, int branch);
        int Channel, Band, Branch;
        double Value;
    };
    std::vector<TSavedBranch> SavedBranches;
    std::unique_ptr<TProcedureFrame> Frame;
};

TADCRun& Run()
{
    static TADCRun r;
    return r;
}

void SetOffset(int channel, double volts) { SetChannelOffset(channel, volts); }

void EndOfRun(int result);

} // namespace

// ---- report parser ---------------------------------------------------------------------------

double ParseBranchValues(int channel, const QString& report, std::array<double, 8>& values)
{
    values.fill(0);
    const QStringList t = report.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    KASSERT(t.size() >= 2 && t[0].toInt() == 1, QStringLiteral("AutoCal_ADC_4: bad branch report"));
    KASSERT(t[1].toInt() == channel + 1, QStringLiteral("AutoCal_ADC_4: branch report of another channel"));
    double sum = 0;
    int n = 0;
    for (int i = 2; i < t.size() && n < 8; ++i) {
        bool ok = false;
        const double v = DotStrToFloatDef(t[i], 0, &ok);
        values[size_t(n++)] = ok ? v : 0;
        sum += values[size_t(n - 1)];
    }
    return n > 0 ? sum / n : 0;
}

// ---- the window ------------------------------------------------------------------------------

TfrmAutocalADC::TfrmAutocalADC() : TCalibrationWindow(QStringLiteral("Autocal ADC"))
{
    Label1 = new QLabel(this);
    Label1->setGeometry(8, 34, 404, 20);
    sgResult = new QTableWidget(3, 9, this);
    sgResult->setGeometry(8, 60, 404, 110);
    sgResult->horizontalHeader()->hide();
    sgResult->verticalHeader()->hide();
    sgResult->hide();
    TimerAutoFinish = new QTimer(this);
    TimerAutoFinish->setInterval(700);
    TimerAutoFinish->setSingleShot(true);
    QObject::connect(TimerAutoFinish, &QTimer::timeout, this, [this] { CloseWith(1); });
    Memo->hide();
}

// Puts the phase machine and the sums at their start. The correction arrays must be zeroed too,
// because ComputeResults writes only the ones its mode measures and the result table prints both.
void TfrmAutocalADC::ResetAllVars()
{
    FPhaseADC = tasphCheckSignal;
    FLoOfs = 0.2;
    FHiOfs = -0.2;
    FAcqs = 0;
    FRepeats = 0;
    for (auto* a : {&FStatLo, &FStatHi, &FStatZr})
        for (TStat& s : *a) s.NewStat();
    FCorrGain.fill(0);
    FCorrOffs.fill(0);
}

// Sets the instrument up for the run and requests the first acquisition; the steps depend on that
// request, since each of them follows an acquisition. Call it after the mode, channel and band
// fields are set, because it reads them.
void TfrmAutocalADC::FormShow()
{
    // Without the adjust mode the window shrinks to almost nothing, and no result table is
    // prepared.
    if (!FAdjustMode) resize(1, 1);
    Label1->setText(QStringLiteral("Calibration of the ADC Ch%1 (").arg(FChannel + 1) + QLatin1String(kBandNames[FBandw]) +
                    QStringLiteral(" Bandwidth)"));
    if (FAdjustMode) {
        sgResult->setColumnWidth(0, 100);
        sgResult->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Branches")));
        sgResult->setItem(1, 0, new QTableWidgetItem(QStringLiteral("Gain")));
        sgResult->setItem(2, 0, new QTableWidgetItem(QStringLiteral("Zero")));
        for (int j = 1; j <= 8; ++j) sgResult->setItem(0, j, new QTableWidgetItem(QStringLiteral("  Br%1").arg(j)));
    }
    sgResult->hide();
    ProgressBar1->show();
    Run().Running = true;
    // The trigger is taken from a channel other than the one being calibrated: channel 0 uses
    // source 1, the others use source 0.
    const int source = FChannel == 0 ? 1 : 0;
    SetTriggerSourceLevel(source, 10);
    SetChannelScale(FChannel, 0.2);
    SetSampleModeSelector(smsRealTime);
    SelectCalibrationChannels(uint8_t(1u << FChannel), FAdjustMode);
    SetTBLenScale(4000, 8e-7);
    SetAcqModeRaw(0);
    SilentSet(DisplayHandlers().Persistence[size_t(FChannel)], 0);
    SilentSet(DisplayHandlers().Style[size_t(FChannel)], 1);
    SendAdcCommand(true);
    FPhaseADC = tasphCheckSignal;
    RequestSingleAcquisition();
}

// Starts a measuring phase: the count of acquisitions restarts and the channel gets the offset
// that belongs to the phase, which is the found low or high offset, or 0 for the zero measurement.
void TfrmAutocalADC::EnterPhase(TAutocalADC_Phase p)
{
    FPhaseADC = p;
    FAcqs = 0;
    SetOffset(FChannel, p == tasphMeasLoOfs ? FLoOfs : p == tasphMeasHiOfs ? FHiOfs : 0);
}

// Chooses what follows a finished phase. The last phase of a round is the high offset in gain mode
// and the zero offset otherwise; after it comes either another round or the end. With Rounds()
// equal to 2, the first pass raises FRepeats from 0 to 1 and the second one ends the run. The
// offset searches are not repeated in later rounds, and the statistics keep growing across rounds.
void TfrmAutocalADC::Advance()
{
    FAcqs = 0;
    const TAutocalADC_Phase last = FMode == aadcmGain ? tasphMeasHiOfs : tasphMeasZrOfs;
    if (FPhaseADC == last) {
        if (FRepeats >= Rounds() - 1) {
            FPhaseADC = tasphOk;
            SetOffset(FChannel, 0);
            return;
        }
        ++FRepeats;
        EnterPhase(FMode == aadcmZero ? tasphMeasZrOfs : tasphMeasLoOfs);
        return;
    }
    // Relies on the order of the enumerators: the high-offset search must be followed directly by
    // the low, high and zero measurements.
    EnterPhase(TAutocalADC_Phase(FPhaseADC + 1));
}

// Turns the statistics into corrections that pull each branch towards the mean of all eight, so no
// absolute reference is needed. Gain is in units of 1/8192: with a mean span of 100 and a branch
// span of 80, the correction is (100 / 80 - 1) * 8192 = 2048. Offset is in codes: a mean zero of
// 128 and a branch zero of 130 give -2. A branch with no span gets gain correction 0 instead of a
// division by zero.
void TfrmAutocalADC::ComputeResults()
{
    double s = 0, z = 0;
    std::array<double, 8> span{}, zero{};
    for (int j = 0; j < 8; ++j) {
        span[size_t(j)] = FStatHi[size_t(j)].M() - FStatLo[size_t(j)].M();
        zero[size_t(j)] = FStatZr[size_t(j)].M();
        s += span[size_t(j)];
        z += zero[size_t(j)];
    }
    s /= 8;
    z /= 8;
    for (int j = 0; j < 8; ++j) {
        if (FMode == aadcmFull || FMode == aadcmGain)
            FCorrGain[size_t(j)] = span[size_t(j)] != 0 ? (s / span[size_t(j)] - 1) * 8192 : 0;
        if (FMode == aadcmFull || FMode == aadcmZero) FCorrOffs[size_t(j)] = z - zero[size_t(j)];
        if (FAdjustMode) {
            sgResult->setItem(1, j + 1, new QTableWidgetItem(QString::number(std::lround(FCorrGain[size_t(j)]))));
            sgResult->setItem(2, j + 1, new QTableWidgetItem(QString::number(std::lround(FCorrOffs[size_t(j)]))));
        }
    }
}

// One step of the phase machine, made on the data of the latest acquisition. Unless the step
// closes the window or completes the measurement, it ends by updating the progress bar and
// requesting the next acquisition, which keeps the chain going.
void TfrmAutocalADC::Continue_Autocal_ADC()
{
    const double tolerance = FCodeByDiv / 25;
    std::array<double, 8> br{};
    switch (FPhaseADC) {
    case tasphCheckSignal: {
        TSignalObj& sig = SignalObj(FChannel);
        TStat st;
        // Absent points are left out, as they carry no voltage and would spoil the test for a
        // quiet input.
        for (int i = 0; i < sig.KolPointsAbs(); ++i) {
            const double v = sig.GetReAbs(i);
            if (!IsAbsentPoint(v)) st.AddItem(v);
        }
        const double dev = st.n() > 1 ? st.D() : 0;
        // The input must be quiet and near zero, both within 0.01, because a signal would be
        // mistaken for differences between branches. The zero mode then skips the offset searches
        // and goes straight to measuring.
        if (std::fabs(st.M()) <= 0.01 && dev <= 0.01) {
            FLoOfs = 0.2;
            FPhaseADC = FMode == aadcmZero ? tasphMeasZrOfs : tasphFindLoOfs;
            SetOffset(FChannel, 0);
            break;
        }
        platform::Dialogs().MessageDlg(
            QStringLiteral("На входе обнаружен сигнал. Отключите сигнал и повторите калибровку"),
            platform::TMsgDlgType::mtError, platform::mbOK);
        // Any result other than 1 makes EndOfRun put the saved constants back.
        CloseWith(2);
        return;
    }
    case tasphFindLoOfs: {
        const double measured = ParseBranchValues(FChannel, CalQueryDebugInfo(FChannel), br);
        // The low point lies 2.5 divisions below the middle code. With 256 codes a division is 32
        // codes, so the target is 80 codes below the middle and the tolerance is 32 / 25 = 1.28
        // codes.
        const double target = FMiddleCode - 2.5 * FCodeByDiv;
        if (std::fabs(measured - target) > tolerance) {
            const double b = FMiddleCode - measured;
            // Scales the offset on the assumption that the distance from the middle code is
            // proportional to it. If 0.2 moved the mean by 64 codes and 80 are wanted, the next
            // try is 80 * 0.2 / 64 = 0.25. A distance of 0 leaves the offset as it is, since it
            // cannot be divided by.
            if (b != 0) FLoOfs = 2.5 * FCodeByDiv * FLoOfs / b;
            SetOffset(FChannel, FLoOfs);
        } else {
            FPhaseADC = tasphFindHiOfs;
            FHiOfs = -0.2;
            SetOffset(FChannel, FHiOfs);
        }
        break;
    }
    case tasphFindHiOfs: {
        const double measured = ParseBranchValues(FChannel, CalQueryDebugInfo(FChannel), br);
        const double target = FMiddleCode + 2.5 * FCodeByDiv;
        if (std::fabs(measured - target) > tolerance) {
            // Mirror image of the low search: the distance is counted upwards from the middle code
            // and the offset is negative, so the scaling keeps its sign.
            const double b = measured - FMiddleCode;
            if (b != 0) FHiOfs = 2.5 * FCodeByDiv * FHiOfs / b;
            SetOffset(FChannel, FHiOfs);
        } else {
            Advance();
        }
        break;
    }
    case tasphMeasLoOfs:
    case tasphMeasHiOfs:
    case tasphMeasZrOfs: {
        ParseBranchValues(FChannel, CalQueryDebugInfo(FChannel), br);
        // The phase picks the statistics that receive the eight values; after kMeasAcqs
        // acquisitions, Advance moves on.
        auto& stats = FPhaseADC == tasphMeasLoOfs ? FStatLo : FPhaseADC == tasphMeasHiOfs ? FStatHi : FStatZr;
        for (int j = 0; j < 8; ++j) stats[size_t(j)].AddItem(br[size_t(j)]);
        if (FAcqs + 1 >= kMeasAcqs) Advance();
        else ++FAcqs;
        break;
    }
    case tasphOk: break;
    }
    if (FPhaseADC == tasphOk) {
        ComputeResults();
        // Stops further steps before the window closes or waits with its results, so that a late
        // acquisition cannot reopen the measurement.
        Run().Running = false;
        if (!FAdjustMode) {
            CloseWith(1);
            return;
        }
        ProgressBar1->setValue(100);
        // In adjust mode the table is shown first. The timer then closes the window with result 1
        // after 700 ms, or, without automatic closing, the window stays until it is closed by
        // hand.
        if (FAutoCloseWhenOK) {
            ProgressBar1->hide();
            sgResult->show();
            btnOK->setEnabled(true);
            TimerAutoFinish->start();
        } else {
            sgResult->show();
            btnOK->setEnabled(true);
        }
        return;
    }
    ProgressBar1->setValue(Progress());
    RequestSingleAcquisition();
}

// Percentage done; the signal check and the offset searches count as 0. The range is split evenly
// over the rounds, then over the phases measured in the mode, then over the acquisitions. In full
// mode with 2 rounds, 9 acquisitions into the high phase of the second round give 50 + 16.67 + 10
// = 77 after rounding.
int TfrmAutocalADC::Progress() const
{
    if (FPhaseADC < tasphMeasLoOfs) return 0;
    const int m = FMode == aadcmFull ? 3 : FMode == aadcmGain ? 2 : 1;
    const double b = 100.0 / Rounds();
    const double c = b / m;
    const double d = c / kMeasAcqs;
    double part = 0;
    if (FPhaseADC == tasphMeasHiOfs) part = c;
    else if (FPhaseADC == tasphMeasZrOfs) part = FMode == aadcmFull ? 2 * c : 0;
    else if (FPhaseADC == tasphOk) return 100;
    return NearestInt(b * FRepeats + part + FAcqs * d);
}

// Stores the corrections as whole numbers, for the measured constants of the mode. A gain run
// outside the adjust mode also sets the offsets to 0, although the start of the run did not clear
// them.
void TfrmAutocalADC::SetResultsIntoHandlers()
{
    for (int j = 0; j < 8; ++j) {
        if (FMode == aadcmFull || FMode == aadcmGain) {
            SilentSet(BranchGain(FChannel, FBandw, j), std::nearbyint(FCorrGain[size_t(j)]));
            if (!FAdjustMode && FMode == aadcmGain) SilentSet(BranchOffset(FChannel, FBandw, j), 0);
        }
        if (FMode == aadcmFull || FMode == aadcmZero)
            SilentSet(BranchOffset(FChannel, FBandw, j), std::nearbyint(FCorrOffs[size_t(j)]));
    }
}

// ---- the run -----------------------------------------------------------------------------------

namespace {

// Undoes the set-up of the run when the window closes, then settles the constants: result 1 stores
// the new ones, anything else restores the saved ones. Without a window there is nothing to undo
// and it returns at once.
void EndOfRun(int result)
{
    TADCRun& r = Run();
    TfrmAutocalADC* w = r.Window.get();
    if (!w) return;
    SendAdcCommand(false);
    r.Running = false;
    w->TimerAutoFinish->stop();
    if (r.Frame) r.Frame->PutBack();
    RestoreTriggerState(r.Trigger);
    BlockSideMenuCommands(false);
    SetProcedureRunning(false);
    CalSetInputsFree(false);
    if (result == 1) w->SetResultsIntoHandlers();
    else
        for (const TADCRun::TSavedBranch& b : r.SavedBranches)
            SilentSet(b.Constant(b.Channel, b.Band, b.Branch), b.Value);
    r.SavedBranches.clear();
    CalSetRunControl(r.SavedRunControl);
    // Active falls before the end is announced; a run launched in response would otherwise be
    // refused by the check at the start of RunADCAutocalibration.
    r.Active = false;
    r.Frame.reset();
    CalibrationProcedureEnded(result == 1);
}

} // namespace

// Returns false, with nothing changed, if a run is active, another calibration procedure is
// running or no instrument is present. True means only that the run has started; its outcome
// arrives later through EndOfRun. Channel and band are clamped to 0..3 and 0..2.
bool RunADCAutocalibration(int channel, int band, bool adjustMode, bool autoClose, TAutocalADC_Mode2 mode)
{
    TADCRun& r = Run();
    if (r.Active || IsCalibrationProcedureRunning()) return false;
    if (!CalibrationInstrumentPresent()) return false;
    r.Active = true;
    channel = std::clamp(channel, 0, 3);
    band = std::clamp(band, 0, 2);
    // Run control and trigger are saved before anything below alters them, as EndOfRun restores
    // exactly these copies.
    r.SavedRunControl = GetRunControl();
    r.Trigger = SaveTriggerState();
    // The window is made anew for each run: its statistics start empty.
    r.Window = std::make_unique<TfrmAutocalADC>();
    TfrmAutocalADC* w = r.Window.get();
    r.Frame = std::make_unique<TProcedureFrame>(w->windowTitle(), "ProcedurePutsBack");
    StopAndClearScreen();
    BlockSideMenuCommands(true);
    SetChannelBandSetting(channel, band);
    SetProcedureRunning(true);
    CalSetInputsFree(true);
    r.SavedBranches.clear();
    // Remembers a constant and sets it to 0. The clearing matters because ComputeResults yields
    // whole corrections, not changes to add to the old ones; measuring with the old constants
    // still applied would lose their share.
    auto clear = [&r](TIntEditApplHandler* (*constant)(int, int, int), int c, int b, int j) {
        TIntEditApplHandler* h = constant(c, b, j);
        r.SavedBranches.push_back({constant, c, b, j, SilentValue(h)});
        SilentSet(h, 0);
    };
    if (mode != aadcmGainsEverywhere) {
        for (int j = 0; j < 8; ++j) {
            if (mode == aadcmFull || mode == aadcmGain) clear(&BranchGain, channel, band, j);
            if (mode == aadcmFull || mode == aadcmZero) clear(&BranchOffset, channel, band, j);
        }
    } else {
        for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c)
            for (int b = 0; b < 3; ++b)
                for (int j = 0; j < 8; ++j) clear(&BranchGain, c, b, j);
    }
    // Must come before the first step, as it sets the starting phase and offsets; the run's own
    // parameters are filled in after it.
    w->ResetAllVars();
    PlaceRelativeToMainWindow(w, 0, 0);
    w->FAdjustMode = adjustMode;
    w->FChannel = channel;
    w->FBandw = band;
    w->FMode = mode;
    const TChannelAdcInfo& info = ChannelAdcInfo(channel);
    w->FMiddleCode = info.ZeroCode;
    w->FCodeByDiv = info.CodeCount / 8;
    w->FAutoCloseWhenOK = autoClose;
    w->OpenWindow([](int result) { EndOfRun(result); });
    w->FormShow();
    return true;
}

// Queues a full run, gain and offset, for each present channel in all three bands, so four
// channels make twelve runs. Automatic closing lets each run end without a click, and each launch
// selects its channel and band first.
void RunADCGainsEverywhere()
{
    ClearCalibrationQueue();
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c)
        for (int b = 0; b < 3; ++b)
            QueueCalibrationLaunch([c, b] {
                SetAdjustChannel(c);
                SetChannelBandSetting(c, b);
                return RunADCAutocalibration(c, b, true, true, aadcmFull);
            });
    StartQueuedCalibrations(true);
}

// Takes one step if a run is under way; calls that come with no window, after the measurement is
// complete or while the window is closing are ignored.
void StepADCAutocal()
{
    TfrmAutocalADC* w = Run().Window.get();
    if (w && Run().Running && !w->Closing()) w->Continue_Autocal_ADC();
}

bool ADCAutocalRunning() { return Run().Running; }
TfrmAutocalADC* AutocalADCWindow() { return Run().Window.get(); }

// ---- branch information ------------------------------------------------------------------------

namespace {

class TBranchInfoForm : public QDialog {
public:
    TBranchInfoForm()
    {
        setWindowTitle(QStringLiteral("Dravel 1k/2k - Branch Info"));
        resize(470, 650);
        Memo1 = new QPlainTextEdit(this);
        Memo1->setReadOnly(true);
        QFont f(QStringLiteral("Courier New"));
        f.setStyleHint(QFont::Monospace);
        Memo1->setFont(f);
        Memo1->setGeometry(8, 8, 454, 590);
        // A single shot of 330 ms: InvalidateBranchInfo restarts it on each call, so a burst of
        // changes leads to one refill after the last of them.
        Timer1 = new QTimer(this);
        Timer1->setInterval(330);
        Timer1->setSingleShot(true);
        QObject::connect(Timer1, &QTimer::timeout, this, [this] { Fill(); });
    }
    void Fill()
    {
        QString t = BranchInfoText(FChannel);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Memo1->setPlainText(t);
    }
    QPlainTextEdit* Memo1 = nullptr;
    QTimer* Timer1 = nullptr;
    int FChannel = 0;
};

std::unique_ptr<TBranchInfoForm>& Info()
{
    static std::unique_ptr<TBranchInfoForm> w;
    return w;
}

// Fills with blanks up to the column; a longer text is returned uncut.
QString PadTo(QString s, int column)
{
    while (s.size() < column) s += QLatin1Char(' ');
    return s;
}

} // namespace

// Lays the constants of one channel out for a fixed-width font, eight branches with one column per
// band. Headings and gains start at columns 16, 28 and 40, offsets four further right. Values are
// cut to whole numbers.
QString BranchInfoText(int channel)
{
    QString t = QStringLiteral("\r\n") + QString(28, QLatin1Char(' ')) + QStringLiteral("Branches Info") + QStringLiteral("\r\n");
    QString header, dashes;
    for (int k = 0; k < 3; ++k) {
        header = PadTo(header, 12 * k + 16) + QLatin1String(kBandNames[k]);
        dashes = PadTo(dashes, 12 * k + 16) + QStringLiteral("-------");
    }
    t += header + QStringLiteral("\r\n") + dashes + QStringLiteral("\r\n");
    for (int j = 0; j < 8; ++j) {
        if (j > 0) t += QStringLiteral("\r\n");
        t += QStringLiteral("Brnch%1:").arg(j + 1) + QStringLiteral("\r\n");
        QString gain = QStringLiteral("  Gain"), offset = QStringLiteral("  Offset");
        for (int k = 0; k < 3; ++k) {
            gain = PadTo(gain, 12 * k + 16) + QString::number(int(SilentValue(BranchGain(channel, k, j))));
            offset = PadTo(offset, 12 * k + 20) + QString::number(int(SilentValue(BranchOffset(channel, k, j))));
        }
        t += gain + QStringLiteral("\r\n") + offset + QStringLiteral("\r\n");
    }
    return t;
}

void ShowBranchInfo(int channel)
{
    auto& w = Info();
    if (!w) w = std::make_unique<TBranchInfoForm>();
    w->FChannel = std::clamp(channel, 0, 3);
    w->Fill();
    w->show();
}

// Unlike ShowBranchInfo, it neither creates nor opens the window; a hidden one is refilled when it
// is next shown.
void RefreshBranchInfo(int channel)
{
    auto& w = Info();
    if (!w || !w->isVisible()) return;
    w->FChannel = std::clamp(channel, 0, 3);
    w->Fill();
}

void InvalidateBranchInfo()
{
    auto& w = Info();
    if (w && w->isVisible()) w->Timer1->start();
}

QWidget* BranchInfoWindow() { return Info().get(); }

// ---- branch places -------------------------------------------------------------------------------

namespace {

// While set, the hide handler of the Branch Places window leaves the instrument and the
// calibration alone.
bool gFinalizing = false;

// Makes Dec1 step through 1, 2, 4, 10 and then by ones, as long as Dec100 is 0. Upwards 4 goes to
// 10, downwards 10 goes to 4. A directly entered value is moved to a permitted one, 5 becoming 4
// and 8 becoming 10, and returns false with v corrected; a step sets the handler itself and
// returns true.
bool Dec1Stepping(TWhoChangedVariable, double& v, TACoarseFine, bool increase, bool direct)
{
    if (SilentValue(CalHandlers().Dec100) != 0) return false;
    if (direct) {
        if (v < 1) v = 1;
        else if (v >= 3 && v <= 6) v = 4;
        else if (v >= 7 && v <= 9) v = 10;
        return false;
    }
    TIntEditApplHandler* h = CalHandlers().Dec1;
    const double cur = h ? h->GetValueD() : v;
    double n;
    if (increase) n = cur < 1 ? 1 : cur == 2 ? 4 : cur == 4 ? 10 : cur + 1;
    else n = cur == 10 ? 4 : cur == 4 ? 2 : cur <= 1 ? 1 : cur - 1;
    if (h) h->ChangeValueFromProgram(n);
    return true;
}

// Runs after a change of either decimation setting. While Dec100 is 0, Dec1 gets its special
// stepping and a minimum of 1, so the sum cannot reach 0; otherwise it may be 0 and steps
// normally.
void DecimationChanged(TAppleHandler*)
{
    const TCalibrationHandlers& t = CalHandlers();
    const double d100 = SilentValue(t.Dec100);
    if (TIntEditApplHandler* d1 = t.Dec1) {
        d1->SetFuncUnicalValues(d100 == 0 ? &Dec1Stepping : nullptr);
        d1->ChangeConditions(TChangedConditions{.Min = d100 == 0 ? 1 : 0});
    }
    const double d1v = SilentValue(t.Dec1);
    // Dec100 is added as it stands, not multiplied by 100: 300 and 4 give 304 * 2 ns = 608 ns per
    // point.
    SetTBModeLenResolution(0, 5000, (d100 + d1v) * 2e-9);
    // The label is computed from the resolution read back from the time base, not from the sum
    // requested.
    if (TLabelApplHandler* l = t.DecRes)
        l->ChangeValueFromProgram(QString::number(std::lround(GetTimePerPoint() / 2e-9)));
}

class TfrmBranchPlaces : public QDialog {
public:
    TfrmBranchPlaces()
    {
        setWindowTitle(QStringLiteral("Branch Places"));
        resize(420, 300);
        Label3 = new QLabel(QStringLiteral("Средние значения точек памяти с мл. тремя битами адресов:"), this);
        Label3->setGeometry(8, 60, 404, 20);
        FBrVal.fill(0);
    }
    void ShowGraph(const std::array<double, 8>& br, int mid)
    {
        FBrVal = br;
        FMiddle = mid;
        update();
    }
    QLabel* Label3 = nullptr;
    double FMiddle = 0;
    std::array<double, 8> FBrVal{};

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        TCalibrationHandlers& t = CalHandlers();
        // The settings are created once, on the first show that finds the command tree, and are
        // kept for later shows.
        if (!t.Dec100 && RootTreeSpider) {
            t.Dec100 = RootTreeSpider->AddNumericSetting<TIntEditApplHandler>(
                    {.Path = QStringLiteral("SHADOW:BrnchPlcs:Dec100"), .Name = QStringLiteral("Dec*100"), .Initial = 0,
                     .Digits = 7, .Min = 0, .Mid = 0, .Max = 1000000, .CoarseMode = tasmValueAbs, .CoarseStep = 5000,
                     .FineMode = tasmValueAbs, .FineStep = 100, .AfterChange = &DecimationChanged});
            t.Dec1 = RootTreeSpider->AddNumericSetting<TIntEditApplHandler>(
                    {.Path = QStringLiteral("SHADOW:BrnchPlcs:Dec1"), .Name = QStringLiteral("Dec*1"), .Initial = 0,
                     .Digits = 4, .Min = 0, .Mid = 0, .Max = 1000, .CoarseMode = tasmValueAbs, .CoarseStep = 5,
                     .FineMode = tasmValueAbs, .FineStep = 1, .AfterChange = &DecimationChanged});
            t.DecRes = RootTreeSpider->AddLabelApplHandler(QStringLiteral("DecValue"), QStringLiteral(" - "),
                                                           QStringLiteral("SHADOW:BrnchPlcs:DecRes"));
        }
        SetChannelDisplay(0, true);
        SetChannelOffset(0, -0.6);
        SetChannelScale(0, 0.2);
        SendAdcCommand(true);
        SetChannelBandSetting(0, 2);
        SilentSet(BranchGain(0, 0, 0), -64);
    }
    void hideEvent(QHideEvent* e) override
    {
        QDialog::hideEvent(e);
        if (gFinalizing) return;
        // Reloading the vertical constants from the calibration copy drops the branch gain that
        // showEvent wrote. The change flag is cleared afterwards, so this temporary edit does not
        // count as an unsaved one.
        SendAdcCommand(false);
        ReadCalibration(camVertical, kCopyCalibre);
        SmFlashChange().SetChange(camVertical, false);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect box(8, 90, width() - 16, height() - 100);
        const int colW = box.width() / 8;
        p.fillRect(box, Qt::white);
        double scale = -1000;
        int worst = -1;
        for (int j = 0; j < 8; ++j) {
            const double d = FMiddle - FBrVal[size_t(j)];
            // Looks for the branch furthest below the middle, but a later branch takes over only
            // if it is more than 1.2 times as far: after 10, a distance of 11 changes nothing and
            // 13 does.
            if (d > 1.2 * scale) {
                scale = d;
                worst = j;
            }
        }
        // With no branch below the middle the scale would be zero or negative, which would break
        // the division or turn the bars over.
        if (scale < 1e-15) scale = 1;
        const int midY = box.top() + 19 + (box.height() - 19) / 2;
        p.drawLine(box.left(), midY, box.right(), midY);
        for (int j = 0; j < 8; ++j) {
            const QRect head(box.left() + j * colW, box.top(), colW, 19);
            // The branch number is written as three binary digits, 5 as 101, to match the three
            // low address bits named in the caption.
            p.drawText(head, Qt::AlignCenter, QStringLiteral("%1").arg(j, 3, 2, QLatin1Char('0')));
            // The scale makes the red bar fill 80 percent of the half height. Positive heights
            // rise from the middle line and negative ones hang below it.
            const int h = NearestInt((FBrVal[size_t(j)] - FMiddle) / scale * 0.8 * (box.height() - 19) / 2);
            p.fillRect(QRect(head.left() + 4, std::min(midY, midY - h), colW - 8, std::abs(h)),
                       j == worst ? Qt::red : Qt::green);
        }
    }
};

std::unique_ptr<TfrmBranchPlaces>& Places()
{
    static std::unique_ptr<TfrmBranchPlaces> w;
    return w;
}

} // namespace

void ShowBranchPlaces()
{
    auto& w = Places();
    if (!w) {
        w = std::make_unique<TfrmBranchPlaces>();
        PlaceRelativeToMainWindow(w.get(), -160, -50);
    }
    if (!w->isVisible()) w->show();
}

QWidget* BranchPlacesWindow() { return Places().get(); }

// Destroys the windows explicitly rather than leaving them to static destruction, when the Qt
// application object may already be gone. The flag must be set before the first reset, and the run
// flags are cleared so that no step or refusal refers to a destroyed window.
void FinalizeCalibrationWindows()
{
    gFinalizing = true;
    Places().reset();
    Info().reset();
    Run().Window.reset();
    Run().Running = false;
    Run().Active = false;
    gFinalizing = false;
}
