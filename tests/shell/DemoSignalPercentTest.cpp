// The demo signal's pulse times in Percent mode of Utility > Demo: whatever
// moves the period (the Frequency editor, a remote command, the standard bit
// rate), the signal keeps the percentages the page shows, as measured on the
// acquired waveform; Absolute mode keeps the times themselves.
#include "WindowFixture.h"
#include "TestSupport.h"

#include <QTest>
#include <cmath>
#include <functional>

#include "acquisition/AcquisitionLoop.h"
#include "calibration/UtilityPage.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/SideMenuPage.h"
#include "waveforms/BitRateValues.h"

namespace {

using testsupport::WaitFor;

class DemoSignalPercentTest : public WindowTest {
protected:
    // The answer to a query, in base units.
    static double Value(const QString& query)
    {
        return testsupport::AnswerValue(Remote(query));
    }
    // Settings sent by a remote client, which answers nothing to them.
    static void Set(const QString& commands) { EXPECT_EQ(Remote(commands), QString()) << commands.toStdString(); }
    // Utility > Demo, its horizontal parameters shown.
    TUtil_SM_Apple* OpenDemoHorizontal()
    {
        QAction* a = W->Menus()->Action(QStringLiteral("actPage1620"));
        EXPECT_NE(a, nullptr);
        if (!a) return nullptr;
        a->trigger();
        Settle();
        auto* p = dynamic_cast<TUtil_SM_Apple*>(SideMenuPageForms[somLeft]);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        EXPECT_EQ(p->TopPanel(), p->smpnlDemo);
        ClickGridButton(p->rgParameters, 1);
        Settle();
        return p;
    }
    static constexpr int kAbsolute = 0, kPercent = 1;  // the "Parameters Mode" buttons
    static QString BoundPath(const TAppl_Switcher* c)
    {
        return c && c->MyHandler() ? c->MyHandler()->Command().toUpper() : QString();
    }
    // Generator A's pulse on Ch1 (the trigger channel) measured by Rise Time,
    // and the page with the Parameters Mode chosen.
    TUtil_SM_Apple* PulseOfAOnThePage(int mode)
    {
        Set(QStringLiteral(":GSS:Ch1:Output Pulse;:Instr:TimeBase:ScaleT 5e-9;:TB:TrigPos 20;"
                           ":Meas:Display Param;:Meas:Ch1:XParam Rise"));
        TUtil_SM_Apple* p = OpenDemoHorizontal();
        if (!p) return nullptr;
        ClickGridButton(p->rgParamMode, mode);
        Settle();
        EXPECT_EQ(BoundPath(p->edRiseTime),
                  mode == kPercent ? QStringLiteral("GSS:A:HORIZ:RELPULSERISET") : QStringLiteral("GSS:A:HORIZ:PULSERISET"));
        return p;
    }
    // A value typed into an editor as a user types it: a click on its value,
    // the digits, Enter.
    static void Type(TApplEditor* e, const QString& digits)
    {
        QTest::mouseClick(e, Qt::LeftButton, {}, e->GetPartRect(TApplEditor::kValuePart).ToQRect().center());
        QTest::keyClicks(e, digits);
        QTest::keyClick(e, Qt::Key_Return);
        Settle();
    }
    // Waits until the acquisitions run on the settings of now: the display is
    // cleared and two acquisitions started after the clear have ended.
    static void Settle()
    {
        Remote(QStringLiteral(":*ClrDispl"));
        const int64_t cleared = CompletedAcquisitions();
        WaitFor([cleared] { return CompletedAcquisitions() >= cleared + 3; });
    }
    // Waits for a measured value within tolerance of the expected one; the
    // last value read.
    static double MeasuredNear(const QString& query, double expected, double tolerance)
    {
        double v = NAN;
        WaitFor([&] {
            v = Value(query);
            return std::fabs(v - expected) <= tolerance;
        });
        return v;
    }
};

} // namespace

