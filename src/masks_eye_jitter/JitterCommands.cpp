/*
 * Connects the "Jitter:" command tree to one jitter analysis held in a process-wide state.
 * Switching the analysis on builds a host, which gives the analysis its record and sets up the
 * instrument, and then the analysis object itself. From then on acquisition hand-overs drive the
 * analysis, and its results come back through the host to the parameter list, the open graphs and
 * the page. Graph windows answer through posted events, so that a window can be closed after its
 * own handler has returned. RegisterJitterHandlers must run first, because it fills the handler
 * pointers that the other functions use.
 */
#include "masks_eye_jitter/JitterCommands.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/HandOver.h"
#include "acquisition/Holdoff.h"
#include "acquisition/PatternLength.h"
#include "acquisition/TimeBaser.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/LanguageStrings.h"
#include "framework/OtherHandlers.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/WindowServices.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/JitterGraph.h"
#include "masks_eye_jitter/JitterPage.h"
#include "measurements/MeasurementServices.h"
#include "platform/Errors.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"
#include "framework/TreeLookup.h"

namespace {

// Language keys indexed by TMeasJtrParams. The same order is used by the bits of "Jitter:JParam"
// and by kItems in JitterResFunction, so a new parameter needs the same position in all of them.
const char* const kParamKeys[kJtrParams] = {"TotalJ",     "PeriodicJss", "PeriodicJrms",     "DeterminJss",
                                            "DataDependJpp", "RandomJrms", "DutyCycleDistort", "InterSymbolInterf"};
// Indexed by TJtrPlots; the order must match the item bits of "Jitter:JPlots".
const char* const kPlotKeys[kJtrPlots] = {"RJ_PJ_His", "DDJ_Hist",    "TJ_Hist",    "CompositeHist",
                                          "CompDDJ_Hist", "DDJvsBit", "BER_Bathtub"};

// ---- the analysis' view of the program -----------------------------------------------------------

class TProgramJitterHost : public TJitterHost {
public:
    explicit TProgramJitterHost(int channel) : FCh(channel) {}

