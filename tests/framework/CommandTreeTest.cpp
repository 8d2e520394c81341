// Command tree: token matching, registration, the interpreter and setup lines.
#include "FrameworkFixture.h"

#include "framework/Interpreter.h"

#include "platform/Errors.h"

using namespace fwtest;

namespace {

template <class F>
QString AssertionText(F&& f)
{
    try {
        f();
    } catch (const EAssertionFailed& e) {
        return e.Message();
    }
    return QStringLiteral("<no assertion>");
}

} // namespace

TEST_F(FrameworkTest, TypedTokensMatchByTheMnemonicRule)
{
    const struct {
        const char* path;
        TAppleHandler* expected;
    } cases[] = {
        {"Acq:Segment", AcqSegment},
        {"ACQ:SEGMENTS", AcqSegment},             // longer letter word finds the registered one
        {"acq:segmentation", AcqSegment},         // any case
        {"Acq:SEGMENTATIONXXXXYYYY", AcqSegment}, // cut to 16 characters before matching
        {"Acq:Seg", nullptr},                     // abbreviations are not accepted
        {"Acq:Segment2", nullptr},                // a digit in the rest never matches
        {"ch1:scale", Ch1Scale},                  // tokens with digits: exact, any letter case
        {"Ch1x:Scale", nullptr},
        {"Ch:Scale", nullptr},
        {"Ch12:Scale", nullptr},
        {"*RunControl", RunControl},              // '*' is a token of its own
        {"*RUNCONTROLLER", RunControl},
        {"Acq", nullptr},                         // inner node, no handler
        {"Acq:Segment:X", nullptr},               // ':' after a leaf
        {"Acq:", nullptr},
        {":Acq:Segment", nullptr},                // empty first token
    };
    for (const auto& c : cases)
        EXPECT_EQ(Root->GetHandlerOfCommand(QString::fromLatin1(c.path)), c.expected) << c.path;
    EXPECT_EQ(OnFindHandlerOfPath(QStringLiteral("Hist:Mode")), HistMode);
}

TEST_F(FrameworkTest, RegistrationFailuresAndReservedPaths)
{
    EXPECT_EQ(AssertionText([&] { Root->AddOnOffCommand(false, QStringLiteral("Acq:Segment")); }),
              QStringLiteral("ERROR!  Command Acq:Segment Repeated"));
    EXPECT_EQ(AssertionText([&] { Root->AddOnOffCommand(false, QStringLiteral("Acq:ABCDEFGHIJKLMNOPQ")); }),
              QStringLiteral("ERROR!  Mnemonic too long"));
    EXPECT_EQ(AssertionText([&] { Root->AddOnOffCommand(false, QStringLiteral("Acq:Segment:Count")); }),
              QStringLiteral("Уже есть Хандлер с такой же мнемоникой \"Acq:Segment\""));

    auto* replaced = Root->AddRadioSwCommand(1, QStringLiteral("Hist:Mode"), QStringLiteral("A,B"), nullptr, nullptr,
                                             true);
    EXPECT_EQ(Root->GetHandlerOfCommand(QStringLiteral("Hist:Mode")), replaced);
    EXPECT_EQ(replaced->Name(), QStringLiteral("?"));

    EXPECT_TRUE(ShadowRunStop->UndoDisabled());
    EXPECT_TRUE(RunControl->UndoDisabled());
    EXPECT_TRUE(ClrDispl->UndoDisabled());
    EXPECT_TRUE(Root->AddOnOffCommand(false, QStringLiteral("Flash:Write"))->UndoDisabled());
    EXPECT_TRUE(Root->AddOnOffCommand(false, QStringLiteral("INSTR:GUIReady"))->UndoDisabled());
    EXPECT_FALSE(AcqSegment->UndoDisabled());
    EXPECT_FALSE(HoffPattMd->UndoDisabled());
}

