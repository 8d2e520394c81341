// Handler kinds: the change protocol, values and answer texts, refusals and
// the numeric rules.
#include "FrameworkFixture.h"

#include <cmath>

#include "framework/HandlerEnums.h"
#include "platform/Errors.h"

using namespace fwtest;

// Follows one selector through an equal value, a real change and a forced equal value, checking
// callbacks, refreshes and undo at each stage.
TEST_F(FrameworkTest, ChangeProtocolOrderAndStartPhase)
{
    // Lives on the stack while the handler lives until TearDown, so it must be unregistered before
    // the test ends.
    TCountingSwitcher sw;
    AcqMode->RegisterSwitcher(&sw);
    EXPECT_EQ(sw.Refreshes, 1);  // a control shows the state at once
    EXPECT_THROW(AcqMode->RegisterSwitcher(&sw), EAssertionFailed);

    // Equal value outside the start phase: nothing at all.
    const std::uint32_t age = UndoBuffer->Age();
    // 0 is the value the selector was registered with, so this asks for no change.
    AcqMode->SwitchValueFromSwitcher(0);
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(sw.Refreshes, 1);
    EXPECT_TRUE(UndoBuffer->UndoBufferEmpty());
    EXPECT_EQ(UndoBuffer->Age(), age);

    // A real change: before, refresh, after.
    AcqMode->SwitchValueFromSwitcher(2);
    // Asserted rather than expected, because the next lines index both entries.
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_FALSE(Calls[0].After);
    EXPECT_TRUE(Calls[1].After);
    EXPECT_EQ(Calls[1].Cause, wcvFromSwitcherA);
    EXPECT_EQ(sw.Refreshes, 2);
    // The cause is valid only while a change runs. Afterwards the lenient getter answers unknown
    // and the strict one throws.
    EXPECT_EQ(AcqMode->GetWhoChangedVariableWithoutAssert(), wcvUnknownA);
    EXPECT_THROW(AcqMode->WhoChangedVariable(), EAssertionFailed);

    // Start phase: an equal value records undo and runs after-change only.
    Calls.clear();
    // Drops what the real change recorded, so the last undo check can only be met by the forced
    // call.
    UndoBuffer->ClearUndoRedoObject();
    ForceChangeActions = true;
    AcqMode->ChangeValueFromProgram(2);
    ForceChangeActions = false;
    EXPECT_EQ(CountBefore(AcqMode), 0);
    EXPECT_EQ(CountAfter(AcqMode), 1);
    // Still 2, one from registering and one from the real change: forcing an equal value does not
    // refresh the controls.
    EXPECT_EQ(sw.Refreshes, 2);
    EXPECT_FALSE(UndoBuffer->UndoBufferEmpty());

    AcqMode->UnRegisterSwitcher(&sw);
    EXPECT_THROW(AcqMode->UnRegisterSwitcher(&sw), EAssertionFailed);
    EXPECT_THROW(ChangeByOperator(nullptr), EAssertionFailed);
}

