/*
 * Checks each new measurement result against bounds set for its parameter, counts passes and
 * failures, and beeps, saves waveforms or stops the acquisition when the chosen condition is met.
 * One shared state holds the menu and remote handlers, the counters and the save name, while the
 * limits themselves are kept in the FLimits of the measured parameters. After-change procedures
 * copy a user's, remote or setup edit from handler to parameter, and RefreshLimitSlots copies the
 * other way when the list changes. The pass itself takes its bounds from the parameters and its
 * switches from the handlers, so both sides have to agree. RegisterLimitHandlers has to run before
 * the handlers can be used, and FinalizeLimitTest drops them again.
 */
#include "measurements/LimitTest.h"

#include <QDir>
#include <algorithm>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/RunPreparation.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasSettings.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "waveforms/AutomaticSaves.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SetupFiles.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformSave.h"

namespace {

// The lowest finite single-precision value marks "no value" here: both limits start with it, and
// RunLimitTest takes a result that is not above it as not found.
constexpr double kLowestSingle = -3.4028234663852886e38;
// The order of the three formats has to match the items of Limit:FileFormat, because the filter
// index of the save dialog is written straight into that handler.
const char* const kSaveFilter =
    "Binary format (*.wfm)|*.wfm|Verbose format (*.txt)|*.txt|Y values formats (*.txty)|*.txty";

// Pointers stay null until RegisterSlot fills them. It fills a slot as a whole, so a test of Activ
// alone is enough to know that the other handlers exist.
struct TSlotHandlers {
    TOnOffAppleHandler* Activ = nullptr;
    TDoubleEditApplHandler* Num[kLimDoubleCount] = {};
    TRadioSwApplHandler* Radio[kLimRadioCount] = {};
};

struct TLimitState {
    // Element 0 is unused, so that a slot number indexes directly; entry i of the measurement list
    // belongs to slot i + 1.
    TSlotHandlers Slot[kLimitSlots + 1];  // 1..12
    TFlyListBoxHandler* NPar = nullptr;
    TOnOffAppleHandler* TestOn = nullptr;
    TDoubleEditApplHandler* AutoCenter = nullptr;
    TSideCommandAppleHandler* SetInitVal = nullptr;
    TRadioSwApplHandler* RunUntil = nullptr;
    TIntEditApplHandler* Failures = nullptr;
    TIntEditApplHandler* NWfms = nullptr;
    TCheckSwApplHandler* Action = nullptr;
    TRadioSwApplHandler* If = nullptr;
    TRadioSwApplHandler* FileFormat = nullptr;
    TApplStringHandler* FileName = nullptr;
    // RefillParameterList looks the choice up by this name, so it survives a change of order in
    // the list.
    QString ChosenName;  // name with source of the chosen parameter
    // Counts test passes, not parameters: one pass over three active slots adds 1. This is the
    // count compared with Limit:NWfms.
    uint32_t TestedPasses = 0;
    // Sums the failures of the slots, so a single pass can add several. This is the count compared
    // with Limit:Failures.
    uint32_t Failures_ = 0;
    // Number of files saved under the present BaseName; zero gives the plain name without a
    // suffix.
    int SaveCounter = 0;
    // Folder and name in one string. Empty means that no name was given yet, and the code that
    // needs one falls back to "Noname" in LimitFolder.
    QString BaseName;
    // Joined to a name without a separator, so it has to end with a slash. Empty makes LimitFolder
    // ask for the default folder at the next use.
    QString Folder;
    // Set when the test is switched on and kept after it is switched off, until registration or
    // finalization resets the whole state.
    bool UsedOnce = false;
    bool Refreshing = false;  // slot handlers are being written from their parameters
};

// The state is built at the first call, so functions called before registration find null handlers
// and zero counters rather than an unbuilt object.
TLimitState& Limits()
{
    static TLimitState s;
    return s;
}

// Slots above 9 use a hexadecimal digit to keep the prefix one character wide: slot 3 gives
// "Limit3:", slot 12 gives "LimitC:". SlotOfHandler depends on that single digit.
QString SlotPrefix(int slot) { return QStringLiteral("Limit") + QString::number(slot, 16).toUpper() + QLatin1Char(':'); }

QString LimitFolder()
{
    if (Limits().Folder.isEmpty()) {
        QString f = GetDataFolder(TDataFolder::LimitTestFiles);
        if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
        Limits().Folder = f;
    }
    return Limits().Folder;
}

// The clamp keeps the number within the three formats, since it also serves as dialog filter index
// and as the file type of the save.
int FileFormat() { return std::clamp(GetValueForProgram(Limits().FileFormat), 0, 2); }

// Slot number 1..12 of a slot handler from the hexadecimal digit after "Limit".
int SlotOfHandler(const TAppleHandler* h)
{
    const QString path = UpperAscii(h ? h->Command() : QString());
    // The first occurrence is the slot's own word: in "LIMITA:UPLIMIT" the search stops at 0, the
    // digit is "A" and the slot 10, although "UPLIMIT" contains the word again. A command such as
    // "LIMIT:TESTON" has no digit there and ends in the assertion.
    const qsizetype at = path.indexOf(QLatin1String("LIMIT"));
    if (at >= 0 && at + 5 < path.size()) {
        bool ok = false;
        const int slot = path.mid(at + 5, 1).toInt(&ok, 16);
        if (ok && slot >= 1 && slot <= kLimitSlots) return slot;
    }
    KASSERT_FAIL(QStringLiteral("UNKNOWN Handler"));
}

// Gives null for a slot without a list entry. Slot 0 does so too, which lets callers pass
// ChosenLimitParameter() + 1 when the choice is -1.
TParameterOfMeas* ParamOfSlot(int slot)
{
    const int index = slot - 1;
    return index >= 0 && index < MeasList().Count() && index < kLimitSlots ? MeasList().GetParams(index) : nullptr;
}

// The Tested and Failures cells of the line of list entry `index`: the
// waveforms tested, and the failures with their share in percent.
void WriteLimitCountCells(int index, const TLimitTestParameters& lp)
{
    // Nothing tested yet gives 0 instead of a division by zero; 3 failures in 12 tested give 25.
    const double share = lp.FCheckedWfms ? double(lp.FFailedWfms) / lp.FCheckedWfms * 100 : 0;
    WriteMeasResultCellHook(index + 1, 3, QString::number(lp.FCheckedWfms));
    const QString failed = QStringLiteral("%1 (%2%)").arg(lp.FFailedWfms).arg(FormatValueWithEngPrefix(ammBoth, 3, false, share));
    WriteMeasResultCellHook(index + 1, 4, failed);
}

// Name part of a path (no folder).
QString QFileInfoName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

void RunUntilAfter(TAppleHandler*);
void RefreshFileEdits();

bool InInstrumentInit() { return ForceChangeActions && !IsUnitStartPhase(); }

// A slot handler's change is kept by its parameter when it came from the user,
// a remote client, a setup or undo, or the per-instrument initialization.
bool ShouldStore(const TAppleHandler* h)
{
    // While handlers are filled from the parameters, storing would write half-updated values back
    // into their source. Changes made by the program are normally refused as well, so code that
    // sets a handler itself, such as SetInitValAction or SwitchLimitTestOff, has to update the
    // parameter on its own.
    if (Limits().Refreshing || IsUnitStartPhase()) return false;
    if (InInstrumentInit()) return true;
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    return who == wcvFromSwitcherA || who == wcvFromGPIBA || who == wcvFromSetupUndoA;
}

void SetDisabledOf(TAppleHandler* h, bool disabled)
{
    if (h) h->SetDisabled(disabled);
}

// ---- handler <-> stored settings -----------------------------------------------------------

void RdFrom_Handler(TLimDoubleParam& p, bool Full, const TDoubleEditApplHandler* h)
{
    p.Value = h->GetValueForProgram();
    if (!Full) return;
    p.Unit = h->Dimension();
    p.Min = h->Min();
    p.Max = h->Max();
    p.Mid = h->Mid();
    p.CoarseStepMode = h->CoarseStepMode();
    p.CoarseStep = h->CoarseStep();
    p.FineStep = h->FineStep();
    p.Atom = h->AtomInForce();
    p.Feature = h->GetFeature();
}

void WrTo_Handler(const TLimDoubleParam& p, TDoubleEditApplHandler* h)
{
    h->SetColorBits(p.ColorBits);
    // The conditions go in before the value, so that the value meets the range it was stored with
    // and not the one left by the previous parameter of this slot. The inner max keeps the upper
    // end of the clamp from falling below Min, which std::clamp does not allow: Min 0 with Max -5
    // clamps Mid to 0.
    h->ChangeConditions({.Unit = p.Unit, .MegaMicro = ammBoth, .Min = p.Min,
                         .Mid = std::clamp(p.Mid, p.Min, std::max(p.Min, p.Max)), .Max = p.Max,
                         .CoarseMode = TAStepMode(p.CoarseStepMode), .CoarseStep = p.CoarseStep,
                         .FineMode = tasmValueAbs, .FineStep = p.FineStep, .Atom = p.Atom, .Feature = p.Feature});
    h->ChangeValueFromProgram(p.Value);
}

// Works from the values the handlers hold now, so it has to be called after they are written. The
// slot's switch governs just the three selectors of the first loop; the remaining fields follow
// the selector that gives them a meaning.
void ApplySlotEnabling(int slot)
{
    TSlotHandlers& s = Limits().Slot[slot];
    if (!s.Activ) return;
    const bool on = !s.Activ->Disabled() && s.Activ->GetValueForProgram();
    for (int r : {lrpLimMd, lrpFailWhen, lrpNotFound}) SetDisabledOf(s.Radio[r], !on);
    const int mode = s.Radio[lrpLimMd]->GetValueForProgram();
    // Center mode opens the selectors for center and delta, Limit mode opens the two fixed bounds;
    // the two groups exclude each other.
    SetDisabledOf(s.Radio[lrpCentrMd], mode != lmCenter);
    SetDisabledOf(s.Radio[lrpDeltaMd], mode != lmCenter);
    SetDisabledOf(s.Num[ldpUpLim], mode != lmLimit);
    SetDisabledOf(s.Num[ldpLoLim], mode != lmLimit);
    SetDisabledOf(s.Num[ldpCentrVal], s.Radio[lrpCentrMd]->GetValueForProgram() != lcmUserDef);
    const int delta = s.Radio[lrpDeltaMd]->GetValueForProgram();
    SetDisabledOf(s.Num[ldpDDev], delta != ldStdDev);
    SetDisabledOf(s.Num[ldpDUserDef], delta != ldUserDef);
    SetDisabledOf(s.Num[ldpDUserPerc], delta != ldUserPerc);
}

// "SHADOW:Lim:SetInitVal" is offered for the chosen slot when it has
// something to set.
void UpdateSetInitValEnabling()
{
    TLimitState& st = Limits();
    if (!st.SetInitVal) return;
    const int k = ChosenLimitParameter();
    bool allowed = false;
    if (k >= 0 && k < kLimitSlots) {
        const TSlotHandlers& s = st.Slot[k + 1];
        allowed = s.Radio[lrpLimMd]->GetValueForProgram() == lmLimit ||
                  s.Radio[lrpCentrMd]->GetValueForProgram() == lcmUserDef ||
                  s.Radio[lrpDeltaMd]->GetValueForProgram() == ldUserDef;
    }
    st.SetInitVal->SetDisabled(!allowed);
}

// The parameter list of the limit page: names with limit mark, keeping the
// chosen parameter when it is still listed.
void RefillParameterList()
{
    TLimitState& st = Limits();
    if (!st.NPar) return;
    TMeasList& l = MeasList();
    QStringList items;
    int keep = -1;
    for (int i = 0; i < l.Count(); ++i) {
        const TParameterOfMeas* p = l.GetParams(i);
        items << QLatin1Char('"') + p->GetNameWithLimitMark() + QLatin1Char('"');
        // The first match wins if two entries carry the same name with source.
        if (keep < 0 && p->FNameWithSource == st.ChosenName) keep = i;
    }
    st.NPar->SetItemsDelimitedStrings(items.join(QLatin1Char(',')));
    // An empty list leaves ChosenName alone, so the choice comes back when the parameter is listed
    // again. In a list that no longer holds it, entry 0 and its name become the new choice.
    if (l.Count() > 0) {
        const int chosen = keep >= 0 ? keep : 0;
        st.NPar->ChangeValueFromProgram(chosen);
        st.ChosenName = l.GetParams(chosen)->FNameWithSource;
    }
    UpdateSetInitValEnabling();
}

// ---- after-change actions -----------------------------------------------------------------------

void ActivAfter(TAppleHandler* h)
{
    const int slot = SlotOfHandler(h);
    TParameterOfMeas* p = ParamOfSlot(slot);
    // The store comes before CheckActiveLimits, which reads FActive from the parameters and would
    // otherwise decide by the old state.
    if (p && ShouldStore(h)) p->FLimits.FActive = static_cast<TOnOffAppleHandler*>(h)->GetValueForProgram();
    if (p) CheckActiveLimits();
    ApplySlotEnabling(slot);
    // A refresh walks through all slots and has already refilled the list once, so the work common
    // to the page is left out here.
    if (!Limits().Refreshing) {
        RefillParameterList();
        RunUntilAfter(nullptr);
        RefreshFileEdits();
    }
}

void ActivDisabilityChanged(TAppleHandler* h, bool disabled)
{
    const int slot = SlotOfHandler(h);
    if (TParameterOfMeas* p = ParamOfSlot(slot); p && !Limits().Refreshing) {
        // Keeps the stored flag equal to the handler when its disability changes from outside.
        // During a refresh the parameter is the source and must not be overwritten.
        p->FLimits.FDisabled = disabled;
        CheckActiveLimits();
    }
    ApplySlotEnabling(slot);
}

// The handler is identified by comparing pointers, so just the selector that changed is stored;
// the other three keep their stored values even if their handlers differ.
void RadioAfter(TAppleHandler* h)
{
    const int slot = SlotOfHandler(h);
    TParameterOfMeas* p = ParamOfSlot(slot);
    TSlotHandlers& s = Limits().Slot[slot];
    if (p && ShouldStore(h))
        for (int i = 0; i < kLimRadioCount; ++i)
            if (s.Radio[i] == h) p->FLimits.FRadioHndParams[i] = uint8_t(s.Radio[i]->GetValueForProgram());
    ApplySlotEnabling(slot);
    UpdateSetInitValEnabling();
}

void DoubleAfter(TAppleHandler* h)
{
    const int slot = SlotOfHandler(h);
    TSlotHandlers& s = Limits().Slot[slot];
    TDoubleEditApplHandler* up = s.Num[ldpUpLim];
    TDoubleEditApplHandler* low = s.Num[ldpLoLim];
    bool moved = false;
    // The bounds never cross: the other one moves just past the new one.
    if (!Limits().Refreshing && low->GetValueForProgram() > up->GetValueForProgram()) {
        if (h == up) {
            const double u = up->GetValueForProgram();
            low->ChangeValueFromProgram(u - std::fabs(u) * 1e-10);
            moved = true;
        } else if (h == low) {
            const double l = low->GetValueForProgram();
            up->ChangeValueFromProgram(l + std::fabs(l) * 1e-10);
            moved = true;
        }
    }
    TParameterOfMeas* p = ParamOfSlot(slot);
    if (p && ShouldStore(h)) {
        for (int i = 0; i < kLimDoubleCount; ++i)
            if (s.Num[i] == h) RdFrom_Handler(p->FLimits.FDoubleHndParams[i], false, s.Num[i]);
        // The partner was moved by the program, a change that ShouldStore does not accept as the
        // user's, so both bounds are stored together with the edit that caused the move.
        if (moved) {
            RdFrom_Handler(p->FLimits.FDoubleHndParams[ldpUpLim], false, up);
            RdFrom_Handler(p->FLimits.FDoubleHndParams[ldpLoLim], false, low);
        }
    }
}

void NParAfter(TAppleHandler*)
{
    const int k = ChosenLimitParameter();
    // The index is checked against the list because the list can be empty or shorter than the
    // handler's last value.
    if (k >= 0 && k < MeasList().Count()) Limits().ChosenName = MeasList().GetParams(k)->FNameWithSource;
    UpdateSetInitValEnabling();
}

// Proposes limits from the statistics gathered so far: with mean 5 and deviation 0.1, Limit mode
// gets 4.7 and 5.3, while Center mode gets a center of 5 and a delta of 0.3 where these are user
// defined. Without a chosen parameter or without data it changes nothing.
void SetInitValAction(TAppleHandler*)
{
    const int k = ChosenLimitParameter();
    TParameterOfMeas* p = ParamOfSlot(k + 1);
    if (!p) return;
    const TStatH* st = p->FStatOfParam.get();
    if (st->n() < 1) return;
    const double m = st->M();
    // A single value has no deviation, so zero is used and both limits land on the mean.
    const double s = st->n() > 1 ? st->D() : 0;
    TSlotHandlers& h = Limits().Slot[k + 1];
    if (h.Radio[lrpLimMd]->GetValueForProgram() == lmLimit) {
        h.Num[ldpUpLim]->ChangeValueFromProgram(m + 3 * s);
        h.Num[ldpLoLim]->ChangeValueFromProgram(m - 3 * s);
    } else {
        if (h.Radio[lrpCentrMd]->GetValueForProgram() == lcmUserDef) h.Num[ldpCentrVal]->ChangeValueFromProgram(m);
        if (h.Radio[lrpDeltaMd]->GetValueForProgram() == ldUserDef) h.Num[ldpDUserDef]->ChangeValueFromProgram(3 * s);
    }
    // Values set by this action belong to the parameter as if typed.
    for (int i = 0; i < kLimDoubleCount; ++i) RdFrom_Handler(p->FLimits.FDoubleHndParams[i], false, h.Num[i]);
}

// Switching on starts a new test by clearing the limit record of the listed parameters and both
// totals. Switching off leaves them, so the final counts can still be read after RunLimitTest has
// ended the test itself.
void TestOnAfter(TAppleHandler* h)
{
    if (static_cast<TOnOffAppleHandler*>(h)->GetValueForProgram()) {
        Limits().UsedOnce = true;
        RebuildMeasResultPageHook(false);
        for (int i = 0; i < MeasList().Count(); ++i) MeasList().GetParams(i)->FLimits.Clear();
        Limits().TestedPasses = 0;
        Limits().Failures_ = 0;
    }
    // When switching on, this second rebuild comes after the clearing and so shows the fresh
    // counts.
    RebuildMeasResultPageHook(false);
}

// The argument is unused, which lets other code call this with null just to bring the two count
// fields into line with the selector.
void RunUntilAfter(TAppleHandler*)
{
    const int mode = GetValueForProgram(Limits().RunUntil);
    SetDisabledOf(Limits().Failures, mode != lruFailur);
    SetDisabledOf(Limits().NWfms, mode != lruWfm);
}

void ActionAfter(TAppleHandler* h)
{
    TLimitState& st = Limits();
    auto* c = static_cast<TCheckSwApplHandler*>(h);
    // Item 1 is "Save". Unticking it, ticking another item, or a forced run of the change actions
    // must not open a dialog or invent a file name.
    const bool saveJustChecked = c->LastBtnNumber() == 1 && c->LastInclude() && !ForceChangeActions;
    if (saveJustChecked) {
        const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
        if (who == wcvFromSwitcherA) {
            // The dialog starts from the present format, name and folder; the same three variables
            // are taken over as the new settings when it is accepted.
            int filter = FileFormat();
            QString name = st.BaseName.isEmpty() ? QString() : QFileInfoName(st.BaseName);
            QString folder = LimitFolder();
            if (ShowSaveFileDialog(GetS(QStringLiteral("SaveWaveformAs")), QLatin1String(kSaveFilter), filter, name,
                                   folder)) {
                // A newly chosen name starts again without a number.
                st.SaveCounter = 0;
                st.Folder = folder;
                st.BaseName = folder + name;
                st.FileFormat->ChangeValueFromProgram(std::clamp(filter, 0, 2));
                DefaultBeep();
            } else {
                // Without an accepted name the tick is taken back, so a cancelled dialog does not
                // leave saving armed.
                c->SetValueOfCheckBoxVarFromProgram(1, false);
                return;
            }
        } else if (who == wcvFromGPIBA && st.BaseName.isEmpty()) {
            // A remote client cannot answer a dialog, so it gets a default name unless one is
            // already set.
            st.BaseName = LimitFolder() + QStringLiteral("Noname");
        }
    }
    RefreshFileEdits();
}

void RefreshFileEdits()
{
    // Bit value 2 is item 1, "Save". Format and name are open just while saving is ticked, and
    // stay closed when the handler does not exist.
    const bool save = Limits().Action && (Limits().Action->GetValueForProgram() & 2);
    SetDisabledOf(Limits().FileFormat, !save);
    SetDisabledOf(Limits().FileName, !save);
}

// Saves one source under the next free number. The counter runs per file and not per pass, so two
// sources saved in the same pass get consecutive names.
void SaveSource(int source)
{
    TLimitState& st = Limits();
    // Saving stopped for a disk running short stays stopped for the other sources.
    if (!st.Action || !(st.Action->GetValueForProgram() & 2)) return;
    if (st.BaseName.isEmpty()) st.BaseName = LimitFolder() + QStringLiteral("Noname");
    QString name = st.BaseName;
    // The first file is "Noname", the second "Noname-00001". Five digits are the minimum width;
    // larger counts make the name longer rather than wrap.
    if (st.SaveCounter > 0) name += QStringLiteral("-%1").arg(st.SaveCounter, 5, 10, QLatin1Char('0'));
    // A disk running short stops the saving before it fills the disk.
    if (!RoomForAutomaticSave(name)) {
        // Removing the tick makes the test at the top of this function reject the remaining
        // sources of the pass. The counter is not advanced, so the refused save leaves no gap in
        // the numbers.
        if (st.Action) st.Action->SetValueOfCheckBoxVarFromProgram(1, false);
        return;
    }
    ++st.SaveCounter;
    SaveSignalToFileOfType(source, name, FileFormat());
}

void RegisterSlot(TRootTreeSpider* r, int slot)
{
    const QString P = SlotPrefix(slot);
    TSlotHandlers& s = Limits().Slot[slot];
    // Default parameters supply the first values and ranges, so that handlers and newly made
    // parameters start out equal.
    const TLimitTestParameters d;
    s.Activ = r->AddOnOffCommand(false, P + QStringLiteral("Activ"), &ActivAfter);
    s.Activ->SetAfterDisableChange(&ActivDisabilityChanged);
    // The order of the items is bound to the enumerators: the handler's value is compared directly
    // with lmCenter and lmLimit, and the other selectors of the slot work the same way.
    s.Radio[lrpLimMd] = r->AddRadioSwCommand(lmCenter, P + QStringLiteral("Mode"), QStringLiteral("Center,Limit"), &RadioAfter);
    // Registers one numeric field of the slot with the conditions of parameter i. An empty name
    // gives a field without its own label; among these, the deviation factor and the percentage
    // also go without unit prefixes.
    auto number = [&](TLimDoubleParams i, const QString& name, const QString& path, int digits, bool rounded) {
        const TLimDoubleParam& p = d.FDoubleHndParams[i];
        TDoubleEditApplHandler* h =
            name.isEmpty()
                ? r->AddNumericSetting({.Path = path, .Initial = p.Value, .Unit = p.Unit,
                                        .MegaMicro = i == ldpDDev || i == ldpDUserPerc ? ammNone : ammBoth,
                                        .Digits = digits, .Min = p.Min, .Mid = p.Mid, .Max = p.Max,
                                        .CoarseMode = TAStepMode(p.CoarseStepMode), .CoarseStep = p.CoarseStep,
                                        .FineMode = tasmValueAbs, .FineStep = p.FineStep, .Atom = p.Atom,
                                        .AfterChange = &DoubleAfter})
                : r->AddNumericSetting({.Path = path, .Name = name, .Initial = p.Value, .Unit = p.Unit,
                                        .MegaMicro = ammBoth, .Digits = digits, .Min = p.Min, .Mid = p.Mid,
                                        .Max = p.Max, .CoarseMode = TAStepMode(p.CoarseStepMode),
                                        .CoarseStep = p.CoarseStep, .FineMode = tasmValueAbs, .FineStep = p.FineStep,
                                        .Atom = p.Atom, .AfterChange = &DoubleAfter});
        // Bounds, center and user delta take a value as given. Rounded to five digits, a bound
        // could lose the tiny shift that DoubleAfter uses to keep the two apart.
        if (!rounded) h->SetSetValueWitoutnRounding(true);
        // The range follows the statistics; a setup or undo replay gives
        // back a value of any range in force when it was written, undefined
        // included, as a recall does after resetting the ranges.
        h->SetReplayBounds(p.Min, p.Max);
        s.Num[i] = h;
    };
    number(ldpUpLim, P + QStringLiteral(" Upper Lim"), P + QStringLiteral("UpLimit"), 5, false);
    number(ldpLoLim, P + QStringLiteral(" Lower Lim"), P + QStringLiteral("LowLimit"), 5, false);
    s.Radio[lrpCentrMd] = r->AddRadioSwCommand(lcmCurrMean, P + QStringLiteral("CenterMode"),
                                               QStringLiteral("CurrMean,UserDef"), &RadioAfter);
    number(ldpCentrVal, QString(), P + QStringLiteral("CenterVal"), 5, false);
    s.Radio[lrpDeltaMd] = r->AddRadioSwCommand(ldStdDev, P + QStringLiteral("Delta"),
                                               QStringLiteral("StdDev,UserDef,UserPerc"), &RadioAfter);
    number(ldpDDev, QString(), P + QStringLiteral("StdDev"), 3, true);
    number(ldpDUserDef, QString(), P + QStringLiteral("UserDef"), 5, false);
    number(ldpDUserPerc, QString(), P + QStringLiteral("UserPerc"), 3, true);
    s.Radio[lrpFailWhen] = r->AddRadioSwCommand(lfwOutside, P + QStringLiteral("FailWhen"),
                                                QStringLiteral("Outside,Inside,Always"), &RadioAfter);
    s.Radio[lrpNotFound] = r->AddRadioSwCommand(lnfIgnore, P + QStringLiteral("NotFound"),
                                                QStringLiteral("Ignore,Fail,Pass"), &RadioAfter);
    // The slot number travels as the tag, from which LimitResFunction finds the parameter without
    // parsing the command.
    r->AddGpibStringHandler(P + QStringLiteral("Res"), &LimitResFunction, slot)->SetUndoDisabled(true);
}

// The statistics of a parameter reached (or left) the count that opens its
// slot's switch.
void SlotSwitchProc(int index, bool enabled)
{
    const int slot = index + 1;
    if (slot < 1 || slot > kLimitSlots) return;
    TParameterOfMeas* p = ParamOfSlot(slot);
    // The flag is set before the handler is touched, so ActivDisabilityChanged finds it already
    // agreeing. FActive is left alone, so a slot closed for lack of data resumes its setting when
    // it opens again.
    if (p) p->FLimits.FDisabled = !enabled;
    if (TOnOffAppleHandler* h = Limits().Slot[slot].Activ) {
        h->SetDisabled(!enabled);
        ApplySlotEnabling(slot);
    }
    // The ranges are adapted when the slot opens, since that is when the statistics can give a
    // useful scale.
    if (enabled) AdaptLimitEditsToStatistics(slot);
    CheckActiveLimits();
}

// The limit test takes part in the measurement cycle from the registration
// of its handlers to its end.
bool gLimitPassOn = false;

// The main switch alone is not enough: at least one slot that has a list entry must also be
// active, otherwise a pass would have nothing to test.
bool LimitsWanted()
{
    if (!IsLimitTestOn()) return false;
    for (int i = 0; i < MeasList().Count() && i < kLimitSlots; ++i)
        if (IsLimitSlotActive(i + 1)) return true;
    return false;
}

} // namespace