// A pulse of generator A on Ch1 (the trigger channel), its rise time set to
// 16 % on the page, measured by the Measure page's Rise Time. The simulator's
// edge is a raised cosine a - (1 - cos(pi x)) / 2 over the full transition,
// which it stretches to rise / 0.590334471 so that its 10-90 % points, at
// x = acos(0.8) / pi and acos(-0.8) / pi, lie 0.590334 of it apart: the
// measured 10-90 % rise time is the set rise time itself. The 2 mV noise on a
// 600 mV pulse and the 5 ps jitter move it by well under the 3 % allowed.
TEST_F(DemoSignalPercentTest, RiseTimeKeepsItsPercentageOfTheNewPeriod)
{
    // Percent mode and 16 % for the rise time, as a user sets them.
    TUtil_SM_Apple* p = PulseOfAOnThePage(kPercent);
    ASSERT_NE(p, nullptr);
    Type(p->edRiseTime, QStringLiteral("16"));
    ASSERT_NEAR(Value(QStringLiteral(":GSS:A:Horiz:RelPulseRiseT?")), 16, 1e-9);

    const auto check = [&](double frequency) {
        ASSERT_NEAR(Value(QStringLiteral(":GSS:A:Horiz:Frequency?")), frequency, 1);
        const double rise = 0.16 / frequency;
        // The setting a remote client reads, and the percentage the page shows.
        EXPECT_NEAR(Value(QStringLiteral(":GSS:A:Horiz:PulseRiseT?")), rise, 1e-3 * rise);
        EXPECT_NEAR(Value(QStringLiteral(":GSS:A:Horiz:Period?")), 1 / frequency, 1e-6 / frequency);
        EXPECT_EQ(p->edRiseTime->ValueStr(), QStringLiteral("16 %"));
        // The signal.
        Settle();
        EXPECT_NEAR(MeasuredNear(QStringLiteral(":Meas:Res? 1"), rise, 0.03 * rise), rise, 0.03 * rise);
    };
    {
        SCOPED_TRACE("typed into the page's Frequency editor");
        Type(p->edFrequency, QStringLiteral("100000000"));
        check(100e6);
    }
    {
        SCOPED_TRACE("sent as a remote command");
        Set(QStringLiteral(":GSS:A:Horiz:Frequency 50000000"));
        check(50e6);
    }
}

// Absolute mode keeps the time when the period moves; shown in Percent again,
// the page shows the percentage the signal has, and the signal stays.
TEST_F(DemoSignalPercentTest, AbsoluteModeKeepsTheTimeAndPercentShowsItAgain)
{
    TUtil_SM_Apple* p = PulseOfAOnThePage(kAbsolute);
    ASSERT_NE(p, nullptr);
    Set(QStringLiteral(":GSS:A:Horiz:PulseRiseT 2e-9;:GSS:A:Horiz:Frequency 25000000"));
    EXPECT_NEAR(Value(QStringLiteral(":GSS:A:Horiz:PulseRiseT?")), 2e-9, 1e-12);

    // 2 ns of the 40 ns period: 5 %.
    ClickGridButton(p->rgParamMode, kPercent);
    Settle();
    ASSERT_EQ(BoundPath(p->edRiseTime), QStringLiteral("GSS:A:HORIZ:RELPULSERISET"));
    EXPECT_NEAR(Value(QStringLiteral(":GSS:A:Horiz:RelPulseRiseT?")), 5, 1e-6);
    EXPECT_EQ(p->edRiseTime->ValueStr(), QStringLiteral("5 %"));
    EXPECT_NEAR(Value(QStringLiteral(":GSS:A:Horiz:PulseRiseT?")), 2e-9, 1e-12);
    Settle();
    EXPECT_NEAR(MeasuredNear(QStringLiteral(":Meas:Res? 1"), 2e-9, 0.03 * 2e-9), 2e-9, 0.03 * 2e-9);
}