// Sends set and query pairs through the remote interpreter and compares the answer texts, first
// without headers and then with them.
TEST_F(FrameworkTest, SetAndQueryEveryKind)
{
    Header(false);
    // The rows share one tree and run in order, so many answers depend on the row before. "Beep,
    // Save" answers BEEP,STOP only because the previous row left that set, so rows can't be moved
    // or removed freely. After a semicolon the next command continues on the same branch:
    // "Acq:Mode average;Mode?" asks for Acq:Mode.
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"Acq:Segment ON;Segment?", "ON"},
        {"Acq:Segment 0;Segment?", "OFF"},
        {"Acq:Segment YES;Segment?", "OFF"},
        {"Acq:Segment 1;Segment?", "ON"},
        {"Acq:Mode envelope;Mode?", "ENVELOPE"},
        {"Acq:Mode Env;Mode?", "ENVELOPE"},                 // no abbreviation of items
        {"Acq:Mode average;Mode?", "AVERAGE"},
        {"Acq:Action Save;Action?", "SAVE"},
        {"Acq:Action INCLUDE Beep,Stop;Action?", "BEEP,SAVE,STOP"},
        {"Acq:Action EXCLUDE Beep,Save,Stop;Action?", "ClearALL"},
        {"Acq:Action beep,stop,beep,nothing;Action?", "BEEP,STOP"},
        {"Acq:Action Beep, Save;Action?", "BEEP,STOP"},       // "Beep," is no item: nothing changes
        {"Acq:Action Save,Beep;Action?", "BEEP,SAVE"},
        {"Acq:Action CLEARALL;Action?", "ClearALL"},
        {"Acq:Action Stop ON;Action?", "STOP"},
        {"Acq:Action Stop?", ""},                            // after the blank, '?' is argument: no item, all cleared
        {"Acq:Action?", "ClearALL"},
        {"Acq:Action? Stop ON", "ON"},                       // single-item query without header
        {"Acq:Action? Nothing ON", ""},
        {"Disp:Title Hello World;Title?", "Hello World"},
        {"Disp:Title ~empty~;Title?", "~Empty~"},
        {"Disp:Info changed;Info?", "ready"},                // labels take no value
        {"Mem:List 1;List?", "1"},
        {"Mem:List 7;List?", "1"},
        {"Hist:Source ch4;Source?", "Ch4"},
        {"Hist:Source F1;Source?", "Ch4"},
        {"Acq:NAvg 100.5;NAvg?", "100 "},                    // halves to even; digits and a blank
        {"Acq:NAvg MAX;NAvg?", "4096 "},
        {"Acq:NAvg MIN;NAvg?", "1 "},
        {"Acq:NAvg MID;NAvg?", "16 "},
        {"Acq:NAvg 2k;NAvg?", "2000 "},
        {"Acq:NAvg UP;NAvg?", "2000 "},
        {"Gen:Freq 2.5 MEG;Freq?", "2.5 MHz"},
        {"Gen:Freq 10MHz;Freq?", "1 Hz"},                    // a bare M is milli: limited to Min
        {"Menu:Zoom? X4", "X4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Remote(QString::fromLatin1(c.command)), QString::fromUtf8(c.answer)) << c.command;
    // The last row was a query with an argument, and it still selected the item: X4 has index 2 in
    // "X1,X2,X4".
    EXPECT_EQ(MenuZoom->GetLastMenuItem(), 2);
    Header(true);
    // With headers on, the item joins the path in upper case and only its state is left as the
    // value.
    EXPECT_EQ(Remote(QStringLiteral("Acq:Action? Stop ON")), QStringLiteral("ACQ:ACTION:STOP ON"));
    EXPECT_EQ(Remote(QStringLiteral("*ClrDispl?")), QStringLiteral("*CLRDISPL"));
    EXPECT_EQ(CountAfter(ClrDispl), 0);  // a query of an action does not run it
    EXPECT_THROW(Remote(QStringLiteral("Mem:List abc")), EConvertError);
    // Keywords are upper case only: a number setting given a text without a
    // number refuses it, as the list did, instead of answering success.
    for (const char* bad : {"Acq:NAvg max", "Acq:NAvg abc", "Gen:Freq MHz"})
        EXPECT_THROW(Remote(QString::fromLatin1(bad)), EConvertError) << bad;
    // The value is still 2000 from the table, so the refused texts changed nothing. Trimming
    // removes the blank that ends a number answer.
    EXPECT_EQ(Remote(QStringLiteral("Acq:NAvg?")).trimmed(), QStringLiteral("ACQ:NAVG 2000"));
}

