// Zoom zones and the painting of derived waveforms on the running demo
// program: zone commands, the screens they ask for, the frames on the main
// screen, and F1 and a memory drawn on the main and the zoom screens.
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QFile>

#include "acquisition/AcquisitionServices.h"
#include "display/HintWindow.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/ZoomZones.h"
#include "framework/AutomationObject.h"
#include "framework/EditHandlers.h"
#include "framework/Hints.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "framework/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"

namespace {

class ZoomAndPaintingTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        WaitAcquisitions(2);
    }
    double Value(const QString& path) { return FindHandlerAt<TDoubleEditApplHandler>(path)->GetValueForProgram(); }
    // Pixels a layer shows.
    static int LitCells(const TScreenLayer* l)
    {
        int n = 0;
        for (uint32_t c : l->GetExistPoints()) n += c != 0;
        return n;
    }
};

TEST_F(ZoomAndPaintingTest, ZoneCommandsSpreadZonesOverZoomScreens)
{
    TScopeCRT* crt = ScopeCRT();
    ASSERT_NE(crt, nullptr);
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Zooms:DelAllZones"))->Disabled());

    // A zone added by the command gets the defaults and a zoom screen under the main screen.
    Ask(QStringLiteral(":Displ:Format 2YT"));
    Ask(QStringLiteral(":Zooms:AddZone"));
    EXPECT_EQ(GetZoomZoneCount(), 1);
    EXPECT_EQ(Value(QStringLiteral("Zoom1:HorFactor")), 5);
    EXPECT_EQ(Value(QStringLiteral("Zoom1:HorPosition")), 10);
    EXPECT_EQ(crt->FactScreenFormat(), sfz0_5YT1Z);
    EXPECT_EQ(Ask(QStringLiteral(":Displ:Format?")), QStringLiteral("YT"));
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Displ:Format"))->Disabled());
    EXPECT_EQ(crt->Screen(2)->objectName(), QStringLiteral("ZoomScreen1"));

    // Four zones: 1 and 2 share the first zoom screen, 3 and 4 the second.
    Ask(QStringLiteral(":Zooms:AddZone;:Zooms:AddZone;:Zooms:AddZone"));
    Ask(QStringLiteral(":Zooms:AddZone"));  // a fifth changes nothing
    EXPECT_EQ(GetZoomZoneCount(), 4);
    EXPECT_EQ(crt->FactScreenFormat(), sfz0_5YT2Z);
    EXPECT_EQ(crt->GetScrForZoom(2), 2);
    EXPECT_EQ(crt->GetScrForZoom(3), 3);
    EXPECT_TRUE(IsSecondZoneOfZoomScreen(4));
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Zooms:Display"))->Disabled());

    // Deleting zone 2 moves zones 3 and 4 down with all their settings.
    Ask(QStringLiteral(":F1:On ON;:Zoom3:HorFactor 20;:Zoom3:F2:VertPosition 1.5;:Zoom4:Source F1"));
    Ask(QStringLiteral(":Zoom2:DelZone"));
    EXPECT_EQ(GetZoomZoneCount(), 3);
    EXPECT_EQ(Value(QStringLiteral("Zoom2:HorFactor")), 20);
    EXPECT_EQ(Value(QStringLiteral("Zoom2:F2:VertPosition")), 1.5);
    EXPECT_EQ(Ask(QStringLiteral(":Zoom3:Source?")), QStringLiteral("F1"));
    EXPECT_EQ(FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("Shadow:ZoomsLeft:ActiveZoom"))->GetValueForProgram(), 1);
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Zoom4:HorFactor"))->Disabled());

    // Steps and limits follow the factors.
    Ask(QStringLiteral(":Zoom1:Ch1:VertFactor 0.5"));
    auto* vp = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("Zoom1:Ch1:VertPosition"));
    EXPECT_EQ(vp->Max(), 16);
    EXPECT_EQ(vp->CoarseStep(), 1);
    Ask(QStringLiteral(":Zoom1:HorFactor 2000"));
    auto* hp = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("Zoom1:HorPosition"));
    EXPECT_DOUBLE_EQ(hp->CoarseStep(), 0.05);
    EXPECT_DOUBLE_EQ(hp->FineStep(), 0.005);

    // Deleting every zone gives the user's format back.
    Ask(QStringLiteral(":Zooms:DelAllZones"));
    EXPECT_EQ(GetZoomZoneCount(), 0);
    EXPECT_EQ(crt->FactScreenFormat(), sfYT);
    EXPECT_FALSE(FindHandlerAt(QStringLiteral("Displ:Format"))->Disabled());

    // Two zones shown separately take a zoom screen each.
    Ask(QStringLiteral(":Zooms:AddZone;:Zooms:AddZone;:Zooms:Display Separate"));
    EXPECT_EQ(GetZoomScreenCount(), 2);
    EXPECT_EQ(crt->GetScrForZoom(2), 3);
    EXPECT_FALSE(IsSecondZoneOfZoomScreen(2));
}

