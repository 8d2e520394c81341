// Signal statuses, the source registry with the settings it keeps in step,
// screen-element colours and the index helpers.
#include <gtest/gtest.h>

#include "acquisition/AcquisitionServices.h"
#include "display/DisplayServices.h"
#include "framework/CommandTree.h"
#include "instrument/ModelCatalogue.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalIndex.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "shell/Startup.h"

namespace {

// ---- statuses -------------------------------------------------------------------

TEST(SignalStatusTest, RepaintIsTakenOnlyByPaintedSignals)
{
    TStatusSignalov t;
    // Statuses exist for indices 0 to 13, and a new table holds them as absent.
    for (int s = 0; s <= 13; ++s) EXPECT_EQ(t.GetSigStatus(s), ssIsAbsent);
    const tSigStatus before[] = {ssIsAbsent, ssMustRecalc, ssNotCalc, ssCalculated, ssPainted, ssMustRepainting};
    for (tSigStatus s : before) {
        t.SetSigStatus(3, s);
        t.SetSigStatus(3, ssMustRepainting);
        // A repaint request changes only a signal that is painted or already waiting for repaint.
        // In any other state it is ignored, since otherwise a pending recalculation would be
        // replaced by a mere repaint.
        EXPECT_EQ(t.GetSigStatus(3), s == ssPainted || s == ssMustRepainting ? ssMustRepainting : s) << int(s);
    }
    t.SetSigStatus(0, ssPainted);
    t.SetSigStatus(1, ssCalculated);
    // The request for the whole table keeps the same rule: signal 0 is painted and changes, signal
    // 1 is only calculated and does not.
    t.SetMustRepaintingStatus();
    EXPECT_EQ(t.GetSigStatus(0), ssMustRepainting);
    EXPECT_EQ(t.GetSigStatus(1), ssCalculated);
    EXPECT_THROW(t.SetSigStatus(14, ssPainted), ERangeError);
    EXPECT_THROW(t.GetIntegralArgumena(-1), ERangeError);
}

TEST(SignalStatusTest, ZoomTablesAndInstrumentStart)
{
    InitSignalStatusTables();
    for (int z = 0; z <= 4; ++z) {
        // Index 0 of the loop stands for the main table, and 1 to 4 are the zoom tables.
        TStatusSignalov& t = z == 0 ? MainStatusTable() : ZoomStatusTable(z);
        t.SetSigStatus(5, ssPainted);
    }
    // With two zones in use, marking the zooms touches tables 1 and 2 only; the main table and
    // table 3 keep their painted status.
    SetNumberOfZoomZones(2);
    MarkAllZoomsForRepaint();
    EXPECT_EQ(MainStatusTable().GetSigStatus(5), ssPainted);
    EXPECT_EQ(ZoomStatusTable(1).GetSigStatus(5), ssMustRepainting);
    EXPECT_EQ(ZoomStatusTable(2).GetSigStatus(5), ssMustRepainting);
    EXPECT_EQ(ZoomStatusTable(3).GetSigStatus(5), ssPainted);
    // Marking a single signal everywhere goes further: it includes the main table and also table
    // 4, although only two zones are in use.
    MarkSignalForRepaintEverywhere(5);
    EXPECT_EQ(MainStatusTable().GetSigStatus(5), ssMustRepainting);
    EXPECT_EQ(ZoomStatusTable(4).GetSigStatus(5), ssMustRepainting);

    MainStatusTable().SetSigStatus(11, ssCalculated);
    MainStatusTable().SetSigStatus(13, ssCalculated);
    MarkAllSignalsAbsent();
    EXPECT_EQ(MainStatusTable().GetSigStatus(11), ssIsAbsent);
    EXPECT_EQ(MainStatusTable().GetSigStatus(13), ssCalculated);  // the database is not a waveform of the run
    EXPECT_THROW(ZoomStatusTable(5), ERangeError);
    // The zone count is process-wide and has to go back to 0 for the tests that follow.
    SetNumberOfZoomZones(0);
    FinalizeSignalStatusTables();
}

// ---- the source registry ----------------------------------------------------------

class SignalSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the model comes first, then the command tree with the channel and
        // database switches, and the registry last, because building it already passes the
        // disabled sources on to the source handlers.
        InstallLayerHooks();
        SetCurrentModel(tou_ModelB08);
        LoadModelBandwidthTable();
        TRootTreeSpider* root = CreateRootTreeSpider();
        for (int c = 1; c <= 4; ++c) {
            // Only Ch1 starts with its display on, which matches the one channel that a new
            // registry reports as enabled.
            root->AddOnOffCommand(c == 1, QStringLiteral("Ch%1:Display").arg(c));
            root->AddOnOffCommand(false, QStringLiteral("Ch%1:AcqOnlyEn").arg(c));
        }
        root->AddOnOffCommand(false, QStringLiteral("Save:Disk:DBVisible"));
        root->AddSideMenuCommand(QStringLiteral("Save:Disk:DBClear"), nullptr);
        FSource = root->AddSourceListBoxHandler(0, QStringLiteral("Meas:Src"), GetSourceItemsDelimitedStrings(),
                                                GetSourceItemsDelimitedStrings, GetTextAndBgColorOfSignals);
        InitSignalSources();
        InstallSourceRegistryCallbacks();
        // The callback keeps a pointer to this fixture, so the registry must be finalized in
        // TearDown while the fixture still exists.
        SignalSources().OnSourceDisabled = [this](int i) { FDisabledCalls.push_back(i); };
    }
    void TearDown() override
    {
        // The registry goes before the command tree, since it writes to switches and handlers that
        // the tree holds.
        FinalizeSignalSources();
        DestroyRootTreeSpider();
        SetCurrentModel(touUnknown);
        LoadModelBandwidthTable();
        // Only the database test creates a window, so this call also runs when there is none.
        FreeMainWindow();
    }
    // The path must name an on/off command; for any other type the cast gives null.
    static bool Switch(const char* path) { return GetValueForProgram(dynamic_cast<TOnOffAppleHandler*>(Find(path))); }
    static TAppleHandler* Find(const char* path) { return RootTreeSpider->GetHandlerOfCommand(QLatin1String(path)); }

    TSourceApplHandler* FSource = nullptr;
    // Source indices in the order in which the registry reported them as disabled.
    std::vector<int> FDisabledCalls;
};