    // Copies the current segment. The count is limited by what the vector still holds after the
    // segment's first index: with 4096 stored values, first 4000 and 512 points, 96 are copied. A
    // first index past the end gives an empty record instead of a negative length.
    void Record(std::vector<double>& values, double& time0, double& timeStep) override
    {
        const TSignalObj& s = SignalObj(FCh);
        const int first = s.CurrSegmentFirstIndex();
        const int n = std::max(0, std::min<int>(s.KolPointsAbs(), int(s.FReVAW.size()) - first));
        values.assign(s.Ptr() + first, s.Ptr() + first + n);
        time0 = s.GetMainTimeOf_PointOfSignal(0);
        timeStep = s.ArgNaTchkMain();
    }
    int PatternDelay() override { return GetTrigPatternDelay(); }
    void SetPatternDelay(int bits) override
    {
        SetTreeNumber(QStringLiteral("Trig:PattDelay"), bits);
        BreakAcquisition(true);
    }
    // Sets the coarse view for the first stage: only the analysed channel shown, average of 4, and
    // a scale of five bit periods. The return value is the length read back from the timebase,
    // which can differ from the 512 requested.
    int StartConfiguration() override
    {
        const QString ch = GetChannelMnemonic(FCh);
        const int other = FCh == 0 ? 1 : 0;
        SetTreeOnOff(ch + QStringLiteral("Display"), true);
        SetTreeOnOff(GetChannelMnemonic(other) + QStringLiteral("Display"), false);
        SetTreeRadioItem(QStringLiteral("Acq:Mode"), "Average");
        SetTreeNumber(QStringLiteral("Acq:NAvg"), 4);
        for (int f = 1; f <= 4; ++f) SetTreeOnOff(QStringLiteral("F%1:On").arg(f), false);
        for (int m = 1; m <= 4; ++m) SetTreeOnOff(QStringLiteral("Save:M%1:Visible").arg(m), false);
        SetTreeRadioItem(QStringLiteral("Displ:TraceMode"), "PerTrace");
        const QString trace = QStringLiteral("Displ:") + GetChannelMnemonic(FCh);
        SetTreeRadioItem(trace + QStringLiteral("Persistence"), "Simple");
        SetTreeRadioItem(trace + QStringLiteral("Style"), "Vectors");
        SetTreeRadioItem(QStringLiteral("Displ:Gratic"), "Full");
        SetTreeRadioItem(QStringLiteral("Displ:Format"), "YT");
        SwitchOffOtherAnalyses();
        SetTreeRadioItem(QStringLiteral("TB:Units"), "Time");
        SetLenScale(512, 5 * FBitPeriod);
        SetTreeNumber(QStringLiteral("Trig:PattDelay"), 0);
        SetTreeOnOff(QStringLiteral("Trig:PattEyeLine"), false);
        BreakAcquisition(true);
        return GetTBRecLen();
    }
    // Zooms in on one edge region with single samples instead of averages, at a tenth of a bit
    // period. The vertical scale is a sixth of the amplitude and the offset is the middle between
    // the levels: amplitude 0.6, one 0.4 and zero -0.2 give scale 0.1 and offset 0.1.
    int FineConfiguration(double amplitude, double one, double zero) override
    {
        SetTreeRadioItem(QStringLiteral("Acq:Mode"), "Sample");
        const QString trace = QStringLiteral("Displ:") + GetChannelMnemonic(FCh);
        SetTreeRadioItem(trace + QStringLiteral("Persistence"), "VarPersist");
        SetTreeRadioItem(trace + QStringLiteral("Style"), "Dots");
        SetTreeNumber(trace + QStringLiteral("PersistTime"), 0.5);
        SetTreeNumber(GetChannelMnemonic(FCh) + QStringLiteral("Scale"), amplitude / 6);
        SetTreeNumber(GetChannelMnemonic(FCh) + QStringLiteral("Offset"), (one + zero) / 2);
        SetLenScale(2048, FBitPeriod / 10);
        BreakAcquisition(true);
        return GetTBRecLen();
    }
    int SetRecordLength(int points) override
    {
        SetLenScale(points, GetTBScaleSec());
        BreakAcquisition(true);
        return GetTBRecLen();
    }
    // Record length and scale together, so that the timebase keeps both.
    void SetLenScale(int points, double scale)
    {
        // The negated test also catches NaN. FBitPeriod is 0 when the bit rate is unknown, and
        // then the present scale is kept.
        if (!(scale > 0)) scale = GetTBScaleSec();
        // The timebase may round the length to its grid (2040 for 2048): the analysis takes what it got.
        SetTBLenScale(points, scale);
    }
    // Finds the two signal levels in two passes: first the range of the measured values, then a
    // vertical histogram over that range, from which the levels are taken. On false, top and base
    // are left unchanged.
    bool TopAndBase(double& top, double& base) override
    {
        std::vector<double> v;
        double t0 = 0, dt = 0;
        Record(v, t0, dt);
        // The limits start crossed, so a record that is empty or has only absent points fails the
        // hi > lo test below, as does a flat one.
        double lo = 1e300, hi = -1e300;
        for (double x : v)
            if (!IsAbsentPoint(x)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        if (!(hi > lo)) return false;
        // The histogram spans the record's own values, whatever the screen shows.
        TAxisHist h(haVertic);
        const int n = int(v.size());
        h.BeginAddingNewSignalOrStartNewHistogram(1, 0, (hi - lo) / 7, (hi + lo) / 2, 0, 1, 0, n / 10.0);
        for (int i = 0; i < n; ++i) h.AddValue(i, 1, v[size_t(i)]);
        double a = 0, b = 0;
        // Levels closer than 1e-10 count as one level, so there is no top and base to report.
        if (std::fabs(h.GetMax_Max_Abs(a, b, hpFull)) < 1e-10) return false;
        // The histogram's two positions are sorted here, so the result does not depend on which
        // one comes back first.
        top = std::max(a, b);
        base = std::min(a, b);
        return true;
    }
    void ErrorMessage(const QString& text) override
    {
        platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
    }
    void OutputResults() override { RefreshJitterResults(); }

    // Static because JitterOnAfter calls it before a host exists; StartConfiguration calls it
    // again when the analysis sets up its view.
    static void SwitchOffOtherAnalyses()
    {
        SetTreeRadioItem(QStringLiteral("Eye:Measure"), "Off");
        SetTreeRadioItem(QStringLiteral("Hist:Axis"), "Off");
        SetTreeOnOff(QStringLiteral("Limit:TestOn"), false);
        SetMeasDisplay(0);
        SetTreeRadioItem(QStringLiteral("Mark:Type"), "Off");
        SetTreeOnOff(QStringLiteral("Mask:TestOn"), false);
    }

    // Seconds per bit, set by JitterOnAfter after construction; 0 means unknown.
    double FBitPeriod = 0;

private:
    int FCh;
};

// ---- process-wide state ---------------------------------------------------------------------------

struct TJitterState {
    // Obj is given a raw pointer to Host. Host is declared first so that it is destroyed last;
    // keep this order.
    std::unique_ptr<TProgramJitterHost> Host;
    std::unique_ptr<TJ_Obj> Obj;
    // A QPointer turns null when its window is destroyed elsewhere, for example together with the
    // main window that is its parent.
    std::array<QPointer<TJitterGraphFrm>, kJtrPlots> Graphs{};
    // Kept in the order in which the parameters were switched on, which is also the numbering that
    // "Jitter:Res? n" uses.
    std::vector<TParameterOfJtrMeas> List;
    // The handler pointers are null until RegisterJitterHandlers fills them and are replaced when
    // a new tree is built. They are never deleted here.
    TOnOffAppleHandler* JitterOn = nullptr;
    TCheckSwApplHandler* JParam = nullptr;
    TCheckSwApplHandler* JPlots = nullptr;
    TRadioSwApplHandler* SmplLvl = nullptr;
    TDoubleEditApplHandler* PercAmpl = nullptr;
    TDoubleEditApplHandler* CustLevel = nullptr;
    // The last seen values of the two check commands. The handlers XOR them with the new value to
    // find which items changed.
    uint64_t ParamBits = 0, PlotBits = 0;
    // The tree generation for which the handlers were registered; -1 stands for none yet.
    int Generation = -1;
    // The flag-register polling before the analysis, given back at its end.
    bool FlagRegisterReading = false;
};
TJitterState& JitterState()
{
    static TJitterState s;
    return s;
}

// Can be called when nothing is running. The polling flag is given back only if an analysis
// exists, because only then does the saved value belong to it. Obj goes before Host, since it was
// given a pointer to it.
void FreeAnalysis()
{
    TJitterState& s = JitterState();
    if (s.Obj) SetFlagRegisterReadingEnabled(s.FlagRegisterReading);
    s.Obj.reset();
    s.Host.reset();
}

void JitterOnAfter(TAppleHandler* h)
{
    TJitterState& s = JitterState();
    const bool on = static_cast<TOnOffAppleHandler*>(h)->GetValueForProgram();
    if (!on) {
        FreeAnalysis();
        return;
    }
    // Switching on again while an analysis exists keeps the running one and its progress.
    if (s.Obj) return;
    if (!IsHoldoffByEvents()) {
        platform::Dialogs().MessageDlg(GetS(QStringLiteral("ToMkJitterMeas")), platform::TMsgDlgType::mtError,
                                       platform::mbOK);
        // The command is put back to off so that it agrees with the missing analysis. If this
        // enters the handler again, FreeAnalysis finds nothing to free.
        s.JitterOn->ChangeValueFromProgram(false);
        return;
    }
    TProgramJitterHost::SwitchOffOtherAnalyses();
    CurrentMask().FQuantityOfPolyGons = 0;
    const int ch = std::clamp(GetPatternSearchChannel(), 0, 1);
    const THoldoffModeObj& ho = THoldoffModeObj::Instance();
    // The holdoff's input frequency is multiplied by the external divider to get the bit rate: 100
    // MHz with a divider of 8 is 800 MHz, a bit period of 1.25 ns. A zero rate gives a period of 0
    // rather than a division by zero.
    const double rate = ho.GetInputFreq() * ho.FExtDivider;
    s.Host = std::make_unique<TProgramJitterHost>(ch);
    s.Host->FBitPeriod = rate > 0 ? 1 / rate : 0;
    // The level settings are read once, at the start. SmplLvlAfter does not pass later changes on
    // to a running analysis.
    TJitterLevelSettings lv;
    lv.Mode = TJitterLevelMode(s.SmplLvl ? s.SmplLvl->GetValueForProgram() : 0);
    lv.Percent = s.PercAmpl ? s.PercAmpl->GetValueForProgram() : 50;
    lv.Level = s.CustLevel ? s.CustLevel->GetValueForProgram() : 0;
    s.Obj = std::make_unique<TJ_Obj>(s.Host.get(), GetTrigPatternLength(), s.Host->FBitPeriod, lv);
    // The old state must be saved before the next line turns the polling off, or FreeAnalysis
    // would restore the wrong value.
    s.FlagRegisterReading = FlagRegisterReadingEnabled();
    SetFlagRegisterReadingEnabled(false);
    // The analysis advances with the acquisitions the user then runs.
    ChangeRunControlHook(0);
    BreakAcquisition(true);
    // Start comes after s.Obj is set: results reported through the host end in
    // RefreshJitterResults, which does nothing while s.Obj is null.
    s.Obj->Start();
    // Opens windows for plots that were ticked while there was no main window; OpenJitterGraph
    // skips those already open.
    for (int p = 0; p < kJtrPlots; ++p)
        if (s.PlotBits & (uint64_t(1) << p)) OpenJitterGraph(p);
    // The values and graphs of an earlier analysis are not this one's: the
    // list, the page and the open graphs show nothing until its first round.
    RefreshJitterResults();
}

// Brings the list into line with the command's bits. Going from 0x03 to 0x05 gives changed = 0x06:
// entry 1 is erased and entry 2 is appended, while entry 0 keeps its place and its result.
void JParamAfter(TAppleHandler* h)
{
    TJitterState& s = JitterState();
    const uint64_t now = static_cast<TCheckSwApplHandler*>(h)->GetValueForProgram();
    const uint64_t changed = now ^ s.ParamBits;
    s.ParamBits = now;
    for (int i = 0; i < kJtrParams; ++i) {
        if (!(changed & (uint64_t(1) << i))) continue;
        const auto p = TMeasJtrParams(i);
        auto it = std::find_if(s.List.begin(), s.List.end(), [p](const TParameterOfJtrMeas& e) { return e.Param == p; });
        if (now & (uint64_t(1) << i)) {
            // A new entry starts as absent and shows a value only once RefreshJitterResults has
            // filled it.
            if (it == s.List.end() && int(s.List.size()) < kJitterListMax)
                s.List.push_back({JitterParamName(p), p, kAbsentPoint, QStringLiteral("s")});
        } else if (it != s.List.end()) {
            s.List.erase(it);
        } else if (!IsUnitStartPhase()) {
            KASSERT_FAIL(QStringLiteral("Parameter is ABSENT"));
        }
    }
    if (s.Obj) s.Obj->ReCalculated();
}

void JPlotsAfter(TAppleHandler* h)
{
    TJitterState& s = JitterState();
    const uint64_t now = static_cast<TCheckSwApplHandler*>(h)->GetValueForProgram();
    const uint64_t changed = now ^ s.PlotBits;
    s.PlotBits = now;
    for (int p = 0; p < kJtrPlots; ++p) {
        if (!(changed & (uint64_t(1) << p))) continue;
        if (now & (uint64_t(1) << p)) {
            // Without a main window nothing opens, but the bit is already stored in PlotBits, so
            // JitterOnAfter can open the graph later.
            if (MainWindowWidget()) OpenJitterGraph(p);
        } else {
            platform::RetireLater(s.Graphs[size_t(p)]);
        }
    }
}

// Leaves enabled only the edit that the chosen level mode uses; with Average both are disabled.
// The edits are tested for null because this command is registered before them.
void SmplLvlAfter(TAppleHandler* h)
{
    TJitterState& s = JitterState();
    const int v = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    if (s.PercAmpl) s.PercAmpl->SetDisabled(v != jlAmplPerc);
    if (s.CustLevel) s.CustLevel->SetDisabled(v != jlLevel);
}

// A value not measured has no unit.
QString Formatted(double v, const QString& unit)
{
    return IsAbsentPoint(v) ? AbsentValueText() : FormatValueWithEngPrefix(ammBoth, 4, false, v) + unit;
}

// "Jitter:Res? LIST", "Jitter:Res? n" (1..list size), "Jitter:Res? <parameter item>",
// "Jitter:Res? STATE" (the analysis' progress).
QString JitterResFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    // The results can only be queried; a set command gets an empty answer.
    if (!Querry) return QString();
    const QString arg = ins.trimmed().toUpper();
    const QString header = IsHeaderWanted(false) ? QStringLiteral(":") + arg + QLatin1Char(' ') : QString();
    TJitterState& s = JitterState();
    // Answered before the list is looked at, so the progress can be read even with no parameter
    // selected.
    if (arg.startsWith(QLatin1String("STATE")))
        return header + (s.Obj ? QStringLiteral("%1 %2%").arg(JitterProgressText()).arg(JitterProgress())
                               : QStringLiteral("Jitter OFF"));
    // A parameter by its item name: the analysis' value, listed or not.
    static const char* const kItems[kJtrParams] = {"TOTAL",      "PERIODSS", "PERIODRMS",     "DETERMIN",
                                                   "DATADEPEND", "RANDOM",   "DUTYCYCLEDIST", "INTERSYMBOL"};
    for (int i = 0; i < kJtrParams; ++i)
        if (arg == QLatin1String(kItems[i])) {
            double v = kAbsentPoint;
            QString unit = QStringLiteral("s");
            // Asks the analysis directly, so the value does not depend on the last refresh of the
            // list. With the analysis off, v stays absent and Formatted returns the absent text.
            if (s.Obj) s.Obj->GetJtrMeasurements(TMeasJtrParams(i), v, unit);
            return header + Formatted(v, unit);
        }
    if (s.List.empty()) return header + QStringLiteral("Jitter parameters not set");
    if (arg.startsWith(QLatin1String("LIST"))) {
        QString answer = QStringLiteral("\r\n");
        for (size_t i = 0; i < s.List.size(); ++i)
            answer += QString::number(i + 1) + QStringLiteral("  ") + s.List[i].Name + QStringLiteral("\r\n");
        return header + answer;
    }
    bool ok = false;
    const int n = arg.toInt(&ok);
    // Numbers count from 1, as LIST prints them: "3" reads List[2]. Text that is not a number ends
    // here too, because toInt then clears ok.
    if (!ok || n < 1 || n > int(s.List.size())) return header + QStringLiteral("INVALID NUMBER OF PARAMETER");
    const TParameterOfJtrMeas& e = s.List[size_t(n - 1)];
    // This is the result stored by the last RefreshJitterResults, not a fresh calculation.
    return header + Formatted(e.Result, e.Unit);
}

// Graph requests arrive here through the event loop, after their sender returned.
class TJitterGraphRequest : public QEvent {
public:
    // The type number is registered once and kept in a static, so that the sender and the sink
    // compare the same value.
    static QEvent::Type Kind()
    {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    TJitterGraphRequest(int plot, int action, int x) : QEvent(Kind()), Plot(plot), Action(action), X(x) {}
    int Plot, Action, X;
};

// Receives the posted requests in place of the graph window, so a request does not depend on the
// window that sent it still existing.
class TJitterRequestSink : public QObject {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() != TJitterGraphRequest::Kind()) return QObject::event(e);
        auto* r = static_cast<TJitterGraphRequest*>(e);
        HandleJitterGraphRequest(r->Plot, r->Action, r->X);
        return true;
    }
};
// Created on first use. Qt delivers its events in the thread that made this first call.
TJitterRequestSink& Sink()
{
    static TJitterRequestSink s;
    return s;
}

