// The timebase object, the "TB:" and "Acq:" commands through the remote
// interpreter, the lines they send to a scripted instrument, undo and setups.
#include "AcqFixture.h"

#include <QStringList>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionCommands.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TimeBaser.h"
#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/TreeLookup.h"
#include "framework/UndoBuffer.h"
#include "instrument/ScriptedTransport.h"


namespace {

// Fixture that joins the command tree, the undo buffer, the timebase and a scripted USB
// instrument. A test drives it through Remote, reads the resulting settings from the getters and
// the instrument traffic from Sent, and steps back with Undo. Settings accumulate within a test,
// so the order of commands matters.
struct TimebaseTree : AcqFixture {
    std::shared_ptr<TTransportScript> script;

    // The tree and the undo buffer come first, then the handlers, then the instrument, and the
    // refreshes run once all of these exist. What the start-up itself records or sends is thrown
    // away at the end.
    void SetUp() override
    {
        AcqFixture::SetUp();
        ForceChangeActions = false;
        CreateRootTreeSpider();
        InitializeUndoBuffer();
        InstallUndoHooks();
        UndoBuffer->SetEnabled(true);
        CreateTimeBaser();
        CreateTimeBaserHandlers();
        CreateTBHandlers();
        CreateAcqHandlers();
        script = ConnectScriptedInstrument(TTransportKind::tkUsb, &clock);
        script->AnswerWhen("Acq:Channels?", "OK\r\n");
        // A default-constructed value replaces whatever an earlier test left in this shared
        // object, before the refreshes run.
        OldValueOfPriborParameters() = TOldValueOfPriborParameters();
        RefreshTimeBaser();
        RefreshTBHandlers();
        RefreshAcqHandlers();
        // With headers off a query answers with the bare value, which is the form the tests
        // compare against.
        ExecuteRemoteCommandString(QStringLiteral(":Header OFF"));
        // Both logs are emptied last, so the first Undo or Sent of a test sees only what that test
        // caused.
        UndoBuffer->ClearUndoRedoObject();
        script->Written.clear();
    }
    // The tree goes before the undo buffer, and the base fixture is torn down last.
    void TearDown() override
    {
        DestroyRootTreeSpider();
        FinalizeUndoBuffer();
        AcqFixture::TearDown();
    }
    static std::string Remote(const QString& s) { return ExecuteRemoteCommandString(s).toStdString(); }
    // The lines sent since the last call, joined by '|'.
    std::string Sent()
    {
        // Reading also clears the log, so a call made just to drop earlier lines is useful before
        // the step under test.
        const QString l = script->Lines().join(QLatin1Char('|'));
        script->Written.clear();
        return l.toStdString();
    }
    // Replays one frame. StartUndo's result is dereferenced unchecked, so there must be a record
    // left to undo.
    static void Undo() { ReplayUndoFrame(*UndoBuffer->StartUndo()); }
};

} // namespace

TEST_F(TimebaseTree, TimebaseCommandsSetQueryAndSend)
{
    // Rows build on each other. The screen is ten divisions wide: at 1 µs/div it spans 10 µs, so
    // 5000 points need 500 MS/s, or 2 ns per point. The instrument is sent 6 points more than the
    // record length and 3 more before the trigger: 2500 becomes 2506, and half of it, 1250,
    // becomes 1253. Trigger position 10 % gives 500 + 3 = 503 and a delay of (50 - 10) % of 10 µs
    // = 4 µs. Roll keeps the 5000 points over 1 s, hence 0.0002 s each.
    const struct {
        const char* command;
        const char* query;
        const char* answer;
        const char* lines;
    } cases[] = {
        // 1 us/div keeps the 2000 points wished for: 200 MS/s is no real-time
        // rate, so 250 MS/s (4 ns) and 2500 points.
        {":INSTR:TimeBase:ScaleT 1e-6", ":INSTR:TimeBase:ScaleT?", "1 µs/div",
         "TB:MODE RealTime|Acq:RecordLen 2506|TB:PRETRIGPNT 1253|TB:TIMEBYPOINT 4E-9"},
        {":INSTR:TimeBase:RecLen 5000", ":INSTR:TimeBase:SmplRate?", "500 MS/s",
         "Acq:RecordLen 5006|TB:PRETRIGPNT 2503|TB:TIMEBYPOINT 2E-9"},
        {":TB:TrigPos 10", ":TB:Delay?", "4 µs", "TB:PRETRIGPNT 503"},
        {":INSTR:TimeBase:SampleModeSet ROLL", ":INSTR:TimeBase:ScaleT?", "100 ms/div",
         "TB:MODE Roll|TB:TIMEBYPOINT 0.0002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Remote(QString::fromUtf8(c.command)), "");
        EXPECT_EQ(Remote(QString::fromUtf8(c.query)), c.answer);
        // The log is read after the query and compared whole, so the query must send nothing and
        // unchanged settings must stay out. The second row, for example, has no TB:MODE line
        // because the mode did not change.
        EXPECT_EQ(Sent(), c.lines);
    }
    EXPECT_EQ(GetTrigPosPercent(), 0) << "no trigger position in roll";
    EXPECT_EQ(GetTrigPosOrDelayMode(), 1);
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("NOGPIB:TbTrPosDel"))->Disabled());
}

