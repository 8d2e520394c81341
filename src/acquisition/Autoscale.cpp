/*
 * Finds vertical, trigger and time settings for the connected signals by a chain of trial
 * acquisitions run behind a small modal window. RunAutoscaleModal shows the window, whose show
 * event starts the first single acquisition; after each hand-over AutoscaleStep calls
 * DevelopNextSignal, which evaluates the data for the current phase and starts the next
 * acquisition or ends the run. The phases share one dossier per channel, the channel sets in
 * FTestedChs and the histograms, each phase relying on what earlier ones left there. Once the
 * window closes, the trial settings are put back and only then is an accepted result applied.
 */
#include "acquisition/Autoscale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "acquisition/AcqTraceSink.h"
#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/Holdoff.h"
#include "acquisition/RunBreak.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TrigFreqMeasure.h"
#include "acquisition/TriggerSettings.h"
#include "acquisition/WordDecoder.h"
#include "framework/EditHandlers.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "framework/UndoBuffer.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

// Shared by the module's functions. The QPointer turns null by itself if the form is destroyed, so
// AutoscaleStep cannot reach a dead window through it.
struct TAutoState {
    bool ModalShown = false;
    QPointer<TAutoScalFrm> Window;
};

TAutoState& AutoscaleState()
{
    static TAutoState s;
    return s;
}

// Channel sets are bit masks with bit c for the 0-based channel c, so 0b0101 holds channels 0 and
// 2. An index outside 0..3, such as the -1 that First returns, is in no set.
bool IsInChannelSet(uint8_t set, int c) { return c >= 0 && c < 4 && (set & (1u << c)) != 0; }
uint8_t Bit(int c) { return uint8_t(1u << c); }
// Takes the lowest channel, so 0b1100 gives 2; an empty set gives -1, which callers must test
// before using it as an index.
int First(uint8_t set)
{
    for (int c = 0; c < 4; ++c)
        if (IsInChannelSet(set, c)) return c;
    return -1;
}
int Count(uint8_t set)
{
    int n = 0;
    for (int c = 0; c < 4; ++c)
        if (IsInChannelSet(set, c)) ++n;
    return n;
}

// The traces' look and the screens belong to the display, a layer above that
// registers its settings after the acquisition: they are reached by their
// paths ("Displ:Ch1:Style"), built from the source's name.
QString SrcName(int c) { return QStringLiteral("Ch%1").arg(c + 1); }

void TellNoSignalDetected()
{
    platform::Dialogs().MessageDlg(QStringLiteral("Signals not detected"), platform::TMsgDlgType::mtInformation,
                                   platform::mbOK);
}

struct TPhaseParams {
    int RecLen;
    TTBSmplMode Mode;
    double TimeByPoint;
};

// Type 0 and type 1 of a phase look at very different time spans. In Phase_I1, 50000 points of 2
// ps cover 100 ns, and 2000 points of 4 us cover 8 ms. The default's record length of 555 is a
// marker that EnterPhase turns into an assertion.
TPhaseParams PhaseParams(TPhase phase, int type)
{
    switch (phase) {
    case Phase_I1_AllChannels: return type == 0 ? TPhaseParams{50000, smsRandom, 2e-12} : TPhaseParams{2000, smsRealTime, 4e-6};
    case Phase_I2_ActiveChannels: return {1000, smsRealTime, 2e-9};
    case Phase_II1_HardChannels:
        return type == 0 ? TPhaseParams{250000, smsRandom, 2e-11} : TPhaseParams{100000, smsRealTime, 4e-6};
    case Phase_III1_AnalizeChs: return {20000, smsRealTime, 2e-9};
    case Phase_V1_FhasingMasterCh: return {20000, smsRandom, 2e-9};
    case tph5_Error: KASSERT_FAIL(QStringLiteral("Assertion failure (GUI/Sources/AutoScalParams_4)"));
    default: return {555, smsRealTime, 2e-9};
    }
}

// The smallest peak-to-peak span that counts as a signal in RunPhaseI1. It rises with the
// channel's full bandwidth: 10 GHz falls in the second step and gives 0.0288.
double DetectionThreshold(int ch)
{
    const double bw = GetChannelBandwidthHz(bwFull, ch);
    if (bw < 6.5e9) return 0.0216;
    if (bw < 16.5e9) return 0.0288;
    if (bw < 25.5e9) return 0.0336;
    return 0.0348;
}

} // namespace

// ============================================================================
// The window
// ============================================================================

TAutoScalFrm::TAutoScalFrm(QWidget* owner) : TLanguageForm(owner, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("Autoscaling..."));
    setObjectName(QStringLiteral("AutoScalFrm"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    pbAutoScale = new QProgressBar(this);
    pbAutoScale->setRange(0, 100);
    layout->addWidget(pbAutoScale, 1);
    ApplePassiveBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(ApplePassiveBtn1);
    pbtnOk = new QPushButton(QStringLiteral("Ok"), this);
    pbtnOk->setVisible(false);
    // A log that receives no lines, outside the client area.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(-1000, -1000, 10, 10);
    // Cancel takes the same way out as Escape, so both leave a result other than 1 and nothing
    // found is applied.
    connect(ApplePassiveBtn1, &QPushButton::clicked, this, [this] { FinishAutoscale(false); });
    ApplyLanguage();
}

TAutoScalFrm::~TAutoScalFrm() { SetAutoscaleRunning(false); }

void TAutoScalFrm::SetAutoScalFrmSizes(QWidget* mainWindow)
{
    resize(330, 31);
    if (mainWindow) move(mainWindow->pos() + QPoint(320, 20));
}

void TAutoScalFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        FinishAutoscale(false);
        return;
    }
    TLanguageForm::keyPressEvent(e);
}

