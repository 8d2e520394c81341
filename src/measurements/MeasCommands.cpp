/*
 * Registers the "Meas:" commands, global and per source, and carries their changes to the
 * measurement. A changed handler runs its action, which adjusts the limits of neighbouring
 * editors, copies the values into the settings cache (MeasSettings, MeasDefs) and marks levels,
 * thresholds or margins as changed, or rebuilds the result page and forces a measurement. In the
 * other direction, measuring code moves the editors through the SetMeas...FromProgram functions.
 * Both share one TState with the handlers, their owners and the flags that stop conversions from
 * echoing. RegisterMeasHandlers must run before handlers exist; until then those setters write to
 * the cache directly.
 */
#include "measurements/MeasCommands.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "acquisition/AcqTopTexts.h"
#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/WindowServices.h"
#include "measurements/LimitTest.h"
#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasAnnotations.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasStatistics.h"
#include "measurements/MeasTrend.h"
#include "measurements/MeasSettings.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "waveforms/MathSettings.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

THook<void(bool, bool)> ShowMeasPageHook{"ShowMeasPage"};
THook<void()> RegisterMeasSideMenuPageHook{"RegisterMeasSideMenuPage"};

namespace {

// The position of an item is its source number: Ch1 is 0, F1 is 4, M1 is 8 and XY is 12. The bits
// of kNotMeasurable count the same positions, so a change of order here has to be made there too.
const char* const kSourceItems = "Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\"";
// Items 12 and above (XY, DB, Hist, Constant, "Don't Care") are not measurable.
constexpr uint64_t kNotMeasurable = (uint64_t(1) << 12) | (uint64_t(1) << 13) | (uint64_t(1) << 14) |
                                    (uint64_t(1) << 15) | (uint64_t(1) << 16);

// Handlers of one source, null until RegisterSource fills them. QThr and PThr are indexed by
// TPorog (upper, middle, lower) and Check by parameter group. The FFT and peak members, like the
// two FFT check groups, stay null for sources 0 to 3.
struct TSourceHandlers {
    TRadioSwApplHandler* Method = nullptr;
    TIntEditApplHandler* Base = nullptr;
    TIntEditApplHandler* Top = nullptr;
    TRadioSwApplHandler* Thresh = nullptr;
    TRadioSwApplHandler* Unit = nullptr;
    TIntEditApplHandler* QThr[3] = {};
    TDoubleEditApplHandler* PThr[3] = {};
    TRadioSwApplHandler* MargMode = nullptr;
    TIntEditApplHandler* LeftSlope = nullptr;
    TIntEditApplHandler* RightSlope = nullptr;
    TRadioSwApplHandler* LeftTresh = nullptr;
    TRadioSwApplHandler* RightTresh = nullptr;
    TIntEditApplHandler* LeftMarker = nullptr;
    TIntEditApplHandler* RightMarker = nullptr;
    TRadioSwApplHandler* FFTMethod = nullptr;
    TIntEditApplHandler* FFTLeft = nullptr;
    TIntEditApplHandler* FFTRight = nullptr;
    TDoubleEditApplHandler* PeakLevel = nullptr;
    TIntEditApplHandler* PeakLeft = nullptr;
    TIntEditApplHandler* PeakRight = nullptr;
    TCheckSwApplHandler* Check[kParamGroupCount] = {};
    TSourceApplHandler* Source2 = nullptr;
};

// Handlers that exist once for the whole measurement. They are null before registration, which
// ReadGlobals, SetDisabledOf and the getters allow for.
struct TGlobalHandlers {
    TRadioSwApplHandler* Display = nullptr;
    TRadioSwApplHandler* SortResult = nullptr;
    TRadioSwApplHandler* ActivePage = nullptr;
    TRadioSwApplHandler* AreaSize = nullptr;
    TSourceApplHandler* DisplSrc = nullptr;
    TRadioSwApplHandler* Mode = nullptr;
    TSideCommandAppleHandler* ClrStatistics = nullptr;
    TSideCommandAppleHandler* SingleMeas = nullptr;
    TOnOffAppleHandler* View = nullptr;
    TSideCommandAppleHandler* ClearAll = nullptr;
    TRadioSwApplHandler* FMeterParam = nullptr;
    TRadioSwApplHandler* StatMode = nullptr;
    TIntEditApplHandler* Window = nullptr;
    TIntEditApplHandler* Weight = nullptr;
    TTextStringAppleHandler* History = nullptr;
};

// Everything the commands share. It is replaced as a whole at registration and at the end, so
// handler pointers, ownership and flags are dropped together.
struct TState {
    bool Registered = false;
    TGlobalHandlers G;
    TSourceHandlers Src[kMeasSourceCount];
    // The sources of the handlers registered here, by a hash of their
    // address, found in place (the next slots after it when taken): the
    // after-change actions of the level editors ask for their source many
    // times in each measurement, and a table that lets one handler push
    // another out sent a third of them to a slower search. Kept at most
    // three quarters full; a handler beyond that goes to Overflow.
    struct TOwned {
        // Null marks a free slot. Slots are not freed one by one, because a hole would cut the
        // search path to handlers stored behind it.
        const TAppleHandler* H = nullptr;
        int Ch = 0;
    };
    static constexpr int kOwnedBits = 10;
    static constexpr int kOwnedSlots = 1 << kOwnedBits;
    TOwned Owned[kOwnedSlots];
    int OwnedCount = 0;
    std::unordered_map<const TAppleHandler*, int> Overflow;
    static int OwnedSlot(const TAppleHandler* h)
    {
        // The multiplication spreads the address bits, and the shift by 54 keeps the top 10 of 64,
        // which gives an index from 0 to 1023.
        return int((uint64_t(reinterpret_cast<uintptr_t>(h)) * 0x9E3779B97F4A7C15ull) >> (64 - kOwnedBits));
    }
    // The slot of h, or the empty slot where it would go.
    TOwned& SlotOf(const TAppleHandler* h)
    {
        // The search wraps from slot 1023 to 0. It ends because Own fills at most 768 of the 1024
        // slots, so an empty one is met at the latest after those.
        int i = OwnedSlot(h);
        while (Owned[i].H && Owned[i].H != h) i = (i + 1) & (kOwnedSlots - 1);
        return Owned[i];
    }
    void Own(const TAppleHandler* h, int Ch)
    {
        TOwned& slot = SlotOf(h);
        // A handler already in the table just gets its new source, however full the table is. A
        // new one is taken while fewer than 768 slots are used, and otherwise goes to Overflow.
        if (slot.H || OwnedCount < kOwnedSlots * 3 / 4) {
            OwnedCount += slot.H ? 0 : 1;
            slot = {h, Ch};
        } else {
            Overflow[h] = Ch;
        }
    }
    bool Converting = false;       // a threshold editor converts into the other one
    bool Refreshing = false;       // RefreshMeasHandlers runs
    // The threshold unit last handled by UnitChanged, by which it tells a real change from a
    // repeated call.
    int PreviousUnit[kMeasSourceCount] = {};
    // Whether the source was a spectrum when its commands were last enabled;
    // UpdateMeasSpectrumEnablingIfChanged compares against it.
    bool WasSpectrum[kMeasSourceCount] = {};
};

TState& MeasState()
{
    static TState s;
    return s;
}

int SourceOf(const TAppleHandler* h)
{
    TState& st = MeasState();
    // Looks in three places: the hash table, then Overflow, and last the general lookup, which
    // also serves handlers not registered here and a null handler.
    if (h) {
        if (const TState::TOwned& slot = st.SlotOf(h); slot.H) return slot.Ch;
        if (!st.Overflow.empty())
            if (const auto it = st.Overflow.find(h); it != st.Overflow.end()) return it->second;
    }
    return ChannelOrMathIndexOfHandler(h);
}

TSourceHandlers& HandlersOfSource(int Ch)
{
    // Checked before the array is indexed, as source numbers also come from outside, and
    // kMeasAllSources is not a valid index here.
    if (Ch < 0 || Ch >= kMeasSourceCount) throw ERangeError(QStringLiteral("Measured source %1 out of range").arg(Ch));
    return MeasState().Src[Ch];
}

bool FromProgramOrControl(const TAppleHandler* h)
{
    // Together with FromControlOrRemote this decides which origins of a change have further
    // effects. Changes replayed from a setup or by undo (wcvFromSetupUndoA) pass neither test.
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    return who == wcvFromProgramA || who == wcvFromSwitcherA;
}
bool FromControlOrRemote(const TAppleHandler* h)
{
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    return who == wcvFromSwitcherA || who == wcvFromGPIBA;
}
// The per-instrument initialization is running (the start phase is set for
// it, but no setup is being replayed).
bool InInstrumentInit() { return MeasState().Refreshing || (ForceChangeActions && !IsUnitStartPhase()); }

void SetDisabledOf(TAppleHandler* h, bool disabled)
{
    // Null is accepted, since the global handlers do not exist before registration.
    if (h) h->SetDisabled(disabled);
}

// ---- the settings cache follows the handlers ------------------------------------------------

void ReadGlobals()
{
    // A handler that is missing leaves its setting as it was, so values stored before registration
    // survive.
    const TGlobalHandlers& g = MeasState().G;
    TMeasSettings& s = MeasSettings();
    if (g.Display) s.Display = TMeasDisplayMode(g.Display->GetValueForProgram());
    if (g.Mode) s.Mode = TMeasMode(g.Mode->GetValueForProgram());
    if (g.DisplSrc) s.DisplSrc = g.DisplSrc->GetValueForProgram();
    if (g.View) s.View = g.View->GetValueForProgram();
    if (g.StatMode) s.StatMode = g.StatMode->GetValueForProgram();
    if (g.Window) s.Window = g.Window->GetValueForProgram();
    if (g.Weight) s.Weight = g.Weight->GetValueForProgram();
    if (g.SortResult) s.SortResult = g.SortResult->GetValueForProgram();
    if (g.FMeterParam) s.FMeterParam = g.FMeterParam->GetValueForProgram();
    if (g.History) s.History = g.History->GetValueForProgram();
    // The source list also offers items that are no measured source; such a number falls back to
    // source 0, because DisplSrc serves as an index.
    if (s.DisplSrc < 0 || s.DisplSrc >= kMeasSourceCount) s.DisplSrc = 0;
}

void ReadSource(int Ch)
{
    const TSourceHandlers& h = HandlersOfSource(Ch);
    // Method stands for the whole set: RegisterSource creates it together with the other editors,
    // which are then read without a test of their own.
    if (!h.Method) return;
    TMeasSourceDefs& d = MeasDefs(Ch);
    d.Method = TMeasMethod(h.Method->GetValueForProgram());
    d.Base = h.Base->GetValueForProgram();
    d.Top = h.Top->GetValueForProgram();
    d.Thresh = TMeasThresh(h.Thresh->GetValueForProgram());
    d.Unit = TMeasThreshUnit(h.Unit->GetValueForProgram());
    for (int i = 0; i < 3; ++i) {
        d.QuantThresh[i] = h.QThr[i]->GetValueForProgram();
        d.PercThresh[i] = h.PThr[i]->GetValueForProgram();
    }
    d.MargMode = TMeasMargMode(h.MargMode->GetValueForProgram());
    d.LeftSlope = h.LeftSlope->GetValueForProgram();
    d.RightSlope = h.RightSlope->GetValueForProgram();
    d.LeftTresh = TPorog(h.LeftTresh->GetValueForProgram());
    d.RightTresh = TPorog(h.RightTresh->GetValueForProgram());
    d.LeftMarker = h.LeftMarker->GetValueForProgram();
    d.RightMarker = h.RightMarker->GetValueForProgram();
    d.Source2 = h.Source2->GetValueForProgram();
    // Sources 0 to 3 have no FFT editors, so their FFT settings stay untouched.
    if (h.FFTMethod) {
        d.FFTMethod = h.FFTMethod->GetValueForProgram();
        d.FFTLeft = h.FFTLeft->GetValueForProgram();
        d.FFTRight = h.FFTRight->GetValueForProgram();
        d.PeakLevel = h.PeakLevel->GetValueForProgram();
        d.PeakLeft = h.PeakLeft->GetValueForProgram();
        d.PeakRight = h.PeakRight->GetValueForProgram();
    }
}

// ---- the definition layer is redrawn once the nesting is back at 0 ------------------------

struct TNesting {
    // Holds back drawing while an action moves other editors, whose own actions would otherwise
    // draw half-finished states. The destructor lowers the count again also when an exception
    // leaves the block.
    TNesting() { IncMeasDefinitionNesting(); }
    ~TNesting() { DecMeasDefinitionNesting(); }
};

void Redraw(int Ch)
{
    // Callers close their TNesting block first. In a nested action the count is still above 0, and
    // the drawing is left to the outermost one.
    if (MeasDefinitionNesting() == 0) ShowMeasDefinitions(Ch);
}

// ---- editor texts: the quanta in the source's units ---------------------------------------------

QString VoltsText(int Ch, double q)
{
    const TSignalObj& s = SignalObj(Ch);
    return FormatValueWithEngPrefix(ammBoth, 3, false, s.GetVoltOf_Y_MarkerZoom(q)) + s.OsnEdinicaYZoom();
}

// LevelToStr and LevelFromVolts are a pair: the editor holds quanta, shows them in the source's
// units and turns a typed value back into quanta.
QString LevelToStr(double V, TAppleHandler* h) { return VoltsText(SourceOf(h), V); }
void LevelFromVolts(double& V, TAppleHandler* h) { V = SignalObj(SourceOf(h)).Get_Y_MarkerOfVoltZoom(V); }

QString ThresholdToStr(double V, TAppleHandler* h)
{
    const int Ch = SourceOf(h);
    // Volt uses the scale of the source; the other units, Percent included, show divisions. Eight
    // divisions span 1024 quanta with 0 at quantum 512, so 640 reads as (640 - 512) / 1024 * 8 = 1
    // div.
    if (MeasDefs(Ch).Unit == mtuVolt) return VoltsText(Ch, V);
    return FormatValueWithEngPrefix(ammBoth, 3, false, (V - 512) / 1024 * 8) + GetS(QStringLiteral("div"));
}
void ThresholdFromUnits(double& V, TAppleHandler* h)
{
    const int Ch = SourceOf(h);
    // The inverse of ThresholdToStr: a typed 1 div gives 1 / 8 * 1024 + 512 = 640 quanta.
    if (MeasDefs(Ch).Unit == mtuVolt)
        V = SignalObj(Ch).Get_Y_MarkerOfVoltZoom(V);
    else
        V = V / 8 * 1024 + 512;
}

// Marker and FFT margin editors hold horizontal quanta and show the auxiliary time scale of the
// source; TimeFromUnits converts typed values back.
QString TimeToStr(double V, TAppleHandler* h)
{
    const TSignalObj& s = SignalObj(SourceOf(h));
    return FormatValueWithEngPrefix(ammBoth, 5, false, s.GetAuxTimeOf_X_Quantum(V)) + s.Dimens_X_Auxiliary();
}
void TimeFromUnits(double& V, TAppleHandler* h) { V = SignalObj(SourceOf(h)).Get_X_QuantumOf_AuxTime(V); }

QString SlopeToStr(double V, TAppleHandler*) { return EdgeNumberText(NearestIntClamped(V)); }

// ---- enabled states ------------------------------------------------------------------------

void MethodChanged(TAppleHandler* h);
void ThreshChanged(TAppleHandler* h);
void MargModeChanged(TAppleHandler* h);
void FFTMethodChanged(TAppleHandler* h);
void UnitChanged(TAppleHandler* h);

void UpdateSourceEnabling(int Ch)
{
    TSourceHandlers& h = HandlersOfSource(Ch);
    if (!h.Method) return;
    // False for a spectrum, a source that is not enabled, or measuring switched off. The time
    // commands and the spectrum commands below are therefore not live together.
    const bool time = IsMeasSourceTimeEnabled(Ch);
    h.Method->SetDisabled(!time);
    // The after-change actions are called directly, because the editors depending on Method,
    // Thresh and MargMode get their enabled state there. They also reread the cache and mark the
    // levels, thresholds and margins as changed.
    MethodChanged(h.Method);
    h.Thresh->SetDisabled(!time);
    ThreshChanged(h.Thresh);
    h.MargMode->SetDisabled(!time);
    MargModeChanged(h.MargMode);
    for (int g : {tpgXParams, tpgYParams, tpgDualSignDelay, tpgDualSignPhase, tpgDualSignGain})
        h.Check[g]->SetDisabled(!time);
    h.Source2->SetDisabled(!time);
    if (h.FFTMethod) {
        const bool spectrum = IsMeasSourceSpectrumEnabled(Ch);
        h.FFTMethod->SetDisabled(!spectrum);
        FFTMethodChanged(h.FFTMethod);
        h.Check[tpgFFTFreq]->SetDisabled(!spectrum);
        h.Check[tpgFFTMagn]->SetDisabled(!spectrum);
    }
    // Remembered last, so that the cheap comparison in UpdateMeasSpectrumEnablingIfChanged refers
    // to the state just applied.
    MeasState().WasSpectrum[Ch] = IsModulusSignal(Ch);
}

// ---- editor limits kept consistent ----------------------------------------------------------------

void KeepBaseBelowTop(int Ch)
{
    TSourceHandlers& h = HandlersOfSource(Ch);
    // Keeps 10 quanta between the two. With Top at 768, Base may go up to 758; with Base at 256,
    // Top may go down to 266. The second line reads Base after its new limit took effect, so it
    // works with the place Base has then.
    h.Base->ChangeConditions(TChangedConditions{.Max = h.Top->GetValueForProgram() - 10});
    h.Top->ChangeConditions(TChangedConditions{.Min = h.Base->GetValueForProgram() + 10});
}

// The bounds a threshold editor set by the program or a replay is held to:
// the registered bounds narrowed by the spacing, so that the neighbours it
// moves aside stay within theirs (upper, middle, lower).
constexpr int kQuantumLow[3] = {3 + 8, 3 + 4, 3}, kQuantumHigh[3] = {1022, 1022 - 4, 1022 - 8};
// The upper percent threshold stops at -98 so that the middle one still fits at -99 and the lower
// one at -100, the lowest registered value.
constexpr double kPercentLow[3] = {-100 + 2, -100 + 1, -100}, kPercentHigh[3] = {200, 200 - 1, 200 - 2};
// The same for Base and Top (10 quanta apart).
constexpr int kBaseHigh = 1023 - 10, kTopLow = 1 + 10;

// The limits that keep three threshold editors (upper, middle, lower) at
// least `gap` apart. The editors next to the one that changed get theirs
// first: a program change or a replay may pass the limits the neighbours set,
// and then the changed one stays and the neighbours move aside; its own
// limits follow from where they are then. -1: none changed.
template <class TEditor, class TValue>
void KeepThresholdsApart(TEditor* const (&e)[3], double gap, TValue value, int changed)
{
    // Four limits, named by the editor they are set on and the side they bound. Each reads its
    // neighbour's value when it is called, so the order of the calls decides who gives way.
    auto middleMax = [&] { e[prgMiddle]->ChangeConditions(TChangedConditions{.Max = value(e[prgUpper]) - gap}); };
    auto upperMin = [&] { e[prgUpper]->ChangeConditions(TChangedConditions{.Min = value(e[prgMiddle]) + gap}); };
    auto lowerMax = [&] { e[prgLower]->ChangeConditions(TChangedConditions{.Max = value(e[prgMiddle]) - gap}); };
    auto middleMin = [&] { e[prgMiddle]->ChangeConditions(TChangedConditions{.Min = value(e[prgLower]) + gap}); };
    // Example with quanta 683, 512, 341 and gap 4, where the upper is set to 500: middleMax moves
    // the middle to 496, lowerMax allows the lower up to 492 and leaves it at 341, upperMin
    // becomes 500 and so accepts the new value, and middleMin becomes 345. With upperMin first,
    // the old middle would have pushed the upper back to 516.
    switch (changed) {
    case prgUpper: middleMax(); lowerMax(); upperMin(); middleMin(); break;
    case prgMiddle: upperMin(); lowerMax(); middleMax(); middleMin(); break;
    case prgLower: middleMin(); upperMin(); middleMax(); lowerMax(); break;
    default: middleMax(); upperMin(); lowerMax(); middleMin(); break;
    }
}

void KeepQuantumThresholdsApart(int Ch, int changed)
{
    // Quantum thresholds stay at least 4 quanta apart.
    KeepThresholdsApart(HandlersOfSource(Ch).QThr, 4, [](const TIntEditApplHandler* e) { return e->GetValueForProgram(); },
                        changed);
}

// The percent thresholds are kept apart by their rounded values.
void KeepPercentThresholdsApart(int Ch, int changed)
{
    // A gap of 1 percent, counted from rounded values: a middle threshold of 50.4 counts as 50, so
    // the lower may reach 49 and the upper may come down to 51.
    KeepThresholdsApart(HandlersOfSource(Ch).PThr, 1,
                        [](const TDoubleEditApplHandler* e) { return std::nearbyint(e->GetValueForProgram()); },
                        changed);
}

void KeepSlopesOrdered(int Ch)
{
    // The right edge number stays at least 1 above the left one, so the window between them cannot
    // be empty or reversed.
    TSourceHandlers& h = HandlersOfSource(Ch);
    h.LeftSlope->ChangeConditions(TChangedConditions{.Max = h.RightSlope->GetValueForProgram() - 1});
    h.RightSlope->ChangeConditions(TChangedConditions{.Min = h.LeftSlope->GetValueForProgram() + 1});
}

void KeepMarkersOrdered(int Ch)
{
    // The markers stay at least one horizontal quantum apart, the left one being the smaller. The
    // left limit is set first, so where they collide the left marker gives way.
    TSourceHandlers& h = HandlersOfSource(Ch);
    h.LeftMarker->ChangeConditions(TChangedConditions{.Max = h.RightMarker->GetValueForProgram() - 1});
    h.RightMarker->ChangeConditions(TChangedConditions{.Min = h.LeftMarker->GetValueForProgram() + 1});
}

// ---- after-change actions of the per-source commands ----------------------------------------------

void MethodChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    // The cache has to be read first, because the test below takes the method from MeasDefs and
    // not from the handler.
    ReadSource(Ch);
    TSourceHandlers& h = HandlersOfSource(Ch);
    // Base and Top can be edited by hand only with the method Marker; with the other methods they
    // show what the measurement found.
    const bool manual = IsMeasSourceTimeEnabled(Ch) && MeasDefs(Ch).Method == mmeMarker;
    h.Base->SetDisabled(!manual);
    h.Top->SetDisabled(!manual);
    DefineParams().SetTopBottomChanged(Ch, true);
}

void BaseTopChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    {
        // The block ends before Redraw, so that the nesting count is back where it was when the
        // layer is drawn.
        TNesting nest;
        KeepBaseBelowTop(Ch);
        ReadSource(Ch);
        // Keeps the level in volts as well as in quanta. The calls from RefreshMeasHandlers pass
        // through InInstrumentInit, whoever last changed the editor.
        if (FromProgramOrControl(hnd) || InInstrumentInit()) {
            const TSourceHandlers& h = HandlersOfSource(Ch);
            const bool top = hnd == h.Top;
            const int q = top ? h.Top->GetValueForProgram() : h.Base->GetValueForProgram();
            DefineParams().SetCountedBaseTopGlobV(Ch, top ? mtbTop : mtbBase, SignalObj(Ch).GetVoltOf_Y_MarkerZoom(q));
        }
        // The quantum editors follow the levels; they do not convert back.
        const bool was = MeasState().Converting;
        // The former value is put back instead of false, since this action can itself run inside a
        // conversion that must stay marked.
        MeasState().Converting = true;
        ThresholdsFromPercents(Ch);
        MeasState().Converting = was;
        // Read a second time because the threshold editors have moved since the first.
        ReadSource(Ch);
    }
    Redraw(Ch);
}

void ThreshChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    ReadSource(Ch);
    TSourceHandlers& h = HandlersOfSource(Ch);
    const TMeasThresh t = MeasDefs(Ch).Thresh;
    // For 10-90 and 20-80 the thresholds are fixed: the percent editors are set to the preset and
    // the levels are then derived from them. Custom leaves the editors as they are.
    if (t != mthCustom) {
        {
            TNesting nest;
            const bool was = MeasState().Converting;
            // While this is set, the actions of the percent editors keep spacing and cache in
            // order but convert nothing. The levels are applied below, once all three percents are
            // final.
            MeasState().Converting = true;
            const double up = t == mth10_90 ? 90 : 80, low = t == mth10_90 ? 10 : 20;
            // Open the limits first so that no editor is held by its neighbour.
            for (int i = 0; i < 3; ++i) {
                h.PThr[i]->ChangeConditions(TChangedConditions{.Min = -100});
                h.PThr[i]->ChangeConditions(TChangedConditions{.Max = 200});
            }
            // The temporary minimums 60 and 40 lie below the presets of the upper (90 or 80) and
            // middle (50) editor and hold neither back.
            h.PThr[prgUpper]->ChangeConditions(TChangedConditions{.Min = 60});
            h.PThr[prgUpper]->ChangeValueFromProgram(up);
            h.PThr[prgMiddle]->ChangeConditions(TChangedConditions{.Min = 40});
            h.PThr[prgMiddle]->ChangeValueFromProgram(50);
            h.PThr[prgLower]->ChangeValueFromProgram(low);
            // Replaces the temporary limits by the spacing. For 10-90 the upper minimum becomes
            // 51, the middle range 11 to 89 and the lower maximum 49.
            KeepPercentThresholdsApart(Ch, -1);
            ReadSource(Ch);
            for (int i = 0; i < 3; ++i) ApplyCustomThreshold(Ch, TPorog(i), true, false);
            MeasState().Converting = was;
        }
        ReadSource(Ch);
        Redraw(Ch);
    }
    // The unit can be chosen only for custom thresholds. UnitChanged then derives from it which
    // threshold editors are live, so it has to run for the presets too.
    h.Unit->SetDisabled(t != mthCustom);
    UnitChanged(h.Unit);
}

void UnitChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    ReadSource(Ch);
    TSourceHandlers& h = HandlersOfSource(Ch);
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const bool time = IsMeasSourceTimeEnabled(Ch);
    const bool custom = d.Thresh == mthCustom;
    for (int i = 0; i < 3; ++i) {
        // One of the two views is live at a time: the percent editors with Percent, the quantum
        // editors with Volt and Division, and neither unless the thresholds are custom.
        h.QThr[i]->SetDisabled(!(time && custom && d.Unit != mtuPercent));
        h.PThr[i]->SetDisabled(!(time && custom && d.Unit == mtuPercent));
        // The text of a quantum editor depends on the unit, so it is renewed even if the quantum
        // stays the same.
        h.QThr[i]->UpdateAllSwitchers();
    }
    const int previous = MeasState().PreviousUnit[Ch];
    if (previous != d.Unit) {
        const bool was = MeasState().Converting;
        MeasState().Converting = true;
        // When Percent is left, the quantum editors take over the current levels; when it is
        // chosen, the percent editors do. Going between Volt and Division changes the texts alone.
        if (previous == mtuPercent) SetThresholdEditorsFromLevels(Ch);
        if (d.Unit == mtuPercent) SetPercentEditorsFromLevels(Ch);
        MeasState().Converting = was;
        ReadSource(Ch);
    }
    MeasState().PreviousUnit[Ch] = d.Unit;
    DefineParams().SetThresholdsChanged(Ch, true);
}

