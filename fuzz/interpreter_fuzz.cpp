// Feeds arbitrary bytes as a remote command string to the interpreter, over a
// tree holding handlers of every kind with undo recording on. The system's own
// exceptions are answers; anything else (crash, hang, sanitizer report, leak)
// is a fault. After each input the tree's settings go back to their first
// values and the undo ring is emptied, so that no input depends on those
// before it.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/UndoBuffer.h"
#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace {

int gActions = 0;
// Stands in for the reaction to most settings and menu commands below; it only counts, so it
// leaves nothing behind but gActions, which ResetState zeroes.
void CountAction(TAppleHandler*) { ++gActions; }

// A feature reacting to a change with program changes of other settings.
TOnOffAppleHandler* gLinked = nullptr;
// Attached to Acq:Mode: changing the mode flips Acq:Segment, so one command causes a second,
// program-made change while the first is still being handled. The pointer is null until BuildTree
// has added Acq:Segment, which happens after Acq:Mode is registered.
void LinkedAfterChange(TAppleHandler*)
{
    if (gLinked) gLinked->ChangeValueFromProgram(!gLinked->GetValueForProgram());
}

// A query answers with the tag and the length of the text received: tag 7 and a text of 3
// characters give "#7:3". A write drops its text and answers with an empty string.
QString DataFunc(TAppleHandler*, const QString& ins, bool Querry, int Tag)
{
    return Querry ? QStringLiteral("#%1:%2").arg(Tag).arg(ins.size()) : QString();
}

// Kept outside the command tree, so ResetState has to clear it separately from replaying the
// settings.
QString ObjectState;
// Writing keeps at most the first 64 characters, so 100 sent characters read back as 64; reading
// replaces s with what was kept.
void ObjectControl(QString& s, bool, bool WriteMode)
{
    if (WriteMode) ObjectState = s.left(64);
    else s = ObjectState;
}

// Runs once per process. The headless services come first, the root must exist before commands are
// added through r, and the undo buffer is initialized before its hooks are installed and recording
// is switched on.
void BuildTree()
{
    platform::UseHeadlessServices();
    TRootTreeSpider* r = CreateRootTreeSpider();
    InitializeUndoBuffer();
    InstallUndoHooks();
    UndoBuffer->SetEnabled(true);

    r->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"), QStringLiteral("Normal,Average,Envelope"), &LinkedAfterChange);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NAvg"), .Initial = 16, .Digits = 6,
                                               .Min = 1, .Mid = 16, .Max = 4096, .CoarseMode = tasm24816,
                                               .CoarseStep = 1, .AfterChange = &CountAction});
    // The same counter hangs on both the choice itself and the end of the changes, so both
    // callback paths are exercised.
    auto* action = r->AddCheckSwCommand(0, QStringLiteral("Acq:Action"), QStringLiteral("Beep,Save,Stop"),
                                        &CountAction);
    action->SetAfterFinishChanges(&CountAction);
    gLinked = r->AddOnOffCommand(false, QStringLiteral("Acq:Segment"));
    r->AddRadioSwCommand(2, QStringLiteral("*RunControl"), QStringLiteral("Stop,Single,Run"), &CountAction);
    r->AddSideMenuCommand(QStringLiteral("*ClrDispl"), &CountAction);
    r->AddSourceListBoxHandler(0, QStringLiteral("Hist:Source"), QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4"),
                               nullptr, nullptr, &CountAction, 0b10);
    r->AddRadioSwCommand(0, QStringLiteral("Hist:Mode"), QStringLiteral("Off,Vert,Horiz"), nullptr, nullptr, false,
                         0b100);
    r->AddOnOffCommand(false, QStringLiteral("SHADOW:RunStop"));
    r->AddRadioSwCommand(0, QStringLiteral("NOGPIB:Trig:HoffPattMd"),
                         QStringLiteral("Time,Random,Events,Pattern,AutoPatt"));
    auto* scale = r->AddNumericSetting({.Path = QStringLiteral("Ch1:Scale"), .Initial = 0.5,
                                        .Unit = QStringLiteral("V"), .MegaMicro = ammMicro, .Digits = 4, .Min = 0.001,
                                        .Mid = 0.1, .Max = 10, .CoarseMode = tasm12510, .FineMode = tasmAccurasy,
                                        .FineStep = 0.01, .Atom = 1e-6, .Increment = itVoltScale,
                                        .AfterChange = &CountAction});
    scale->SetSectionFineStep({0.001, 1.0, 0.01, 20.0, 0.1});
    // The range runs through zero, from -5 to 5, unlike Ch1:Scale, whose values stay positive.
    auto* offset = r->AddNumericSetting({.Path = QStringLiteral("Ch1:Offset"), .Initial = 0,
                                         .Unit = QStringLiteral("V"), .MegaMicro = ammMicro, .Digits = 4, .Min = -5,
                                         .Mid = 0, .Max = 5, .CoarseMode = tasmValueAbs, .CoarseStep = 0.5,
                                         .FineMode = tasmValueAbs, .FineStep = 0.01, .Atom = 0.001, .Feature = 0.1});
    offset->SetWithZero(true);
    r->AddNumericSetting({.Path = QStringLiteral("Gen:Freq"), .Initial = 1e6, .Unit = QStringLiteral("Hz"),
                          .MegaMicro = ammMega, .Digits = 4, .Min = 1, .Mid = 1e3, .Max = 1e9, .CoarseMode = tasm12510,
                          .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 0.5, .Increment = itHorizontal});
    // The limits are close to the largest double, about 1.8e308: their span of 2e300 is still
    // finite, but a product of two such values overflows to infinity.
    r->AddNumericSetting({.Path = QStringLiteral("Gen:Raw"), .Initial = 0, .MegaMicro = ammBoth, .Digits = 6,
                          .Min = -1e300, .Mid = 0, .Max = 1e300, .CoarseMode = tasmValueRel, .CoarseStep = 1,
                          .FineMode = tasmValueRel, .FineStep = 0.1, .Increment = itHorizontal})
        ->SetSetValueWitoutnRounding(true);
    // Each limit fits a 32-bit int, whose maximum is 2147483647, but the span between them,
    // 4000000000, does not.
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Gen:Big"), .Initial = 0,
                                               .Unit = QStringLiteral("pts"), .MegaMicro = ammBoth, .Digits = 4,
                                               .Min = -2000000000, .Mid = 0, .Max = 2000000000,
                                               .CoarseMode = tasm6101520, .FineMode = tasmValueAbs, .FineStep = 1});
    r->AddTextStringCommand(QStringLiteral("Disp:Title"), &CountAction);
    r->AddLabelApplHandler(QStringLiteral("?"), QStringLiteral("ready"), QStringLiteral("Disp:Info"));
    // The quoted third item contains a space, which the splitting of the list has to cope with.
    r->AddFlyListBoxHandler(QStringLiteral("?"), 0, QStringLiteral("Mem:List"), &CountAction)
        ->SetItemsDelimitedStrings(QStringLiteral("a,b,\"c d\""));
    r->AddGpibStringHandler(QStringLiteral("Wfm:Data"), &DataFunc, 7);
    r->AddOnOffCommand(true, QStringLiteral("Print:Color"));
    r->AddMainMenuCommand(QStringLiteral("Menu:Zoom"), QStringLiteral("X1,X2,X4"), &CountAction, 0);
    // An empty item list, beside the three items of Menu:Zoom.
    r->AddMainMenuCommand(QStringLiteral("Menu:Plain"), QString(), &CountAction);
    r->AddGridCommandsCommand(QStringLiteral("Keys:Pad"), QStringLiteral("n1,n2,n3,nDecimal"), &CountAction);
    r->AddComplexObjectHandler(QStringLiteral("TB:State"), &ObjectControl);
    // The setter does nothing and the text is always "1 ms", so writing here leaves no value to
    // restore.
    r->AddPseudo_EditApplHandler(QStringLiteral("?"), QStringLiteral("TB:Scale"), itTimeScale, 0, ammMicro, 4,
                                 teptPositive, false, [](TAppleHandler*, double) {},
                                 [](TAppleHandler*) { return QStringLiteral("1 ms"); }, nullptr, nullptr);
    r->AddOnOffCommand(false, QStringLiteral("Flash:Write"));
    r->AddOnOffCommand(false, QStringLiteral("INSTR:GUIReady"));
    // Ten name parts in one path, for descending through many nested levels.
    r->AddOnOffCommand(false, QStringLiteral("Deep:A:B:C:D:E:F:G:H:Leaf1"));
}

