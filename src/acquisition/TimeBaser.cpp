/*
 * Keeps the timebase in force (sampling mode, record length, sample rate, scale) by passing
 * requests from editors, the mode selector, undo texts and program calls to a solver, and
 * announces what came of them. NotifyChange does the announcing: it records undo, lets the
 * selector follow and runs the installed change actions with new and old values. The FOld fields
 * hold the last announced state, from which the undo text is written. The free functions work on
 * whatever TimeBaser() returns, with or without a command tree. CreateTimeBaser has to run before
 * CreateTimeBaserHandlers, or the editors attach to the stand-alone object.
 */
#include "acquisition/TimeBaser.h"

#include <QStringList>
#include <cmath>

#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "platform/Errors.h"

namespace {

// Set by CreateTimeBaser and cleared by the object's own destructor; this file does not delete it.
TTimeBaser* gRegistered = nullptr;
// Built on the first use without a registered object, then kept with its state for the rest of the
// process.
std::unique_ptr<TTimeBaser> gStandAlone;
// Collects the mismatches of the last SetTBModeLenResolution or SetTBLenScale call; both clear it
// on entry.
QString gTBSetMessage;

const QString kSelectorPath = QStringLiteral("INSTR:TimeBase:SampleModeSet");

// The longest non-roll record by number of acquired channels: what the
// acquisition buffers hold.
constexpr uint32_t kLongestRecord[3] = {250000, 125000, 62500};

// Maps a longest record back to the channel count whose buffers hold it. Lengths between the table
// values go to the next larger record: 100000 gives noch2 (125000), 62500 still gives noch3_4.
TNumberOfChannels ChannelsOfLongestRecord(double len)
{
    if (len < 62501) return noch3_4;
    if (len < 125001) return noch2;
    return noch1;
}

// The tolerance is relative to the larger magnitude, so it serves picoseconds as well as
// gigasamples. Two zeros count as equal.
bool DiffersRel(double a, double b, double relative)
{
    return std::fabs(a - b) > relative * std::max(std::fabs(a), std::fabs(b));
}

// Null without a registered timebase, and also between registering the object and creating its
// handlers; callers then work on the solver directly.
TRadioSwApplHandler* SelectorHandler()
{
    if (!gRegistered) return nullptr;
    return TimebaseHandlers().SampleMode;
}

QString ModeName(int m)
{
    switch (m) {
    case smsRealTime: return QStringLiteral("Real");
    case smsRandom: return QStringLiteral("Random");
    case smsRoll: return QStringLiteral("Roll");
    default: return QStringLiteral("Auto");
    }
}

// The change action of the mode selector. When NotifyChange itself wrote the selector, the value
// already equals the solver's and the call below returns at once, which ends the circle.
void SelectorAfterChange(TAppleHandler* h)
{
    auto* r = static_cast<TRadioSwApplHandler*>(h);
    TimeBaser().SetSmplingModeSelectorFromSwitherOrProgram(TSamplingModeSelector(r->GetValueForProgram()),
                                                           h->ChangeByOperator());
}

} // namespace

// ---- the object ----

TTimeBaser::TTimeBaser() : TApplComplexObjHandler(nullptr), FTB_Solver(std::make_unique<TTimeBaseSolver>())
{
    SetName(QStringLiteral("Smart TB Hnd"));
    FParamProp[ttbpRecLen] = {0.1, QString()};
    FParamProp[ttbpSmplRate] = {1e-6, QStringLiteral("S/s")};
    FParamProp[ttbpScale] = {1e-6, QStringLiteral("s/div")};
    // Without this the first notification would compare with zeros instead of the solver's
    // starting values.
    StoreFirstParamsAsOld();
}

TTimeBaser::~TTimeBaser()
{
    // Lets TimeBaser() fall back to the stand-alone object once the command tree has deleted this
    // one.
    if (gRegistered == this) gRegistered = nullptr;
}

