/*
 * Runs the eye measurement: it registers the settings, collects waveforms into hit histograms,
 * decides when to calculate, and writes the chosen parameters with their statistics. New waveforms
 * enter through EyeMeasureOnAcquisition; when a cycle is due, RunCalculation finds the eye and
 * AfterSuccessfulCalculation draws the box and writes the results. One static state holds the
 * handler pointers, histograms, parameter lists, counters and the hint on show. Settings are read
 * through Live(), so without a registered tree the measurement reads as off. The after-change
 * actions keep dependent settings in step and restart the measurement when the collected hits no
 * longer apply.
 */
#include "masks_eye_jitter/EyeMeasure.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "acquisition/HandOver.h"
#include "common/EngNumber.h"
#include "framework/Hints.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/WindowServices.h"
#include "framework/SideMenuPage.h"
#include "masks_eye_jitter/EyeBox.h"
#include "masks_eye_jitter/EyeHist.h"
#include "masks_eye_jitter/EyePage.h"
#include "masks_eye_jitter/EyeResults.h"
#include "masks_eye_jitter/Pam4Eye.h"
#include "measurements/MeasurementServices.h"
#include "framework/LanguageStrings.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"

namespace {

// The check groups in registration order: type and group of each.
struct TGroupRef {
    const char* Path;
    int Type;
    int Group;
};
// The index in this table is shared: THandlers::Groups and the table of disabled items at
// registration follow the same order, and ClearOpticalSelections picks groups 1 and 3 by number.
// Each path must begin with the four characters "Eye:", which the order text cuts off.
constexpr TGroupRef kGroups[7] = {{"Eye:XNRZParam", etNRZ, eyeAxisX},  {"Eye:YNRZParam", etNRZ, eyeAxisY},
                                  {"Eye:XRZParam", etRZ, eyeAxisX},    {"Eye:YRZParam", etRZ, eyeAxisY},
                                  {"Eye:XPAM4Param", etPAM4, eyeAxisX}, {"Eye:YPAM4Param", etPAM4, eyeAxisY},
                                  {"Eye:OPAM4Param", etPAM4, eyeOptic}};

// Pointers into the handler tree, not owned here. They stay null until registration, and Live()
// empties them once the tree they belong to is gone.
struct THandlers {
    TRadioSwApplHandler* Measure = nullptr;
    TSourceApplHandler* Source = nullptr;
    TOnOffAppleHandler* DispayWind = nullptr;
    TIntEditApplHandler* WfmsInCycle = nullptr;
    TAppleHandler* ClearAllMeas = nullptr;
    TDoubleEditApplHandler* LeftBound = nullptr;
    TDoubleEditApplHandler* RightBound = nullptr;
    TRadioSwApplHandler* TreshMode = nullptr;
    TDoubleEditApplHandler* UpTresh = nullptr;
    TDoubleEditApplHandler* LowTresh = nullptr;
    TDoubleEditApplHandler* LvlWidth = nullptr;
    TOnOffAppleHandler* Statistic = nullptr;
    TRadioSwApplHandler* Mode = nullptr;
    TIntEditApplHandler* Window = nullptr;
    TIntEditApplHandler* Weight = nullptr;
    TCheckSwApplHandler* Groups[7] = {};
    TTextStringAppleHandler* Order = nullptr;
};

struct TState {
    THandlers H;
    TRootTreeSpider* Root = nullptr;
    int Generation = -1;  // of the tree Root was
    std::unique_ptr<TFullHist> Hist;
    std::unique_ptr<TEyeHist> Pam4Hist;
    // One list for each eye type, indexed by etNRZ, etRZ and etPAM4. A list keeps its parameters
    // while another type is measured. The position in the list is what the annotated index, the
    // result lines and the numbers of "Eye:Res" refer to.
    std::vector<std::unique_ptr<TParam>> Lists[3];
    // Waveforms taken since the counters were last reset; with statistics on, also since the last
    // calculation.
    int WfmsCount = 0;
    // The WfmsCount at which the next calculation is due while statistics are off.
    int NextCalcAt = 64;
    // Negative while no hint is on show.
    int HintKey = -1;
    // The message key of the hint under HintKey.
    const char* HintShown = nullptr;
    // The failure hint was shown since the last restart or success.
    bool FailureHintShown = false;
    // The last results held a contrast without a dark level above zero.
    bool DarkNotAboveZero = false;
    // Makes the database source calculate again although the database is marked as calculated.
    // Changes of source, bounds, thresholds and parameter selection set it.
    bool DbRecalcWanted = false;
};

// How long the failure hint covers the top of the screen.
constexpr int kFailureHintMs = 5000;
// The failure hint of an NRZ eye whose crossings the screen's edges cut.
const char* const kCrossingsCutHint = "EyeCrossingsCut";
// A hint that stays while its cause does: a contrast without a dark level above zero.
const char* const kDarkLevelHint = "EyeDarkLevelNotAboveZero";

TState& EyeMeasState()
{
    static TState s;
    return s;
}

THandlers& EyeHandlers()
{
    return EyeMeasState().H;
}

// The handler references are valid only while the tree they were registered in exists.
bool Live()
{
    TState& s = EyeMeasState();
    // A new tree may be built at the address of the old one, so the pointer alone proves nothing
    // and the generation is compared as well.
    if (s.Root && s.Root == RootTreeSpider && s.H.Measure && RootTreeGeneration() == s.Generation)
        return true;
    // The stale pointers are dropped without being followed. Histograms and parameter lists do not
    // belong to the tree and stay.
    if (s.Root) {
        s.H = THandlers();
        s.Root = nullptr;
    }
    return false;
}

// Off maps to NRZ too, so that the NRZ list and check groups are the ones in view while nothing is
// measured.
int TypeOfMeasure(int measure)
{
    return measure == 2 ? etRZ : measure == 3 ? etPAM4 : etNRZ;
}

void SetEnabled(TAppleHandler* h, bool enabled)
{
    if (h)
        h->SetDisabled(!enabled);
}

void ShowHint(const char* key, int timeMs = 0)
{
    // One hint at a time: the one before is taken off first, as its key is overwritten below and
    // it could not be removed afterwards.
    TState& s = EyeMeasState();
    if (s.HintKey >= 0)
        THintStack::DelHint(s.HintKey);
    s.HintKey = THintStack::AddHint(GetS(QLatin1String(key)), timeMs, htInfo, false);
    s.HintShown = key;
}

// A hint that stays while its cause does is pushed once, not with every cycle.
void KeepHint(const char* key)
{
    const TState& s = EyeMeasState();
    // Keys are compared by address, not by text, so a caller has to pass the same constant each
    // time, as is done with kDarkLevelHint. Equal text from another place could count as a new
    // hint and be pushed again with each cycle.
    if (s.HintKey < 0 || s.HintShown != key)
        ShowHint(key);
}

// The eye was found: the counting hint goes, the contrast's stays while its dark level is not above zero.
void EyeFound()
{
    if (EyeMeasState().HintShown != kDarkLevelHint)
        RemoveEyeCountingHint();
}

void ClearOpticalSelections()
{
    if (!Live())
        return;
    const unsigned masks[2] = {kNrzOpticalMask, kRzOpticalMask};
    TCheckSwApplHandler* groups[2] = {EyeHandlers().Groups[1], EyeHandlers().Groups[3]};
    // A group is written only when one of its optical items is set. This runs with every
    // acquisition pass, and a write each time would count as a change of the setting each time.
    for (int k = 0; k < 2; ++k)
        if (groups[k] && (groups[k]->GetValueForProgram() & masks[k]))
            groups[k]->ChangeValueFromProgram(groups[k]->GetValueForProgram() & ~uint64_t(masks[k]));
}

void FreeHistograms()
{
    EyeMeasState().Hist.reset();
    EyeMeasState().Pam4Hist.reset();
}

void CreateHistograms(int measure)
{
    TState& s = EyeMeasState();
    // An existing hit histogram is kept with its hits; the callers that need it empty restart the
    // measurement afterwards.
    if (!s.Hist) {
        s.Hist = std::make_unique<TFullHist>();
        s.Hist->SetAxis(haVertic);
        s.Hist->SetWeightOfExponential(0);
    }
    // The PAM4 grid exists only while PAM4 is measured. A switch to NRZ or RZ frees it, so its
    // users test the pointer first.
    if (measure == 3) {
        if (!s.Pam4Hist)
            s.Pam4Hist = std::make_unique<TEyeHist>();
    } else {
        s.Pam4Hist.reset();
    }
}

bool RunCalculation()
{
    TState& s = EyeMeasState();
    if (!s.Hist)
        return false;
    const int measure = GetEyeMeasure();
    switch (measure) {
    case 1:
    case 2: {
        const bool ok = measure == 1 ? CalcNrzEye(*s.Hist) : CalcRzEye(*s.Hist);
        // This looks at EyeFound and not at ok: a later step may fail after the eye was found, and
        // the counting hint has to go in that case too.
        if (EyeGeometry().EyeFound) EyeFound();
        return ok;
    }
    case 3: {
        // PAM4 needs its own grid, a source object and the level width; without the grid or the
        // source the calculation counts as failed.
        const TCustomSignalObj* src = SignalObject(GetEyeSource());
        return s.Pam4Hist && src && CalcPam4Eye(*s.Pam4Hist, *src, GetEyePam4LvlWidth());
    }
    default: return false;
    }
}

// Bit i set when a Min ISI or skew parameter of level i is listed.
unsigned IsiLevelsListed()
{
    unsigned mask = 0;
    for (const auto& p : EyeMeasState().Lists[etPAM4])
        if (p->ParamGroup == eyeAxisX && p->ParamsNumber >= 6 && p->ParamsNumber <= 13)
            mask |= 1u << (3 - (p->ParamsNumber - 6) % 4);
    return mask;
}

// To be called only after RunCalculation returned true, which also means that the hit histogram
// exists; it is dereferenced here without a test.
void AfterSuccessfulCalculation()
{
    TState& s = EyeMeasState();
    UpdateEyeParamLayer();
    if (GetEyeMeasure() == 3) {
        if (const TCustomSignalObj* src = SignalObject(GetEyeSource()))
            Pam4ResultStep(*s.Hist, *src, GetEyePam4LvlWidth(), IsiLevelsListed());
    }
    // WriteEyeResults sets DarkNotAboveZero anew, so the choice of hint has to come after it.
    WriteEyeResults();
    if (s.DarkNotAboveZero)
        KeepHint(kDarkLevelHint);
    else
        RemoveEyeCountingHint();
}

void ResetCycleCounters()
{
    // After a reset the first calculation waits for a whole cycle of waveforms, with statistics on
    // or off.
    EyeMeasState().WfmsCount = 0;
    EyeMeasState().NextCalcAt = GetEyeWfmsInCycle();
}

void ReapplyStatModes()
{
    for (auto& list : EyeMeasState().Lists)
        for (auto& p : list)
            p->SetModeForStatOfParam();
}

// ---- after-change actions -------------------------------------------------------------

void SourceAfter(TAppleHandler*);

// Brings everything that depends on the eye type in line: histograms, results page, check groups,
// hint, statistics and box layer. Registration calls it with null to set up the initial state, and
// RefreshEyeHandlers calls it with the Measure handler itself.
void MeasureAfter(TAppleHandler* h)
{
    if (!Live())
        return;
    THandlers& hs = EyeHandlers();
    const int m = GetEyeMeasure();
    ClearEyeAnnotations();
    if (m == 0)
        FreeHistograms();
    else
        CreateHistograms(m);
    // Only a change made at the switcher or over GPIB counts as the user's. Registration passes
    // null and so never does.
    const bool user = h && (h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA
                            || h->GetWhoChangedVariableWithoutAssert() == wcvFromGPIBA);
    OpenOrCloseEyeResultsPage(m != 0, user);
    const int type = TypeOfMeasure(m);
    for (int g = 0; g < 7; ++g) {
        TCheckSwApplHandler* c = hs.Groups[g];
        if (!c)
            continue;
        // With RZ chosen, groups 2 and 3 are visible and enabled and the other five hidden and
        // disabled. With the measurement off, the two NRZ groups stay visible but disabled, so the
        // page is not left without parameters.
        const bool mine = m != 0 && kGroups[g].Type == type;
        const bool nrzWhileOff = m == 0 && kGroups[g].Type == etNRZ;
        c->SetInvisible(!(mine || nrzWhileOff));
        c->SetDisabled(!mine);
    }
    if (m == 0)
        SwitchPageToFirstPanel(SMEye);
    RemoveEyeCountingHint();
    if (m != 0)
        SwitchOffTDRMeasure(9);
    // Null keeps SourceAfter from restarting the measurement; the restart comes below, once the
    // statistics are cleared.
    SourceAfter(nullptr);
    SetEnabled(hs.DispayWind, m != 0);
    ClearEyeStatistics();
    if (m == 0) {
        RemoveEyeBoxLayer();
    } else {
        // Needed even when the histogram was kept, since its hits and the eye box were made for
        // the type measured before.
        RestartEyeMeasurement();
        RebuildEyeResultsPage(false);
    }
}

void SourceAfter(TAppleHandler* h)
{
    if (!Live())
        return;
    THandlers& hs = EyeHandlers();
    const int src = GetEyeSource();
    // The number fields take the colour of the source they act on.
    const uint64_t bits = GetSourceColorBits(src, true, false);
    TAppleHandler* colored[7] = {hs.WfmsInCycle, hs.Window, hs.Weight, hs.LeftBound, hs.RightBound, hs.UpTresh,
                                 hs.LowTresh};
    for (TAppleHandler* c : colored)
        if (c)
            c->SetColorBits(bits);
    ClearOpticalSelections();
    EyeMeasState().DbRecalcWanted = true;
    // The database is taken as enabled without asking the list of signal sources.
    const bool enabled = src == kEyeDatabaseSource || SignalSources().GetEnablity(src);
    if (enabled) {
        RebuildEyeResultsPage(false);
        // The hits of the old source must not mix with those of the new one. A call with null
        // comes from MeasureAfter, which restarts by itself.
        if (h && GetEyeMeasure() != 0)
            RestartEyeMeasurement();
    }
    if (!(enabled && GetEyeMeasure() == 0)) {
        const int type = CurrentEyeType();
        const int a = AnnotatedEyeParam(type);
        if (a > 0)
            ReannotateEyeParam(type, a);
    }
}

void DispayWindAfter(TAppleHandler*)
{
    UpdateEyeParamLayer();
}

void LeftBoundAfter(TAppleHandler*)
{
    if (!Live())
        return;
    EyeMeasState().DbRecalcWanted = true;
    THandlers& hs = EyeHandlers();
    // The bounds stay at least 2.5 % apart, and the one just changed wins: with the right bound at
    // 60, a left bound of 59 pushes the right one to 61.5.
    if (hs.RightBound && hs.LeftBound
        && hs.RightBound->GetValueForProgram() < hs.LeftBound->GetValueForProgram() + 2.5)
        hs.RightBound->ChangeValueFromProgram(hs.LeftBound->GetValueForProgram() + 2.5);
    // The thresholds and bounds are worked out from the box already found, so the drawn box
    // follows the setting without waiting for the next calculation.
    UpdateEyeBoundsAndThresholds();
    UpdateEyeParamLayer();
}

void RightBoundAfter(TAppleHandler*)
{
    if (!Live())
        return;
    EyeMeasState().DbRecalcWanted = true;
    THandlers& hs = EyeHandlers();
    // The mirror of LeftBoundAfter: with the left bound at 40, a right bound of 41 pulls the left
    // one down to 38.5.
    if (hs.RightBound && hs.LeftBound
        && hs.RightBound->GetValueForProgram() < hs.LeftBound->GetValueForProgram() + 2.5)
        hs.LeftBound->ChangeValueFromProgram(hs.RightBound->GetValueForProgram() - 2.5);
    UpdateEyeBoundsAndThresholds();
    UpdateEyeParamLayer();
}

void TreshModeAfter(TAppleHandler*)
{
    if (!Live())
        return;
    EyeMeasState().DbRecalcWanted = true;
    // Item 2 is "Custom", the only mode in which the two threshold fields can be edited.
    const bool custom = EyeHandlers().TreshMode && EyeHandlers().TreshMode->GetValueForProgram() == 2;
    SetEnabled(EyeHandlers().UpTresh, custom);
    SetEnabled(EyeHandlers().LowTresh, custom);
}

void TreshAfter(TAppleHandler*)
{
    EyeMeasState().DbRecalcWanted = true;
    UpdateEyeBoundsAndThresholds();
    UpdateEyeParamLayer();
}

void ModeAfter(TAppleHandler*);

void StatisticAfter(TAppleHandler*)
{
    if (!Live())
        return;
    SetEnabled(EyeHandlers().Mode, IsEyeStatisticOn());
    // ModeAfter also looks at the statistics switch: it enables or disables the window and weight
    // fields, clears the statistics and gives the parameters their mode again.
    ModeAfter(nullptr);
    RebuildEyeResultsPage(false);
}

void ModeAfter(TAppleHandler*)
{
    if (!Live())
        return;
    THandlers& hs = EyeHandlers();
    const int mode = hs.Mode ? hs.Mode->GetValueForProgram() : 0;
    // At most one of the two coefficient fields is enabled: the window for mode 1, the weight for
    // mode 2, neither for "Permanent" or with statistics off.
    SetEnabled(hs.Window, IsEyeStatisticOn() && mode == 1);
    SetEnabled(hs.Weight, IsEyeStatisticOn() && mode == 2);
    ClearEyeStatistics();
    ReapplyStatModes();
}

void StatCoefAfter(TAppleHandler*)
{
    // Unlike a change of mode, a new coefficient does not clear the statistics from here; it is
    // only handed to the parameters of all three lists.
    ReapplyStatModes();
}

void ClearAllAction(TAppleHandler*)
{
    ClearAllEyeParams();
}

// The lists' selection order as text: the keys (check group and item) of
// every listed parameter, NRZ, RZ and PAM4 in turn, each list in its order.
// The check groups' setup lines rebuild the lists in item order; this text,
// replayed after them, puts the user's order back.
QString ParamOrderText()
{
    QStringList keys;
    for (const auto& list : EyeMeasState().Lists)
        for (const auto& p : list)
            for (int g = 0; g < 7; ++g) {
                const TCheckSwApplHandler* c = EyeHandlers().Groups[g];
                if (c && kGroups[g].Type == p->FTypeOfEYE && kGroups[g].Group == p->ParamGroup &&
                    p->ParamsNumber < c->Items().size())
                    keys << QLatin1String(kGroups[g].Path + 4) + QLatin1Char(':') + c->Items()[p->ParamsNumber];
            }
    return keys.join(QLatin1Char(','));
}

void StoreParamOrder()
{
    // Written only when the text differs, so that an unchanged order does not count as a change of
    // the setting.
    if (TTextStringAppleHandler* o = EyeHandlers().Order; o && o->GetValueForProgram() != ParamOrderText())
        o->ChangeValueFromProgram(ParamOrderText());
}

// Replayed (setup or undo): the listed parameters named by the text move to
// its order, ahead of those it does not name; names of parameters not listed
// are skipped. A list that moved annotates its last parameter, the one chosen
// last, as the choices did.
void ParamOrderAfter(TAppleHandler* h)
{
    // Text stored by StoreParamOrder was made from the lists as they stand, so a change from the
    // program has nothing to replay.
    if (!Live() || h->GetWhoChangedVariableWithoutAssert() == wcvFromProgramA)
        return;
    const QStringList keys = EyeHandlers().Order->GetValueForProgram().split(QLatin1Char(','));
    // The rank is the key's place in the text, or the number of keys when it is not named. For a
    // list A, C, B and a text naming B, A, the ranks are 1, 2 and 0 and the list becomes B, A, C.
    auto rank = [&](const TParam& p) {
        for (int g = 0; g < 7; ++g) {
            const TCheckSwApplHandler* c = EyeHandlers().Groups[g];
            if (!c || kGroups[g].Type != p.FTypeOfEYE || kGroups[g].Group != p.ParamGroup ||
                p.ParamsNumber >= c->Items().size())
                continue;
            const qsizetype at =
                keys.indexOf(QLatin1String(kGroups[g].Path + 4) + QLatin1Char(':') + c->Items()[p.ParamsNumber]);
            return at < 0 ? keys.size() : at;
        }
        return keys.size();
    };
    bool moved = false;
    for (int type = 0; type < 3; ++type) {
        auto& list = EyeMeasState().Lists[type];
        const auto before = [&](const auto& x, const auto& y) { return rank(*x) < rank(*y); };
        // A list already in order is left alone and so keeps its annotated parameter.
        if (std::is_sorted(list.begin(), list.end(), before))
            continue;
        // The sort has to be stable: parameters the text does not name all share one rank and must
        // keep their order among themselves.
        std::stable_sort(list.begin(), list.end(), before);
        moved = true;
        SetAnnotatedEyeParam(type, int(list.size()) - 1);
    }
    if (moved)
        RebuildEyeResultsPage(false);
}

// The place where parameters enter and leave the lists. RemoveEyeParam and ClearAllEyeParams only
// uncheck the item and rely on this action to erase the entry, so check boxes, lists and annotated
// index stay in step.
void ParamGroupAfter(TAppleHandler* h)
{
    if (!Live())
        return;
    auto* c = dynamic_cast<TCheckSwApplHandler*>(h);
    if (!c)
        return;
    int g = 0;
    while (g < 7 && EyeHandlers().Groups[g] != c)
        ++g;
    if (g == 7)
        return;
    const int type = kGroups[g].Type;
    const int group = kGroups[g].Group;
    // While the measurement is off only the NRZ groups are followed, in line with TypeOfMeasure,
    // which takes off as NRZ.
    if (type != etNRZ && GetEyeMeasure() == 0)
        return;
    const int number = c->LastBtnNumber();
    const bool checked = (c->GetValueForProgram() & ItemBit(number)) != 0;
    // The optical items are never measured in this build: their buttons are
    // disabled and a remote selection is taken back at once.
    const unsigned optical = group != eyeAxisY ? 0u : type == etNRZ ? kNrzOpticalMask : type == etRZ ? kRzOpticalMask : 0u;
    if (checked && (optical & (1u << number))) {
        c->SetValueOfCheckBoxVarFromProgram(number, false);
        return;
    }
    TState& s = EyeMeasState();
    auto& list = s.Lists[type];
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const auto& p) { return p->ParamGroup == group && p->ParamsNumber == number; });
    if (checked) {
        // An item that is already listed keeps its place; checking it again neither duplicates nor
        // moves it.
        if (it != list.end())
            return;
        s.DbRecalcWanted = true;
        // A full list gives up its first entry. The removal unchecks that item and comes back
        // through this action to erase it, so the iterator found above must not be used any more;
        // the reference to the list itself stays valid.
        if (int(list.size()) >= kMaxEyeParams)
            RemoveEyeParam(type, 0);
        list.push_back(std::make_unique<TParam>(type, number, group));
        // The last one chosen is the annotated one. The labels of the one
        // annotated before go now: the new one may place fewer of them, and
        // a label it leaves out would stay on the screen as if it were its.
        ClearEyeAnnotations();
        SetAnnotatedEyeParam(type, int(list.size()) - 1);
    } else {
        if (it == list.end())
            return;
        s.DbRecalcWanted = true;
        const int index = int(it - list.begin());
        list.erase(it);
        // The annotated index has to follow the entries that move up: with 3 annotated, removing 1
        // makes it 2 and removing 5 leaves it at 3. Removing the annotated parameter itself leaves
        // none, and its labels go.
        const int a = AnnotatedEyeParam(type);
        if (a == index) {
            SetAnnotatedEyeParam(type, -1);
            ClearEyeAnnotations();
        } else if (a > index) {
            SetAnnotatedEyeParam(type, a - 1);
        }
    }
    // Done last, when the list has its final content; the order text is built from the lists.
    StoreParamOrder();
    RebuildEyeResultsPage(false);
}

