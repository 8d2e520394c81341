// Lookups of handlers by command path: the one that must find its handler
// stops the test build with the path when it does not; the optional one and
// the program users run give null. The program setters look up as the one
// that must find its handler does.
#include <gtest/gtest.h>

#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "platform/Errors.h"

namespace {

class TreeLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The child of a death test starts again from main: no forked Qt state.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        CreateRootTreeSpider();
        Segment = RootTreeSpider->AddOnOffCommand(false, QStringLiteral("Acq:Segment"));
    }
    void TearDown() override { DestroyRootTreeSpider(); }

    TOnOffAppleHandler* Segment = nullptr;
};

TEST_F(TreeLookupTest, KnownPathGivesItsHandler)
{
    ASSERT_NE(Segment, nullptr);
    // Paths resolve as remote commands do: any letter case.
    EXPECT_EQ(HandlerAt<TOnOffAppleHandler>("Acq:Segment"), Segment);
    EXPECT_EQ(HandlerAt<TOnOffAppleHandler>(QStringLiteral("ACQ:SEGMENT")), Segment);
    EXPECT_EQ(HandlerAt("Acq:Segment"), Segment);
    EXPECT_EQ(FindHandlerAt<TOnOffAppleHandler>("acq:segment"), Segment);
    // The kept form finds it again after the tree is built anew.
    EXPECT_EQ(KeptHandlerAt("Acq:Segment"), Segment);
    CreateRootTreeSpider();
    Segment = RootTreeSpider->AddOnOffCommand(false, QStringLiteral("Acq:Segment"));
    EXPECT_EQ(KeptHandlerAt("Acq:Segment"), Segment);
}

TEST_F(TreeLookupTest, OptionalLookupGivesNullForWhatIsMissing)
{
    EXPECT_EQ(FindHandlerAt<TOnOffAppleHandler>("Acq:Segmnt"), nullptr);   // mistyped path
    EXPECT_EQ(FindHandlerAt<TRadioSwApplHandler>("Acq:Segment"), nullptr);  // another kind
    EXPECT_EQ(FindHandlerAt("Acq"), nullptr);                              // an inner node
    DestroyRootTreeSpider();
    EXPECT_EQ(FindHandlerAt("Acq:Segment"), nullptr);                      // no tree
}

TEST_F(TreeLookupTest, RequiredLookupThatMissesStopsTheTestBuild)
{
    if (!MissingHandlerIsFatal()) {
        // The program users run carries on with null.
        EXPECT_EQ(HandlerAt<TOnOffAppleHandler>("Acq:Segmnt"), nullptr);
        EXPECT_EQ(HandlerAt<TRadioSwApplHandler>("Acq:Segment"), nullptr);
        EXPECT_EQ(KeptHandlerAt("Acq:Segmnt"), nullptr);
        GTEST_SKIP() << "a missing handler is fatal only in the test build";
    }
    // The message names the path and what was wrong with it.
    EXPECT_DEATH(HandlerAt<TOnOffAppleHandler>("Acq:Segmnt"), "\"Acq:Segmnt\": no such path");
    EXPECT_DEATH(HandlerAt<TRadioSwApplHandler>("Acq:Segment"),
                 "TRadioSwApplHandler at \"Acq:Segment\": its handler is of another kind");
    EXPECT_DEATH(HandlerAt("Acq"), "\"Acq\": no such path");
    EXPECT_DEATH(KeptHandlerAt("Acq:Segmnt"), "\"Acq:Segmnt\": no such path");
    // The place of the lookup is in the message too.
    EXPECT_DEATH(HandlerAt("Acq:Segmnt"), "TreeLookupTest.cpp:[0-9]+: ");
    DestroyRootTreeSpider();
    EXPECT_DEATH(HandlerAt("Acq:Segment"), "there is no command tree");
}

// The setters change the setting found as a remote command finds it; a number
// goes to a real or a whole-number setting alike.
TEST_F(TreeLookupTest, ProgramSettersChangeTheSettingAtThePath)
{
    auto* mode =
        RootTreeSpider->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"), QStringLiteral("Sample,Average,Envelope"));
    auto* delay = RootTreeSpider->AddNumericSetting(
        {.Path = QStringLiteral("TB:Delay"), .Initial = 0, .Unit = QStringLiteral("s"), .Digits = 4, .Min = -1,
         .Max = 1, .CoarseMode = tasmValueAbs, .CoarseStep = 0.01});
    auto* count = RootTreeSpider->AddNumericSetting<TIntEditApplHandler>(
        {.Path = QStringLiteral("Acq:NAvg"), .Initial = 1, .Digits = 4, .Min = 1, .Mid = 1, .Max = 4096});

    SetTreeOnOff("acq:segment", true);
    EXPECT_TRUE(Segment->GetValueForProgram());
    SetTreeRadio("Acq:Mode", 2);
    EXPECT_EQ(mode->GetValueForProgram(), 2);
    SetTreeRadioItem("Acq:Mode", "average");
    EXPECT_EQ(mode->GetValueForProgram(), 1);
    SetTreeNumber("TB:Delay", 0.25);
    EXPECT_EQ(delay->GetValueForProgram(), 0.25);
    SetTreeNumber("Acq:NAvg", 16);
    EXPECT_EQ(count->GetValueForProgram(), 16);
    // An item the selector lacks is a fault of the caller's table in every build.
    EXPECT_THROW(SetTreeRadioItem("Acq:Mode", "Averag"), EAssertionFailed);
    EXPECT_EQ(mode->GetValueForProgram(), 1);
}

TEST_F(TreeLookupTest, ProgramSetterThatMissesStopsTheTestBuild)
{
    RootTreeSpider->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"), QStringLiteral("Sample,Average"));
    if (!MissingHandlerIsFatal()) {
        // The program users run changes nothing.
        SetTreeOnOff("Acq:Segmnt", true);
        SetTreeNumber("Acq:Segment", 1);
        EXPECT_FALSE(Segment->GetValueForProgram());
        GTEST_SKIP() << "a missing handler is fatal only in the test build";
    }
    EXPECT_DEATH(SetTreeOnOff("Acq:Segmnt", true), "\"Acq:Segmnt\": no such path");
    EXPECT_DEATH(SetTreeRadio("Acq:Segment", 1),
                 "TRadioSwApplHandler at \"Acq:Segment\": its handler is of another kind");
    EXPECT_DEATH(SetTreeRadioItem("Acq:Mod", "Sample"), "\"Acq:Mod\": no such path");
    EXPECT_DEATH(SetTreeNumber("Acq:Mode", 1), "at \"Acq:Mode\": its handler is of another kind");
    // The place named is the caller's, not the setter's.
    EXPECT_DEATH(SetTreeNumber("TB:Dealy", 1), "TreeLookupTest.cpp:[0-9]+: ");
}

}  // namespace