TEST_F(ZoomAndPaintingTest, FunctionMemoryAndZoneTracesAreDrawnAndFramed)
{
    Ask(QStringLiteral(":F1:Source1 Ch1;:F1:Category Arithm;ArithmOp Multiply;Source2 Constant;Const 0.5;:F1:On ON"));
    Ask(QStringLiteral(":Save:Memo:Source Ch1;:Save:M1:Save"));
    // A rectangle of the left half of the main screen, centred vertically, becomes zone 1.
    SetZoomZoneFromScreenRect(1, 0x1u | 0x10u, 0.5, 0.25, 0.5, 0.0);
    EXPECT_EQ(Value(QStringLiteral("Zoom1:HorFactor")), 2);
    EXPECT_EQ(Value(QStringLiteral("Zoom1:HorPosition")), 25);
    EXPECT_EQ(Value(QStringLiteral("Zoom1:Ch1:VertFactor")), 2);
    EXPECT_EQ(Value(QStringLiteral("Zoom1:Ch1:VertPosition")), 0);
    WaitAcquisitions(3);

    TScopeCRT* crt = ScopeCRT();
    for (int s : {0, 4, 8}) {
        TTotalSignalLayer* main = crt->GetLayerOfSignal(s);
        ASSERT_NE(main, nullptr) << s;
        EXPECT_EQ(main->GetSignalScreen(), crt->Screen(1)) << s;
        EXPECT_GT(LitCells(main), 100) << s;
        TTotalSignalLayer* zone = crt->GetZoomLayerOfSignal(s, 1);
        ASSERT_NE(zone, nullptr) << s;
        EXPECT_EQ(zone->GetSignalScreen(), crt->Screen(2)) << s;
        EXPECT_GT(LitCells(zone), 100) << s;
    }
    // The zone's frame spans the left half of the main screen.
    TZoomFrameLayer* frame = crt->ZoomFrameLayer(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSignalScreen(), crt->Screen(1));
    EXPECT_EQ(frame->FrameLeft(), 1);
    EXPECT_NEAR(frame->FrameRight(), frame->XLast() / 2, 1);

    // The whole rectangle undoes at once: the zone goes again.
    Ask(QStringLiteral(":*Undo"));
    EXPECT_EQ(GetZoomZoneCount(), 0);
}

// Saving and loading waveforms replace their message in place: one hint for
// all of them, not stacked, so a newer hint of any other kind replaces it.
TEST_F(ZoomAndPaintingTest, SaveAndLoadMessagesShareOneHintThatIsNotStacked)
{
    const QString base = FDir.File(QStringLiteral("wave"));
    Ask(QStringLiteral(":Save:Disk:FileFormat Binary;:Save:Disk:NameMode Manual;:Save:Disk:Source Ch1;"
                       ":Save:Disk:FileName ") + base + QStringLiteral("a;:Save:Disk:ExecSave"));
    WaitAcquisitions(1);
    ASSERT_FALSE(THintStack::Hints().empty());
    const THintEntry first = THintStack::Hints().back();
    EXPECT_TRUE(first.Text.contains(base + QStringLiteral("a"))) << first.Text.toStdString();
    EXPECT_FALSE(first.Stacked);
    EXPECT_EQ(first.TimeMs, 3000);
    const size_t count = THintStack::Hints().size();

    Ask(QStringLiteral(":Save:Disk:FileName ") + base + QStringLiteral("a;:Save:M3:LoadFromDsk"));
    WaitAcquisitions(1);
    ASSERT_EQ(THintStack::Hints().size(), count);
    const THintEntry& second = THintStack::Hints().back();
    EXPECT_EQ(second.Key, first.Key);
    EXPECT_TRUE(second.Text.startsWith(QStringLiteral("M3"))) << second.Text.toStdString();

    // Any newer hint takes its place.
    THintStack::AddHint(QStringLiteral("newer"), 0, htInfo, true);
    for (const THintEntry& h : THintStack::Hints()) EXPECT_NE(h.Key, first.Key);
}

