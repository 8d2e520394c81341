// Autoscale pressed in the window on the eye set-up: a 1.25 Gb/s NRZ PRBS on
// Ch2 and its 1.25 GHz clock on Ch1, the trigger on Ch1 with Edge. Ch1, the
// source in use, is found, so it stays the source with its style; the style
// turns only for a multi-valued source whose bit period is below 400 ps. What
// counts is what the user reads: the trigger zone above the screens, the
// timebase on the strip and on the Scales page.
//
// Worked by hand. Autoscale analyses Ch1 over 10 divisions of T / 2 with
// T = 1 / 1.25 GHz = 800 ps: 4 ns, 500 crossing bins of 8 ps.
// - A clean clock (5 ps of jitter) changes level about once per edge, far
//   below 2 % of the points, and its levels last the same: one-valued, three
//   pulses, and the timebase becomes 1 / f / 3 = 266.67 ps/div; 1.25 GHz is no
//   more than 2.5 GHz, so Edge stays, showing f=1.25 GHz.
// - With 60 ps of jitter the clock's points flip between its levels for
//   +-2 sigma around each edge, more than 2 % of them: it counts as
//   multi-valued (NRZ, its top and base equally long). Its crossings lie
//   400 ps = 50 bins apart, twice the 25 bins a bit is expected to span at
//   this window, so each counts as two bits: the bit period is 25 bins =
//   200 ps, below 400 ps, and the style becomes clock recovery (the demo has
//   it), whose meter reads the clock at twice its rate: f=2.5 GHz. The
//   timebase asks for 200 ps / 6 = 33.3 ps/div and gets its least, 50 ps/div.
#include "WindowFixture.h"

#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcquisitionLoop.h"
#include "display/TopTexts.h"
#include "framework/Buttons.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/TopTextZone.h"

namespace {

using testsupport::WaitFor;

struct TEyeSetup {
    const char* name;
    const char* jitter;
    const char* style;      // ":Trig:Analog:Style?" and the trigger zone's style cell
    const char* styleCell;
    const char* frequency;  // the trigger zone's frequency cell
    const char* scale;      // ":INSTR:TimeBase:ScaleT?"
    const char* strip;      // the timebase on the strip above the screens (five digits)
    const char* scalesPage; // and on the Scales page's line of Ch1
};

class AutoscaleEyeSetupTest : public WindowTest, public ::testing::WithParamInterface<TEyeSetup> {
protected:
    static bool NextRecords(int n)
    {
        const int64_t from = CompletedAcquisitions();
        return WaitFor([from, n] { return CompletedAcquisitions() >= from + n; });
    }
    static QString TriggerZone(int row, int column) { return TopTextZone(ttzTrig)->StrVal(row, column).trimmed(); }
    // The horizontal scale of the Scales page's line of Ch1, the master channel.
    static QString ScalesPageScaleOfCh1()
    {
        TBottomPage* page = GetMeasAreaPage(mrtScales);
        return page && page->GetCellValue(1, 0) == QStringLiteral("Channel 1") ? page->GetCellValue(1, 3) : QString();
    }
};

TEST_P(AutoscaleEyeSetupTest, TheSourceInUseKeepsItsStyleUnlessItsBitsAreShort)
{
    const TEyeSetup& row = GetParam();
    Remote(QStringLiteral(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;"
                          ":GSS:C:Vert:PrbsMode NRZ;:GSS:C:Horiz:Frequency 1.25G;:GSS:C:Horiz:Jitter ") +
           QLatin1String(row.jitter) + QStringLiteral(";:Ch2:Display ON;:Trig:Analog:Source Ch1;:Trig:Analog:Style Edge"));
    ASSERT_TRUE(NextRecords(2));

    ClickMiddle(W->mcbAutoScale);
    ASSERT_TRUE(NextRecords(3));
    EXPECT_EQ(Remote(QStringLiteral(":Trig:Analog:Source?")), QStringLiteral("CH1"));
    EXPECT_EQ(Remote(QStringLiteral(":Trig:Analog:Style?")), QLatin1String(row.style));
    EXPECT_EQ(Remote(QStringLiteral(":INSTR:TimeBase:ScaleT?")), QLatin1String(row.scale));
    EXPECT_EQ(TriggerZone(0, 0).left(3), QStringLiteral("Ch1"));
    EXPECT_EQ(TriggerZone(0, 1), QLatin1String(row.styleCell));
    EXPECT_TRUE(WaitFor([&] { return TriggerZone(1, 2) == QLatin1String(row.frequency); })) << TriggerZone(1, 2).toStdString();
    EXPECT_EQ(TopTextZone(ttzAcqTB)->StrVal(0, 0), QLatin1String(row.strip));
    EXPECT_TRUE(WaitFor([&] { return ScalesPageScaleOfCh1() == QLatin1String(row.scalesPage); }))
        << ScalesPageScaleOfCh1().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Jitters, AutoscaleEyeSetupTest,
    ::testing::Values(TEyeSetup{"CleanClock", "5p", "EDGE", "Edge", "f=1.25 GHz", "266.667 ps/div", "266.67 ps/",
                                "266.67 ps/div"},
                      TEyeSetup{"ClockWith60psOfJitter", "60p", "CLKRECOVERY", "CDR", "f=2.5 GHz", "50 ps/div", "50 ps/",
                                "50 ps/div"}),
    [](const ::testing::TestParamInfo<TEyeSetup>& info) { return std::string(info.param.name); });

} // namespace
