/*
 * Calibrates the vertical channels and then the trigger inputs, as a state machine that moves on
 * by one step per call of StepChannelsAutocal. RunChannelsAutocalibration saves the instrument
 * state and opens the single window; SetPhase prepares a phase and requests an acquisition, and
 * Continue_Autocal_Chs passes the result to the handler of the current phase. Gain, branch gains,
 * zero, offset and branch offsets run in that order for one bandwidth row after another, then the
 * trigger steps run once. EndOfRun restores the saved state and, after a failure, reads the old
 * constants back.
 */
#include "calibration/AutocalChannels.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <cmath>
#include <memory>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/Holdoff.h"
#include "acquisition/LowJitter.h"
#include "calibration/AutocalADC.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationHost.h"
#include "calibration/FlashStorage.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "framework/Dlg555.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/SignalObj.h"

namespace {

const char* const kBandNames[3] = {"Full", "Middle", "Narrow"};
// Gain ratio of one fine step (AdcRef) and, below, of one coarse step (AdcGain). One coarse step
// equals ln(1.122482033) / ln(1.002657619), about 43.5 fine steps.
constexpr double kFineStep = 1.002657619;
constexpr double kCoarseStep = 1.122482033;
// The search range of the trigger zero code is 3200 codes to either side of the middle code 32768.
constexpr int kTrigZeroMin = 29568;
constexpr int kTrigZeroMax = 35968;
// Negative, so that it can't be mistaken for a code of the range above; callers test the sign.
constexpr int kNoCode = -5555;

// State of the one possible run. A set Window means the run is not yet torn down, while Running
// means that steps are still taken; between FinishCalibration and the closing of the window,
// Window is set and Running is false. The Saved fields hold what EndOfRun puts back.
struct TChsRun {
    std::unique_ptr<TAutocalChs> Window;
    bool Running = false;
    uint8_t Reason = 0;
    int SavedRunControl = 0;
    THoldoffAndPatternMode SavedHoffPattMd = hpmTime;
    TTriggerSnapshot Trigger;
    std::unique_ptr<TProcedureFrame> Frame;
};

TChsRun& Run()
{
    static TChsRun r;
    return r;
}

template <class... A>
QString Fmt(const char* pattern, const A&... args)
{
    return DotFormat(QString::fromUtf8(pattern), args...);
}

// "Flash:Vertical:Ch<n>:TrigLevel:Zero" and "Gain" of a trigger input.
TIntEditApplHandler* TrigZero(int input) { return TrigLevelConstants(input).Zero; }
TDoubleEditApplHandler* TrigGain(int input) { return TrigLevelConstants(input).Gain; }

// Channel sets are bit masks: bit 0 is the first channel.
bool InSet(uint8_t set, int c) { return (set & (1u << c)) != 0; }
// Clamped to 0..3 because the per-channel arrays have four elements.
int Last() { return std::clamp(GetLastChannelIndex(), 0, 3); }

// 3.75 divisions of the largest scale of the channel group.
double Divisions375(int c) { return GetChannelFullScale(c) / 8 * 3.75; }

void EndOfRun(int result);

} // namespace

// Turns a measured gain ratio d (1 is right) into new coarse and fine settings. The fine value is
// 63 - adcRef, so a lower reference means more gain. Example: coarse 2, adcRef 32, d = 0.9 gives
// fine 31, e = -39.7 and f = 70.7; that is above 50, so coarse becomes 3, f drops to 27.2 and the
// new reference is 63 - 27 = 36.
bool ComputeChannelGainAdjust(int coarse, int adcRef, double d, int& newCoarse, double& f)
{
    const double steps = std::log(kCoarseStep) / std::log(kFineStep);
    // The logarithm needs a positive d; for zero or a negative one the fine value stays as it was.
    const double e = d > 0 ? std::log(d) / std::log(kFineStep) : 0;
    const int fine = 63 - adcRef;
    f = fine - e;
    newCoarse = coarse;
    // Moves up a coarse step well before the fine range ends at 63, which leaves room for later
    // corrections. At coarse 6 the loop stops, and what remains in f may exceed the range.
    while (f > 50 && newCoarse < 6) {
        ++newCoarse;
        f -= steps;
    }
    while (f < 0) {
        f += steps;
        if (newCoarse == 0) break;
        --newCoarse;
    }
    // The caller has to store 63 - f, so the result is judged on that value: f = 70 at coarse 6
    // would need -7 and yields false.
    const int ref = 63 - NearestInt(f);
    return ref >= 0 && ref <= 63;
}

TAutocalChs::TAutocalChs() : TCalibrationWindow(QStringLiteral("Channels Calibration"), "AutocalChs", "Memo1_ACal_Chs") {}

// SetPhase switches the comparator check on for the trigger phases; sending false here ends it
// however the window goes away.
TAutocalChs::~TAutocalChs() { SendTrigCheckComparator(false); }

double TAutocalChs::CalVoltage() const { return GetCalVoltage(); }

QString TAutocalChs::TrueVoltageHint() const
{
    const QString v = FormatValueWithEngPrefix(ammBoth, 3, false, CalVoltage()) + QStringLiteral("V");
    return QStringLiteral("\r\nMake sure that the \"True Voltage\" value = %1\r\n   corresponds to the real voltage of the calibrators.")
        .arg(v);
}

// Scales and offsets come in pairs, one for channels 0 and 1 and one for channels 2 and 3.
void TAutocalChs::ApplyPhaseParams(int points, double scale12, double scale34, double offset12, double offset34,
                                   bool vectors)
{
    SetCalibrationParams(FVisible, AllChannelsMask(), 0, points, scale12, 2e-9, vectors, offset12, offset34);
    // The second channel group keeps its own scale when it differs.
    if (scale34 != scale12)
        for (int c = 2; c <= Last(); ++c) SetChannelScale(c, scale34);
}

