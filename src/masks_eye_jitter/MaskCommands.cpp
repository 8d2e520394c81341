/*
 * Registers the "Mask:" commands in the command tree, keeps references to their handlers and
 * carries out what follows a change. A changed value calls its "After" function, which passes
 * switches on, loads, builds or erases the mask, sets dependent handlers from the program and
 * updates which ones are enabled. Since a disabled handler decides about others, the test commands
 * are updated before the counts and the save settings. The functions called from outside ask
 * Live() before they use a handler, because the tree may be gone. Folders and file names of user
 * masks and failed waveforms are also kept here.
 */
#include "masks_eye_jitter/MaskCommands.h"

#include "framework/FileRefusal.h"

#include "framework/UndoBuffer.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "acquisition/AcquisitionServices.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/WindowServices.h"
#include "framework/UndoBuffer.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/MaskLayers.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/MaskPage.h"
#include "masks_eye_jitter/MaskResults.h"
#include "masks_eye_jitter/MaskServices.h"
#include "masks_eye_jitter/MaskTest.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "measurements/MeasurementServices.h"
#include "platform/Services.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformSave.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"

namespace {
// References to handlers that the tree made at registration; nothing here deletes them. A null
// member means that nothing is registered, which is why the code tests them before use.
struct THandlers {
    TAppleHandler* SaveUser = nullptr;
    TAppleHandler* LoadUser = nullptr;
    TOnOffAppleHandler* TestOn = nullptr;
    TSourceApplHandler* CompareWith = nullptr;
    TOnOffAppleHandler* Testing = nullptr;
    TAppleHandler* EraseMask = nullptr;
    TRadioSwApplHandler* RunUntil = nullptr;
    // Indexed by the RunUntil value minus 1, since value 0, the stop button, has no count.
    TIntEditApplHandler* Counts[4] = {nullptr, nullptr, nullptr, nullptr};
    TCheckSwApplHandler* Action = nullptr;
    TRadioSwApplHandler* CreateAs = nullptr;
    TRadioSwApplHandler* FileFormat = nullptr;
    TAppleHandler* FileName = nullptr;
    TSourceApplHandler* AutoSource = nullptr;
    TRadioSwApplHandler* AutoUnit = nullptr;
    TDoubleEditApplHandler* AutoDeltaX = nullptr;
    TDoubleEditApplHandler* AutoDeltaY = nullptr;
    TAppleHandler* AutoBuild = nullptr;
    TFlyListBoxHandler* StdIndex = nullptr;
    TFlyListBoxHandler* MaskIndex = nullptr;
    TOnOffAppleHandler* BuildImmediate = nullptr;
    TOnOffAppleHandler* Align = nullptr;
    TOnOffAppleHandler* MarginsOn = nullptr;
    TIntEditApplHandler* MarginsVal = nullptr;
    TOnOffAppleHandler* Editing = nullptr;
    TAppleHandler* EditCommands[4] = {nullptr, nullptr, nullptr, nullptr};  // AddPoint, DelPoint, AddPoly, DelPoly
    TAppleHandler* DelAll = nullptr;
};
THandlers H;
TRootTreeSpider* GRoot = nullptr;
// A new tree can come to lie at the address of a deleted one, so comparing pointers alone would
// take stale handlers for valid ones.
int GGeneration = -1;  // of the tree GRoot was
QString GUserMasksFolder;
QString GMaskTestFilesFolder;
// Full path without the ".pcm" extension, which the users of the name append. Empty until a name
// is set or first asked for.
QString GUserMaskFileName;

// The handler references are valid only while the tree they were registered
// in exists; a destroyed or rebuilt tree makes them forgotten.
bool Live()
{
    // TestOn stands for the whole set, because RegisterMaskHandlers fills all references in one
    // go.
    if (H.TestOn && RootTreeSpider && RootTreeSpider == GRoot && RootTreeGeneration() == GGeneration)
        return true;
    if (H.TestOn) {
        // Done once per lost tree: with TestOn now null, later calls return false without clearing
        // again.
        H = THandlers();
        GRoot = nullptr;
        ForgetMaskSwitches();
    }
    return false;
}

void MirrorSwitches()
{
    // The actions of these three switches call this first, before they ask IsMaskTestOn,
    // IsMaskTesting or GetMaskCompareWith. A missing handler counts as off, or as source 0.
    MirrorMaskSwitches(GRoot, H.TestOn && H.TestOn->GetValueForProgram(),
                       H.Testing && H.Testing->GetValueForProgram(),
                       H.CompareWith ? H.CompareWith->GetValueForProgram() : 0);
}

void SetEnabled(TAppleHandler* h, bool enabled)
{
    if (h)
        h->SetDisabled(!enabled);
}

bool UserChange(TAppleHandler* h)
{
    // True for a change made at a control of the window or by a remote command, false for one that
    // the program itself made.
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA;
}

void UpdateMaskTestHandlersEnabling()
{
    const bool raster = MaskImage() != nullptr;
    // A test needs a mask image, a source other than the database and the test switched on. Saving
    // and erasing need no more than the image, so they also work with the test off.
    const bool testable = raster && GetMaskCompareWith() != kMaskDatabaseSource && IsMaskTestOn();
    SetEnabled(H.Testing, testable);
    SetEnabled(H.RunUntil, testable);
    SetEnabled(H.Action, testable);
    SetEnabled(H.SaveUser, raster);
    SetEnabled(H.EraseMask, raster);
}

void UpdateRunUntilCountHandlers()
{
    // All counts are disabled first and at most one is enabled again. RunUntil 3, for instance,
    // enables Counts[2], "Mask:NWfms". A disabled RunUntil leaves them all off, so its own state
    // must be settled before this runs.
    for (auto* c : H.Counts)
        SetEnabled(c, false);
    if (H.RunUntil && !H.RunUntil->Disabled()) {
        const int r = H.RunUntil->GetValueForProgram();
        if (r >= 1 && r <= 4)
            SetEnabled(H.Counts[r - 1], true);
    }
}

void UpdateMaskSaveHandlers()
{
    // Item 1 of the action list is "Save"; format and name of the files matter just while it is
    // checked and the list itself is enabled.
    const bool on = H.Action && !H.Action->Disabled() && IsMaskActionChecked(1);
    SetEnabled(H.FileFormat, on);
    SetEnabled(H.FileName, on);
}

void StdMarginsUpdate();

int GetStdMarginsValue()
{
    // The margin counts as 0 unless its switch is both enabled and on, whatever number the value
    // handler holds.
    if (H.MarginsOn && !H.MarginsOn->Disabled() && H.MarginsOn->GetValueForProgram() && H.MarginsVal)
        return H.MarginsVal->GetValueForProgram();
    return 0;
}

bool SelectionsMatchLoadedMask()
{
    const TCurrentMask& m = CurrentMask();
    // The selected list entries can differ from the mask on the screen, for instance while
    // immediate building is off. The margin commands compare the two so that they act on the mask
    // that is really loaded.
    return m.StandardMaskAtTheScreen() && H.StdIndex && H.MaskIndex
        && H.StdIndex->GetValueForProgram() == m.FStandardIndex && H.MaskIndex->GetValueForProgram() == m.FMskIndex;
}

void StdMarginsUpdate()
{
    const TCurrentMask& m = CurrentMask();
    const TTypeOfMargins t = MasksInCurrentStandard().GetTypeOfMargins(m.FMskIndex);
    // Margins are offered when the loaded mask is a standard one, belongs to the selected standard
    // and has a type that knows margins.
    const bool possible = H.StdIndex && H.StdIndex->GetValueForProgram() == m.FStandardIndex
        && m.StandardMaskAtTheScreen() && t != tomNone && t != tomQ310NoneMargins;
    SetEnabled(H.MarginsOn, possible);
    // The value follows the switch, so the switch's own state has to be set first.
    SetEnabled(H.MarginsVal, possible && H.MarginsOn && H.MarginsOn->GetValueForProgram());
}

void ReloadStdMaskWithMargins()
{
    const int v = GetStdMarginsValue();
    TCurrentMask& m = CurrentMask();
    // Nothing is read again when the loaded mask already has the selected indices and margin. This
    // also stops the repeated calls that come when one list changes the other.
    if (SelectionsMatchLoadedMask() && v == m.FMaskMargins)
        return;
    const int std = H.StdIndex ? H.StdIndex->GetValueForProgram() : 0;
    const int idx = H.MaskIndex ? H.MaskIndex->GetValueForProgram() : 0;
    // The margin is handed over before the load, which draws the mask at once. Afterwards the
    // margin commands are updated, since the new mask may be of another margin type.
    m.SetMaskMargins(v);
    LoadFromFileAndDrawStandardMask(std, idx);
    StdMarginsUpdate();
}

void BuildStdMaskIfImmediate()
{
    if (H.BuildImmediate && H.BuildImmediate->GetValueForProgram()) {
        // The undo record has to hold the mask as it was, so it is taken before the new one
        // replaces it.
        RecordCurrentMaskForUndo(false);
        ReloadStdMaskWithMargins();
    }
}

// ---- actions -------------------------------------------------------------------------

void TestOnAfter(TAppleHandler* h)
{
    MirrorSwitches();
    // Testing stops whenever the test is switched, on or off, so a newly opened test does not run
    // until it is started.
    MaskTestingOff();
    UpdateMaskTestHandlersEnabling();
    if (!IsMaskTestOn() && H.BuildImmediate)
        H.BuildImmediate->ChangeValueFromProgram(false);
    OpenOrCloseMaskResultsPage(IsMaskTestOn(), h && UserChange(h));
    // This can disable RunUntil but not enable it: where UpdateMaskTestHandlersEnabling has just
    // disabled it, for lack of a mask perhaps, it stays so. The counts are updated next because
    // they depend on it.
    SetEnabled(H.RunUntil, IsMaskTestOn() && !(H.RunUntil && H.RunUntil->Disabled()));
    UpdateRunUntilCountHandlers();
    UpdateMaskTopText();
}

void CompareWithAfter(TAppleHandler*)
{
    MirrorSwitches();
    CurrentMask().SetMask_MasterSignal(GetMaskCompareWith());
    BuildMaskResultsPage();
    // Counts gathered against another source say nothing about the new one, so they start from
    // zero. The enabling comes last, as choosing the database makes testing impossible.
    ResetMaskTestCounters();
    if (MaskImage())
        MaskImage()->SetDataBaseMaskTestRealized(false);
    UpdateMaskTestHandlersEnabling();
}

void TestingAfter(TAppleHandler*)
{
    MirrorSwitches();
    BreakAcquisition(true);
    // Starting clears the counters, while stopping leaves them so that the results can still be
    // read. The acquisition is interrupted in both cases.
    if (IsMaskTestOn() && IsMaskTesting()) {
        ResetMaskTestCounters();
        SwitchOffTDRMeasure(10);
        BuildMaskResultsPage();
    }
}

void EraseAction(TAppleHandler*)
{
    // Recorded here and not in EraseMaskAsCommand, so other callers of that function must take
    // care of undo themselves.
    RecordCurrentMaskForUndo(true);
    EraseMaskAsCommand();
}

void RunUntilAfter(TAppleHandler*)
{
    UpdateRunUntilCountHandlers();
}

void ActionAfter(TAppleHandler* h)
{
    auto* c = static_cast<TCheckSwApplHandler*>(h);
    // The file name matters just when "Save" has this moment been checked. Unchecking it, or
    // changing "Beep", goes straight to the enabling below.
    if (c->LastBtnNumber() == 1 && c->LastInclude()) {
        if (h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA) {
            // A control asks for the files' base name; cancelling takes "Save" back.
            if (!AskMaskSaveFile())
                c->SetValueOfCheckBoxVarFromProgram(1, false);
        } else {
            (void)MaskFailedBaseName();  // falls back to "Noname" in the mask test files folder
        }
    }
    UpdateMaskSaveHandlers();
}

// Which commands the way of making the mask enables; also the editor
// commands' states after every editing change.
void UpdateCreateAsEnabling()
{
    const int v = H.CreateAs ? H.CreateAs->GetValueForProgram() : mcaStd;
    for (TAppleHandler* a : {static_cast<TAppleHandler*>(H.AutoSource), static_cast<TAppleHandler*>(H.AutoUnit),
                             static_cast<TAppleHandler*>(H.AutoDeltaX), static_cast<TAppleHandler*>(H.AutoDeltaY),
                             H.AutoBuild})
        SetEnabled(a, v == mcaAuto);
    // Editing has to be settled before the next call, because UpdateMaskEditCommands reads whether
    // it is disabled to decide about the point and polygon commands.
    SetEnabled(H.Editing, v == mcaEdit);
    UpdateMaskEditCommands();
    for (TAppleHandler* s : {static_cast<TAppleHandler*>(H.StdIndex), static_cast<TAppleHandler*>(H.MaskIndex),
                             static_cast<TAppleHandler*>(H.BuildImmediate), static_cast<TAppleHandler*>(H.Align),
                             static_cast<TAppleHandler*>(H.MarginsOn), static_cast<TAppleHandler*>(H.MarginsVal)})
        SetEnabled(s, v == mcaStd);
}

void CreateAsAfter(TAppleHandler*)
{
    UpdateCreateAsEnabling();
    SetCreateGroupOnOpenMaskPages(H.CreateAs ? H.CreateAs->GetValueForProgram() : mcaStd);
    // Another way of making the mask starts with editing and immediate building both off, so
    // neither goes on working behind a group that is no longer chosen.
    if (H.Editing)
        H.Editing->ChangeValueFromProgram(false);
    if (H.BuildImmediate)
        H.BuildImmediate->ChangeValueFromProgram(false);
}

void AutoBuildAction(TAppleHandler*)
{
    if (H.TestOn)
        H.TestOn->ChangeValueFromProgram(true);
    // Recorded before the kind changes, so that undo brings back the earlier mask as what it was.
    // The fallback distances below, 0.2 and 0.25, equal the initial values given at registration.
    RecordCurrentMaskForUndo(false);
    CurrentMask().SetUserMaskKind();
    CreateAutoMask(H.AutoSource ? H.AutoSource->GetValueForProgram() : 0,
                   H.AutoDeltaX ? H.AutoDeltaX->GetValueForProgram() : 0.2,
                   H.AutoDeltaY ? H.AutoDeltaY->GetValueForProgram() : 0.25);
}

void MaskIndexAfter(TAppleHandler*);

void StdIndexAfter(TAppleHandler*)
{
    const int s = H.StdIndex ? H.StdIndex->GetValueForProgram() : -1;
    // The index counts the standards that have masks. An index outside that range leaves the
    // present mask list alone.
    if (s < 0 || s >= Standards().FQuantityOfNotEmptyStandards)
        return;
    SetStandardHelpOnOpenMaskPages(Standards().GetHelpContext(Standards().GetNumberOfStandard(s)));
    // The order matters: the masks of the chosen standard are listed first, then the handler gets
    // the new names, and then the first mask is selected. Selecting earlier would pick from the
    // previous standard's list.
    MasksInCurrentStandard().FindMaskInDirOrFillListOfMasks(Standards().GetStdMaskDir(s), false);
    if (H.MaskIndex) {
        H.MaskIndex->SetItemsDelimitedStrings(MasksInCurrentStandard().ItemsText());
        if (H.MaskIndex->GetValueForProgram() < 0)
            H.MaskIndex->SetInitValue(0);
        H.MaskIndex->ChangeValueFromProgram(0);
    }
    // Called directly so that the margin commands follow in any case. If the change above has
    // already run it, the mask is not loaded twice, since ReloadStdMaskWithMargins finds the
    // selection in force.
    MaskIndexAfter(nullptr);
}

void MaskIndexAfter(TAppleHandler*)
{
    BuildStdMaskIfImmediate();
    StdMarginsUpdate();
    const TCurrentMask& m = CurrentMask();
    // When the selected mask is the loaded one and has margins, the commands take over its margin.
    // Otherwise the switch goes off, so no margin is shown for a mask that is merely selected.
    if (MasksInCurrentStandard().GetTypeOfMargins(m.FMskIndex) != tomNone && SelectionsMatchLoadedMask()) {
        if (H.MarginsOn)
            H.MarginsOn->ChangeValueFromProgram(true);
        if (H.MarginsVal)
            H.MarginsVal->ChangeValueFromProgram(m.FMaskMargins);
    } else if (H.MarginsOn) {
        H.MarginsOn->ChangeValueFromProgram(false);
    }
}

void ImmediateAfter(TAppleHandler*)
{
    if (!(H.BuildImmediate && H.BuildImmediate->GetValueForProgram()))
        return;
    // The test is switched on before the mask is built. Switching immediate building off does
    // nothing to the mask already on the screen.
    if (H.TestOn)
        H.TestOn->ChangeValueFromProgram(true);
    BuildStdMaskIfImmediate();
}

void AlignAfter(TAppleHandler*)
{
    if (IsMaskAlignOn())
        SetScalesOfChannelsForCurrentMask();
}

void MarginsAfter(TAppleHandler* h)
{
    SetEnabled(H.MarginsVal, H.MarginsOn && !H.MarginsOn->Disabled() && H.MarginsOn->GetValueForProgram());
    // Serves both the switch and the value. MaskIndexAfter sets these from the program to show the
    // loaded mask's margin, and such a change must not start another load. A user's change reloads
    // if the selection is the mask on the screen.
    if (h->GetWhoChangedVariableWithoutAssert() != wcvFromProgramA && SelectionsMatchLoadedMask())
        ReloadStdMaskWithMargins();
}

void EditingAfter(TAppleHandler*)
{
    TCurrentMask& m = CurrentMask();
    if (H.Editing && H.Editing->GetValueForProgram()) {
        if (H.TestOn)
            H.TestOn->ChangeValueFromProgram(true);
        // The mask is recorded before it becomes a user mask and can be altered, so undo returns
        // to the state from before editing.
        RecordCurrentMaskForUndo(false);
        m.SetUserMaskKind();
        m.SetEditindMode(true);
    } else if (m.FEditindMode) {
        m.SetEditindMode(false);
        UpdateMaskTopText();
    }
    // Only the command states follow: the create-as action would switch the
    // editing off again, and under forced change actions never end.
    UpdateCreateAsEnabling();
}

void DelAllAction(TAppleHandler*)
{
    CurrentMask().SetUserMaskKind();
    CurrentMask().DestroyMask();
}

void AddPointAction(TAppleHandler*)
{
    CurrentMask().AddVertexAfterSelected();
}

void DelPointAction(TAppleHandler*)
{
    CurrentMask().DelSelectedVertex();
}

void DelPolyAction(TAppleHandler*)
{
    CurrentMask().DelSelectedPolygon();
}

void AddPolyAfter(TAppleHandler* h)
{
    auto* o = static_cast<TOnOffAppleHandler*>(h);
    // A new polygon is begun by a user's press alone. Otherwise the button is set to match the
    // mask's real mode, which also corrects a user's attempt to switch it off while a polygon is
    // being entered.
    if (o->GetValueForProgram() && UserChange(h))
        CurrentMask().BeginEnteringNewPolygon();
    else
        UpdateMaskEditCommands();
}

void AutoSourceAfter(TAppleHandler*)
{
    const int src = H.AutoSource ? H.AutoSource->GetValueForProgram() : 0;
    const uint64_t bits = GetSourceColorBits(src, true, false);
    for (TAppleHandler* e : {static_cast<TAppleHandler*>(H.AutoDeltaX), static_cast<TAppleHandler*>(H.AutoDeltaY)})
        if (e) {
            // The two distances take the colour of their source, so a change of source has to
            // reach their controls as well.
            e->SetColorBits(bits);
            e->UpdateAllSwitchers();
        }
}

// The source of the automatic mask while its distances are shown in its units.
const TCustomSignalObj* AutoSourceObject()
{
    const int src = H.AutoSource ? H.AutoSource->GetValueForProgram() : 0;
    // Sources 0 to 11 are the channels, functions and memories of kSourceItems. For the later
    // entries, such as "XY" or "Hist", there is no object here and the distances are shown in
    // divisions.
    return src >= 0 && src <= 11 ? SignalObject(src) : nullptr;
}

QString DeltaXCurrentText(double v, TAppleHandler*)
{
    const TCustomSignalObj* s = AutoSourceObject();
    if (!s)
        return FormatValueWithEngPrefix(ammNone, 3, false, v) + QStringLiteral("div");
    // One division is 400 steps in X, so 0.2 divisions become 80 steps. Taking the difference of
    // two times removes the offset of the time axis and leaves a pure distance.
    const double t = s->GetMainTimeOf_X_Quantum(v * 400) - s->GetMainTimeOf_X_Quantum(0);
    return FormatValueWithEngPrefix(ammBoth, 5, false, t) + (s->Dimens_X_Main().isEmpty() ? QStringLiteral("s") : s->Dimens_X_Main());
}

// The inverse of the text function for typed input. Without a source or with a zero scale the
// number is left as typed, which avoids a division by zero.
void DeltaXCurrentValue(double& v, TAppleHandler*)
{
    // A typed time becomes divisions of the source's screen.
    if (const TCustomSignalObj* s = AutoSourceObject(); s && s->TimeFreq_ToDiv() != 0)
        v = v * s->KAuxToSec() / s->TimeFreq_ToDiv();
}

QString DeltaYCurrentText(double v, TAppleHandler*)
{
    const TCustomSignalObj* s = AutoSourceObject();
    if (!s)
        return FormatValueWithEngPrefix(ammNone, 3, false, v) + QStringLiteral("div");
    // At 0.1 V per division a distance of 0.25 divisions reads 0.025 V; DeltaYCurrentValue divides
    // a typed 0.025 by 0.1 and gets 0.25 back.
    return FormatValueWithEngPrefix(ammBoth, 3, false, v * s->VoltByDivZoom()) + s->OsnEdinicaYZoom();
}

void DeltaYCurrentValue(double& v, TAppleHandler*)
{
    if (const TCustomSignalObj* s = AutoSourceObject(); s && s->VoltByDivZoom() != 0)
        v = v / s->VoltByDivZoom();
}

void UnitAfter(TAppleHandler*)
{
    // The handlers keep their value in divisions in both settings. Unit 1, "Current", just adds
    // functions that convert for display and for typing; null takes them away again, so switching
    // does not alter the distance.
    const bool current = H.AutoUnit && H.AutoUnit->GetValueForProgram() == 1;
    if (H.AutoDeltaX) {
        H.AutoDeltaX->SetFuncVarToStr(current ? &DeltaXCurrentText : nullptr);
        H.AutoDeltaX->SetFuncReturnValue(current ? &DeltaXCurrentValue : nullptr);
        H.AutoDeltaX->UpdateAllSwitchers();
    }
    if (H.AutoDeltaY) {
        H.AutoDeltaY->SetFuncVarToStr(current ? &DeltaYCurrentText : nullptr);
        H.AutoDeltaY->SetFuncReturnValue(current ? &DeltaYCurrentValue : nullptr);
        H.AutoDeltaY->UpdateAllSwitchers();
    }
}

// A remote client that loads or stores a user mask learns of a failure as
// its command's error; from the window it comes as a message.
void SaveUserAction(TAppleHandler* h)
{
    // Lives until the end of the action and so covers the store below; as a nameless temporary it
    // would be gone before the file is written.
    TFileFailuresToCaller toCaller(IsRemoteCommand(h));
    StoreCurrentMaskAsUser(UserMaskFileName() + QStringLiteral(".pcm"));
}

void LoadUserAction(TAppleHandler* h)
{
    TFileFailuresToCaller toCaller(IsRemoteCommand(h));
    LoadUserMask(UserMaskFileName() + QStringLiteral(".pcm"));
}

QString MaskFileFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    QString name = ins.trimmed();
    // Empty input leaves name and folder as they are, so a pure query changes nothing.
    if (!name.isEmpty()) {
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (name.endsWith(QLatin1String(".pcm"), Qt::CaseInsensitive))
            name.chop(4);
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        // A name with a path also sets the folder for later names: "masks\eye.pcm" gives the
        // folder "masks/" and the name "masks/eye". A bare "eye" is put into the present folder.
        if (slash >= 0) {
            GUserMasksFolder = name.left(slash + 1);
            GUserMaskFileName = name;
        } else {
            GUserMaskFileName = UserMasksFolder() + name;
        }
    }
    if (!Querry)
        return QString();
    return QStringLiteral(" ") + UserMaskFileName() + QStringLiteral(".pcm");
}

