// The register-DAC and FPGA service test commands, driven as a remote client
// drives them: the lines they put on the wire to an instrument, their
// answers, and the DAC selection's refusals.
#include "CalibrationFixture.h"

#include "calibration/ServiceTests.h"
#include "framework/EditHandlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ScriptedTransport.h"
#include "shell/InstrumentStart.h"
#include "waveforms/AcquisitionState.h"
#include "framework/TreeLookup.h"

namespace {

TEST(DacConversion, CodesAndVoltsOfUnipolarAndBipolarConverters)
{
    const struct {
        double fullScale;
        bool bipolar;
        int code;
        double volts;
    } rows[] = {
        {1, true, 32768, 0},       {1, true, 0, -0.5},          {1, true, 49152, 0.25},
        {2.5, false, 0, 0},        {2.5, false, 32768, 1.25},   {2.5, false, 65535, 2.5 * 65535 / 65536},
        {5, true, 16384, -1.25},   {5, false, 13107, 0.99998},  // rounds back to the nearest code
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_NEAR(DacCodeToVoltage(r.code, r.fullScale, r.bipolar), r.volts, 1e-4);
        EXPECT_EQ(DacVoltageToCode(r.volts, r.fullScale, r.bipolar), r.code);
    }
    // Beyond the range the code stops at its ends; without a full scale there is no code.
    EXPECT_EQ(DacVoltageToCode(3, 2.5, false), 65535);
    EXPECT_EQ(DacVoltageToCode(-1, 1, true), 0);
    EXPECT_EQ(DacVoltageToCode(0.5, 0, false), 0);
}

class ServiceCommandsTest : public CalibrationFixture {
protected:
    // The one-input model: its DAC list has 12 entries, fewer than the
    // selector's 20 positions.
    void StartOneInputModel()
    {
        WriteDemoUnitIdentity(QStringLiteral("Demo"), ModelToModelFlashCode(tou_ModelB01), 2018, 2, 18,
                              QStringLiteral("Nr.00001"));
        Start();
        ASSERT_EQ(CurrentModel(), tou_ModelB01);
        SetRunControl(0);
        ASSERT_TRUE(WaitFor([] { return !AcquisitionRunning(); }, testsupport::kGuardMs));
    }
    // A USB instrument on the wire in place of the demo instrument; each
    // register selection is confirmed unless listed as absent.
    void ConnectInstrument(std::initializer_list<int> absentRegisters = {})
    {
        ConnectScripted();
        for (int r = 1; r < 64; r += 2) {
            const bool absent = std::find(absentRegisters.begin(), absentRegisters.end(), r) != absentRegisters.end();
            FScript->AnswerWhen(QStringLiteral("Test:RgDAC:Select? %1\r\n").arg(r).toLatin1(),
                                absent ? QByteArray("0\r\n") : QByteArray::number(r) + "\r\n");
        }
    }
    // The test lines written since the last call.
    QStringList TestLines() { return WrittenLines(QStringLiteral("Test:")); }
};

TEST_F(ServiceCommandsTest, CommandsSendTheirWireLinesAndAnswerTheirQueries)
{
    StartOneInputModel();
    ConnectInstrument();
    const struct {
        const char* command;
        QStringList lines;
    } rows[] = {
        {":RampTest:Operat CycRdBlock", {"Test:FPGA:Mode CycRdBlock"}},
        {":RampTest:Operat CYCWRINC", {"Test:FPGA:Mode CycWrInc"}},
        {":RampTest:OpWrite", {"Test:FPGA:OneWrire"}},
        {":RampTest:Address 4660", {"Test:FPGA:Address 4660"}},
        {":RampTest:Data 43981", {"Test:FPGA:Data 43981"}},
        {":RampTest:DumpAddress 100;:RampTest:MeanCode1 4000;:RampTest:OpRead", {}},
        {":RampDAC:Mode Manual", {"Test:RgDAC:Cycle Off"}},
        // the register of position 5 is 11; the mode follows the selection
        {":RampDAC:Select 5", {"Test:RgDAC:Select? 11", "Test:RgDAC:Cycle Off"}},
        {":RampDAC:InitData 32768", {"Test:RgDAC:Data 32768"}},
        {":RampDAC:Mode Cycle", {"Test:RgDAC:Cycle On"}},
    };
    TestLines();
    for (const auto& row : rows) {
        Exec(QString::fromLatin1(row.command));
        EXPECT_EQ(TestLines(), row.lines) << row.command;
    }
    EXPECT_EQ(Exec(QStringLiteral(":RampTest:Address?;:RampTest:Data?;:RampTest:DumpAddress?;:RampTest:MeanCode1?")),
              QStringLiteral("0x1234;0xABCD;0x0064;0x0FA0"));
    EXPECT_EQ(Exec(QStringLiteral(":RampTest:Operat?;:RampDAC:Select?;:RampDAC:Mode?")),
              QStringLiteral("CYCWRINC;5;CYCLE"));
    // Position 5 is the second time-base ramp: 2.5 V full scale, inverted, so
    // code 32768 reads as -1.25 V.
    EXPECT_DOUBLE_EQ(DacTestFullScale(), 2.5);
    EXPECT_TRUE(DacTestInvert());
    EXPECT_EQ(Exec(QStringLiteral(":RampDAC:InitVoltage?")), QStringLiteral("-1.25 V"));
    // In Cycle mode neither the code nor the voltage is set by hand.
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("RampDAC:InitData"))->Disabled());
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("RampDAC:InitVoltage"))->Disabled());
    Exec(QStringLiteral(":RampDAC:Mode Manual"));
    EXPECT_FALSE(FindHandlerAt(QStringLiteral("RampDAC:InitData"))->Disabled());
    EXPECT_FALSE(FindHandlerAt(QStringLiteral("RampDAC:InitVoltage"))->Disabled());
}