bool LimitPassWanted() { return gLimitPassOn && LimitsWanted(); }

// The same defaults feed RegisterSlot and UpdateLimitEditConditions, so a range changed here also
// changes what the handlers accept at registration and before a recall. Both limits start
// undefined and equal, which satisfies the rule that the lower one does not exceed the upper.
TLimitTestParameters::TLimitTestParameters()
{
    auto set = [this](TLimDoubleParams i, double value, const char* unit, double mn, double mid, double mx, double coarse,
                      double fine, double atom) {
        TLimDoubleParam& p = FDoubleHndParams[i];
        p.Value = value;
        p.Unit = QLatin1String(unit);
        p.Min = mn;
        p.Mid = mid;
        p.Max = mx;
        p.CoarseStepMode = tasmValueAbs;
        p.CoarseStep = coarse;
        p.FineStep = fine;
        p.Atom = atom;
    };
    set(ldpUpLim, kLowestSingle, "", kLowestSingle, 0, 1e32, 1, 0.1, 0);
    set(ldpLoLim, kLowestSingle, "", kLowestSingle, 0, 1e32, 1, 0.1, 0);
    set(ldpCentrVal, 0, "", -1e32, 0, 1e32, 1, 0.1, 0);
    set(ldpDDev, 3, "StdDev", 0.1, 3, 100, 0.5, 0.05, 0.01);
    set(ldpDUserDef, 0, "", -1e32, 0, 1e32, 1, 0.1, 0);
    set(ldpDUserPerc, 20, "%", 0.01, 20, 1000, 0.5, 0.01, 0.005);
}

