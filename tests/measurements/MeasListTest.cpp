// The parameter list: keys, ages, sorting, the entry limit, names with
// sources, history, and the statistics of each entry.
#include "MeasFixture.h"

#include "platform/Errors.h"

namespace meastest {
namespace {

// Gathers the keys in list order, the form in which the history test compares them with the
// decoded history string.
QStringList Keys()
{
    QStringList k;
    for (int i = 0; i < MeasList().Count(); ++i) k << MeasList().Key(i);
    return k;
}

// Checks how an entry is identified and described: the key with its age suffix, the display name
// built from the sources, and the unit kind and value class of a parameter.
TEST_F(MeasFixture, KeysNamesAndTable)
{
    // Set before the entries are added, because the names of dual-signal entries include the
    // second source, as in "Gain  Ch2 / Ch1".
    MeasDefs(Ch1).Source2 = snCh2;
    AddMeasParameter(Ch1, tpgXParams, xpPeriod);
    AddMeasParameter(Ch1, tpgXParams, xpPeriod);  // listed once only
    AddMeasParameter(Ch1, tpgDualSignGain, 0);
    AddMeasParameter(Ch1, tpgDualSignDelay, 0);
    AddMeasParameter(snF2, tpgFFTMagn, 2);
    ASSERT_EQ(MeasList().Count(), 4);
    // The index follows the sort order while the age follows the order of adding. Period took age
    // 00, its repeat took none, Gain took 01 and Delay 02, yet Delay stands first.
    EXPECT_EQ(MeasList().Key(0), QStringLiteral("Ch1:DualSigaDelay:Delay 1R-1R:N000:Age02"));
    EXPECT_EQ(MakeMeasParamKey(Ch1, tpgXParams, xpRise), QStringLiteral("Ch1:aXPar:Rise Time:N004"));

    struct {
        int src, gr, n;
        const char* name;
    } names[] = {
        {Ch1, tpgXParams, xpPeriod, "Period (Ch1)"},
        {Ch1, tpgDualSignGain, 0, "Gain  Ch2 / Ch1"},
        {Ch1, tpgDualSignDelay, 0, "Delay 1R-1R  Ch1-Ch2"},
        {snF2, tpgFFTMagn, 2, "THD (F2)"},
    };
    for (auto& r : names) {
        int index;
        // No entry has age 77, since the four ages run from 0 to 3, so a match proves that the
        // lookup ignores the age suffix.
        ASSERT_TRUE(MeasList().FindParamByStrWoAge(MakeMeasParamKey(r.src, r.gr, r.n) + ":Age77", index));
        EXPECT_EQ(MeasList().GetParams(index)->FNameWithSource, QString::fromUtf8(r.name));
        EXPECT_EQ(MeasList().GetParams(index)->FResultat, kUndef);
    }
    EXPECT_EQ(MeasList().GetParams(0)->GetNameWithLimitMark(), QString(16, ' ') + "Delay 1R-1R  Ch1-Ch2");

    // Units and value classes of the limit test.
    struct {
        // Kind and class depend on the number as well as the group: gain 0 expects kind 1 and
        // class 1, gain 1 expects kind 2 and class 0.
        int gr, n, kind, cls;
    } table[] = {
        {tpgXParams, xpPeriod, 6, 1}, {tpgXParams, xpFreq, 7, 1},      {tpgXParams, xpPosDuty, 3, 2},
        {tpgXParams, xpPosCross, 6, 0}, {tpgXParams, xpCycles, 5, 1},  {tpgYParams, ypMean, 4, 0},
        {tpgYParams, ypAcRMS, 4, 1},  {tpgYParams, ypCycArea, 10, 1},  {tpgDualSignGain, 0, 1, 1},
        {tpgDualSignGain, 1, 2, 0},   {tpgDualSignPhase, 0, 8, 0},     {tpgFFTMagn, 1, 4, 0},
    };
    for (auto& r : table) {
        SCOPED_TRACE(MeasParamItem(r.gr, r.n).toStdString());
        EXPECT_EQ(MeasUnitKindOf(r.gr, r.n), r.kind);
        EXPECT_EQ(MeasValueClassOf(r.gr, r.n), r.cls);
    }

    // Valid indices are 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(MeasList().GetParams(4), EAssertionFailed);
    // Removing an entry that is not listed is an assertion failure unless the last argument is
    // true, which makes it a silent no-op. Either way the list keeps its four entries.
    EXPECT_THROW(RemoveMeasParameter(Ch1, tpgXParams, xpRise), EAssertionFailed);
    EXPECT_NO_THROW(RemoveMeasParameter(Ch1, tpgXParams, xpRise, true));
    EXPECT_EQ(MeasList().Count(), 4);
}

TEST_F(MeasFixture, AgesSurviveRemovalAndTheThirteenthReplacesTheFirst)
{
    // Sorting by age makes the index of an entry equal to its age, which the checks by position
    // below rely on.
    MeasList().SetTheSortType(mssByAge);
    const int order[] = {xpRise, xpPeriod, xpFall, xpCycles, xpFreq, xpPosWidth};
    for (int n : order) AddMeasParameter(Ch1, tpgXParams, n);
    // The later entries close the gap: Cycles, Frequency and Pos Width go from ages 3, 4, 5 to 2,
    // 3, 4, so ages stay contiguous from 0.
    RemoveMeasParameter(Ch1, tpgXParams, xpFall);  // age 02
    ASSERT_EQ(MeasList().Count(), 5);
    const int kept[] = {xpRise, xpPeriod, xpCycles, xpFreq, xpPosWidth};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(MeasList().GetAgeOfEntry(i), i);
        EXPECT_EQ(MeasList().GetParams(i)->FParamsNumber, kept[i]);
        EXPECT_EQ(MeasList().GetParams(i)->GetListIndex(), i);
    }
    // The history setting is kept in step by adding and removing, without a separate save. It
    // decodes to the keys in their current order.
    EXPECT_EQ(MeasSettings().History, MeasList().CommaText());
    EXPECT_EQ(FromCommaText(MeasSettings().History), Keys());