// Static, so it reads the instance in force, which need not be the object at hand; GetScaleValue
// reads this object's own solver.
double TTimeBaser::GetScale() { return TimeBaser().GetScaleValue(); }
double TTimeBaser::GetScaleValue() const { return FTB_Solver->GetTbVar(ttbpScale); }
int TTimeBaser::GetRecLen() const { return NearestInt(FTB_Solver->GetTbVar(ttbpRecLen)); }
double TTimeBaser::GetSampleRate() const { return FTB_Solver->GetTbVar(ttbpSmplRate); }
double TTimeBaser::GetResolution() const { return 1.0 / GetSampleRate(); }
TTBSmplMode TTimeBaser::GetSamplingMode() const { return FTB_Solver->GetCurrentSamplingMode(); }
TSamplingModeSelector TTimeBaser::GetSelector() const { return FTB_Solver->GetSmplModeSelector(); }
double TTimeBaser::GetNearResolution(double inRes) const { return FTB_Solver->GetNearResolution(inRes); }

bool TTimeBaser::CheckSvjaznostj() const
{
    const bool ok = FTB_Solver->CheckSolverSvjaznostj();
    if (!ok) KASSERT_FAIL(QStringLiteral("Отсутствует связность"));
    return ok;
}

// Colours each editor by whether the solver gives its parameter priority; editors not yet attached
// are skipped.
void TTimeBaser::RefreshColors()
{
    for (int p = 0; p < 3; ++p)
        if (FPseudoHandler[p]) FPseudoHandler[p]->SetColorRedYellow(FTB_Solver->GetParamIsPriorRedYellow(TTB_Params(p)));
}

void TTimeBaser::SetPriority(TTB_Params Fi, TTB_Params Se)
{
    FTB_Solver->SetPriory(Fi, Se);
    RefreshColors();
}

void TTimeBaser::SetFixValuesForAllParameters()
{
    FTB_Solver->SetFixValuesForAllParameters();
    RefreshColors();
}

// Takes the solver's state as the announced one. It must follow the change actions and the undo
// record, which both still need the previous values.
void TTimeBaser::StoreFirstParamsAsOld()
{
    FOldMaxSignalLen = int(FTB_Solver->MaxSignalLen_NonRoll());
    FOldSmplModeSelector = FTB_Solver->GetSmplModeSelector();
    FOldSamplingMode = FTB_Solver->GetCurrentSamplingMode();
    for (int p = 0; p < 3; ++p) FOldValues[p] = FTB_Solver->GetTbVar(TTB_Params(p));
}

