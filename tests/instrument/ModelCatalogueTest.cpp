// The model catalogue: what every model has, its names and codes, and the
// firmware and option predicates features ask.
#include <gtest/gtest.h>

#include <set>

#include "acquisition/AcquisitionServices.h"
#include "calibration/CalibrationServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/GssGeneratorSelection.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ScriptedTransport.h"
#include "platform/Services.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

// Each test runs on a freshly set up interface and drives the catalogue through free functions.
// The model, versions, feature words and switches live outside the fixture object, so TearDown has
// to put them back or one test would colour the next.
class ModelCatalogueTest : public ::testing::Test {
protected:
    // The dialog record is cleared last, which drops anything shown during initialisation and lets
    // MessagesShown count from 0.
    void SetUp() override
    {
        InstallLayerHooks();
        InitPriborInterface();
        platform::HeadlessDialogs()->Clear();
    }
    // A test that changes further shared state needs its reset added here. The suspension query
    // matters especially, because a test's own function would otherwise go on answering after that
    // test has ended.
    void TearDown() override
    {
        FinalizePriborInterface();
        Use(touUnknown);
        SetNextRunModel(touUnknown);
        InstrumentFirmwareVersion() = TSHW_Ver();
        InstrumentFpgaVersion() = TSHW_Ver();
        SetFWHasFeatureValue(false);
        SetInstrumentFeatureWord(854);
        SetFeatureValue(0);
        SetInstallCdrSetting(false);
        SetInstallLowJitterSetting(false);
        SetFastRandomFeatureMark(false);
        SetRandomSampling(false);
        SetSettersSuspendedQuery(nullptr);
    }
    // The order counts: the table load takes no model argument, so it has to find the new model
    // already current.
    static void Use(TModelOfUnit m)
    {
        SetCurrentModel(m);
        LoadModelBandwidthTable();
    }
    static void Firmware(int a, int b, int c, int d) { InstrumentFirmwareVersion().Numbers = {a, b, c, d}; }
    // Counts the messages recorded since the last Clear, so a test can prove that a call reported
    // something and equally that it stayed silent.
    size_t MessagesShown() const { return platform::HeadlessDialogs()->Shown().size(); }
};

// What each model has, straight from the catalogue's table.
struct TModelRow {
    TModelOfUnit model;
    int channels;
    bool one, two, low, ghz16, ghz25, middle;
    // Bit i of inputMask stands for input i: 9 is inputs 0 and 3, 12 is inputs 2 and 3, 31 is
    // inputs 0 to 4. An extIndex of 5 goes with masks 15 and 12, which lack bit 5, so on those
    // models the index names an input that is not present.
    int inputMask, extIndex, extOnlyMask;
};