TPorog ThresholdOfPath(int Ch, const TAppleHandler* hnd)
{
    // The editors of the source are known by their place (the levels move
    // them at every measurement); another one by its path.
    const TSourceHandlers& h = HandlersOfSource(Ch);
    for (int i = 0; i < 3; ++i)
        if (hnd == h.QThr[i] || hnd == h.PThr[i]) return TPorog(i);
    // "UpThresh" and "UpThPerc" both contain their side followed by one of the two words, which is
    // enough to tell the threshold. A path that fits nothing raises the assertion.
    const QString path = UpperAscii(hnd->Command());
    for (const char* word : {"THRESH", "THPERC"}) {
        if (path.contains(QLatin1String("UP") + QLatin1String(word))) return prgUpper;
        if (path.contains(QLatin1String("MID") + QLatin1String(word))) return prgMiddle;
        if (path.contains(QLatin1String("LOW") + QLatin1String(word))) return prgLower;
    }
    KASSERT_FAIL(QStringLiteral("Assertion failure"));
}

void ThresholdChanged(TAppleHandler* hnd, bool percent)
{
    const int Ch = SourceOf(hnd);
    const TPorog index = ThresholdOfPath(Ch, hnd);
    {
        // Neighbours moved aside by the spacing run this same action inside the block, and their
        // redraw waits for the one at the end.
        TNesting nest;
        if (percent)
            KeepPercentThresholdsApart(Ch, index);
        else
            KeepQuantumThresholdsApart(Ch, index);
        ReadSource(Ch);
        // A replay sets both editors of a threshold, each to its own value:
        // neither is converted into the other.
        if (InInstrumentInit() || hnd->GetWhoChangedVariableWithoutAssert() == wcvFromSetupUndoA) {
            ApplyCustomThreshold(Ch, index, percent, true);
        } else if (!MeasState().Converting) {
            // Converting writes the other view of the threshold, whose own action comes back here.
            // The flag stops it from converting in return, and TEnd clears it even if the
            // conversion throws. When the flag was already set, only spacing and cache are
            // updated.
            MeasState().Converting = true;
            struct TEnd {
                ~TEnd() { MeasState().Converting = false; }
            } end;
            ApplyCustomThreshold(Ch, index, percent, false);
        }
        ReadSource(Ch);
    }
    Redraw(Ch);
}

void QuantumThresholdChanged(TAppleHandler* hnd) { ThresholdChanged(hnd, false); }
void PercentThresholdChanged(TAppleHandler* hnd) { ThresholdChanged(hnd, true); }

void MargModeChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    ReadSource(Ch);
    const TWhoChangedVariable who = hnd->GetWhoChangedVariableWithoutAssert();
    const bool slope = MeasDefs(Ch).MargMode == mmmSlope;
    // Choosing Slope fits the edge numbers to the present margins. A replayed setup brings its own
    // edge numbers, and during forced actions the stored ones have to stay, so neither is
    // synchronized.
    if ((who == wcvFromProgramA || who == wcvFromSwitcherA || who == wcvFromGPIBA) && slope && !ForceChangeActions) {
        SyncSlopesToMargins(Ch);
        // The synchronization may have moved the slope editors, so the cache is read again.
        ReadSource(Ch);
    }
    DefineParams().SetMarginsChanged(Ch, true);
    TSourceHandlers& h = HandlersOfSource(Ch);
    const bool time = IsMeasSourceTimeEnabled(Ch);
    // The casts give the list one element type. Edge numbers and their thresholds are live in
    // Slope mode, the two markers in Marker mode.
    for (TAppleHandler* x : {static_cast<TAppleHandler*>(h.LeftSlope), static_cast<TAppleHandler*>(h.RightSlope),
                             static_cast<TAppleHandler*>(h.LeftTresh), static_cast<TAppleHandler*>(h.RightTresh)})
        x->SetDisabled(!(time && slope));
    h.LeftMarker->SetDisabled(!(time && !slope));
    h.RightMarker->SetDisabled(!(time && !slope));
}

bool LeftSideOfPath(const TAppleHandler* hnd)
{
    const QString path = UpperAscii(hnd->Command());
    // The words are spelled as in the command paths, "TRESH" included; the path is compared in
    // upper case. A path naming neither side raises the assertion.
    for (const char* word : {"SLOPE", "TRESH", "MARKER"}) {
        if (path.contains(QLatin1String("LEFT") + QLatin1String(word))) return true;
        if (path.contains(QLatin1String("RIGHT") + QLatin1String(word))) return false;
    }
    KASSERT_FAIL(QStringLiteral("Assertion failure"));
}

void SlopeChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    // The answer is not used: the call checks that the handler belongs to a left or right editor
    // and raises the assertion if not.
    LeftSideOfPath(hnd);
    // Replayed edge numbers are taken over as they are, without limits being set between them.
    if (FromProgramOrControl(hnd)) {
        KeepSlopesOrdered(Ch);
        DefineParams().SetMarginsChanged(Ch, true);
    }
    ReadSource(Ch);
}

void MarkerChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    {
        TNesting nest;
        KeepMarkersOrdered(Ch);
        ReadSource(Ch);
        // The margins are marked as changed for a change by the program or a control and during
        // initialization; the cache has been updated in either case.
        if (FromProgramOrControl(hnd) || InInstrumentInit()) DefineParams().SetMarginsChanged(Ch, true);
    }
    Redraw(Ch);
}

void LeftRightTreshChanged(TAppleHandler* hnd) { ReadSource(SourceOf(hnd)); }

void FFTMethodChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    ReadSource(Ch);
    DefineParams().SetMarginsChanged(Ch, true);
    TSourceHandlers& h = HandlersOfSource(Ch);
    const bool spectrum = IsMeasSourceSpectrumEnabled(Ch);
    // 0 is the item Harmonic. It works with the FFTLeft and FFTRight margins, Peak with PeakLevel,
    // while the peak numbers stay live for both as long as the source is a spectrum.
    const bool harmonic = MeasDefs(Ch).FFTMethod == 0;
    h.FFTLeft->SetDisabled(!(spectrum && harmonic));
    h.FFTRight->SetDisabled(!(spectrum && harmonic));
    h.PeakLevel->SetDisabled(!(spectrum && !harmonic));
    h.PeakLeft->SetDisabled(!spectrum);
    h.PeakRight->SetDisabled(!spectrum);
}

void FFTMarginChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    TSourceHandlers& h = HandlersOfSource(Ch);
    // The margins stay at least one quantum apart. Their registered ranges, 0 to 3999 and 1 to
    // 4000, leave room for this at both ends.
    h.FFTLeft->ChangeConditions(TChangedConditions{.Max = h.FFTRight->GetValueForProgram() - 1});
    h.FFTRight->ChangeConditions(TChangedConditions{.Min = h.FFTLeft->GetValueForProgram() + 1});
    ReadSource(Ch);
    DefineParams().SetMarginsChanged(Ch, true);
}

void PeakLeftChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    TSourceHandlers& h = HandlersOfSource(Ch);
    // The right peak number follows the left: with left 5, a right number of 3 has to become at
    // least 6. The left goes up to 40 and the right up to 41, so there is room at the top. The
    // right editor sets no limit on the left in return.
    h.PeakRight->ChangeConditions(TChangedConditions{.Min = h.PeakLeft->GetValueForProgram() + 1});
    ReadSource(Ch);
    DefineParams().SetMarginsChanged(Ch, true);
}

void PeakOtherChanged(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    ReadSource(Ch);
    DefineParams().SetMarginsChanged(Ch, true);
}

void Source2Changed(TAppleHandler* hnd)
{
    const int Ch = SourceOf(hnd);
    ReadSource(Ch);
    // Two-source entries already listed for this source change over to the new second source,
    // which is why the page is rebuilt and a measurement forced.
    MeasList().SetSource2ForDualSignalMeasures(Ch, MeasDefs(Ch).Source2);
    RebuildMeasResultPageHook(true);
    SetForcedMeasurement();
}

// "XParam" rebuilds and re-measures once after all item changes of one command.
void XParamFinished(TAppleHandler*)
{
    FreeUnusedJitterHists();
    RebuildMeasResultPageHook(true);
    SetForcedMeasurement();
}

// ---- after-change actions of the global commands ------------------------------------------------

void ModeChanged(TAppleHandler*)
{
    ReadGlobals();
    const TGlobalHandlers& g = MeasState().G;
    // "Single" makes sense only when measuring is on and waits for the command, so it is disabled
    // otherwise.
    SetDisabledOf(g.SingleMeas, !(IsMeasDisplayOn() && MeasSettings().Mode == mmSingle));
}

// The length editor that belongs to the statistics mode is the live one,
// and only while statistics are displayed.
void EnableStatisticsLength()
{
    const TGlobalHandlers& g = MeasState().G;
    const TMeasSettings& s = MeasSettings();
    const bool statistic = s.Display == mdStatistic;
    SetDisabledOf(g.Window, !(statistic && s.StatMode == smWindow));
    SetDisabledOf(g.Weight, !(statistic && s.StatMode == smWeight));
}