TEST_F(SignalSourcesTest, NewRegistry)
{
    TSignalSources& s = SignalSources();
    for (int i = 0; i <= 16; ++i) {
        // Valid indices run from 0 to 16, and only 0, 14 and 15 start enabled.
        EXPECT_EQ(s.GetEnablity(i), i == 0 || i == 14 || i == 15) << i;
        EXPECT_FALSE(s.GetHidden(i));
    }
    EXPECT_THROW(s.GetEnablity(17), ERangeError);
    // The source handlers learnt the disabled sources at the end of the build.
    EXPECT_EQ(FSource->CommonDisableBtns(), 0xFFFFull & ~((1ull << 0) | (1ull << 14) | (1ull << 15)));
}

TEST_F(SignalSourcesTest, ChannelSwitchesFollowTheEnabledFlag)
{
    TSignalSources& s = SignalSources();
    s.SetEnablity(snCh2, true);
    // Enabling a channel whose display is off does not switch the display on. The channel is
    // turned on for acquisition only.
    EXPECT_FALSE(Switch("Ch2:Display"));
    EXPECT_TRUE(Switch("Ch2:AcqOnlyEn"));
    // The display is switched on first so that the disable has both switches to clear.
    dynamic_cast<TOnOffAppleHandler*>(Find("Ch2:Display"))->ChangeValueFromProgram(true);
    s.SetEnablity(snCh2, false);
    EXPECT_FALSE(Switch("Ch2:Display"));
    EXPECT_FALSE(Switch("Ch2:AcqOnlyEn"));
    EXPECT_EQ(FDisabledCalls, std::vector<int>({snCh2}));
    s.SetEnablity(snCh2, true);
    // The display that was on before the disable is not restored; the channel comes back as
    // acquisition only.
    EXPECT_FALSE(Switch("Ch2:Display"));
    EXPECT_TRUE(Switch("Ch2:AcqOnlyEn"));
    // A displayed channel needs nothing more.
    s.SetEnablity(Ch1, true);
    EXPECT_TRUE(Switch("Ch1:Display"));
    EXPECT_FALSE(Switch("Ch1:AcqOnlyEn"));
}