const char* const kFormatExt[3] = {".wfm", ".txt", ""};

QString FileNameFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    QString name = ins.trimmed();
    if (!name.isEmpty()) {
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The extension belongs to the format set at the moment, so ".txt" is cut off in the
        // verbose format but stays part of the name in the binary one. The third format has no
        // extension here.
        const QString ext = QLatin1String(kFormatExt[std::clamp(GetMaskFileFormat(), 0, 2)]);
        if (!ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive))
            name.chop(ext.size());
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            GMaskTestFilesFolder = name.left(slash + 1);
            SetMaskFailedBaseName(name);
        } else {
            SetMaskFailedBaseName(MaskTestFilesFolder() + name);
        }
    }
    if (!Querry)
        return QString();
    QString answer = MaskFailedBaseName();
    // From the first failed file on the answer carries the number in five digits: counter 12 gives
    // "_00012" before the extension.
    if (MaskFailedFileCounter() > 0)
        answer += QStringLiteral("_%1").arg(MaskFailedFileCounter(), 5, 10, QChar('0'));
    return answer + QLatin1String(kFormatExt[std::clamp(GetMaskFileFormat(), 0, 2)]);
}

QString ResFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    if (!Querry)
        return QString();
    return MaskResAnswer(ins, HeaderHandler && HeaderHandler->GetValueForProgram());
}