void TAutocalChs::FormShow()
{
    if (IsCompactCalibrationView()) SetCompactView();
    Run().Running = true;
    if (!CalibrationInstrumentPresent()) {
        SetPhase(tacchWait);
        SetAcqModeRaw(0);
        return;
    }
    // Must be read before the style is changed below, since EndOfRun writes it back from this
    // window.
    FSavedTrigStyle = GetTrigStyleSetting(int(GetTrigBasicStyle()));
    SetTriggerStyle(3);
    SetTriggerIntClkPeriod(1e-5);
    SetCalibrationParams(FVisible, AllChannelsMask(), 0, 20000, GetMaxVoltsPerDivOfChannels(), 2e-9, true, 0, 0);
    SetAcqModeRaw(0);
    ClearLog();
    SetPhase(tacchDetectSignals);
}

void TAutocalChs::ClearStats()
{
    for (TStat& s : FStats) s.NewStat();
}

// Adds to what is already collected, so statistics grow over several acquisitions until ClearStats
// is called. Absent points are left out because they would distort the mean.
void TAutocalChs::AddPointsToStats()
{
    for (int c = 0; c <= Last(); ++c) {
        TSignalObj& s = SignalObj(c);
        const int n = s.KolPointsAbs();
        for (int i = 0; i < n; ++i) {
            const double v = s.GetReAbs(i);
            if (!IsAbsentPoint(v)) FStats[size_t(c)].AddItem(v);
        }
    }
}

// Queries one branch report per channel of FChsSet, so one call adds one value to each of the
// eight branch statistics of those channels.
void TAutocalChs::AddBranchValues(std::array<std::array<TStat, 8>, 4>& stats)
{
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c)) continue;
        std::array<double, 8> v{};
        ParseBranchValues(c, CalQueryDebugInfo(c), v);
        for (int j = 0; j < 8; ++j) stats[size_t(c)][size_t(j)].AddItem(v[size_t(j)]);
    }
}

// Enters a phase: clears the point statistics and FStep, writes the constants and inputs the phase
// starts from, and requests the first acquisition. The phase handlers rely on this start, for
// example CalibreGain on calibrators at 0 with FStep 0.
void TAutocalChs::SetPhase(TAutocalChs_Phase p)
{
    // Indexed by the phase value, as are the tables in Progress; the three must keep the order and
    // number of the phases.
    static const char* const kNames[] = {"Detect input signals...", "Calibre Gain...", "Calibre Branch Gains...",
                                         "Calibre Offset Zero...", "Calibre Offset...", "Calibre Branch Offsets...",
                                         "Change Bandwidth!", "Check Comparator Output", "Calibre Trigger Zero...",
                                         "Calibre Trigger Gain...", "?????????????", "Tupo Acq...", "Calibrate OK!"};
    ClearStats();
    FStep = 0;
    lblName->setText(QString(QChar('A' + int(p))) + QStringLiteral(".   ") + QString::fromUtf8(kNames[p]));
    const QString band = QLatin1String(kBandNames[FBand]);
    const double mx = GetMaxVoltsPerDivOfChannels();
    const double V = CalVoltage();
    auto setBands = [this] {
        for (int c = 0; c <= Last(); ++c) SetChannelBandSetting(c, FBand);
    };
    auto clearBranchStats = [this] {
        for (auto* a : {&FBrStatsLo, &FBrStatsHi})
            for (auto& ch : *a)
                for (TStat& s : ch) s.NewStat();
    };
    switch (p) {
    case tacchDetectSignals: AddLog(QStringLiteral("A. Detect input signals:")); break;
    case tacchGain:
        AddLog(QStringLiteral("\r\nB. Calibre Gain (") + band + QStringLiteral(" BW):"));
        setBands();
        // Old branch corrections are removed first, so that the branch phases later add their
        // corrections to zero.
        for (int c = 0; c <= Last(); ++c)
            if (InSet(FChsSet, c))
                for (int k = 0; k < 8; ++k) {
                    SilentSet(BranchGain(c, FBand, k), 0);
                    SilentSet(BranchOffset(c, FBand, k), 0);
                }
        SetAllCalibrators(0);
        FBranchGainsGood.fill(false);
        ApplyPhaseParams(50000, 0.05, 0.05, 0, 0, true);
        break;
    case tacchBranchGains:
        AddLog(QStringLiteral("\r\nC. Calibre Branch Gains (") + band + QStringLiteral(" BW):"));
        clearBranchStats();
        setBands();
        SetAllCalibrators(0);
        FBrGnInputPolar_is_Positive = false;
        FBranchGainPass = 1;
        // Cleared on leaving the gain phase, so that the gain phase of the next bandwidth row
        // starts with no channel marked as good.
        FGainGood.fill(false);
        // The matching SendAdcCommand(false) follows when CalibreBranchGains finishes its last
        // pass.
        SendAdcCommand(true);
        // The inputs stay at zero and the offset moves the signal to one side of the screen; the
        // handler later repeats this with the opposite sign. The min picks a valid channel for the
        // second pair on models without it.
        ApplyPhaseParams(4000, mx, mx, Divisions375(0), Divisions375(std::min(2, Last())), true);
        break;
    case tacchZero:
        AddLog(QStringLiteral("\r\nD. Calibre Zero (") + band + QStringLiteral(" BW):"));
        setBands();
        SetAllCalibrators(0);
        FZeroOffsetOK.fill(false);
        for (int c = 0; c <= Last(); ++c) {
            const int saved = int(SilentValue(BandConstants(c, FBand).OffstZero, 32768));
            // Rounds the code to the nearest multiple of 16: 32775 becomes 32768 and 32776 becomes
            // 32784. CalibreZero corrects in multiples of 16 as well, so the codes stay on that
            // grid.
            const int first = (saved + 8) / 16 * 16;
            FZeroPoints[0].Code[size_t(c)] = first;
            // The second measuring point lies 1600 codes away, towards the middle of the range, so
            // that codes near either end aren't pushed over it. A saved 33000 gives the points
            // 33008 and 31408.
            FZeroPoints[1].Code[size_t(c)] = saved < 32760 ? first + 1600 : first - 1600;
            FZeroPoints[2] = TZeroPoint();
            if (InSet(FChsSet, c)) SilentSet(BandConstants(c, FBand).OffstZero, first);
        }
        ApplyPhaseParams(50000, mx, mx, 0, 0, true);
        break;
    case tacchOffset:
        AddLog(QStringLiteral("\r\nE. Calibre Offset (") + band + QStringLiteral(" BW):"));
        setBands();
        SetAllCalibrators(V);
        FOffsetOK.fill(false);
        // Calibrator and channel offset are both V, so with a correct offset gain the mean reads
        // V; CalibreOffset works from the difference.
        ApplyPhaseParams(50000, 0.05, 0.05, V, V, true);
        break;
    case tacchBranchOffsets:
        AddLog(QStringLiteral("\r\nF. Calibre Branch Offsets (") + band + QStringLiteral(" BW):"));
        clearBranchStats();
        setBands();
        SetAllCalibrators(0);
        SendAdcCommand(true);
        ApplyPhaseParams(4000, 0.05, 0.05, 0, 0, true);
        break;
    case tacchTrigComparatCheck:
        AddLog(QStringLiteral("\r\nH. Check Trigger Comparator Output"));
        if (!SwitchTrigModeAsControl(0)) SendTrigMode(false);
        SetAllCalibrators(0);
        SendTrigCheckComparator(true);
        break;
    case tacchTriggerZero: AddLog(QStringLiteral("\r\nI. Calibrate Trigger Zero")); break;
    case tacchTriggerOffset: AddLog(QStringLiteral("\r\nJ. Calibrate Trigger Offset")); break;
    case tacchWait: ApplyPhaseParams(500, 0.02, 0.02, 0, 0, false); break;
    case tacchOk: ApplyPhaseParams(20000, 0.02, 0.02, 0, 0, false); break;
    default: break;
    }
    // Set before the request, so that the acquisition is handled by the new phase.
    FPhase = p;
    RequestSingleAcquisition();
}

