/*
 * Calibrates the timebase of the connected instrument: the limits of the fine interpolator, the
 * phasing DAC code with its best edge position, and a table of edge times per decimation index.
 * RunTBAutocalibration saves the settings it changes, opens the window and starts the first phase.
 * After that each StepTBAutocal call runs one step of the current phase through
 * Continue_Autocal_TB, and that step either asks for another acquisition or moves on with
 * SetPhase, which asks for one itself. A short run goes from the interpolator straight to setting
 * the phase and falls back to the long sequence when the phase is not found. Closing the window
 * leads to EndOfRunWork, which restores the settings and then keeps the result or reads the old
 * constants back. Everything about the run hangs on the single object returned by Run(), so one
 * run can exist at a time.
 */
#include "calibration/AutocalTB.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/Holdoff.h"
#include "acquisition/LowJitter.h"
#include "acquisition/TimebaseSolver.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationServices.h"
#include "calibration/CalibrationState.h"
#include "calibration/FlashStorage.h"
#include "calibration/InterpolAutoAdjust.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"

namespace {

// Entry i stands for DAC code i * 2048, with the last one, 65536, cut to 65535. Entry 33 of the
// same array lies outside the scan and holds the phase C result.
constexpr int kDacSteps = 33;           // phase B entries 0..32
// The log percentages divide by the literals 15.0 and 495 (33 * 15), so a change here has to be
// carried there as well.
constexpr int kStepAcqs = 15;           // acquisitions per phase B entry
// Bad acquisitions count towards this total, so FindBestPosition gets the number of valid ones as
// 60 minus the bad count.
constexpr int kSelectedAcqs = 60;       // phase C acquisitions
constexpr int kTimeTableEntries = 35;   // decimation indexes 0..34

// State of one run: the window plus copies of the settings that EndOfRunWork puts back. A non-null
// Window marks a run as present, even after its measurements have finished and the window is still
// open.
struct TTBRun {
    std::unique_ptr<TAutocalTBF> Window;
    uint8_t Reason = 0;
    int SavedRunControl = 0;
    double SavedAutoAdjust = 0;
    THoldoffAndPatternMode SavedHoffPattMd = hpmTime;
    TTriggerSnapshot Trigger;
    std::unique_ptr<TProcedureFrame> Frame;
};

TTBRun& Run()
{
    static TTBRun r;
    return r;
}

// Callers that need a usable code even without a stored value pass 32768, the middle of the
// 0..65535 range, as the default.
double PhasingDacCode(double def = 0) { return SilentValue(CalHandlers().DacPhasing, def); }
double BestPhasePoint() { return SilentValue(CalHandlers().PhasePoint); }

QString Utf8Text(const char* pattern) { return QString::fromUtf8(pattern); }

template <class... A>
QString Fmt(const char* pattern, const A&... args)
{
    // The pattern is decoded as UTF-8 because one of the log lines contains a character outside
    // ASCII.
    return DotFormat(QString::fromUtf8(pattern), args...);
}

double RecordValue(int channel, int index)
{
    return SignalObj(channel).GetReAbs(index);
}

// Mean of the present points from..to (inclusive); count of them in n.
double MeanOf(int channel, int from, int to, int& n)
{
    double s = 0;
    n = 0;
    for (int i = from; i <= to; ++i) {
        const double v = RecordValue(channel, i);
        if (IsAbsentPoint(v)) continue;
        s += v;
        ++n;
    }
    // An empty range gives 0 as well, so only n tells it from a true mean of zero.
    return n > 0 ? s / n : 0;
}

void EndOfRunWork(int result);

} // namespace

// ---- measurements on the acquired records ----------------------------------------------------

double MeasureEdgeTimeNs(int channel)
{
    // Gives the time in ns at which the record first reaches a third of the way from its low to
    // its high level, or -1 when there is no such point. The low level comes from the first 51
    // points and the high one from the last 50, so the edge is expected between them.
    TSignalObj& s = SignalObj(channel);
    const int n = s.KolPointsAbs();
    // Records shorter than 100 points have no room for the two level windows.
    if (n - 50 < 50) return -1;
    int nl = 0, nh = 0;
    const double low = MeanOf(channel, 0, 50, nl);
    const double high = MeanOf(channel, n - 50, n - 1, nh);
    // With low 0 V and high 0.3 V the level is 0.1 V.
    const double level = (2 * low + high) / 3;
    int prev = -1;
    for (int i = 50; i < n; ++i) {
        const double v = RecordValue(channel, i);
        if (IsAbsentPoint(v)) continue;
        if (v >= level) {
            // The first present point after the low window is already at the level, so there is
            // nothing to interpolate from and its own time is taken.
            if (prev < 0) return s.GetMainTimeOf_PointOfSignal(i) * 1e9;
            const double pv = RecordValue(channel, prev);
            // Interpolates a fractional index between the last present point below the level and
            // this one; absent points between them are bridged. With prev = 60 at 0.05 V, i = 63
            // at 0.2 V and level 0.1 V, x = 60 + 0.05 / 0.15 * 3 = 61.
            const double x = v == pv ? double(i) : prev + (level - pv) / (v - pv) * (i - prev);
            return s.GetMainTimeOf_PointOfSignal(x) * 1e9;
        }
        prev = i;
    }
    return -1;
}

bool MeasureChannelsEdge(std::array<double, 4>& times)
{
    // Channels not present keep -1. The others must lie within 0.35 ns of channel 1: times of 1.0,
    // 1.2 and 1.4 ns disagree because the third is 0.4 ns away.
    times.fill(-1);
    // A record without an edge on channel 1 agrees with nothing.
    bool agree = true;
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
        times[size_t(c)] = MeasureEdgeTimeNs(c);
        if (c > 0 && std::fabs(times[size_t(c)] - times[0]) > 0.35) agree = false;
    }
    // If no channel had an edge, all times would be -1 and would match each other, hence the
    // separate test of channel 1.
    return agree && times[0] != -1;
}

