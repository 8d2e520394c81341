#include "shell/TopCommands.h"

#include "display/GradeLegend.h"

#include <memory>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/LowJitterMath.h"
#include "acquisition/Segments.h"
#include "framework/CommandTree.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "measurements/MeasStatistics.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/MathSettings.h"
#include "waveforms/SignalStatus.h"

void (*OnAfterUndoRedo)() = nullptr;
void (*OnCopyRequest)(int Item, int Menu) = nullptr;
void (*OnHelpRequest)(int MenuItem) = nullptr;
void (*OnAutoscaleRequest)(int Kind) = nullptr;

namespace {
struct TTopState {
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
TTopState& T()
{
    static TTopState s;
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
    if (TCheckSwApplHandler* h = T().RunStop) {
        TAppleHandler::TCauseScope cause(h, wcvFromProgramA);
        h->SetGroup(TCheckSwApplHandler::gmSet, std::uint64_t(value));
        h->UpdateAllSwitchers();
    }
}

void SetFindBadSegmentEnabled(bool stopped)
{
    if (!RootTreeSpider) return;
    if (TAppleHandler* h = RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Acq:Segment:FindBadSgmnt")))
        h->SetDisabled(!stopped);
}

void RunControlBeforeChange(TAppleHandler* h)
{
    if (auto* r = dynamic_cast<TRadioSwApplHandler*>(h)) T().RunControlBefore = r->GetValueForProgram();
}

void RunControlChanged(TAppleHandler* h)
{
    auto* r = dynamic_cast<TRadioSwApplHandler*>(h);
    const int value = r ? r->GetValueForProgram() : GetRunControl();
    SetRunControl(value);
    switch (value) {
    case 0:
        BreakAcquisition(false);
        SetRunStopLit(kRunStopNone);
        break;
    case 1: SetRunStopLit(kRunStopSingle); break;
    default: SetRunStopLit(kRunStopRun); break;
    }
    SetFindBadSegmentEnabled(value == 0);
    T().RunControlBefore = value;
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
        if (IsSegmentedRun() && AcquisitionRunning()) {
            RequestStopAfterSegment();
            break;
        }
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

void DefSetupCommand(TAppleHandler*)
{
    // The setup store is not part of this build; the choice is remembered by the handler.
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
    if (auto* page = dynamic_cast<TRadioSwApplHandler*>(RootTreeSpider->GetHandlerOfCommand(path)))
        page->ChangeValueFromProgram(c->LastBtnNumber());
}
} // namespace

void RegisterTopCommands()
{
    TTopState& s = T();
    s = TTopState();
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

TRadioSwApplHandler* RunControlHandler() { return T().RunControl; }
TCheckSwApplHandler* RunStopHandler() { return T().RunStop; }
TCheckSwApplHandler* ToolbarHandler() { return T().Toolbar; }
TMainCommandAppleHandler* CopyHandler() { return T().Copy; }

int GetTopRunControl() { return GetRunControl(); }

void SetTopRunControl(int Value)
{
    if (Value < 0 || Value > 2) return;
    auto* h = static_cast<TRunControlHandler*>(T().RunControl);
    if (!h) {
        SetRunControl(Value);
        return;
    }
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

void ClearDisplay()
{
    BreakAcquisition(true);
    ResetStatsOfChangedSignals(true);
    for (int signal = 0; signal < 8; ++signal) MainStatusTable().SetSigStatus(signal, ssIsAbsent);
    ResetMathFunctionStats();
    ClearMeasStatistics();
    ClrGradientDisplay();
    FreeLowJitterSolver();
}

void PerformUndoRedo(bool Redo, bool KillRedo)
{
    TTopState& s = T();
    s.UndoInProgress = true;
    struct TEnd {
        TTopState& s;
        ~TEnd()
        {
            s.UndoInProgress = false;
            if (OnAfterUndoRedo) OnAfterUndoRedo();
        }
    } end{s};
    if (!UndoBuffer) return;
    if (Redo ? UndoBuffer->RedoBufferEmpty() : UndoBuffer->UndoBufferEmpty()) return;
    const TUndoFrame* frame = Redo ? UndoBuffer->StartRedo() : UndoBuffer->StartUndo();
    if (!frame) return;
    ReplayUndoFrame(*frame);
    if (KillRedo) UndoBuffer->KillRedoBuffer();
}

bool UndoInProgress() { return T().UndoInProgress; }

void RefreshTopCommands()
{
    if (TRadioSwApplHandler* h = T().RunControl) {
        static_cast<TRunControlHandler*>(h)->Sync();
        RunControlChanged(h);
    }
}

void SetLimitTestWasOn(bool Value) { T().LimitTestWasOn = Value; }