TEST_F(TimebaseTree, StateTextQueryAndDamagedText)
{
    Remote(QStringLiteral(":INSTR:TimeBase:ScaleT 1e-6"));
    // The object is asked directly here, since the same query through the remote interpreter
    // answers ERROR.
    EXPECT_EQ(TimeBaser().ExecCommand(QString(), true, true).toStdString(),
              " SmplMdSelect=3,SmplMode=0,SamplRate=250000000,MaxLength=62500,Length=2500");
    EXPECT_EQ(Remote(QStringLiteral(":NOGPIB:TBObj?")), "ERROR") << "setups and undo only";
    // Setups and undo replay the text; four items restore the defaults.
    TimeBaser().ExecUndoCommand(QStringLiteral("SmplMdSelect=0,SmplMode=0,SamplRate=1e8,MaxLength=62500"));
    EXPECT_EQ(TimeBaser().GetSelector(), smsFullAuto);
    EXPECT_EQ(GetSamplingMode(), smsRandom);
    // The rate of 1e8 in the short text is not taken over. The defaults are 2000 points at 20
    // GS/s, which last 100 ns, or 10 ns/div.
    EXPECT_EQ(GetTBSampleRate(), 2e10);
    EXPECT_EQ(GetTBRecLen(), 2000);
    EXPECT_EQ(TBNumberOfChannels(), 1) << "longest record 250,000";
}

TEST_F(TimebaseTree, ChangesAreUndoneAsOneTimebaseState)
{
    // The handler itself is needed because holding a button is simulated by step commands, which
    // have no remote text.
    auto* scale = FindHandlerAt<TPseudo_EditApplHandler>(QStringLiteral("INSTR:TimeBase:ScaleT"));
    ASSERT_NE(scale, nullptr);
    const QString before = TimeBaser().TBVal_UndoString();
    Remote(QStringLiteral(":INSTR:TimeBase:ScaleT 1e-6"));
    // A held coarse button: many steps, one undo record.
    scale->SetChangingCommand(ehIncreaseCoarse, 1);
    for (int i = 0; i < 4; ++i) scale->SetChangingCommand(ehRepeat, 1);
    // One first step and four repeats make five steps along the 1-2-5 series: 1, 2, 5, 10, 20, 50
    // µs.
    EXPECT_DOUBLE_EQ(GetTBScale(), 50e-6);
    Undo();
    EXPECT_DOUBLE_EQ(GetTBScale(), 1e-6);
    // The second undo takes back the remote ScaleT command, which has a record of its own, and so
    // reaches the starting state.
    Undo();
    EXPECT_EQ(TimeBaser().TBVal_UndoString(), before);
    EXPECT_DOUBLE_EQ(GetTBScale(), 1e-8);
}