bool ChannelShowsSignal(int channel)
{
    // Looks at the first tenth of the record, the stretch before the edge, and reports a signal
    // when its AC RMS exceeds 0.003. CheckRestartSignal takes that as a failed restart. Fewer than
    // two present points count as no signal.
    TSignalObj& s = SignalObj(channel);
    const int n = s.KolPointsAbs() / 10;
    TStat st;
    for (int i = 0; i < n; ++i) {
        const double v = s.GetReAbs(i);
        if (!IsAbsentPoint(v)) st.AddItem(v);
    }
    return st.n() > 1 && st.AC_RMS() > 0.003;
}

bool CalcTimeCorrectionFromClasses(const std::array<int, 3>& countsIn, const std::array<double, 3>& means,
                                   double& result, bool& allThree)
{
    // Turns the three remainder classes of AddPhaseRemainder (below 0.5, 0.5 to 1.5, above 1.5 ns,
    // modulo 2 ns) into one time offset. It returns false when there is no data or when all three
    // classes stay filled.
    std::array<int, 3> c = countsIn;
    allThree = false;
    result = 0;
    const int mx = *std::max_element(c.begin(), c.end());
    if (mx == 0) return false;
    // Classes smaller than a fifteenth of the largest are treated as stray: with a maximum of 150,
    // a class of 9 is dropped and one of 10 stays. Below a maximum of 15 the integer quotient is 0
    // and nothing is dropped.
    for (int& k : c)
        if (k < mx / 15) k = 0;
    // Remainders spread over the whole 2 ns period have no common offset; allThree lets the caller
    // tell this from empty statistics.
    if (c[0] > 0 && c[1] > 0 && c[2] > 0) {
        allThree = true;
        return false;
    }
    if (c[0] > 0 && c[2] > 0) {
        // Classes 0 and 2 are neighbours across the 2 ns wrap, so class 2 is shifted down by 2
        // before averaging. With 30 values around 0.1 and 10 around 1.9 the result is (-0.1 * 10 +
        // 0.1 * 30) / 40 = 0.05; a plain mean would land at 0.55.
        result = ((means[2] - 2) * c[2] + means[0] * c[0]) / (c[0] + c[2]);
    } else {
        double s = 0;
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            s += means[size_t(k)] * c[size_t(k)];
            n += c[size_t(k)];
        }
        // n cannot be 0, since the largest class survives the filter. The loop below then takes
        // off whole nanoseconds until at most 0.5 is left: 1.3 becomes 0.3 and 0.9 becomes -0.1.
        result = s / n;
    }
    while (result > 0.5) result -= 1;
    return true;
}

uint8_t PositionClass(double timeNs, double correctionNs)
{
    // Rounds the corrected time to whole ns and takes it modulo 4. 28 is a multiple of 4 and does
    // not alter the class; together with the second + 4 it keeps the result in 0..3 for negative
    // times. 5.2 ns with correction 0.3 gives 5 + 28 = 33, class 1; -1.1 ns with correction 0
    // gives 27, class 3.
    const long long r = NearestInt64(timeNs - correctionNs) + 28;
    return uint8_t(((r % 4) + 4) % 4);
}

int FindBestPhasingDACOf(const std::array<TPhasingStepStat, 34>& steps, int& cls)
{
    struct TFragment {
        int Class, First, Last, Width;
    };
    // Joins neighbouring scan entries of equal class into fragments and returns the middle code of
    // the widest. The middle leaves the most margin to the codes where the class changes.
    std::vector<TFragment> fragments;
    int open = -1;  // index of the open fragment
    for (int i = 0; i < kDacSteps; ++i) {
        const TPhasingStepStat& s = steps[size_t(i)];
        // An entry with more than 5 bad acquisitions, or with class 4 (mixed or no positions),
        // ends the open fragment. The same class after such a gap starts a new one.
        const bool good = s.BadCount <= 5;
        if (!good || s.Class > 3) {
            open = -1;
            continue;
        }
        if (open >= 0 && fragments[size_t(open)].Class == s.Class) {
            fragments[size_t(open)].Last = s.DacCode;
            ++fragments[size_t(open)].Width;
            continue;
        }
        if (fragments.size() >= 130) break;
        fragments.push_back({s.Class, s.DacCode, s.DacCode, 1});
        open = int(fragments.size()) - 1;
    }
    // cls is left as the caller set it when nothing was found.
    if (fragments.empty()) return -1;
    const TFragment* best = &fragments[0];
    // The strict comparison gives a tie to the fragment with the lower codes.
    for (const TFragment& f : fragments)
        if (f.Width > best->Width) best = &f;
    cls = best->Class;
    // A fragment over entries 4..8 has codes 8192..16384 and yields 12288, the code of entry 6.
    return (best->First + best->Last) / 2;
}

// ---- the window ------------------------------------------------------------------------------

TAutocalTBF::TAutocalTBF() : TCalibrationWindow(QStringLiteral("Time Base Calibration"), "AutocalTBF", "Memo1_ACal_TB") {}

void TAutocalTBF::SetShortModeIfOK(int PhasingDAC, double BestPhaseTimeNs)
{
    // Supplies the two values that the scan and phase C would otherwise find, so it has to be
    // called before the interpolator phase ends.
    FShortMode = true;
    FPhasingDAC_Founded = PhasingDAC;
    FBestPhaseTimeNs = BestPhaseTimeNs;
}

void TAutocalTBF::Acquire() { RequestSingleAcquisition(); }

void TAutocalTBF::RestartPhasingTest(int n)
{
    // The flag set here makes the next CheckRestartSignal judge the record that follows, so
    // acquisitions after a restart go through that check before they are measured.
    KASSERT(n == 1 || n == 2, QStringLiteral("AutoCalTB_4: RestartPhasingTest"));
    CalSendCommand(QStringLiteral("Test:COMNDADC %1").arg(n));
    FWasRestart = true;
}

void TAutocalTBF::SetPhasingDAC(int code)
{
    // The phasing test is restarted after the code is written, so that the next record is judged
    // as a restart at the new code.
    SilentSet(CalHandlers().DacPhasing, code);
    RestartPhasingTest(1);
}