QString StdsListFunction(TAppleHandler*, const QString&, bool Querry, int)
{
    return Querry ? StandardsListAnswer() : QString();
}

QString MasksListFunction(TAppleHandler*, const QString&, bool Querry, int)
{
    return Querry ? MasksListAnswer() : QString();
}

// The position in this list is the source number, so the order must stay as it is: "Ch1" is 0,
// "M4" is 11, "DB" is 13. AutoSourceObject relies on the first twelve being signals.
const QString kSourceItems =
    QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\"");
}  // namespace

// ---- state --------------------------------------------------------------------------------

void UpdateMaskEditCommands()
{
    if (!Live())
        return;
    const TCurrentMask& m = CurrentMask();
    const bool editing = H.Editing && H.Editing->GetValueForProgram() && !H.Editing->Disabled();
    // An index left over from a deleted polygon fails the upper check and counts as no selection.
    const bool selected = m.FSelectedPoly >= 0 && m.FSelectedPoly < m.FQuantityOfPolyGons;
    if (auto* add = static_cast<TOnOffAppleHandler*>(H.EditCommands[2])) {
        // The mask takes up to eight polygons; with eight present the command for a new one is
        // disabled.
        add->SetDisabled(!(editing && m.FQuantityOfPolyGons < 8));
        if (add->GetValueForProgram() != m.FEnteringPolygonMode) {
            // The program is named as the cause so that AddPolyAfter, should it run, does not take
            // this for a user's press and begin another polygon.
            TAppleHandler::TCauseScope cause(add, wcvFromProgramA);
            add->SetInitValue(m.FEnteringPolygonMode);
            add->UpdateAllSwitchers();
        }
    }
    SetEnabled(H.DelAll, editing && m.FQuantityOfPolyGons > 0);
    SetEnabled(H.EditCommands[3], editing && selected);
    // Points can be added or deleted when a vertex of a finished polygon is selected, not while a
    // new polygon is still being entered.
    const bool vertex = editing && selected && m.FSelectedVertex >= 0 && !m.FEnteringPolygonMode;
    SetEnabled(H.EditCommands[0], vertex);
    SetEnabled(H.EditCommands[1], vertex);
}