// The complaint: a 1.25 Gb/s NRZ chosen by its standard bit rate on the page,
// with 16 % rise and fall. Generator C drives a clock into Ch1 (the trigger)
// and the PRBS into Ch2 at 400 mV. Edges of 16 % of the 800 ps bit end well
// inside the bit, so at the middle of the eye every bit has reached its
// level: the eye is open by the 400 mV swing less three noise sigmas on each
// side (eye height is the one level less 3 sigma minus the zero level plus
// 3 sigma), 0.4 - 6 x 0.002 = 0.388 V. Edges left at the old 8 ns, ten bits
// long, barely move within a bit: two flat lines and no eye to measure.
TEST_F(DemoSignalPercentTest, NrzAtAStandardBitRateHasAnOpenEye)
{
    Set(QStringLiteral(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;"
                       ":Ch2:Display ON;:GSS:C:Vert:PrbsMode NRZ;:GSS:C:Horiz:Jitter 5p;:GSS:C:Vert:Ch2:Amplitude 0.4;"
                       ":GSS:C:Vert:Ch2:Noise 0.002;:Instr:TimeBase:ScaleT 2e-10;:TB:TrigPos 15"));
    TUtil_SM_Apple* p = OpenDemoHorizontal();
    ASSERT_NE(p, nullptr);
    // Ch2's PRBS: the edge editors serve the pulse and serial outputs.
    ClickGridButton(p->rgChannel, 1);
    Settle();
    ASSERT_TRUE(p->edRiseTime->SwitherEnabled());
    ASSERT_EQ(BoundPath(p->ddStdFrequency), QStringLiteral("GSS:C:HORIZ:STDFREQ"));
    ClickGridButton(p->rgParamMode, kPercent);
    Settle();
    Type(p->edRiseTime, QStringLiteral("16"));
    Type(p->edFallTime, QStringLiteral("16"));

    // The standard bit rate of 1.25 Gb/s, chosen with the keys on the box;
    // item 0 is "Custom".
    int wanted = -1;
    for (int i = 0; i < TBitRateValues::Count() && wanted < 0; ++i)
        if (TBitRateValues::GetFreqBitRates(i) == 1250000000) wanted = i + 1;
    ASSERT_GT(wanted, 0);
    p->ddStdFrequency->setFocus();
    while (p->ddStdFrequency->ItemIndex() < wanted) {
        const int was = p->ddStdFrequency->ItemIndex();
        QTest::keyClick(p->ddStdFrequency, Qt::Key_Down);
        ASSERT_GT(p->ddStdFrequency->ItemIndex(), was);
    }
    Settle();
    ASSERT_NEAR(Value(QStringLiteral(":GSS:C:Horiz:Frequency?")), 1.25e9, 1);
    EXPECT_NEAR(Value(QStringLiteral(":GSS:C:Horiz:Period?")), 8e-10, 1e-15);
    EXPECT_NEAR(Value(QStringLiteral(":GSS:C:Horiz:PulseRiseT?")), 0.16 * 8e-10, 1e-13);
    EXPECT_NEAR(Value(QStringLiteral(":GSS:C:Horiz:PulseFallT?")), 0.16 * 8e-10, 1e-13);
    EXPECT_EQ(p->edRiseTime->ValueStr(), QStringLiteral("16 %"));

    Set(QStringLiteral(":Eye:Measure NRZ;:Eye:Source Ch2;:Eye:YNRZParam EyeHeight"));
    Settle();
    const double height = MeasuredNear(QStringLiteral(":Eye:Res? 1"), 0.388, 0.015);
    EXPECT_NEAR(height, 0.388, 0.015);
}

// Percentages below one typed on the page in Percent mode read as they were
// typed: the simulator's numbers carry no engineering prefix, so 0.5 % is
// "0.5 %", on the page and in the answer of a remote client alike.
TEST_F(DemoSignalPercentTest, SmallPercentagesReadWithoutAPrefix)
{
    TUtil_SM_Apple* p = PulseOfAOnThePage(kPercent);
    ASSERT_NE(p, nullptr);
    const struct {
        TApplEditor* editor;
        int panel;  // of "Parameters": 0 Vertical, 1 Horizontal
        const char* typed;
        const char* shown;
        const char* query;
    } rows[] = {
        {p->edWidth, 1, "0.5", "0.5 %", ":GSS:A:Horiz:RelPulseWd?"},
        {p->edRiseTime, 1, "0.5", "0.5 %", ":GSS:A:Horiz:RelPulseRiseT?"},
        {p->edFallTime, 1, "0.7", "0.7 %", ":GSS:A:Horiz:RelPulseFallT?"},
        {p->edPosOvershot, 0, "0.25", "0.25 %", ":GSS:A:Vert:PosOvershot?"},
        {p->edDroop, 0, "0.75", "0.75 %", ":GSS:A:Vert:Droop?"},
        {p->edDroop, 0, "12.5", "12.5 %", ":GSS:A:Vert:Droop?"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.query);
        ClickGridButton(p->rgParameters, r.panel);
        ASSERT_TRUE(r.editor->isVisible() && r.editor->SwitherEnabled());
        Type(r.editor, QLatin1String(r.typed));
        EXPECT_EQ(r.editor->ValueStr().toStdString(), r.shown);
        EXPECT_EQ(Remote(QLatin1String(r.query)).toStdString(), r.shown);
    }
}