TEST_F(SignalSourcesTest, ChannelCountAndDisabledMask)
{
    TSignalSources& s = SignalSources();
    s.SetEnablity(snCh3, true);
    // Ch1 is enabled from the start, so adding Ch3 makes two channels. The averaging mask carries
    // their indices as bits 0 and 2, 0b0101.
    EXPECT_EQ(TBNumberOfChannels(), 2);
    EXPECT_EQ(TPeakDetectParameters::NChannels(), 2);
    EXPECT_EQ(TSignal_Avg_Events::Channels(), 0b0101);
    const uint64_t mask = FSource->CommonDisableBtns();
    EXPECT_TRUE(mask & (1ull << 1));
    EXPECT_TRUE(mask & (1ull << 3));
    EXPECT_FALSE(mask & (1ull << 0));
    EXPECT_FALSE(mask & (1ull << 2));
    EXPECT_FALSE(mask & (1ull << 16));  // Don't Care is never disabled

    // A one-channel model averages only its one channel.
    SetCurrentModel(tou_ModelB01);
    LoadModelBandwidthTable();
    // The flag of Ch3 is on, but the averaging mask is also limited by the model and keeps only
    // bit 0.
    s.SetEnablity(snCh3, true);
    EXPECT_EQ(TSignal_Avg_Events::Channels(), 0b0001);
}

TEST_F(SignalSourcesTest, DatabaseCommandsAndMenu)
{
    TSignalSources& s = SignalSources();
    // The window is needed because the enabled state also drives the item in its source menu, next
    // to the two database commands.
    TMorda_fr* window = CreateMainWindow();
    s.SetEnablity(snDB, true);
    EXPECT_FALSE(Find("Save:Disk:DBVisible")->Disabled());
    EXPECT_FALSE(Find("Save:Disk:DBClear")->Disabled());
    EXPECT_TRUE(window->MenuSourceItemEnabled(snDB));
    s.SetEnablity(snDB, false);
    EXPECT_TRUE(Find("Save:Disk:DBVisible")->Disabled());
    EXPECT_TRUE(Find("Save:Disk:DBClear")->Disabled());
    EXPECT_FALSE(window->MenuSourceItemEnabled(snDB));
}

TEST_F(SignalSourcesTest, HiddenSourcesReachTheHandlers)
{
    TSignalSources& s = SignalSources();
    s.SetEnablity(snM2, true);
    EXPECT_TRUE(s.SignalVisible(snM2));
    // Hidden and enabled are separate flags. A source is visible when it is enabled and not
    // hidden, so hiding leaves the enabled flag alone and showing it again needs no new enable.
    s.SetHidden(snM2, true);
    EXPECT_FALSE(s.SignalVisible(snM2));
    EXPECT_TRUE(s.GetEnablity(snM2));
    s.SetHidden(snM2, false);
    EXPECT_TRUE(s.SignalVisible(snM2));
}