// One row per model value, touUnknown included. A new model needs a row here, or the size check in
// PredicateTable fails.
const TModelRow kRows[] = {
    {touUnknown, 4, 0, 0, 0, 0, 0, 1, 15, 5, 0},
    {tou_ModelA01, 1, 1, 0, 1, 0, 0, 0, 9, 3, 0},  {tou_ModelA02, 1, 1, 0, 0, 1, 0, 0, 9, 3, 0},
    {tou_ModelA03, 2, 0, 1, 1, 0, 0, 0, 11, 3, 0}, {tou_ModelA04, 2, 0, 1, 1, 0, 0, 0, 11, 3, 0},
    {tou_ModelA05, 2, 0, 1, 0, 1, 0, 0, 11, 3, 0}, {tou_ModelA06, 2, 0, 1, 0, 1, 0, 0, 11, 3, 0},
    {tou_ModelA07, 4, 0, 0, 1, 0, 0, 1, 15, 5, 0}, {tou_ModelA08, 4, 0, 0, 0, 1, 0, 1, 15, 5, 0},
    {tou_ModelA09, 4, 0, 0, 0, 0, 0, 0, 12, 5, 0}, {tou_ModelA10, 4, 0, 0, 1, 0, 0, 1, 31, 4, 0},
    {tou_ModelA11, 4, 0, 0, 0, 1, 0, 1, 31, 4, 0}, {tou_ModelA12, 4, 0, 0, 0, 0, 1, 0, 31, 4, 0},
    {tou_ModelA13, 4, 0, 0, 0, 0, 0, 0, 31, 4, 0}, {tou_ModelA14, 4, 0, 0, 0, 0, 0, 1, 15, 5, 0},
    {tou_ModelA15, 4, 0, 0, 0, 0, 0, 0, 31, 4, 15},
    {tou_ModelB01, 1, 1, 0, 1, 0, 0, 0, 9, 3, 0},  {tou_ModelB02, 1, 1, 0, 0, 1, 0, 0, 9, 3, 0},
    {tou_ModelB03, 2, 0, 1, 1, 0, 0, 0, 11, 3, 0}, {tou_ModelB04, 2, 0, 1, 0, 1, 0, 0, 11, 3, 0},
    {tou_ModelB05, 4, 0, 0, 1, 0, 0, 1, 15, 5, 0}, {tou_ModelB06, 4, 0, 0, 0, 1, 0, 1, 15, 5, 0},
    {tou_ModelB07, 4, 0, 0, 1, 0, 0, 1, 31, 4, 0}, {tou_ModelB08, 4, 0, 0, 0, 1, 0, 1, 31, 4, 0},
    {tou_ModelB09, 4, 0, 0, 0, 0, 1, 0, 31, 4, 0}, {tou_ModelB10, 4, 0, 0, 0, 0, 0, 0, 31, 4, 0},
    {tou_ModelB11, 4, 0, 0, 0, 0, 0, 0, 31, 4, 15}, {tou_ModelB12, 4, 0, 0, 1, 0, 0, 1, 15, 5, 0},
};

TEST_F(ModelCatalogueTest, PredicateTable)
{
    // The + 1 accounts for touUnknown, which sits at 0 below the real models.
    ASSERT_EQ(std::size(kRows), size_t(kLastModel + 1));
    for (const TModelRow& r : kRows) {
        // Adds the model's number to a failure report; without it, a failed line in this loop
        // would not tell which row was at fault.
        SCOPED_TRACE(int(r.model));
        Use(r.model);
        EXPECT_EQ(GetChannelCount(), r.channels);
        EXPECT_EQ(GetLastChannelIndex(), r.channels - 1);
        EXPECT_EQ(IsOneChannelModel(), r.one);
        EXPECT_EQ(IsTwoChannelModel(), r.two);
        EXPECT_EQ(IsLowBandwidthModel(), r.low);
        EXPECT_EQ(Is16GHzModel(), r.ghz16);
        EXPECT_EQ(IsUpTo16GHzModel(), r.low || r.ghz16);
        EXPECT_EQ(Is25GHzModel(), r.ghz25);
        EXPECT_EQ(HasMiddleBandwidth(), r.middle);
        EXPECT_EQ(GetInputMask(), r.inputMask);
        EXPECT_EQ(GetExtTriggerInputIndex(), r.extIndex);
        EXPECT_EQ(GetExtOnlyTriggerMask(), r.extOnlyMask);
        // With four channels at indexes 0 to 3, an external input comes at index 4. ModelA10 (mask
        // 31, index 4) therefore counts, while ModelA07 (mask 15, index 5) does not.
        const bool fourWithExt = r.channels == 4 && r.extIndex == 4;
        EXPECT_EQ(HasFourChannelsAndExtInput(), fourWithExt);
        // This holds for touUnknown too, since it is neither a one-channel nor a two-channel model
        // and its external index is 5.
        EXPECT_EQ(IsFourChannelWithoutExtInput(), !r.one && !r.two && !fourWithExt);
        EXPECT_EQ(IsLanCapableModel(), !r.one && !r.two);
        // Both conditions matter: ModelA02 fails as a one-channel model, ModelA07 as a
        // low-bandwidth one, while the two-channel ModelA05 passes.
        EXPECT_EQ(HasExtPrescaler(), !r.one && !r.low);
        // Runs past the last possible input on purpose: index 8 must answer false instead of
        // reading beyond the mask. With mask 9, only 0 and 3 answer true.
        for (int i = 0; i <= 8; ++i) EXPECT_EQ(IsInputPresent(i), i <= 7 && ((r.inputMask >> i) & 1));
        EXPECT_TRUE(HasTriggerDivider());
        EXPECT_EQ(GetTrigDividerRatio(), 4);
        // One model of each step-generator kind, so both are reachable in the demo.
        const TStepGeneratorKind gen = r.model == tou_ModelB04 ? sgkTD : r.model == tou_ModelB06 ? sgkSRD : sgkNone;
        EXPECT_EQ(GetStepGeneratorKind(), gen);
        EXPECT_EQ(HasStepGenerator(), gen != sgkNone);
        EXPECT_EQ(IsTDGenBuild(), gen == sgkTD);
        EXPECT_EQ(IsSRDGenBuild(), gen == sgkSRD);
    }
}