// Announces a change the solver has already made. With postInit it records no undo, leaves the
// selector alone and runs every installed action whether or not its value differs; otherwise the
// actions run for what moved since the last announcement.
void TTimeBaser::NotifyChange(bool recordUndo, bool fromControl, bool postInit)
{
    NoteSettingChange();
    FLastChangeByOperator = fromControl;
    if (!postInit) {
        // Comes before StoreFirstParamsAsOld, because ControlState writes the FOld fields: at this
        // point they still describe the state to go back to.
        if (recordUndo) UpdateUndo(!fromControl);
        if (auto* sel = SelectorHandler()) sel->ChangeValueFromProgram(int(FTB_Solver->GetSmplModeSelector()));
    }
    // In the instrument's start phase the actions wait for the initialization
    // pass, whose post-initialization notification runs every one of them.
    if (!postInit && IsUnitStartPhase()) {
        // The delay editor's limits follow the scale even in the start phase. The FOld values stay
        // as they are here; RefreshTimeBaser renews them after the initialization pass.
        RefreshTBDelayLimits();
        FLastChangeByOperator = false;
        return;
    }
    const TTBSmplMode mode = FTB_Solver->GetCurrentSamplingMode();
    // The mode action runs ahead of the parameter actions, yet the solver already holds all new
    // values, so it may read rate, length and scale.
    if ((postInit || mode != FOldSamplingMode) && FAfrerSmplrModeChange) FAfrerSmplrModeChange(this, mode, FOldSamplingMode);
    for (int i = 0; i < 3; ++i) {
        const TTB_Params p = TTB_Params(i);
        // With the relative tolerance of 1e-6, a 1 GS/s rate that moves by 500 S/s is passed over
        // and one that moves by 2000 S/s is announced. A single point in a record of 250000 is
        // 4e-6 and is announced too.
        const double v = FTB_Solver->GetTbVar(p);
        // The scale's atom taken as a relative tolerance serves all three.
        if (!postInit && !DiffersRel(v, FOldValues[i], FParamProp[ttbpScale].Atom)) continue;
        if (FPseudoHandler[i]) {
            FPseudoHandler[i]->SetColorRedYellow(FTB_Solver->GetParamIsPriorRedYellow(p));
            FPseudoHandler[i]->UpdateAllSwitchers();
        }
        if (FAfrerParamChange[i]) FAfrerParamChange[i](this, v, FOldValues[i]);
    }
    if (FAfrer_Status_Change)
        FAfrer_Status_Change(this, FTB_Solver->GetTbVar(ttbpSmplRate), FTB_Solver->GetTbVar(ttbpRecLen),
                             FTB_Solver->GetTbVar(ttbpScale), FOldValues[ttbpSmplRate], FOldValues[ttbpRecLen],
                             FOldValues[ttbpScale]);
    if (!postInit) StoreFirstParamsAsOld();
    // The flag describes the change being announced, so it holds just while the actions run.
    FLastChangeByOperator = false;
}

// Sets a whole timebase at once, as an undo text needs. Both checks come before the first write to
// the solver, so a refused request leaves it untouched.
void TTimeBaser::SetTBFromProgram(TTBSmplMode aSamplMode, double nSampleRate, double nRecLen,
                                  TSamplingModeSelector aSmplModeSelector, int aMaxSignalLen)
{
    // A fixed selector implies its mode; only the automatic one may come with any of the modes.
    if (aSmplModeSelector != smsFullAuto && TTBSmplMode(aSmplModeSelector) != aSamplMode) {
        KASSERT_FAIL(QStringLiteral("sampling mode differs from its selector"));
        return;
    }
    if (aMaxSignalLen < 1) {
        KASSERT_FAIL(QStringLiteral("longest record below 1"));
        return;
    }
    // Mode and longest record go in first, so that the length and rate set next are judged under
    // the limits they belong to.
    FTB_Solver->SetSamplingModeParameters(aSmplModeSelector, aSamplMode, uint32_t(aMaxSignalLen));
    FTB_Solver->SetTbVar(ttbpRecLen, nRecLen);
    FTB_Solver->SetTbVar(ttbpSmplRate, nSampleRate);
    // Compares with the last announced state: more than 0.1 point of length, a relative 1e-5 of
    // rate, or any difference in selector, mode or longest record. Setting the timebase already in
    // force thus makes no undo record and no notification.
    if (std::fabs(FTB_Solver->GetTbVar(ttbpRecLen) - FOldValues[ttbpRecLen]) > 0.1 ||
        DiffersRel(FTB_Solver->GetTbVar(ttbpSmplRate), FOldValues[ttbpSmplRate], 1e-5) ||
        FTB_Solver->GetSmplModeSelector() != FOldSmplModeSelector ||
        FTB_Solver->GetCurrentSamplingMode() != FOldSamplingMode || int(FTB_Solver->MaxSignalLen_NonRoll()) != FOldMaxSignalLen)
        NotifyChange(true, false, false);
}