// Copies values without ranges or steps. A slot out of range or not yet registered leaves the
// given limits as they were.
void ReadLimitSlotValues(int slot, TLimitTestParameters& limits)
{
    if (slot < 1 || slot > kLimitSlots) return;
    const TSlotHandlers& h = Limits().Slot[slot];
    for (int i = 0; i < kLimDoubleCount; ++i)
        if (h.Num[i]) RdFrom_Handler(limits.FDoubleHndParams[i], false, h.Num[i]);
}

bool IsLimitTestOn() { return GetValueForProgram(Limits().TestOn); }

bool IsLimitSlotActive(int slot)
{
    if (slot < 1 || slot > kLimitSlots) return false;
    const TOnOffAppleHandler* h = Limits().Slot[slot].Activ;
    // A disabled switch counts as inactive even if it is still on, so a parameter with too few
    // results is not tested.
    return h && !h->Disabled() && h->GetValueForProgram();
}

bool LimitTestUsedOnce() { return Limits().UsedOnce; }
uint32_t LimitTestedPasses() { return Limits().TestedPasses; }
uint32_t LimitFailures() { return Limits().Failures_; }
QString LimitFileBaseName() { return Limits().BaseName; }

int ChosenLimitParameter() { return Limits().NPar ? Limits().NPar->GetValueForProgram() : -1; }