TEST(SourceItemsTest, ItemListInIndexOrder)
{
    const QString items = GetSourceItemsDelimitedStrings();
    const QStringList list = items.split(QLatin1Char(','));
    // The position in the list is the source index, so an item added or moved would shift the
    // sources after it. The check stops the test here because the lines below index the list
    // directly.
    ASSERT_EQ(list.size(), 17);
    EXPECT_EQ(list[0], QStringLiteral("Ch1"));
    EXPECT_EQ(list[12], QStringLiteral("XY"));
    EXPECT_EQ(list[13], QStringLiteral("Database"));
    EXPECT_EQ(list[15], QStringLiteral("Constant"));
    EXPECT_EQ(list[16], QStringLiteral("\"Don't Care\""));
}

// ---- colours -----------------------------------------------------------------------

TEST(ScreenElementsTest, ElementTable)
{
    InitScrElementColorTable();
    struct {
        int element;
        const char* mnemonic;
        int layer;
        // In the colour word the top byte is the opacity in percent, and below it come blue, green
        // and red, with red lowest. The Database entry 0x3280F0B0 thus has opacity 0x32, or 50
        // percent.
        uint32_t colour;
    } cases[] = {
        {0, "Ch1", 18, 0x0080FFFF}, {3, "Ch4", 21, 0x00C58AFF}, {4, "F1", 22, 0x0000FFFF}, {11, "M4", 29, 0x005E00BB},
        {12, "Database", 30, 0x3280F0B0}, {13, "XY", 18, 0x00B0F000}, {14, "Eye Markers", 12, 0x004F6F00},
        {16, "Mask Template", 31, 0x16FFFFFF}, {17, "Mask Errors", 15, 0x000000FF}, {48, "Overlays", 46, 0x60FF80FF},
        {19, "tse19", 255, 0x000000FF}, {55, "None", 255, 0x00AAAAAA}, {56, "tsf56", 255, 0x000000FF},
        {63, "Screen", 255, 0x00000000}, {32, "tse32", 255, 0}, {54, "Constant", 255, 0x005555FF},
    };
    // The zoom defaults are derived from the base colours, so the element table must be filled
    // before this call.
    InitZoomDefaultColors();
    for (auto& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(ScrElement(c.element).ElementMnemonic, QString::fromUtf8(c.mnemonic));
        EXPECT_EQ(ScrElement(c.element).LayerNumber, c.layer);
        // Element 32 is the zoom copy of element 0. Its colour is calculated and checked
        // separately below, so the 0 in its row is not compared.
        if (c.element != 32) {
            EXPECT_EQ(DefaultScrElementColor(c.element), c.colour);
        }
    }
    // Zoom copies at half intensity, opacity dropped: 0x80 -> 0x40, 0xFF -> 0x80 (127.5 to even).
    EXPECT_EQ(DefaultScrElementColor(32), 0x00408080u);
    // The command name is the mnemonic without its space, which lets it serve as part of a command
    // path.
    EXPECT_EQ(GetScrElementCommandName(14), QStringLiteral("EyeMarkers"));
    EXPECT_EQ(GetScrElementCommandName(16), QStringLiteral("MaskTemplate"));
    EXPECT_THROW(ScrElement(64), ERangeError);
}

TEST(ScreenElementsTest, ElementOfSourceAndZoomElements)
{
    // Sources and elements are numbered differently from 12 on: source 12 is XY and maps to
    // element 13, and source 13 is the database and maps to element 12. The constant, source 15,
    // goes to 54, and both 16 and 17 go to 55.
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 15, 54, 55, 55};
    for (int s = 0; s < 18; ++s) EXPECT_EQ(ScrElementOfSource(s), expected[s]) << s;
    // Only elements 0 to 11 have a zoom copy, found 32 higher: 11 gives 43. Element 12 and zoom
    // element 44 lie just outside that range and must be refused.
    EXPECT_EQ(ZoomElementOfElement(11), 43);
    EXPECT_EQ(BaseElementOfZoomElement(32), 0);
    EXPECT_THROW(ZoomElementOfElement(12), EAssertionFailed);
    EXPECT_THROW(BaseElementOfZoomElement(44), EAssertionFailed);
}

