// The colour-grade legend on the running demo program: its page comes with a
// grade mode of the chosen trace, shows the zone colours and hit ranges, and
// closing it by hand ends the grade modes.
#include "WindowFixture.h"

#include <QCoreApplication>

#include "acquisition/AcquisitionServices.h"
#include "display/DisplayCommands.h"
#include "framework/AutomationObject.h"
#include "framework/PageControl.h"
#include "framework/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

class GradeLegendTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        WaitAcquisitions(1);
    }
};

TEST_F(GradeLegendTest, PageFollowsTheGradeModeOfTheChosenTrace)
{
    EXPECT_EQ(GetMeasAreaPage(mrtColorGrade), nullptr);
    Ask(QStringLiteral(":Displ:Ch1:Persistence VColorGrad"));
    WaitAcquisitions(3);
    TBottomPage* page = GetMeasAreaPage(mrtColorGrade);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ResultAreaPageControl()->ActivePage(), page);  // asked for by a remote command
    EXPECT_EQ(page->GetCellValue(1, 3), QString::fromUtf8("▄▄▄▄▄▄▄▄"));
    // The highest zone holds the densest columns: its range ends at the maximum hit count.
    EXPECT_TRUE(page->GetCellValue(2, 5).contains(QStringLiteral(" - ")) ||
                page->GetCellValue(2, 5).trimmed().toInt() > 0)
        << page->GetCellValue(2, 5).toStdString();

    // Closing the page by hand turns the grade modes into variable persistence.
    ResultAreaPageControl()->DeletePage(mrtColorGrade, true);
    EXPECT_EQ(Ask(QStringLiteral(":Displ:Ch1:Persistence?")), QStringLiteral("VARPERSIST"));
    WaitAcquisitions(1);
    EXPECT_EQ(GetMeasAreaPage(mrtColorGrade), nullptr);
}

} // namespace
