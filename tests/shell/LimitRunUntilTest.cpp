// A limit test that runs until a number of failures in the started window:
// when it stops the acquisition and switches itself off, the counts of the
// run that ended stay on the Measure page and answer a remote client, until
// the next run begins.
#include "WindowFixture.h"

#include <string>

#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/TreeLookup.h"

namespace {

using testsupport::WaitFor;

class LimitRunUntilTest : public WindowTest {
protected:
    static std::string Ask(const QString& command) { return Remote(command).trimmed().toStdString(); }
    // Column `column` of the Measure page's line, or a note that it is absent.
    static std::string Cell(int line, int column)
    {
        TBottomPage* page = GetMeasAreaPage(mrtMeas);
        return page ? page->GetCellValue(line, column).toStdString() : "<no Measure page>";
    }
    static std::string Hot(int column)
    {
        TBottomPage* page = GetMeasAreaPage(mrtMeas);
        return page ? page->GetHot(column).toStdString() : "<no Measure page>";
    }
};

} // namespace

// The amplitude and the frequency of the demo's sine on Ch1; the frequency's
// limit (slot 2) lies at 1 .. 2 Hz, far below the sine's, so every tested
// waveform fails it, and the run ends after 10 tested waveforms with 10
// failures (100 %).
TEST_F(LimitRunUntilTest, CountsOfTheEndedRunStayUntilTheNextRun)
{
    Remote(QStringLiteral(":Meas:Display Statistic;:Meas:Ch1:YParam Ampl;:Meas:Ch1:XParam Freq"));
    ASSERT_EQ(Ask(QStringLiteral(":Meas:Res? LIST")), "1  Amplitude (Ch1)\r\n2  Frequency (Ch1)");
    Remote(QStringLiteral(":Limit2:Activ ON;:Limit2:Mode Limit;:Limit2:UpLimit 2;:Limit2:LowLimit 1"));
    // The switch of the test is offered once the slot's parameter has the
    // statistics its limits are set from.
    ASSERT_TRUE(WaitFor([] {
        const TAppleHandler* on = FindHandlerAt(QStringLiteral("Limit:TestOn"));
        return on && !on->Disabled();
    }));
    Remote(QStringLiteral(":Limit:RunUntil Failur;:Limit:Failures 10;:Limit:TestOn ON"));
    ASSERT_TRUE(WaitFor([] { return Ask(QStringLiteral(":Limit:TestOn?")) == "OFF"; }));
    ASSERT_TRUE(WaitStoppedAndIdle());
    ASSERT_EQ(Ask(QStringLiteral(":*RunControl?")), "STOP");

    // Read remotely and on the page, also after more refresh passes.
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look == 0 ? "at the stop" : "a while later");
        EXPECT_EQ(Ask(QStringLiteral(":Limit2:Res? TestWfm")), "10");
        EXPECT_EQ(Ask(QStringLiteral(":Limit2:Res? Fail")), "10");
        EXPECT_EQ(Ask(QStringLiteral(":Limit1:Res? Fail")), "LIMIT TEST FOR PARAMETER IS PASSIVE") << "its slot is off";
        EXPECT_EQ(Hot(3), "Tested Wfms");
        EXPECT_EQ(Hot(4), "Failures");
        EXPECT_EQ(Cell(2, 0), "Frequency (Ch1)");
        EXPECT_EQ(Cell(2, 3), "10");
        EXPECT_EQ(Cell(2, 4).substr(0, 4), "10 (") << Cell(2, 4);
        Settle(10);
    }

    // The next run: the limit columns give way to the minimum and maximum,
    // and the slot answers as a passive one.
    Remote(QStringLiteral(":*RunControl Run"));
    WaitAcquisitions(2);
    EXPECT_TRUE(WaitFor([] { return Hot(3) == "Minimum"; })) << Hot(3);
    EXPECT_EQ(Ask(QStringLiteral(":Limit2:Res? Fail")), "LIMIT TEST FOR PARAMETER IS PASSIVE");
}
