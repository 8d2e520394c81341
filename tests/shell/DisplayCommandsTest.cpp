// The display commands on the running program: answers, locked traces,
// formats reaching the screens, colours, and a round trip through a setup file.
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "display/DisplayCommands.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/ZoomZones.h"
#include "framework/PageControl.h"
#include "framework/AutomationObject.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "waveforms/TreeLookup.h"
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
        QDeadlineTimer deadline(30000);
        while (!UnitRunning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(UnitRunning());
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

    // Colours: opacity in percent, the transparency control shows its complement.
    Ask(QStringLiteral(":Displ:TransColor:Screen 2105376"));  // $202020
    EXPECT_EQ(crt->ContainerColor(), 0x202020u);
    // The colour page's element choice is a control of the page, not a remote command.
    FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("SHADOW:ColorItem"))->SwitchValueFromSwitcher(15);
    Ask(QStringLiteral(":Displ:TransColor:Histogram 838861055"));  // $320000FF
    EXPECT_EQ(FindTreeHandlerOf<TIntEditApplHandler>(QStringLiteral("SHADOW:Transpar"))->GetValueForProgram(), 50);
    Ask(QStringLiteral(":Displ:GradeClr1 255"));
    EXPECT_EQ(crt->ColorGradeZoneColor(5), 255u);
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
