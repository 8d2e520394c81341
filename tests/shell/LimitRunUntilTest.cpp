// A limit test that runs until a number of failures in the started window.
// Its stop switches the test off: the slots answer as passive ones and the
// Measure page goes back to its minimum and maximum columns, with the
// statistics of the run that ended in them, while the measurement query
// still tells the counts of that run.
#include "WindowFixture.h"

#include <algorithm>
#include <string>

#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/TreeLookup.h"

namespace {

using testsupport::WaitFor;

class LimitRunUntilTest : public WindowTest {
protected:
    static std::string Ask(const QString& command) { return Remote(command).trimmed().toStdString(); }
    // Column `column` of the Measure page's line (its header for line 0), as
    // the page's label shows it, or a note that it is absent.
    static std::string Shown(int line, int column)
    {
        TBottomPage* page = GetMeasAreaPage(mrtMeas);
        if (!page) return "<no Measure page>";
        const TMyLabel* label = page->CellLabel(line, column);
        return label ? label->text().toStdString() : "<no label>";
    }
};

} // namespace

// The amplitude and the frequency of the demo's sine on Ch1; the frequency's
// limit (slot 2) lies at 1 .. 2 Hz, far below the sine's, so every tested
// waveform fails it, and the run ends after 10 tested waveforms with 10
// failures.
TEST_F(LimitRunUntilTest, TheStopEndsTheTestAndThePageShowsTheStatisticsAgain)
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
    // While it runs, the counts stand where the minimum and maximum stood.
    EXPECT_EQ(Shown(0, 3), "Tested Wfms");
    EXPECT_EQ(Shown(0, 4), "Failures");
    ASSERT_TRUE(WaitFor([] { return Ask(QStringLiteral(":Limit:TestOn?")) == "OFF"; }));
    ASSERT_TRUE(WaitStoppedAndIdle());
    ASSERT_EQ(Ask(QStringLiteral(":*RunControl?")), "STOP");

    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look == 0 ? "at the stop" : "a while later");
        // The limit test is off: its slots are passive. The counts of the run
        // it ended stay with the parameter.
        EXPECT_EQ(Ask(QStringLiteral(":Limit2:Res? TestWfm")), "LIMIT TEST FOR PARAMETER IS PASSIVE");
        EXPECT_EQ(Ask(QStringLiteral(":Limit2:Res? Fail")), "LIMIT TEST FOR PARAMETER IS PASSIVE");
        EXPECT_EQ(Ask(QStringLiteral(":Limit1:Res? Fail")), "LIMIT TEST FOR PARAMETER IS PASSIVE");
        EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? 2:TestWfm")), "10");
        EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? 2:Fail")), "10");
        EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? 1:TestWfm")), "0") << "its slot was never active";

        // The page's headers and cells as its labels show them: the
        // statistics columns of a page without the limit test, each cell
        // the value the measurement query answers (both 4 digits and the
        // unit), the count right-aligned in five places.
        const char* const hots[] = {"", "Current", "Total Wfms   ", "Minimum", "Maximum", "Mean", "Std Deviation"};
        for (int c = 0; c < 7; ++c)
            EXPECT_TRUE(WaitFor([&] { return Shown(0, c) == hots[c]; })) << c << ": " << Shown(0, c);
        for (int line = 1; line <= 2; ++line) {
            SCOPED_TRACE(line);
            const QString n = QString::number(line);
            const std::string count = Ask(QStringLiteral(":Meas:Res? ") + n + QStringLiteral(":Wfm"));
            ASSERT_GT(std::stoi(count), 1);
            const std::string expected[] = {line == 1 ? "Amplitude (Ch1)" : "Frequency (Ch1)",
                                            Ask(QStringLiteral(":Meas:Res? ") + n),
                                            std::string(5 - std::min<size_t>(5, count.size()), ' ') + count,
                                            Ask(QStringLiteral(":Meas:Res? ") + n + QStringLiteral(":Min")),
                                            Ask(QStringLiteral(":Meas:Res? ") + n + QStringLiteral(":Max"))};
            // The values end in the unit; the count keeps its leading blanks.
            const auto shown = [line](int c) {
                return c == 2 ? Shown(line, c) : QString::fromStdString(Shown(line, c)).trimmed().toStdString();
            };
            for (int c = 0; c < 5; ++c)
                EXPECT_TRUE(WaitFor([&] { return shown(c) == expected[c]; }))
                    << "column " << c << ": " << shown(c) << " instead of " << expected[c];
        }
        Settle(10);
    }
}