void MeasDisplayChanged(TAppleHandler* hnd)
{
    ReadGlobals();
    const TGlobalHandlers& g = MeasState().G;
    const TMeasDisplayMode mode = MeasSettings().Display;
    const bool off = mode == mdOff;
    const bool statistic = mode == mdStatistic;
    ClearAnnotations();
    // The second argument tells whether a user or a remote command asked for the change.
    // RefreshMeasHandlers passes a null handler, which counts as neither.
    ShowMeasPageHook(!off, hnd && FromControlOrRemote(hnd));
    if (!statistic) ChangePanelOfShownPage(SMMeas, 3, 1);
    // Switching measurements on ends the TDR measurement.
    if (!off) SwitchOffTDRMeasure(6);
    RebuildMeasResultPageHook(true);
    HideMeasDefinitionLayer();
    SetForcedMeasurement();
    if (off) {
        // Switching off discards what has been accumulated, so statistics start afresh when
        // measuring is turned on again.
        ResetStatisticsOfSource(kMeasAllSources);
        FreeUnusedJitterHists();
        // The math functions' measurement lists are empty while measuring is off.
        RefreshTrendMeasLists();
    }
    SetDisabledOf(g.DisplSrc, off);
    if (g.DisplSrc) g.DisplSrc->UpdateAllSwitchers();
    SetDisabledOf(g.View, off);
    SetDisabledOf(g.ClearAll, off);
    SetDisabledOf(g.Mode, off);
    // Follows the change of Mode's own state and decides about the single measurement command,
    // which depends on both the display and the mode.
    ModeChanged(g.Mode);
    SetDisabledOf(g.StatMode, !statistic);
    EnableStatisticsLength();
    MeasStatModesChanged();
    // Whether a source is enabled for measuring depends on the display being on, so the commands
    // of all sources are gone through again.
    UpdateMeasSourceEnabling(kMeasAllSources);
    // The limit test does not go on without the statistics display.
    if (!statistic) SwitchLimitTestOff();
}

void SortChanged(TAppleHandler*)
{
    ReadGlobals();
    // During the start phase the choice reaches the settings, but the list is neither sorted nor
    // shown again.
    if (IsUnitStartPhase()) return;
    MeasList().SetTheSortType(TMeasureSortType(MeasSettings().SortResult));
    RebuildMeasResultPageHook(true);
}

void ActivePageChanged(TAppleHandler* hnd)
{
    const int page = static_cast<TRadioSwApplHandler*>(hnd)->GetValueForProgram();
    // The value is checked against the number of pages before it is cast, and nothing happens
    // while there is no result area.
    if (TMyPageControl* c = ResultAreaPageControl(); c && page >= 0 && page < kMeasAreaPageKinds)
        c->SetActivePage(TMeasAreaPages(page));
}

void AreaSizeChanged(TAppleHandler* hnd)
{
    const int mode = static_cast<TRadioSwApplHandler*>(hnd)->GetValueForProgram();
    if (TMyPageControl* c = ResultAreaPageControl(); c && mode >= smMin && mode <= smAuto) c->SetSizeMode(TSizeMode(mode));
}

// The area's own page and size changes reach the settings.
void AreaPageActivated(TMeasAreaPages Page) { SetMeasAreaActivePage(Page); }
// SetMeasAreaSize and SetMeasAreaActivePage write to the handler only if the value differs. A
// change that began at the handler therefore ends here instead of going round again.
void AreaSizeModeChanged(TSizeMode Mode) { SetMeasAreaSize(Mode); }

void DisplSrcChanged(TAppleHandler*)
{
    ReadGlobals();
    UpdateMeasSourceEnabling(kMeasAllSources);
    HideMeasDefinitionLayer();
}

void ClrStatisticsAction(TAppleHandler*) { ClearMeasStatistics(); }
void SingleMeasAction(TAppleHandler*) { SetForcedMeasurement(); }

void ViewChanged(TAppleHandler*)
{
    ReadGlobals();
    HideMeasDefinitionLayer();
}

void ClearAllAction(TAppleHandler*) { RemoveAllMeasParameters(); }

void FMeterParamChanged(TAppleHandler*)
{
    ReadGlobals();
    // The trigger zone shows frequency or period at once.
    ShowTriggerFrequencyTopText();
}

void StatModesChanged(TAppleHandler*)
{
    ReadGlobals();
    EnableStatisticsLength();
    MeasStatModesChanged();
}

void HistoryChanged(TAppleHandler*)
{
    ReadGlobals();
    // The history matters to the order of the page only when it is sorted by age, so other sort
    // types need no rebuild.
    if (ApplyMeasHistory(MeasSettings().History) && MeasList().TheSortType() == mssByAge)
        RebuildMeasResultPageHook(true);
}

// ---- registration --------------------------------------------------------------------------

QString CheckItems(int group)
{
    // The position of an item equals the parameter number in its group; ParamCheckChanged uses the
    // item number as that parameter number.
    QStringList items;
    for (int n = 0; n < MeasParamCount(group); ++n) items << MeasParamItem(group, n);
    return items.join(QLatin1Char(','));
}

// Enters the handler into the owner table, from which SourceOf answers, and gives it the colour of
// its source. The handler is passed through, so the call can wrap its registration.
template <class T>
T* Own(T* h, int Ch)
{
    MeasState().Own(h, Ch);
    h->SetColorBits(GetSourceColorBits(Ch, false, false));
    return h;
}