TEST_F(TimebaseTree, SetupRoundTrip)
{
    // Sets values away from those of the second batch below, so that each restored setting can be
    // told from one that merely stayed.
    Remote(QStringLiteral(":TB:Priority:Primary RECLENGTH;:INSTR:TimeBase:SampleModeSet REALTIME;"
                          ":INSTR:TimeBase:RecLen 12500;:INSTR:TimeBase:SmplRate 5e7;:TB:TrigPos 25;"
                          ":Acq:Mode AVERAGE;:Acq:NAvg 64"));
    QStringList setup;
    // The setup must be collected before the next batch changes the state it describes.
    RootTreeSpider->FillSetupStringList(setup);
    const QString state = TimeBaser().TBVal_UndoString();
    Remote(QStringLiteral(":TB:Priority:Primary HORSCALE;:INSTR:TimeBase:SampleModeSet AUTO;"
                          ":INSTR:TimeBase:ScaleT 5e-9;:TB:TrigPos 70;:Acq:Mode SAMPLE;:Acq:NAvg 2"));
    // Without this check the comparison after the restore could pass although nothing had been
    // changed in between.
    ASSERT_NE(TimeBaser().TBVal_UndoString(), state);
    EXPECT_TRUE(setup.contains(QStringLiteral("NOGPIB:TBObj ") + state)) << setup.join(QLatin1Char('\n')).toStdString();
    RootTreeSpider->ExecuteSetupsStringList(setup);
    EXPECT_EQ(TimeBaser().TBVal_UndoString(), state);
    EXPECT_EQ(GetTBRecLen(), 12500);
    EXPECT_EQ(GetTBSampleRate(), 5e7);
    EXPECT_EQ(GetTrigPosPercent(), 25);
    EXPECT_EQ(GetAcqModeRaw(), 1);
    // 64 averages fall in the range that gives 4 sub-acquisitions, so this confirms that both the
    // mode and the count came back.
    EXPECT_EQ(GetSubAcqPerWaveform(), 4u);
    EXPECT_EQ(TimeBaser().Solver().FirstPriory(), ttbpRecLen);
}

TEST_F(TimebaseTree, ForcedTimebasesReportWhatDidNotComeOut)
{
    TimeBaser().SetPriority(ttbpSmplRate, ttbpScale);
    // The call returns false when a request is not met in full, and the message gives the reached
    // value before the wanted one. Here the record stops at 62500 points.
    EXPECT_FALSE(SetTBModeLenResolution(smsRealTime, 200000, 2e-9));
    EXPECT_EQ(GetTBSetMessage(), QStringLiteral("Rec. Len: 62500 instead 200000; "));
    EXPECT_EQ(TimeBaser().Solver().FirstPriory(), ttbpSmplRate) << "the user's priorities come back";
    EXPECT_EQ(TimeBaser().Solver().SecondPriory(), ttbpScale);

    // 10 ns/div over ten divisions is 100 ns, and 1000 points make that 100 ps each. A request met
    // in full also empties the message left by the failed one.
    EXPECT_TRUE(SetTBLenScale(1000, 1e-8));
    EXPECT_EQ(GetSamplingMode(), smsRandom) << "100 ps per point";
    EXPECT_EQ(GetTBSetMessage(), QString());

    // One channel, then four: the 200,000-point record shrinks and is sent.
    SetTBNumberOfChannels(1);
    // A single channel may use up to 250,000 points, so 200,000 fit. Four channels share that
    // memory, which leaves 250,000 / 4 = 62500 for each.
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 200000, 2e-9));
    // Drops the lines of the setting above, so the record length found below can only come from
    // the change of channels.
    Sent();
    SetTBNumberOfChannels(4);
    EXPECT_EQ(GetTBRecLen(), 62500);
    EXPECT_NE(Sent().find("Acq:RecordLen 62506"), std::string::npos);
}

TEST_F(TimebaseTree, TriggerPositionAndDelay)
{
    ASSERT_TRUE(SetTBScale(1e-6));
    // With a 10 µs screen the delay is (50 - position) % of 10 µs: position 20 gives 3 µs, and a
    // delay of 10 µs puts the trigger at -50 %, left of the screen. The position cannot pass 100
    // %, so the last row's -10 µs is held at -5 µs.
    const struct {
        const char* command;
        double pos, delay;
    } cases[] = {{":TB:Delay 0", 50, 0}, {":TB:Delay 1e-5", -50, 1e-5}, {":TB:TrigPos 20", 20, 3e-6},
                 {":TB:Delay -5e-6", 100, -5e-6}, {":TB:Delay -1e-5", 100, -5e-6}};
    for (const auto& c : cases) {
        Remote(QString::fromUtf8(c.command));
        EXPECT_NEAR(GetTrigPosPercent(), c.pos, 1e-6) << c.command;
        EXPECT_NEAR(GetTBDelay(), c.delay, 1e-15) << c.command;
    }
    auto* d = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("TB:Delay"));
    // The limit and the steps follow the scale: half a screen back, one division for a coarse step
    // and a tenth of it for a fine one.
    EXPECT_DOUBLE_EQ(d->Min(), -5e-6);
    EXPECT_DOUBLE_EQ(d->CoarseStep(), 1e-6);
    EXPECT_DOUBLE_EQ(d->FineStep(), 1e-7);
}