void ShowAutoCenterValue(const QString& unit, double mean)
{
    TDoubleEditApplHandler* h = Limits().AutoCenter;
    if (!h) return;
    // The unit is set before the value, and just when it differs, so that repeated updates during
    // acquisition do not touch it needlessly.
    if (h->Dimension() != unit) h->SetDimension(unit);
    h->ChangeValueFromProgram(mean);
}

void SwitchLimitTestOff()
{
    TLimitState& st = Limits();
    if (st.TestOn) st.TestOn->ChangeValueFromProgram(false);
    for (int slot = 1; slot <= kLimitSlots; ++slot) {
        if (st.Slot[slot].Activ) st.Slot[slot].Activ->ChangeValueFromProgram(false);
        // The parameter keeps what its switch shows.
        if (TParameterOfMeas* p = ParamOfSlot(slot)) p->FLimits.FActive = false;
    }
    CheckActiveLimits();
}

// Decides from the flags in the parameters and not from the switches, so callers have to store
// FActive and FDisabled first. With no usable limit left, the main switch and the settings of the
// condition are closed.
void CheckActiveLimits()
{
    TLimitState& st = Limits();
    bool any = false;
    TMeasList& l = MeasList();
    for (int i = 0; i < l.Count(); ++i) {
        const TLimitTestParameters& lp = l.GetParams(i)->FLimits;
        if (lp.FActive && !lp.FDisabled) any = true;
    }
    SetDisabledOf(st.TestOn, !any);
    SetDisabledOf(st.RunUntil, !any);
    SetDisabledOf(st.Action, !any);
    SetDisabledOf(st.If, !any);
}