void TAutocalTBF::FormShow(bool fromForm)
{
    // Fallbacks for a scan that finds no good code and for a phase C that finds no position.
    // SetBestPhase also enters here to restart a failed short run, with fromForm false so that the
    // log is kept.
    FPhasingDAC_BeforeAdjust = int(PhasingDacCode(32768));
    FBestPhaseBeforeAdjust = BestPhasePoint();
    if (IsCompactCalibrationView()) SetCompactView();
    // StepTBAutocal does nothing until this flag is set.
    CalState().TBCalRunning = true;
    // Without an instrument the run only enters the wait phase; the next step then closes the
    // window with result 2.
    if (!CalibrationInstrumentPresent()) {
        SetPhase(tactbWait);
        SetAcqModeRaw(0);
        return;
    }
    SetAcqModeRaw(0);
    ResetAnalysisForCalibration();
    // Equal bandwidth setting and zero deskew on the channels, because MeasureChannelsEdge
    // compares their edge times to within 0.35 ns.
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
        SetChannelBandSetting(c, 0);
        SetChannelDeskew(c, 0);
    }
    SetTBDelayFromProgram(0);
    if (!SetTrigPosSetting(50)) SetTrigPosPercent(50);
    SetTriggerIntClkPeriod(2e-6);
    SetTriggerStyle(3);
    SetHoldoffTime(1e-6);
    SendFlashTbPhasing(true, 0);
    if (fromForm) ClearLog();
    InterpolAutoAdjust().Restart();
    FOldPartReady = 0;
    // Comes last because SetPhase requests the first acquisition, which must already see the
    // settings above.
    SetPhase(tactbCalFineInterpolNew);
}

void TAutocalTBF::SetPhase(TAutocalTB_Phase Phase)
{
    // Indexed by the phase value, as is the letter in front of the name, so the order here has to
    // follow the enumeration.
    static const char* const kNames[] = {"Fine Interpolator Cal..", "Collect full Phasing Info..",
                                         "Collect Slopes Info for Selected Phasing DAC..", "Set Best Phase..",
                                         "DetectCh1Threshold..", "Fill Time Table..", "Tupo Acq..", "?????????????",
                                         "Calibrate OK!"};
    FStep = 0;
    lblName->setText(QString(QChar('A' + int(Phase))) + QStringLiteral(".   ") + QString::fromUtf8(kNames[Phase]));
    const uint8_t all = AllChannelsMask();
    const double scale = GetMaxVoltsPerDivOfChannels();
    const double rt0 = GetRTSamplePeriodOfIndex(0);
    switch (Phase) {
    case tactbCalFineInterpolNew:
        SetCalibrationParams(FVisible, 1, 0, 50, scale, 2e-9, true, 0, 0);
        AddLog(Utf8Text("A. Fine Interp. Histogram:   0 %"));
        break;
    case tactbCollectFullPhasingDAC:
        SetCalibrationParams(FVisible, all, 1, 500, scale, 2e-10, true, 0, 0);
        // Fresh statistics and DAC code 0 belong together: entry 0 of the scan stands for code 0.
        FFullPosStat = TFullPosStat();
        RestartPhasingTest(1);
        for (TStat& s : FStatReminders) s.NewStat();
        SetPhasingDAC(0);
        AddLog(Utf8Text("B. Collect slopes info for all steps of phasing DAC:\r\n"));
        break;
    case tactbCollectSelectedPhasingDAC:
        SetCalibrationParams(FVisible, all, 1, 500, scale, 2e-10, true, 0, 0);
        FGoodSborSelPhasingDACCount = 0;
        SetPhasingDAC(FPhasingDAC_Founded);
        FFullPosStat.iStartsCount = 0;
        // Phase C collects into entry 33, which ClassifySteps and the fragment search do not
        // visit. The code is written here because AddStepPosition would otherwise derive one from
        // the index.
        FFullPosStat.DacStepIndex = 33;
        FFullPosStat.StepStats[33] = TPhasingStepStat();
        FFullPosStat.StepStats[33].DacCode = uint16_t(FPhasingDAC_Founded);
        AddLog(Utf8Text("C. Collect slope positions for best phasing DAC's code:"));
        break;
    case tactbSetBestPhase:
        SetCalibrationParams(FVisible, all, 1, 500, scale, 2e-10, true, 0, 0);
        // SetBestPhase moves the code around this centre, so it must not change while the search
        // goes on.
        FPhasingDAC_BeforeSetBestPhase = FPhasingDAC_Founded;
        RestartPhasingTest(1);
        FBestPhaseIteration = FBadPhaseCount = FFindBestPhaseI = 0;
        // A start value far above any expected distance, so the first measured one replaces it.
        FMinDistanceNs = 55555;
        AddLog(Fmt("D. Setting best Phase (Pfasing DAC Value = %d): ",
                   int(PhasingDacCode())));
        break;
    case tactbDetectCh1Threshold: SetCalibrationParams(FVisible, all, 0, 500, scale, rt0, false, 0, 0); break;
    case tactbFillTimeTable:
        SetCalibrationParams(FVisible, all, 0, 50, scale, rt0, false, 0, 0);
        FTimeTableRT2by.StepsCount = 0;
        SetTriggerIntClkPeriod(0.000125);
        AddLog(Utf8Text("\r\nF. Time Table:"));
        break;
    case tactbWait: SetCalibrationParams(FVisible, 1, 0, 50, scale, 2e-9, false, 0, 0); break;
    default: break;
    }
    FPhase = Phase;
    // The finishing phases ask for an acquisition too: FinishCalibration runs on the step after
    // tactbOk or tactbFalse is set.
    Acquire();
}

bool TAutocalTBF::CheckRestartSignal()
{
    // Judges the record after a restart. True means the start of some channel was not quiet: the
    // restart has been repeated, a new acquisition requested, and the caller must return without
    // counting this record. Continue_Autocal_TB ends the run if nearly all restarts turn out this
    // way.
    if (!FWasRestart) return false;
    FWasRestart = false;
    ++FRestarts;
    bool bad = false;
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) bad = bad || ChannelShowsSignal(c);
    if (!bad) return false;
    ++FBadRestarts;
    RestartPhasingTest(1);
    Acquire();
    return true;
}

void TAutocalTBF::AddPhaseRemainder(double t)
{
    // Remainder of the time modulo 2 ns; the added 28 keeps it positive for times down to -28 ns.
    // -0.3 ns gives 27.7 - 26 = 1.7, class 2; 3.1 ns gives 1.1, class 1.
    const double r = (t + 28) - 2 * std::trunc((t + 28) / 2);
    const int k = r < 0.5 ? 0 : r <= 1.5 ? 1 : 2;
    FStatReminders[size_t(k)].AddItem(r);
}

