// The display commands on the running program: answers, locked traces,
// formats reaching the screens, colours, and a round trip through a setup file.
#include "ShellFixture.h"

#include <QCoreApplication>

#include "acquisition/AcquisitionServices.h"
#include "display/DisplayCommands.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"
#include "display/ZoomZones.h"
#include "framework/PageControl.h"
#include "framework/AutomationObject.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "framework/DataFolders.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

class DisplayCommandsTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        // The post-show start runs from the event loop.
        ASSERT_TRUE(WaitFor([] { return UnitRunning(); })) << "the instrument start";
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }
    QString Ask(const QString& cmd)
    {
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(QStringLiteral(":Header OFF;") + cmd, respond, error)) << error.toStdString();
        return respond;
    }
};

TEST_F(DisplayCommandsTest, LockedTracesFormatsAndColoursReachTheScreens)
{
    // Locked traces: every trace but the memories and the database follows.
    Ask(QStringLiteral(":Displ:Ch2:Persistence InfGrayScal"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:F3:Persistence?")), QStringLiteral("INFGRAYSCAL"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:M1:Persistence?")), QStringLiteral("SIMPLE"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:DB:Persistence?")), QStringLiteral("INFGRAYSCAL"));
    EXPECT_EQ(GetInkKindOfSignal(0), tikGradient);
    Ask(QStringLiteral(":Displ:M1:Persistence VarPersist"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:M1:Persistence?")), QStringLiteral("SIMPLE"));
    // The database offers only the two infinite grade modes.
    QString respond, error;
    TCOMRC::Execute(QStringLiteral(":Displ:DB:Persistence Simple"), respond, error);
    EXPECT_EQ(Ask(QStringLiteral(":Displ:DB:Persistence?")), QStringLiteral("INFGRAYSCAL"));

    // Back to locked traces, a memory or the database chosen per trace gives
    // way to Ch1 as the lead; XY keeps the lead and its style spreads. (The
    // choice offers only sources with data: XY in an XY format, F3 on, M2
    // stored.)
    Ask(QStringLiteral(":Displ:Format CombYTXY;:F3:On ON;:Save:Memo:Source Ch1;:Save:M2:Save"));
    ASSERT_TRUE(WaitFor([] { return SignalSources().GetEnablity(snM2); })) << "M2 stored";
    const struct {
        const char* chosen;
        const char* lead;
    } leads[] = {{"M2", "CH1"}, {"DB", "CH1"}, {"XY", "XY"}, {"F3", "F3"}};
    for (const auto& l : leads) {
        Ask(QStringLiteral(":Displ:TraceMode PerTrace;:Displ:TraceSel ") + QLatin1String(l.chosen) +
            QStringLiteral(";:Displ:TraceMode AllLocked"));
        EXPECT_EQ(Ask(QStringLiteral(":Displ:TraceSel?")).toUpper(), QLatin1String(l.lead)) << l.chosen;
    }
    Ask(QStringLiteral(":Displ:TraceMode PerTrace;:Displ:XY:Persistence VarPersist;:Displ:TraceSel XY;"
                       ":Displ:TraceMode AllLocked"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:Ch1:Persistence?")), QStringLiteral("VARPERSIST"));

    // Formats rebuild the screens.
    Ask(QStringLiteral(":Displ:Format 4YT"));
    TScopeCRT* crt = ScopeCRT();
    ASSERT_NE(crt, nullptr);
    EXPECT_EQ(crt->NumberOfSignalScreens(), 4);
    Ask(QStringLiteral(":Displ:Screen4:Ch2 3"));
    EXPECT_EQ(crt->GetScreenDest(1), 3);
    Ask(QStringLiteral(":Displ:Format CombYTXY"));
    EXPECT_EQ(crt->IndexOfXYScreen(), 2);
    Ask(QStringLiteral(":Displ:Gratic Axis"));
    EXPECT_EQ(crt->GraticuleLayer(1)->Gratic(), tgAxis);

    // "Set On Top" brings the chosen element's layer rank to the front; the
    // screen colour has no layer and leaves the front rank as it was.
    auto* colorItem = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("SHADOW:ColorItem"));
    auto* setOnTop = FindHandlerAt<TSideCommandAppleHandler>(QStringLiteral("SHADOW:SetOnTop"));
    ASSERT_TRUE(colorItem && setOnTop);
    colorItem->SwitchValueFromSwitcher(1);  // Ch2
    setOnTop->CommandBtnPressedFromSwither();
    EXPECT_EQ(crt->Screen(1)->ExtraLayer(), 19);
    colorItem->SwitchValueFromSwitcher(63);  // Screen
    setOnTop->CommandBtnPressedFromSwither();
    EXPECT_EQ(crt->Screen(1)->ExtraLayer(), 19);

    // Colours: opacity in percent, the transparency control shows its complement.
    Ask(QStringLiteral(":Displ:TransColor:Screen 2105376"));  // $202020
    EXPECT_EQ(crt->ContainerColor(), 0x202020u);
    // The colour page's element choice is a control of the page, not a remote command.
    FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("SHADOW:ColorItem"))->SwitchValueFromSwitcher(15);
    Ask(QStringLiteral(":Displ:TransColor:Histogram 838861055"));  // $320000FF
    EXPECT_EQ(FindHandlerAt<TIntEditApplHandler>(QStringLiteral("SHADOW:Transpar"))->GetValueForProgram(), 50);
    Ask(QStringLiteral(":Displ:GradeClr1 255"));
    EXPECT_EQ(crt->ColorGradeZoneColor(5), 255u);

    // A shown histogram takes its new colour at once; an element without a
    // layer of its own changes no layer.
    Ask(QStringLiteral(":Displ:Format YT;:Hist:Axis Vert"));
    ASSERT_TRUE(WaitFor([crt] { return crt->GetHistLayer() != nullptr; })) << "the histogram's layer";
    Ask(QStringLiteral(":Displ:TransColor:Histogram 1677786880"));  // $6400FF00: green, opacity 100 %
    EXPECT_EQ(crt->GetHistLayer()->ColorAndOpacity(), 0xFF00FF00u);
    Ask(QStringLiteral(":Displ:TransColor:tse20 16711935"));
    EXPECT_EQ(crt->GetHistLayer()->ColorAndOpacity(), 0xFF00FF00u);
}

TEST_F(DisplayCommandsTest, SettingsRoundTripThroughASetupFile)
{
    const QString file = FDir.File(QStringLiteral("disp"));
    Ask(QStringLiteral(":Displ:TraceMode PerTrace;:Displ:Ch1:Style Vectors;:Displ:Ch1:PersistTime 7;"
                       ":Displ:Format 2YT;:Displ:Gratic Frame;:Displ:TransColor:Ch1 255"));
    Ask(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
    Ask(QStringLiteral(":Displ:Ch1:Style Dots;:Displ:Format YT;:Displ:Gratic Full;:Displ:TransColor:Ch1 0"));
    Ask(QStringLiteral(":Save:Setup:Recall"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:Ch1:Style?")), QStringLiteral("VECTORS"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:Format?")), QStringLiteral("2YT"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:Gratic?")), QStringLiteral("FRAME"));
    EXPECT_EQ(Ask(QStringLiteral(":Displ:TransColor:Ch1?")).toInt(), 255);
    EXPECT_EQ(ScopeCRT()->NumberOfSignalScreens(), 2);
    EXPECT_EQ(GetPlotterKindOfSignal(0), tpkVector);
}

// The display block of the setup as the program writes it: one line per setting.
QStringList DisplaySetupLines()
{
    QStringList all, display;
    RootTreeSpider->FillSetupStringList(all);
    for (const QString& line : all)
        if (line.startsWith(QLatin1String("Displ:"), Qt::CaseInsensitive) ||
            line.startsWith(QLatin1String(":Displ:"), Qt::CaseInsensitive))
            display.append(line);
    return display;
}

TEST_F(DisplayCommandsTest, EveryDisplaySettingAnswersAndRoundTripsThroughASetupFile)
{
    const QStringList defaults = DisplaySetupLines();
    ASSERT_GT(defaults.size(), 14 * 4 + 64) << "traces' four settings and the colour table at least";
    for (const QString& line : defaults) {
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(path + QLatin1Char('?'), respond, error)) << path.toStdString() << ": " << error.toStdString();
        EXPECT_FALSE(respond.trimmed().isEmpty()) << path.toStdString();
    }

    // One change of each kind: selectors, edits, switches, source choices, colours.
    Ask(QStringLiteral(":Displ:TraceMode PerTrace;:Displ:Ch2:Persistence VColorGrad;:Displ:F1:Style Vectors;"
                       ":Displ:M2:PersistTime 12.5;:Displ:XY:RefreshTime 40;:Displ:TwoColumns ON;:Displ:Format 4YT;"
                       ":Displ:Screen4:F2 3;:Displ:Screen2:M1 2;:Displ:XAxis Ch2;:Displ:Gratic Axis;"
                       ":Displ:Dot3x3 ON;:Displ:GradeClr3 4660;:Displ:TransColor:Graticule 1193046;"
                       ":Displ:TransColor:F4 855638271"));
    const QStringList changed = DisplaySetupLines();
    int differing = 0;
    for (int i = 0; i < std::min(changed.size(), defaults.size()); ++i) differing += changed[i] != defaults[i];
    EXPECT_GE(differing, 15);
    const QString file = FDir.File(QStringLiteral("every.set"));
    ASSERT_TRUE(SaveSetupFile(file, false));

    // Back to the defaults, then the file brings every line back as it was.
    RootTreeSpider->ExecuteSetupsStringList(defaults);
    ASSERT_EQ(DisplaySetupLines(), defaults);
    ASSERT_TRUE(LoadSetupFile(file, false));
    const QStringList loaded = DisplaySetupLines();
    ASSERT_EQ(loaded.size(), changed.size());
    for (int i = 0; i < loaded.size(); ++i) EXPECT_EQ(loaded[i], changed[i]);
    EXPECT_EQ(ScopeCRT()->NumberOfSignalScreens(), 4);
    EXPECT_EQ(ScopeCRT()->GetScreenDest(5), 3);
}

TEST_F(DisplayCommandsTest, ZonesMarkersAndLabelsRoundTripThroughASetupFile)
{
    const QString file = FDir.File(QStringLiteral("zones"));
    Ask(QStringLiteral(":Zooms:AddZone;:Zooms:AddZone;:Zoom2:HorFactor 20;:Zoom2:Ch1:VertPosition 1.5"));
    Ask(QStringLiteral(":Mark:Type MY;:Mark:M2:YPos 0.6;:Label:Ch1:Text Clock;:Label:Ch1:View ON"));
    Ask(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
    Ask(QStringLiteral(":Zooms:DelAllZones;:Mark:Type Off;:Label:Ch1:Text Other"));
    Ask(QStringLiteral(":Save:Setup:Recall"));
    // The zone count comes first, so the zones come back with the values stored after it.
    EXPECT_EQ(GetZoomZoneCount(), 2);
    EXPECT_EQ(Ask(QStringLiteral(":Zoom2:HorFactor?")).toDouble(), 20);
    EXPECT_EQ(Ask(QStringLiteral(":Zoom2:Ch1:VertPosition?")), QStringLiteral("1.5 div"));
    EXPECT_EQ(ScopeCRT()->FactScreenFormat(), sfz0_5YT1Z);
    EXPECT_EQ(Ask(QStringLiteral(":Mark:Type?")), QStringLiteral("MY"));
    EXPECT_NE(GetMeasAreaPage(mrtMarker), nullptr);
    EXPECT_EQ(Ask(QStringLiteral(":Label:Ch1:Text?")), QStringLiteral("Clock"));
}

} // namespace

namespace {

// "Large Dots": a trace with at least three columns per sample draws each
// sample as a 3x3 dot; without it, as a single pixel. Every way to switch it
// (here the remote command) makes the traces anew with the setting.
TEST_F(DisplayCommandsTest, LargeDotsDrawFewSamplesAsThreeByThreeDots)
{
    Ask(QStringLiteral(":Displ:Ch1:Persistence Simple;:Displ:Ch1:Style Dots;:INSTR:TimeBase:SampleModeSet RealTime;"
                       ":INSTR:TimeBase:RecLen 100"));
    const int length = Ask(QStringLiteral(":INSTR:TimeBase:RecLen?")).section(QLatin1Char(' '), 0, 0).toInt();
    const auto waitAcquisitions = [](int n) {
        const int64_t start = AcquisitionCount();
        ASSERT_TRUE(WaitFor([start, n] { return AcquisitionCount() >= start + n; })) << n << " acquisitions";
    };
    // Samples on the screen and, for each one well inside, whether its whole
    // 3x3 neighbourhood is lit.
    const auto dots = [](int& samples, int& whole) {
        samples = whole = 0;
        const TTotalSignalLayer* l = ScopeCRT()->GetLayerOfSignal(0);
        if (!l) return false;
        const auto& cells = l->GetExistPoints();
        const int h = l->YLast() + 1;
        for (int i = 0; i < l->SignalLength(); ++i) {
            int x = 0, y = 0;
            l->GetScreenCoordinatesOfSignalPoint(i, x, y);
            if (x < 2 || x > l->XLast() - 2 || y < 2 || y > l->YLast() - 2) continue;
            ++samples;
            bool all = true;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) all = all && cells[size_t((x + dx) * h + y + dy)] != 0;
            whole += all;
        }
        return true;
    };
    waitAcquisitions(2);
    const TTotalSignalLayer* before = ScopeCRT()->GetLayerOfSignal(0);
    ASSERT_NE(before, nullptr);
    ASSERT_LE(length * 3, before->XLast()) << "three columns per sample";
    int samples = 0, whole = 0;
    ASSERT_TRUE(dots(samples, whole));
    ASSERT_GT(samples, length / 2);
    EXPECT_LT(whole, samples / 4) << "single pixels";

    Ask(QStringLiteral(":Displ:Dot3x3 ON"));
    waitAcquisitions(2);
    ASSERT_TRUE(dots(samples, whole));
    ASSERT_GT(samples, length / 2);
    EXPECT_EQ(whole, samples) << "every sample a 3x3 dot";
    EXPECT_TRUE(ScopeCRT()->GetLayerOfSignal(0)->PaintedPoint3x3());

    // A record with fewer than three columns per sample stays in single pixels.
    Ask(QStringLiteral(":INSTR:TimeBase:RecLen 1000"));
    waitAcquisitions(2);
    ASSERT_NE(ScopeCRT()->GetLayerOfSignal(0), nullptr);
    EXPECT_FALSE(ScopeCRT()->GetLayerOfSignal(0)->PaintedPoint3x3());
}

} // namespace