void TTimeBaser::SetSmplingModeSelectorFromSwitherOrProgram(TSamplingModeSelector aSmplModeSelector,
                                                             bool SwitcherOrGPIB)
{
    // An unchanged selector stops here. This also ends the round trip from NotifyChange through
    // the selector's change action back to this method.
    if (aSmplModeSelector == FTB_Solver->GetSmplModeSelector()) return;
    FTB_Solver->SetSmplModeSelectorFromSwither(aSmplModeSelector);
    NotifyChange(true, SwitcherOrGPIB, false);
}

void TTimeBaser::ChangeLimitsAndRecalcParams()
{
    if (FTB_Solver->ChangeLimitsAndRecalcParameters()) NotifyChange(true, false, false);
}

// Meant for the end of initialization, when every listener needs the values once. It does not
// renew the FOld fields; RefreshTimeBaser does so afterwards.
void TTimeBaser::CallAllHandlersOnChangWhenPostInit() { NotifyChange(false, false, true); }

bool TTimeBaser::ProgramCommand(TTB_Params Param, TTB_Command Command, double Value)
{
    // A false answer of the solver means nothing changed, so there is nothing to announce. The
    // second argument is false for program requests and true for those of the editors.
    if (!FTB_Solver->DoCommand(Param, false, Command, false, Value)) return false;
    NotifyChange(true, false, false);
    return true;
}

// A value entered in an editor. It differs from ProgramCommand in being announced as the
// operator's change, which the scale's change action looks at.
void TTimeBaser::DirectValue(TTB_Params Param, double Value)
{
    if (FTB_Solver->DoCommand(Param, true, tcmndSet, false, Value)) NotifyChange(true, true, false);
}

// Turns the editor's buttons into solver commands. Coarse and fine steps differ in the fourth
// argument; minimum, middle and maximum become an ordinary set to the bound the solver gives at
// that moment.
void TTimeBaser::EditCommand(TTB_Params Param, TEditCommandToBoss ecb, bool FromRepeat)
{
    bool changed = false;
    switch (ecb) {
    case ecbIncCoarse: changed = FTB_Solver->DoCommand(Param, true, tcmndStepUp, true, 0); break;
    case ecbDecCoarse: changed = FTB_Solver->DoCommand(Param, true, tcmndStepDown, true, 0); break;
    case ecbIncFine: changed = FTB_Solver->DoCommand(Param, true, tcmndStepUp, false, 0); break;
    case ecbDecFine: changed = FTB_Solver->DoCommand(Param, true, tcmndStepDown, false, 0); break;
    case ecbMin: changed = FTB_Solver->DoCommand(Param, true, tcmndSet, false, FTB_Solver->GetMinParamValue(Param)); break;
    case ecbMid: changed = FTB_Solver->DoCommand(Param, true, tcmndSet, false, FTB_Solver->GetMidParamValue(Param)); break;
    case ecbMax: changed = FTB_Solver->DoCommand(Param, true, tcmndSet, false, FTB_Solver->GetMaxParamValue(Param)); break;
    }
    // A held button repeats its step: the steps after the first make no new undo record.
    if (changed) NotifyChange(!FromRepeat, true, false);
}

QString TTimeBaser::ValueText(TTB_Params Param) const
{
    const double v = FTB_Solver->GetTbVar(Param);
    // A record length is a count of points, so it is shown whole and without an engineering
    // prefix, unlike rate and scale.
    if (Param == ttbpRecLen) return FormatValueWithEngPrefix(ammNone, 6, false, std::nearbyint(v)) + FParamProp[Param].Dimens;
    return FormatValueWithEngPrefix(ammBoth, 6, false, v) + FParamProp[Param].Dimens;
}

double TTimeBaser::ProgressPercent(TTB_Params Param) const
{
    const double p = LogPositionPercent(FTB_Solver->GetTbVar(Param), FTB_Solver->GetMinParamValue(Param),
                                        FTB_Solver->GetMaxParamValue(Param));
    // A value outside the solver's bounds would otherwise give a position beyond the ends of the
    // bar.
    return std::clamp(p, 0.0, 100.0);
}