// Without an analysis it returns false and leaves the hand-over untaken; otherwise each hand-over
// advances the analysis by one CalcJitter.
bool JitterTakesHandOver()
{
    TJitterState& s = JitterState();
    if (!s.Obj) return false;
    s.Obj->CalcJitter();
    return true;
}

} // namespace

void PostJitterGraphRequest(int plot, int action, int x)
{
    // postEvent takes ownership of the event, which must therefore come from new and must not be
    // deleted here.
    QCoreApplication::postEvent(&Sink(), new TJitterGraphRequest(plot, action, x));
}

void RegisterJitterHandlers()
{
    TJitterState& s = JitterState();
    if (s.Generation == RootTreeGeneration()) return;
    s.Generation = RootTreeGeneration();
    // A new tree is a new program run: nothing of an earlier one survives.
    FreeAnalysis();
    // Deleting a null pointer does nothing, so slots without a window need no test.
    for (QPointer<TJitterGraphFrm>& g : s.Graphs) {
        delete g.data();
        g = nullptr;
    }
    TRootTreeSpider* r = RootTreeSpider;
    s.JitterOn = r->AddOnOffCommand(false, QStringLiteral("Jitter:JitterOn"), &JitterOnAfter);
    r->AddRadioSwCommand(0, QStringLiteral("Jitter:Source"), QStringLiteral("Ch1,Ch2"));
    // The item order defines the bit numbers that JParamAfter casts to TMeasJtrParams. Reordering
    // the text alone would attach the wrong names and results.
    s.JParam = r->AddCheckSwCommand(0, QStringLiteral("Jitter:JParam"),
                                    QStringLiteral("Total,PeriodSs,PeriodRms,Determin,DataDepend,Random,DutyCycleDist,"
                                                   "InterSymbol"),
                                    &JParamAfter, nullptr, 0x0F);
    r->AddRadioSwCommand(0, QStringLiteral("Jitter:Format"), QStringLiteral("None,Single,Dual,Quard"));
    r->AddRadioSwCommand(0, QStringLiteral("Jitter:Unit"), QStringLiteral("Second,Interval"));
    s.JPlots = r->AddCheckSwCommand(0, QStringLiteral("Jitter:JPlots"),
                                    QStringLiteral("RJPJHist,DDJHist,TJHist,CompHist,CompDDJHist,DDJvsBit,BERBathtub"),
                                    &JPlotsAfter, nullptr, 0x40);
    s.SmplLvl = r->AddRadioSwCommand(0, QStringLiteral("Jitter:SmplLvl"), QStringLiteral("AmplPerc,Level,Average"),
                                     &SmplLvlAfter);
    s.PercAmpl = r->AddNumericSetting({.Path = QStringLiteral("Jitter:PercAmpl"), .Initial = 50,
                                       .Unit = QStringLiteral("%"), .Digits = 3, .Min = 30, .Mid = 50, .Max = 70,
                                       .CoarseMode = tasmValueAbs, .CoarseStep = 1, .FineMode = tasmValueAbs,
                                       .FineStep = 0.1, .Atom = 0.05});
    s.CustLevel = r->AddNumericSetting({.Path = QStringLiteral("Jitter:CustLevel"), .Initial = 0,
                                        .Unit = QStringLiteral("V"), .Digits = 5, .Min = -1, .Mid = 0, .Max = 1,
                                        .CoarseMode = tasmValueAbs, .CoarseStep = 0.01, .FineMode = tasmValueAbs,
                                        .FineStep = 0.001, .Atom = 0.0005});
    // Matches the first radio item, AmplPerc, in which the custom level is not used; SmplLvlAfter
    // takes over at the next change.
    s.CustLevel->SetDisabled(true);
    r->AddGpibStringHandler(QStringLiteral("Jitter:Res"), &JitterResFunction)->SetUndoDisabled(true);
    // The bits and the list are cleared together: the next JParamAfter compares with zero and so
    // appends every selected parameter. Clearing only one of them would leave entries missing or
    // unexpected.
    s.ParamBits = s.PlotBits = 0;
    s.List.clear();
}

