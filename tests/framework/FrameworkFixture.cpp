/*
 * Gives each test its own set of handlers and a log of the change procedures they run. SetUp
 * builds the command tree and the undo buffer, then registers one handler after another with the
 * recorders below as callbacks. When a handler changes, a recorder appends an entry to the shared
 * Calls list, and the two counting functions filter that list by handler and phase. TearDown takes
 * both objects down again and resets the global hooks and flags.
 */
#include "FrameworkFixture.h"

namespace fwtest {

// Lives at namespace scope because the recorders are plain functions and have no fixture object to
// write to.
std::vector<TCall> Calls;

void RecordBefore(TAppleHandler* h)
{
    // The cause has to be copied during the call: once the change is over, the handler reports
    // wcvUnknownA again. The variant without assert keeps the recorder usable when no cause is
    // set.
    Calls.push_back({h, h->GetWhoChangedVariableWithoutAssert(), false});
}

void RecordAfter(TAppleHandler* h)
{
    Calls.push_back({h, h->GetWhoChangedVariableWithoutAssert(), true});
}

int CountAfter(const TAppleHandler* h)
{
    int n = 0;
    // Both conditions yield a bool that adds 0 or 1, so an empty list or a handler without entries
    // gives 0.
    for (const TCall& c : Calls) n += (c.Handler == h && c.After);
    return n;
}

int CountBefore(const TAppleHandler* h)
{
    int n = 0;
    for (const TCall& c : Calls) n += (c.Handler == h && !c.After);
    return n;
}

namespace {
// Packs its arguments into the answer so that a test can read them back: "x", true and 7 give
// "data:x:1:7".
QString WfmDataFunc(TAppleHandler*, const QString& ins, bool Querry, int Tag)
{
    return QStringLiteral("data:%1:%2:%3").arg(ins).arg(Querry ? 1 : 0).arg(Tag);
}
} // namespace

void FrameworkTest::SetUp()
{
    Calls.clear();
    ForceChangeActions = false;
    Root = CreateRootTreeSpider();
    // Has to come before SetEnabled, which goes through the UndoBuffer pointer.
    InitializeUndoBuffer();
    InstallUndoHooks();
    UndoBuffer->SetEnabled(true);

    // The after-change procedure is passed first and the before-change one second, although they
    // run the other way round.
    AcqMode = Root->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"), QStringLiteral("Normal,Average,Envelope"),
                                      &RecordAfter, &RecordBefore);
    AcqNAvg = Root->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NAvg"), .Initial = 16,
                                                            .Digits = 6, .Min = 1, .Mid = 16, .Max = 4096,
                                                            .CoarseMode = tasm24816, .CoarseStep = 1,
                                                            .AfterChange = &RecordAfter,
                                                            .BeforeChange = &RecordBefore});
    AcqAction = Root->AddCheckSwCommand(0, QStringLiteral("Acq:Action"), QStringLiteral("Beep,Save,Stop"),
                                        &RecordAfter, &RecordBefore);
    AcqSegment = Root->AddOnOffCommand(false, QStringLiteral("Acq:Segment"), &RecordAfter, &RecordBefore);
    // Starts at item 2, Run. No before-change procedure is given, so CountBefore stays 0 for this
    // handler.
    RunControl = Root->AddRadioSwCommand(2, QStringLiteral("*RunControl"), QStringLiteral("Stop,Single,Run"),
                                         &RecordAfter);
    ClrDispl = Root->AddSideMenuCommand(QStringLiteral("*ClrDispl"), &RecordAfter);
    HistSource = Root->AddSourceListBoxHandler(0, QStringLiteral("Hist:Source"), QStringLiteral("Ch1,Ch2,Ch3,Ch4"),
                                               nullptr, nullptr, &RecordAfter);
    HistMode = Root->AddRadioSwCommand(0, QStringLiteral("Hist:Mode"), QStringLiteral("Off,Vert,Horiz"),
                                       &RecordAfter);
    ShadowRunStop = Root->AddOnOffCommand(false, QStringLiteral("SHADOW:RunStop"), &RecordAfter);
    HoffPattMd = Root->AddRadioSwCommand(0, QStringLiteral("NOGPIB:Trig:HoffPattMd"),
                                         QStringLiteral("Time,Random,Events,Pattern,AutoPatt"), &RecordAfter);
    Ch1Scale = Root->AddNumericSetting({.Path = QStringLiteral("Ch1:Scale"), .Initial = 0.5,
                                        .Unit = QStringLiteral("V"), .MegaMicro = ammMicro, .Digits = 4, .Min = 0.001,
                                        .Mid = 0.1, .Max = 10, .CoarseMode = tasm12510, .FineMode = tasmAccurasy,
                                        .FineStep = 0.01, .Atom = 1e-6, .Increment = itVoltScale,
                                        .AfterChange = &RecordAfter});
    GenFreq = Root->AddNumericSetting({.Path = QStringLiteral("Gen:Freq"), .Initial = 1e6,
                                       .Unit = QStringLiteral("Hz"), .MegaMicro = ammMega, .Digits = 4, .Min = 1,
                                       .Mid = 1e3, .Max = 1e9, .CoarseMode = tasm12510, .FineMode = tasmAccurasy,
                                       .FineStep = 0.01, .Atom = 0.5, .Increment = itHorizontal,
                                       .AfterChange = &RecordAfter});
    Title = Root->AddTextStringCommand(QStringLiteral("Disp:Title"), &RecordAfter);
    Info = Root->AddLabelApplHandler(QStringLiteral("?"), QStringLiteral("ready"), QStringLiteral("Disp:Info"));
    MemList = Root->AddFlyListBoxHandler(QStringLiteral("?"), 0, QStringLiteral("Mem:List"), &RecordAfter);
    MemList->SetItemsDelimitedStrings(QStringLiteral("a,b,c"));
    WfmData = Root->AddGpibStringHandler(QStringLiteral("Wfm:Data"), &WfmDataFunc, 7);
    // Has no recorder, so its changes leave no entry in Calls.
    PrintColor = Root->AddOnOffCommand(true, QStringLiteral("Print:Color"));
    MenuZoom = Root->AddMainMenuCommand(QStringLiteral("Menu:Zoom"), QStringLiteral("X1,X2,X4"), &RecordAfter, 0);
}

void FrameworkTest::TearDown()
{
    // The tree goes first, while the undo buffer still exists.
    DestroyRootTreeSpider();
    FinalizeUndoBuffer();
    // The hooks are globals that outlive the test; one left set would act in the next test too.
    OnUndoStartFrame = nullptr;
    OnUndoAddEntry = nullptr;
    OnUndoAge = nullptr;
    OnSetupCompleted = nullptr;
    OnColorOfSelector = nullptr;
    OnUndoSuppressed = nullptr;
    // Reset here as well, since a test that stops midway may not reach its own reset.
    ForceChangeActions = false;
    SetupLoading = false;
    Calls.clear();
}

} // namespace fwtest