// Covers the ways a selector turns a value down: disabled items, a blocked handler, and an index
// that does not fit.
TEST_F(FrameworkTest, SelectorRefusalsAndDisabledItems)
{
    // Bit n of the mask disables item n, so 0b010 takes out Average. Choosing it is then ignored
    // without an error, from the program and from a remote command alike.
    AcqMode->SetDisableBtns(0b010);
    AcqMode->ChangeValueFromProgram(1);
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode Average;:Acq:Mode?")).trimmed(), QStringLiteral("ACQ:MODE NORMAL"));

    // Selects Envelope so that the next mask hits the current item. Clearing Calls afterwards
    // leaves only the forced move to be counted.
    AcqMode->ChangeValueFromProgram(2);
    Calls.clear();
    AcqMode->SetDisableBtns(0b100);  // the selected item goes: lowest enabled item
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);
    // The move to another item is a full change with its own after-change call, and it counts as
    // made by the program. The assert also keeps Calls.back() from reading an empty list.
    ASSERT_EQ(CountAfter(AcqMode), 1);
    EXPECT_EQ(Calls.back().Cause, wcvFromProgramA);
    AcqMode->SetDisableBtns(0b111);  // all disabled: stays
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);

    // Disables Ch2 for this list alone; the tree-wide mask set below is kept separately.
    HistSource->SetIndividualDisableBtns(0b0010);
    EXPECT_EQ(Remote(QStringLiteral("Hist:Source ch2")), QString());
    EXPECT_EQ(HistSource->GetValueForProgram(), 0);
    Root->SetDisablityOfSignalSource(0b0001);  // the registry's tree-wide mask
    EXPECT_EQ(HistSource->CommonDisableBtns(), 0b0001u);
    // Both masks apply together: 0b0001 and 0b0010 disable Ch1 and Ch2, so the selection moves
    // from 0 to the lowest item left, index 2.
    EXPECT_EQ(HistSource->GetValueForProgram(), 2);

    // A blocked selector ignores commands altogether.
    Header(false);
    AcqMode->SetExecCommandBlocked(true);
    // The query is ignored too, hence the empty answer instead of the current item.
    EXPECT_EQ(Remote(QStringLiteral("Acq:Mode Envelope;Mode?")), QString());
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);
    AcqMode->SetExecCommandBlocked(false);

    // An empty list and an index past the items answer their own words.
    AcqMode->SetDisableBtns(0);
    AcqMode->SetNewItemMnemonics(QString());
    EXPECT_EQ(Remote(QStringLiteral("Acq:Mode?")), QStringLiteral("Empty"));
    AcqMode->SetNewItemMnemonics(QStringLiteral("a,b"));
    // 5 fits in a byte but lies past the two items. It is accepted as a value, and only the answer
    // text shows that no item belongs to it.
    AcqMode->ChangeValueFromProgram(5);
    EXPECT_EQ(Remote(QStringLiteral("Acq:Mode?")), QStringLiteral("Overflow"));
    // Item indices are one byte: past it is refused loudly, never stored.
    EXPECT_THROW(AcqMode->ChangeValueFromProgram(256), EAssertionFailed);
    EXPECT_THROW(AcqAction->SetValueOfCheckBoxVarFromProgram(300, true), EAssertionFailed);
}

// Colours are worked out when the bits are set or the tree is updated, and each of these refreshes
// the controls.
TEST_F(FrameworkTest, ColoursFromTheSelector)
{
    TCountingSwitcher sw;
    AcqSegment->RegisterSwitcher(&sw);
    EXPECT_EQ(AcqSegment->MainColor(), 0xFFFFFFu);
    EXPECT_EQ(AcqSegment->BG_Color(), 0u);
    AcqSegment->SetColorBits(0x0100000000000001ull);  // without the registry: fixed fallback
    EXPECT_EQ(AcqSegment->MainColor(), 0u);
    EXPECT_EQ(AcqSegment->BG_Color(), 0x008000u);
    // One refresh came from registering and one from setting the bits.
    EXPECT_EQ(sw.Refreshes, 2);
    // Stands in for the colour registry. For the bits set above, the low part gives 1 and the top
    // byte gives 1, so the result is 1 | 1 = 1, which differs from both fallback colours.
    OnColorOfSelector = [](std::uint64_t bits) -> TColor { return TColor(bits & 0xFFFF) | TColor(bits >> 56); };
    Root->UpdateColorsForColoredHandlers();
    // Removed before the colours are read, so the values checked next must have been stored during
    // the update.
    OnColorOfSelector = nullptr;
    EXPECT_EQ(AcqSegment->MainColor(), 1u);
    EXPECT_EQ(AcqSegment->BG_Color(), 1u);
    EXPECT_EQ(sw.Refreshes, 3);
    AcqSegment->UnRegisterSwitcher(&sw);
}

TEST_F(FrameworkTest, ItemListsSplitAtCommasAndDropBlanks)
{
    EXPECT_EQ(SplitItemList(QStringLiteral("Ch1,Ch2, Ch3, Ch4")),
              (QStringList{"Ch1", "Ch2", "Ch3", "Ch4"}));
    // The text ends in a comma and a blank, and that blank piece adds no entry: twelve names,
    // twelve items.
    const QStringList keys =
        SplitItemList(QStringLiteral("n7, n8, n9, n4, n5, n6, n1, n2, n3, n0, nDecimal, nMinus, "));
    EXPECT_EQ(keys.size(), 12);
    EXPECT_EQ(keys.back(), QStringLiteral("nMinus"));
    // Pieces with nothing in them are kept, even after the last comma, unlike the blank one above.
    // This keeps positions stable: B stays at index 2.
    EXPECT_EQ(SplitItemList(QStringLiteral("A,,B,")), (QStringList{"A", "", "B", ""}));
}