void TAutoScalFrm::showEvent(QShowEvent* e)
{
    TLanguageForm::showEvent(e);
    // A further show event during a run must not start it over, which would overwrite the channel
    // sets and the remembered trigger source.
    if (AutoscaleRunning()) return;
    // The order matters: InitTestedChannels reads the user's trigger source and style, which
    // EnterPhase and the later channel searches replace. The running flag has to be up before the
    // first acquisition is handed over, or AutoscaleStep would ignore it.
    InitTestedChannels();
    PrepareAutoscaleSettings();
    SetAutoscaleRunning(true);
    FProgress = 0;
    EnterPhase(Phase_I1_AllChannels, 0, true);
    RunControlSingle();
}

void TAutoScalFrm::hideEvent(QHideEvent* e)
{
    SetAutoscaleRunning(false);
    TLanguageForm::hideEvent(e);
}

void TAutoScalFrm::FinishAutoscale(bool ok)
{
    // The final phase keeps DevelopNextSignal from starting another acquisition. Result 1 means
    // apply and 2 means cancelled; hiding the window also clears the running flag through
    // hideEvent.
    FPhase = tph5_Fin;
    FModalResult = ok ? 1 : 2;
    hide();
}

// ---- set-up -------------------------------------------------------------------

void TAutoScalFrm::InitTestedChannels()
{
    const int raw = GetTrigSourceRaw();
    // Raw sources from 4 up are no channel, so channel 0 stands in for them. Likewise the internal
    // clock is remembered as edge, since it cannot lock to a signal.
    FSourceBefore = raw >= 4 ? 0 : raw;
    FAnalogStyleBefore = GetTrigBasicStyle() == tasIntClock ? tasEdge : GetTrigBasicStyle();
    FTestedChs = TTestedChs();
    if (FAutoScaleOf == asoYonly) {
        // With one channel asked for, both sets hold just that channel, whether or not it was
        // visible or was the trigger source.
        FTestedChs.VisibleBefore = FTestedChs.ActiveBefore = Bit(FAutoScale_YOnly_Ch);
        return;
    }
    for (int c = 0; c < 4; ++c)
        if (IsChannelPresent(c) && SignalSources().GetEnablity(c) && !SignalSources().GetHidden(c)) FTestedChs.VisibleBefore |= Bit(c);
    // The trigger source is added even when its trace is hidden, so that it is also searched for
    // if the first phase misses it.
    FTestedChs.ActiveBefore = FTestedChs.VisibleBefore | Bit(FSourceBefore);
}

void TAutoScalFrm::PrepareAutoscaleSettings()
{
    SetAcqModeRaw(0);
    for (int c = 0; c < 4; ++c)
        if (IsChannelPresent(c) && (FAutoScaleOf != asoYonly || c == FAutoScale_YOnly_Ch)) SetChannelPosition(c, 0);
    SetTBDelayFromProgram(0);
    SetTrigPosFromProgram(50);
    ChangeTrigMode(0);
    SetHoldoffAndPatternMode(hpmTime);
    // 2.996 us is 749 steps of 4 ns; RunPhaseIII1 lengthens it in whole steps of 4 ns, so it stays
    // on that grid.
    FAutoScaleHoldoff = 2.996e-6;
    ChangeHoldoffTime(FAutoScaleHoldoff);
    ChangeTrigShared(1);
    for (int s = 0; s < kTrigSources; ++s) {
        ChangeTrigSlope(s, 0);
        ChangeTrigSensitivity(s, 0);
    }
    SetSampleModeSelector(smsRealTime);
}

// Puts a set of channels and the timebase into one trial state and turns the other present
// channels off. With display 0 the set's channels are acquired without being shown. offset12 goes
// to channels 0 and 1, offset34 to 2 and 3. Kind 0 draws dots with variable persistence, other
// kinds draw vectors with simple persistence.
void TAutoScalFrm::SetCalibrationParams(int display, uint8_t channels, TTBSmplMode mode, double offset34, double offset12,
                                        int kind, double timePerPoint, double scale, int recLen)
{
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelPresent(c)) continue;
        const bool on = IsInChannelSet(channels, c);
        if (on) {
            SetChannelDisplay(c, display != 0);
            SetChannelAcqOnly(c, display == 0);
            SetChannelScale(c, scale);
            SetChannelOffset(c, c >= 2 ? offset34 : offset12);
            SetChannelPosition(c, 0);
            SetTreeNumber(QStringLiteral("Displ:") + SrcName(c) + QStringLiteral(":PersistTime"), 0.5);
            SetTreeRadioItem(QStringLiteral("Displ:") + SrcName(c) + QStringLiteral(":Persistence"), kind == 0 ? "VarPersist" : "Simple");
            SetTreeRadioItem(QStringLiteral("Displ:") + SrcName(c) + QStringLiteral(":Style"), kind == 0 ? "Dots" : "Vectors");
        }
    }
    // Switched off only after the set's channels are on: one channel always stays acquired.
    for (int c = 0; c < 4; ++c)
        if (IsChannelPresent(c) && !IsInChannelSet(channels, c)) SetChannelDisplayOff(c);
    SetTreeOnOff(QStringLiteral("Displ:Dot3x3"), false);
    if (!SetTBModeLenResolution(int(mode), recLen, timePerPoint))
        platform::Dialogs().MessageDlg(QStringLiteral("Auto_Cal_4.SetCalParams: ") + GetTBSetMessage(),
                                       platform::TMsgDlgType::mtWarning, platform::mbOK);
}