// The channel count is not stored; it is read back from the longest record, which alone goes into
// the undo text.
TNumberOfChannels TTimeBaser::NumberOfChannels() const
{
    return ChannelsOfLongestRecord(FTB_Solver->MaxSignalLen_NonRoll());
}

void TTimeBaser::SetNumberOfChannels(TNumberOfChannels Value)
{
    if (Value == NumberOfChannels()) return;
    // The table is indexed by the enum, so the order noch1, noch2, noch3_4 must match 250000,
    // 125000, 62500.
    FTB_Solver->SetMaxSignalLen_NonRoll(kLongestRecord[Value]);
    NotifyChange(true, false, false);
}

// Writes the last announced state, not the solver's present one. While NotifyChange records undo
// this is the state before the change; at rest the two agree within the notification tolerances.
QString TTimeBaser::TBVal_UndoString() const
{
    return QStringLiteral("SmplMdSelect=%1,SmplMode=%2,SamplRate=%3,MaxLength=%4,Length=%5")
        .arg(int(FOldSmplModeSelector))
        .arg(int(FOldSamplingMode))
        .arg(DotFloatToStr(FOldValues[ttbpSmplRate]))
        .arg(FOldMaxSignalLen)
        .arg(qlonglong(NearestInt64(FOldValues[ttbpRecLen])));
}

// Restores the state from such a text. An item that is missing, unreadable or out of range leaves
// its default; a text without exactly five items gives the defaults altogether. If a name occurs
// twice, the last valid one counts.
void TTimeBaser::SetTBVal_UndoString(const QString& Text)
{
    int sel = smsFullAuto, mode = smsRandom, maxLen = 250000;
    double rate = 2e10, len = 2000;
    // The separator is a comma, so numbers must carry a decimal point; DotFloatToStr and
    // DotStrToFloatDef are used for both directions.
    const QStringList items = Text.split(QLatin1Char(','));
    if (items.size() == 5) {
        for (const QString& item : items) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            const QString name = item.left(eq).trimmed();
            bool ok = false;
            const double v = DotStrToFloatDef(item.mid(eq + 1).trimmed(), 0, &ok);
            if (!ok || !std::isfinite(v)) continue;
            // The ranges are checked before the conversion, because a double beyond the range of
            // int cannot be converted in a defined way. For MaxLength the table does this: 100000
            // becomes 125000 and 1e12 becomes 250000.
            if (name == QLatin1String("SmplMdSelect") && v >= 0 && v <= 3) sel = int(v);
            else if (name == QLatin1String("SmplMode") && v >= 0 && v <= 2) mode = int(v);
            else if (name == QLatin1String("MaxLength") && v >= 1) maxLen = int(kLongestRecord[ChannelsOfLongestRecord(v)]);
            else if (name == QLatin1String("SamplRate") && v > 0) rate = v;
            else if (name == QLatin1String("Length") && v > 0) len = v;
        }
    }
    // The longest record is one the acquisition buffers hold (a text from a
    // setup file of anyone's making may ask for more: the length follows the
    // longest record, so it stays within them too). A damaged text must not
    // leave a mode that its selector cannot have.
    if (sel != smsFullAuto) mode = sel;
    SetTBFromProgram(TTBSmplMode(mode), rate, len, TSamplingModeSelector(sel), maxLen);
    // Makes the restored values the ones later recalculations start from.
    SetFixValuesForAllParameters();
}

// WriteMode is seen from the object: true applies the text to the timebase, false fills it from
// the timebase.
void TTimeBaser::ControlState(QString& s, bool, bool WriteMode)
{
    if (WriteMode)
        SetTBVal_UndoString(s);
    else
        s = TBVal_UndoString();
}

// ---- the instance and its operations ----

TTimeBaser& TimeBaser()
{
    if (gRegistered) return *gRegistered;
    if (!gStandAlone) gStandAlone = std::make_unique<TTimeBaser>();
    return *gStandAlone;
}