// A check group changes item by item, with one finish callback after the whole set; the counter
// follows that callback.
TEST_F(FrameworkTest, CheckGroupChanges)
{
    // Static so that the lambda can reach it without a capture. It outlives the test body, so it
    // is set to 0 on every run.
    static int finished = 0;
    finished = 0;
    AcqAction->SetAfterFinishChanges([](TAppleHandler*) { ++finished; });
    // Each bit stands for an item, so 0b010 is Save alone.
    AcqAction->ChangeValueFromProgram(0b010);
    EXPECT_EQ(finished, 1);
    Calls.clear();
    AcqAction->ChangeValueFromProgram(0b010);  // the same set: nothing, not even the finish
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(finished, 1);

    // Adds Beep to Save, making the set 0b011. The handler keeps the item, the direction and the
    // button of this last change for later reading.
    AcqAction->SetValueOfCheckBoxVarFromSwither(0, true, wchswRightBtn);
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(AcqAction->LastInclude());
    EXPECT_EQ(AcqAction->LastBtnNumber(), 0);
    EXPECT_EQ(AcqAction->WhoChangeSwitcher(), wchswRightBtn);

    // Start phase: every item runs its protocol once, the finish once.
    Calls.clear();
    ForceChangeActions = true;
    // This is the set already held. Outside the start phase it would do nothing; here all three
    // items run their after-change, including Stop, which is off.
    AcqAction->ChangeValueFromProgram(0b011);
    ForceChangeActions = false;
    EXPECT_EQ(CountAfter(AcqAction), 3);
    EXPECT_EQ(finished, 3);

    // A list argument of 256 characters or more is refused loudly.
    const QString longList = QStringLiteral("Beep,") + QString(300, QLatin1Char('x'));
    EXPECT_THROW(Remote(QStringLiteral("Acq:Action ") + longList), ERangeError);
    // Beep at the front of the refused list was not applied on its own either, which would have
    // left 0b001.
    EXPECT_EQ(AcqAction->GetValueForProgram(), 0b011u);
}

namespace {

// Shortens the registration of a numeric setting to the values these tests vary. The middle is the
// mean of the limits, so it lies inside them and never causes a refusal itself.
TDoubleEditApplHandler* MakeDouble(TRootTreeSpider* root, const char* path, double min, double max,
                                   TAStepMode coarse, double coarseStep, TAStepMode fine, double fineStep,
                                   double atom, double feature, double init)
{
    return root->AddNumericSetting({.Path = QString::fromLatin1(path), .Initial = init, .Unit = QStringLiteral("V"),
                                    .MegaMicro = ammMicro, .Digits = 4, .Min = min, .Mid = (min + max) / 2, .Max = max,
                                    .CoarseMode = coarse, .CoarseStep = coarseStep, .FineMode = fine,
                                    .FineStep = fineStep, .Atom = atom, .Feature = feature});
}

} // namespace