    // Fill to twelve; the thirteenth removes the oldest (first by age).
    for (int n = 0; n < 7; ++n) AddMeasParameter(Ch1, tpgYParams, n);
    ASSERT_EQ(MeasList().Count(), 12);
    // Rise Time holds age 0 and is dropped. The other eleven move down by one and Area takes age
    // 11, so the ages again run from 0 to 11.
    AddMeasParameter(Ch1, tpgYParams, ypArea);
    EXPECT_EQ(MeasList().Count(), 12);
    EXPECT_FALSE(IsMeasParameterListed(tpgXParams, xpRise, Ch1));
    EXPECT_TRUE(IsMeasParameterListed(tpgYParams, ypArea, Ch1));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(MeasList().GetAgeOfEntry(i), i);

    // By name the list is alphabetical whatever the case of the names; by
    // group it follows the group tokens and numbers.
    MeasList().SetTheSortType(mssByName);
    EXPECT_EQ(MeasList().GetParams(0)->FParamName, QStringLiteral("Amplitude"));
    // Removing one entry first brings the count to eleven, so the next add evicts nothing. The new
    // name starts in lower case: a case-sensitive sort would put "dc RMS" after "Top" instead of
    // after "Cycles".
    RemoveMeasParameter(Ch1, tpgYParams, ypMin);
    AddMeasParameter(Ch1, tpgYParams, ypDcRMS);
    QStringList names;
    for (int i = 0; i < MeasList().Count(); ++i) names << MeasList().GetParams(i)->FParamName;
    EXPECT_EQ(names.join(','), QStringLiteral("Amplitude,Area,Base,Cycles,dc RMS,Frequency,Maximum,Middle,Peak-Peak,"
                                              "Period,Pos Width,Top"));
    MeasList().SetTheSortType(mssByGroup);
    // Period has number 0 in its group and so precedes Cycles and Frequency, which would come
    // first by name.
    EXPECT_EQ(MeasList().GetParams(0)->FParamName, QStringLiteral("Period"));
    EXPECT_EQ(MeasList().GetParams(11)->FParamName, QStringLiteral("Area"));
}

TEST_F(MeasFixture, HistoryRestoresAgesAndSecondSourceRenames)
{
    MeasList().SetTheSortType(mssByAge);
    AddMeasParameter(Ch1, tpgXParams, xpPeriod);
    AddMeasParameter(Ch1, tpgDualSignDelay, 0);
    AddMeasParameter(Ch1, tpgYParams, ypMax);
    // Period and Maximum swap ages 0 and 2 compared with the order of adding. The M4 key matches
    // no listed entry and does not stop the others from being applied.
    const QString saved = ToCommaText({"Ch1:aYPar:Maximum:N000:Age00", "Ch1:aXPar:Period:N000:Age02",
                                       "Ch1:DualSigaDelay:Delay 1R-1R:N000:Age01", "M4:aXPar:Period:N000:Age05"});
    EXPECT_TRUE(ApplyMeasHistory(saved));
    EXPECT_EQ(MeasList().GetParams(0)->FParamName, QStringLiteral("Maximum"));
    EXPECT_EQ(MeasList().GetParams(2)->FParamName, QStringLiteral("Period"));
    // The ages already match the saved text, so a second call reports no change.
    EXPECT_FALSE(ApplyMeasHistory(saved));

    // Fetched only after the history is applied, because the reordering changes which entry each
    // index gives.
    TParameterOfMeas* delay = MeasList().GetParams(1);
    TParameterOfMeas* period = MeasList().GetParams(2);
    MeasList().SetStatisticModes(true, smPermanent, 8, 8);
    delay->AddNextMeasure(1, "s", 1e-9);
    period->AddNextMeasure(2, "s", 2e-9);
    // A new second source makes the old delay values meaningless, so that entry restarts at n = 0
    // and its mean of 1e-9 moves to OldMean. Period uses one source and keeps its count. The
    // result is false when the source has no dual-signal entry, as for Ch2 below.
    EXPECT_TRUE(MeasList().SetSource2ForDualSignalMeasures(Ch1, snCh3));
    EXPECT_EQ(delay->FNameWithSource, QStringLiteral("Delay 1R-1R  Ch1-Ch3"));
    EXPECT_EQ(delay->FStatOfParam->n(), 0);
    EXPECT_DOUBLE_EQ(delay->FStatOfParam->OldMean(), 1e-9);
    EXPECT_EQ(period->FStatOfParam->n(), 1);
    EXPECT_FALSE(MeasList().SetSource2ForDualSignalMeasures(snCh2, snCh3));

    // Comma text keeps blanks, commas and quotes.
    const QStringList odd = {"a b", "c,d", "e\"f", "", "plain"};
    // The history depends on this round trip, since keys such as the one for "Delay 1R-1R" contain
    // blanks.
    EXPECT_EQ(FromCommaText(ToCommaText(odd)), odd);
}

TEST_F(MeasFixture, ChangeAllSourcesMovesSingleSourceEntriesOnly)
{
    AddMeasParameter(Ch1, tpgXParams, xpPeriod);
    AddMeasParameter(snCh2, tpgXParams, xpPeriod);
    AddMeasParameter(Ch1, tpgYParams, ypMax);
    AddMeasParameter(Ch1, tpgDualSignGain, 0);
    // Period of Ch1 and Period of Ch2 both become Period of Ch3 and merge into one entry, so four
    // entries turn into three.
    ChangeAllSourcesTo(snCh3);
    EXPECT_TRUE(IsMeasParameterListed(tpgXParams, xpPeriod, snCh3));
    EXPECT_TRUE(IsMeasParameterListed(tpgYParams, ypMax, snCh3));
    EXPECT_TRUE(IsMeasParameterListed(tpgDualSignGain, 0, Ch1));
    EXPECT_FALSE(IsMeasParameterListed(tpgXParams, xpPeriod, Ch1));
    EXPECT_FALSE(IsMeasParameterListed(tpgXParams, xpPeriod, snCh2));
    EXPECT_EQ(MeasList().Count(), 3);
    RemoveAllMeasParameters();
    EXPECT_EQ(MeasList().Count(), 0);
}

// ---- statistics ---------------------------------------------------------------

std::vector<std::pair<int, bool>> gSlotCalls;
// Stands in as the limit slot callback. It receives no context pointer, so the calls are collected
// in a variable at namespace scope.
void RecordSlot(int slot, bool enabled) { gSlotCalls.emplace_back(slot, enabled); }

TEST_F(MeasFixture, StatisticsOfResults)
{
    AddMeasParameter(Ch1, tpgYParams, ypMax);
    TParameterOfMeas* p = MeasList().GetParams(0);

    // Param display: results are kept, statistics are not gathered.
    MeasSettings().Display = mdParam;
    // Writing the settings alone is not enough; this call passes the new modes on to the entries.
    MeasStatModesChanged();
    p->AddNextMeasure(0, "V", 5);
    EXPECT_EQ(p->FResultat, 5);
    EXPECT_EQ(p->FRazmernostj, QStringLiteral("V"));
    EXPECT_EQ(p->FStatOfParam->n(), 0);

    MeasSettings().Display = mdStatistic;
    MeasStatModesChanged();
    // The undefined value is skipped, leaving 1, 2, 3 and 6: the mean is 12 / 4 = 3 and the
    // squared deviations 4 + 1 + 0 + 9 = 14 are divided by n - 1 = 3.
    for (double v : {1.0, 2.0, kUndef, 3.0, 6.0}) p->AddNextMeasure(0, "V", v);
    const TStatH& s = *p->FStatOfParam;
    EXPECT_EQ(s.n(), 4);
    EXPECT_DOUBLE_EQ(s.Min(), 1);
    EXPECT_DOUBLE_EQ(s.Max(), 6);
    EXPECT_DOUBLE_EQ(s.M(), 3);
    EXPECT_DOUBLE_EQ(s.D(), std::sqrt(14.0 / 3));
    EXPECT_EQ(p->FResultat, 6);

    // The statistics object is emptied in place, so the reference s stays usable, and the last
    // mean survives as OldMean.
    ClearMeasStatistics();
    EXPECT_EQ(s.n(), 0);
    EXPECT_DOUBLE_EQ(s.OldMean(), 3);
}

TEST_F(MeasFixture, LimitSwitchFollowsTheResultCount)
{
    SetMeasLimitSlotProc(RecordSlot);
    gSlotCalls.clear();
    AddMeasParameter(Ch1, tpgYParams, ypMax);
    AddMeasParameter(Ch1, tpgYParams, ypMin);
    TParameterOfMeas* p = MeasList().GetParams(0);
    MeasSettings().Display = mdStatistic;

    for (int window : {8, 64}) {
        SCOPED_TRACE(window);
        MeasSettings().StatMode = smWindow;
        MeasSettings().Window = window;
        MeasStatModesChanged();
        // The switch needs a full window but at most 32 results: 8 for window 8, and 32 for window
        // 64.
        const int needed = window < 32 ? window : 32;
        EXPECT_EQ(p->FStatAmount, needed);
        // Adds one result fewer than needed, 7 or 31, so that the next one is exactly the one that
        // turns the switch on.
        for (int i = 1; i < needed; ++i) p->AddNextMeasure(0, "V", i);
        EXPECT_FALSE(p->LimitSwitchEnabled());
        gSlotCalls.clear();
        p->AddNextMeasure(0, "V", 1);
        EXPECT_TRUE(p->LimitSwitchEnabled());
        ASSERT_EQ(gSlotCalls.size(), 1u);
        EXPECT_EQ(gSlotCalls[0], std::make_pair(p->GetListIndex(), true));
        p->AddNextMeasure(0, "V", 1);
        EXPECT_EQ(gSlotCalls.size(), 1u) << "no call while the state stays";
        // Resetting turns the switch off again, so the second window starts counting from nothing.
        ResetStatisticsOfSource(Ch1);
        EXPECT_FALSE(p->LimitSwitchEnabled());
    }
    // The fixture does not unhook the callback, so the test does it to keep later tests from
    // recording calls.
    SetMeasLimitSlotProc(nullptr);
}

} // namespace
} // namespace meastest