// Takes over what the timebase really holds after SetTBLenScale. The next SetCalibrationParams is
// given these fields, so without the read-back it would set the phase's starting values again.
void TAutoScalFrm::ReadBackTimebase()
{
    FRL = GetTBRecLen();
    FTimeByPoint = GetTimePerPoint();
    FSmplMode = TTBSmplMode(GetSamplingMode());
}

// ---- phases -------------------------------------------------------------------------

void TAutoScalFrm::EnterPhase(TPhase phase, int type, bool resetRepeats)
{
    // Loads the starting parameters of a phase and sets its trigger style; apart from Phase_I1,
    // setting up the channels is left to the caller. resetRepeats is false where a repetition goes
    // on counting.
    FPhase = phase;
    FAcqTypeIndex = type;
    if (resetRepeats) FiRepeats = 0;
    if (phase == Phase_I1_AllChannels)
        FTestedChs.CurrentPhase = FAutoScaleOf == asoYonly ? Bit(FAutoScale_YOnly_Ch) : PresentChannelSet();
    const TPhaseParams p = PhaseParams(phase, type);
    if (p.RecLen == 555) KASSERT_FAIL(QStringLiteral("Assertion failure (GUI/Sources/AutoScal_4)"));
    FRL = p.RecLen;
    FSmplMode = p.Mode;
    FTimeByPoint = p.TimeByPoint;
    if (phase == Phase_I1_AllChannels) {
        SetCalibrationParams(1, FTestedChs.CurrentPhase, p.Mode, 0, 0, 0, p.TimeByPoint, 0.2, p.RecLen);
        ChangeTrigIntClkPeriod(3e-6);
    }
    // Phase_I1 runs on the internal clock because no trigger level is known yet, so acquisitions
    // complete without a signal. Phase_I2 keeps a divider the user had chosen, and the phasing
    // uses the style picked by ChooseTriggerAndMaster, which must have run before.
    TTrigBasicStyle style = tasEdge;
    if (phase == Phase_I1_AllChannels) style = tasIntClock;
    else if (phase == Phase_I2_ActiveChannels) style = FAnalogStyleBefore == tasDivider ? tasDivider : tasEdge;
    else if (phase == Phase_V1_FhasingMasterCh) style = FSelectedTrigMode;
    ChangeTrigStyle(style);
}

// Runs once per finished acquisition. A phase handler either prepares the next acquisition, which
// RunControlSingle then starts, or calls FinishAutoscale, after which FPhase is tph5_Fin and
// nothing more is started.
void TAutoScalFrm::DevelopNextSignal()
{
    switch (FPhase) {
    case Phase_I1_AllChannels: RunPhaseI1(); break;
    case Phase_I2_ActiveChannels: RunPhaseI2(); break;
    case Phase_II1_HardChannels: RunPhaseII1(); break;
    case Phase_III1_AnalizeChs:
        if (IsInChannelSet(FTestedChs.Founded, FChActive) && IsInputPresent(FChActive)) RunPhaseIII1();
        else FPhase = tph5_Fin;
        break;
    case Phase_V1_FhasingMasterCh: RunPhaseV1(); break;
    default: break;
    }
    pbAutoScale->setValue(std::clamp(FProgress, 0, 100));
    if (FPhase != tph5_Fin) {
        RunControlSingle();
        return;
    }
    // A zero result here means the phase ended without FinishAutoscale, as in the Phase_III1
    // branch above for a channel that cannot be analysed; what was found until then is accepted.
    if (FModalResult == 0) {
        platform::Sound().DefaultBeep();
        FinishAutoscale(true);
    }
}

void TAutoScalFrm::StartChannelSearch(int ch)
{
    FChActive = ch;
    ChangeTrigSource(ch);
    // Type 0 tries 0.02 above the level seen in Phase_I1 and type 1 tries 0.02 below it: a level
    // of 0.10 is tried at 0.12 and then 0.08.
    ChangeTrigLevel(ch, FChannelsDossier[size_t(ch)].TrigLevel + (FAcqTypeIndex == 0 ? 0.02 : -0.02));
    SetCalibrationParams(1, Bit(ch), FSmplMode, 0, 0, 1, FTimeByPoint, 0.2, FRL);
    ++FProgress;
}

// Unlike StartChannelSearch, it triggers exactly at the dossier's level and lets the caller choose
// how the trace is drawn.
void TAutoScalFrm::StartChannelAcquisition(int ch, int kind)
{
    FChActive = ch;
    ChangeTrigSource(ch);
    ChangeTrigLevel(ch, FChannelsDossier[size_t(ch)].TrigLevel);
    SetCalibrationParams(1, Bit(ch), FSmplMode, 0, 0, kind, FTimeByPoint, 0.2, FRL);
    ++FProgress;
}