void MaskTestOnOffFromProgram(bool On)
{
    if (Live() && H.TestOn)
        H.TestOn->ChangeValueFromProgram(On);
}

void MaskEditingOffFromProgram()
{
    if (Live() && H.Editing)
        H.Editing->ChangeValueFromProgram(false);
    else if (CurrentMask().FEditindMode)
        CurrentMask().SetEditindMode(false);
}

void UpdateAutoMaskHandlersOnScaleChange()
{
    if (!Live() || !H.AutoSource)
        return;
    const int src = H.AutoSource->GetValueForProgram();
    // The distances are stored in divisions, but in current units their text depends on the
    // source's scale. They are redrawn when that one source has changed, not for others.
    if (src < 0 || src > 11 || !FlagOfScalesChange().GetSignalScaleChanged(src))
        return;
    if (H.AutoDeltaX)
        H.AutoDeltaX->UpdateAllSwitchers();
    if (H.AutoDeltaY)
        H.AutoDeltaY->UpdateAllSwitchers();
}

namespace {
// The entries stand in the order of the "Mask:FileFormat" items, because AskMaskSaveFile uses the
// filter index as the format number in both directions.
const QString kWfmFilter =
    QStringLiteral("Binary format (*.wfm)|*.wfm|Verbose format (*.txt)|*.txt|Y values formats (*.txty)|*.txty");
const QString kMaskFilter = QStringLiteral("Mask file (*.pcm)|*.pcm");
} // namespace