QString ResFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    // "Eye:Res" can only be queried; the command form has no effect and gives an empty answer.
    if (!Querry)
        return QString();
    return EyeResAnswer(ins, HeaderHandler && HeaderHandler->GetValueForProgram());
}

const QString kSourceItems =
    QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\"");

// A value of an "Eye:Res" answer; the ratios of a PAM4 eye (Linearity and
// its like) carry no engineering prefix.
QString FormatEyeValue(double v, const QString& unit, bool withoutPrefix)
{
    // An absent value goes out without its unit.
    if (v == kAbsentPoint)
        return FormatValueWithEngPrefix(ammBoth, 4, false, v);
    return FormatValueWithEngPrefix(withoutPrefix ? ammNone : ammBoth, 4, false, v) + unit;
}

} // namespace

// ---- TParam --------------------------------------------------------------------------------

TParam::TParam(int TypeOfEYE, int ParamsNumber_, int ParamGroup_)
    : FTypeOfEYE(TypeOfEYE), FResultat(kAbsentPoint), FNotPosyfix(EyeParamWithoutPrefix(TypeOfEYE, ParamGroup_, ParamsNumber_)),
      ParamGroup(ParamGroup_), ParamsNumber(ParamsNumber_)
{
    // A parameter chosen while statistics are on takes the mode in force at once and does not wait
    // for the next change of a statistics setting.
    SetModeForStatOfParam();
}