void TAutoScalFrm::RunPhaseI1()
{
    for (int c = 0; c < 4; ++c)
        if (IsInChannelSet(FTestedChs.CurrentPhase, c)) {
            if (!YHists[c].AddSignal(SignalObj(c))) KASSERT_FAIL(QStringLiteral("Assertion failure (GUI/Sources/AutoScal_4)"));
        }
    FProgress += 5;
    // Five acquisitions of type 0 are followed by one of type 1, and all six add to the same
    // histograms. FiRepeats goes 1 to 4 re-entering type 0, and at 5 switches to type 1, so the
    // evaluation below runs on the sixth call. Six times 5 makes a progress of 30.
    if (FAcqTypeIndex == 0) {
        ++FiRepeats;
        if (FiRepeats >= 5) EnterPhase(Phase_I1_AllChannels, 1, true);
        else EnterPhase(Phase_I1_AllChannels, 0, false);
        return;
    }
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelPresent(c)) continue;
        if (FAutoScaleOf == asoYonly && c != FAutoScale_YOnly_Ch) continue;
        TChannelDossier& d = FChannelsDossier[size_t(c)];
        TAutoVertHist& h = YHists[c];
        const double mx = h.GetMax_Abs(), mn = h.GetMin_Abs();
        // Nothing of the channel on the screen: its level is unknown, and a
        // search for its trigger starts at the screen's centre (offset 0 here).
        d.TrigLevel = h.GetHits() > 0 ? h.GetMiddle_Abs() : 0.0;
        if (h.GetHits() > 0 && mx - mn > DetectionThreshold(c)) {
            FTestedChs.Founded |= Bit(c);
            double rel = 1, base = mn, top = mx;
            // When no top and base can be told apart, the trigger level stays at the histogram's
            // middle. Otherwise it lies halfway between them: a top of 0.3 and a base of -0.1 give
            // 0.1.
            const bool ok = FindTopAndBase(h, true, rel, base, top);
            d.TopBaseRelation = rel;
            if (ok) {
                d.Top = top;
                d.Bot = base;
                d.TrigLevel = (top + base) / 2;
            }
        } else {
            // Kept as the resting level of a channel that showed too little; RunPhaseII1 compares
            // its top and base with it.
            d.Middle = d.TrigLevel;
        }
    }
    // Channels the user had in use but which showed no clear span go on to Phase_I2. Channel 3 is
    // left out when its input serves as the external trigger.
    FTestedChs.NotDetectActive_I1 = FTestedChs.ActiveBefore & ~FTestedChs.Founded;
    if (GetExtTriggerInputIndex() == 3) FTestedChs.NotDetectActive_I1 &= ~Bit(3);
    if (FTestedChs.NotDetectActive_I1 != 0) {
        EnterPhase(Phase_I2_ActiveChannels, 0, true);
        StartChannelSearch(First(FTestedChs.NotDetectActive_I1));
        FProgress = 30;
    } else if (FAutoScaleOf == asoYonly) {
        FinishAutoscale(true);
    } else {
        FProgress = 45;
        StartAnalysis();
    }
}

void TAutoScalFrm::RunPhaseI2()
{
    FProgress += 4;
    const int ch = FChActive;
    TChannelDossier& d = FChannelsDossier[size_t(ch)];
    // A trigger proves a signal that the histograms missed, such as a rare narrow pulse.
    // GetTrigLevel then returns the level that worked, with the 0.02 shift included.
    if (AcqTriggeredFlag) {
        FTestedChs.Founded |= Bit(ch);
        FTestedChs.FoundHard_I2 |= Bit(ch);
        d.TrigLevel = GetTrigLevel(ch);
    } else if (FAcqTypeIndex == 0) {
        // Only after both levels have failed is the channel marked as checked and the next one
        // begun, again with type 0.
        FAcqTypeIndex = 1;
        StartChannelSearch(ch);
        return;
    }
    FTestedChs.Checked_NDA_I2 |= Bit(ch);
    const uint8_t unchecked = FTestedChs.NotDetectActive_I1 & ~FTestedChs.Checked_NDA_I2;
    if (unchecked) {
        FAcqTypeIndex = 0;
        StartChannelSearch(First(unchecked));
        return;
    }
    if (FTestedChs.Founded == 0) {
        TellNoSignalDetected();
        FinishAutoscale(false);
        return;
    }
    if (FTestedChs.FoundHard_I2) {
        EnterPhase(Phase_II1_HardChannels, 0, true);
        YHists[FChActive].Clear();
        StartChannelAcquisition(First(FTestedChs.Checked_NDA_I2 & ~FTestedChs.CheckedHard_II1), 1);
        return;
    }
    // Narrows the run to its vertical part. RunAutoscaleModal hands the changed FAutoScaleOf to
    // UseAutocalResult, which then leaves trigger and timebase alone.
    if (!IsInputPresent(ch)) FAutoScaleOf = asoYonly;
    if (FAutoScaleOf == asoYonly) {
        FinishAutoscale(true);
        return;
    }
    FProgress = 45;
    StartAnalysis();
}