#include "framework/CommandTree.h"
#include "framework/SelectorHandlers.h"

namespace meastest {
namespace {

// Joins the item names in order of parameter number, so that check box n of a command stands for
// parameter n of the group.
QString Items(int group)
{
    QStringList items;
    for (int n = 0; n < MeasParamCount(group); ++n) items << MeasParamItem(group, n);
    return items.join(',');
}

TEST_F(MeasFixture, CheckHandlersDriveTheList)
{
    TRootTreeSpider* root = CreateRootTreeSpider();
    // The three commands share one callback, which has to find out from the handler itself which
    // source and group the item belongs to.
    auto* x = root->AddCheckSwCommand(0, "Meas:Ch1:XParam", Items(tpgXParams), &ParamCheckChanged);
    auto* y = root->AddCheckSwCommand(0, "Meas:Ch1:YParam", Items(tpgYParams), &ParamCheckChanged);
    auto* gain = root->AddCheckSwCommand(0, "Meas:Ch2:DualParGain", Items(tpgDualSignGain), &ParamCheckChanged);
    EXPECT_EQ(GetGroupOfHandler(gain), tpgDualSignGain);
    MeasList().SetTheSortType(mssByAge);

    for (int n = 0; n < 12; ++n) x->SetValueOfCheckBoxVarFromProgram(n, true);
    EXPECT_EQ(MeasList().Count(), 12);
    EXPECT_TRUE(ForcedMeasurementPending());
    // The list is already full, so this add pushes out the oldest entry, item 0 of the X
    // parameters. The gain gets the highest age and thus index 11.
    gain->SetValueOfCheckBoxVarFromProgram(1, true);
    EXPECT_EQ(MeasList().GetParams(11)->FNameWithSource, QStringLiteral("Gain dB  Ch2 / Ch2"));

    // The thirteenth clears the oldest item in its handler, which removes it.
    y->SetValueOfCheckBoxVarFromProgram(ypMax, true);
    EXPECT_EQ(MeasList().Count(), 12);
    // Bit 0 is the check box of Period, so an eviction must also clear the box and not just the
    // list entry.
    EXPECT_EQ(x->GetValueForProgram() & 1u, 0u);
    EXPECT_FALSE(IsMeasParameterListed(tpgXParams, xpPeriod, Ch1));

    // Clearing all goes through the handlers too.
    RemoveAllMeasParameters();
    EXPECT_EQ(MeasList().Count(), 0);
    EXPECT_EQ(x->GetValueForProgram(), 0u);
    EXPECT_EQ(y->GetValueForProgram(), 0u);
    EXPECT_EQ(gain->GetValueForProgram(), 0u);
    // The fixture does not destroy the command tree, so the test does, once no listed entry is
    // left.
    DestroyRootTreeSpider();
}

} // namespace
} // namespace meastest