// In Limit mode the stored bounds are returned as they are. In Center mode the result is center
// minus and plus delta: mean 10 with 20 percent gives 8 to 12, and deviation 0.5 with factor 3
// gives 8.5 to 11.5. The index must be a valid list entry.
void ComputeLimitBounds(int index, double& low, double& high)
{
    const TParameterOfMeas* p = MeasList().GetParams(index);
    const TLimitTestParameters& lp = p->FLimits;
    if (lp.Radio(lrpLimMd) == lmLimit) {
        low = lp.Value(ldpLoLim);
        high = lp.Value(ldpUpLim);
        return;
    }
    const TStatH* st = p->FStatOfParam.get();
    const bool haveStat = st && st->n() > 0;
    // Without any statistics the mean does not exist, so the user's center value stands in even in
    // CurrMean mode.
    const double c = (lp.Radio(lrpCentrMd) == lcmUserDef || !haveStat) ? lp.Value(ldpCentrVal) : st->M();
    double d;
    switch (lp.Radio(lrpDeltaMd)) {
    case ldUserDef: d = lp.Value(ldpDUserDef); break;
    // The absolute value keeps the delta positive for a negative center: -10 with 20 percent gives
    // -12 to -8.
    case ldUserPerc: d = lp.Value(ldpDUserPerc) * std::fabs(c) / 100; break;
    // Fewer than two results give a delta of 0, so the range shrinks to the center itself.
    default: d = lp.Value(ldpDDev) * (st && st->n() > 1 ? st->D() : 0); break;
    }
    low = c - d;
    high = c + d;
}

