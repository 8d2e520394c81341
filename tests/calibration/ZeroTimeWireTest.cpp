// The zero-time constants of the time base as they reach an instrument: each
// handler's value goes on the wire under the instrument's name for that same
// input, so that a later store writes it into the right flash constant.
#include "CalibrationFixture.h"

#include <cmath>

#include "calibration/CalibrationConstants.h"
#include "instrument/ModelCatalogue.h"
#include "shell/InstrumentStart.h"
#include "waveforms/AcquisitionState.h"

namespace {

using ZeroTimeWireTest = CalibrationFixture;

// A four-channel model with an external trigger input of its own, where all
// four trigger inputs (the instrument's "Trig2".."Trig5") are in use. Each
// constant is set by a remote client; the instrument takes what it is sent
// and answers it back. Exactly one line goes out, under the constant's own
// name, with the value set, and the constant keeps that value.
TEST_F(ZeroTimeWireTest, EachZeroTimeGoesToTheInstrumentUnderItsOwnName)
{
    WriteDemoUnitIdentity(QStringLiteral("Demo"), ModelToModelFlashCode(tou_ModelB07), 2018, 2, 18,
                          QStringLiteral("Nr.00001"));
    Start();
    ASSERT_EQ(CurrentModel(), tou_ModelB07);
    ASSERT_TRUE(HasFourChannelsAndExtInput());
    SetRunControl(0);
    ASSERT_TRUE(WaitFor([] { return !AcquisitionRunning(); }, testsupport::kGuardMs));
    ConnectScripted();

    const struct {
        const char* constant;  // the handler, after "Flash:TB:"
        const char* wire;      // the instrument's name of it
        const char* value;     // as the client sends it
        double number;         // the value: seconds, or the code of the integer constants
    } rows[] = {
        // Trigger inputs 1..4
        {"ZeroTime:Trig2", "Flash:TB:ZeroTime:Trig2", "2E-11", 2e-11},
        {"ZeroTime:Trig3", "Flash:TB:ZeroTime:Trig3", "-3E-11", -3e-11},
        {"ZeroTime:Trig4", "Flash:TB:ZeroTime:Trig4", "4E-11", 4e-11},
        {"ZeroTime:Trig5", "Flash:TB:ZeroTime:Trig5", "5E-11", 5e-11},
        // The channels' codes of the second hardware version
        {"Time0V2:Ch1", "Flash:TB:ZeroTime:Ch1", "33024", 33024},
        {"Time0V2:Ch2", "Flash:TB:ZeroTime:Ch2", "33280", 33280},
        {"Time0V2:Ch3", "Flash:TB:ZeroTime:Ch3", "33536", 33536},
        {"Time0V2:Ch4", "Flash:TB:ZeroTime:Ch4", "33792", 33792},
    };
    // The instrument answers each name with the value the row sends under it.
    for (const auto& row : rows)
        FScript->AnswerWhen(QByteArray(row.wire) + "? ", QByteArray(row.value) + "\r\n");
    WrittenLines(QStringLiteral("Flash:TB:ZeroTime:"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.constant);
        const QString path = QStringLiteral(":Flash:TB:") + QLatin1String(row.constant);
        Exec(path + QLatin1Char(' ') + QLatin1String(row.value));
        const QStringList lines = WrittenLines(QStringLiteral("Flash:TB:ZeroTime:"));
        EXPECT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
        if (lines.size() != 1) continue;
        const QString head = QLatin1String(row.wire) + QStringLiteral("? ");
        EXPECT_EQ(lines[0].left(head.size()).toStdString(), head.toStdString());
        bool ok = false;
        const double sent = lines[0].mid(lines[0].indexOf(QLatin1String("? ")) + 2).toDouble(&ok);
        EXPECT_TRUE(ok) << lines[0].toStdString();
        EXPECT_NEAR(sent, row.number, std::fabs(row.number) * 1e-9);
        EXPECT_NEAR(TreeValue(QStringLiteral("Flash:TB:") + QLatin1String(row.constant)), row.number,
                    std::fabs(row.number) * 1e-9)
            << "the value the instrument answered back";
    }
}

} // namespace