bool AskMaskSaveFile()
{
    int filter = std::clamp(GetMaskFileFormat(), 0, 2);
    QString name = MaskFailedBaseName();
    QString folder = MaskTestFilesFolder();
    // Filter, name and folder go in as suggestions and come back as the user's choice. Cancelling
    // returns before anything is stored, which lets ActionAfter uncheck "Save" again.
    if (!ShowSaveFileDialog(GetS(QStringLiteral("SaveWaveformAs")), kWfmFilter, filter, name, folder))
        return false;
    GMaskTestFilesFolder = MaskFolderWithSlash(folder);
    SetMaskFailedBaseName(name);
    if (Live() && H.FileFormat)
        H.FileFormat->ChangeValueFromProgram(std::clamp(filter, 0, 2));
    DefaultBeep();
    return true;
}

bool RecallUserMaskDialog()
{
    int filter = 0;
    QString name = UserMaskFileName() + QStringLiteral(".pcm");
    QString folder = UserMasksFolder();
    if (!ShowOpenFileDialog(GetS(QStringLiteral("RecallMask")), kMaskFilter, filter, name, folder))
        return false;
    if (name.endsWith(QLatin1String(".pcm"), Qt::CaseInsensitive))
        name.chop(4);
    GUserMaskFileName = name;
    GUserMasksFolder = MaskFolderWithSlash(folder);
    // One undo step of its own: the test switched on and the mask in force.
    UndoStartPutting();
    // The test goes on before the mask is loaded. CreateAs follows after the load, and its action
    // switches editing and immediate building off, so the recalled mask is not being edited yet.
    MaskTestOnOffFromProgram(true);
    const bool ok = LoadUserMask(name + QStringLiteral(".pcm"));
    if (Live() && H.CreateAs)
        H.CreateAs->ChangeValueFromProgram(mcaEdit);
    UpdateMaskTopText();
    return ok;
}