TEST(ScreenElementsTest, OpacityAndColourArithmetic)
{
    struct {
        uint32_t stored, alpha;
    } opacity[] = {{0x00123456, 255}, {0x14123456, 51}, {0x96123456, 255}, {0x64123456, 255}, {0x01000000, 3},
                   {0x32000000, 127}};
    for (auto& c : opacity) EXPECT_EQ(OpacityToAlpha(c.stored), c.alpha) << std::hex << c.stored;

    // Database element: opacity 0x32 = 50 %; 50 * 2.55 lands just below 127.5.
    EXPECT_EQ(GetScrElementColor(12), 0x7F80F0B0u);
    EXPECT_EQ(GetSignalColor(Ch1, false), 0xFF80FFFFu);
    // The opaque form ignores the stored 50 percent and always puts 0xFF in the top byte.
    EXPECT_EQ(GetSignalColorOpaque(snDB, false), 0xFF80F0B0u);

    EXPECT_EQ(ScaleColorForZoom(0x7F030201), 0x00020100u);  // 1.5 -> 2, 1 -> 0 (0.5 to even), 3 / 2 = 1.5 -> 2
    EXPECT_EQ(GetSourceColorBits(5, false, false), (1ull << 5) | (1ull << 63));
    // With both flags set the bit moves to the zoom copy, 5 + 32 = 37, and the screen bit 63 is
    // dropped.
    EXPECT_EQ(GetSourceColorBits(5, true, true), 1ull << 37);
    EXPECT_EQ(GetColorBitOfIndex(2), (1ull << 2) | (1ull << 63));

    EXPECT_EQ(ColorOfColorBits(1ull << 63), DefaultScrElementColor(63) & 0xFFFFFF);
    // With no bit set there is no element to look up, and a fixed colour is returned.
    EXPECT_EQ(ColorOfColorBits(0), 0xFFFFu);
    EXPECT_EQ(ColorOfColorBits((1ull << 12) | (1ull << 40)), 0x80F0B0u);  // lowest bit wins, opacity masked off

    // Both start with values other than the expected ones, so a function that left either of them
    // untouched would be noticed.
    uint32_t txt = 0, bg = 1;
    GetTextAndBgColorOfSignals(snConst, txt, bg);
    EXPECT_EQ(txt, 0x005555FFu);
    EXPECT_EQ(bg, 0u);
}

TEST(ScreenElementsTest, ColourWordAndQRgbSwapRedAndBlue)
{
    // Red in the low byte of the colour word; Qt keeps blue there.
    EXPECT_EQ(ColorWordToQRgb(0xFF0000FFu), qRgba(255, 0, 0, 255));
    // Alpha stays in the top byte; only red and blue change places. Since the swap undoes itself,
    // converting there and back must return the same word.
    EXPECT_EQ(ColorWordToQRgb(0x80FF0000u), qRgba(0, 0, 255, 128));
    EXPECT_EQ(ColorWordToQRgb(0xFF00FF00u), qRgba(0, 255, 0, 255));
    for (uint32_t c : {0x12345678u, 0xFF80FFFFu, 0u}) EXPECT_EQ(QRgbToColorWord(ColorWordToQRgb(c)), c);
}