void RegisterSource(TRootTreeSpider* r, int Ch)
{
    TSourceHandlers& h = HandlersOfSource(Ch);
    // Common start of the source's command paths, to which each command below adds its own leaf.
    const QString P = QStringLiteral("Meas:") + MeasSourceName(Ch) + QLatin1Char(':');
    const QString div = GetS(QStringLiteral("div"));
    h.Method = Own(r->AddRadioSwCommand(mmeHist, P + QStringLiteral("Method"), QStringLiteral("Hist,MinMax,Marker"),
                                        &MethodChanged), Ch);
    // The base and top levels share their steps, texts and action; each
    // copies them and adds its own.
    const TNumericSetting level{.MegaMicro = ammBoth, .Digits = 3, .CoarseMode = tasmValueAbs, .CoarseStep = 16,
                                .FineMode = tasmValueAbs, .FineStep = 1, .AfterChange = &BaseTopChanged,
                                .ToText = &LevelToStr, .AdjustTyped = &LevelFromVolts};
    // The handler member is a reference, so the loop below stores directly into h.Base and h.Top.
    const struct {
        TIntEditApplHandler*& handler;
        const char* leaf;
        double initial, min, mid, max;
    } levels[] = {
        {h.Base, "Base", 256, 1, 512, 1022},
        {h.Top, "Top", 768, 2, 513, 1023},
    };
    for (const auto& l : levels) {
        TNumericSetting s = level;
        s.Path = P + QLatin1String(l.leaf);
        s.Initial = l.initial;
        s.Min = l.min;
        s.Mid = l.mid;
        s.Max = l.max;
        l.handler = Own(r->AddNumericSetting<TIntEditApplHandler>(s), Ch);
    }
    h.Thresh = Own(r->AddRadioSwCommand(mth10_90, P + QStringLiteral("Thresh"), QStringLiteral("10-90,20-80,Custom"),
                                        &ThreshChanged), Ch);
    h.Unit = Own(r->AddRadioSwCommand(mtuPercent, P + QStringLiteral("Unit"), QStringLiteral("Percent,Volt,Division"),
                                      &UnitChanged), Ch);
    const char* qNames[3] = {"UpThresh", "MidThresh", "LowThresh"};
    // These registered ranges differ by 1 quantum from threshold to threshold, whereas the actions
    // keep 4 between them.
    const int qInit[3] = {683, 512, 341}, qMin[3] = {5, 4, 3}, qMid[3] = {682, 512, 341}, qMax[3] = {1022, 1021, 1020};
    for (int i = 0; i < 3; ++i)
        h.QThr[i] = Own(r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = P + QLatin1String(qNames[i]), .Initial = double(qInit[i]), .Unit = div, .MegaMicro = ammBoth,
                 .Digits = 3, .Min = double(qMin[i]), .Mid = double(qMid[i]), .Max = double(qMax[i]),
                 .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs, .FineStep = 1,
                 .AfterChange = &QuantumThresholdChanged, .ToText = &ThresholdToStr,
                 .AdjustTyped = &ThresholdFromUnits}),
                        Ch);
    // Values set by a replay are held to narrower bounds, 11 to 1022, 7 to 1018 and 3 to 1014, so
    // that neighbours 4 quanta away still fit.
    for (int i = 0; i < 3; ++i) h.QThr[i]->SetReplayBounds(kQuantumLow[i], kQuantumHigh[i]);
    const char* pNames[3] = {"UpThPerc", "MidThPerc", "LowThPerc"};
    const double pInit[3] = {90, 50, 10};
    for (int i = 0; i < 3; ++i)
        h.PThr[i] = Own(r->AddNumericSetting({.Path = P + QLatin1String(pNames[i]), .Initial = pInit[i],
                                              .Unit = QStringLiteral("%"), .Digits = 4, .Min = -100, .Mid = 80,
                                              .Max = 200, .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                              .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.001,
                                              .AfterChange = &PercentThresholdChanged}),
                        Ch);
    for (int i = 0; i < 3; ++i) h.PThr[i]->SetReplayBounds(kPercentLow[i], kPercentHigh[i]);
    h.MargMode = Own(r->AddRadioSwCommand(mmmMarker, P + QStringLiteral("MargMode"), QStringLiteral("Slope,Marker"),
                                          &MargModeChanged), Ch);
    h.LeftSlope = Own(r->AddNumericSetting<TIntEditApplHandler>(
            {.Path = P + QStringLiteral("LeftSlope"), .Initial = 0, .Digits = 3, .Min = 0, .Mid = 9, .Max = 127,
             .CoarseMode = tasmValueAbs, .CoarseStep = 1, .FineMode = tasmValueAbs, .FineStep = 1,
             .AfterChange = &SlopeChanged, .ToText = &SlopeToStr}),
                      Ch);
    h.RightSlope = Own(r->AddNumericSetting<TIntEditApplHandler>(
            {.Path = P + QStringLiteral("RightSlope"), .Initial = 0, .Digits = 3, .Min = 0, .Mid = 9, .Max = 127,
             .CoarseMode = tasmValueAbs, .CoarseStep = 1, .FineMode = tasmValueAbs, .FineStep = 1,
             .AfterChange = &SlopeChanged, .ToText = &SlopeToStr}),
                       Ch);
    h.LeftTresh = Own(r->AddRadioSwHandler(QStringLiteral("Meas:") + MeasSourceName(Ch) + QStringLiteral(":Left Threshold"),
                                           prgMiddle, P + QStringLiteral("LeftTresh"),
                                           QStringLiteral("Upper,Middle,Lower"), &LeftRightTreshChanged), Ch);
    h.RightTresh = Own(r->AddRadioSwHandler(QStringLiteral("Meas:") + MeasSourceName(Ch) + QStringLiteral(":Right Threshold"),
                                            prgMiddle, P + QStringLiteral("RightTresh"),
                                            QStringLiteral("Upper,Middle,Lower"), &LeftRightTreshChanged), Ch);
    // Horizontal quanta run from 0 to 4000. The initial markers stand at both ends, so the whole
    // width is measured at first.
    h.LeftMarker = Own(r->AddNumericSetting<TIntEditApplHandler>(
            {.Path = P + QStringLiteral("LeftMarker"), .Initial = 0, .MegaMicro = ammBoth, .Digits = 5, .Min = 0,
             .Mid = 2000, .Max = 3999, .CoarseMode = tasmValueAbs, .CoarseStep = 80, .FineMode = tasmValueAbs,
             .FineStep = 1, .AfterChange = &MarkerChanged, .ToText = &TimeToStr, .AdjustTyped = &TimeFromUnits}), Ch);
    h.RightMarker = Own(r->AddNumericSetting<TIntEditApplHandler>(
            {.Path = P + QStringLiteral("RightMarker"), .Initial = 4000, .MegaMicro = ammBoth, .Digits = 5, .Min = 1,
             .Mid = 2000, .Max = 4000, .CoarseMode = tasmValueAbs, .CoarseStep = 80, .FineMode = tasmValueAbs,
             .FineStep = 1, .AfterChange = &MarkerChanged, .ToText = &TimeToStr, .AdjustTyped = &TimeFromUnits}), Ch);
    // The four channels get no spectrum commands; the checks for a null FFTMethod elsewhere rely
    // on this.
    if (Ch >= 4) {
        h.FFTMethod = Own(r->AddRadioSwCommand(0, P + QStringLiteral("FFTMethod"), QStringLiteral("Harmonic,Peak"),
                                               &FFTMethodChanged), Ch);
        h.FFTLeft = Own(r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = P + QStringLiteral("FFTLeft"), .Initial = 0, .MegaMicro = ammBoth, .Digits = 5, .Min = 0,
                 .Mid = 2000, .Max = 3999, .CoarseMode = tasmValueAbs, .CoarseStep = 80, .FineMode = tasmValueAbs,
                 .FineStep = 1, .AfterChange = &FFTMarginChanged, .ToText = &TimeToStr,
                 .AdjustTyped = &TimeFromUnits}),
            Ch);
        h.FFTRight = Own(r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = P + QStringLiteral("FFTRight"), .Initial = 4000, .MegaMicro = ammBoth, .Digits = 5, .Min = 1,
                 .Mid = 2001, .Max = 4000, .CoarseMode = tasmValueAbs, .CoarseStep = 80, .FineMode = tasmValueAbs,
                 .FineStep = 1, .AfterChange = &FFTMarginChanged, .ToText = &TimeToStr,
                 .AdjustTyped = &TimeFromUnits}),
            Ch);
        h.PeakLevel = Own(r->AddNumericSetting({.Path = P + QStringLiteral("PeakLevel"), .Initial = -20,
                                                .Unit = QStringLiteral("dB"), .Digits = 4, .Min = -100, .Mid = -20,
                                                .Max = 80, .CoarseMode = tasm6101520, .FineMode = tasmValueAbs,
                                                .FineStep = 0.1, .Atom = 0.01, .AfterChange = &PeakOtherChanged}), Ch);
        h.PeakLeft = Own(r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = P + QStringLiteral("PeakLeft"), .Initial = 1, .Digits = 2, .Min = 1, .Mid = 1, .Max = 40,
                 .CoarseMode = tasmValueAbs, .CoarseStep = 1, .FineMode = tasmValueAbs, .FineStep = 1,
                 .AfterChange = &PeakLeftChanged}), Ch);
        h.PeakRight = Own(r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = P + QStringLiteral("PeakRight"), .Initial = 3, .Digits = 2, .Min = 2, .Mid = 3, .Max = 41,
                 .CoarseMode = tasmValueAbs, .CoarseStep = 1, .FineMode = tasmValueAbs, .FineStep = 1,
                 .AfterChange = &PeakOtherChanged}), Ch);
        h.Check[tpgFFTFreq] = Own(r->AddCheckSwCommand(0, P + QStringLiteral("XFFTPar"), CheckItems(tpgFFTFreq),
                                                       &ParamCheckChanged), Ch);
        h.Check[tpgFFTMagn] = Own(r->AddCheckSwCommand(0, P + QStringLiteral("YFFTPar"), CheckItems(tpgFFTMagn),
                                                       &ParamCheckChanged), Ch);
    }
    h.Check[tpgXParams] = Own(r->AddCheckSwCommand(0, P + QStringLiteral("XParam"), CheckItems(tpgXParams),
                                                   &ParamCheckChanged), Ch);
    // One "XParam" command can change several items. This action runs after the last of them, and
    // ParamCheckChanged leaves the rebuild and the measurement to it.
    h.Check[tpgXParams]->SetAfterFinishChanges(&XParamFinished);
    h.Check[tpgYParams] = Own(r->AddCheckSwCommand(0, P + QStringLiteral("YParam"), CheckItems(tpgYParams),
                                                   &ParamCheckChanged), Ch);
    h.Source2 = Own(r->AddSourceListBoxHandler(1, P + QStringLiteral("Source2"), QLatin1String(kSourceItems),
                                               &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals,
                                               &Source2Changed, kNotMeasurable), Ch);
    h.Check[tpgDualSignDelay] = Own(r->AddCheckSwCommand(0, P + QStringLiteral("DualParDelay"),
                                                         CheckItems(tpgDualSignDelay), &ParamCheckChanged), Ch);
    h.Check[tpgDualSignPhase] = Own(r->AddCheckSwCommand(0, P + QStringLiteral("DualParPhase"),
                                                         CheckItems(tpgDualSignPhase), &ParamCheckChanged), Ch);
    h.Check[tpgDualSignGain] = Own(r->AddCheckSwCommand(0, P + QStringLiteral("DualParGain"),
                                                        CheckItems(tpgDualSignGain), &ParamCheckChanged), Ch);
    // Matches the initial item of Unit, so the first UnitChanged finds no change and converts
    // nothing.
    MeasState().PreviousUnit[Ch] = mtuPercent;
}

// Checks or clears a parameter item in its handler (whose action changes
// the list).
bool CheckItemThroughHandler(int source, int group, int number, bool checked)
{
    // False means that no handler took the change: source or group is out of range, or the group
    // is not registered for this source, as with the FFT groups of sources 0 to 3.
    if (source < 0 || source >= kMeasSourceCount || group < 0 || group >= kParamGroupCount) return false;
    TCheckSwApplHandler* h = MeasState().Src[source].Check[group];
    if (!h) return false;
    h->SetValueOfCheckBoxVarFromProgram(number, checked);
    return true;
}

} // namespace

// ============================================================================

bool IsMeasSourceTimeEnabled(int Ch)
{
    // Shares two conditions with IsMeasSourceSpectrumEnabled and differs in the third, so a source
    // is never enabled for both kinds.
    return SignalSources().GetEnablity(Ch) && !IsMeasOff() && !IsModulusSignal(Ch);
}

bool IsMeasSourceSpectrumEnabled(int Ch)
{
    return SignalSources().GetEnablity(Ch) && !IsMeasOff() && IsModulusSignal(Ch);
}

void UpdateMeasSourceEnabling(int Ch)
{
    // Before registration there are no handlers whose state could be set.
    if (!MeasState().Registered) return;
    if (Ch == kMeasAllSources) {
        for (int s = 0; s < kMeasSourceCount; ++s) UpdateSourceEnabling(s);
    } else {
        UpdateSourceEnabling(Ch);
    }
}

void UpdateMeasSpectrumEnablingIfChanged(int Ch)
{
    if (!MeasState().Registered || Ch < 0 || Ch >= kMeasSourceCount) return;
    // Enabling again resets presets and marks levels as changed, so it is done only when the
    // source turned from a time signal into a spectrum or back.
    if (IsModulusSignal(Ch) != MeasState().WasSpectrum[Ch]) UpdateSourceEnabling(Ch);
}