void TAutocalTBF::AddStepPosition(bool agreement, double t)
{
    // Files one acquisition under the current entry: an agreed time joins a known position or
    // opens a new one, a disagreement raises the bad count and t is ignored.
    TPhasingStepStat& s = FFullPosStat.StepStats[size_t(FFullPosStat.DacStepIndex)];
    if (s.DacCode == 0) s.DacCode = uint16_t(std::min(FFullPosStat.DacStepIndex * 2048, 65535));
    // The first acquisition of an entry discards positions left there, which is why the callers
    // zero iStartsCount when they change the entry.
    if (FFullPosStat.iStartsCount == 0) s.PositionsCount = 0;
    if (agreement) {
        bool joined = false;
        for (int i = 0; i < s.PositionsCount; ++i) {
            TPhasePosition& p = s.Positions[size_t(i)];
            // The first position within 0.25 ns takes the time into its running mean: 1.0 ns from
            // 3 acquisitions and a new 1.2 ns give (3.0 + 1.2) / 4 = 1.05 ns.
            if (std::fabs(p.TimeNs - t) <= 0.25) {
                p.TimeNs = (p.TimeNs * p.Count + t) / (p.Count + 1);
                ++p.Count;
                joined = true;
                break;
            }
        }
        // A 22nd distinct position has no place and is dropped.
        if (!joined && s.PositionsCount < int(s.Positions.size())) s.Positions[size_t(s.PositionsCount++)] = {t, 1, 0};
    } else {
        ++s.BadCount;
    }
    // Good and bad acquisitions both count, so an entry ends after a fixed number even when the
    // channels keep disagreeing.
    ++FFullPosStat.iStartsCount;
}

bool TAutocalTBF::CalcTimeCorrectionNs(double& result)
{
    // The message appears only when all three classes are filled. Empty statistics also give
    // false, without a message, and the caller ends the run as failed in both cases.
    std::array<int, 3> counts{};
    std::array<double, 3> means{};
    for (int k = 0; k < 3; ++k) {
        counts[size_t(k)] = int(FStatReminders[size_t(k)].n());
        means[size_t(k)] = FStatReminders[size_t(k)].M();
    }
    bool allThree = false;
    const bool ok = CalcTimeCorrectionFromClasses(counts, means, result, allThree);
    if (allThree)
        platform::Dialogs().MessageDlg(QStringLiteral("Phasing error. The phasing signal may be unstable."),
                                       platform::TMsgDlgType::mtError, platform::mbOK);
    return ok;
}

void TAutocalTBF::ClassifySteps()
{
    // Needs TimeCorrecionNs to be set. An entry gets the class shared by all its positions, or 4
    // when they differ or there are none.
    for (int i = 0; i < kDacSteps; ++i) {
        TPhasingStepStat& s = FFullPosStat.StepStats[size_t(i)];
        for (int k = 0; k < s.PositionsCount; ++k)
            s.Positions[size_t(k)].Class = PositionClass(s.Positions[size_t(k)].TimeNs, FFullPosStat.TimeCorrecionNs);
        s.Class = s.PositionsCount > 0 ? s.Positions[0].Class : 4;
        // Position classes lie in 0..3, so once the entry has become 4 no later position can turn
        // it back.
        for (int k = 1; k < s.PositionsCount; ++k)
            if (s.Positions[size_t(k)].Class != s.Class) s.Class = 4;
    }
}

int TAutocalTBF::FindBestPhasingDAC(int& cls)
{
    const int code = FindBestPhasingDACOf(FFullPosStat.StepStats, cls);
    if (code < 0)
        platform::Dialogs().MessageDlg(QStringLiteral("There are no a good fragments"), platform::TMsgDlgType::mtError,
                                       platform::mbOK);
    return code;
}

double TAutocalTBF::FindBestPosition()
{
    // Logs the phase C positions and picks the one nearest to 1.0 ns among those seen often
    // enough. Without a candidate it returns -5.55e57, which the caller recognises by its size.
    const TPhasingStepStat& s = FFullPosStat.StepStats[33];
    const int valid = kSelectedAcqs - s.BadCount;
    for (int i = 0; i < s.PositionsCount; ++i) {
        const TPhasePosition& p = s.Positions[size_t(i)];
        AddLog(Fmt("     %d. %-5.2f ns (%.2g %%)", i + 1, p.TimeNs, valid > 0 ? p.Count * 100.0 / valid : 0.0));
    }
    AddLog(Fmt("   Bad measures: %.2g %%", s.BadCount * 100.0 / kSelectedAcqs) + QStringLiteral("\r\n"));
    double best = -5.55e57;
    double distance = 100;
    int bestIndex = -1;
    for (int i = 0; i < s.PositionsCount; ++i) {
        const TPhasePosition& p = s.Positions[size_t(i)];
        // A position needs more than a tenth of the valid acquisitions: with 54 valid the integer
        // quotient is 5, so 6 or more are required.
        if (p.Count <= valid / 10) continue;
        const double d = std::fabs(p.TimeNs - 1.0);
        if (d < distance) {
            distance = d;
            best = p.TimeNs;
            bestIndex = i;
        }
    }
    if (bestIndex >= 0) {
        const TPhasePosition& p = s.Positions[size_t(bestIndex)];
        AddLog(Fmt("   Best position: %d. %-5.2f ns (%.2g %%)", bestIndex + 1, p.TimeNs,
                   valid > 0 ? p.Count * 100.0 / valid : 0.0) +
               QStringLiteral("\r\n"));
    }
    return best;
}

