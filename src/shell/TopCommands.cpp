#include "shell/TopCommands.h"

#include "framework/FileRefusal.h"

#include "display/GradeLegend.h"
#include "framework/TreeLookup.h"

#include <memory>

#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/HandOver.h"
#include "acquisition/Holdoff.h"
#include "acquisition/LowJitterMath.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/Segments.h"
#include "acquisition/TrigFreqMeasure.h"
#include "display/ScreenContainer.h"
#include "framework/AutomationObject.h"
#include "framework/CommandTree.h"
#include "framework/Hooks.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "masks_eye_jitter/MaskTest.h"
#include "measurements/MeasurementServices.h"
#include "tdr/TdrMeasurements.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/BranchDefect.h"
#include "waveforms/MathSettings.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalStatus.h"

void (*OnCopyRequest)(int Item, int Menu) = nullptr;
void (*OnHelpRequest)(int MenuItem) = nullptr;
void (*OnAutoscaleRequest)(int Kind) = nullptr;

namespace {
// The requests in the list of slots, for the start-up check.
KESTRA_SLOT_VIEW(gCopyView, "TopCommands.CopyRequest", OnCopyRequest);
KESTRA_SLOT_VIEW(gHelpView, "TopCommands.HelpRequest", OnHelpRequest);
KESTRA_SLOT_VIEW(gAutoscaleView, "TopCommands.AutoscaleRequest", OnAutoscaleRequest);
} // namespace