void RunLimitTest()
{
    // With the result page closed the pass does not take place and is not counted either.
    if (!MeasResultPageOpenHook()) return;
    TLimitState& s = Limits();
    ++s.TestedPasses;
    const int cond = GetValueForProgram(s.If);
    // The "All" conditions start as met and are refuted by one contrary result; the "Any"
    // conditions start as not met and need one matching result.
    bool trigger = cond == liAllPass || cond == liAllFail;
    // Sources are collected first and saved after the loop, so a source shared by several
    // parameters is saved once per pass.
    bool saveSet[kMeasSourceCount] = {};
    const int count = std::min(MeasList().Count(), kLimitSlots);
    for (int i = 0; i < count; ++i) {
        if (!IsLimitSlotActive(i + 1)) continue;
        TParameterOfMeas* p = MeasList().GetParams(i);
        TLimitTestParameters& lp = p->FLimits;
        // Counted before the verdict, so a result ignored as not found still enlarges the base of
        // the failure percentage.
        ++lp.FCheckedWfms;
        double low, high;
        ComputeLimitBounds(i, low, high);
        const double v = p->FResultat;
        enum { stFail, stPass, stIgnored } status;
        // "Always" is tested first and fails the parameter without looking at its value, even if
        // that is undefined.
        if (lp.Radio(lrpFailWhen) == lfwAlways) {
            status = stFail;
        } else if (!(v > kLowestSingle) || std::isnan(v)) {
            // An undefined or NaN result cannot be compared with the bounds, so the NotFound
            // setting decides. An ignored one leaves the trigger, the failure counts and the
            // sources to save unchanged.
            status = lp.Radio(lrpNotFound) == lnfFail ? stFail : lp.Radio(lrpNotFound) == lnfPass ? stPass : stIgnored;
        } else {
            // Both bounds belong to the range: with limits 4.7 and 5.3 a result of exactly 5.3 is
            // inside. FailWhen then decides whether inside or outside is the failure.
            const bool inside = low <= v && v <= high;
            status = (lp.Radio(lrpFailWhen) == lfwOutside ? !inside : inside) ? stFail : stPass;
        }
        const int src = p->FIstoch;
        if (status == stFail) {
            ++lp.FFailedWfms;
            ++s.Failures_;
            // Which sources are saved follows the condition: the fail conditions save the sources
            // of failing parameters, the pass conditions below those of passing ones. The range
            // check protects the array from a parameter without a usual source.
            if ((cond == liAnyFail || cond == liAllFail) && src >= 0 && src < kMeasSourceCount) saveSet[src] = true;
            if (cond == liAllPass) trigger = false;
            if (cond == liAnyFail) trigger = true;
        } else if (status == stPass) {
            if (cond == liAllFail) trigger = false;
            if (cond == liAnyPass) trigger = true;
            if ((cond == liAllPass || cond == liAnyPass) && src >= 0 && src < kMeasSourceCount) saveSet[src] = true;
        }
        WriteLimitCountCells(i, lp);
    }
    if (trigger) {
        // The bits follow the items "Beep,Save,Stop", so 1 beeps, 2 saves and 4 stops. Saving
        // comes last, after the stop was requested.
        const uint64_t a = s.Action ? s.Action->GetValueForProgram() : 0;
        if (a & 1) DefaultBeep();
        if (a & 4) ChangeRunControlHook(0);  // as the user's Stop: the buttons follow
        if (a & 2)
            for (int src = 0; src < kMeasSourceCount; ++src)
                if (saveSet[src]) SaveSource(src);
    }
    const int until = GetValueForProgram(s.RunUntil);
    // The end is checked on every pass, whether or not the condition triggered. Failures can
    // overshoot: with 10 allowed and three parameters failing per pass, the totals run 3, 6, 9, 12
    // and the fourth pass ends the test.
    if ((until == lruWfm && int64_t(s.TestedPasses) >= GetValueForProgram(s.NWfms)) ||
        (until == lruFailur && int64_t(s.Failures_) >= GetValueForProgram(s.Failures))) {
        ChangeRunControlHook(0);
        RunToSingle();
        if (s.TestOn) s.TestOn->ChangeValueFromProgram(false);
    }
}