bool TimeBaserRegistered() { return gRegistered != nullptr; }

// The reset struct has generation -1, so it is cleared again at each call until a registration
// routine stores the current generation. Pointers entered before that would be lost at the next
// call.
TTimebaseHandlers& TimebaseHandlers()
{
    static TTimebaseHandlers h;
    if (h.Generation != RootTreeGeneration()) h = TTimebaseHandlers();
    return h;
}

// Derives the delay editor's steps from the scale. At 1e-6 s/div the coarse step is 1e-6, the fine
// step 1e-7, the atom 1e-8 and the minimum -5e-6 s, half of the ten divisions.
void RefreshTBDelayLimits()
{
    auto* d = TimebaseHandlers().Delay;
    if (!d) return;
    const double scale = TTimeBaser::GetScale();
    const double fine = RoundTo125(scale / 10);
    d->ChangeConditions(TChangedConditions{.Atom = fine / 10});
    d->ChangeConditions(TChangedConditions{.CoarseStep = RoundTo125(scale)});
    d->ChangeConditions(TChangedConditions{.FineStep = fine});
    d->ChangeConditions(TChangedConditions{.Max = 4.28});
    d->ChangeConditions(TChangedConditions{.Min = -5 * scale});
}

void CreateTimeBaser()
{
    if (!RootTreeSpider) return;
    auto* tb = new TTimeBaser();
    RootTreeSpider->AddComplexObjectHandler(QStringLiteral("NOGPIB:TBObj"), tb);
    // Set after the object has joined the tree; until then TimeBaser() gives the stand-alone one.
    gRegistered = tb;
}

void CreateTimeBaserHandlers()
{
    if (!RootTreeSpider) return;
    TTimeBaser& tb = TimeBaser();
    TTimebaseHandlers& k = TimebaseHandlers();
    // Must be stored before anything else asks TimebaseHandlers(), which would otherwise clear the
    // fields filled below.
    k.Generation = RootTreeGeneration();
    k.SampleMode = RootTreeSpider->AddRadioSwHandler(QStringLiteral("TB_SampleModeSelector"), int(tb.GetSelector()),
                                                     kSelectorPath, QStringLiteral("RealTime,RandomET,Roll,Auto"),
                                                     &SelectorAfterChange);
    struct TEd {
        const char* name;
        const char* path;
        TTB_Params param;
    };
    static const TEd eds[] = {{"TB Scale PseudoHnd", "INSTR:TimeBase:ScaleT", ttbpScale},
                              {"TB SmplRate PseudoHnd", "INSTR:TimeBase:SmplRate", ttbpSmplRate},
                              {"TB RecLen PseudoHnd", "INSTR:TimeBase:RecLen", ttbpRecLen}};
    for (const TEd& e : eds) {
        const TTB_Params p = e.param;
        auto* h = RootTreeSpider->AddPseudo_EditApplHandler(
            QLatin1String(e.name), QLatin1String(e.path), itHorizontal, 0, ammBoth, 6, teptPositive, false,
            [p](TAppleHandler*, double v) { TimeBaser().DirectValue(p, v); },
            [p](TAppleHandler*) { return TimeBaser().ValueText(p); },
            [p](TAppleHandler*, TEditCommandToBoss ecb, bool rep) { TimeBaser().EditCommand(p, ecb, rep); },
            [p](TAppleHandler*) { return TimeBaser().ProgressPercent(p); });
        tb.SetPseudoHandler(p, h);
        if (p == ttbpScale) k.ScaleT = h;
    }
}

// Brings everything in line after initialization: first the solver takes over the selector's
// value, then all change actions run, and at last the state becomes the announced one.
void RefreshTimeBaser()
{
    TTimeBaser& tb = TimeBaser();
    if (auto* sel = SelectorHandler())
        if (sel->AfterChange()) sel->AfterChange()(sel);
    tb.CallAllHandlersOnChangWhenPostInit();
    tb.StoreFirstParamsAsOld();
}

