// The eye and mask features in the running window: the Eye page in the
// measurement area with the eye box on the screen, the mask and its error
// points on the compared source's screen, and a polygon drawn with the mouse
// in the mask editor, saved and read back.
#include "DemoFixture.h"

#include <QTest>

#include "acquisition/AcquisitionServices.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "framework/CommandTree.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"

namespace {

class EyeMaskWindowTest : public DemoFixture {
protected:
    // A pixel of a screen for a position in quanta.
    static QPoint At(const TSignalScreen* s, int x, int y)
    {
        return QPoint(kLeftMargin + int(std::nearbyint(x / 4000.0 * (s->width() - 38))),
                      int(std::nearbyint((1.0 - y / 1024.0) * (s->height() - 1))));
    }
    static void ClickOn(TSignalScreen* s, int x, int y)
    {
        const QPoint p = At(s, x, y);
        QTest::mouseMove(s, p);
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, p);
    }
};

} // namespace

TEST_F(EyeMaskWindowTest, EyePageAndEyeBoxAreShown)
{
    SerialData();
    Run(QStringLiteral(":Eye:Measure NRZ;:Eye:Source Ch2;:Eye:XNRZParam BitRate;:Eye:YNRZParam EyeAmpl"));
    ASSERT_TRUE(WaitFor([] { return Run(QStringLiteral(":Eye:Res? 1:cycle")).toInt() >= 1; }, 60000));
    TBottomPage* page = GetMeasAreaPage(mrtEye);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(IsMeasAreaPageMarkerVisible(mrtEye));
    EXPECT_EQ(page->GetCellValue(1, 0), QStringLiteral("Bit Rate (Ch2)"));
    EXPECT_TRUE(page->GetCellValue(1, 1).endsWith(QLatin1String("Bit/s"))) << page->GetCellValue(1, 1).toStdString();
    EXPECT_EQ(page->GetCellValue(2, 0), QStringLiteral("Eye Amplitude (Ch2)"));
    EXPECT_TRUE(page->isVisible());
    // The eye box is on the screen of Ch2.
    ASSERT_NE(ScopeCRT(), nullptr);
    EXPECT_NE(dynamic_cast<T_Eye_ParamLayer*>(ScopeCRT()->MarkerSlot(1)), nullptr);
    // Switching the measurement off deletes the page and the box.
    Run(QStringLiteral(":Eye:Measure Off"));
    EXPECT_EQ(GetMeasAreaPage(mrtEye), nullptr);
    EXPECT_EQ(dynamic_cast<T_Eye_ParamLayer*>(ScopeCRT()->MarkerSlot(1)), nullptr);
}

TEST_F(EyeMaskWindowTest, MaskWithErrorPointsAndResultsPage)
{
    SerialData();
    // The test switched on by a client shows its page; an automatic mask
    // around the clean trace of Ch2, then more noise.
    Run(QStringLiteral(":Mask:TestOn ON;:Mask:CompareWith Ch2;:Mask:CreateAs Auto;:Mask:Auto:Source Ch2;:Mask:Auto:Build"));
    ASSERT_TRUE(ScopeCRT()->IsMaskLayerExist());
    EXPECT_EQ(Run(QStringLiteral(":Mask:TestOn?")), QStringLiteral("ON"));
    Run(QStringLiteral(":GSS:C:Vert:Ch2:Noise 0.08;:Mask:Testing ON"));
    ASSERT_TRUE(WaitFor([] { return Run(QStringLiteral(":Mask:Res? FailWfm")).toInt() >= 2; }, 60000));
    TBottomPage* page = GetMeasAreaPage(mrtMask);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetCellValue(1, 0), QStringLiteral("Total Wfms   "));
    EXPECT_FALSE(page->GetCellValue(1, 1).isEmpty());
    EXPECT_TRUE(page->GetCellValue(2, 1).endsWith(QLatin1String("hits")));
    EXPECT_TRUE(page->isVisible());
    // The error points lie on the mask error layer of Ch2's screen.
    TMaskErrorLayer* errors = ScopeCRT()->GetMaskErrorLayer(1);
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(errors->ExistPointInRegion(0, errors->XLast(), 0, errors->YLast()));
    // Switching the test off deletes the page and the layers.
    Run(QStringLiteral(":Mask:TestOn OFF"));
    EXPECT_EQ(GetMeasAreaPage(mrtMask), nullptr);
    // The next refresh pass takes the mask off the screen.
    EXPECT_TRUE(WaitFor([] { return !ScopeCRT()->IsMaskLayerExist(); }, 10000));
}

TEST_F(EyeMaskWindowTest, PolygonDrawnWithTheMouseIsSavedAndReloaded)
{
    Run(QStringLiteral(":*RunControl Stop;:Mask:CompareWith Ch1;:Mask:CreateAs Edit"));
    auto* editing =
        dynamic_cast<TOnOffAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("NOGPIB:Mask:Edit:Editing")));
    auto* addPoly =
        dynamic_cast<TOnOffAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("NOGPIB:Mask:Edit:AddPoly")));
    ASSERT_TRUE(editing && addPoly);
    editing->SwitchValueFromSwitcher(true);
    ASSERT_TRUE(ScopeCRT()->IsMaskEditLayerExist());
    addPoly->SwitchValueFromSwitcher(true);
    TSignalScreen* s = ScopeCRT()->GetSignalScreenForSignal(0, false);
    ASSERT_NE(s, nullptr);
    ClickOn(s, 1000, 300);
    ClickOn(s, 2000, 300);
    ClickOn(s, 1500, 700);
    ClickOn(s, 1005, 305);  // near the first vertex: closes the polygon
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
    EXPECT_EQ(CurrentMask().FPolygons[0].nOfVertex, 3);
    editing->SwitchValueFromSwitcher(false);
    EXPECT_FALSE(ScopeCRT()->IsMaskEditLayerExist());
    EXPECT_TRUE(ScopeCRT()->IsMaskLayerExist());
    const QString drawn = MaskPolygonToText(CurrentMask().FPolygons[0]);

    Run(QStringLiteral(":Mask:MaskFile ") + FDir.File(QStringLiteral("drawn")) + QStringLiteral(";:Mask:SaveUser"));
    Run(QStringLiteral(":Mask:EraseMask"));
    EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, 0);
    Run(QStringLiteral(":Mask:LoadUser"));
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
    EXPECT_EQ(MaskPolygonToText(CurrentMask().FPolygons[0]), drawn);
    EXPECT_TRUE(ScopeCRT()->IsMaskLayerExist());
}