// Looks for signals left on the inputs before anything is written. It collects 200000 points of
// the first channel, ten acquisitions at the 20000 points set in FormShow if none are absent, then
// compares mean and spread with limits.
void TAutocalChs::DetectSignals()
{
    FBand = 0;
    FChsSet = GetBandwidthRowChannelMask(bwFull);
    ++FStep;
    AddPointsToStats();
    if (FStats[0].n() < 200000) {
        RequestSingleAcquisition();
        return;
    }
    QStringList found;
    for (int c = 0; c <= Last(); ++c) {
        // Dividing by the attenuation refers the limits to the instrument input instead of the
        // probe tip; the lower bound prevents a division by zero.
        const double att = std::max(GetChannelAttenuation(c), 1e-12);
        const double dev = FStats[size_t(c)].n() > 1 ? FStats[size_t(c)].D() : 0;
        if (std::fabs(FStats[size_t(c)].M()) / att > 0.03 || dev / att > 0.006)
            found << QStringLiteral("Ch%1").arg(c + 1);
    }
    if (found.isEmpty()) {
        AppendToLastLog(QStringLiteral("  ... Pass!"));
    } else {
        // With FIgnoreOffset set the finding is just logged. This keeps a run without a user from
        // stopping at a question.
        if (!FIgnoreOffset) {
            const QString text = GetS(QStringLiteral("YouDidntRemoveSignal")) +
                                 GetS(found.size() == 1 ? QStringLiteral("FromTheChannel") : QStringLiteral("sFromChannels")) +
                                 found.join(QStringLiteral(", ")) +
                                 QStringLiteral("\r\nor your vertical channel(s) are seriously discalibrated!") +
                                 QStringLiteral("\r\r\nDo you want to calibrate the channels anyway?");
            const int answer = ShowDlg555(QStringLiteral("Channels Calibration"), text, QStringLiteral("N/U"),
                                          QStringLiteral("Calibrate Anyway"), QStringLiteral("Cancel"));
            if (answer == kDlg555Cancel) {
                CloseWith(2);
                return;
            }
        }
        AppendToLastLog(QStringLiteral("   ... ignored."));
    }
    FBand = 0;
    FChsSet = GetBandwidthRowChannelMask(bwFull);
    SetPhase(tacchGain);
}

// Applies the result of ComputeChannelGainAdjust to the constants of the current bandwidth row.
// Old and new values are logged before the check, so a failed attempt shows in the log too; on
// failure the constants stay unchanged.
bool TAutocalChs::AdjustChannelGain(int channel, double d)
{
    const TCalBandHandlers& band = BandConstants(channel, FBand);
    const int coarse = int(SilentValue(band.AdcGain));
    const int ref = int(SilentValue(band.AdcRef, 32));
    int newCoarse = coarse;
    double f = 0;
    const bool ok = ComputeChannelGainAdjust(coarse, ref, d, newCoarse, f);
    AddLog(Fmt("     %s: Gain = %.3f; OLD: dB = %d, fine = %d;  NEW: dB = %d, fine = %d", QStringLiteral("Ch%1").arg(channel + 1),
               d, coarse, 63 - ref, newCoarse, NearestInt(f)));
    if (!ok) {
        AppendToLastLog(QStringLiteral("Ch%1").arg(channel + 1) + QStringLiteral(": Impossible to set Gain"));
        return false;
    }
    SilentSet(band.AdcGain, newCoarse);
    SilentSet(band.AdcRef, 63 - NearestInt(f));
    return true;
}