void TParam::SetModeForStatOfParam()
{
    TStatisticMode mode = smPermanent;
    uint32_t coef = 8;
    if (IsEyeStatisticOn() && Live()) {
        const int m = EyeHandlers().Mode ? EyeHandlers().Mode->GetValueForProgram() : 0;
        // The item number of "Eye:Mode" is used directly as the enum value, so the item text and
        // TStatisticMode must keep the same order. The clamp holds the cast within the three
        // modes.
        mode = TStatisticMode(std::clamp(m, 0, 2));
        // With mode 1 and a window of 16 the coefficient is 16. In the other two modes the weight
        // is passed on, and 8 remains when there is no handler or statistics are off.
        if (mode == smWindow && EyeHandlers().Window)
            coef = uint32_t(EyeHandlers().Window->GetValueForProgram());
        else if (EyeHandlers().Weight)
            coef = uint32_t(EyeHandlers().Weight->GetValueForProgram());
    }
    FStatModed.SetMode(mode, coef);
}

QString TParam::EyeParamDisplayName(int Source) const
{
    const QString name = EyeParamName(FTypeOfEYE, ParamGroup, ParamsNumber);
    if (FTypeOfEYE != etPAM4 && ParamGroup == eyeAxisY && (ParamsNumber == 1 || ParamsNumber == 2))
        return name;
    return name + QStringLiteral(" (") + SignalShortName(Source) + QLatin1Char(')');
}