// The result tells whether the solver is consistent, not whether the scale came out as asked;
// compare GetTBScale for that.
bool SetTBScale(double secondsPerDiv)
{
    TimeBaser().ProgramCommand(ttbpScale, tcmndSet, secondsPerDiv);
    return TimeBaser().CheckSvjaznostj();
}

void SetTBRecLen(double Points) { TimeBaser().ProgramCommand(ttbpRecLen, tcmndSet, Points); }

void SetTBResolution(double Seconds)
{
    // The negated comparison refuses NaN as well as zero and negative periods. A valid 2e-9 s
    // becomes a rate of 5e8 S/s.
    if (!(Seconds > 1e-15)) {
        KASSERT_FAIL(QStringLiteral("SetTBResolution: period too short"));
        return;
    }
    TimeBaser().ProgramCommand(ttbpSmplRate, tcmndSet, 1.0 / Seconds);
}

// Goes through the selector's handler when there is one, so that the control shows the mode; its
// change action passes the value on to the timebase.
void SetSampleModeSelector(TSamplingModeSelector Selector)
{
    if (auto* sel = SelectorHandler())
        sel->ChangeValueFromProgram(int(Selector));
    else
        TimeBaser().SetSmplingModeSelectorFromSwitherOrProgram(Selector, false);
    TimeBaser().CheckSvjaznostj();
}

// Every count but 1 and 2 is taken as the 3 or 4 channel case, so a count of 3 reads back as 4
// from TBNumberOfChannels.
void SetTBNumberOfChannels(int count)
{
    TimeBaser().SetNumberOfChannels(count == 1 ? noch1 : count == 2 ? noch2 : noch3_4);
}

int TBNumberOfChannels()
{
    switch (TimeBaser().NumberOfChannels()) {
    case noch1: return 1;
    case noch2: return 2;
    default: return 4;
    }
}

// Asks for mode, length and resolution in turn and then compares what the solver settled on.
// Everything that differs is added to the message; the timebase stays as it came out even when the
// answer is false.
bool SetTBModeLenResolution(int selector, int32_t length, double resolution)
{
    gTBSetMessage.clear();
    if (selector < smsRealTime || selector > smsFullAuto || length < 1 || !(resolution > 1e-15)) {
        gTBSetMessage = QStringLiteral("Invalid request; ");
        return false;
    }
    TTimeBaser& tb = TimeBaser();
    const TTB_Params fi = tb.Solver().FirstPriory(), se = tb.Solver().SecondPriory();
    // For this request length and rate have priority, so that the scale is what gives way. The
    // caller's order is put back after the last step.
    tb.SetPriority(ttbpRecLen, ttbpSmplRate);
    SetSampleModeSelector(TSamplingModeSelector(selector));
    SetTBRecLen(length);
    // Fixes the length just set before the resolution is asked for, so that the solver works from
    // it.
    tb.SetFixValuesForAllParameters();
    SetTBResolution(resolution);
    tb.SetPriority(fi, se);
    bool ok = true;
    if (int(tb.GetSamplingMode()) != selector) {
        gTBSetMessage += QStringLiteral("SamplingMode: ") + ModeName(tb.GetSamplingMode()) + QStringLiteral(" instead ") +
                         ModeName(selector) + QStringLiteral("; ");
        ok = false;
    }
    if (tb.GetRecLen() != length) {
        gTBSetMessage += QStringLiteral("Rec. Len: %1 instead %2; ").arg(tb.GetRecLen()).arg(length);
        ok = false;
    }
    // The resolution went through a reciprocal on its way, so it is compared with a relative 1e-7
    // rather than exactly.
    if (DiffersRel(tb.GetResolution(), resolution, 1e-7)) {
        gTBSetMessage += QStringLiteral("Resolution: ") + DotFloatToStr(tb.GetResolution()) + QStringLiteral(" instead ") +
                         DotFloatToStr(resolution) + QStringLiteral("; ");
        ok = false;
    }
    return ok;
}