// Alternates between two measurements: even steps read the channels with calibrators at 0, odd
// steps with calibrators at V. After each pair, channels outside the tolerance are adjusted and a
// new pair is taken, until the channels of FChsSet have passed.
void TAutocalChs::CalibreGain()
{
    AddPointsToStats();
    const double V = CalVoltage();
    if (FStep % 2 == 0) {
        for (int c = 0; c < 4; ++c) FGainPoints[0][c] = FStats[size_t(c)].M();
        ClearStats();
        ++FStep;
        SetAllCalibrators(V);
        RequestSingleAcquisition();
        return;
    }
    for (int c = 0; c < 4; ++c) FGainPoints[1][c] = FStats[size_t(c)].M();
    bool allGood = true;
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c) || FGainGood[size_t(c)]) continue;
        // Taking the difference cancels the channel's zero error. Example for V = 1: readings
        // 0.010 and 0.990 give d = 0.98, a gain 2 % too low, outside the 0.3 % tolerance.
        const double d = (FGainPoints[1][c] - FGainPoints[0][c]) / V;
        if (std::fabs(d - 1) <= 0.003) {
            FGainGood[size_t(c)] = true;
            AddLog(QStringLiteral("     Ch%1: Gain Pass!!!").arg(c + 1));
            continue;
        }
        allGood = false;
        if (!AdjustChannelGain(c, d)) {
            AddLog(QStringLiteral("\r\n!!! It is impossible to establish the correct amplification\r\n       because his adjustment lies at the limit!"));
            // The window doesn't end here: tacchError requests one more acquisition, and the step
            // after it calls FinishCalibration(false).
            AddLog(TrueVoltageHint());
            SetPhase(tacchError);
            return;
        }
    }
    if (allGood) {
        SetPhase(tacchBranchGains);
        return;
    }
    ClearStats();
    ++FStep;
    SetAllCalibrators(0);
    RequestSingleAcquisition();
}

// Evens out the eight branches of a channel by their swing between the two offsets, and returns
// the largest correction in steps, which is used for the log. Example: mean swing 1000 and branch
// swing 990 give (1000 / 990 - 1) * 8192, rounded to 83 steps, added to the constant already set.
int TAutocalChs::CorrectBranchGains()
{
    int largest = 0;
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c)) continue;
        std::array<double, 8> a{};
        double mean = 0;
        for (int j = 0; j < 8; ++j) {
            a[size_t(j)] = FBrStatsHi[size_t(c)][size_t(j)].M() - FBrStatsLo[size_t(c)][size_t(j)].M();
            mean += a[size_t(j)] / 8;
        }
        for (int j = 0; j < 8; ++j) {
            // A branch without any swing can't be scaled and would divide by zero; it keeps its
            // constant but still counts in the mean.
            if (a[size_t(j)] == 0) continue;
            const int correction = NearestInt((mean / a[size_t(j)] - 1) * 8192);
            TIntEditApplHandler* branch = BranchGain(c, FBand, j);
            SilentSet(branch, SilentValue(branch) + correction);
            largest = std::max(largest, std::abs(correction));
        }
    }
    return largest;
}

// Makes three passes of increasing length. A pass measures at the positive offset into FBrStatsLo,
// then at the negative one into FBrStatsHi, and corrects the constants; the next pass measures
// what error is left with those corrections in place.
void TAutocalChs::CalibreBranchGains()
{
    AddBranchValues(FBrGnInputPolar_is_Positive ? FBrStatsHi : FBrStatsLo);
    // Indexed by the pass number, which starts at 1, so the first element is a filler. FStep is
    // compared after the new values were added: the first half of pass 1 starts at FStep 0 and
    // takes 6 reports, the later halves start at 1 and take 5, 20 or 30.
    static const int kCounts[4] = {0, 5, 20, 30};
    if (FStep == kCounts[std::clamp(FBranchGainPass, 1, 3)]) {
        const double mx = GetMaxVoltsPerDivOfChannels();
        if (!FBrGnInputPolar_is_Positive) {
            ApplyPhaseParams(4000, mx, mx, -Divisions375(0), -Divisions375(std::min(2, Last())), true);
            FBrGnInputPolar_is_Positive = true;
            FStep = 0;
        } else {
            const int largest = CorrectBranchGains();
            AddLog(Fmt("     Branch Gains %d pass. Max Deviadion %d steps was corrected", FBranchGainPass, largest));
            if (FBranchGainPass >= 3) {
                AddLog(QStringLiteral("     Branch Gains Pass!!!"));
                SendAdcCommand(false);
                SetPhase(tacchZero);
                return;
            }
            ApplyPhaseParams(4000, mx, mx, Divisions375(0), Divisions375(std::min(2, Last())), true);
            ++FBranchGainPass;
            FBrGnInputPolar_is_Positive = false;
            FStep = 0;
            // The old swings were measured with the old constants and must not mix with the next
            // pass.
            for (auto* a : {&FBrStatsLo, &FBrStatsHi})
                for (auto& ch : *a)
                    for (TStat& s : ch) s.NewStat();
        }
    }
    ++FStep;
    RequestSingleAcquisition();
}