TEST_F(ZoomAndPaintingTest, AWaveformFileThatFailsToLoadIsNamedInAnErrorHint)
{
    const QString base = FDir.File(QStringLiteral("damaged"));
    QFile f(base + QStringLiteral(".wfm"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a waveform");
    f.close();
    // The remote client's command fails with the text; no box waits for a user.
    QString respond, error;
    EXPECT_FALSE(TCOMRC::Execute(QStringLiteral(":Save:Disk:NameMode Manual;:Save:Disk:FileFormat Binary;"
                                                ":Save:Disk:FileName ") +
                                     base + QStringLiteral(";:Save:M2:LoadFromDsk"),
                                 respond, error));
    EXPECT_EQ(error, QStringLiteral("File \"%1.wfm\" damaged!").arg(base));
    WaitAcquisitions(1);
    ASSERT_FALSE(THintStack::Hints().empty());
    const THintEntry& top = THintStack::Hints().back();
    EXPECT_EQ(top.Type, htError);
    EXPECT_EQ(top.Text, error);
    TMyHintWindow* strip = ShownHintWindow();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(Messages().isEmpty());
}

} // namespace

namespace {

TEST_F(ZoomAndPaintingTest, AHiddenChannelIsNeverDrawnAndTheDatabaseShowsAgain)
{
    // Acquired but not shown: no trace layer at any moment of the runs.
    Ask(QStringLiteral(":Ch2:Display OFF;:Ch2:AcqOnlyEn ON"));
    WaitAcquisitions(1);
    const int64_t start = AcquisitionCount();
    int seen = 0;
    ASSERT_TRUE(WaitFor([&] {
        seen += ScopeCRT()->GetLayerOfSignal(1) != nullptr;
        return AcquisitionCount() >= start + 4;
    })) << "four acquisitions";
    EXPECT_EQ(seen, 0);
    EXPECT_NE(ScopeCRT()->GetLayerOfSignal(0), nullptr);

    // The database collects three waveforms of Ch1 and is then shown; hidden and
    // shown again, it is drawn each time it is shown.
    const QString base = FDir.File(QStringLiteral("collect"));
    Ask(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:Source Ch1;:Save:Disk:NameMode Manual;:Save:Disk:RunUntil 3;"
                       ":Save:Disk:FileName ") +
        base + QStringLiteral(";:Save:Disk:ExecSave"));
    ASSERT_TRUE(WaitFor([] { return GetDataBaseObj().DB_Open() && !GetDataBaseObj().Collecting(); }))
        << "the end of the collection";
    EXPECT_EQ(Ask(QStringLiteral(":Save:Disk:DBVisible?")), QStringLiteral("ON"));
    for (int round = 0; round < 2; ++round) {
        if (round > 0) Ask(QStringLiteral(":Save:Disk:DBVisible ON"));
        WaitAcquisitions(1);
        const TTotalSignalLayer* db = ScopeCRT()->GetLayerOfSignal(snDB);
        ASSERT_NE(db, nullptr) << round;
        // The grade picture colours the pixels it counted.
        int coloured = 0;
        const int h = db->YLast() + 1;
        for (int x = 1; x < db->XLast(); ++x)
            for (int y = 0; y < h; ++y) coloured += db->GetColorOfPoint(x * h + y, x, y) != 0;
        EXPECT_GT(coloured, 100) << round;
        Ask(QStringLiteral(":Save:Disk:DBVisible OFF"));
        EXPECT_EQ(ScopeCRT()->GetLayerOfSignal(snDB), nullptr) << round;
    }

    // Switched from grey scale to colour grade, the database picture is drawn
    // again: what the screen shows is what composing it afresh gives.
    // Stopped, with no trace but the database's on its screen.
    Ask(QStringLiteral(":Save:Disk:DBVisible ON;:Ch1:AcqOnlyEn ON;:Ch1:Display OFF"));
    WaitAcquisitions(1);
    Ask(QStringLiteral(":*RunControl Stop"));
    ASSERT_TRUE(WaitFor([] { return GetRunControl() == 0 && !AcquisitionRunning(); })) << "the stop";
    ASSERT_TRUE(WaitRefreshPasses(3)) << "refresh passes of the stopped program";
    ASSERT_NE(ScopeCRT()->GetLayerOfSignal(snDB), nullptr);
    Ask(QStringLiteral(":Displ:DB:Persistence IColorGrad"));
    ASSERT_TRUE(WaitRefreshPasses(5)) << "refresh passes after the change";
    const TTotalSignalLayer* db = ScopeCRT()->GetLayerOfSignal(snDB);
    ASSERT_NE(db, nullptr);
    TSignalScreen* screen = db->GetSignalScreen();
    ASSERT_NE(screen, nullptr);
    const QImage shown = screen->BMP().Image().copy();
    screen->RecomposeScreen();
    EXPECT_TRUE(shown == screen->BMP().Image()) << "the picture kept colours of the grey scale";
}

} // namespace