// Values are rounded to whole atoms and held to the limits, and a change that rounds to the
// current value is no change.
TEST_F(FrameworkTest, NumericAtomsAndLimits)
{
    auto* h = MakeDouble(Root, "T:Atom", -100, 100, tasmValueAbs, 1, tasmValueAbs, 0.01, 0.01, 0, 1.0);
    h->ChangeValueFromProgram(1.004);  // within a third of the atom after rounding
    EXPECT_DOUBLE_EQ(h->GetValueForProgram(), 1.0);
    // 1.003 rounds to 1.00, the value already held, so the call reports false. 1.006 rounds to
    // 1.01 and reports true.
    EXPECT_FALSE(h->ChangeValueFromProgram(1.003));
    EXPECT_TRUE(h->ChangeValueFromProgram(1.006));
    EXPECT_NEAR(h->GetValueForProgram(), 1.01, 1e-12);
    h->ChangeValueFromProgram(500);
    EXPECT_DOUBLE_EQ(h->GetValueForProgram(), 100);
    // Lowering the limit moves the value at once: 100 no longer fits and becomes 50.
    h->ChangeConditions(TChangedConditions{.Max = 50});
    EXPECT_DOUBLE_EQ(h->GetValueForProgram(), 50);
    // A middle of 0 lies below the new minimum of 1, so these conditions are refused.
    EXPECT_THROW(h->ChangeConditions(TChangedConditions{.Min = 1, .Mid = 0, .Max = 2}), EAssertionFailed);

    auto* z = MakeDouble(Root, "T:Zero", 10, 100, tasmValueAbs, 10, tasmNone, 0, 1, 0, 20);
    // Adds zero as an extra position below the minimum of 10. A value of 5 drops to 0, one coarse
    // step up leads from 0 to 10, and one step down leads back to 0.
    z->SetWithZero(true);
    z->ChangeValueFromProgram(5);
    EXPECT_DOUBLE_EQ(z->GetValueForProgram(), 0);
    z->SetChangingCommand(ehIncreaseCoarse, 1);
    EXPECT_DOUBLE_EQ(z->GetValueForProgram(), 10);
    z->SetChangingCommand(ehDecreaseCoarse, 1);
    EXPECT_DOUBLE_EQ(z->GetValueForProgram(), 0);

    // Configuration errors.
    EXPECT_THROW(MakeDouble(Root, "T:Bad1", 0, 1, tasmNone, 0, tasmNone, 0, 0, 0, 0), EAssertionFailed);
    EXPECT_THROW(MakeDouble(Root, "T:Bad2", 0, 1, tasmValueAbs, 1, tasmNone, 0, -1, 0, 0), EAssertionFailed);
}

// A start outside the limits is registered only where the description says
// so, and a description that says so of a start inside is refused too.
TEST_F(FrameworkTest, NumericStartOutsideLimitsOnlyWhereSaid)
{
    // The limits are 0 to 10 and include both ends, as T:AtEdges shows. Each flag speaks only for
    // its own value: in T:OtherSaid the flag for the middle does not excuse a start of 11.
    const struct {
        const char* path;
        double initial, mid;
        bool initialOutside, midOutside;
        bool refused;
    } cases[] = {
        {"T:Within", 5, 5, false, false, false},
        {"T:AtEdges", 0, 10, false, false, false},
        {"T:HighStart", 11, 5, false, false, true},
        {"T:LowStart", -1, 5, false, false, true},
        {"T:LowMiddle", 5, -0.5, false, false, true},
        {"T:SaidStart", 11, 5, true, false, false},
        {"T:SaidMiddle", 5, 20, false, true, false},
        {"T:FalseStart", 5, 5, true, false, true},
        {"T:FalseMiddle", 5, 5, false, true, true},
        {"T:OtherSaid", 11, 5, false, true, true},
    };
    // Keeps the handler of T:SaidStart, the one accepted row with a start outside, for the checks
    // after the loop.
    TDoubleEditApplHandler* said = nullptr;
    for (const auto& c : cases) {
        // Shared by both branches, so refused and accepted rows are registered in exactly the same
        // way.
        auto add = [&] {
            return Root->AddNumericSetting({.Path = QString::fromLatin1(c.path), .Initial = c.initial, .Min = 0,
                                            .Mid = c.mid, .Max = 10, .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                            .InitialOutsideLimits = c.initialOutside,
                                            .MidOutsideLimits = c.midOutside});
        };
        if (c.refused) {
            // Stays empty if nothing is thrown, so a missing refusal fails the text check below.
            QString text;
            try {
                add();
            } catch (const EAssertionFailed& e) {
                text = e.Text();
            }
            // The message must name the setting and its limits. The word before "the limits" is
            // left open, because the rows fail for different reasons.
            EXPECT_TRUE(text.startsWith(QStringLiteral("ERROR!  ") + QLatin1String(c.path) + QStringLiteral(": ")) &&
                        text.contains(QStringLiteral(" the limits [0, 10]")))
                << c.path << " " << text.toStdString();
        } else {
            TDoubleEditApplHandler* h = nullptr;
            EXPECT_NO_THROW(h = add()) << c.path;
            if (c.initialOutside) said = h;
        }
    }
    // The said start stands until the first change holds it to the limits.
    TDoubleEditApplHandler* h = said;
    // Stops the test here if the row was not registered, before the pointer is used.
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(h->GetValueForProgram(), 11);
    h->ChangeValueFromProgram(12);
    EXPECT_DOUBLE_EQ(h->GetValueForProgram(), 10);
}

