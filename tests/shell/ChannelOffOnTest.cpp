// A channel switched off and on again in the started window: the timebase
// the user asked for stays all along.
#include "WindowFixture.h"

#include <string>

#include "framework/Buttons.h"

namespace {

class ChannelOffOnTest : public WindowTest {
protected:
    // The answer as text that a failure prints legibly.
    static std::string Ask(const QString& command) { return Remote(command).trimmed().toStdString(); }
    // The Ch2 button of the window's permanent strip, pressed with the mouse.
    void PressCh2Display() { ClickMiddle(W->aoobCh[1]); }
    static std::string Ch2Display() { return Ask(QStringLiteral(":Ch2:Display?")); }
};

} // namespace

// Switching Ch2 off and on is no reason to change a timebase the user asked
// for, in seconds or otherwise:
// - The eye of the 1000BASE-SX/LX mask aligned on Ch2: one bit of 800 ps
//   (1.25 Gbit/s) across six divisions, 133.3 ps/div, which the
//   equivalent-time rate of at most 1e12 S/s fills with 10 x 133.3e-12 x
//   1e12 = 1333 points.
// - 3 bits/div at the demo's bit rate of 44.736 Mbit/s: 67.06 ns/div; the
//   equivalent-time period that fits 2000 points best is 2 ns / 6, so 3e9 S/s
//   x 670.6 ns = 2012 points and the scale 2012 / (3e9 x 10) = 67.0667 ns/div.
TEST_F(ChannelOffOnTest, TheTimebaseAskedForStays)
{
    const struct {
        const char* name;
        const char* setting;
        const char* asked;
        const char* timebase;
    } rows[] = {
        {"mask aligned",
         ":Mask:CompareWith Ch2;:Mask:CreateAs Std;:Mask:Std:BuildImmediate ON;:Mask:TestOn ON;:Mask:Std:Align ON",
         ":INSTR:TimeBase:ScaleT?;:INSTR:TimeBase:RecLen?", "133.3 ps/div;1333"},
        {"scale in bits", ":TB:Units Bit;:TB:BitScale 3",
         ":TB:BitScale?;:INSTR:TimeBase:ScaleT?;:INSTR:TimeBase:RecLen?", "3 Bit/div;67.0667 ns/div;2012"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString asked = QLatin1String(row.asked);
        // From the timebase the program starts with, as the user types it.
        Remote(QStringLiteral(":INSTR:TimeBase:RecLen 2000;:INSTR:TimeBase:ScaleT 1E-8"));
        Remote(QLatin1String(row.setting));
        ASSERT_EQ(Ask(asked), row.timebase);
        PressCh2Display();
        ASSERT_EQ(Ch2Display(), "OFF");
        EXPECT_EQ(Ask(asked), row.timebase);
        PressCh2Display();
        ASSERT_EQ(Ch2Display(), "ON");
        EXPECT_EQ(Ask(asked), row.timebase);
        Remote(QStringLiteral(":Mask:Std:Align OFF;:Mask:TestOn OFF;:TB:Units Time"));
    }
}