// ---- settings ---------------------------------------------------------------------------------

int GetEyeMeasure()
{
    // Without a live tree the answer is 0, off, and this stops the acquisition, the box layer and
    // the result texts, which all ask here first.
    return Live() && EyeHandlers().Measure ? EyeHandlers().Measure->GetValueForProgram() : 0;
}

bool IsEyeMeasureOff()
{
    return GetEyeMeasure() == 0;
}

int GetEyeSource()
{
    return Live() && EyeHandlers().Source ? EyeHandlers().Source->GetValueForProgram() : 0;
}

int GetEyeWfmsInCycle()
{
    // At least 1: a cycle of zero waveforms would make a calculation due before anything was
    // collected.
    return Live() && EyeHandlers().WfmsInCycle ? std::max(1, EyeHandlers().WfmsInCycle->GetValueForProgram()) : 64;
}

bool IsEyeStatisticOn()
{
    return Live() && EyeHandlers().Statistic && EyeHandlers().Statistic->GetValueForProgram();
}

bool IsEyeDispayWindOn()
{
    return Live() && EyeHandlers().DispayWind && EyeHandlers().DispayWind->GetValueForProgram();
}

double GetEyePam4LvlWidth()
{
    return Live() && EyeHandlers().LvlWidth ? EyeHandlers().LvlWidth->GetValueForProgram() : 10;
}