// Each channel gets two acquisitions, type 0 and then type 1, gathered in one histogram, before
// its top and base are taken.
void TAutoScalFrm::RunPhaseII1()
{
    const int ch = FChActive;
    YHists[ch].AddSignal(SignalObj(ch));
    if (FAcqTypeIndex == 0) {
        EnterPhase(Phase_II1_HardChannels, 1, false);
        StartChannelAcquisition(ch, 1);
        return;
    }
    FProgress += 4;
    TChannelDossier& d = FChannelsDossier[size_t(ch)];
    double rel = 1, base = 0, top = 0;
    FindTopAndBase(YHists[ch], false, rel, base, top);
    if (YHists[ch].GetHits() > 0) {
        // The level further from the resting level belongs to the pulse. With a middle of 0, a
        // base of -0.8 and a top of 0.05 the relation becomes 11000, which RunPhaseIII1 reads as a
        // negative pulse; the opposite case gives 1/11000.
        d.TopBaseRelation = std::fabs(base - d.Middle) >= std::fabs(top - d.Middle) ? 11000.0 : 1.0 / 11000.0;
        d.Top = top;
        d.Bot = base;
        d.TrigLevel = (top + base) / 2;
    } else {
        // It triggered, but no value of it came on the screen: there is no
        // top or base to scale it to, so it counts as not found.
        FTestedChs.Founded &= ~Bit(ch);
        FTestedChs.FoundHard_I2 &= ~Bit(ch);
    }
    FTestedChs.CheckedHard_II1 |= Bit(ch);
    const uint8_t next = FTestedChs.Checked_NDA_I2 & ~FTestedChs.CheckedHard_II1;
    if (next) {
        EnterPhase(Phase_II1_HardChannels, 0, true);
        YHists[ch].Clear();
        StartChannelAcquisition(First(next), 1);
        return;
    }
    if (FTestedChs.Founded == 0) {
        TellNoSignalDetected();
        FinishAutoscale(false);
        return;
    }
    if (FAutoScaleOf == asoYonly) {
        FinishAutoscale(true);
        return;
    }
    StartAnalysis();
}

void TAutoScalFrm::StartAnalysis()
{
    TTestedChs& t = FTestedChs;
    // Signals on channels the user did not use count only if no used channel has one. With
    // ActiveBefore 0b0001, a Founded of 0b0011 shrinks to 0b0001, while a Founded of 0b0010 is
    // kept.
    if (t.ActiveBefore & t.Founded) t.Founded &= ~(PresentChannelSet() & ~t.ActiveBefore);
    t.MustDisplay = t.VisibleBefore & t.Founded;
    // If none of the visible channels has a signal, the found ones are displayed instead, so the
    // result never shows an empty set here while Founded has a member.
    if (!t.MustDisplay) t.MustDisplay = t.Founded;
    EnterPhase(Phase_III1_AnalizeChs, 0, true);
    const int ch = First(t.Founded & ~t.Analized_III1);
    if (ch >= 0 && IsInputPresent(ch)) {
        StartChannelAnalysis(ch);
    } else {
        FAutoScaleOf = asoYonly;
        FinishAutoscale(true);
    }
}

void TAutoScalFrm::StartChannelAnalysis(int ch)
{
    StartChannelAcquisition(ch, 1);
    TChannelDossier& d = FChannelsDossier[size_t(ch)];
    // The divider is tried first. Below 1 Hz the frequency is measured again on the edge trigger
    // with the argument 1000 instead of 10, and if that gives less than 0.1 Hz, 3 kHz is assumed,
    // so the division below stays finite.
    ChangeTrigStyle(tasDivider);
    double f = MeasureTrigFreqNow(10);
    if (f < 1) {
        ChangeTrigStyle(tasEdge);
        f = MeasureTrigFreqNow(1000);
    }
    if (f < 0.1) f = 3000;
    d.TrigFreq = f;
    const double T = 1 / f;
    // R is brought to 1 or more whichever way the pulse points, so 0.25 and 4 are treated alike.
    // Channels found only by their trigger count as very narrow pulses with 50000, and a zero or
    // negative relation becomes 1.
    double R = IsInChannelSet(FTestedChs.FoundHard_I2, ch) ? 50000.0 : d.TopBaseRelation;
    if (R < 1 && R > 0) R = 1 / R;
    if (!(R > 0)) R = 1;
    d.ThreePulses = R < 502;
    // Wide pulses get half a period as the scale: at 1 MHz that is 500 ns. Narrow ones get 1.5
    // times the estimated pulse width: at 1 kHz with R of 50000, the width is 20 ns and the scale
    // 30 ns.
    SetTBLenScale(20000, d.ThreePulses ? T * 0.5 : (T / R) * 1.5);
    ReadBackTimebase();
}