// Finds the zero code by a straight line through two points, then refines it. Step 0 measures at
// the rounded saved code, step 1 at the code 1600 away; from step 2 on the slope is kept and the
// latest reading corrected. A channel within 0.5 mV is marked and no longer changed.
void TAutocalChs::CalibreZero()
{
    AddPointsToStats();
    bool all = true;
    // Step 1 is the deliberately displaced point, so its deviation would look like an error in the
    // log.
    const bool logIt = FStep != 1;
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c) || FZeroOffsetOK[size_t(c)]) continue;
        const double mean = FStats[size_t(c)].M();
        const bool pass = std::fabs(mean) < 0.0005;
        if (logIt)
            AddLog(Fmt("     Ch%d Offset Zero: dev. %5.1f mV,  DAC = %X", c + 1, mean * 1000,
                       int(SilentValue(BandConstants(c, FBand).OffstZero))) +
                   (pass ? QStringLiteral("        Pass!") : QStringLiteral("       ### Error")));
        if (pass) FZeroOffsetOK[size_t(c)] = true;
        else all = false;
    }
    if (all) {
        SetPhase(tacchOffset);
        return;
    }
    // From step 2 on, the third point is overwritten by the latest reading and serves as the start
    // of the next correction.
    const int k = std::min(FStep, 2);
    for (int c = 0; c <= Last(); ++c) {
        FZeroPoints[k].Mean[size_t(c)] = FStats[size_t(c)].M();
        FZeroPoints[k].Code[size_t(c)] = int(SilentValue(BandConstants(c, FBand).OffstZero));
    }
    ClearStats();
    ++FStep;
    if (FStep == 1) {
        for (int c = 0; c <= Last(); ++c)
            if (InSet(FChsSet, c) && !FZeroOffsetOK[size_t(c)])
                SilentSet(BandConstants(c, FBand).OffstZero, FZeroPoints[1].Code[size_t(c)]);
        RequestSingleAcquisition();
        return;
    }
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c) || FZeroOffsetOK[size_t(c)]) continue;
        if (FStep == 2) {
            // Slope in codes per volt. Example: 32768 reads 4 mV and 31168 reads -36 mV, so -1600
            // / -0.040 = 40000. A difference near zero is not used as a divisor.
            const double dm = FZeroPoints[1].Mean[size_t(c)] - FZeroPoints[0].Mean[size_t(c)];
            if (std::fabs(dm) > 1e-6)
                FZeroTuningCoeff[size_t(c)] = (FZeroPoints[1].Code[size_t(c)] - FZeroPoints[0].Code[size_t(c)]) / dm;
            // Starts from the point nearer to zero, which keeps the extrapolation short.
            const int better =
                std::fabs(FZeroPoints[0].Mean[size_t(c)]) < std::fabs(FZeroPoints[1].Mean[size_t(c)]) ? 0 : 1;
            FZeroPoints[2].Code[size_t(c)] = FZeroPoints[better].Code[size_t(c)];
            FZeroPoints[2].Mean[size_t(c)] = FZeroPoints[better].Mean[size_t(c)];
        }
        int correction = NearestInt(FZeroTuningCoeff[size_t(c)] * FZeroPoints[2].Mean[size_t(c)]);
        // Rounds to a multiple of 16 by magnitude, so both signs are treated alike. In the
        // example, 40000 * 0.004 = 160 stays 160, and the new code is 32768 - 160 = 32608.
        correction = correction >= 0 ? (correction + 8) & ~15 : -((-correction + 8) & ~15);
        const int code = FZeroPoints[2].Code[size_t(c)] - correction;
        SilentSet(BandConstants(c, FBand).OffstZero, code);
    }
    RequestSingleAcquisition();
}

// Scales the offset gain until a calibrator voltage V at offset V reads V. A mean of 1.01 for V =
// 1 gives the factor 1 / (2 - 1.01) = 1.0101, so an offset gain of 100 becomes 101.01; the loop
// repeats with a new acquisition until the channels pass.
void TAutocalChs::CalibreOffset()
{
    ++FStep;
    AddPointsToStats();
    const double V = CalVoltage();
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c) || FOffsetOK[size_t(c)]) continue;
        const double denom = 2 * V - FStats[size_t(c)].M();
        FOffsetCorrCoeff[size_t(c)] = denom != 0 ? V / denom : 0;
    }
    ClearStats();
    // A tolerance of 0.5 mV expressed as a ratio to V, applied in both directions: for V = 1 the
    // factor may lie between 1 / 1.0005 and 1.0005.
    const double lim = 1 + 0.0005 / V;
    bool all = true;
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c) || FOffsetOK[size_t(c)]) continue;
        const double k = FOffsetCorrCoeff[size_t(c)];
        const bool pass = k >= 1 / lim && k <= lim;
        AddLog(Fmt("     Ch%d Offset Gain dev: %.1f %%", c + 1, (k - 1) * 100) +
               (pass ? QStringLiteral("        Pass!") : QStringLiteral("      #### Error")));
        if (pass) FOffsetOK[size_t(c)] = true;
        else all = false;
    }
    if (all) {
        SetAllCalibrators(0);
        SetPhase(tacchBranchOffsets);
        return;
    }
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c) || FOffsetOK[size_t(c)]) continue;
        TDoubleEditApplHandler* gain = BandConstants(c, FBand).OffstGain;
        const double wanted = SilentValue(gain, 100) * FOffsetCorrCoeff[size_t(c)];
        SilentSet(gain, wanted);
        // Reads the constant back, because a handler that limits the value would otherwise leave
        // the loop correcting without effect. A relative difference above 0.0001 counts as a limit
        // reached.
        const double now = SilentValue(gain, 100);
        if (std::fabs(now - wanted) > 0.0001 * std::max(std::fabs(now), std::fabs(wanted))) {
            AddLog(QStringLiteral("\r\n!!! It is impossible to set the correct offset\r\n       because his adjustment values at the limit!"));
            AddLog(TrueVoltageHint());
            SetPhase(tacchError);
            return;
        }
    }
    RequestSingleAcquisition();
}