void RefreshLevelEditorsOfSource(int Ch)
{
    if (!MeasState().Registered || Ch < 0 || Ch >= kMeasSourceCount) return;
    TSourceHandlers& h = HandlersOfSource(Ch);
    // Renews the texts that depend on the scales of the source: the editors keep their quanta, but
    // the volts and times shown change. The percent editors are left out, as their text does not
    // depend on a scale.
    for (TAppleHandler* x : {static_cast<TAppleHandler*>(h.Base), static_cast<TAppleHandler*>(h.Top),
                             static_cast<TAppleHandler*>(h.LeftMarker), static_cast<TAppleHandler*>(h.RightMarker),
                             static_cast<TAppleHandler*>(h.Thresh), static_cast<TAppleHandler*>(h.QThr[0]),
                             static_cast<TAppleHandler*>(h.QThr[1]), static_cast<TAppleHandler*>(h.QThr[2])})
        x->UpdateAllSwitchers();
}

void RegisterMeasHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    TState& st = MeasState();
    // Starts from an empty state, so a second registration keeps no handler, owner or flag of the
    // first.
    st = TState();
    TGlobalHandlers& g = st.G;
    g.Display = r->AddRadioSwCommand(mdOff, QStringLiteral("Meas:Display"), QStringLiteral("Off,Param,Statistic"),
                                     &MeasDisplayChanged);
    g.SortResult = r->AddRadioSwHandler(QStringLiteral("Meas sort type Results"), mssByName,
                                        QStringLiteral("Meas:SortResult"), QStringLiteral("Name,Source,Group,Age"),
                                        &SortChanged);
    // The items have to stand in the order of TMeasAreaPages, because ActivePageChanged casts the
    // item number to a page. The sizes, sort types and display modes depend on their order in the
    // same way.
    g.ActivePage = r->AddRadioSwHandler(QStringLiteral("Meas area active Page"), mrtScales,
                                        QStringLiteral("Meas:Area:ActivePage"),
                                        QStringLiteral("Mark,Hist,Meas,Eye,Mask,Scales,ColorGrade,None"),
                                        &ActivePageChanged);
    g.AreaSize = r->AddRadioSwHandler(QStringLiteral("Meas area size"), 1, QStringLiteral("Meas:Area:Size"),
                                      QStringLiteral("Min,Mid,Max,Auto"), &AreaSizeChanged);
    g.DisplSrc = r->AddSourceListBoxHandler(0, QStringLiteral("Meas:DisplSrc"), QLatin1String(kSourceItems),
                                            &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals,
                                            &DisplSrcChanged, kNotMeasurable);
    g.Mode = r->AddRadioSwCommand(mmPermanent, QStringLiteral("Meas:Mode"), QStringLiteral("Permanent,Single"),
                                  &ModeChanged);
    g.ClrStatistics = r->AddSideMenuCommand(QStringLiteral("Meas:ClrStatistics"), &ClrStatisticsAction);
    g.SingleMeas = r->AddSideMenuCommand(QStringLiteral("Meas:SingleMeas"), &SingleMeasAction);
    g.View = r->AddOnOffCommand(true, QStringLiteral("Meas:View"), &ViewChanged);
    g.ClearAll = r->AddSideMenuCommand(QStringLiteral("Meas:ClearAll"), &ClearAllAction);
    g.FMeterParam = r->AddRadioSwCommand(0, QStringLiteral("Meas:FMeterParam"), QStringLiteral("Frequency,Period"),
                                         &FMeterParamChanged);
    for (int Ch = 0; Ch < kMeasSourceCount; ++Ch) RegisterSource(r, Ch);
    g.StatMode = r->AddRadioSwCommand(smPermanent, QStringLiteral("Meas:StatMode"),
                                      QStringLiteral("Permanent,Window,Weight"), &StatModesChanged);
    g.Window = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Meas:Window"), .Initial = 8,
                                                          .Digits = 4, .Min = 8, .Mid = 256, .Max = 8192,
                                                          .CoarseMode = tasm24816, .FineMode = tasmValueAbs,
                                                          .FineStep = 1, .AfterChange = &StatModesChanged});
    g.Weight = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Meas:Weight"), .Initial = 8,
                                                          .Digits = 4, .Min = 8, .Mid = 256, .Max = 8192,
                                                          .CoarseMode = tasm24816, .FineMode = tasmValueAbs,
                                                          .FineStep = 1, .AfterChange = &StatModesChanged});
    g.History = r->AddTextStringHandler(QStringLiteral("Meas Param History"), QStringLiteral("Meas:History"),
                                        &HistoryChanged);
    g.History->SetUndoRedoAge(555);
    r->AddGpibStringHandler(QStringLiteral("Meas:Res"), &MeasResFunction)->SetUndoDisabled(true);
    // Has to be set before UpdateMeasSourceEnabling at the end, which returns at once while it is
    // false.
    st.Registered = true;
    SetMeasCheckItemProc(&CheckItemThroughHandler);
    InstallMeasMathServices();
    RegisterMeasSideMenuPageHook();
    InstallScreenDefinitionPainter();
    // From here on, a page or size chosen on the result area itself reaches the commands.
    OnResultPageActivated = &AreaPageActivated;
    OnResultAreaSizeMode = &AreaSizeModeChanged;
    // Copies the initial values of the handlers into the cache, which the enabling below and the
    // measurement read.
    ReadGlobals();
    for (int Ch = 0; Ch < kMeasSourceCount; ++Ch) ReadSource(Ch);
    // Nothing is measured while the display is off: every dependent command
    // starts disabled.
    SetDisabledOf(g.DisplSrc, true);
    SetDisabledOf(g.View, true);
    SetDisabledOf(g.ClearAll, true);
    SetDisabledOf(g.Mode, true);
    SetDisabledOf(g.SingleMeas, true);
    SetDisabledOf(g.StatMode, true);
    SetDisabledOf(g.Window, true);
    SetDisabledOf(g.Weight, true);
    UpdateMeasSourceEnabling(kMeasAllSources);
}

void RefreshMeasHandlers()
{
    TState& st = MeasState();
    if (!st.Registered) return;
    // Makes InInstrumentInit true for the actions below: base and top store their levels, and
    // threshold editors keep their own values without converting each other. TEnd clears the flag
    // even if an action throws.
    st.Refreshing = true;
    struct TEnd {
        ~TEnd() { MeasState().Refreshing = false; }
    } end;
    ReadGlobals();
    RebuildMeasResultPageHook(true);
    for (int Ch = 0; Ch < kMeasSourceCount; ++Ch) {
        TSourceHandlers& h = st.Src[Ch];
        // The limits are put right before the actions run. For the thresholds below, -1 says that
        // none of the three has just changed and so none is favoured.
        KeepBaseBelowTop(Ch);
        BaseTopChanged(h.Base);
        BaseTopChanged(h.Top);
        MargModeChanged(h.MargMode);
        KeepQuantumThresholdsApart(Ch, -1);
        KeepPercentThresholdsApart(Ch, -1);
        for (int i = 0; i < 3; ++i) QuantumThresholdChanged(h.QThr[i]);
        for (int i = 0; i < 3; ++i) PercentThresholdChanged(h.PThr[i]);
    }
    // Comes after the sources, because it enables their commands and forces a measurement, both of
    // which use the levels and margins set above. Null marks the call as not made by a user.
    MeasDisplayChanged(nullptr);
    DisplSrcChanged(st.G.DisplSrc);
    SortChanged(st.G.SortResult);
}

void SetMeasDisplay(int Value)
{
    if (TRadioSwApplHandler* h = MeasState().G.Display) {
        // The handler's action updates the cache and everything that depends on the display.
        // Without a handler the cache is written directly below.
        h->ChangeValueFromProgram(Value);
        return;
    }
    MeasSettings().Display = TMeasDisplayMode(Value);
    MeasStatModesChanged();
}

void SetMeasHistory(const QString& History)
{
    MeasSettings().History = History;
    // The handler keeps the ages for setups and undo; its after-change action
    // finds every age in place already.
    if (TTextStringAppleHandler* h = MeasState().G.History) h->ChangeValueFromProgram(History);
}

void SetMeasAreaActivePage(int Page)
{
    TRadioSwApplHandler* h = MeasState().G.ActivePage;
    // Written only if different, since the value may have come from the handler's own action by
    // way of the page control.
    if (h && h->GetValueForProgram() != Page) h->ChangeValueFromProgram(Page);
}

void SetMeasAreaSize(int Value)
{
    TRadioSwApplHandler* h = MeasState().G.AreaSize;
    if (h && h->GetValueForProgram() != Value) h->ChangeValueFromProgram(Value);
}

// Before registration the getters answer with the values the commands start with: the Scales page
// and size 1.
int GetMeasAreaActivePage() { return MeasState().G.ActivePage ? MeasState().G.ActivePage->GetValueForProgram() : mrtScales; }
int GetMeasAreaSize() { return MeasState().G.AreaSize ? MeasState().G.AreaSize->GetValueForProgram() : 1; }
int GetFMeterParam() { return MeasSettings().FMeterParam; }

int GetManualTopBaseLevel(int source, bool which)
{
    const TMeasSourceDefs& d = MeasDefs(source);
    // True asks for Top, false for Base, in quanta.
    return which ? d.Top : d.Base;
}

