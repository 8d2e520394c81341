// The main window of the real start-up, worked with the mouse and keyboard.
#include "WindowFixture.h"

#include <QFrame>
#include <QTest>

#include "framework/PageControl.h"
#include "framework/ResultPages.h"

namespace {

using MainWindowUiTest = WindowTest;

// The result area sits under the screens; a feature's page shows its cells
// there, and the size buttons change how much of it the window shows.
TEST_F(MainWindowUiTest, ResultAreaShowsPagesUnderTheScreens)
{
    TMyPageControl* pc = W->page_ctrl_MeasurementArea;
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(ResultAreaPageControl(), pc);
    EXPECT_TRUE(W->pnlMeasurementArea->isVisible());
    EXPECT_EQ(W->pnlMeasurementArea->y(), W->pnlScreens->geometry().bottom() + 1);

    TBottomPage* page = OpenMeasAreaPage(mrtMeas);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetMeasAreaPage(mrtMeas), page);
    page->SetAllHots(QStringLiteral("Parameter¶Value"));
    page->SetColumnWidths(QStringLiteral("120,100"));
    page->WriteCellValue(1, 0, false, QStringLiteral("Amplitude"));
    page->WriteCellValue(1, 1, false, QStringLiteral("412 mV"));
    page->SetCellColor(1, 1, 0x0000FF);  // red
    page->ReBuildPage();
    page->AllLinesCreated();
    pc->SetActivePage(mrtMeas);
    EXPECT_TRUE(IsMeasAreaPageMarkerVisible(mrtMeas));
    Spin();

    // The value is painted in its colour, the empty cell beside the name is not.
    TMyLabel* value = page->CellLabel(1, 1);
    ASSERT_NE(value, nullptr);
    EXPECT_GT(CountColour(Grab(value), qRgb(255, 0, 0)), 10);
    EXPECT_EQ(CountColour(Grab(page->CellLabel(1, 0)), qRgb(255, 0, 0)), 0);

    // "Max" (third size button from the right) grows the area; the screens give way.
    pc->LayoutButtons();
    const int screensBefore = W->pnlScreens->height();
    QTest::mouseMove(pc, pc->ButtonRect(18).center());
    QTest::mouseClick(pc, Qt::LeftButton, {}, pc->ButtonRect(18).center());
    EXPECT_EQ(pc->SizeMode(), smMax);
    EXPECT_EQ(W->pnlMeasurementArea->height(), std::min(13 * 16 + 31, pc->AbsoluteMaxHeight()));
    EXPECT_LT(W->pnlScreens->height(), screensBefore);
    EXPECT_EQ(W->pnlMeasurementArea->y(), W->pnlScreens->geometry().bottom() + 1);

    DeleteMeasAreaPage(mrtMeas);
    EXPECT_EQ(GetMeasAreaPage(mrtMeas), nullptr);
}

} // namespace