void InstallJitterHooks()
{
    // The hook stays set while the analysis is switched on and off; JitterTakesHandOver looks at
    // the state on each call.
    JitterAnalysisHandOverHook.Set(&JitterTakesHandOver);
    RegisterMenuService(QStringLiteral("JitterPage"), [] {
        ShowJitterPage();
        return true;
    });
}

// The index is not checked, so the caller must pass a real parameter.
QString JitterParamName(TMeasJtrParams param) { return GetS(QString::fromLatin1(kParamKeys[size_t(param)])); }

QString JitterPlotName(TJtrPlots plot) { return GetS(QString::fromLatin1(kPlotKeys[size_t(plot)])); }

// The pointer ends with the analysis. Fetch it anew instead of keeping it over a switch of
// "Jitter:JitterOn".
TJ_Obj* JitterObject() { return JitterState().Obj.get(); }

// Refers to the live list: entries move when parameters are switched, and results change at each
// refresh.
const std::vector<TParameterOfJtrMeas>& JitterParameterList() { return JitterState().List; }

// Ignores a plot number out of range and a graph already open, so callers need not check first.
// The main window is the parent and so owns the new window.
void OpenJitterGraph(int plot)
{
    TJitterState& s = JitterState();
    if (plot < 0 || plot >= kJtrPlots || s.Graphs[size_t(plot)]) return;
    auto* w = new TJitterGraphFrm(MainWindowWidget());
    w->SetParams(JitterPlotName(TJtrPlots(plot)), plot, plot == jpDDJvsBit);
    s.Graphs[size_t(plot)] = w;
    // Shown before it is placed, because PlaceJitterGraphWindow works on a shown window. The other
    // open graphs are passed along so that it can keep clear of them.
    w->show();
    QList<QWidget*> others;
    for (const QPointer<TJitterGraphFrm>& g : s.Graphs)
        if (g && g != w) others << g.data();
    PlaceJitterGraphWindow(w, others);
}