namespace {
struct TTopCommandHandlers {
    TRadioSwApplHandler* RunControl = nullptr;
    TCheckSwApplHandler* RunStop = nullptr;
    TCheckSwApplHandler* Toolbar = nullptr;
    TMainCommandAppleHandler* Copy = nullptr;
    TMainCommandAppleHandler* Autoscale = nullptr;
    TMainCommandAppleHandler* DefSetup = nullptr;
    TMainCommandAppleHandler* Help = nullptr;
    int RunControlBefore = 0;
    bool UndoInProgress = false;
    bool LimitTestWasOn = false;
};
TTopCommandHandlers& TopCmdState()
{
    static TTopCommandHandlers s;
    return s;
}

// The run control's value lives with the acquisition loop, which also ends a
// Single run by itself; the command takes that value before it answers or
// compares, so a query never reports a state the loop has left.
class TRunControlHandler : public TRadioSwApplHandler {
public:
    using TRadioSwApplHandler::TRadioSwApplHandler;
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override
    {
        Sync();
        return TRadioSwApplHandler::ExecCommand(Argument, Querry, UndoSetup);
    }
    void Sync()
    {
        if (GetValueForProgram() != GetRunControl()) SetInitValue(GetRunControl());
    }
};

void SetRunStopLit(int value)
{
    if (TCheckSwApplHandler* h = TopCmdState().RunStop) {
        TAppleHandler::TCauseScope cause(h, wcvFromProgramA);
        h->SetGroup(TCheckSwApplHandler::gmSet, std::uint64_t(value));
        h->UpdateAllSwitchers();
    }
}

// The lit button of a run-control value: Run, Single, or none for Stop.
int RunStopLitFor(int runControl)
{
    return runControl == 2 ? kRunStopRun : runControl == 1 ? kRunStopSingle : kRunStopNone;
}

void SetFindBadSegmentEnabled(bool stopped)
{
    if (!RootTreeSpider) return;
    if (TAppleHandler* h = HandlerAt("Acq:Segment:FindBadSgmnt"))
        h->SetDisabled(!stopped);
}

void RunControlBeforeChange(TAppleHandler* h)
{
    if (auto* r = dynamic_cast<TRadioSwApplHandler*>(h)) TopCmdState().RunControlBefore = r->GetValueForProgram();
}

void RunControlChanged(TAppleHandler* h)
{
    auto* r = dynamic_cast<TRadioSwApplHandler*>(h);
    const int value = r ? r->GetValueForProgram() : GetRunControl();
    // The result page drops the limit columns once the limit test is off again.
    if ((TopCmdState().LimitTestWasOn || LimitTestUsedOnce()) && !IsLimitTestOn()) RebuildMeasResultPage(true);
    // The controls of the channel positions and scales show the new state at
    // the end of the next hand-over.
    SetChannelPositionRefreshPending(true);
    SetRunControl(value);
    const bool runEnds = value == 0 && TopCmdState().RunControlBefore != 0;
    switch (value) {
    case 0:
        BreakAcquisition(false);
        // What was acquired before the Stop is no record of a later Single.
        GiveUpSubAcquisition();
        SetRunStopLit(kRunStopNone);
        break;
    case 1:
        RunToSingle();
        SetRunStopLit(kRunStopSingle);
        break;
    default: SetRunStopLit(kRunStopRun); break;
    }
    SetFindBadSegmentEnabled(value == 0);
    TopCmdState().RunControlBefore = value;
    ShowRunStateTopText(false);
    // A run that ends here finishes as a completed one would (counters, an
    // open waveform database written). Last, once the stop is whole: a
    // database file that cannot be written is the error of a remote
    // client's Stop, which ends the command there.
    if (runEnds) {
        TFileFailuresToCaller toCaller(IsRemoteCommand(h));
        FinishAcquisitionOnStop();
    }
}

void RunStopButtonsChanged(TAppleHandler* h)
{
    auto* c = dynamic_cast<TCheckSwApplHandler*>(h);
    if (!c || h->GetWhoChangedVariableWithoutAssert() == wcvFromProgramA) return;
    const int button = c->LastBtnNumber();
    const bool lit = (c->GetValueForProgram() & ItemBit(button)) != 0;
    switch (button) {
    case 0:  // Run
        if (lit)
            SetTopRunControl(2);
        SetRunStopLit(kRunStopRun);
        break;
    case 1:  // Stop
        // A segmented run ends at the end of its sequence, not at once.
        if (IsSegmentedRun() && AcquisitionRunning())
            RequestStopAfterSegment();
        else
            SetTopRunControl(0);
        SetRunStopLit(kRunStopNone);
        break;
    case 2:  // Single
        if (lit)
            SetTopRunControl(1);
        else
            SetRunStopLit(kRunStopSingle);
        break;
    default: break;
    }
}

void ClearDisplayCommand(TAppleHandler*) { ClearDisplay(); }

void AutoscaleCommand(TAppleHandler* h)
{
    auto* m = dynamic_cast<TMainCommandAppleHandler*>(h);
    if (OnAutoscaleRequest) OnAutoscaleRequest(m ? m->GetLastMenuItem() : -1);
}

void DefSetupCommand(TAppleHandler* h)
{
    // The setup saved or recalled is the state between two calls of a
    // remote client, never the middle of one.
    FinishRemoteCallUnderWay();
    auto* m = dynamic_cast<TMainCommandAppleHandler*>(h);
    switch (m ? m->GetLastMenuItem() : -1) {
    case 3: {  // SaveAsDef: a remote client gets a failure as its command's error, not as a box
        TFileFailuresToCaller toCaller(IsRemoteCommand(h));
        SaveSetupOfKind(skDefault, true);
        break;
    }
    case 1: RecallSetupOfKind(skFactory); break;
    case 2: RecallSetupOfKind(skPowerOff); break;
    default: RecallSetupOfKind(skDefault); break;
    }
}

void UndoCommand(TAppleHandler*) { PerformUndoRedo(false, false); }
void RedoCommand(TAppleHandler*) { PerformUndoRedo(true, false); }

void CopyCommand(TAppleHandler* h)
{
    auto* m = dynamic_cast<TMainCommandAppleHandler*>(h);
    if (!m) return;
    int menu = m->GetLastMenuItem();
    if (h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA) menu += 100000;
    if (OnCopyRequest) OnCopyRequest(m->GetRadioMenuChoicedItem(), menu);
}

void HelpCommand(TAppleHandler* h)
{
    auto* m = dynamic_cast<TMainCommandAppleHandler*>(h);
    if (OnHelpRequest) OnHelpRequest(m ? m->GetLastMenuItem() : -1);
}

void ToolbarButtonChanged(TAppleHandler* h)
{
    auto* c = dynamic_cast<TCheckSwApplHandler*>(h);
    if (!c || h->GetWhoChangedVariableWithoutAssert() != wcvFromSwitcherA || !RootTreeSpider) return;
    UndoStartPutting();
    const bool right = c->WhoChangeSwitcher() == wchswRightBtn;
    const QString path = right ? QStringLiteral("Gui:SideMenu:Right:Menu") : QStringLiteral("Gui:SideMenu:Left:Menu");
    if (auto* page = HandlerAt<TRadioSwApplHandler>(path))
        page->ChangeValueFromProgram(c->LastBtnNumber());
}
} // namespace