// Checks where one coarse step lands for different step modes, from values on the grid and between
// its points.
TEST_F(FrameworkTest, NumericStepModes)
{
    // Steps along 1, 2, 5, 10: from 3, which is not in the series, it goes up to 5 or down to 2.
    auto* s125 = MakeDouble(Root, "T:S125", 0.001, 1000, tasm12510, 0, tasmNone, 0, 0.001, 0, 2);
    // Lands on multiples of 0.5 instead of adding 0.5, so 1.2 and 1.4 both go up to 1.5.
    auto* abs = MakeDouble(Root, "T:Abs", -100, 100, tasmValueAbs, 0.5, tasmNone, 0, 0.01, 0, 1.2);
    // The feature of 1 marks an inner band. From 3 a coarse step of 5 would jump across it, so it
    // stops at the edge, 1. Inside the band the fine step applies, taking 0.5 to 0.6.
    auto* band = MakeDouble(Root, "T:Band", -100, 100, tasmValueAbs, 5, tasmValueAbs, 0.1, 0.01, 1, 3);
    const struct {
        TDoubleEditApplHandler* h;
        double from;
        TAEditHandlerChangingCommand cmd;
        double to;
    } cases[] = {
        {s125, 2, ehIncreaseCoarse, 5},     {s125, 5, ehIncreaseCoarse, 10}, {s125, 5, ehDecreaseCoarse, 2},
        {s125, 3, ehIncreaseCoarse, 5},     {s125, 3, ehDecreaseCoarse, 2},  {abs, 1.2, ehIncreaseCoarse, 1.5},
        {abs, 1.4, ehIncreaseCoarse, 1.5},  {abs, 1.5, ehIncreaseCoarse, 2.0}, {abs, 1.5, ehDecreaseCoarse, 1.0},
        {band, 3, ehDecreaseCoarse, 1},     {band, 0.5, ehIncreaseCoarse, 0.6},
    };
    for (const auto& c : cases) {
        c.h->ChangeValueFromProgram(c.from);
        c.h->SetChangingCommand(c.cmd, 1);
        // Ends the button press, so that the next row starts a step of its own.
        c.h->SetChangingCommand(ehStop, 0);
        EXPECT_NEAR(c.h->GetValueForProgram(), c.to, 1e-9) << c.h->Command().toStdString() << " from " << c.from;
    }
    // No coarse step is given here: the mode supplies the next value itself, from 2 to 3.
    auto* i3 = Root->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("T:I3"), .Initial = 2, .Digits = 4,
                                                             .Min = 1, .Mid = 2, .Max = 100,
                                                             .CoarseMode = tasm3456810});
    i3->SetChangingCommand(ehIncreaseCoarse, 1);
    EXPECT_EQ(i3->GetValueForProgram(), 3);
}

// A press with its repeats is one undo entry, and each entry holds the value from before the
// press.
TEST_F(FrameworkTest, HeldStepButtonRecordsUndoOnce)
{
    auto* h = MakeDouble(Root, "T:Held", 0, 100, tasmValueAbs, 1, tasmValueAbs, 0.1, 0.1, 0, 10);
    // Clears the record, so that only the two presses below are counted.
    UndoBuffer->ClearUndoRedoObject();
    h->SetChangingCommand(ehIncreaseFine, 1);
    h->SetChangingCommand(ehRepeat, 1);
    h->SetChangingCommand(ehRepeat, 1);
    // One press and two repeats of 0.1 take 10 to 10.3.
    EXPECT_NEAR(h->GetValueForProgram(), 10.3, 1e-9);
    h->SetChangingCommand(ehStop, 0);
    // Since the stop ended the first press, this one opens a second entry and moves the value to
    // 10.4.
    h->SetChangingCommand(ehIncreaseFine, 1);
    h->SetChangingCommand(ehStop, 0);
    const TUndoFrame* f = UndoBuffer->StartUndo();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->size(), 1u);
    // Undo runs backwards: first the value before the second press, then the 10 from before the
    // first.
    EXPECT_EQ(f->front().Text, QStringLiteral("10.3"));
    f = UndoBuffer->StartUndo();
    ASSERT_EQ(f->size(), 1u);
    EXPECT_EQ(f->front().Text, QStringLiteral("10"));
    // Four steps were made but only two entries existed, and both are used up now.
    EXPECT_TRUE(UndoBuffer->UndoBufferEmpty());
}