// The first acquisition of a channel decides whether it is multi-valued. A single-valued channel
// is done at once; a multi-valued one gathers crossings over sixteen acquisitions in all before
// its bit period is computed.
void TAutoScalFrm::RunPhaseIII1()
{
    const int ch = FChActive;
    TChannelDossier& d = FChannelsDossier[size_t(ch)];
    const TSignalObj& s = SignalObj(ch);
    bool done = false;
    if (FiRepeats == 0) {
        TClassification cls;
        ClassifyPoints(s, d.Top, d.Bot, cls);
        double rel = d.TopBaseRelation;
        // A relation near zero is replaced so that its reciprocal below stays finite. dd is the
        // same ratio folded to 1 or more, so 0.25 becomes 4.
        if (std::fabs(rel) < 1e-9) rel = 1e9;
        const double dd = rel <= 1 ? 1 / rel : rel;
        d.MultiValued = cls.S > 0 && double(cls.U) / cls.S > 0.02 && dd < 7;
        if (!d.MultiValued && dd < 15) {
            d.MultiValued = IsPseudoRandom(cls);
            // Adds a little over 7/4 of the signal's period, in whole 4 ns steps. At 1 MHz, 1.75
            // us is 437.5 steps, cut to 437 plus 1, so 1.752 us is added. The sum carries over
            // from channel to channel.
            FAutoScaleHoldoff += (std::trunc(7 / (4 * d.TrigFreq) / 4e-9) + 1) * 4e-9;
            ChangeHoldoffTime(FAutoScaleHoldoff);
        }
        FMainSignalIsMultiValued = d.MultiValued;
        if (d.MultiValued) {
            // A nearly symmetric ratio is taken as NRZ; beyond it the side of 1 decides. A
            // relation of 0.4 gives dd 2.5 and kmvRZPos, while 2.5 gives kmvRZNeg.
            d.KindOfMultiVal = dd < 1.7 ? kmvNRZ : rel < 1 ? kmvRZPos : kmvRZNeg;
            // One crossing histogram serves all channels in turn, so the previous channel's counts
            // have to go first.
            FHysts.Clear();
            AccumulateCrossingHistogram(s, d.KindOfMultiVal, d.Top, d.Bot, false, FHysts);
            SetTreeRadioItem(QStringLiteral("Displ:") + SrcName(ch) + QStringLiteral(":Persistence"), "InfinPers");
            SetTreeRadioItem(QStringLiteral("Displ:") + SrcName(ch) + QStringLiteral(":Style"), "Dots");
        } else {
            d.NegativePulse = d.TopBaseRelation > 1;
            // With a ratio under 5 the signal is too even for a pulse direction and counts as
            // positive, which later selects slope 0. Only narrow pulses have their width measured,
            // because SetTimeParameters scales by the period otherwise.
            if (d.ThreePulses) {
                if (dd < 5) d.NegativePulse = false;
            } else {
                d.PulseWidth = MeasurePulseWidth(s, cls, d.NegativePulse);
            }
            done = true;
        }
    } else {
        AccumulateCrossingHistogram(s, d.KindOfMultiVal, d.Top, d.Bot, false, FHysts);
        if (FiRepeats > 14) {
            d.BitPeriod = BitPeriodFromCrossings(d.KindOfMultiVal, FHysts, s.ArgNaTchkMain());
            done = true;
        }
    }
    ++FiRepeats;
    if (!done) return;
    FTestedChs.Analized_III1 |= Bit(ch);
    const int next = First(FTestedChs.Founded & ~FTestedChs.Analized_III1);
    if (next >= 0) {
        if (!IsInputPresent(next)) {
            FAutoScaleOf = asoYonly;
            FinishAutoscale(true);
            return;
        }
        // The increment above has already counted this acquisition, and the next channel must
        // start at zero to be classified.
        FiRepeats = 0;
        StartChannelAnalysis(next);
        FProgress += 8;
        return;
    }
    // Reached only when every found channel is analysed, since the choice compares their spans and
    // kinds. Only a multi-valued master needs the extra phase that centres its crossings.
    ChooseTriggerAndMaster();
    if (FChannelsDossier[size_t(FMasterChannel)].MultiValued) {
        FProgress = 80;
        StartPhasing();
    } else {
        FinishAutoscale(true);
    }
}

int TAutoScalFrm::PickWidestChannel(bool multiValued, uint8_t among) const
{
    int best = -1;
    // Starting below zero lets a channel with no span still be picked. The strict comparison keeps
    // the lower channel on a tie, and -1 tells that no channel matched.
    double width = -1;
    for (int c = 0; c < 4; ++c) {
        if (!IsInChannelSet(FTestedChs.Founded & among, c)) continue;
        const TChannelDossier& d = FChannelsDossier[size_t(c)];
        if (d.MultiValued != multiValued) continue;
        if (d.Top - d.Bot > width) {
            width = d.Top - d.Bot;
            best = c;
        }
    }
    return best;
}

void TAutoScalFrm::ChooseTriggerAndMaster()
{
    const uint8_t visible = FTestedChs.VisibleBefore, all = 0x0F;
    // Visible channels go before hidden ones, and within each group multi-valued before
    // single-valued.
    auto pick = [&]() {
        int c = PickWidestChannel(true, visible);
        if (c < 0) c = PickWidestChannel(false, visible);
        if (c < 0) c = PickWidestChannel(true, all);
        if (c < 0) c = PickWidestChannel(false, all);
        if (c < 0) KASSERT_FAIL(QStringLiteral("Assertion failure (GUI/Sources/AutoScal_4)"));
        return c;
    };
    if (IsInChannelSet(FTestedChs.Founded, FSourceBefore)) {
        FSelectedTrigSource = FSourceBefore;
        FSelectedTrigMode = FAnalogStyleBefore;
    } else {
        FSelectedTrigSource = pick();
        FSelectedTrigMode = tasEdge;
    }
    const TChannelDossier& src = FChannelsDossier[size_t(FSelectedTrigSource)];
    // Fast signals move from the edge trigger to another style: a bit period of 200 ps is under
    // the 400 ps limit and gets clock recovery where the model has it, else the divider. A
    // one-channel model stays on edge for such data. Single-valued signals change to the divider
    // above 2.5 GHz.
    if (FSelectedTrigMode == tasEdge) {
        if (src.MultiValued && src.BitPeriod < 4e-10)
            FSelectedTrigMode = IsOneChannelModel() ? tasEdge : HasClockDataRecovery() ? tasClockRecovery : tasDivider;
        else if (!src.MultiValued && src.TrigFreq > 2.5e9)
            FSelectedTrigMode = tasDivider;
    }
    if (FSelectedTrigSource == FSourceBefore && IsInChannelSet(visible, FSelectedTrigSource) && IsInChannelSet(FTestedChs.Founded, FSelectedTrigSource))
        FMasterChannel = FSelectedTrigSource;
    else
        FMasterChannel = pick();
}

