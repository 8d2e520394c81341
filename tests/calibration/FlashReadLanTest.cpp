// Reading the calibration copies from an instrument on the network (the demo
// simulator served on loopback) when the link breaks in the middle of a read.
#include "../shell/LanDemoInstrument.h"

#include <QHash>

namespace {

using FlashReadLanTest = LanProgramFixture;

} // namespace

TEST_F(FlashReadLanTest, ValuesAfterTheLinkBrokeInAReadAreNotTaken)
{
    ASSERT_TRUE(WaitFor([] { return UnitRunning(); }, testsupport::kGuardMs));
    // The instrument keeps the calibration values it is sent and answers them
    // back; in the middle of a read of the factory copy the connection breaks.
    QHash<QByteArray, QByteArray> flash;
    bool dropped = false;
    FLan.OnServe = [&](const QByteArray& line, QByteArray& answer) {
        const QByteArray upper = line.toUpper();
        if (!upper.startsWith("FLASH:VERTICAL:") || !upper.contains('?')) return false;
        const QByteArray key = upper.left(upper.indexOf('?'));
        const QByteArray argument = line.mid(line.indexOf('?') + 1).trimmed();
        if (!argument.isEmpty()) flash[key] = argument;
        answer = flash.value(key, "0");
        return true;
    };
    FLan.OnLine = [&](const QByteArray& line) {
        if (dropped || line.toUpper() != "FLASH:VERTICAL:CH1:MIDDLE:OFFSTZERO?") return;
        dropped = true;
        FLan.Drop();
    };
    Exec(QStringLiteral(":Flash:Vertical:StrobDly 7;:Flash:Vertical:Ch2:Full:AdcGain 3"));
    ASSERT_EQ(Exec(QStringLiteral(":Flash:Vertical:StrobDly?;:Flash:Vertical:Ch2:Full:AdcGain?")),
              QStringLiteral("7 ;3 dB"));
    // The flash holds other values than the working copy.
    flash["FLASH:VERTICAL:STROBDLY"] = "9";
    flash["FLASH:VERTICAL:CH2:FULL:ADCGAIN"] = "5";
    Exec(QStringLiteral(":Flash:Vertical:AdjRead"));
    ASSERT_TRUE(dropped);
    // Read before the break: the flash's value. After it: no answer, and
    // nothing taken, so nothing goes back to the instrument's working copy.
    EXPECT_EQ(Exec(QStringLiteral(":Flash:Vertical:StrobDly?;:Flash:Vertical:Ch2:Full:AdcGain?")),
              QStringLiteral("9 ;3 dB"));
}