// Collects 51 branch reports with calibrators at 0, then shifts each branch towards the mean of
// its channel. With a mean of 20480 and a branch at 20483.2, the constant changes by -3.
void TAutocalChs::CalibreBranchOffsets()
{
    AddBranchValues(FBrStatsLo);
    FTrChsSet = 0x1F;
    KASSERT(IsInputPresent(0), QStringLiteral("TAutocalChs.CalibreBranchOffsets"));
    // The first channel's count stands for the others, so the phase advances only while that
    // channel belongs to FChsSet.
    if (FBrStatsLo[0][0].n() <= 50) {
        ++FStep;
        RequestSingleAcquisition();
        return;
    }
    for (int c = 0; c <= Last(); ++c) {
        if (!InSet(FChsSet, c)) continue;
        double m = 0;
        for (int j = 0; j < 8; ++j) m += FBrStatsLo[size_t(c)][size_t(j)].M() / 8;
        for (int j = 0; j < 8; ++j) {
            TIntEditApplHandler* branch = BranchOffset(c, FBand, j);
            SilentSet(branch, SilentValue(branch) + std::nearbyint(m - FBrStatsLo[size_t(c)][size_t(j)].M()));
        }
    }
    AddLog(QStringLiteral("     Branch Offsets Pass!!!"));
    SendAdcCommand(false);
    // More bandwidth rows start again at the gain phase through ChangeBW; the trigger steps come
    // after the last row.
    if (FBand != 2 && GetBandwidthRowChannelMask(bwNarrow) != 0) SetPhase(tacchChangeBW);
    else SetPhase(tacchTrigComparatCheck);
}

// Goes through rows 0, 1, 2 with a middle bandwidth, or straight from 0 to 2 without one. The
// channel set is taken anew, because it depends on the row.
void TAutocalChs::ChangeBW()
{
    if (HasMiddleBandwidth()) {
        ++FBand;
    } else {
        KASSERT(FBand == 0, QStringLiteral("procedure TAutocalChs.ChangeBW"));
        FBand = 2;
    }
    FChsSet = GetBandwidthRowChannelMask(TBandwidth(FBand));
    AddLog(QStringLiteral("\r\nG. Switch Bandwidth to ") + QLatin1String(kBandNames[FBand]));
    SetAllChannelsBandForced(FBand + 1);
    SetPhase(tacchGain);
}

// The first answer is dropped and the second one returned, so the result comes from a query made
// after the preceding change of level or code has already been followed by one.
int TAutocalChs::ReadComparator(int input)
{
    CalQueryTrigComparator(input, LastLevel);
    return CalQueryTrigComparator(input, LastLevel);
}

// Learns the comparator's polarity on the first input present: with the input at zero, level 1
// gives the value for "input below level" and level -1 the value for "input above level". Later
// searches compare against these two.
void TAutocalChs::CheckTrigComparatOutputs()
{
    const uint8_t mask = GetInputMask();
    int input = -1;
    for (int i = 0; i < 5; ++i)
        if (mask & (1u << i)) {
            input = i;
            break;
        }
    KASSERT(input >= 0, QStringLiteral("TAutocalChs.CheckTrigComparatOutputs"));
    LastLevel = 1;
    SetTriggerLevelOf(input, 1);
    FInputLessTrigLevel_Val = ReadComparator(input);
    LastLevel = -1;
    SetTriggerLevelOf(input, -1);
    FInputMoreTrigLevel_Val = ReadComparator(input);
    // A working comparator answers 0 and 1 in either order; 0 and 0 or 1 and 1 fail. The trigger
    // steps are then skipped and the run still ends through Complete.
    if (FInputLessTrigLevel_Val + FInputMoreTrigLevel_Val != 1) {
        AddLog(QStringLiteral("  Bad Trigger Comparator Output"));
        Complete();
        return;
    }
    AddLog(QStringLiteral("  Check Trigger in Channel ") + GetInputMnemonic(input, true));
    AddLog(QStringLiteral("     Input is less than Trigger Level: Comparator value = ") +
           QString::number(FInputLessTrigLevel_Val));
    AddLog(QStringLiteral("     Input is more than Trigger Level: Comparator value = ") +
           QString::number(FInputMoreTrigLevel_Val));
    SetPhase(tacchTriggerZero);
}

// Steps the zero code from a start until the comparator leaves sideValue, and returns the codes
// before and after the change. On false the range was left: before and after are not set, and the
// constant keeps the last code tried, so the caller has to write it anew.
bool TAutocalChs::WalkToComparatorSwitch(int input, int from, int direction, int step, int sideValue, int& before,
                                         int& after)
{
    int code = from;
    for (;;) {
        const int next = code + direction * step;
        if (next < kTrigZeroMin || next > kTrigZeroMax) return false;
        SilentSet(TrigZero(input), next);
        if (ReadComparator(input) != sideValue) {
            before = code;
            after = next;
            return true;
        }
        code = next;
    }
}

// Finds the middle of the comparator's hysteresis by approaching the switch from both sides, in
// steps of 256 and then of 16. Example: switching up at 33000 and back at 32950 from start 32768,
// the fine walks end at 32992/33008 and 32960/32944, and the result is 32976. The constant is left
// at the last code tried.
int TAutocalChs::FindComparatorSwitchCode(int input, int start)
{
    SilentSet(TrigZero(input), start);
    const int side = ReadComparator(input);
    const bool less = side == FInputLessTrigLevel_Val;
    const int other = less ? FInputMoreTrigLevel_Val : FInputLessTrigLevel_Val;
    const int dir = less ? 1 : -1;
    int b1, a1, b2, a2, b3, a3, b4, a4;
    if (!WalkToComparatorSwitch(input, start, dir, 256, side, b1, a1)) return kNoCode;
    // Besides bracketing the return switch, this walk brings the comparator back to its starting
    // side, which the fine walk from b1 needs.
    if (!WalkToComparatorSwitch(input, a1, -dir, 256, other, b2, a2)) return kNoCode;
    if (!WalkToComparatorSwitch(input, b1, dir, 16, side, b3, a3)) return kNoCode;
    if (!WalkToComparatorSwitch(input, b2, -dir, 16, other, b4, a4)) return kNoCode;
    return (b3 + a3 + b4 + a4 + 2) / 4;
}