bool SaveUserMaskDialog()
{
    int filter = 0;
    QString name = UserMaskFileName();
    QString folder = UserMasksFolder();
    if (!ShowSaveFileDialog(GetS(QStringLiteral("SaveMaskAs")), kMaskFilter, filter, name, folder))
        return false;
    // Cutting the extension before adding it again gives exactly one, whether the user typed "eye"
    // or "eye.pcm".
    if (name.endsWith(QLatin1String(".pcm"), Qt::CaseInsensitive))
        name.chop(4);
    return StoreCurrentMaskAsUser(name + QStringLiteral(".pcm"));
}

int GetMaskRunUntil() { return Live() && H.RunUntil ? H.RunUntil->GetValueForProgram() : 0; }
int GetMaskLimitCount(int RunUntil)
{
    // The smallest allowed count, 1, is the answer for value 0, which has no count, for numbers
    // out of range and for a missing tree.
    if (!Live() || RunUntil < 1 || RunUntil > 4 || !H.Counts[RunUntil - 1])
        return 1;
    return H.Counts[RunUntil - 1]->GetValueForProgram();
}
bool IsMaskActionChecked(int Item)
{
    // The value holds one bit per item: with "Beep" and "Save" both checked it is 3, and item 1
    // tests bit value 2.
    return Live() && H.Action && (H.Action->GetValueForProgram() & (uint64_t(1) << Item)) != 0;
}
void StopSavingFailedWaveforms()
{
    if (Live() && H.Action) H.Action->SetValueOfCheckBoxVarFromProgram(1, false);
}
// Without handlers the answer is 0, the binary format, which is also the initial value.
int GetMaskFileFormat() { return Live() && H.FileFormat ? H.FileFormat->GetValueForProgram() : 0; }
bool IsMaskAlignOn() { return Live() && H.Align && H.Align->GetValueForProgram(); }

void MaskTestingOff()
{
    if (Live() && H.Testing)
        H.Testing->ChangeValueFromProgram(false);
}

void SelectStdIndexFromProgram(int Value)
{
    // A list that already stands at the value is left alone, so its action does not run for
    // nothing. An empty list has no entry to select.
    if (Live() && H.StdIndex && H.StdIndex->ItemsCount() > 0 && H.StdIndex->GetValueForProgram() != Value)
        H.StdIndex->ChangeValueFromProgram(Value);
}

void SelectMaskIndexFromProgram(int Value)
{
    if (Live() && H.MaskIndex && H.MaskIndex->ItemsCount() > 0 && H.MaskIndex->GetValueForProgram() != Value)
        H.MaskIndex->ChangeValueFromProgram(Value);
}

void EraseMaskAsCommand()
{
    CurrentMask().DestroyMask();
    // With immediate building still on, the next change of a list would bring a standard mask
    // back, so it goes off with the mask.
    if (Live() && H.BuildImmediate)
        H.BuildImmediate->ChangeValueFromProgram(false);
}

QString UserMasksFolder()
{
    return KeptMaskFolder(GUserMasksFolder, TDataFolder::UserMasks);
}

void SetUserMasksFolder(const QString& Folder)
{
    GUserMasksFolder = MaskFolderWithSlash(Folder);
}

QString MaskTestFilesFolder()
{
    return KeptMaskFolder(GMaskTestFilesFolder, TDataFolder::MaskTestFiles);
}