int EyeWfmsCount()
{
    return EyeMeasState().WfmsCount;
}

TEyeBoxSettings CurrentEyeBoxSettings()
{
    TEyeBoxSettings s;
    if (!Live())
        return s;
    const THandlers& h = EyeHandlers();
    s.Measure = h.Measure ? h.Measure->GetValueForProgram() : 0;
    if (h.LeftBound)
        s.LeftBound = h.LeftBound->GetValueForProgram();
    if (h.RightBound)
        s.RightBound = h.RightBound->GetValueForProgram();
    if (h.TreshMode)
        s.TreshMode = h.TreshMode->GetValueForProgram();
    if (h.UpTresh)
        s.UpTresh = h.UpTresh->GetValueForProgram();
    if (h.LowTresh)
        s.LowTresh = h.LowTresh->GetValueForProgram();
    return s;
}

TFullHist* EyeHistogram()
{
    // Owned by the state and null until an eye type is first chosen. Switching the measurement off
    // frees it, so the pointer must not be kept across a change of settings.
    return EyeMeasState().Hist.get();
}

TEyeHist* Pam4EyeHistogram()
{
    // Null for NRZ and RZ as well, not only while off.
    return EyeMeasState().Pam4Hist.get();
}

const std::vector<std::unique_ptr<TParam>>& EyeParamList(int Type)
{
    return EyeMeasState().Lists[std::clamp(Type, 0, 2)];
}

int CurrentEyeType()
{
    return TypeOfMeasure(GetEyeMeasure());
}

namespace {
TKindOfAnnotation AnnotationKind(int Type)
{
    return Type == etRZ ? tkaRZ : Type == etPAM4 ? tkaPAM4 : tkaNRZ;
}
} // namespace

int AnnotatedEyeParam(int Type)
{
    return AnnotatedParametrs().GetAnnotatedParametr(AnnotationKind(Type));
}

void SetAnnotatedEyeParam(int Type, int Index)
{
    const int t = std::clamp(Type, 0, 2);
    const int n = int(EyeMeasState().Lists[t].size());
    // An index outside the list is stored as -1, no annotated parameter. A new parameter must
    // therefore be in the list before it is made the annotated one.
    AnnotatedParametrs().SetAnnotatedParametr(AnnotationKind(t), Index >= 0 && Index < n ? Index : -1);
}

void RemoveEyeParamAsUserStep(int Type, int Index)
{
    // The undo frame is opened before the change, so that the change falls into it.
    if (OnUndoStartFrame)
        OnUndoStartFrame();
    RemoveEyeParam(Type, Index);
}

void SetEyeMeasureOffFromProgram()
{
    if (Live() && EyeHandlers().Measure)
        EyeHandlers().Measure->ChangeValueFromProgram(0);
}

void RemoveEyeParam(int Type, int Index)
{
    if (!Live())
        return;
    const auto& list = EyeMeasState().Lists[std::clamp(Type, 0, 2)];
    if (Index < 0 || Index >= int(list.size()))
        return;
    const TParam& p = *list[size_t(Index)];
    for (int g = 0; g < 7; ++g)
        if (kGroups[g].Type == p.FTypeOfEYE && kGroups[g].Group == p.ParamGroup && EyeHandlers().Groups[g]) {
            // Unchecking makes ParamGroupAfter erase the entry, and p with it. Nothing may read p
            // after this call, hence the return straight away.
            EyeHandlers().Groups[g]->SetValueOfCheckBoxVarFromProgram(p.ParamsNumber, false);
            return;
        }
}

void ClearAllEyeParams()
{
    const int type = CurrentEyeType();
    if (OnUndoStartFrame)
        OnUndoStartFrame();
    // From the last to the first: each removal shifts the entries behind it, and going down leaves
    // the indexes still to come valid. One undo frame covers them all.
    for (int i = int(EyeMeasState().Lists[type].size()) - 1; i >= 0; --i)
        RemoveEyeParam(type, i);
}

void SetEyeDispayWindAsUserStep(bool On)
{
    if (!Live() || !EyeHandlers().DispayWind)
        return;
    if (OnUndoStartFrame)
        OnUndoStartFrame();
    EyeHandlers().DispayWind->ChangeValueFromProgram(On);
}

void RemoveEyeCountingHint()
{
    TState& s = EyeMeasState();
    if (s.HintKey >= 0) {
        THintStack::DelHint(s.HintKey);
        s.HintKey = -1;
    }
    s.HintShown = nullptr;
}

// ---- the measurement ---------------------------------------------------------------------------

void ClearEyeStatistics()
{
    // The values measured before belong to the statistics cleared now: the
    // page and "Eye:Res" show none until the next calculation.
    for (auto& list : EyeMeasState().Lists)
        for (auto& p : list) {
            p->FStatModed.NewStat();
            p->FResultat = kAbsentPoint;
            p->FDimens.clear();
        }
    // The next value has to stand for a whole cycle, so the waveforms counted so far no longer
    // count.
    ResetCycleCounters();
    RebuildEyeResultsPage(false);
}