void TAutocalTBF::CalFineInterpolator()
{
    // Does the whole phase in one step from the instrument's own histogram; the acquired record is
    // not used. Of the five test answers only the last is evaluated.
    CalSendCommand(QStringLiteral("Run:Interpol:Clearstat"));
    QString answer;
    for (int i = 0; i < 5; ++i) answer = CalQueryLine(QStringLiteral("Run:Interpol:StartTest? 20000"));
    const QStringList f = answer.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // The answer holds two counts and the lowest and highest bin. Missing fields become 0, so an
    // empty answer fails the check on the counts below.
    const int count1 = f.size() > 0 ? f[0].toInt() : 0;
    const int count2 = f.size() > 1 ? f[1].toInt() : 0;
    const int lo = f.size() > 2 ? f[2].toInt() : 0;
    // Capped so that four times the bin number still fits 16 bits: 16383 * 4 = 65532.
    const int hi = std::min(f.size() > 3 ? f[3].toInt() : 0, 16383);
    if (count1 + count2 <= 1000 || hi < lo) {
        AcceptFineInterpolator(false);
        return;
    }
    std::vector<int64_t> bins;
    // Fetches the histogram in blocks of at most 1000 bins: for 500..2600 these start at 500, 1500
    // and 2500, the last with 101 bins.
    for (int first = lo; first <= hi; first += 1000) {
        const int n = std::min(1000, hi - first + 1);
        const QString block = CalQueryLine(QStringLiteral("Run:Interpol:GetHist? %1 %2").arg(first).arg(n));
        // The counts are hexadecimal and arrive in bin order, so bins[b] belongs to bin lo + b.
        for (const QString& t : block.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            bins.push_back(t.toLongLong(nullptr, 16));
    }
    TInterpolAutoAdjust& stats = InterpolAutoAdjust();
    // Feeds the histogram as five signals of nearly equal size. Each pass takes 1/n of what is
    // left and the last takes the rest, so no count is lost: 13 splits into 2, 2, 3, 3 and 3.
    for (int n = 5; n >= 1; --n) {
        for (size_t b = 0; b < bins.size(); ++b) {
            const int64_t share = bins[b] / n;
            bins[b] -= share;
            stats.AddValue(uint16_t(std::clamp<int64_t>((lo + int64_t(b)) * 4, 0, 65535)), int(share));
        }
        stats.EndOfSignal();
    }
    const bool ready = stats.StatisticsReady();
    FStep = ready ? 100 : 0;
    bool ok = ready;
    // Limits too close to the ends of the scale fail the phase even with complete statistics: lo
    // must be at least 250 and hi at most 16133.
    if (lo * 4 < 1000 || hi * 4 > 64535) {
        AddLog(QStringLiteral("\r\nFine interpolator:"));
        AddLog(Fmt("Out of range: Min = %d (%d); Max = %d (%d)", lo * 4, lo, hi * 4, hi));
        ok = false;
    }
    AcceptFineInterpolator(ok);
}

void TAutocalTBF::AcceptFineInterpolator(bool ok)
{
    if (!ok) {
        AddLog(QStringLiteral("  Interpolator calibration error "));
        // Keeps the restart summary out of the final log, as no restarts were examined in this
        // phase.
        FInterpolarorError = true;
        SetPhase(tactbFalse);
        return;
    }
    FZeroValue = InterpolAutoAdjust().FLowIPCode;
    FHighValue = InterpolAutoAdjust().FHighIPCode;
    AddLog(Fmt("   Fine interpolator OK: Min = %d; Max = %d", FZeroValue, FHighValue) + QStringLiteral("\r\n"));
    // The new limits are set before the phases that measure edge times on the records.
    SetInterpLevelsFromCalibration(FZeroValue, FHighValue);
    if (!CalibrationInstrumentPresent()) {
        CloseWith(2);
        return;
    }
    // A short run already has its DAC code and target time, so the scan and phase C are left out.
    SetPhase(FShortMode ? tactbSetBestPhase : tactbCollectFullPhasingDAC);
}

void TAutocalTBF::CollectFullPhasingDAC()
{
    // One acquisition of the scan: 15 at each of 33 codes, 495 in all, not counting records
    // rejected after a bad restart.
    if (CheckRestartSignal()) return;
    std::array<double, 4> t{};
    const bool agree = MeasureChannelsEdge(t);
    if (agree) AddPhaseRemainder(t[0]);
    else ++FFullPosStat.CommonBadAcqs;
    AddStepPosition(agree, t[0]);
    FStep = NearestInt(FFullPosStat.DacStepIndex / 33.0 * 100);
    if (FFullPosStat.iStartsCount < kStepAcqs) {
        RestartPhasingTest(1);
        Acquire();
        return;
    }
    TFullPosStat& fs = FFullPosStat;
    if (fs.DacStepIndex < kDacSteps - 1) {
        // Read before the index moves on, since the log line below reports the entry just
        // finished.
        const int bad = fs.StepStats[size_t(fs.DacStepIndex)].BadCount;
        ++fs.DacStepIndex;
        SetPhasingDAC(std::min(fs.DacStepIndex * 2048, 65535));
        AddLog(Fmt("     %2.1f %%;       Bad Acquisit. = %2.1f %%", fs.DacStepIndex / 33.0 * 100, bad / 15.0 * 100));
        // Makes AddStepPosition start the new entry with an empty position list.
        fs.iStartsCount = 0;
        Acquire();
        return;
    }
    AddLog(Fmt("\r\n     Total Bad Acquisions = %d (%2.1f) %%", fs.CommonBadAcqs, fs.CommonBadAcqs / 495.0 * 100));
    double correction = 0;
    // The order matters from here on: the correction is needed to classify the entries, and the
    // classes are needed to find the best code.
    if (!CalcTimeCorrectionNs(correction)) {
        SetPhase(tactbFalse);
        return;
    }
    fs.TimeCorrecionNs = correction;
    ClassifySteps();
    int cls = 4;
    const int code = FindBestPhasingDAC(cls);
    // A failed search does not end the run; phase C goes on with the code from before the
    // adjustment.
    if (code < 0) {
        cls = 4;
        FPhasingDAC_Founded = FPhasingDAC_BeforeAdjust;
        AddLog(QStringLiteral("   ### Best value of Phasing DAC not detected."));
        AddLog(Fmt("Will be set old value = 0x%X", FPhasingDAC_Founded));
    } else {
        FPhasingDAC_Founded = code;
        AddLog(Fmt("   Best value of Phasing DAC = 0x%X (%d)", code, code));
    }
    fs.StepStats[33].Class = uint8_t(cls);
    SetPhase(tactbCollectSelectedPhasingDAC);
}

void TAutocalTBF::CollectSelectedPhasingDAC()
{
    if (CheckRestartSignal()) return;
    std::array<double, 4> t{};
    const bool agree = MeasureChannelsEdge(t);
    if (agree) AddPhaseRemainder(t[0]);
    else ++FFullPosStat.CommonBadAcqs;
    AddStepPosition(agree, t[0]);
    FStep = 100;
    if (FFullPosStat.iStartsCount < kSelectedAcqs) {
        RestartPhasingTest(1);
        Acquire();
        return;
    }
    FBestPhaseTimeNs = FindBestPosition();
    // Compares with a bound well above the not-found value instead of testing for equality; real
    // times are nowhere near it.
    if (FBestPhaseTimeNs < -5.5e52) {
        AddLog(QStringLiteral("     ### Best Time not Found"));
        FBestPhaseTimeNs = FBestPhaseBeforeAdjust;
    }
    FBestPhaseFounded = true;
    // Stored as a setting because a later short run reads it back as its target time.
    SilentSet(CalHandlers().PhasePoint, FBestPhaseTimeNs);
    // If the last acquisition already sits at the target, the phase is right as it stands and the
    // search for it is skipped.
    if (agree && std::fabs(t[0] - FBestPhaseTimeNs) <= 0.35) {
        AddLog(QStringLiteral("\r\nBest phase has already been installed!"));
        SetPhase(tactbDetectCh1Threshold);
    } else {
        SetPhase(tactbSetBestPhase);
    }
}

void TAutocalTBF::SetBestPhase()
{
    // Restarts the phasing test until the channel 1 edge lands near FBestPhaseTimeNs, one try per
    // step. Each restart may give a different phase, so a miss is simply tried again.
    if (CheckRestartSignal()) return;
    std::array<double, 4> t{};
    const bool agree = MeasureChannelsEdge(t);
    ++FFindBestPhaseI;
    if (!agree) {
        ++FBadPhaseCount;
    } else {
        const double d = std::fabs(FBestPhaseTimeNs - t[0]);
        FMinDistanceNs = std::min(FMinDistanceNs, d);
        // A short run accepts 0.51 ns instead of 0.35 and ends here, since it measures neither the
        // threshold nor the time table.
        if (d <= (FShortMode ? 0.51 : 0.35)) {
            AppendToLastLog(Fmt("\r\n         \u263A setted at %d step!", FFindBestPhaseI));
            AddLog(Fmt("Bad Phases Acquisitions = %d ", FBadPhaseCount));
            SetPhase(FShortMode ? tactbOk : tactbDetectCh1Threshold);
            return;
        }
    }
    FStep = NearestInt(FFindBestPhaseI * FBestPhaseIteration / 21.0 / 7.0 * 100);
    // After 22 tries without a hit the DAC code is moved, up to seven times.
    if (FFindBestPhaseI > 21 && FBestPhaseIteration < 7) {
        FBadPhaseCount = 0;
        const int k = FBestPhaseIteration + 1;
        FBestPhaseIteration = k;
        // The moves alternate around the centre with growing distance: +2048, -2048, +4096, -4096,
        // +6144, -6144, +8192. The result is clamped to 0..65535.
        const int offset = ((k + 1) / 2) * 2048;
        const int code = std::clamp(FPhasingDAC_BeforeSetBestPhase + (k % 2 == 1 ? offset : -offset), 0, 65535);
        SetPhasingDAC(code);
        AddLog(Fmt("   Set Phasing DAC Value = %d (0x%X)", code, code));
        FFindBestPhaseI = 0;
    } else if (FFindBestPhaseI > 21 && FShortMode) {
        AppendToLastLog(QStringLiteral("   ...   not found..."));
        AddLog(Fmt("Bad Phases Acquisitions = %d ", FBadPhaseCount));
        AddLog(Fmt("Min Distance = %d ps", NearestInt(FMinDistanceNs * 1000)) +
               QStringLiteral("\r\nAutocalibration restarted...\r\n"));
        AddLog(QStringLiteral("---------------------------------------\r\n"));
        FShortMode = false;
        // Starts over as a long run. FormShow has already requested an acquisition, so the method
        // returns without the restart at its end.
        FormShow(false);
        return;
    }
    RestartPhasingTest(1);
    Acquire();
}

void TAutocalTBF::DetectCh1Threshold()
{
    // Sets the level at which FindFront looks for the front, a third of the way up as in
    // MeasureEdgeTimeNs. The bracket is opened before the table phase requests its first record.
    FStep = 100;
    TSignalObj& s = SignalObj(0);
    const int n = s.KolPointsAbs();
    int nl = 0, nh = 0;
    const double low = MeanOf(0, 0, 50, nl);
    const double high = MeanOf(0, std::max(0, n - 50), n - 1, nh);
    FFront.V0 = (high + 2 * low) / 3;
    AddLog(Fmt("D. Ch1 Threshold = %.3g V", FFront.V0));
    ResetFront();
    SetPhase(tactbFillTimeTable);
}

void TAutocalTBF::ResetFront()
{
    // Opens the bracket so wide that any sample narrows it. It also resets FCriterion, so a wider
    // limit has to be set after this call.
    FFront.VLo = 0;
    FFront.TLo = -1e16;
    FFront.VHi = 0;
    FFront.THi = 1e16;
    FCriterion = 5e-10;
}

bool TAutocalTBF::FindFront()
{
    // Narrows the bracket TLo..THi around the rising front of channel 1, walking from the middle
    // of the record towards the crossing. The bracket is kept between acquisitions, so samples
    // that fall at different places on the front tighten it step by step.
    TSignalObj& s = SignalObj(0);
    const int n = s.KolPointsAbs();
    if (n <= 0) return false;
    const int mid = n / 2;
    const double vm = s.GetReAbs(mid);
    if (IsAbsentPoint(vm)) return false;
    auto time = [&s](int i) { return s.GetMainTimeOf_PointOfSignal(i); };
    // The middle is above the threshold, so the front lies earlier: walk back until the first
    // point at or below it.
    if (vm > FFront.V0) {
        for (int i = mid; i >= 0; --i) {
            const double v = s.GetReAbs(i);
            if (IsAbsentPoint(v)) continue;
            if (v > FFront.V0) {
                if (time(i) < FFront.THi) {
                    FFront.THi = time(i);
                    FFront.VHi = v;
                }
            } else {
                if (time(i) > FFront.TLo) {
                    FFront.TLo = time(i);
                    FFront.VLo = v;
                }
                break;
            }
        }
    } else {
        // The middle is at or below the threshold, so the front lies later: walk forward to the
        // first point that reaches it.
        if (time(mid) > FFront.TLo) {
            FFront.TLo = time(mid);
            FFront.VLo = vm;
        }
        for (int i = mid + 1; i < n; ++i) {
            const double v = s.GetReAbs(i);
            if (IsAbsentPoint(v)) continue;
            if (v < FFront.V0) {
                if (time(i) > FFront.TLo) {
                    FFront.TLo = time(i);
                    FFront.VLo = v;
                }
                continue;
            }
            if (time(i) < FFront.THi) {
                FFront.THi = time(i);
                FFront.VHi = v;
            }
            break;
        }
    }
    return true;
}

void TAutocalTBF::FillTimeTable()
{
    // Finds one table entry per decimation index. The same index is acquired again until the
    // bracket around the front is no wider than FCriterion.
    TTimeTable2by& tt = FTimeTableRT2by;
    FStep = tt.StepsCount * 100 / 34;
    FindFront();
    if (FFront.THi - FFront.TLo > FCriterion) {
        Acquire();
        return;
    }
    double t0 = FFront.TLo;
    // Interpolates the crossing inside the bracket. With 0.05 V at 1.0 ns, 0.25 V at 1.4 ns and V0
    // = 0.1 V, t0 = 1.0 + 0.25 * 0.4 = 1.1 ns, and 0.1 ns is stored.
    if (FFront.VHi != FFront.VLo)
        t0 = FFront.TLo + (FFront.V0 - FFront.VLo) / (FFront.VHi - FFront.VLo) * (FFront.THi - FFront.TLo);
    const double period = GetRTSamplePeriodOfIndex(tt.StepsCount);
    // The table holds the distance from 1 ns, the same position that FindBestPosition aims at.
    tt.TimTbl[size_t(tt.StepsCount)] = t0 - 1e-9;
    AddLog(QStringLiteral("   ") + FormatValueWithEngPrefix(ammBoth, 3, false, period) + QStringLiteral("s/pnt") +
           QStringLiteral(": Time @ Slope = ") + FormatValueWithEngPrefix(ammBoth, 3, false, tt.TimTbl[size_t(tt.StepsCount)]) +
           QStringLiteral("s") + Fmt(" (%.3g pnt)", period > 0 ? tt.TimTbl[size_t(tt.StepsCount)] / period : 0.0));
    ++tt.StepsCount;
    if (tt.StepsCount >= kTimeTableEntries) {
        AddLog(QStringLiteral("  --------------------------------------- "));
        AddLog(QStringLiteral("  Calibration COMPLETE!"));
        SetPhase(tactbOk);
        return;
    }
    // Without a reset the old bracket would already meet the criterion and the next index would be
    // given the same time.
    ResetFront();
    const double next = GetRTSamplePeriodOfIndex(tt.StepsCount);
    // The permitted bracket grows with the sample period: 100 ns per point allows 4 ns, while
    // periods up to 12.5 ns keep 0.5 ns.
    FCriterion = std::max(5e-10, next / 25);
    SetCalibrationParams(FVisible, AllChannelsMask(), 0, 50, GetMaxVoltsPerDivOfChannels(), next, false, 0, 0);
    Acquire();
}

void TAutocalTBF::FinishCalibration(bool Success)
{
    if (!FInterpolarorError)
        AddLog(Fmt("      # restarts = %d, # bad restarts = %d (%d%%)", FRestarts, FBadRestarts,
                   FRestarts > 0 ? NearestInt(FBadRestarts * 100.0 / FRestarts) : 0));
    // Stops further steps while the window stays open with its log. The ending code, 1 or 2, is
    // the result EndOfRunWork receives when the window closes by itself under FAutoOK.
    CalState().TBCalRunning = false;
    ShowFinish(Success);
    FEndingCode = Success ? 1 : 2;
    if (FAutoOK) CloseWith(FEndingCode);
}

int TAutocalTBF::GetProgress() const
{
    // Each phase owns a share of the bar and FStep moves within it: the scan covers 15..25, so
    // FStep = 50 shows 20.
    static const int kStart[] = {0, 15, 25, 33, 39, 40};
    static const int kEnd[] = {15, 25, 33, 39, 40, 100};
    if (FPhase > tactbFillTimeTable) return FPhase == tactbOk ? 100 : 0;
    const int s = kStart[FPhase], e = kEnd[FPhase];
    return NearestInt(s + FStep / 100.0 * (e - s));
}

void TAutocalTBF::Continue_Autocal_TB()
{
    if (!CalibrationInstrumentPresent()) {
        CloseWith(2);
        return;
    }
    // Ends a run whose restarts hardly ever succeed: 100 bad out of 100 stop it, 99 out of 100 do
    // not.
    if (FRestarts >= 100 && double(FBadRestarts) / FRestarts > 0.99) {
        AddLog(QStringLiteral("\r\r\n###  Break Calibration (many bad restarts):"));
        // Cleared so that the window stays open and the message can be read.
        FAutoOK = false;
        FinishCalibration(false);
        return;
    }
    switch (FPhase) {
    case tactbCalFineInterpolNew: CalFineInterpolator(); break;
    case tactbCollectFullPhasingDAC: CollectFullPhasingDAC(); break;
    case tactbCollectSelectedPhasingDAC: CollectSelectedPhasingDAC(); break;
    case tactbSetBestPhase: SetBestPhase(); break;
    case tactbDetectCh1Threshold: DetectCh1Threshold(); break;
    case tactbFillTimeTable: FillTimeTable(); break;
    case tactbWait: Acquire(); break;
    case tactbFalse: FinishCalibration(false); break;
    case tactbOk: FinishCalibration(true); break;
    }
    // A step may have finished the run, so the flag is tested again before the bar is touched.
    if (IsCompactCalibrationView() && CalState().TBCalRunning) ProgressBar1->setValue(GetProgress());
}

// ---- the run ---------------------------------------------------------------------------------

void WriteTimeTableToFlash()
{
    if (!IsInstrumentConnected()) return;
    const TTimeTable2by& t = ActiveTimeTable();
    // One place beyond the measured entries is needed for the end mark written below.
    KASSERT(t.StepsCount < TTimeTable2by::kEntries, QStringLiteral("AutoCalTB_4: time table too long"));
    // Writes each time in units of its sample period as a half-precision code, so 2 ns at 4 ns per
    // point goes out as 0.5. The entry after the last is 65535 and closes the table.
    for (int i = 0; i <= t.StepsCount; ++i) {
        const double period = GetRTSamplePeriodOfIndex(i);
        const int code = i < t.StepsCount ? FloatToHalf(float(period > 0 ? t.TimTbl[size_t(i)] / period : 0)) : 65535;
        const int echo = QueryIntWithArg(kFlashTB + QStringLiteral("FineDTime%1").arg(i), code);
        KASSERT(echo == code, QStringLiteral("AutoCalTB_4: time table code not stored"));
    }
}

namespace {

void EndOfRunWork(int result)
{
    // Runs when the window closes, whatever the result; only 1 counts as success. Without a window
    // there is no run to end and nothing is touched.
    TTBRun& r = Run();
    TAutocalTBF* w = r.Window.get();
    if (!w) return;
    CalState().TBCalRunning = false;
    SendFlashTbPhasing(false, 0);
    if (r.Frame) r.Frame->PutBack();
    RestoreTriggerState(r.Trigger);
    SetHoldoffAndPatternMode(r.SavedHoffPattMd);
    SilentSet(CalHandlers().InterpAutoAdjust, r.SavedAutoAdjust);
    BlockSideMenuCommands(false);
    SetProcedureRunning(false);
    CalState().TBWindowOpen = false;
    CalSetInputsFree(false);
    const bool present = CalibrationInstrumentPresent();
    const bool success = result == 1;
    if (success) {
        if (HasTimebaseDefectCheck()) CalSendOnOff(QStringLiteral("TB:DEFECTIS"), true);
        SetAutocalResult(0);
        if (w->GetShortModeIfOK()) {
            if (r.Reason != 2 && r.Reason != 4) SmFlashChange().SetChange(camTB, false);
        } else {
            // The copy into the active table comes first, because WriteTimeTableToFlash reads from
            // there.
            w->SaveRT_TimeTable2by(ActiveTimeTable());
            WriteTimeTableToFlash();
            MarkTBCalibrationChanged();
        }
    } else {
        CalSendOnOff(QStringLiteral("TB:DEFECTIS"), false);
        SetAutocalResult(5);
        if (present) {
            // What the run changed goes: the module as it is in the flash comes back.
            if (IsAdjustmentPageShown()) {
                ReadCalibration(camTB, kCopyAdjust);
                SmFlashChange().SetChangeFactory(camTB, false);
            } else {
                ReadCalibration(camTB, kCopyCalibre);
                SmFlashChange().SetChange(camTB, false);
            }
        }
    }
    // With the instrument gone the failure code set above is replaced by 0.
    if (!present) SetAutocalResult(0);
    // Destroys the window, so w must not be used below. From here on the window no longer blocks a
    // new run.
    r.Window.reset();
    // Waits until the table in force is settled, either newly saved or read back.
    UpdateTimeTableCorrection();
    LowJitterSwither().Restore_LowJitterAfterSwitchOff();
    CalSetRunControl(r.SavedRunControl);
    SetChannelTopTextsVisible(true);
    r.Frame.reset();
    CalibrationProcedureEnded(success);
}

} // namespace

int RunTBAutocalibration(uint8_t Reason, bool ShortMode, bool AutoOK)
{
    // Returns 0 both when the run starts and when it is refused because a window or another
    // calibration procedure is active.
    TTBRun& r = Run();
    if (r.Window || IsCalibrationProcedureRunning()) return 0;
    r.Reason = Reason;
    SetAutocalResult(-1);
    // The calibration needs the ordinary timebase; the low-jitter one comes
    // back when the run ends, however it ends.
    LowJitterSwither().TemporarySwitchOff_LowJitter();
    SendCommandFloat(QStringLiteral("Trig:HF:IntClkPeriod"), false, 2e-6);
    r.Window = std::make_unique<TAutocalTBF>();
    TAutocalTBF* w = r.Window.get();
    CalSetInputsFree(true);
    // The command below goes out directly and not through RestartPhasingTest, so the first records
    // are not judged as following a restart.
    w->FWasRestart = false;
    CalSendCommand(QStringLiteral("Test:COMNDADC 2"));
    SetChannelTopTextsVisible(false);
    r.SavedRunControl = GetRunControl();
    r.Trigger = SaveTriggerState();
    // Copied before the two lines below switch the automatic adjustment off and the hold-off to
    // time mode.
    r.SavedAutoAdjust = SilentValue(CalHandlers().InterpAutoAdjust);
    r.SavedHoffPattMd = GetHoldoffAndPatternMode();
    SilentSet(CalHandlers().InterpAutoAdjust, 0);
    SetHoldoffAndPatternMode(hpmTime);
    r.Frame = std::make_unique<TProcedureFrame>(w->windowTitle(), "ProcedurePutsBack");
    StopAndClearScreen();
    SetProcedureRunning(true);
    BlockSideMenuCommands(true);
    PlaceRelativeToMainWindow(w, 0, 450);
    if (ShortMode)
        w->SetShortModeIfOK(int(PhasingDacCode(32768)), BestPhasePoint());
    w->FAutoOK = AutoOK;
    w->FVisible = false;
    CalState().TBWindowOpen = true;
    w->OpenWindow([](int result) { EndOfRunWork(result); });
    // Comes after the flags, the saved settings and the close handler are in place, since it
    // starts the first phase.
    w->FormShow(true);
    return 0;
}

void StepTBAutocal()
{
    // Skips the step when there is no run, when the run has finished but its window is still open,
    // or when the window is closing.
    TAutocalTBF* w = Run().Window.get();
    if (w && CalState().TBCalRunning && !w->Closing()) w->Continue_Autocal_TB();
}

bool TBAutocalRunning() { return CalState().TBCalRunning; }
TAutocalTBF* AutocalTBWindow() { return Run().Window.get(); }