// The tree's settings as built.
QStringList& FirstSettings()
{
    // Created on the first call and shared by the entry point, which fills it once, and
    // ResetState, which replays it.
    static QStringList lines;
    return lines;
}

// Order matters: replaying the settings runs with undo recording on and may call callbacks, so the
// undo ring and the headless records are emptied only afterwards.
void ResetState()
{
    ObjectState.clear();
    gActions = 0;
    try {
        RootTreeSpider->ExecuteSetupsStringList(FirstSettings());
    } catch (const EKestraError&) {
        __builtin_trap();  // the tree's own settings always replay
    }
    UndoBuffer->ClearUndoRedoObject();
    fuzzsupport::ForgetHeadlessRecords();
}

} // namespace

// A long remote command string: a whole setup sent as one.
KESTRA_FUZZ_MAX_LEN(65536)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma operators build the tree first and then take its settings, before any input has
    // touched them. Taken later, an input's changes would become the state that ResetState
    // restores.
    static const bool built = (BuildTree(), RootTreeSpider->FillSetupStringList(FirstSettings(), 0), true);
    (void)built;
    // Invalid UTF-8 becomes replacement characters, so arbitrary bytes still give a command to
    // try.
    const QString command = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString answer = ExecuteRemoteCommandString(command);
        (void)answer;
    } catch (const EKestraError&) {
    }
    // Setup replay of the same text, and a round trip of the tree's own lines.
    try {
        // Text without a line break is replayed as a single line.
        RootTreeSpider->ExecuteSetupsStringList(command.split(QLatin1Char('\n')));
    } catch (const EKestraError&) {
    }
    // The flag has to be down again after a replay, also when the replay ended in an exception;
    // left up, it would carry over to the next input.
    if (SetupLoading) __builtin_trap();
    // The emptiness check comes first because the frame from StartUndo is dereferenced at once.
    // Only one undo step is replayed per input.
    if (!UndoBuffer->UndoBufferEmpty()) {
        try {
            ReplayUndoFrame(*UndoBuffer->StartUndo());
        } catch (const EKestraError&) {
        }
    }
    // Reached after refused commands too, since each stage above catches the system's exceptions.
    // Other exceptions escape and end the run as a finding.
    ResetState();
    return 0;
}