// A voltage typed on a control becomes the code: position 0 is the first
// input's offset converter, 2.5 V full scale and bipolar.
TEST_F(ServiceCommandsTest, VoltageFromAControlSetsTheCode)
{
    StartOneInputModel();
    ConnectInstrument();
    Exec(QStringLiteral(":RampDAC:Mode Manual;:RampDAC:Select 0"));
    auto* volts = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("RampDAC:InitVoltage"));
    ASSERT_NE(volts, nullptr);
    EXPECT_NEAR(volts->Min(), -1.25, 1e-9);
    EXPECT_NEAR(volts->Max(), 1.25 - 2.5 / 65536, 1e-4);  // to the editor's atom
    TestLines();
    volts->SetValueFromSwitcher(0.625);
    EXPECT_EQ(TestLines(), QStringList{QStringLiteral("Test:RgDAC:Data 49152")});
    EXPECT_EQ(Exec(QStringLiteral(":RampDAC:InitData?")), QStringLiteral("0xC000"));
    Exec(QStringLiteral(":RampDAC:InitData 16384"));
    EXPECT_EQ(Exec(QStringLiteral(":RampDAC:InitVoltage?")), QStringLiteral("-625 mV"));
}

// A register the instrument denies, and a position beyond the model's DAC
// list, are refused with the message and the selection goes back to 0.
TEST_F(ServiceCommandsTest, SelectionRefusesAbsentRegistersAndPositionsBeyondTheModel)
{
    StartOneInputModel();
    ConnectInstrument({3});
    platform::HeadlessDialogs()->Clear();
    Exec(QStringLiteral(":RampDAC:Select 4"));
    EXPECT_EQ(Exec(QStringLiteral(":RampDAC:Select?")), QStringLiteral("4"));
    EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());

    const struct {
        const char* position;
        const char* message;
    } rows[] = {
        {"1", "ЦАП/Reg with Index 3 is absent in this model"},
        {"12", "ЦАП/Reg with Index 12 is absent in this model"},
        {"19", "ЦАП/Reg with Index 19 is absent in this model"},
    };
    for (const auto& row : rows) {
        Exec(QStringLiteral(":RampDAC:Select 4"));
        platform::HeadlessDialogs()->Clear();
        Exec(QStringLiteral(":RampDAC:Select ") + QLatin1String(row.position));
        EXPECT_EQ(Exec(QStringLiteral(":RampDAC:Select?")), QStringLiteral("0")) << row.position;
        EXPECT_EQ(Shown(QStringLiteral("message")), QStringList{QString::fromUtf8(row.message)}) << row.position;
        // Position 0, the first input's offset converter, is what is selected now.
        EXPECT_DOUBLE_EQ(DacTestFullScale(), 2.5);
        EXPECT_TRUE(DacTestBipolar());
    }
}

} // namespace
