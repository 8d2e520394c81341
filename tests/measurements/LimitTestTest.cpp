// The limit test against upper and lower limits: pass/fail conditions, counts,
// actions, saved files and the "Limit:" commands through the interpreter.
#include "MeasFixture.h"

#include <QFile>

#include "TestSupport.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "measurements/LimitTest.h"
#include "platform/Services.h"
#include "framework/TreeLookup.h"

using meastest::kUndef;
using meastest::MeasFixture;

namespace {

class LimitTestTest : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        CreateRootTreeSpider();
        RegisterLimitHandlers();
        Ask(QStringLiteral(":Header OFF"));
        platform::HeadlessSound()->Clear();
        // Two listed parameters: Max of Ch1 (slot 1) and Max of Ch2 (slot 2).
        AddMeasParameter(0, tpgYParams, ypMax);
        AddMeasParameter(1, tpgYParams, ypMax);
        ASSERT_EQ(MeasList().Count(), 2);
        // A slot's switch opens once its parameter's statistics are full;
        // these tests set results directly.
        for (int slot : {1, 2}) FindHandlerAt(QStringLiteral("Limit%1:Activ").arg(slot))->SetDisabled(false);
        for (int slot : {1, 2})
            Ask(QStringLiteral(":Limit%1:Activ ON;:Limit%1:Mode Limit;:Limit%1:UpLimit 2;:Limit%1:LowLimit 1").arg(slot));
        Ask(QStringLiteral(":Limit:TestOn ON"));
        SetRunControl(2);
    }
    void TearDown() override
    {
        FinalizeLimitTest();
        DestroyRootTreeSpider();
        MeasFixture::TearDown();
    }
    static QString Ask(const QString& command) { return ExecuteRemoteCommandString(command); }
    static void Results(double first, double second)
    {
        MeasList().GetParams(0)->FResultat = first;
        MeasList().GetParams(1)->FResultat = second;
    }
    static size_t Beeps() { return platform::HeadlessSound()->Calls().size(); }
};

} // namespace

TEST_F(LimitTestTest, BoundsAreInclusiveAndMissingValuesFollowNotFound)
{
    const struct {
        double v;
        const char* failWhen;
        const char* notFound;
        uint32_t failed;  // failures of slot 1 after the pass
    } cases[] = {
        {2.0, "Outside", "Ignore", 0},   {2.0001, "Outside", "Ignore", 1}, {1.0, "Outside", "Ignore", 0},
        {0.9, "Outside", "Ignore", 1},   {1.5, "Inside", "Ignore", 1},     {3.0, "Inside", "Ignore", 0},
        {3.0, "Always", "Ignore", 1},    {kUndef, "Outside", "Ignore", 0}, {kUndef, "Outside", "Fail", 1},
        {kUndef, "Inside", "Pass", 0},
    };
    for (const auto& c : cases) {
        Ask(QStringLiteral(":Limit:TestOn OFF;:Limit1:FailWhen %1;:Limit1:NotFound %2;:Limit:TestOn ON")
                .arg(QLatin1String(c.failWhen), QLatin1String(c.notFound)));
        Results(c.v, 1.5);
        RunLimitTest();
        const TLimitTestParameters& lp = MeasList().GetParams(0)->FLimits;
        EXPECT_EQ(lp.FCheckedWfms, 1u) << c.v << c.failWhen;
        EXPECT_EQ(lp.FFailedWfms, c.failed) << c.v << c.failWhen << c.notFound;
        EXPECT_EQ(LimitFailures(), c.failed);
    }
}

TEST_F(LimitTestTest, ConditionsDecideTheActions)
{
    Ask(QStringLiteral(":Limit:Action Beep"));
    constexpr double pass = 1.5, fail = 5, none = kUndef;
    const struct {
        const char* cond;
        double first, second;
        bool triggers;
    } cases[] = {
        {"AllPass", pass, fail, false}, {"AllPass", pass, pass, true},  {"AnyFail", pass, fail, true},
        {"AnyFail", pass, pass, false}, {"AllFail", fail, pass, false}, {"AllFail", fail, fail, true},
        {"AnyPass", fail, pass, true},  {"AnyPass", fail, fail, false},
        // Every active parameter ignored: the "all" conditions hold, the "any" ones not.
        {"AllPass", none, none, true},  {"AllFail", none, none, true},  {"AnyFail", none, none, false},
        {"AnyPass", none, none, false},
    };
    for (const auto& c : cases) {
        Ask(QStringLiteral(":Limit:If %1").arg(QLatin1String(c.cond)));
        Results(c.first, c.second);
        const size_t before = Beeps();
        RunLimitTest();
        EXPECT_EQ(Beeps() - before, c.triggers ? 1u : 0u) << c.cond << ' ' << c.first << ' ' << c.second;
    }
    // An inactive slot is not tested.
    Ask(QStringLiteral(":Limit2:Activ OFF;:Limit:If AllFail"));
    Results(fail, pass);
    const size_t before = Beeps();
    RunLimitTest();
    EXPECT_EQ(Beeps() - before, 1u);
}