// Starts collecting from nothing: hits, eye box, counters, statistics and measured values go,
// while settings and parameter lists stay. Used when the hits collected so far no longer describe
// the source as it is now set.
void RestartEyeMeasurement()
{
    TState& s = EyeMeasState();
    if (s.Hist) {
        s.Hist->ClearOldAndStartNewHistogramm();
        s.Hist->SetWeightOfExponential(0);
    }
    // Clearing to the present size zeroes the hits but keeps the column width and scaling; the
    // next waveform sets up a new grid if they no longer fit.
    if (s.Pam4Hist)
        s.Pam4Hist->Clear(s.Pam4Hist->SizeX());
    ResetEyeBox();
    // Shown, the box goes back to the whole screen now, not at the next
    // full pass or calculation.
    UpdateEyeParamLayer();
    s.FailureHintShown = false;
    if (!IsEyeMeasureOff())
        ShowHint("EyeMessage1");
    ResetCycleCounters();
    ClearEyeStatistics();
}

void EyeSourceScaleChanged(int Source)
{
    // Hits are stored in screen quanta, so those from before and after a change of scale would lie
    // on different scales in one histogram. Other sources do not touch the measurement.
    if (!IsEyeMeasureOff() && Source == GetEyeSource())
        RestartEyeMeasurement();
}

namespace {
bool EyeParamLayerWanted() { return !IsEyeMeasureOff() && IsEyeDispayWindOn() && IsEyeResultsMarkerVisible(); }
} // namespace

void UpdateEyeParamLayer()
{
    if (EyeParamLayerWanted())
        ShowEyeBoxLayer();
    else
        RemoveEyeBoxLayer();
}

void EyeMeasureOnAcquisition()
{
    TState& s = EyeMeasState();
    if (IsEyeMeasureOff() || !s.Hist)
        return;
    const int source = GetEyeSource();
    if (source == kEyeDatabaseSource) {
        TDataBaseObj& db = GetDataBaseObj();
        // The database is calculated once and then left until it is no longer marked as calculated
        // or a setting asks for it. Without this test each idle pass would repeat the work and
        // clear the statistics.
        if (!db.DB_Open() || (!s.DbRecalcWanted && db.EyeCalculated()))
            return;
        ClearEyeStatistics();
        ClearOpticalSelections();
        // The database already holds the whole collection, so the histogram is filled afresh from
        // it and not added to.
        s.Hist->ClearOldAndStartNewHistogramm();
        s.Hist->AddNewSignal(kEyeDatabaseSource);
        // The PAM4 histogram takes only live waveforms; PAM4 on the database finds no hits.
        if (RunCalculation())
            AfterSuccessfulCalculation();
        // Marked as done even when the calculation failed; otherwise each idle pass would try the
        // same data again.
        s.DbRecalcWanted = false;
        db.SetEyeCalculated(true);
        return;
    }
    ClearOpticalSelections();
    if (source < 0 || source > 11)
        return;
    TSignalObj& sig = SignalObj(source);
    if (SignalSources().GetEnablity(source) && sig.EyeIsOld()) {
        // Marks the waveform as taken, so that a further pass over the same one neither adds its
        // hits twice nor counts it twice.
        sig.SetEyeIsOld(false);
        s.Hist->AddNewSignal(source);
        if (GetEyeMeasure() == 3 && s.Pam4Hist)
            s.Pam4Hist->AddSignal(source);
        ++s.WfmsCount;
    }
    // With statistics on, each calculation closes a cycle and the count starts again. With
    // statistics off, the count runs on and NextCalcAt moves ahead of it.
    const bool due = IsEyeStatisticOn() ? s.WfmsCount >= GetEyeWfmsInCycle() : s.WfmsCount >= s.NextCalcAt;
    if (!due)
        return;
    const bool okCalc = RunCalculation();
    if (okCalc) {
        AfterSuccessfulCalculation();
        s.FailureHintShown = false;
        if (IsEyeStatisticOn())
            s.WfmsCount = 0;
        else
            s.NextCalcAt += std::max(1, GetEyeWfmsInCycle() / 16);
    } else {
        // Said once while the source stays unfit, for a while: the strip lies
        // over the top of the graticule, and kept there, or pushed again with
        // every failed cycle, it would hide what is drawn beneath for as long
        // as the source stays so. Crossings cut by the screen's edges are
        // named as the reason. A success or a restart lets it be said again.
        if (!s.FailureHintShown) {
            // CrossingsCut is set by the NRZ calculation, so the type is tested too; the flag may
            // be left from an earlier NRZ eye.
            const bool cut = GetEyeMeasure() == emtNRZ && EyeGeometry().CrossingsCut;
            ShowHint(cut ? kCrossingsCutHint : "EyeMessage2", kFailureHintMs);
            s.FailureHintShown = true;
        }
        // After a failure a whole further cycle is collected before the next try, and the hits
        // gathered so far are not cleared here.
        s.WfmsCount = 0;
        s.NextCalcAt = GetEyeWfmsInCycle();
    }
}

void EyeIdleRefresh()
{
    // The database can change its state or its settings without a new acquisition, so it is looked
    // at in the idle pass; EyeMeasureOnAcquisition returns at once when there is nothing to do.
    if (GetEyeSource() == kEyeDatabaseSource)
        EyeMeasureOnAcquisition();
    // The full pass (stopped) redraws the eye box. While acquiring, each
    // calculation and each restart draw it; a pass only follows whether it
    // is to be shown at all (the Eye page brought to the front or put behind,
    // its layer gone with a rebuilt screen).
    if (RefreshPassIsFull() || EyeParamLayerWanted() != EyeBoxLayerOnScreen())
        UpdateEyeParamLayer();
}

void WriteEyeResults()
{
    TState& s = EyeMeasState();
    if (IsEyeMeasureOff() || !s.Hist)
        return;
    const int type = CurrentEyeType();
    const int source = GetEyeSource();
    const TCustomSignalObj* src = SignalObject(source);
    if (!src)
        return;
    PrepareEyeResultsPage();
    auto& list = s.Lists[type];
    // Cleared before the loop and then only ever set, so one contrast without a usable dark level
    // is enough for the hint.
    s.DarkNotAboveZero = false;
    for (int i = 0; i < int(list.size()); ++i) {
        TParam& p = *list[size_t(i)];
        double v = kAbsentPoint;
        if (type == etPAM4) {
            v = ComputePam4Param(*s.Hist, *src, p.ParamGroup, p.ParamsNumber, p.Anns);
        } else {
            TEyeParamNote note = epnNone;
            v = ComputeNrzRzParam(*s.Hist, *src, type, p.ParamGroup, p.ParamsNumber, p.Anns, &note);
            s.DarkNotAboveZero = s.DarkNotAboveZero || note == epnDarkNotAboveZero;
        }
        // Value, unit and statistics are stored before the annotation and the line are written:
        // both calls below get only the type and the index and have to find the rest in the list.
        p.FResultat = v;
        int count = 0;
        const TEyeParamDef* t = EyeParamTable(type, p.ParamGroup, count);
        // The unit stays with a calculation that gave no value: the page's
        // minimum and maximum of the earlier values are written with it.
        p.FDimens = !t ? QString() : EyeUnitText(t[p.ParamsNumber].Unit, *src);
        // An absent value stays out of the statistics, so a failed parameter does not spoil the
        // mean and the extremes.
        if (v != kAbsentPoint)
            p.FStatModed.AddItem(v);
        EyeResultAnnotationStep(type, i);
        WriteEyeResultLine(type, i);
    }
    FinishEyeResultsPage();
}