void TAutoScalFrm::StartPhasing()
{
    EnterPhase(Phase_V1_FhasingMasterCh, 0, true);
    FHysts.Clear();
    FChActive = FMasterChannel;
    TChannelDossier& d = FChannelsDossier[size_t(FMasterChannel)];
    ChangeTrigSource(FSelectedTrigSource);
    ChangeTrigLevel(FSelectedTrigSource, FChannelsDossier[size_t(FSelectedTrigSource)].TrigLevel);
    // The timebase is set and read back before SetCalibrationParams, which passes FTimeByPoint and
    // FRL on and would otherwise undo this scale.
    SetTBLenScale(20000, d.BitPeriod / 6);
    ReadBackTimebase();
    // Centres the signal and spreads it over four scale units: a top of 0.3 and a bottom of -0.1
    // give an offset of 0.1 and a scale of 0.1.
    const double m = (d.Top + d.Bot) / 2;
    SetCalibrationParams(1, Bit(FMasterChannel), smsRandom, m, m, 0, FTimeByPoint, (d.Top - d.Bot) / 4, FRL);
    // The starting delay is three bit periods, 3 ns for 1 ns bits; RunPhaseV1 adds its correction
    // to this value.
    d.TrigDelay = 3 * d.BitPeriod;
    SetTBDelayFromProgram(d.TrigDelay);
}

void TAutoScalFrm::RunPhaseV1()
{
    TChannelDossier& d = FChannelsDossier[size_t(FMasterChannel)];
    AccumulateCrossingHistogram(SignalObj(FMasterChannel), d.KindOfMultiVal, d.Top, d.Bot, true, FHysts);
    ++FiRepeats;
    // Ten acquisitions are gathered so that the correction rests on more crossings than one record
    // holds.
    if (FiRepeats >= 10) {
        d.TrigDelay += TrigDelayCorrection(d.KindOfMultiVal, FHysts, d.BitPeriod);
        FinishAutoscale(true);
    }
}

// ---- the result ---------------------------------------------------------------------------

void TAutoScalFrm::SetTriggerParameters()
{
    const int s = FSelectedTrigSource;
    ChangeTrigSource(s);
    ChangeTrigLevel(s, FChannelsDossier[size_t(s)].TrigLevel);
    ChangeTrigStyle(FSelectedTrigMode);
    // A negative pulse triggers on slope 1, the others on slope 0.
    ChangeTrigSlope(s, FChannelsDossier[size_t(s)].NegativePulse ? 1 : 0);
}

// Chooses the final scale by signal kind. Bits of 1 ns give about 167 ps, a 1 MHz repetitive
// signal about 333 ns, and a 15 ns narrow pulse 10 ns.
void TAutoScalFrm::SetTimeParameters(const TChannelDossier& d)
{
    double scale;
    int len = 2000;
    if (d.MultiValued) {
        scale = d.BitPeriod / 6;
    } else if (d.ThreePulses) {
        scale = 1 / d.TrigFreq / 3;
        // A pulse narrower than about 1/200 of the period, in either direction, gets 5000 points
        // instead of 2000 so that it is not lost between them.
        if (!(d.TopBaseRelation >= 0.005 && d.TopBaseRelation <= 200)) len = 5000;
    } else {
        scale = d.PulseWidth / 1.5;
    }
    SetTBLenScale(len, scale);
    // The delay is applied the way a typed delay is.
    SetAutoscaleRunning(true);
    SetTBDelayFromProgram(d.TrigDelay);
    SetAutoscaleRunning(false);
}