TJitterGraphFrm* JitterGraphWindow(int plot)
{
    return plot >= 0 && plot < kJtrPlots ? JitterState().Graphs[size_t(plot)].data() : nullptr;
}

// With no analysis it returns at once, so the last results stay in the list and on the graphs
// after switching off.
void RefreshJitterResults()
{
    TJitterState& s = JitterState();
    if (!s.Obj) return;
    for (TParameterOfJtrMeas& e : s.List) s.Obj->GetJtrMeasurements(e.Param, e.Result, e.Unit);
    // Closed graphs have a null slot and are skipped. The -1 means that no click position belongs
    // to this redraw.
    for (int p = 0; p < kJtrPlots; ++p)
        if (TJitterGraphFrm* w = s.Graphs[size_t(p)]) BuildJitterGraph(*s.Obj, w, p, 0, -1);
    RefreshJitterPage();
}

void HandleJitterGraphRequest(int plot, int action, int x)
{
    TJitterState& s = JitterState();
    if (plot < 0 || plot >= kJtrPlots) return;
    // Hiding goes through the command instead of closing the window here, so the setting and the
    // window stay in step: plot 6 turns 0x41 into 0x01, and JPlotsAfter then retires the window. A
    // bit already cleared is left alone.
    if (action == 0) {
        if (s.JPlots && (s.JPlots->GetValueForProgram() & (uint64_t(1) << plot)))
            s.JPlots->ChangeValueFromProgram(s.JPlots->GetValueForProgram() & ~(uint64_t(1) << plot));
        return;
    }
    // The request was posted earlier, so the analysis or the window may be gone by now; both are
    // looked up again.
    if (!s.Obj) return;
    if (TJitterGraphFrm* w = s.Graphs[size_t(plot)]) BuildJitterGraph(*s.Obj, w, plot, action, x);
}

// Empty while no analysis exists, just as JitterProgress gives 0, so the page can call both at any
// time.
QString JitterProgressText()
{
    const TJ_Obj* o = JitterState().Obj.get();
    return o ? o->ProgressText() : QString();
}

int JitterProgress()
{
    const TJ_Obj* o = JitterState().Obj.get();
    return o ? o->Progress() : 0;
}