TEST_F(TimebaseTree, AcquisitionCommands)
{
    // Rows on either side of each threshold, where a row without a mode command keeps the mode of
    // the row before. Averaging moves from 2 to 4 sub-acquisitions at 32 and from 4 to 8 at 256.
    // The envelope count reads "Cont." from 6000 on, but only above 6000 does the sub-acquisition
    // number jump to 1000000.
    const struct {
        const char* command;
        const char* query;
        const char* answer;
        uint32_t subAcq;
    } cases[] = {
        {":Acq:Mode AVERAGE;:Acq:NAvg 31", ":Acq:NAvg?", "31 ", 2}, {":Acq:NAvg 32", ":Acq:Mode?", "AVERAGE", 4},
        {":Acq:NAvg 255", ":Acq:NAvg?", "255 ", 4},                 {":Acq:NAvg 256", ":Acq:NAvg?", "256 ", 8},
        {":Acq:Mode ENVMINMAX;:Acq:NEnv 5999", ":Acq:NEnv?", "5999", 5999},
        {":Acq:NEnv 6000", ":Acq:NEnv?", "Cont.", 6000},
        {":Acq:NEnv 6001", ":Acq:NEnv?", "Cont.", 1000000},
        {":Acq:Mode SAMPLE", ":Acq:Mode?", "SAMPLE", 1},
    };
    for (const auto& c : cases) {
        Remote(QString::fromUtf8(c.command));
        EXPECT_EQ(Remote(QString::fromUtf8(c.query)), c.answer) << c.command;
        EXPECT_EQ(GetSubAcqPerWaveform(), c.subAcq) << c.command;
    }
    // Each half bit above 12 doubles the number of points: 12.5 bits take 2, 13 take 4, and 16
    // take 2 to the power of 8 = 256.
    const struct {
        double bits;
        int n;
    } hires[] = {{12.5, 2}, {13, 4}, {13.5, 8}, {14, 16}, {15.5, 128}, {16, 256}};
    for (const auto& h : hires) {
        Remote(QStringLiteral(":Acq:HiResBits %1").arg(h.bits));
        EXPECT_EQ(GetHiResPoints(), h.n) << h.bits;
    }
    // Peak detect reaches the instrument with its parameter.
    SetTBModeLenResolution(smsRealTime, 2000, 4e-9);
    Sent();
    Remote(QStringLiteral(":Acq:Mode PEAKDETECT"));
    EXPECT_NE(Sent().find("Acq:PeakDetKrat 4"), std::string::npos);

    // The sampling mode limits the acquisition modes.
    Remote(QStringLiteral(":Acq:Mode AVERAGE;:INSTR:TimeBase:SampleModeSet ROLL"));
    EXPECT_EQ(GetAcqModeRaw(), 0);
    Remote(QStringLiteral(":INSTR:TimeBase:SampleModeSet REALTIME;:Acq:Mode SEGMENTED"));
    EXPECT_EQ(GetAcqModeRaw(), 7);
    EXPECT_TRUE(IsSegmentedAcq());
    Remote(QStringLiteral(":INSTR:TimeBase:SampleModeSet RANDOMET"));
    EXPECT_EQ(GetAcqModeRaw(), 0);

    // Segments: the other bound follows the edited one.
    Remote(QStringLiteral(":Acq:Segment:FirstSegm 5;:Acq:Segment:LastSegm 3"));
    // Commands count segments from 1 and the getters from 0. Last segment 3 is index 2, and it
    // pulls the first down from index 4; first segment 8 then pushes the last up to index 7.
    EXPECT_EQ(GetFirstSegment(), 2);
    EXPECT_EQ(GetLastSegment(), 2);
    Remote(QStringLiteral(":Acq:Segment:FirstSegm 8"));
    EXPECT_EQ(GetLastSegment(), 7);
}