TEST_F(FrameworkTest, InterpreterAnswers)
{
    const struct {
        bool header;
        const char* command;
        const char* answer;
    } cases[] = {
        {true, ":Acq:NAvg?", "ACQ:NAVG 16 "},
        {false, ":Acq:NAvg?", "16 "},
        {false, ":Acq:NAvg 32;NAvg?", "32 "},                    // relative to the node of the last leaf
        {false, "Acq:NAvg? 64", "64 "},                          // sets, then answers
        {true, ":Acq:NAvg?;:Acq:Mode?", "ACQ:NAVG 64 ;\r\nACQ:MODE NORMAL"},
        {false, ":Acq:NAvg?;:Acq:Mode?", "64 ;NORMAL"},
        {false, "Hist:Source Ch2;Mode?", "OFF"},
        {false, "Hist:Source?", "Ch2"},
        {false, ":Nothing:Here?", "ERROR"},
        {false, "Acq:NAvg?;Nothing?;Mode?", "64 ;ERROR;NORMAL"}, // later commands still run
        {false, ":Nothing 5;:Acq:NAvg?", "ERROR;64 "},           // a refused setting's answer stands apart
        {true, ":Nothing 5;:Acq:Mode?", "ERROR;\r\nACQ:MODE NORMAL"},
        {false, "SHADOW:RunStop?", "ERROR"},
        {false, "x:shadow:RunStop ON", "ERROR"},
        {false, "NOGPIB:Trig:HoffPattMd?", "ERROR"},
        {false, "Acq 5", "ERROR"},
        {false, "Acq", "ERROR"},
        {false, ":*RunControl single", ""},
        {true, "*RunControl?", "*RUNCONTROL SINGLE"},
        {true, "Header?;*ClrDispl", "HEADER ON"},
        {false, "Acq:Action:Beep ON;Action?", "BEEP"},          // the rest of the word leads the argument
        {true, "Acq:Action:Save? ON", "ACQ:ACTION:SAVE ON"},
        {true, "Acq:Action:Stop?", "ACQ:ACTION:STOP OFF"},          // asks about the item, changes nothing
        {false, "Acq:Action?", "BEEP,SAVE"},
        {false, "Acq:Action:Beep?", "ON"},
        {false, "Acq:Action:Beep,Stop?", "BEEP,STOP"},              // an item list sets the group
        {false, "Wfm:Data? 12", "data:12:1:7"},
        {false, "Wfm:Data", ""},
        {false, "   ", nullptr},                                // blanks only: no command word
    };
    for (const auto& c : cases) {
        Header(c.header);
        if (!c.answer) {
            EXPECT_THROW(Remote(QString::fromLatin1(c.command)), EAssertionFailed) << c.command;
            continue;
        }
        EXPECT_EQ(Remote(QString::fromLatin1(c.command)), QString::fromLatin1(c.answer)) << c.command;
    }
    EXPECT_EQ(RunControl->GetValueForProgram(), 1);
    EXPECT_EQ(CountAfter(ClrDispl), 1);
    EXPECT_EQ(Remote(QString()), QString());
}

// A string run one command at a time, with other strings run between its
// commands (as other clients' calls run between them): each command resolves
// against the string's own last leaf, not against whatever ran meanwhile, and
// the answers join as they would have at once. Each step says beforehand
// whether its command only asks.
TEST_F(FrameworkTest, AStringRunACommandAtATimeKeepsItsOwnNode)
{
    Header(false);
    Remote(QStringLiteral(":Hist:Source Ch2"));
    const QString text = QStringLiteral(":Acq:NAvg 32; NAvg?;Mode?;:Hist:Source?");
    const QString atOnce = Remote(text);
    TCommandStringRun run(*Root, text, false);
    const bool asks[] = {false, true, true, true};
    for (const bool query : asks) {
        ASSERT_FALSE(run.AtEnd());
        EXPECT_EQ(run.NextIsQuery(), query) << run.Done();
        run.RunNext();
        // Another string, whose last leaf lies elsewhere.
        Root->ExecuteStringOfCommands(QStringLiteral(":Hist:Source Ch2;Mode?"), false);
    }
    EXPECT_TRUE(run.AtEnd());
    EXPECT_EQ(run.Done(), 4);
    EXPECT_EQ(run.TakeAnswer(), atOnce);
    EXPECT_EQ(atOnce, QStringLiteral("32 ;NORMAL;Ch2"));

    const struct {
        const char* command;
        bool query;
    } words[] = {{" ::Acq:Mode? x", true}, {"*RunControl?", true}, {"Acq:NAvg 5?", false}, {"Acq:NAvg", false}, {"  ", false}};
    for (const auto& w : words) EXPECT_EQ(TCommandStringRun(*Root, QLatin1String(w.command), false).NextIsQuery(), w.query) << w.command;
}