// ---- program-side setters of the editors the measurement code moves ------------------------------

namespace {
int ClampI(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace

// Several editors moved together would be held back by the limits each one
// sets on its neighbours: the editor being set gets its full range first
// (narrowed so that the neighbours it moves aside stay within theirs), and
// the limits that keep the neighbours apart are set anew afterwards, also
// when the value did not change and no after-change action ran.
void SetMeasDisplayOffFromProgram()
{
    if (TRadioSwApplHandler* d = MeasState().G.Display) d->ChangeValueFromProgram(mdOff);
}

void SetMeasBaseTopFromProgram(int Ch, int base, int top)
{
    // Base is held to 1 to 1013 and Top to 11 to 1023. A base of 1020 becomes 1013, which still
    // leaves room for Top at 1023.
    base = ClampI(base, 1, kBaseHigh);
    top = ClampI(top, kTopLow, 1023);
    TSourceHandlers& h = HandlersOfSource(Ch);
    if (!h.Base) {
        MeasDefs(Ch).Base = base;
        MeasDefs(Ch).Top = top;
        return;
    }
    // With Base at 256 and Top at 300, the limit of Base is 290. Moving the pair to 500 and 700
    // would stop Base there, so its maximum is opened first.
    h.Base->ChangeConditions(TChangedConditions{.Max = 1022});
    h.Base->ChangeValueFromProgram(base);
    h.Top->ChangeConditions(TChangedConditions{.Min = 2});
    h.Top->ChangeValueFromProgram(top);
    // Sets the limits anew and settles a pair that is too close: 500 and 505 give Base a maximum
    // of 495, and Base is the one to move.
    KeepBaseBelowTop(Ch);
}

void SetMeasMarkersFromProgram(int Ch, int left, int right)
{
    left = ClampI(left, 0, 3999);
    right = ClampI(right, 1, 4000);
    TSourceHandlers& h = HandlersOfSource(Ch);
    // Not registered yet: the values go to the cache alone, and no order between them is enforced.
    if (!h.LeftMarker) {
        MeasDefs(Ch).LeftMarker = left;
        MeasDefs(Ch).RightMarker = right;
        return;
    }
    // Opened first, because the right marker's old place may lie left of the new left marker.
    h.LeftMarker->ChangeConditions(TChangedConditions{.Max = 3999});
    h.LeftMarker->ChangeValueFromProgram(left);
    h.RightMarker->ChangeConditions(TChangedConditions{.Min = 1});
    h.RightMarker->ChangeValueFromProgram(right);
    KeepMarkersOrdered(Ch);
}

void SetMeasSlopesFromProgram(int Ch, int left, int right)
{
    left = ClampI(left, 0, 127);
    right = ClampI(right, 0, 127);
    TSourceHandlers& h = HandlersOfSource(Ch);
    if (!h.LeftSlope) {
        MeasDefs(Ch).LeftSlope = left;
        MeasDefs(Ch).RightSlope = right;
        return;
    }
    // The same sequence as for the markers: open one limit, set the value, then do the other side,
    // and finally restore the order.
    h.LeftSlope->ChangeConditions(TChangedConditions{.Max = 127});
    h.LeftSlope->ChangeValueFromProgram(left);
    h.RightSlope->ChangeConditions(TChangedConditions{.Min = 0});
    h.RightSlope->ChangeValueFromProgram(right);
    KeepSlopesOrdered(Ch);
}

namespace {
// One view of a threshold (its quantum or its percent editor) set by the
// program. The editor gets its full range first, and the limits that keep
// the three apart are set anew afterwards, moving the neighbours aside where
// they came too close. The change converts nothing into the other view: the
// caller derived it from a level or from that other view, and a neighbour
// moved aside in one view must not move the threshold the other one holds.
template <class TEditor>
void SetThresholdView(int Ch, TEditor* e, TPorog index, double value, double lo, double hi, void (*keep)(int, int))
{
    const bool was = MeasState().Converting;
    MeasState().Converting = true;
    // Both limits are opened before the value is set, since they still reflect where the
    // neighbours stood.
    e->ChangeConditions(TChangedConditions{.Min = lo});
    e->ChangeConditions(TChangedConditions{.Max = hi});
    e->ChangeValueFromProgram(value);
    // The index names the editor that stays; the two others make room for it.
    keep(Ch, index);
    MeasState().Converting = was;
}
} // namespace

void SetMeasQuantThreshFromProgram(int Ch, TPorog index, int quantum)
{
    // A lower threshold of 1020 becomes 1014, so that the middle fits at 1018 and the upper at
    // 1022.
    quantum = ClampI(quantum, kQuantumLow[index], kQuantumHigh[index]);
    if (TIntEditApplHandler* e = HandlersOfSource(Ch).QThr[index])
        SetThresholdView(Ch, e, index, quantum, kQuantumLow[index], kQuantumHigh[index], &KeepQuantumThresholdsApart);
    else
        MeasDefs(Ch).QuantThresh[index] = quantum;
}

void SetMeasPercThreshFromProgram(int Ch, TPorog index, double percent)
{
    // The same narrowing in percent: the upper accepts -98 to 200, the middle -99 to 199 and the
    // lower -100 to 198.
    percent = std::clamp(percent, kPercentLow[index], kPercentHigh[index]);
    if (TDoubleEditApplHandler* e = HandlersOfSource(Ch).PThr[index])
        SetThresholdView(Ch, e, index, percent, kPercentLow[index], kPercentHigh[index], &KeepPercentThresholdsApart);
    else
        MeasDefs(Ch).PercThresh[index] = percent;
}

// ---- check groups ------------------------------------------------------------------------

void ParamCheckChanged(TAppleHandler* handler)
{
    // The action belongs to check groups, and the item changed last is read from the handler
    // below; another type of handler raises the assertion.
    auto* h = dynamic_cast<TCheckSwApplHandler*>(handler);
    KASSERT(h, QStringLiteral("Assertion failure"));
    const int source = ChannelOrMathIndexOfHandler(h);
    const int group = GetGroupOfHandler(h);
    // The groups from delay to gain have to be exactly the two-source ones. A group added on one
    // side alone is caught here.
    if (IsDualSourceGroup(group) != (group >= tpgDualSignDelay && group <= tpgDualSignGain))
        KASSERT_FAIL(QStringLiteral("Assertion failure"));
    const int number = h->LastBtnNumber();
    // The item number serves as parameter number in the list, so one outside the group is ignored.
    if (number < 0 || number >= MeasParamCount(group)) return;
    if (h->LastInclude())
        AddMeasParameter(source, group, number);
    else
        RemoveMeasParameter(source, group, number, IsUnitStartPhase());
    // "XParam" rebuilds and re-measures once after the whole command.
    if (group == tpgXParams && h->AfterFinishChanges()) return;
    RebuildMeasResultPageHook(true);
    SetForcedMeasurement();
}

// ---- remote query ------------------------------------------------------------------------

QString MeasResFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    // Answers queries only. The argument is a list number, "2" for the value with its unit or "2:"
    // followed by the name of a statistic, or a word starting with "LIST" for the numbered names.
    if (!Querry) return QString();
    const QString arg = UpperAscii(ins.trimmed());
    // When headers are wanted, the answer starts with the argument in upper case, and error texts
    // carry it as well.
    const QString header = IsHeaderWanted(false) ? QStringLiteral(":") + arg + QLatin1Char(' ') : QString();
    if (IsMeasOff()) return header + QStringLiteral("Measure OFF");
    TMeasList& l = MeasList();
    if (l.Count() == 0) return header + QStringLiteral("Measurement parameters not set");
    if (arg.startsWith(QLatin1String("LIST"))) {
        QString answer = QStringLiteral("\r\n");
        for (int i = 0; i < l.Count(); ++i)
            answer += QString::number(i + 1) + QStringLiteral("  ") + l.GetParams(i)->FNameWithSource +
                      QStringLiteral("\r\n");
        return header + answer;
    }
    const qsizetype colon = arg.indexOf(QLatin1Char(':'));
    const QString number = (colon >= 0 ? arg.left(colon) : arg).trimmed();
    bool ok = false;
    const int n = number.toInt(&ok);
    // Numbers count from 1, as in the LIST answer. Text that is no number, 0 and numbers beyond
    // the list get the same answer.
    if (!ok || n < 1 || n > l.Count()) return header + QStringLiteral("INVALID NUMBER OF PARAMETER");
    const TParameterOfMeas* p = l.GetParams(n - 1);
    if (colon < 0) return header + FormatValueWithEngPrefix(ammBoth, 4, false, p->FResultat) + p->FRazmernostj;
    if (!IsMeasStatisticDisplay()) return header + QStringLiteral("NO STATISTIC OF MEASUREMENTS");
    return header + MeasStatisticAnswer(p, arg.mid(colon + 1));
}

void FinalizeMeasCommands()
{
    // Drops the handler pointers. Later calls then behave as before registration: the setters
    // write to the cache and the refresh functions return.
    MeasState() = TState();
    // The callbacks are cleared only if they are still the ones installed here, so another owner's
    // callback stays in place.
    if (OnResultPageActivated == &AreaPageActivated) OnResultPageActivated = nullptr;
    if (OnResultAreaSizeMode == &AreaSizeModeChanged) OnResultAreaSizeMode = nullptr;
    SetMeasCheckItemProc(nullptr);
}
