// The markers on the running demo program: the readout page and the remote
// answers, paired motion and drags (also from a zoom screen), positions held
// on the screen, and the marker lines that follow the page in view.
#include "WindowFixture.h"

#include <QCoreApplication>

#include "acquisition/AcquisitionServices.h"
#include "display/MarkerLayers.h"
#include "display/Markers.h"
#include "display/ScreenContainer.h"
#include "framework/AutomationObject.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/PageControl.h"
#include "framework/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "framework/TreeLookup.h"

namespace {

class MarkersTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        WaitAcquisitions(2);
    }
    void Drag(int n, double x)
    {
        MarkerDragHooks().MarkerX(n, x);
    }
};

TEST_F(MarkersTest, ReadoutPageAndRemoteAnswersFollowTheType)
{
    EXPECT_EQ(Ask(QStringLiteral(":Mark:Result?")), QStringLiteral("Markers OFF"));
    // Markers on end a running TDR measurement: one analysis of that kind at a time.
    Ask(QStringLiteral(":TDR:Measure ON"));
    ASSERT_EQ(Ask(QStringLiteral(":TDR:Measure?")), QStringLiteral("ON"));
    Ask(QStringLiteral(":Mark:Type XY"));
    EXPECT_EQ(Ask(QStringLiteral(":TDR:Measure?")), QStringLiteral("OFF"));
    WaitAcquisitions(1);
    TBottomPage* page = GetMeasAreaPage(mrtMarker);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(IsMeasAreaPageMarkerVisible(mrtMarker));
    EXPECT_EQ(page->GetCellValue(1, 0), QStringLiteral("XM1 ="));
    EXPECT_EQ(page->GetCellValue(2, 6), QStringLiteral("dYM / dXM ="));
    EXPECT_FALSE(page->LineExists(3));  // no reference row while reference mode is off

    // M1 at 25 %, M2 at 75 % of a 100 ns screen: 50 ns apart.
    EXPECT_TRUE(Ask(QStringLiteral(":Mark:Result? m2 ")).startsWith(QStringLiteral("XM2 = 25 ns; YM2 = ")));
    EXPECT_TRUE(Ask(QStringLiteral(":Mark:Result? DM")).startsWith(QStringLiteral("dXM = 50 ns; 1/dXM = 20 MHz; dYM = ")));
    EXPECT_EQ(Ask(QStringLiteral(":Mark:Result? REF")), QStringLiteral("Reference OFF"));
    EXPECT_EQ(Ask(QStringLiteral(":Mark:Result? XX")), QStringLiteral("Argument Error"));
    EXPECT_TRUE(Ask(QStringLiteral(":Mark:M1:YVal?")).endsWith(QStringLiteral("V")));

    // The reference: the present difference is 100 %.
    Ask(QStringLiteral(":Mark:Refer ON;:Mark:SetRef"));
    WaitAcquisitions(1);
    EXPECT_TRUE(page->LineExists(3));
    EXPECT_EQ(Ask(QStringLiteral(":Mark:Result? REF")).left(22), QStringLiteral("dXM = 100 %; dXM = 360"));

    // Equal positions leave the reciprocal undefined.
    Ask(QStringLiteral(":Mark:M2:XPos -25ns"));
    WaitAcquisitions(1);
    EXPECT_TRUE(Ask(QStringLiteral(":Mark:Result? DM")).contains(QStringLiteral("1/dXM = Undefined")));

    // A position off the screen is held at its edge.
    Ask(QStringLiteral(":Mark:M1:XPos 1"));
    EXPECT_EQ(FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("Mark:M1:XPos"))->GetValueForProgram(), 1);

    Ask(QStringLiteral(":Mark:Type Off"));
    EXPECT_EQ(GetMeasAreaPage(mrtMarker), nullptr);
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Mark:M1:Source"))->Disabled());
}

TEST_F(MarkersTest, PairedMotionDragsAndLinesOnTheScreen)
{
    Ask(QStringLiteral(":Mark:Type MX"));
    WaitAcquisitions(1);
    TScopeCRT* crt = ScopeCRT();
    auto* line1 = dynamic_cast<T_X_MarkerLayer*>(crt->MarkerSlot(1));
    ASSERT_NE(line1, nullptr);
    EXPECT_EQ(line1->GetSignalScreen(), crt->Screen(1));
    EXPECT_NEAR(line1->Left(), line1->XLast() / 4, 2);

    // Paired: a drag of M1 moves M2 by the stored offset; M2 alone stores a new offset.
    auto* x2 = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("Mark:M2:XPos"));
    Drag(2, 0.45);  // offset 0.2
    Ask(QStringLiteral(":Mark:Motion Paired"));
    Drag(1, 0.3);
    EXPECT_DOUBLE_EQ(x2->GetValueForProgram(), 0.5);
    Drag(2, 0.9);
    EXPECT_DOUBLE_EQ(FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("Mark:M1:XPos"))->GetValueForProgram(), 0.3);
    WaitAcquisitions(1);
    EXPECT_NEAR(line1->Left(), int(line1->XLast() * 0.3), 2);

    // From a zone with factor 2 whose window starts at 3 divisions, the middle
    // of the zoom screen is 0.3 + 0.5 / 2 of the main screen.
    Ask(QStringLiteral(":Zooms:AddZone;:Zoom1:HorFactor 2;:Zoom1:HorPosition 55"));
    EXPECT_DOUBLE_EQ(MarkerDragHooks().ZoneXToMain(1, 0.5), 0.55);

    // Another page in view takes the lines away after the next acquisition.
    ResultAreaPageControl()->SetActivePage(mrtScales);
    OpenMeasAreaPage(mrtScales);
    ResultAreaPageControl()->SetActivePage(mrtScales);
    WaitAcquisitions(1);
    EXPECT_EQ(crt->MarkerSlot(1), nullptr);
    ResultAreaPageControl()->SetActivePage(mrtMarker);
    WaitAcquisitions(1);
    EXPECT_NE(crt->MarkerSlot(1), nullptr);
}

} // namespace