// Searches the zero code of each input present at level 0 and, for the four channels, calibrator
// 0. An input that fails gets its old code back and is left out of the gain step; if none
// succeeds, that step is skipped.
void TAutocalChs::CalibreTriggerZero()
{
    const uint8_t mask = GetInputMask();
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        if (!(mask & (1u << i))) continue;
        const int start = int(SilentValue(TrigZero(i), 32768));
        LastLevel = 0;
        SetTriggerLevelOf(i, 0);
        if (i < 4) SetChannelCalibrator(i, 0);
        const int code = FindComparatorSwitchCode(i, start);
        if (code > 0) SilentSet(TrigZero(i), code);
        else SilentSet(TrigZero(i), start);
        CalibreTrigOKs[size_t(i)] = code > 0;
        any = any || code > 0;
        AddLog(QStringLiteral("     ") + GetInputMnemonic(i, true) +
               (code > 0 ? QStringLiteral(": Zero Level Code = %1 (").arg(code) +
                               FormatValueWithEngPrefix(ammNone, 4, false, (code - 32768) / 65536.0 * 100) +
                               QStringLiteral("%)")
                         : QStringLiteral(": Error")));
    }
    if (any) SetPhase(tacchTriggerOffset);
    else Complete();
}

// Sets the trigger level gain with level and calibrator both at V. The comparator should then
// switch at the zero code found before, so the distance from it measures the gain error. The
// external trigger input and inputs without a good zero are skipped.
void TAutocalChs::CalibreTriggerOffset()
{
    const uint8_t mask = GetInputMask();
    const double V = CalVoltage();
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i)) || GetExtTriggerInputIndex() == i || !CalibreTrigOKs[size_t(i)]) continue;
        const int zero = int(SilentValue(TrigZero(i), 32768));
        const double gainBefore = SilentValue(TrigGain(i), 100);
        double gain = gainBefore;
        LastLevel = V;
        SetTriggerLevelOf(i, V);
        SetChannelCalibrator(i, V);
        // Far above both limits, so that a failed search can't pass as a good result.
        double error = 555;
        for (int k = 0; k < 3; ++k) {
            const int code = FindComparatorSwitchCode(i, zero);
            if (code < 0) {
                error = 555;
                break;
            }
            // Converts codes to volts at 5 / 131072, about 0.038 mV per code. Example: 131 codes
            // are 5 mV, and for V = 1 a gain of 100 becomes 100 / 0.995 = 100.5.
            error = (code - zero) * 5.0 / 131072;
            if (std::fabs(error) < 6e-4) break;
            gain = gain / ((V - error) / V);
            SilentSet(TrigGain(i), gain);
        }
        // The loop stops early below 0.6 mV, but up to 1.1 mV is accepted after the three tries.
        const bool ok = std::fabs(error) < 0.0011;
        if (!ok) SilentSet(TrigGain(i), gainBefore);
        // The search used the zero constant as its probe and moved it, so the calibrated zero must
        // be written back, on success and failure alike.
        SilentSet(TrigZero(i), zero);
        AddLog(QStringLiteral("     ") + GetInputMnemonic(i, true) +
               (ok ? QStringLiteral(": Trig Level Gain = ") +
                         FormatValueWithEngPrefix(ammBoth, 5, false, SilentValue(TrigGain(i))) + QStringLiteral("%")
                   : QStringLiteral(": Error")));
        SetChannelCalibrator(i, 0);
    }
    Complete();
}

void TAutocalChs::Complete()
{
    AddLog(QStringLiteral("  --------------------------------------- "));
    AddLog(QStringLiteral("  Calibration COMPLETE!"));
    SetPhase(tacchOk);
}

// Clearing Running stops StepChannelsAutocal from taking further steps. Without FAutoCloseWhenOK
// the window stays open, and the cleanup in EndOfRun waits until it is closed.
void TAutocalChs::FinishCalibration(bool success)
{
    Run().Running = false;
    ShowFinish(success);
    // Without a person at the controls (a remote start) a failure ends the
    // window as well, so that the run reports its end.
    if (FAutoCloseWhenOK) CloseWith(success ? 1 : 2);
}

// Maps phase and step to percent, with one third of the bar per bandwidth row. Example: gain
// phase, FStep 2 of 4 expected, lies halfway between 5 and 15, so 10; that shows as 3 in row 0 and
// as 37 in row 1.
int TAutocalChs::Progress() const
{
    static const int kEnd[] = {5, 15, 40, 45, 50, 75, 75, 80, 85, 90, 100, 100, 100};
    static const int kExpected[] = {10, 4, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1};
    const int p = std::clamp(int(FPhase), 0, 12);
    const int start = p == 0 ? 0 : kEnd[p - 1];
    // Phases may repeat more often than expected, so the share is capped at the end of the phase.
    const double ratio = std::min(1.0, std::nearbyint(FStep * 100.0 / kExpected[p]) / 100);
    const double position = std::nearbyint(start + ratio * (kEnd[p] - start));
    const int row = std::clamp(FBand, 0, 2);
    return NearestInt((position / 100 + row) / 3 * 100);
}