// Applies the dossiers to the user's settings. The asoAll case also lays out the screens and
// switches channels on and off, while the narrower cases touch only their own part.
void TAutoScalFrm::UseAutocalResult(TAutoScaleOf what)
{
    uint8_t set;
    int master;
    if (what == asoYonly) {
        set = Bit(FAutoScale_YOnly_Ch);
        master = FAutoScale_YOnly_Ch;
    } else {
        set = FTestedChs.MustDisplay;
        master = FMasterChannel;
    }
    const int k = Count(set);
    if (what == asoAll) {
        // With a mask defined every source is drawn on the first screen
        // whatever the format: more screens would stay empty.
        SetTreeRadio(QStringLiteral("Displ:Format"), MaskDefinedHook() || k < 2 ? sfYT : k == 2 ? sf2YT : sf4YT);
        if (k > 1) {
            int screen = 1;
            // The first pass places the master and the second the others in channel order. With
            // channels 0 and 2 and master 2, Ch3 gets screen index 0 and Ch1 index 1; three or
            // four channels use the Screen4 paths.
            for (int pass = 0; pass < 2; ++pass)
                for (int c = 0; c < 4; ++c) {
                    if (!IsInChannelSet(set, c) || (pass == 0) != (c == master)) continue;
                    SetTreeRadio(QStringLiteral("Displ:Screen%1:").arg(k <= 2 ? 2 : 4) + SrcName(c), screen - 1);
                    ++screen;
                    SetTreeRadioItem(QStringLiteral("Displ:") + SrcName(c) + QStringLiteral(":Persistence"), "VarPersist");
                    SetTreeRadioItem(QStringLiteral("Displ:") + SrcName(c) + QStringLiteral(":Style"), "Dots");
                }
        }
        SetTreeRadioItem(QStringLiteral("Displ:TraceMode"), "PerTrace");
        SetTreeRadioItem(QStringLiteral("Displ:TraceMode"), "AllLocked");
        for (int c = 0; c < 4; ++c)
            if (IsChannelPresent(c) && IsInChannelSet(set, c)) SetChannelDisplay(c, true);
        for (int c = 0; c < 4; ++c)
            if (IsChannelPresent(c) && !IsInChannelSet(set, c)) SetChannelDisplayOff(c);
    }
    if (what == asoAll || what == asoYonly)
        for (int c = 0; c < 4; ++c) {
            if (!IsInChannelSet(set, c)) continue;
            const TChannelDossier& d = FChannelsDossier[size_t(c)];
            // The swing fills four scale units around its centre: 0.5 and -0.3 give a scale of 0.2
            // and an offset of 0.1.
            SetChannelScale(c, (d.Top - d.Bot) / 4);
            SetChannelOffset(c, (d.Top + d.Bot) / 2);
            SetChannelPosition(c, 0);
        }
    if (what == asoAll || what == asoTrigOnly) SetTriggerParameters();
    if (what == asoAll || what == asoXonly) SetTimeParameters(FChannelsDossier[size_t(std::clamp(master, 0, 3))]);
    // The holdoff used in the trials was put back with the other trial settings, so it has to be
    // set again here.
    if (FMainSignalIsMultiValued) ChangeHoldoffTime(FAutoScaleHoldoff);
}

// ============================================================================
// Module operations
// ============================================================================

void RunAutoscaleModal(TAutoScaleOf what, int yOnlyChannel)
{
    // A second call while the window exists is dropped. If an acquisition step is busy, the call
    // is handed over with copies of its arguments to be made later.
    if (AutoscaleState().Window) return;
    if (PutOffWhileAcqStepBusy([what, yOnlyChannel] { RunAutoscaleModal(what, yOnlyChannel); })) return;
    // Remembered before the run is stopped and given back through ChangeRunControlHook at the very
    // end, whether the autoscale succeeded or was cancelled.
    const int runControl = GetRunControl();
    // Stopped, on clear screens.
    RunControlStop();
    BreakAcquisition(true);
    if (TAcqTraceSink* sink = AcqTraceSink()) sink->ClearScreens();
    const bool autoPatt = GetHoldoffAndPatternMode() == hpmAutoPatt;
    // The automatic pattern mode is left for the length of the trials and entered again only after
    // PutBack.
    if (autoPatt) SetHoldoffAndPatternMode(hpmPattern);
    // Owned by the main window and placed by it, even when another window
    // (or none) has the focus.
    QWidget* mainWindow = MainWindowWidget();
    int result = 2;
    {
        TAutoScalFrm form(mainWindow);
        // The trials' settings go back before the result is set.
        std::optional<TProcedureFrame> trials(std::in_place, form.windowTitle(), "AutoscaleSetsWhatItFinds");
        SetTBScale(2e-5);
        SetTBScale(1e-5);
        BreakAcquisition(false);
        // Must be set before the window is shown, because AutoscaleStep finds the form through it.
        AutoscaleState().Window = &form;
        form.FAutoScaleOf = what;
        form.FAutoScale_YOnly_Ch = std::clamp(yOnlyChannel, 0, 3);
        form.SetAutoScalFrmSizes(mainWindow);
        const bool shownBefore = AutoscaleState().ModalShown;
        AutoscaleState().ModalShown = true;
        platform::ShowModalOnLocalLoop(&form);
        AutoscaleState().ModalShown = shownBefore;
        result = form.ModalResult();
        trials->PutBack();
        if (autoPatt) SetHoldoffAndPatternMode(hpmAutoPatt);
        // The trial frame is closed before the undo step opens, so the trial changes and the
        // user's step stay separate.
        trials.reset();
        // The result is the user's step, which Undo takes back.
        if (result == 1) {
            UndoStartPutting();
            // The form's own FAutoScaleOf is used, not the argument, because the phases may have
            // narrowed it to asoYonly.
            form.UseAutocalResult(form.FAutoScaleOf);
        }
        AutoscaleState().Window = nullptr;
    }
    SetAutoscaleRunning(false);
    // As the command's program change: its buttons and top text follow.
    ChangeRunControlHook(runControl);
}

void AutoscaleStep()
{
    // The window exists for a moment before it is shown and after it is hidden; the running flag
    // keeps hand-overs at those times out of the phases.
    if (TAutoScalFrm* f = AutoscaleState().Window.data(); f && AutoscaleRunning()) f->DevelopNextSignal();
}

// Left without a function here; UseAutocalResult asks it whether a mask is defined when choosing
// the display format.
THook<bool()> MaskDefinedHook{"MaskDefined"};

bool AutoscaleModalShown() { return AutoscaleState().ModalShown; }
TAutoScalFrm* AutoscaleWindow() { return AutoscaleState().Window.data(); }

// The command's integer is not used; the command runs the full autoscale, for which the channel
// argument has no effect at the start.
void RunAutoscaleFromCommand(int) { RunAutoscaleModal(asoAll, 0); }