// Fits the ranges and steps of a slot's fields to the size of the measured values, then stores
// them in the parameter. It needs at least two results, because the steps are derived from the
// deviation.
void AdaptLimitEditsToStatistics(int slot)
{
    TParameterOfMeas* p = ParamOfSlot(slot);
    TSlotHandlers& h = Limits().Slot[slot];
    if (!p || !h.Activ) return;
    const TStatH* st = p->FStatOfParam.get();
    if (st->n() <= 1) return;
    const int index = slot - 1;
    const QString unit = p->FRazmernostj;
    double m = st->M(), s = st->D();
    // Results that are practically zero would give ranges and steps of zero, so a mean of 1 is
    // assumed for the scale.
    if (std::fabs(m) + std::fabs(s) < 1e-32) m = 1;
    // A perfectly steady signal has no deviation, so 0.1 percent of the mean serves as its least
    // value: mean 5 gives 0.005, and the coarse step comes from a tenth of that.
    s = std::max(s, std::fabs(m) * 0.001);
    double coarse = RoundTo125(s / 10);
    double fine = coarse / 10;
    TAStepMode coarseMode = tasmValueAbs;
    double low, high;
    switch (GetMeasValueClass(index)) {
    case 1: {
        // This class works with magnitudes and has no negative range. Mean 1 and deviation 0.1
        // lead to 650 and 0.0014 before rounding; if three deviations reach down to zero, the low
        // end is 0.
        high = RoundTo125((std::fabs(m) + 3 * s) * 500);
        const double lo = (std::fabs(m) - 3 * s) * 0.002;
        low = lo > 1e-15 ? RoundTo125(lo) : 0;
        break;
    }
    case 2:
        low = 0;
        high = 100;
        break;
    default: {
        // Every bound widens away from the values: a bound on the far side of
        // zero by 500 times, one on the near side by shrinking 500 times, so
        // that the range always holds the mean and three deviations.
        const double hi = m + 3 * s, lo = m - 3 * s;
        // Mean 1 with deviation 0.5 spans -0.5 to 2.5 and gives -250 to 1250 before rounding; mean
        // -10 with deviation 1 spans -13 to -7 and gives -6500 to -0.014.
        high = hi > 0 ? RoundTo125(hi * 500) : -RoundTo125(-hi * 0.002);
        low = lo < 0 ? -RoundTo125(-lo * 500) : RoundTo125(lo * 0.002);
        break;
    }
    }
    // The unit kind is applied after the value class and so overrides its range and steps where
    // both have a say.
    switch (GetMeasUnitKind(index)) {
    case 2:
        low = -200;
        high = 200;
        fine = 0.5;
        coarseMode = tasm6101520;
        coarse = 0;
        break;
    case 3: fine = 0.1; break;
    case 5:
        low = 0;
        fine = 1;
        coarse = 1;
        break;
    default: break;
    }
    // A low end forced to 0 can lie above a negative high end, for example -0.014. The swap
    // restores the order that the clamp in adapt requires.
    if (low > high) std::swap(low, high);
    const double atom = fine / 100;
    auto adapt = [&](TLimDoubleParams i, double mn, double mid, double mx) {
        TDoubleEditApplHandler* e = h.Num[i];
        e->ChangeConditions({.Unit = unit, .MegaMicro = ammBoth, .Min = mn, .Mid = std::clamp(mid, mn, mx), .Max = mx,
                             .CoarseMode = coarseMode, .CoarseStep = coarse, .FineMode = tasmValueAbs, .FineStep = fine,
                             .Atom = atom});
    };
    // While the flag is set, a value changed by its new range is neither stored nor allowed to
    // push the other bound, since the two fields are adapted one after the other.
    Limits().Refreshing = true;
    adapt(ldpUpLim, low, m + 3 * s, high);
    adapt(ldpLoLim, low, m - 3 * s, high);
    adapt(ldpCentrVal, low, m, high);
    // The user delta gets a range of its own from 0 to about 30 deviations, with 3 in the middle;
    // 1 stands in if the rounded top is not positive.
    const double ud = RoundTo125(30 * s);
    adapt(ldpDUserDef, 0, 3 * s, ud > 0 ? ud : 1);
    Limits().Refreshing = false;
    // The full copy keeps the new ranges with the parameter, so RefreshLimitSlots can restore them
    // when the parameter moves to another slot.
    for (int i = 0; i < kLimDoubleCount; ++i) RdFrom_Handler(p->FLimits.FDoubleHndParams[i], true, h.Num[i]);
}

// Answers queries and ignores a set. Without a parameter, with the slot inactive or with the test
// off, the reply is the fixed passive text instead of statistics.
QString LimitResFunction(TAppleHandler*, const QString& ins, bool Querry, int Tag)
{
    if (!Querry) return QString();
    const QString header = IsHeaderWanted(false) ? QStringLiteral(":") + ins.trimmed() + QLatin1Char(' ') : QString();
    TParameterOfMeas* p = ParamOfSlot(Tag);
    if (!p || !IsLimitSlotActive(Tag) || !IsLimitTestOn()) return header + QStringLiteral("LIMIT TEST FOR PARAMETER IS PASSIVE");
    return header + MeasStatisticAnswer(p, ins);
}

// Sets the name if an argument is given and answers if it is a query. "C:\lim\run" is kept as
// "C:/lim/run" with "C:/lim/" as the new folder, while a plain "run" goes to the present folder.
// The reply adds the extension, which BaseName does not hold.
QString LimitFileNameFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    TLimitState& s = Limits();
    const QString ext = GetWaveformFileExtension(FileFormat());
    const QString arg = ins.trimmed();
    if (!arg.isEmpty()) {
        // A name given anew restarts the numbering, even if it equals the old one.
        s.SaveCounter = 0;
        QString n = QDir::fromNativeSeparators(arg);
        // Qt converts backslashes just on platforms where they are the native separator; this
        // covers the others, so the search for the last slash works everywhere.
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The format's extension is the one the saves add.
        n = DropFileExtension(n, ext);
        const qsizetype slash = n.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            s.Folder = n.left(slash + 1);
            s.BaseName = n;
        } else {
            s.BaseName = LimitFolder() + n;
        }
    } else if (s.BaseName.isEmpty()) {
        s.BaseName = LimitFolder() + QStringLiteral("Noname");
    }
    if (!Querry) return QString();
    return s.BaseName + ext;
}

void RegisterLimitHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    TLimitState& st = Limits();
    // A repeated registration starts from a clean state, without old pointers, counts or file
    // names.
    st = TLimitState();
    st.NPar = r->AddFlyListBoxHandler(QStringLiteral("Limit List of Parameters"), 0, QStringLiteral("Shadow:Lim:NPar"),
                                      &NParAfter);
    // The slots come before the "Limit:" node: registration resolves a new
    // letter word through the words it begins with, so "LimitA".."LimitC"
    // would otherwise land on "Limit".
    for (int slot = 1; slot <= kLimitSlots; ++slot) RegisterSlot(r, slot);
    st.TestOn = r->AddOnOffCommand(false, QStringLiteral("Limit:TestOn"), &TestOnAfter);
    st.AutoCenter = r->AddNumericSetting({.Path = QStringLiteral("SHADOW:Lim:AutoCenterVal"), .Initial = 55.55,
                                          .MegaMicro = ammBoth, .Digits = 5, .Min = -1e32, .Mid = 0, .Max = 1e32,
                                          .CoarseMode = tasmValueAbs, .CoarseStep = 1, .FineMode = tasmValueAbs,
                                          .FineStep = 0.1});
    st.AutoCenter->SetSetValueWitoutnRounding(true);
    // This field is for display: ShowAutoCenterValue writes it, the user cannot.
    st.AutoCenter->SetDisabled(true);
    st.SetInitVal = r->AddSideMenuExecHandler(QStringLiteral("Set Initial Values"),
                                              QStringLiteral("SHADOW:Lim:SetInitVal"), &SetInitValAction);
    st.SetInitVal->SetDisabled(true);
    st.RunUntil = r->AddRadioSwCommand(lruStopBtn, QStringLiteral("Limit:RunUntil"), QStringLiteral("StopBtn,Failur,Wfm"),
                                       &RunUntilAfter);
    st.Failures = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Limit:Failures"), .Initial = 10,
                                                             .Unit = GetS(QStringLiteral("Lowfailures")), .Digits = 6,
                                                             .Min = 1, .Mid = 10, .Max = 10000,
                                                             .CoarseMode = tasm12510, .FineMode = tasmValueAbs,
                                                             .FineStep = 1});
    st.NWfms = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Limit:NWfms"), .Initial = 200,
                                                          .Unit = GetS(QStringLiteral("wfm")), .Digits = 7, .Min = 1,
                                                          .Mid = 200, .Max = 1000000, .CoarseMode = tasm12510,
                                                          .FineMode = tasmValueAbs, .FineStep = 1});
    st.Action = r->AddCheckSwCommand(0, QStringLiteral("Limit:Action"), QStringLiteral("Beep,Save,Stop"), &ActionAfter);
    // "Save" writes files at every hit of the condition: the user arms it, never a setup.
    st.Action->SetActionItems(ItemBit(1));
    st.If = r->AddRadioSwCommand(liAnyFail, QStringLiteral("Limit:If"), QStringLiteral("AnyFail,AllPass,AllFail,AnyPass"));
    st.FileFormat = r->AddRadioSwCommand(0, QStringLiteral("Limit:FileFormat"), QStringLiteral("Binary,Verbose,YOnly"));
    st.FileName = r->AddGpibStringHandler(QStringLiteral("Limit:FileName"), &LimitFileNameFunction);
    // These calls give the dependent fields their first enabled state from the initial selector
    // values.
    RunUntilAfter(nullptr);
    ActionAfter(st.Action);
    for (int slot = 1; slot <= kLimitSlots; ++slot) {
        // Slots start closed and are opened by SlotSwitchProc or RefreshLimitSlots once there is a
        // parameter with enough results.
        st.Slot[slot].Activ->SetDisabled(true);
        ApplySlotEnabling(slot);
    }
    CheckActiveLimits();
    // The procedure and the recall hook use the slot handlers, so they are installed after the
    // registration is complete.
    SetMeasLimitSlotProc(&SlotSwitchProc);
    gLimitPassOn = true;
    SetupRecallHooks().BeforeRecall = &UpdateLimitEditConditions;
}

bool IsMeasSideMenuOnLimitPanel()
{
    for (int side = 0; side < 2; ++side) {
        const TAppleSideMenuForm* f = SideMenuPageForms[side];
        if (f && f->MenuName() == SMMeas && f->ActivePanel() == 3) return true;
    }
    return false;
}

// Fills the slot handlers from the parameters now at their places in the list, for use after the
// list has changed. The parameter list is refilled first, before the flag that suppresses storing
// is set.
void RefreshLimitSlots()
{
    TLimitState& st = Limits();
    if (IsUnitStartPhase() || !st.NPar) return;
    RefillParameterList();
    // Without this flag a new upper limit of 5 written while the old lower limit is still 10 would
    // push that lower limit and distort the pair being loaded.
    st.Refreshing = true;
    // The destructor clears the flag however the function is left; a flag left set would keep
    // later user edits from being stored.
    struct TEnd {
        ~TEnd() { Limits().Refreshing = false; }
    } end;
    for (int slot = 1; slot <= kLimitSlots; ++slot) {
        TSlotHandlers& h = st.Slot[slot];
        TParameterOfMeas* p = ParamOfSlot(slot);
        // An empty slot is just closed; its fields keep their last values until a parameter takes
        // the place.
        if (!p) {
            h.Activ->SetDisabled(true);
            ApplySlotEnabling(slot);
            continue;
        }
        const TLimitTestParameters& lp = p->FLimits;
        h.Activ->ChangeValueFromProgram(lp.FActive);
        h.Activ->SetDisabled(lp.FDisabled);
        for (int i = 0; i < kLimDoubleCount; ++i) WrTo_Handler(lp.FDoubleHndParams[i], h.Num[i]);
        for (int i = 0; i < kLimRadioCount; ++i) h.Radio[i]->ChangeValueFromProgram(lp.FRadioHndParams[i]);
        // Comes after the selectors are written, because the enabling is read from them.
        ApplySlotEnabling(slot);
    }
    UpdateSetInitValEnabling();
}

// Runs the after-change procedures again over the present handler values to bring the dependent
// state into line. The upper limit goes first, so if the pair is crossed the upper one stands and
// the lower one moves.
void RefreshLimitHandlers()
{
    TLimitState& st = Limits();
    for (int slot = 1; slot <= kLimitSlots; ++slot) {
        TSlotHandlers& h = st.Slot[slot];
        if (!h.Activ) continue;
        ActivAfter(h.Activ);
        RadioAfter(h.Radio[lrpLimMd]);
        DoubleAfter(h.Num[ldpUpLim]);
        DoubleAfter(h.Num[ldpLoLim]);
    }
}

// Opens the adapted fields to their default ranges before a setup is recalled, so that a value
// saved under another range is not cut to the present one. The deviation factor and the percentage
// keep fixed ranges and are not included.
void UpdateLimitEditConditions()
{
    const TLimitTestParameters d;
    for (int slot = 1; slot <= kLimitSlots; ++slot)
        for (TLimDoubleParams i : {ldpUpLim, ldpLoLim, ldpCentrVal, ldpDUserDef})
            if (TDoubleEditApplHandler* e = Limits().Slot[slot].Num[i]) {
                const TLimDoubleParam& p = d.FDoubleHndParams[i];
                e->ChangeConditions({.MegaMicro = ammBoth, .Min = p.Min, .Mid = p.Mid, .Max = p.Max,
                                     .CoarseMode = tasmValueAbs, .CoarseStep = 1, .FineMode = tasmValueAbs,
                                     .FineStep = 0.1});
            }
}

void FinalizeLimitTest()
{
    // Drops the pointers without deleting the handlers. Functions that test for null then do
    // nothing if they are still called.
    Limits() = TLimitState();
    // The hook is cleared just if it is still this one, so that one installed by other code stays
    // in place.
    if (SetupRecallHooks().BeforeRecall == &UpdateLimitEditConditions) SetupRecallHooks().BeforeRecall = nullptr;
    SetMeasLimitSlotProc(nullptr);
    gLimitPassOn = false;
}