TEST_F(TimebaseTree, AutosaveFileName)
{
    EXPECT_EQ(Remote(QStringLiteral(":Acq:FileName E:\\data\\run")), "");
    // Backslashes become slashes, and a name without an extension gets that of the current format.
    EXPECT_EQ(GetAutosaveBaseName(), QStringLiteral("E:/data/run.wfm"));
    EXPECT_EQ(GetAutosaveFolder(), QStringLiteral("E:/data/"));
    Remote(QStringLiteral(":Acq:FileFormat VERBOSE"));
    EXPECT_EQ(Remote(QStringLiteral(":Acq:FileName?")), "E:/data/run*.txt");
    Remote(QStringLiteral(":Acq:FileName next.wfm"));
    // A name without a folder stays in the current one, and the chosen format overrules the typed
    // extension: next.wfm becomes next.txt under VERBOSE.
    EXPECT_EQ(GetAutosaveBaseName(), QStringLiteral("E:/data/next.txt"));
}

// The parameter is held in static state, so every row starts from Reset, and a last Reset keeps
// the values from reaching later tests. It is 0 unless peak detect is both possible and switched
// on, as the third and fourth rows show with the otherwise working 2000 points at 4 ns.
TEST(PeakDetectParameter, FromLengthChannelsAndPeriod)
{
    const struct {
        int len, channels;
        double tpp;
        bool possible, on;
        int par;
    } cases[] = {{2000, 1, 4e-9, true, true, 4},   {50000, 1, 20e-9, true, true, 10},
                 {2000, 1, 4e-9, false, true, 0},  {2000, 1, 4e-9, true, false, 0},
                 {250000, 2, 4e-9, true, true, 2}, {2006, 4, 1e-6, true, true, 50}};
    for (const auto& c : cases) {
        TPeakDetectParameters::Reset();
        TPeakDetectParameters::SetRecLen(c.len);
        TPeakDetectParameters::SetNChannels(c.channels);
        TPeakDetectParameters::SetTimeByPoint(c.tpp);
        TPeakDetectParameters::SetPossible(c.possible);
        TPeakDetectParameters::SetModeOn(c.on);
        EXPECT_EQ(TPeakDetectParameters::CurrentParameter(), c.par) << c.len << " " << c.tpp;
    }
    TPeakDetectParameters::Reset();
}

TEST_F(TimebaseTree, RollLimitsPersistenceAndScreenFormats)
{
    // The display's selectors, as the display feature registers them.
    auto* pers = RootTreeSpider->AddRadioSwCommand(
        1, QStringLiteral("Displ:Ch2:Persistence"),
        QStringLiteral("Simple,VarPersist,InfinPers,VarGrayScal,InfGrayScal,VColorGrad,IColorGrad"));
    auto* format = RootTreeSpider->AddRadioSwCommand(5, QStringLiteral("Displ:Format"),
                                                     QStringLiteral("Auto,YT,2YT,4YT,XY,CombYTXY,Comb2YTXY"));
    Remote(QStringLiteral(":INSTR:TimeBase:SampleModeSet ROLL"));
    EXPECT_EQ(pers->GetValueForProgram(), 0);
    EXPECT_EQ(format->GetValueForProgram(), 0);
    // Set and query share one line, so the answer shows what the selector kept. Roll turns
    // VARPERSIST and XY away but still accepts 4YT, and real time accepts the first two again.
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Ch2:Persistence VARPERSIST;:Displ:Ch2:Persistence?")), "SIMPLE");
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Format XY;:Displ:Format?")), "AUTO");
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Format 4YT;:Displ:Format?")), "4YT");
    Remote(QStringLiteral(":INSTR:TimeBase:SampleModeSet REALTIME"));
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Ch2:Persistence VARPERSIST;:Displ:Ch2:Persistence?")), "VARPERSIST");
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Format XY;:Displ:Format?")), "XY");
}

TEST_F(TimebaseTree, PrioritiesAndInformationLabels)
{
    // Primary equal to the secondary: the secondary gives way.
    Remote(QStringLiteral(":TB:Priority:Primary RECLENGTH"));
    EXPECT_EQ(Remote(QStringLiteral(":TB:Priority:Secondary?")), "HORSCALE");
    EXPECT_EQ(TimeBaser().Solver().FirstPriory(), ttbpRecLen);
    EXPECT_EQ(TimeBaser().Solver().SecondPriory(), ttbpScale);
    Remote(QStringLiteral(":TB:Priority:Secondary RECLENGTH;:TB:Priority:Secondary?"));
    EXPECT_EQ(TimeBaser().Solver().SecondPriory(), ttbpScale) << "the primary's item is disabled in the secondary";

    // 2500 points of 4 ns last 10 µs, the duration the second label shows with the sampling mode
    // after it.
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 2500, 4e-9));
    auto label = [](const char* path) {
        return FindHandlerAt<TLabelApplHandler>(QLatin1String(path))->GetValueForProgram().toStdString();
    };
    EXPECT_EQ(label("SHADOW:TBRes"), "4 ns");
    EXPECT_EQ(label("SHADOW:TBDur"), "10 µs  RT");
}