TEST_F(ModelCatalogueTest, ChannelCountFollowsTheFullBandwidthRow)
{
    // Only inputs 3 and 4 can trigger, yet all four channels exist.
    Use(tou_ModelA09);
    // Counting the bits of this model's input mask, 12, would give 2. The count has to come from
    // the full-bandwidth row, whose mask is 15.
    EXPECT_EQ(GetChannelCount(), 4);
    EXPECT_EQ(GetFullBandwidthChannelMask(), 15);
    EXPECT_DOUBLE_EQ(GetChannelBandwidthHz(bwFull, 2), 16e9);
    // A bandwidth of 0 means the channel is missing from that row, which is why bits 0 and 1 are
    // clear in the narrow mask below.
    EXPECT_DOUBLE_EQ(GetChannelBandwidthHz(bwNarrow, 0), 0.0);
    EXPECT_EQ(GetBandwidthRowChannelMask(bwNarrow), 0b1100);
    // Index 4 is one past the last channel and yields 0.
    EXPECT_EQ(GetChannelBandwidthHz(bwFull, 4), 0.0);
}

TEST_F(ModelCatalogueTest, NamesAndTexts)
{
    EXPECT_EQ(GetModelDesignationStr(touUnknown), QStringLiteral(" Model is not defined!"));
    // An index past the end gets a fallback text without a message, as the zero count further down
    // confirms. GetModelNameStr does report such an index.
    EXPECT_EQ(GetModelDesignationStr(kLastModel + 1), QStringLiteral("Unknown Model"));
    for (int m = 1; m <= kLastModel; ++m) {
        // The leading blank belongs to the designation: GetModelNameStr joins the brand and the
        // designation with no separator of its own.
        EXPECT_TRUE(GetModelDesignationStr(m).startsWith(QLatin1Char(' '))) << m;
        EXPECT_EQ(GetModelNameStr(m, false), QStringLiteral("Dravel") + GetModelDesignationStr(m));
        EXPECT_EQ(GetModelNameStr(m, true),
                  GetModelNameStr(m, false) + QStringLiteral("(%1)").arg(ModelToModelFlashCode(m)));
    }
    EXPECT_EQ(MessagesShown(), 0u);
    GetModelNameStr(kLastModel + 3, false);
    // ASSERT rather than EXPECT, since the next line indexes the first message.
    ASSERT_EQ(MessagesShown(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text, QStringLiteral("Add new Model in function GetModelNameStr"));

    // ModelA09 and ModelA14 are valid models, yet they share the fallback text with touUnknown.
    // This text alone does not show that a model is undefined.
    EXPECT_EQ(GetModelBandwidthText(tou_ModelA09), QStringLiteral("Unknown Model oscilloscope"));
    EXPECT_EQ(GetModelBandwidthText(tou_ModelA14), QStringLiteral("Unknown Model oscilloscope"));
    EXPECT_EQ(GetModelBandwidthText(touUnknown), QStringLiteral("Unknown Model oscilloscope"));
    EXPECT_EQ(GetModelBandwidthText(tou_ModelA01), QStringLiteral("5 GHz Extended-range sampling oscilloscope"));
    EXPECT_EQ(GetModelBandwidthText(tou_ModelB11), QStringLiteral("40 GHz Wide-bandwidth oscilloscope"));
    Use(tou_ModelA14);
    // The spec line takes no argument and follows the current model, hence the Use before each
    // check. The comparison is exact down to the blanks: two between the parts here, three for
    // ModelB02.
    EXPECT_EQ(GetModelSpecLine(), QStringLiteral("25/40 GHz  12-bit ADC  500 MS/s RT  5 TS/s ET"));
    Use(tou_ModelB02);
    EXPECT_EQ(GetModelSpecLine(), QStringLiteral("16 GHz   12-bit ADC   500 MS/s RT   5 TS/s ET"));
    Use(touUnknown);
    EXPECT_EQ(GetModelSpecLine(), QStringLiteral("???"));
}

TEST_F(ModelCatalogueTest, FlashCodesAreDistinctAndRoundTrip)
{
    // A set drops duplicates, so its size reaches kLastModel only if no two models share a code.
    std::set<int> codes;
    for (int m = 1; m <= kLastModel; ++m) {
        const int code = ModelToModelFlashCode(m);
        EXPECT_GT(code, 0);
        EXPECT_LE(code, 999999);
        codes.insert(code);
        EXPECT_EQ(ModelFlashCodeToModel(code), m);
    }
    EXPECT_EQ(codes.size(), size_t(kLastModel));
    // Code 0 maps to touUnknown silently, whereas the unassigned code 7 below gives the same
    // result together with a message.
    EXPECT_EQ(ModelFlashCodeToModel(0), touUnknown);
    EXPECT_EQ(MessagesShown(), 0u);

    EXPECT_EQ(ModelFlashCodeToModel(7), touUnknown);
    EXPECT_EQ(ModelToModelFlashCode(kLastModel + 1), 0);
    // The two failed lookups, one in each direction, account for the two messages.
    ASSERT_EQ(MessagesShown(), 2u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text, QStringLiteral("Please update the latest version of the Software."));
}

TEST_F(ModelCatalogueTest, SelectableModelsAreB01ToB10)
{
    std::vector<int> selectable;
    // Starts at touUnknown and ends two past the last model, so values outside the catalogue are
    // shown to be unselectable as well.
    for (int m = 0; m <= kLastModel + 2; ++m)
        if (IsSelectableModel(m)) selectable.push_back(m);
    ASSERT_EQ(selectable.size(), size_t(kSelectableModelCount));
    EXPECT_EQ(selectable.front(), tou_ModelB01);
    EXPECT_EQ(selectable.back(), tou_ModelB10);
    EXPECT_EQ(GetSelectableModelIndex(tou_ModelB01), 0);
    EXPECT_EQ(GetSelectableModelIndex(tou_ModelB10), 9);
    // A model outside the list gets 9, the same index as ModelB10. The index alone cannot tell the
    // two apart; IsSelectableModel can.
    EXPECT_EQ(GetSelectableModelIndex(tou_ModelA05), 9);
    EXPECT_EQ(GetSelectableModelOrFirst(tou_ModelB04), tou_ModelB04);
    // Here the fallback is the first entry, unlike the index lookup above, which falls back to the
    // last. ModelB12 is a real model but not a selectable one.
    EXPECT_EQ(GetSelectableModelOrFirst(tou_ModelB12), tou_ModelB01);
}

TEST_F(ModelCatalogueTest, BitRateAgainstBandwidth)
{
    Use(tou_ModelA07);  // 5 GHz: the limit is 5e9 / 1.5
    // The limit works out at about 3.33e9, so 3.4e9 lies just above it and 3.3e9 just below.
    EXPECT_TRUE(IsBitRateBeyondBandwidth(3.4e9));
    EXPECT_FALSE(IsBitRateBeyondBandwidth(3.3e9));
}

TEST_F(ModelCatalogueTest, ResetGssAndOffsetLimits)
{
    // Makes a selection beforehand, so that the Off values checked below come from the reset and
    // not from the starting state.
    SetGssGeneratorSelection(2, 0, 2);
    Use(tou_ModelA12);  // 25 GHz
    // The limits depend on the current model, so the reset follows Use: 0.8 either way at 25 GHz,
    // 1.0 at 16 GHz.
    ResetGssAndOffsetLimits();
    for (int c = 0; c < 4; ++c) {
        EXPECT_DOUBLE_EQ(GetChannelOffsetMin(c), -0.8);
        EXPECT_DOUBLE_EQ(GetChannelOffsetMax(c), 0.8);
        EXPECT_EQ(GssGeneratorValue(c), kGssGeneratorOff);
    }
    Use(tou_ModelA11);  // 16 GHz
    ResetGssAndOffsetLimits();
    EXPECT_DOUBLE_EQ(GetChannelOffsetMin(0), -1.0);
    EXPECT_DOUBLE_EQ(GetChannelOffsetMax(3), 1.0);
}

TEST_F(ModelCatalogueTest, FirmwarePredicates)
{
    Use(tou_ModelB08);
    // Without an instrument the demo offers every mode it can simulate.
    EXPECT_FALSE(HasVcxoDither());
    EXPECT_TRUE(IsFastRandomSupported());
    EXPECT_TRUE(IsFastRandomHardOkSupported());
    EXPECT_TRUE(IsFreqMeterFullRate());
    EXPECT_FALSE(HasTimebaseDefectCheck());

    auto script = ConnectScriptedInstrument(TTransportKind::tkUsb);
    struct {
        std::array<int, 4> fw;
        bool vcxo, fastRandom, hardOk, defectCheck;
    } cases[] = {
        {{4, 2, 1, 31}, false, false, false, false},
        {{4, 2, 1, 32}, true, false, false, false},
        {{4, 2, 2, 10}, true, true, false, false},
        {{4, 2, 5, 0}, true, true, true, false},
        {{4, 4, 6, 86}, true, true, true, true},
        {{5, 0, 0, 0}, true, true, true, true},
    };
    for (auto& c : cases) {
        // Written straight into the shared version with no reconnect, so the predicates have to
        // read it at each call and not keep an earlier answer.
        InstrumentFirmwareVersion().Numbers = c.fw;
        EXPECT_EQ(HasVcxoDither(), c.vcxo) << c.fw[3];
        EXPECT_EQ(IsFastRandomSupported(), c.fastRandom) << c.fw[3];
        EXPECT_EQ(IsFastRandomHardOkSupported(), c.hardOk) << c.fw[3];
        EXPECT_EQ(HasTimebaseDefectCheck(), c.defectCheck) << c.fw[3];
    }

    InstrumentFpgaVersion().Numbers = {1, 4, 9, 9};
    EXPECT_FALSE(IsFreqMeterFullRate());
    InstrumentFpgaVersion().Numbers = {1, 5, 0, 0};
    EXPECT_TRUE(IsFreqMeterFullRate());
    // This FPGA version is too old for ModelB08, yet ModelB01 still has the full rate: for that
    // model the version does not decide.
    InstrumentFpgaVersion().Numbers = {1, 0, 0, 0};
    Use(tou_ModelB01);
    EXPECT_TRUE(IsFreqMeterFullRate());
}

TEST_F(ModelCatalogueTest, FastRandomModeNeedsSamplingFeatureAndNoSuspension)
{
    Use(tou_ModelB08);
    SetRandomSampling(true);
    // Random sampling is on, but without the feature mark that is not enough.
    EXPECT_FALSE(IsFastRandomModeActive());
    SetFastRandomFeatureMark(true);
    EXPECT_TRUE(IsFastRandomEnabled());
    EXPECT_TRUE(IsFastRandomModeActive());
    SetSettersSuspendedQuery([] { return true; });
    EXPECT_FALSE(IsFastRandomModeActive());
    // The query is removed before sampling is switched off, so the last false can only come from
    // sampling. A null query counts as not suspended.
    SetSettersSuspendedQuery(nullptr);
    SetRandomSampling(false);
    EXPECT_FALSE(IsFastRandomModeActive());
}

TEST_F(ModelCatalogueTest, FeatureBitsOrInstallSwitches)
{
    Use(tou_ModelB08);
    EXPECT_TRUE(HasClockDataRecovery());  // the demo instrument has everything
    auto script = ConnectScriptedInstrument(TTransportKind::tkLan);

    // While the firmware reports no feature values, the install switches alone decide.
    SetInstallCdrSetting(true);
    SetInstallLowJitterSetting(false);
    EXPECT_TRUE(HasClockDataRecovery());
    EXPECT_FALSE(HasLowJitterTimebase());

    // Firmware that reports feature values: both words must carry the bit.
    SetFWHasFeatureValue(true);
    // Both bits are in the instrument's word, but the feature value carries low jitter only, so
    // clock recovery is off. The install switch for it is still on, which shows that the switches
    // no longer count.
    SetInstrumentFeatureWord(kFeatureLowJitter | kFeatureCdr);
    SetFeatureValue(kFeatureLowJitter);
    EXPECT_TRUE(HasLowJitterTimebase());
    EXPECT_FALSE(HasClockDataRecovery());
    SetFeatureValue(kFeatureLowJitter | kFeatureCdr);
    EXPECT_TRUE(HasClockDataRecovery());
    // The reverse case: the feature value still has the low-jitter bit, but the instrument's word
    // has lost it.
    SetInstrumentFeatureWord(kFeatureCdr);
    EXPECT_FALSE(HasLowJitterTimebase());

    // Both words still carry the clock recovery bit here, so it is the model that rules the
    // feature out.
    Use(tou_ModelA01);
    EXPECT_FALSE(HasClockDataRecovery());
}

TEST_F(ModelCatalogueTest, OtherBrandAndFrontPanel)
{
    Use(tou_ModelA07);
    SetInstrumentSignature(QStringLiteral("Orvane Q470A"));
    EXPECT_FALSE(IsOtherBrandInstrument());  // only with an instrument connected
    auto script = ConnectScriptedInstrument(TTransportKind::tkUsb);
    EXPECT_TRUE(IsOtherBrandInstrument());
    EXPECT_TRUE(HasFrontPanelInterface());
    // The front panel needs the other brand and also a four-channel model without an external
    // input. ModelA06 fails with two channels, ModelA10 with its external input.
    Use(tou_ModelA06);
    EXPECT_FALSE(HasFrontPanelInterface());
    Use(tou_ModelA10);  // four channels and an external input
    EXPECT_FALSE(HasFrontPanelInterface());
    Use(tou_ModelB05);
    EXPECT_TRUE(HasFrontPanelInterface());
    SetInstrumentSignature(QStringLiteral("Orvane Falker"));
    EXPECT_TRUE(IsOtherBrandInstrument());
    SetInstrumentSignature(QStringLiteral("Dravel"));
    // The model is still ModelB05, which had the front panel a moment ago; the signature alone
    // takes it away.
    EXPECT_FALSE(IsOtherBrandInstrument());
    EXPECT_FALSE(HasFrontPanelInterface());
}

TEST_F(ModelCatalogueTest, ChosenModelTakesEffectAtTheNextRun)
{
    Use(tou_ModelB05);
    CurrentInterface()->Define(QStringLiteral("Demo"));
    // The count is compared with its earlier value, since recalls may already have happened before
    // this point.
    const int recalls = FactorySetupRecallCount();
    ApplyChosenModelForNextRun(tou_ModelB09);
    // The running model must not change under the open program; the choice is kept apart until the
    // next start.
    EXPECT_EQ(CurrentModel(), tou_ModelB05);
    EXPECT_EQ(NextRunModel(), tou_ModelB09);
    // What gets written is the model's flash code, not its enum value.
    EXPECT_EQ(LastWrittenDemoModelCode(), ModelToModelFlashCode(tou_ModelB09));
    EXPECT_EQ(FactorySetupRecallCount(), recalls + 1);
}

} // namespace