void TAutocalChs::Continue_Autocal_Chs()
{
    if (!CalibrationInstrumentPresent()) {
        CloseWith(2);
        return;
    }
    switch (FPhase) {
    case tacchDetectSignals: DetectSignals(); break;
    case tacchGain: CalibreGain(); break;
    case tacchBranchGains: CalibreBranchGains(); break;
    case tacchZero: CalibreZero(); break;
    case tacchOffset: CalibreOffset(); break;
    case tacchBranchOffsets: CalibreBranchOffsets(); break;
    case tacchChangeBW: ChangeBW(); break;
    case tacchTrigComparatCheck: CheckTrigComparatOutputs(); break;
    case tacchTriggerZero: CalibreTriggerZero(); break;
    case tacchTriggerOffset: CalibreTriggerOffset(); break;
    case tacchError: FinishCalibration(false); break;
    case tacchWait: RequestSingleAcquisition(); break;
    case tacchOk: FinishCalibration(true); break;
    }
    // Running is false once the run has finished, and the bar is then left alone.
    if (IsCompactCalibrationView() && Run().Running) ProgressBar1->setValue(Progress());
}

// ---- the run ---------------------------------------------------------------------------------

namespace {

// Result 1 means success; other values take the failure path. The first check makes a second call
// harmless to the saved state, as the window is gone by then.
void EndOfRun(int result)
{
    TChsRun& r = Run();
    TAutocalChs* w = r.Window.get();
    if (!w) return;
    r.Running = false;
    SetAllCalibrators(0);
    if (r.Frame) r.Frame->PutBack();
    RestoreTriggerState(r.Trigger);
    SetHoldoffAndPatternMode(r.SavedHoffPattMd);
    BlockSideMenuCommands(false);
    SetProcedureRunning(false);
    SetTrigStyleSetting(w->FSavedTrigStyle);
    CalSetInputsFree(false);
    // The saved trigger style is read from the window above, so the window may be destroyed no
    // earlier than here.
    r.Window.reset();
    const bool success = result == 1;
    if (success) {
        SetAutocalResult(0);
        if (r.Reason != 2 && r.Reason != 4) SmFlashChange().SetChange(camVertical, false);
    } else {
        // The constants from before the run come back from the flash.
        SetAutocalResult(5);
        if (CalibrationInstrumentPresent()) {
            if (IsAdjustmentPageShown()) {
                ReadCalibration(camVertical, kCopyAdjust);
                SmFlashChange().SetChangeFactory(camVertical, false);
            } else {
                ReadCalibration(camVertical, kCopyCalibre);
                SmFlashChange().SetChange(camVertical, false);
            }
        }
    }
    LowJitterSwither().Restore_LowJitterAfterSwitchOff();
    CalSetRunControl(r.SavedRunControl);
    SetChannelTopTextsVisible(true);
    r.Frame.reset();
    // Reported last, when the window and frame are gone and the saved settings are back in place.
    CalibrationProcedureEnded(success);
}

} // namespace

// Starts a run, or returns without any report if one exists or another procedure is active. Ask
// shows the opening question, which AutoClose suppresses. State is saved before the calls that
// change it, and FormShow comes last because it requests the first acquisition.
void RunChannelsAutocalibration(uint8_t Reason, bool Ask, bool AutoClose)
{
    TChsRun& r = Run();
    if (r.Window || IsCalibrationProcedureRunning()) return;
    // The calibration needs the ordinary timebase; the low-jitter one comes
    // back when the run ends, however it ends.
    LowJitterSwither().TemporarySwitchOff_LowJitter();
    CalSendCommand(QStringLiteral("Test:COMNDADC 2"));
    // Without the opening question, signals found on the inputs are ignored as well; answering OK
    // there lets DetectSignals ask about them.
    bool ignore = true;
    if (Ask && !AutoClose) {
        const int answer = ShowDlg555(QStringLiteral("Channels Calibration"),
                                      GetS(QStringLiteral("ChCalibrPerform")) + GetS(QStringLiteral("DisconnectInputs")),
                                      QStringLiteral("Calibrate Anyway"), QStringLiteral("OK"),
                                      QStringLiteral("Cancel"));
        if (answer == kDlg555Cancel) {
            SetAutocalResult(-1);
            // Low jitter was switched off before the question, so a cancel has to restore it here;
            // EndOfRun is not reached on this path.
            LowJitterSwither().Restore_LowJitterAfterSwitchOff();
            SetAutocalResult(5);
            CalibrationProcedureEnded(false);
            return;
        }
        ignore = answer == kDlg555Ignore;
    }
    r.Reason = Reason;
    // A remote client can tell a running calibration from a finished one.
    SetAutocalResult(-1);
    CalSetInputsFree(true);
    SetChannelTopTextsVisible(false);
    r.SavedRunControl = GetRunControl();
    r.Trigger = SaveTriggerState();
    r.SavedHoffPattMd = GetHoldoffAndPatternMode();
    SetHoldoffAndPatternMode(hpmTime);
    r.Window = std::make_unique<TAutocalChs>();
    TAutocalChs* w = r.Window.get();
    r.Frame = std::make_unique<TProcedureFrame>(w->windowTitle(), "ProcedurePutsBack");
    SilentSet(CalHandlers().AdjCalVolt, 0);
    StopAndClearScreen();
    SetProcedureRunning(true);
    BlockSideMenuCommands(true);
    PlaceRelativeToMainWindow(w, 400, 450);
    w->FAutoCloseWhenOK = AutoClose;
    w->FIgnoreOffset = ignore;
    w->FVisible = false;
    w->OpenWindow([](int result) { EndOfRun(result); });
    w->FormShow();
}

// Takes one step of the run. Calls outside a run, after its finish or while the window is closing
// do nothing.
void StepChannelsAutocal()
{
    TAutocalChs* w = Run().Window.get();
    if (w && Run().Running && !w->Closing()) w->Continue_Autocal_Chs();
}

bool ChannelsAutocalRunning() { return Run().Running; }
TAutocalChs* AutocalChsWindow() { return Run().Window.get(); }