TEST_F(FrameworkTest, ReservedPathsRunFromSetupsOnly)
{
    EXPECT_EQ(Root->ExecuteStringOfCommands(QStringLiteral("NOGPIB:Trig:HoffPattMd Events"), true), QString());
    EXPECT_EQ(HoffPattMd->GetValueForProgram(), 2);
    EXPECT_EQ(Root->ExecuteStringOfCommands(QStringLiteral("SHADOW:RunStop ON"), true), QStringLiteral("ERROR"));
    EXPECT_FALSE(ShadowRunStop->GetValueForProgram());
}

TEST_F(FrameworkTest, TrailingSemicolonFailsAfterRunningTheCommands)
{
    for (const char* s : {":Acq:NAvg 128;", ":Acq:NAvg 128;;Acq:NAvg 4"}) {
        AcqNAvg->ChangeValueFromProgram(16);
        try {
            Remote(QString::fromLatin1(s));
            ADD_FAILURE() << "no exception for " << s;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("ERROR!  Mnemonics is Absent"));
        }
        EXPECT_EQ(AcqNAvg->GetValueForProgram(), 128) << s;
    }
}

TEST_F(FrameworkTest, LongCommandWordsResolveTokenByToken)
{
    // A token matches when it begins with the mnemonic and the rest holds no
    // digit, however long the word: positions past 255 land on the next token.
    for (int letters : {200, 300}) {
        const QString word = QStringLiteral("Acq") + QString(letters, QLatin1Char('X')) + QStringLiteral(":NAvg?");
        EXPECT_EQ(Remote(word), QStringLiteral("ACQ:NAVG 16 ")) << letters;
    }
    const QString digit = QStringLiteral("Acq7") + QString(300, QLatin1Char('X')) + QStringLiteral(":NAvg?");
    EXPECT_EQ(Remote(digit), QStringLiteral("ERROR"));
}

TEST_F(FrameworkTest, InnerNodeQueryListsEnabledLeaves)
{
    Header(false);
    AcqSegment->SetDisabled(true);
    EXPECT_EQ(Remote(QStringLiteral("Acq?")), QStringLiteral("NORMAL;16 ;ClearALL"));
    Header(true);
    EXPECT_EQ(Remote(QStringLiteral("Acq?")),
              QStringLiteral("ACQ:MODE NORMAL;NAVG 16 ;ACTION ClearALL"));
    AcqSegment->SetDisabled(false);
    // Subnodes give their first leaf's full path again.
    Root->AddOnOffCommand(true, QStringLiteral("Acq:Sub:Flag"));
    EXPECT_EQ(Remote(QStringLiteral("Acq?")),
              QStringLiteral("ACQ:MODE NORMAL;NAVG 16 ;ACTION ClearALL;\r\nSEGMENT OFF;ACQ:SUB:FLAG ON"));
}