QString UserMaskFileName()
{
    // The default name is fixed at the first question. A later SetUserMasksFolder changes where
    // bare names go, but not a name already held.
    if (GUserMaskFileName.isEmpty())
        GUserMaskFileName = UserMasksFolder() + QStringLiteral("Noname");
    return GUserMaskFileName;
}

QString StandardsListAnswer()
{
    QString s = QStringLiteral(" =");
    const TListOfStandards& l = Standards();
    for (int i = 0; i < l.FQuantityOfStandards; ++i)
        if (l.GetFilledNumber(i) >= 0)
            s += QStringLiteral("\r\n%1: ").arg(l.GetFilledNumber(i)) + l.GetStdName(i) + QChar(';');
    return s;
}

QString MasksListAnswer()
{
    QString s = QStringLiteral(" =");
    const TListOfMasksInCurrentStandard& l = MasksInCurrentStandard();
    for (int i = 0; i < l.FQuantityOfMasks; ++i) {
        // The number is the mask's place in the current standard's list, as "Mask:Std:MaskIndex"
        // takes it. The line type is added when there is one.
        s += QStringLiteral("\r\n%1: ").arg(i) + l.GetMaskName(i) + QStringLiteral(";   ") + l.GetBitRateS(i);
        const QString line = l.GetTypeofLine(i);
        s += line.isEmpty() ? QStringLiteral(";") : QStringLiteral(";   ") + line + QChar(';');
    }
    return s;
}

// ---- registration ---------------------------------------------------------------------------

void RegisterMaskHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r)
        return;
    // References from an earlier tree are dropped first, and root and generation are noted before
    // the handlers are made, so that Live() already answers true if an action runs during
    // registration and TestOn is set.
    H = THandlers();
    GRoot = r;
    GGeneration = RootTreeGeneration();
    // Matches the initial values registered below: test off, testing off, source 0.
    MirrorMaskSwitches(r, false, false, 0);
    r->AddGpibStringHandler(QStringLiteral("Mask:MaskFile"), &MaskFileFunction);
    H.SaveUser = r->AddSideMenuCommand(QStringLiteral("Mask:SaveUser"), &SaveUserAction);
    H.LoadUser = r->AddSideMenuCommand(QStringLiteral("Mask:LoadUser"), &LoadUserAction);
    H.TestOn = r->AddOnOffCommand(false, QStringLiteral("Mask:TestOn"), &TestOnAfter);
    H.CompareWith = r->AddSourceListBoxHandler(0, QStringLiteral("Mask:CompareWith"), kSourceItems,
                                               &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals,
                                               &CompareWithAfter, 0x1DF00ull);
    H.Testing = r->AddOnOffCommand(false, QStringLiteral("Mask:Testing"), &TestingAfter);
    H.EraseMask = r->AddSideMenuCommand(QStringLiteral("Mask:EraseMask"), &EraseAction);
    H.RunUntil = r->AddRadioSwCommand(0, QStringLiteral("Mask:RunUntil"),
                                      QStringLiteral("StopBtn,FailedWfms,FailedSmpls,Wfms,Samples"), &RunUntilAfter);
    const char* const counts[4] = {"Mask:FailWfms", "Mask:FailSmpls", "Mask:NWfms", "Mask:NSamples"};
    const char* const units[4] = {"Wfm", "Smpl", "Wfm", "Smpl"};
    // The order of the names matches RunUntil values 1 to 4, on which UpdateRunUntilCountHandlers
    // and GetMaskLimitCount rely. The counts run from 1 to 1000000, so a limit of 0 cannot be set.
    for (int i = 0; i < 4; ++i)
        H.Counts[i] = r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = QString::fromLatin1(counts[i]), .Initial = 1, .Unit = QString::fromLatin1(units[i]),
                 .Digits = 6, .Min = 1, .Mid = 1000, .Max = 1000000, .CoarseMode = tasmValueAbs, .CoarseStep = 25,
                 .FineMode = tasmValueAbs, .FineStep = 1, .SourceBits = 1});
    H.Action = r->AddCheckSwCommand(0, QStringLiteral("Mask:Action"), QStringLiteral("Beep,Save"), &ActionAfter);
    // "Save" writes a file at every failed waveform: the user arms it, never a setup.
    H.Action->SetActionItems(ItemBit(1));
    H.CreateAs = r->AddRadioSwCommand(0, QStringLiteral("Mask:CreateAs"), QStringLiteral("Std,Auto,Edit"), &CreateAsAfter);
    H.FileFormat = r->AddRadioSwCommand(0, QStringLiteral("Mask:FileFormat"), QStringLiteral("Binary,Verbose,YOnly"));
    H.FileName = r->AddGpibStringHandler(QStringLiteral("Mask:FileName"), &FileNameFunction);
    H.AutoSource = r->AddSourceListBoxHandler(0, QStringLiteral("Mask:Auto:Source"), kSourceItems,
                                              &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals,
                                              &AutoSourceAfter, 0x1F000ull);
    H.AutoSource->SetUndoDisabled(true);
    H.AutoUnit = r->AddRadioSwCommand(0, QStringLiteral("Mask:Auto:Unit"), QStringLiteral("Division,Current"), &UnitAfter);
    H.AutoUnit->SetUndoDisabled(true);
    H.AutoDeltaX = r->AddNumericSetting({.Path = QStringLiteral("Mask:Auto:DeltaX"), .Initial = 0.2,
                                         .Unit = QStringLiteral("div"), .Digits = 3, .Min = 0.02, .Mid = 0.2, .Max = 2,
                                         .CoarseMode = tasmValueAbs, .CoarseStep = 0.1, .FineMode = tasmValueAbs,
                                         .FineStep = 0.02, .Atom = 0.002, .Increment = itHorizontal});
    H.AutoDeltaX->SetUndoDisabled(true);
    H.AutoDeltaY = r->AddNumericSetting({.Path = QStringLiteral("Mask:Auto:Deltay"), .Initial = 0.25,
                                         .Unit = QStringLiteral("div"), .Digits = 3, .Min = 0.03125, .Mid = 0.25,
                                         .Max = 2, .CoarseMode = tasmValueAbs, .CoarseStep = 0.125,
                                         .FineMode = tasmValueAbs, .FineStep = 0.03125, .Atom = 0.003125});
    H.AutoDeltaY->SetUndoDisabled(true);
    H.AutoBuild = r->AddSideMenuCommand(QStringLiteral("Mask:Auto:Build"), &AutoBuildAction);
    H.StdIndex = r->AddFlyListBoxHandler(QStringLiteral("Standards List"), 0, QStringLiteral("Mask:Std:StdIndex"),
                                         &StdIndexAfter);
    H.MaskIndex = r->AddFlyListBoxHandler(QStringLiteral("Masks List"), 0, QStringLiteral("Mask:Std:MaskIndex"),
                                          &MaskIndexAfter);
    H.BuildImmediate = r->AddOnOffCommand(false, QStringLiteral("Mask:Std:BuildImmediate"), &ImmediateAfter);
    H.Align = r->AddOnOffCommand(false, QStringLiteral("Mask:Std:Align"), &AlignAfter);
    H.Align->SetDisableOfStartNewUndoKadr(true);
    H.MarginsOn = r->AddOnOffCommand(false, QStringLiteral("Mask:Std:MarginsOn"), &MarginsAfter);
    H.MarginsOn->SetDisableOfStartNewUndoKadr(true);
    // A margin may be negative as well as positive, from -100 to 100 percent. It shares its action
    // with the switch, so a new value reloads the mask just as the switch does.
    H.MarginsVal = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Mask:Std:MarginsVal"),
                                                              .Initial = 0, .Unit = QStringLiteral("%"), .Digits = 3,
                                                              .Min = -100, .Mid = 0, .Max = 100,
                                                              .CoarseMode = tasmValueAbs, .CoarseStep = 5,
                                                              .FineMode = tasmValueAbs, .FineStep = 1,
                                                              .AfterChange = &MarginsAfter});
    H.MarginsVal->SetDisableOfStartNewUndoKadr(true);
    r->AddGpibStringHandler(QStringLiteral("Mask:Std:StdsList"), &StdsListFunction);
    r->AddGpibStringHandler(QStringLiteral("Mask:Std:MasksList"), &MasksListFunction);
    H.Editing = r->AddOnOffCommand(false, QStringLiteral("NOGPIB:Mask:Edit:Editing"), &EditingAfter);
    H.EditCommands[0] = r->AddSideMenuCommand(QStringLiteral("NOGPIB:Mask:Edit:AddPoint"), &AddPointAction);
    H.EditCommands[1] = r->AddSideMenuCommand(QStringLiteral("NOGPIB:Mask:Edit:DelPoint"), &DelPointAction);
    H.EditCommands[2] = r->AddOnOffCommand(false, QStringLiteral("NOGPIB:Mask:Edit:AddPoly"), &AddPolyAfter);
    H.EditCommands[3] = r->AddSideMenuCommand(QStringLiteral("NOGPIB:Mask:Edit:DelPoly"), &DelPolyAction);
    H.DelAll = r->AddSideMenuCommand(QStringLiteral("NOGPIB:Mask:Edit:DelAll"), &DelAllAction);
    r->AddGpibStringHandler(QStringLiteral("Mask:Res"), &ResFunction);

    SetMaskImageChangedHook([](bool exists) {
        // When the image is gone its layers and the text above it must go too. The part that needs
        // handlers asks Live(), since the image can change after the tree has been destroyed.
        if (!exists) {
            DestroyMaskLayers();
            UpdateMaskTopText();
        }
        if (Live())
            UpdateMaskTestHandlersEnabling();
        RefreshSaveUserMaskOnOpenPages();
    });
    RegisterMaskPage({.RecallUserMask = &RecallUserMaskDialog, .SaveUserMask = &SaveUserMaskDialog});
    UpdateMaskTestHandlersEnabling();
    UpdateRunUntilCountHandlers();
    UpdateMaskSaveHandlers();
    // These actions read the handlers through H and not through their argument, so null is enough
    // here. They bring enabled states, colours and units in line with the initial values.
    CreateAsAfter(nullptr);
    AutoSourceAfter(nullptr);
    UnitAfter(nullptr);
}

void RefreshMaskHandlers()
{
    if (!Live())
        return;
    // Gets the real handler instead of null, so that OpenOrCloseMaskResultsPage still learns
    // whether the last change came from the user.
    TestOnAfter(H.TestOn);
    CreateAsAfter(nullptr);
    RefreshStandardSelection();
    UpdateMaskTestHandlersEnabling();
    UpdateRunUntilCountHandlers();
    UpdateMaskSaveHandlers();
    UnitAfter(nullptr);
}

void RefreshStandardSelection()
{
    // The standards are listed even without a live tree, so the list is filled for others who read
    // it; just the handlers need the tree.
    const bool any = Standards().FillList();
    if (!Live())
        return;
    if (H.StdIndex) {
        H.StdIndex->SetItemsDelimitedStrings(Standards().ItemsText());
        // A selection made while the list was empty points nowhere.
        if (any && H.StdIndex->GetValueForProgram() < 0)
            H.StdIndex->SetInitValue(0);
    }
    // Also refills the mask list and selects its first mask. With no standards there is nothing to
    // list and the selection is left as it is.
    if (any)
        StdIndexAfter(nullptr);
}

void FinalizeMaskHandlers()
{
    H = THandlers();
    GRoot = nullptr;
    ForgetMaskSwitches();
    // The hook is taken out last, so that a mask image changing after this point no longer calls
    // into this code.
    SetMaskImageChangedHook(nullptr);
}