QString EyeResAnswer(const QString& Argument, bool Header)
{
    if (IsEyeMeasureOff())
        return QStringLiteral("Eye мeasure OFF");
    const int type = CurrentEyeType();
    const auto& list = EyeMeasState().Lists[type];
    if (list.empty())
        return QStringLiteral("Eye measurement parameters not set");
    // Upper case, so that the tests below work however the client writes it. "2:mean" becomes
    // number 2 with the selector MEAN.
    const QString arg = Argument.trimmed().toUpper();
    const QString head = Header ? QStringLiteral(":") + arg + QChar(' ') : QString();
    const int source = GetEyeSource();
    if (arg.startsWith(QLatin1String("LIST"))) {
        QString s = QStringLiteral("\r\n");
        for (int i = 0; i < int(list.size()); ++i)
            s += QString::number(i + 1) + QStringLiteral("  ") + list[size_t(i)]->EyeParamDisplayName(source)
                 + QStringLiteral("\r\n");
        return head + s;
    }
    const qsizetype colon = arg.indexOf(QLatin1Char(':'));
    const QString nText = colon < 0 ? arg : arg.left(colon);
    bool ok = false;
    const int n = nText.trimmed().toInt(&ok);
    // Numbers count from 1, as in the answer to LIST, while the list itself counts from 0.
    if (!ok || n < 1 || n > int(list.size()))
        return head + QStringLiteral("INVALID NUMBER OF PARAMETER");
    const TParam& p = *list[size_t(n - 1)];
    // A number without a selector asks for the last measured value.
    if (colon < 0)
        return head + FormatEyeValue(p.FResultat, p.FDimens, p.FNotPosyfix);
    const QString sel = arg.mid(colon + 1).trimmed();
    const TModedStat& st = p.FStatModed;
    const int64_t values = st.n();
    int count = 0;
    const TEyeParamDef* t = EyeParamTable(type, p.ParamGroup, count);
    const TCustomSignalObj* src = SignalObject(source);
    const QString unit = t && src ? EyeUnitText(t[p.ParamsNumber].Unit, *src) : QString();
    // With no values collected the extremes and the mean mean nothing, so each selector that goes
    // through here answers with the absent value.
    auto real = [&](double v) -> QString {
        return head + FormatEyeValue(values == 0 ? kAbsentPoint : v, unit, p.FNotPosyfix);
    };
    if (sel.startsWith(QLatin1String("CYCLE")) || sel.startsWith(QLatin1String("TOTALMEAS")))
        return head + QString::number(values);
    // Full cycles times their length plus the waveforms of the cycle under way: 3 values at 64
    // waveforms and 10 more give 202. The product is taken in 64 bits, as it grows for as long as
    // the statistics run.
    if (sel.startsWith(QLatin1String("WFM")))
        return head + QString::number(int64_t(GetEyeWfmsInCycle()) * values + EyeMeasState().WfmsCount);
    if (sel.startsWith(QLatin1String("MIN")))
        return real(st.Min());
    if (sel.startsWith(QLatin1String("MAX")))
        return real(st.Max());
    if (sel.startsWith(QLatin1String("MEAN")))
        return real(st.M());
    // A spread needs at least two values.
    if (sel.startsWith(QLatin1String("STDDEV")))
        return real(values < 2 ? kAbsentPoint : st.D());
    return head + QStringLiteral("BAD STATISTIC PARAMETER");
}

// ---- registration --------------------------------------------------------------------------------

void RegisterEyeHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r)
        return;
    TState& s = EyeMeasState();
    // Root and generation are set before the first handler is made. Live() also asks for
    // H.Measure, so an action called before that pointer is stored does nothing.
    s.H = THandlers();
    s.Root = r;
    s.Generation = RootTreeGeneration();
    THandlers& h = s.H;
    h.Measure = r->AddRadioSwCommand(0, QStringLiteral("Eye:Measure"), QStringLiteral("Off,NRZ,RZ,PAM4"), &MeasureAfter);
    h.Source = r->AddSourceListBoxHandler(0, QStringLiteral("Eye:Source"), kSourceItems,
                                          &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, &SourceAfter,
                                          0xFFFFDF00ull);
    h.DispayWind = r->AddOnOffCommand(true, QStringLiteral("Eye:DispayWind"), &DispayWindAfter);
    h.WfmsInCycle = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Eye:WfmsInCycle"),
                                                               .Initial = 64, .Unit = QStringLiteral("Wfms"),
                                                               .Digits = 5, .Min = 64, .Mid = 256, .Max = 1024,
                                                               .CoarseMode = tasm24816, .CoarseStep = 1,
                                                               .FineMode = tasm24816, .FineStep = 1, .SourceBits = 1});
    h.ClearAllMeas = r->AddSideMenuCommand(QStringLiteral("Eye:ClearAllMeas"), &ClearAllAction);
    // The limits of the two bounds, 10 to 87.5 and 12.5 to 90, are offset by the 2.5 % the bounds
    // must keep between them, so pushing the other bound never takes it past its own limit.
    h.LeftBound = r->AddNumericSetting({.Path = QStringLiteral("Eye:LeftBound"), .Initial = 40,
                                        .Unit = QStringLiteral("%"), .Digits = 4, .Min = 10, .Mid = 40, .Max = 87.5,
                                        .CoarseMode = tasmValueAbs, .CoarseStep = 2.5, .FineMode = tasmValueAbs,
                                        .FineStep = 0.1, .Atom = 0.05, .Increment = itHorizontal, .SourceBits = 1,
                                        .AfterChange = &LeftBoundAfter});
    h.RightBound = r->AddNumericSetting({.Path = QStringLiteral("Eye:RightBound"), .Initial = 60,
                                         .Unit = QStringLiteral("%"), .Digits = 4, .Min = 12.5, .Mid = 60, .Max = 90,
                                         .CoarseMode = tasmValueAbs, .CoarseStep = 2.5, .FineMode = tasmValueAbs,
                                         .FineStep = 0.1, .Atom = 0.05, .Increment = itHorizontal, .SourceBits = 1,
                                         .AfterChange = &RightBoundAfter});
    h.TreshMode = r->AddRadioSwCommand(1, QStringLiteral("Eye:TreshMode"), QStringLiteral("10-90,20-80,Custom"),
                                       &TreshModeAfter);
    // The upper threshold starts at 55 and the lower one ends at 45, so they cannot meet and need
    // no mutual check as the bounds do.
    h.UpTresh = r->AddNumericSetting({.Path = QStringLiteral("Eye:UpTresh"), .Initial = 80,
                                      .Unit = QStringLiteral("%"), .Digits = 4, .Min = 55, .Mid = 80, .Max = 95,
                                      .CoarseMode = tasmValueAbs, .CoarseStep = 2.5, .FineMode = tasmValueAbs,
                                      .FineStep = 0.1, .Atom = 0.05, .SourceBits = 1, .AfterChange = &TreshAfter});
    h.LowTresh = r->AddNumericSetting({.Path = QStringLiteral("Eye:LowTresh"), .Initial = 20,
                                       .Unit = QStringLiteral("%"), .Digits = 4, .Min = 5, .Mid = 20, .Max = 45,
                                       .CoarseMode = tasmValueAbs, .CoarseStep = 2.5, .FineMode = tasmValueAbs,
                                       .FineStep = 0.1, .Atom = 0.05, .SourceBits = 1, .AfterChange = &TreshAfter});
    r->AddRadioSwHandler(QStringLiteral("Eye PAM4 Sample Timing"), 0, QStringLiteral("Eye:PAM4:SamplTiming"),
                         QStringLiteral("CenterEye,IndepEye"))
        ->SetDisabled(true);
    r->AddRadioSwCommand(0, QStringLiteral("Eye:PAM4:CentrLocat"), QStringLiteral("MaxEyeW,MaxEyeH"))->SetDisabled(true);
    h.LvlWidth = r->AddNumericSetting({.Path = QStringLiteral("Eye:PAM4:LvlWidth"), .Initial = 10,
                                       .Unit = QStringLiteral("%"), .Digits = 4, .Min = 1, .Mid = 10, .Max = 30,
                                       .CoarseMode = tasmValueAbs, .CoarseStep = 2, .FineMode = tasmValueAbs,
                                       .FineStep = 0.1, .Atom = 0.05, .Increment = itHorizontal});
    r->AddRadioSwCommand(0, QStringLiteral("Eye:PAM4:TimeOfLvl"), QStringLiteral("EyeCenter,MinRMS"))->SetDisabled(true);
    r->AddRadioSwCommand(0, QStringLiteral("Eye:PAM4:TimeUnits"), QStringLiteral("Second,UnitInterval"))->SetDisabled(true);
    r->AddRadioSwCommand(0, QStringLiteral("Eye:PAM4:AmplUnits"), QStringLiteral("Amplitude,Percent"))->SetDisabled(true);
    h.Statistic = r->AddOnOffCommand(false, QStringLiteral("Eye:Statistic"), &StatisticAfter);
    h.Mode = r->AddRadioSwCommand(0, QStringLiteral("Eye:Mode"), QStringLiteral("Permanent,Window,Weight"), &ModeAfter);
    h.Window = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Eye:Window"), .Initial = 8,
                                                          .Digits = 4, .Min = 8, .Mid = 8, .Max = 4096,
                                                          .CoarseMode = tasm24816, .CoarseStep = 1,
                                                          .FineMode = tasm24816, .FineStep = 1, .SourceBits = 1,
                                                          .AfterChange = &StatCoefAfter});
    h.Weight = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Eye:Weight"), .Initial = 8,
                                                          .Digits = 4, .Min = 8, .Mid = 8, .Max = 4096,
                                                          .CoarseMode = tasm24816, .CoarseStep = 1,
                                                          .FineMode = tasm24816, .FineStep = 1, .SourceBits = 1,
                                                          .AfterChange = &StatCoefAfter});
    r->AddRadioSwCommand(0, QStringLiteral("SHADOW:Eye:ParamGroup"), QStringLiteral("XAxis,YAxis,Optic"));
    // Items disabled in each group, in the order of kGroups. A set bit is an item number: 0x23
    // disables items 0, 1 and 5 of the last group.
    const uint64_t disabled[7] = {0, kNrzOpticalMask, 0, kRzOpticalMask, 0, 0, 0x23};
    for (int g = 0; g < 7; ++g)
        h.Groups[g] = r->AddCheckSwCommand(0, QLatin1String(kGroups[g].Path),
                                           EyeParamMnemonics(kGroups[g].Type, kGroups[g].Group), &ParamGroupAfter,
                                           nullptr, disabled[g]);
    // Written and replayed right after the check groups (in the Eye node),
    // and last in an undo step, so that it orders the lists they rebuilt; a
    // setting of setups and undo only, refused to remote clients.
    h.Order = r->AddTextStringHandler(QStringLiteral("Eye Param Order"), QStringLiteral("Eye:NOGPIB:ParamOrder"),
                                      &ParamOrderAfter);
    h.Order->SetUndoRedoAge(555);
    r->AddGpibStringHandler(QStringLiteral("Eye:Res"), &ResFunction);
    // The measurement area shows the eye labels while the Eye page is the active one.
    SetEyeAnnotationRefresh(&ShowEyeAnnotations);
    RegisterEyePage();
    // The actions run once by hand, so that visibility, enabled states and statistics modes match
    // the initial values; MeasureAfter goes first because it decides which groups are shown.
    MeasureAfter(nullptr);
    TreshModeAfter(nullptr);
    StatisticAfter(nullptr);
}

void RefreshEyeHandlers()
{
    if (!Live())
        return;
    // Every build of this program can show PAM4 eyes; the item stays enabled.
    MeasureAfter(EyeHandlers().Measure);
    StatisticAfter(nullptr);
    TreshModeAfter(nullptr);
    ClearOpticalSelections();
    RebuildEyeResultsPage(true);
}

// The state is static and outlives the tree, so everything tied to the tree or to the measurement
// is emptied by hand here.
void FinalizeEyeHandlers()
{
    TState& s = EyeMeasState();
    RemoveEyeCountingHint();
    s.H = THandlers();
    // From here on Live() is false and the settings read as their defaults.
    s.Root = nullptr;
    FreeHistograms();
    for (auto& list : s.Lists)
        list.clear();
    // Set directly for all three types, as the lists they index are now empty.
    for (int t = 0; t < 3; ++t)
        AnnotatedParametrs().SetAnnotatedParametr(AnnotationKind(t), -1);
    SetEyeAnnotationRefresh(nullptr);
    s.WfmsCount = 0;
    s.NextCalcAt = 64;
    s.FailureHintShown = false;
    s.DbRecalcWanted = false;
}