TEST_F(FrameworkTest, SetupLinesFollowCreationOrderAndReplay)
{
    AcqMode->ChangeValueFromProgram(1);
    AcqAction->ChangeValueFromProgram(0b101);
    GenFreq->ChangeValueFromProgram(1.5e6);
    Ch1Scale->ChangeValueFromProgram(0.25);
    Title->ChangeValueFromProgram(QStringLiteral("Run 7"));
    HistSource->ChangeValueFromProgram(2);
    MemList->ChangeValueFromProgram(2);
    QStringList sl;
    Root->FillSetupStringList(sl, 0);
    const QStringList expected = {
        QStringLiteral("Acq:Mode AVERAGE"),
        QStringLiteral("Acq:NAvg 16 "),
        QStringLiteral("Acq:Action BEEP,STOP"),
        QStringLiteral("Acq:Segment OFF"),
        QStringLiteral("Hist:Source Ch3"),
        QStringLiteral("Hist:Mode OFF"),
        QStringLiteral("NOGPIB:Trig:HoffPattMd TIME"),
        QStringLiteral("Ch1:Scale 250 m(V)"),
        QStringLiteral("Gen:Freq 1.5 MEG(Hz)"),
        QStringLiteral("Disp:Title Run 7"),
        QStringLiteral("Disp:Info ready"),
        QStringLiteral("Mem:List 2"),
    };
    EXPECT_EQ(sl, expected);

    AcqMode->ChangeValueFromProgram(2);
    AcqAction->ChangeValueFromProgram(0);
    GenFreq->ChangeValueFromProgram(2e3);
    Ch1Scale->ChangeValueFromProgram(5);
    Title->ChangeValueFromProgram(QString());
    HistSource->ChangeValueFromProgram(0);
    MemList->ChangeValueFromProgram(0);
    HoffPattMd->ChangeValueFromProgram(3);
    int completed = 0;
    static int* counter = nullptr;
    counter = &completed;
    OnSetupCompleted = [] { ++*counter; };
    Calls.clear();
    Root->ExecuteSetupsStringList(sl);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(SetupLoading);
    EXPECT_EQ(AcqMode->GetValueForProgram(), 1);
    EXPECT_EQ(AcqAction->GetValueForProgram(), 0b101u);
    EXPECT_DOUBLE_EQ(GenFreq->GetValueForProgram(), 1.5e6);
    EXPECT_DOUBLE_EQ(Ch1Scale->GetValueForProgram(), 0.25);
    EXPECT_EQ(Title->GetValueForProgram(), QStringLiteral("Run 7"));
    EXPECT_EQ(HistSource->GetValueForProgram(), 2);
    EXPECT_EQ(MemList->GetValueForProgram(), 2);
    EXPECT_EQ(HoffPattMd->GetValueForProgram(), 0);
    for (const TCall& c : Calls) EXPECT_EQ(c.Cause, wcvFromSetupUndoA);
    // Replaying changed values opens no undo frame of its own beyond the current one.
    EXPECT_EQ(CountAfter(MenuZoom), 0);
}

TEST_F(FrameworkTest, FailedSetupReplayLeavesNoLoadingState)
{
    static int completed = 0;
    static bool loadingSeen = false;
    completed = 0;
    OnSetupCompleted = [] {
        ++completed;
        loadingSeen = SetupLoading;
    };
    const QStringList sl = {QStringLiteral("Acq:Mode ENVELOPE"), QStringLiteral("Mem:List abc"),
                            QStringLiteral("Acq:NAvg 8")};
    AcqMode->ChangeValueFromProgram(1);
    try {
        Root->ExecuteSetupsStringList(sl);
        ADD_FAILURE() << "the replay succeeded";
    } catch (const ESetupLineFailed& e) {
        EXPECT_TRUE(e.Restored());
        EXPECT_EQ(e.Message(), QStringLiteral("Setup line 2 (Mem:List abc): 'abc' is not a valid integer value\n"
                                              "Nothing of the setup was applied; the settings stay as they were."));
    }
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(loadingSeen);
    EXPECT_FALSE(SetupLoading);
    // The line before the failing one is taken back.
    EXPECT_EQ(AcqMode->GetValueForProgram(), 1);
    // A failing line ends the first pass quietly; a later load works again.
    Root->ExecuteSetupsStringList({QStringLiteral("Acq:NAvg 8")});
    EXPECT_EQ(AcqNAvg->GetValueForProgram(), 8);
    EXPECT_EQ(completed, 2);
}