// Text written for undo must read back to the same number, and it differs from the text of a
// remote answer.
TEST_F(FrameworkTest, EngineeringTextBothWays)
{
    Header(false);
    GenFreq->ChangeValueFromProgram(1.5e6);
    // Undo text writes MEG because a bare M is read as milli. The unit stands in brackets after
    // it.
    EXPECT_EQ(GenFreq->GetStringOfResult(true), QStringLiteral("1.5 MEG(Hz)"));
    EXPECT_EQ(Remote(QStringLiteral("Gen:Freq?")), QStringLiteral("1.5 MHz"));
    // Moves the value away, so that the undo text has something to restore.
    GenFreq->ChangeValueFromProgram(1);
    EXPECT_EQ(GenFreq->GetValueForProgram(), 1.0);
    GenFreq->ExecUndoCommand(QStringLiteral("1.5 MEG(Hz)"));
    EXPECT_DOUBLE_EQ(GenFreq->GetValueForProgram(), 1.5e6);
    // The unit may be missing; the prefix alone scales 2.5 to 2500.
    GenFreq->ExecUndoCommand(QStringLiteral("2.5 k"));
    EXPECT_DOUBLE_EQ(GenFreq->GetValueForProgram(), 2.5e3);

    AcqNAvg->SetIntHexMode(true);
    AcqNAvg->ChangeValueFromProgram(255);
    // Hex mode pads to eight digits, so 255 becomes 0x000000FF, without the blank that follows a
    // decimal answer.
    EXPECT_EQ(Remote(QStringLiteral("Acq:NAvg?")), QStringLiteral("0x000000FF"));
}

TEST_F(FrameworkTest, ProgressValueOfADegenerateRangeIsZero)
{
    // Max equal to the logarithmic base: no span, no division by zero.
    auto* h = MakeDouble(Root, "T:Flat", 5, 5, tasm12510, 0, tasmNone, 0, 0.001, 0, 5);
    EXPECT_EQ(h->GetBehavProgrValue(), 0.0);
    auto* r = MakeDouble(Root, "T:Range", 1, 100, tasm12510, 0, tasmNone, 0, 0.001, 0, 10);
    // The scale is logarithmic for this step mode: 10 lies halfway between 1 and 100, hence 50
    // percent.
    EXPECT_NEAR(r->GetBehavProgrValue(), 50.0, 1e-9);
    EXPECT_EQ(r->GetBehavProgrType(), teptPositive);
    auto* b = MakeDouble(Root, "T:Bip", -10, 10, tasmValueAbs, 1, tasmNone, 0, 0.1, 0, -5);
    // With limits on both sides of zero the share is signed and measured from zero: -5 of 10 gives
    // -50.
    EXPECT_EQ(b->GetBehavProgrType(), teptBipolar);
    EXPECT_NEAR(b->GetBehavProgrValue(), -50.0, 1e-9);
}

// The index comes from the names in the command path, not from the handler's kind or value.
TEST_F(FrameworkTest, SourceIndexOfHandlerByPath)
{
    // Case does not matter, as ch3 shows. Where a path names two sources the first one counts: F2
    // before M1 gives 5.
    const struct {
        const char* path;
        int index;
    } cases[] = {
        {"Meas:F2:M1:Level", 5}, {"ch3:offset", 2}, {"Math:M4:Scale", 11}, {"Disp:XY:Mode", 12},
        {"Hist:Window", 14},
    };
    for (const auto& c : cases) {
        auto* h = Root->AddOnOffCommand(false, QString::fromLatin1(c.path));
        EXPECT_EQ(SourceIndexOfHandler(h), c.index) << c.path;
    }
    // Ch1 is a source but not a math one, so the math lookup throws instead of returning its
    // index.
    EXPECT_THROW(MathIndexOfHandler(Ch1Scale), EAssertionFailed);
    // A path that names no source throws too, so callers never receive a made-up index.
    EXPECT_THROW(SourceIndexOfHandler(Root->AddOnOffCommand(false, QStringLiteral("Acq:Plain"))), EAssertionFailed);
    // Finds the handler registered in the loop above, so this line has to stay after it.
    EXPECT_EQ(MathIndexOfHandler(Root->GetHandlerOfCommand(QStringLiteral("Math:M4:Scale"))), 11);
}