void RegisterTopCommands()
{
    TTopCommandHandlers& s = TopCmdState();
    s = TTopCommandHandlers();
    TRootTreeSpider* root = RootTreeSpider;
    if (!root) return;
    root->AddMainMenuCommand(QStringLiteral("*ClrDispl"), QString(), &ClearDisplayCommand)->SetUndoDisabled(true);
    {
        auto h = std::make_unique<TRunControlHandler>(QStringLiteral("*RunControl"), 0, QStringLiteral("Stop,Single,Run"),
                                                      &RunControlChanged, &RunControlBeforeChange);
        s.RunControl = h.get();
        root->AddCommand(QStringLiteral("*RunControl"), h.release(), false);
        s.RunControl->SetUndoDisabled(true);
    }
    s.RunStop = root->AddCheckSwCommand(0, QStringLiteral("SHADOW:RunStop"), QStringLiteral("c1,c2,C3"),
                                        &RunStopButtonsChanged);
    s.RunStop->SetUndoDisabled(true);
    s.Autoscale = root->AddMainMenuCommand(QStringLiteral("*Autoscale"), QString(), &AutoscaleCommand);
    s.Autoscale->SetUndoDisabled(true);
    s.DefSetup = root->AddMainMenuCommand(QStringLiteral("*DefSetup"), QStringLiteral("Default,Factory,PowerOff,SaveAsDef"),
                                          &DefSetupCommand);
    s.DefSetup->SetUndoDisabled(true);
    root->AddMainMenuCommand(QStringLiteral("*Undo"), QString(), &UndoCommand)->SetUndoDisabled(true);
    root->AddMainMenuCommand(QStringLiteral("*Redo"), QString(), &RedoCommand)->SetUndoDisabled(true);
    s.Copy = root->AddMainMenuCommand(QStringLiteral("*Copy"),
                                      QStringLiteral("FullScreen,FullWindow,ClientPart,InvClientPart,ScopeScreen,InvScopeScr"),
                                      &CopyCommand, 1);
    s.Copy->SetUndoDisabled(true);
    s.Help = root->AddMainMenuCommand(QStringLiteral("SHADOW:Help"), QStringLiteral("1,2,3"), &HelpCommand);
    s.Help->SetUndoDisabled(true);
    s.Toolbar = root->AddCheckSwCommand(
        0, QStringLiteral("SHADOW:Toolbar"),
        QStringLiteral("Chs,TBAcq,Trg,Displ,Save,Mark,Meas,Math,Hist,Eye,Mask,AWG,PPG,TDR/TDT,Optics,Util"),
        &ToolbarButtonChanged);
    s.Toolbar->SetRightButtonEnable(true);
    s.Toolbar->SetUndoDisabled(true);
    // Nothing to undo yet.
    if (UndoBuffer) {
        if (OnUndoAvailable) OnUndoAvailable(!UndoBuffer->UndoBufferEmpty());
        if (OnRedoAvailable) OnRedoAvailable(!UndoBuffer->RedoBufferEmpty());
    }
}

TRadioSwApplHandler* RunControlHandler() { return TopCmdState().RunControl; }
TCheckSwApplHandler* RunStopHandler() { return TopCmdState().RunStop; }
TCheckSwApplHandler* ToolbarHandler() { return TopCmdState().Toolbar; }
TMainCommandAppleHandler* CopyHandler() { return TopCmdState().Copy; }

int GetTopRunControl() { return GetRunControl(); }

void SetTopRunControl(int Value)
{
    if (Value < 0 || Value > 2) return;
    // The handler lives only as long as the tree it was registered in: it is
    // compared before it is used.
    const void* registered = TopCmdState().RunControl;
    // Lower layers call this through a hook, in trees without the top
    // commands too: those get the plain run control below.
    const void* live = FindHandlerAt("*RunControl");
    if (!registered || registered != live) {
        SetRunControl(Value);
        return;
    }
    auto* h = static_cast<TRunControlHandler*>(TopCmdState().RunControl);
    h->Sync();
    // A program change to the value it already has still takes effect (Stop
    // breaks the acquisition in progress).
    if (h->GetValueForProgram() == Value && !ForceChangeActions) {
        RunControlChanged(h);
        return;
    }
    h->ChangeValueFromProgram(Value);
}

void RunControlRun() { SetTopRunControl(2); }

void MirrorRunControlOnButtons(int Value)
{
    // The buttons live only as long as the tree they were registered in.
    TCheckSwApplHandler* h = TopCmdState().RunStop;
    if (!h || FindHandlerAt("SHADOW:RunStop") != h) return;
    SetRunStopLit(RunStopLitFor(Value));
}

void ClearDisplay()
{
    BreakAcquisition(true);
    ResetStatsOfChangedSignals(true);
    MeasureTrigFreqIfDue(false);
    for (int signal = 0; signal < 8; ++signal) MainStatusTable().SetSigStatus(signal, ssIsAbsent);
    RestartHistogram();
    if (TScopeCRT* crt = ScopeCRT()) crt->ClearScreens();
    ResetMathFunctionStats();
    ClearMeasStatistics();
    RestartEyeMeasurement();
    ResetReflectParamStatistics();
    ResetMaskTestCounters();
    ClrGradientDisplay();
    FreeLowJitterSolver();
    FreeSignalDevelopers();
    // The next acquisition starts the pattern scan at its start bit again.
    RequestPatternScanRestart();
}

void PerformUndoRedo(bool Redo, bool KillRedo)
{
    TTopCommandHandlers& s = TopCmdState();
    s.UndoInProgress = true;
    struct TEnd {
        TTopCommandHandlers& s;
        ~TEnd() { s.UndoInProgress = false; }
    } end{s};
    if (!UndoBuffer) return;
    if (Redo ? UndoBuffer->RedoBufferEmpty() : UndoBuffer->UndoBufferEmpty()) return;
    const TUndoFrame* frame = Redo ? UndoBuffer->StartRedo() : UndoBuffer->StartUndo();
    if (!frame) return;
    ReplayUndoFrame(*frame);
    if (KillRedo) UndoBuffer->KillRedoBuffer();
}

bool UndoInProgress() { return TopCmdState().UndoInProgress; }

void RefreshTopCommands()
{
    if (TRadioSwApplHandler* h = TopCmdState().RunControl) {
        static_cast<TRunControlHandler*>(h)->Sync();
        RunControlChanged(h);
    }
}

void SetLimitTestWasOn(bool Value) { TopCmdState().LimitTestWasOn = Value; }