TEST_F(TimebaseTree, RunUntilActionsBeepAndAskForTheAutosaveFile)
{
    // Check box 0 of this command is Beep and box 1 is Save. Setting them through the handler
    // stands for a click, which may open a dialog, unlike a remote command.
    auto* action = FindHandlerAt<TCheckSwApplHandler>(QStringLiteral("Acq:Action"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Acq:NAcq"))->Disabled()) << "only with NAcq";
    Remote(QStringLiteral(":Acq:RunUntil NACQ"));
    EXPECT_FALSE(FindHandlerAt(QStringLiteral("Acq:NAcq"))->Disabled());
    EXPECT_TRUE(IsRunUntilNAcq());

    platform::HeadlessSound()->Clear();
    action->SetValueOfCheckBoxVarFromSwither(0, true, wchswLeftBtn);
    EXPECT_EQ(platform::HeadlessSound()->Calls().size(), 1u) << "Beep beeps when it becomes set";
    EXPECT_TRUE(IsRunUntilBeep());

    // Save from a control asks for the file; a cancelled dialog clears Save again.
    const auto lastFilter = [] { return platform::HeadlessDialogs()->Shown().back().Buttons.value(0).toStdString(); };
    const size_t shown = platform::HeadlessDialogs()->Shown().size();
    // No file name is queued, so the headless dialog counts as cancelled.
    action->SetValueOfCheckBoxVarFromSwither(1, true, wchswLeftBtn);
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), shown + 1);
    EXPECT_FALSE(IsRunUntilSave());
    // The waveform save dialog, its three types offered one by one in their order.
    const platform::TShownDialog& asked = platform::HeadlessDialogs()->Shown().back();
    EXPECT_EQ(asked.Kind, QStringLiteral("save-file"));
    EXPECT_EQ(asked.Caption, QStringLiteral("Save Waveform As"));
    EXPECT_EQ(asked.Buttons,
              QStringList{QStringLiteral("Binary format (*.wfm);;Verbose format (*.txt);;Y values formats (*.txty)")});
    // The answer has to be queued before the click, because the dialog takes it while the click is
    // handled. Its .txty extension also selects format 2.
    platform::HeadlessDialogs()->QueueFileName(QStringLiteral("/tmp/limit/run.txty"));
    action->SetValueOfCheckBoxVarFromSwither(1, true, wchswLeftBtn);
    EXPECT_TRUE(IsRunUntilSave());
    EXPECT_EQ(GetAcqFileFormat(), 2);
    EXPECT_EQ(GetAutosaveBaseName().toStdString(), "/tmp/limit/run.txty");
    // From a remote command no dialog opens.
    Remote(QStringLiteral(":Acq:Action BEEP"));
    Remote(QStringLiteral(":Acq:Action BEEP,SAVE"));
    // The total stays at two, the cancelled dialog and the accepted one, though the remote command
    // set Save again.
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().size(), shown + 2);

    // The next dialog offers the types in the same order (the chosen one
    // preset) and proposes the base name in its folder; a name without an
    // extension keeps the format it started on.
    Remote(QStringLiteral(":Acq:Action BEEP"));
    platform::HeadlessDialogs()->QueueFileName(QStringLiteral("/tmp/other/next"));
    action->SetValueOfCheckBoxVarFromSwither(1, true, wchswLeftBtn);
    EXPECT_EQ(lastFilter(), "Binary format (*.wfm);;Verbose format (*.txt);;Y values formats (*.txty)");
    // The proposed name comes without its extension. The answer "next" has none either, so format
    // 2 stays and .txty is added.
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().back().Text.toStdString(), "/tmp/limit/run");
    EXPECT_EQ(GetAcqFileFormat(), 2);
    EXPECT_EQ(GetAutosaveBaseName().toStdString(), "/tmp/other/next.txty");
}