// Picks the mode from the wanted length and scale. Unlike SetTBModeLenResolution it leaves a new
// order of priority behind: scale first, then length.
bool SetTBLenScale(double RecLen, double Scale)
{
    gTBSetMessage.clear();
    if (!(RecLen >= 1) || !(Scale > 0)) {
        gTBSetMessage = QStringLiteral("Invalid request; ");
        return false;
    }
    TTimeBaser& tb = TimeBaser();
    tb.SetPriority(ttbpRecLen, ttbpSmplRate);
    // Ten divisions over the points give the time per point. 1e-7 s/div with 1000 points is 1e-10
    // x 10 = 1e-9 s and needs random sampling; 1e-6 s/div is 1e-8 s and fits real time. The bound
    // lies just under 2 ns so that 2 ns itself stays real time.
    SetSampleModeSelector(10 * Scale / RecLen < 1.999998e-9 ? smsRandom : smsRealTime);
    SetTBRecLen(RecLen);
    tb.SetFixValuesForAllParameters();
    SetTBScale(Scale);
    tb.SetPriority(ttbpScale, ttbpRecLen);
    bool ok = true;
    // A longer record is accepted up to 2.5 times the request: 1000 points may come out as 1000 to
    // 2500.
    if (tb.GetRecLen() < RecLen || tb.GetRecLen() > 2.5 * RecLen) {
        gTBSetMessage += QStringLiteral("Rec. Len: %1 instead %2; ").arg(tb.GetRecLen()).arg(qlonglong(NearestInt64(RecLen)));
        ok = false;
    }
    if (DiffersRel(tb.GetScaleValue(), Scale, 1e-2)) {
        gTBSetMessage += QStringLiteral("Resolution: ") + DotFloatToStr(tb.GetScaleValue()) + QStringLiteral(" instead ") +
                         DotFloatToStr(Scale) + QStringLiteral("; ");
        ok = false;
    }
    return ok;
}

QString GetTBSetMessage() { return gTBSetMessage; }

void FixAllTBParameters() { TimeBaser().SetFixValuesForAllParameters(); }

// ---- the timebase in force ----

int GetSamplingMode() { return int(TimeBaser().GetSamplingMode()); }
bool IsRealTimeSampling() { return TimeBaser().GetSamplingMode() == smsRealTime; }
bool IsRandomSampling() { return TimeBaser().GetSamplingMode() == smsRandom; }
bool IsRollSampling() { return TimeBaser().GetSamplingMode() == smsRoll; }
bool IsNotRollSampling() { return !IsRollSampling(); }
double& TrigPosPercentSetting()
{
    static double percent = 50;
    return percent;
}
// Reads 0 in roll without touching the setting, which is in force again as soon as roll ends.
double GetTrigPosPercent() { return IsRollSampling() ? 0.0 : TrigPosPercentSetting(); }
// With 50 % and 1e-6 s/div the record starts at -0.5 x 1e-5 = -5e-6 s.
double GetTrigTimeOffset() { return -GetTrigPosPercent() / 100.0 * TTimeBaser::GetScale() * 10.0; }
int32_t GetTBRecLen() { return TimeBaser().GetRecLen(); }
double GetTBSampleRate() { return TimeBaser().GetSampleRate(); }
double GetTimePerPoint() { return TimeBaser().GetResolution(); }
// In random sampling the answer is the fixed 5e8 S/s, a 2 ns period, whatever the finer rate of
// the interleaved record.
double GetSampleRateOrRTBase() { return IsRandomSampling() ? 5e8 : GetTBSampleRate(); }
double GetTBScale() { return TTimeBaser::GetScale(); }
double GetTBScaleSec() { return TTimeBaser::GetScale(); }