namespace {

int IntSetting(const char* path) { return FindHandlerAt<TIntEditApplHandler>(QLatin1String(path))->GetValueForProgram(); }
int ItemSetting(const char* path) { return FindHandlerAt<TRadioSwApplHandler>(QLatin1String(path))->GetValueForProgram(); }

TEST_F(MarkersTest, DraggedMeasurementLinesChangeTheirSettings)
{
    TScopeCRT* crt = ScopeCRT();
    T_Meas_ParamLayer* gate = crt->GetMeasParamsLayer(0);
    ASSERT_NE(gate, nullptr);
    gate->PaintMeas_Params(400, 900, 3600, 100, 700, 500, 300);
    const int x = gate->X4000_To_ScrAbscissa(2000);
    // The top level: the method becomes Marker and the level follows the mouse.
    gate->SetMouseDownPos(x, gate->Y_To_ScrOrdinata(900));
    ASSERT_EQ(gate->NearlyMeasLine(), nlTop);
    gate->MouseMovedNonSignalLayer(x, gate->Y_To_ScrOrdinata(800));
    EXPECT_EQ(ItemSetting("Meas:Ch1:Method"), 2);
    EXPECT_NEAR(IntSetting("Meas:Ch1:Top"), 800, 4);
    // The base level likewise. With both levels dragged the whole-record
    // levels are the dragged ones, whatever an earlier measurement of Ch1 had
    // counted (a custom threshold in percent is placed between those).
    gate->SetMouseDownPos(x, gate->Y_To_ScrOrdinata(100));
    ASSERT_EQ(gate->NearlyMeasLine(), nlBot);
    gate->MouseMovedNonSignalLayer(x, gate->Y_To_ScrOrdinata(150));
    EXPECT_NEAR(IntSetting("Meas:Ch1:Base"), 150, 4);
    // The middle threshold: custom thresholds, in quanta and in percent of top to base.
    gate->SetMouseDownPos(x, gate->Y_To_ScrOrdinata(500));
    ASSERT_EQ(gate->NearlyMeasLine(), nlMid);
    gate->MouseMovedNonSignalLayer(x, gate->Y_To_ScrOrdinata(450));
    EXPECT_EQ(ItemSetting("Meas:Ch1:Thresh"), 2);
    const int mid = IntSetting("Meas:Ch1:MidThresh");
    EXPECT_NEAR(mid, 450, 4);
    const int top = IntSetting("Meas:Ch1:Top"), base = IntSetting("Meas:Ch1:Base");
    EXPECT_NEAR(FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("Meas:Ch1:MidThPerc"))->GetValueForProgram(),
                double(mid - base) / (top - base) * 100, 0.01);

    // The FFT bounds of a function: the left one stops 4 quanta before the right one.
    Ask(QStringLiteral(":F1:Source1 Ch1;:F1:Category FFT;FFTOp FftMagn;:F1:On ON;:Meas:DisplSrc F1"));
    WaitAcquisitions(2);
    T_FFT_Meas_ParamLayer* fft = crt->GetFFT_MeasParamsLayer(4);
    ASSERT_NE(fft, nullptr);
    const int y = fft->Y_To_ScrOrdinata(500);
    fft->PaintMeas_Params(-1, IntSetting("Meas:F1:FFTLeft"), IntSetting("Meas:F1:FFTRight"));
    fft->SetMouseDownPos(fft->X4000_To_ScrAbscissa(3990), y);
    ASSERT_EQ(fft->NearlyLine(), 2);
    fft->MouseMovedNonSignalLayer(fft->X4000_To_ScrAbscissa(2000), y);
    EXPECT_NEAR(IntSetting("Meas:F1:FFTRight"), 2000, 4);
    fft->PaintMeas_Params(-1, IntSetting("Meas:F1:FFTLeft"), IntSetting("Meas:F1:FFTRight"));
    fft->SetMouseDownPos(fft->X4000_To_ScrAbscissa(IntSetting("Meas:F1:FFTLeft")), y);
    ASSERT_EQ(fft->NearlyLine(), 1);
    fft->MouseMovedNonSignalLayer(fft->X4000_To_ScrAbscissa(3500), y);
    EXPECT_EQ(IntSetting("Meas:F1:FFTLeft"), IntSetting("Meas:F1:FFTRight") - 4);
}

} // namespace