TEST_F(LimitTestTest, SavesNumberTheFilesOfASeries)
{
    testsupport::TTempDir dir;
    Load(0, Make(100, [](int i) { return i * 0.01; }));
    Load(1, Make(100, [](int i) { return 1 - i * 0.01; }));
    Ask(QStringLiteral(":Limit:Action Save,Stop;:Limit:If AnyFail;:Limit:FileName ") + dir.File(QStringLiteral("run.wfm")));
    EXPECT_EQ(Ask(QStringLiteral(":Header OFF;:Limit:FileName?")), dir.File(QStringLiteral("run.wfm")));
    Results(5, 1.5);  // only Ch1 fails: only Ch1 is saved
    for (int i = 0; i < 3; ++i) RunLimitTest();
    for (const char* name : {"run.wfm", "run-00001.wfm", "run-00002.wfm"})
        EXPECT_TRUE(QFile::exists(dir.File(QLatin1String(name)))) << name;
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("run-00003.wfm"))));
    EXPECT_EQ(GetRunControl(), 0);

    // A new name restarts the numbering; the verbose format has its own extension.
    Ask(QStringLiteral(":Limit:FileFormat Verbose;:Limit:FileName ") + dir.File(QStringLiteral("txt")));
    RunLimitTest();
    EXPECT_TRUE(QFile::exists(dir.File(QStringLiteral("txt.txt"))));
}

TEST_F(LimitTestTest, CentreModeBoundsAndRunUntil)
{
    TParameterOfMeas* p = MeasList().GetParams(0);
    p->FRazmernostj = QStringLiteral("V");
    for (int i = 0; i < 4; ++i) p->FStatOfParam->AddItem(-5);
    Ask(QStringLiteral(":Limit1:Mode Center;:Limit1:CenterMode CurrMean;:Limit1:Delta UserPerc;:Limit1:UserPerc 20"));
    double low, high;
    ComputeLimitBounds(0, low, high);
    EXPECT_DOUBLE_EQ(low, -6);
    EXPECT_DOUBLE_EQ(high, -4);
    Ask(QStringLiteral(":Limit1:CenterMode UserDef;:Limit1:CenterVal 10;:Limit1:Delta UserDef;:Limit1:UserDef 0.5"));
    ComputeLimitBounds(0, low, high);
    EXPECT_DOUBLE_EQ(low, 9.5);
    EXPECT_DOUBLE_EQ(high, 10.5);

    // An upper limit set below the lower one pushes the lower one just under it.
    Ask(QStringLiteral(":Limit2:UpLimit 0.5"));
    ComputeLimitBounds(1, low, high);
    EXPECT_DOUBLE_EQ(high, 0.5);
    EXPECT_LE(low, high);
    EXPECT_NEAR(low, 0.5, 1e-9);

    Ask(QStringLiteral(":Limit:RunUntil Wfm;:Limit:NWfms 3"));
    Results(-5, 0.4);
    RunLimitTest();
    RunLimitTest();
    EXPECT_TRUE(IsLimitTestOn());
    EXPECT_EQ(Ask(QStringLiteral(":Header OFF;:Limit2:Res? TestWfm")), QStringLiteral("2"));
    RunLimitTest();
    EXPECT_FALSE(IsLimitTestOn());
    EXPECT_EQ(GetRunControl(), 0);
    // Switched off by its stop, the test is passive; the parameter keeps the
    // counts of the run (0.4 lies outside 0.5 .. 0.5 in each of the passes).
    EXPECT_EQ(Ask(QStringLiteral(":Limit2:Res? Fail")), QStringLiteral("LIMIT TEST FOR PARAMETER IS PASSIVE"));
    EXPECT_EQ(MeasList().GetParams(1)->FLimits.FFailedWfms, 3u);
    Ask(QStringLiteral(":Limit:TestOn ON"));
    EXPECT_EQ(Ask(QStringLiteral(":Limit2:Res? Fail")), QStringLiteral("0"));  // counters restart
    EXPECT_EQ(Ask(QStringLiteral(":Header ON;:Limit1:Res? Mean")), QStringLiteral("LIMIT1:RES:Mean -5 V"));
}