TEST_F(FrameworkTest, MnemonicListingAndFullNames)
{
    QStringList lines;
    Root->PrintFullMnemonicsForAllHeaders(lines);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Header\tOn/off-type"));
    EXPECT_EQ(lines[1], QStringLiteral("Acq:Mode\tSelector-type \t[Normal, Average, Envelope]"));
    EXPECT_EQ(lines[2], QStringLiteral("Acq:NAvg\tInteger-type \t(1 to 4096,  )"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Gen:Freq\tFloat-type  \t(1 to 1e+09,  Hz)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Wfm:Data\tData-type")));
    EXPECT_TRUE(lines.contains(QStringLiteral("*RunControl\tSelector-type \t[Stop, Single, Run]")));

    EXPECT_EQ(AssertionText([&] { Root->GetFullNameOfHandler(Root->Count(), false, true); }),
              QStringLiteral("ERROR in CommonQuerry! Child Spider is absent"));
}

// Settings read at every pass keep their handler per command tree, keyed by
// the literal of their path: each key answers what a lookup and a cast would,
// also with more keys than the table holds, and a new tree is looked up anew.
TEST_F(FrameworkTest, KeptHandlersAnswerAsALookupWouldAcrossTrees)
{
    static const char* const kPaths[] = {"Acq:Mode", "*RunControl", "Hist:Mode", "Acq:Segment",
                                         "Ch1:Scale", "Acq:Later"};
    TKeptHandlersByLiteral<TRadioSwApplHandler, 4> kept;  // fewer slots than keys
    const auto get = [&](const char* path) { return kept.Get(path, [&] { return QString::fromLatin1(path); }); };
    const auto lookup = [&](const char* path) {
        return dynamic_cast<TRadioSwApplHandler*>(Root->GetHandlerOfCommand(QString::fromLatin1(path)));
    };
    for (int round = 0; round < 3; ++round)
        for (const char* path : kPaths) EXPECT_EQ(get(path), lookup(path)) << path << " round " << round;
    EXPECT_EQ(get("Acq:Mode"), AcqMode);
    EXPECT_EQ(get("Acq:Segment"), nullptr);  // found, but of another kind
    EXPECT_EQ(get("Acq:Later"), nullptr);

    // A handler registered after a miss is found on the next read.
    auto* later = Root->AddRadioSwCommand(1, QStringLiteral("Acq:Later"), QStringLiteral("A,B"), nullptr);
    EXPECT_EQ(get("Acq:Later"), later);

    // A kept handler answers without building its path again.
    TKeptHandlersByLiteral<TRadioSwApplHandler> roomy;
    int roomyBuilt = 0;
    const auto path = [&] {
        ++roomyBuilt;
        return QStringLiteral("Hist:Mode");
    };
    for (int read = 0; read < 3; ++read) EXPECT_EQ(roomy.Get(kPaths[2], path), HistMode);
    EXPECT_EQ(roomyBuilt, 1);

    // A new tree: its own handlers, never the freed ones.
    DestroyRootTreeSpider();
    Root = CreateRootTreeSpider();
    auto* mode = Root->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"), QStringLiteral("X,Y"), nullptr);
    EXPECT_EQ(get("Acq:Mode"), mode);
    EXPECT_EQ(get("Hist:Mode"), nullptr);
    EXPECT_EQ(get("*RunControl"), nullptr);
}

// The remote line decides from a call's shape what it costs and whether it
// may set something (a setting waits for another client's setting, and is
// refused while a window waits for a person): the shape must be what the
// run then does, command by command. A command whose word ends in '?' is a
// query, whatever follows the '?'; an empty command sets nothing.
TEST_F(FrameworkTest, ACallsShapeIsWhatItsRunDoes)
{
    struct TCase {
        const char* Command;
        int Commands;
        bool Setting;
    };
    const TCase cases[] = {
        {":Acq:Mode?", 1, false},
        {":Acq:Mode?;:Acq:NAvg?", 2, false},
        {"  :Acq:Mode? ;Acq:NAvg 4", 2, true},
        {":Acq:Mode Envelope;:Acq:Mode?", 2, true},
        {":Acq:Mode?x", 1, false},
        {":Acq:Mode?;;:Acq:NAvg?", 3, false},
    };
    for (const TCase& c : cases) {
        const QString command = QString::fromLatin1(c.Command);
        const TRemoteCommandRun::TShape shape = TRemoteCommandRun::ShapeOf(command);
        EXPECT_EQ(shape.Commands, c.Commands) << c.Command;
        EXPECT_EQ(shape.Setting, c.Setting) << c.Command;
        TRemoteCommandRun run(command);
        bool setting = false;
        bool query = false;
        int runs = 0;
        while (!run.AtEnd()) {
            const bool isQuery = run.NextIsQuery();
            ++runs;
            try {
                run.RunNext();
            } catch (const EKestraError&) {
                // An empty command fails; it neither sets nor asks.
                continue;
            }
            (isQuery ? query : setting) = true;
        }
        EXPECT_EQ(runs, c.Commands) << c.Command;
        EXPECT_EQ(setting || !query, c.Setting) << c.Command;
    }
}