TEST(ScreenElementsTest, StoredColoursComeFromSettingsOnceReady)
{
    InitScrElementColorTable();
    TRootTreeSpider* root = CreateRootTreeSpider();
    auto addColour = [&](int element, uint32_t value) {
        return root->AddNumericSetting<TIntEditApplHandler>(
                {.Path = QStringLiteral("Displ:TransColor:") + GetScrElementCommandName(element),
                 .Initial = double(int(value)), .Digits = 8, .Min = 0, .Mid = 0, .Max = 0x7FFFFFFF,
                 .CoarseMode = TAStepMode(0), .CoarseStep = 1, .FineMode = TAStepMode(0), .FineStep = 1});
    };
    addColour(2, 0x14010203);
    // Element 34 is the zoom copy of element 2. It starts at 0 so that the derived colour written
    // later can be told from the initial one.
    auto* zoom = addColour(34, 0);
    // Until the program is ready, the default colour is returned even though a setting with
    // another value already exists.
    EXPECT_EQ(GetScrElementStoredColor(2), DefaultScrElementColor(2));
    SetProgramReady(true);
    EXPECT_EQ(GetScrElementStoredColor(2), 0x14010203u);
    // The opacity byte 0x14 is 20 percent, which becomes alpha 51, or 0x33.
    EXPECT_EQ(GetScrElementColor(2), 0x33010203u);
    DeriveZoomColor(2);
    // The parts 1, 2 and 3 are halved with ties going to even: 0.5 gives 0, 1 stays 1 and 1.5
    // gives 2. The opacity byte is dropped.
    EXPECT_EQ(uint32_t(zoom->GetValueForProgram()), 0x00000102u);
    // The ready flag is cleared while the tree still exists, so that no colour is looked up in a
    // destroyed tree.
    SetProgramReady(false);
    DestroyRootTreeSpider();
}

// ---- index helpers ------------------------------------------------------------------

TEST(SignalIndexTest, Helpers)
{
    EXPECT_EQ(FormatChannelName(2), QStringLiteral("Ch3"));
    QString t = QStringLiteral("keep");
    ChannelShortName(4, t);
    EXPECT_EQ(t, QStringLiteral("Ch5"));
    // An index without a channel name leaves the caller's text as it was, so "Ch5" from the call
    // before is still there. FftWindowName behaves the same way below.
    ChannelShortName(5, t);
    EXPECT_EQ(t, QStringLiteral("Ch5"));
    EXPECT_EQ(FunctionNumberOfSignal(snF3), 2);
    EXPECT_THROW(FunctionNumberOfSignal(snM1), EAssertionFailed);
    EXPECT_EQ(SignalOfMemory(MemoZone3), snM3);
    // The lowest set bit decides: 0b10100 has bits 2 and 4, and bit 2 is the third channel.
    EXPECT_EQ(FirstTriggerChannelOfSet(0b10100), trCh3);
    EXPECT_EQ(FirstTriggerChannelOfSet(0), trNone);
    EXPECT_EQ(ChannelOfTriggerSource(trCh4), 3);
    // The external trigger is no channel and falls back to channel 0, as does input 4 two lines
    // further down.
    EXPECT_EQ(ChannelOfTriggerSource(trExt), 0);
    EXPECT_EQ(ChannelIndexOfInput(2), 2);
    EXPECT_EQ(ChannelIndexOfInput(4), 0);
    QString w = QStringLiteral("x");
    FftWindowName(wfBlackHarr, w);
    EXPECT_EQ(w, QStringLiteral("Blackman-Harris"));
    FftWindowName(6, w);
    EXPECT_EQ(w, QStringLiteral("Blackman-Harris"));
}

TEST(SignalIndexTest, RuntimeErrorIsAnExceptionNotACrash)
{
    InstallLayerHooks();
    // The offset of channel 0 must be 0 after the error, and channel 1 serves as the control that
    // keeps its value.
    SetChannelOffset(0, 0.3);
    SetChannelOffset(1, 0.25);
    EXPECT_THROW(GenerateRuntimeError(), EDivByZero);
    EXPECT_EQ(GetChannelOffset(0), 0.0);
    EXPECT_EQ(GetChannelOffset(1), 0.25);
    try {
        // If nothing were thrown here, the message check would be skipped without notice; the
        // EXPECT_THROW above covers that case.
        GenerateRuntimeError();
    } catch (const EKestraError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Division by zero"));
    }
    // Channel offsets outlive the test, and only channel 1 still differs from 0.
    SetChannelOffset(1, 0);
}

} // namespace
