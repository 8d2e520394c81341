// The calibrator output, the waveform generator and the pulse pattern
// generator as a user and a remote client see them in the running program.
#include "StartedProgram.h"

#include <QFile>

#include "acquisition/AwgOutput.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "waveforms/SetupFiles.h"
#include "framework/TreeLookup.h"

namespace {

bool Disabled(const char* path)
{
    TAppleHandler* h = FindHandlerAt(QLatin1String(path));
    return h && h->Disabled();
}

double Value(const char* path)
{
    auto* h = FindHandlerAt<TDoubleEditApplHandler>(QLatin1String(path));
    return h ? h->GetValueForProgram() : -999;
}

} // namespace

using OutputsProgram = StartedProgram;

TEST_F(OutputsProgram, CalibratorKeepsLevelsPeriodAndEnablingConsistent)
{
    Exec(QStringLiteral(":InOut:Calibr:Wfm DC"));
    EXPECT_FALSE(Disabled("InOut:Calibr:Voltage"));
    EXPECT_TRUE(Disabled("InOut:Calibr:Mode"));
    EXPECT_TRUE(Disabled("InOut:Calibr:Amplitude"));
    EXPECT_TRUE(Disabled("InOut:Calibr:Period"));

    Exec(QStringLiteral(":InOut:Calibr:Wfm Mndr1k;:InOut:Calibr:Amplitude 0.6;:InOut:Calibr:Offset 0"));
    EXPECT_DOUBLE_EQ(GetCalibratorHighLevel(), 0.3);
    EXPECT_DOUBLE_EQ(GetCalibratorLowLevel(), -0.3);
    // On a 1 V model an offset of 0.7 V leaves room for 0.6 V of amplitude.
    Exec(QStringLiteral(":InOut:Calibr:Offset 0.7"));
    auto* ampl = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("InOut:Calibr:Amplitude"));
    ASSERT_NE(ampl, nullptr);
    EXPECT_NEAR(ampl->Max(), 0.6, 1e-9);

    Exec(QStringLiteral(":InOut:Calibr:Mode HighLow;:InOut:Calibr:LowLvl -0.3;:InOut:Calibr:HighLvl -0.5"));
    EXPECT_DOUBLE_EQ(GetCalibratorHighLevel(), -0.5);
    EXPECT_NEAR(GetCalibratorLowLevel(), -0.51, 1e-9) << "the low level keeps 10 mV below";
    EXPECT_NEAR(Value("InOut:Calibr:Offset"), -0.505, 1e-9);

    // 400 kHz is between 2 µs and 3 µs: the period moves to the next it can take.
    Exec(QStringLiteral(":InOut:Calibr:Wfm Freq;:InOut:Calibr:Period 2e-6;:InOut:Calibr:Frequency 400000"));
    EXPECT_NEAR(Value("InOut:Calibr:Period"), 3e-6, 1e-12);
    EXPECT_NEAR(Value("InOut:Calibr:Frequency"), 333333.33, 0.01);
    Exec(QStringLiteral(":InOut:Calibr:Frequency 450000"));
    EXPECT_NEAR(Value("InOut:Calibr:Period"), 2e-6, 1e-12) << "back to the nearest period";

    Exec(QStringLiteral(":InOut:Calibr:Wfm Off"));
    EXPECT_EQ(GetCalibratorWaveform(), 0);
}

TEST_F(OutputsProgram, GeneratorLevelsStayWithinTheRangeAcrossTheLoad)
{
    Exec(QStringLiteral(":AWG:Out1:LoadType ZHigh;:AWG:Out1:AmplPp 2;:AWG:Out1:Offset 2"));
    EXPECT_NEAR(Value("AWG:Out1:High"), 2.8, 1e-9);
    EXPECT_NEAR(Value("AWG:Out1:Low"), 1.2, 1e-9);
    EXPECT_NEAR(Value("AWG:Out1:AmplPp"), 1.6, 1e-9);
    EXPECT_TRUE(FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("AWG:Out1:AmplPp"))->ColorRedYellow());
    Exec(QStringLiteral(":AWG:Out1:Offset 0"));
    EXPECT_NEAR(Value("AWG:Out1:AmplPp"), 2, 1e-9) << "the typed amplitude comes back";
    EXPECT_NEAR(Value("AWG:Out1:High"), 1, 1e-9);

    // Across 50 Ω the output shows half of what is stored.
    Exec(QStringLiteral(":AWG:Out2:LoadType Z50Ohm;:AWG:Out2:AmplPp 0.5"));
    EXPECT_NEAR(Value("AWG:Out2:AmplPp"), 1, 1e-9);
    EXPECT_EQ(Exec(QStringLiteral(":AWG:Out2:AmplPp?")), QStringLiteral("500 mVpp"));

    // A typed width survives a shorter period and comes back with the longer one.
    Exec(QStringLiteral(":AWG:Out1:Wfm Pulse;:AWG:Out1:Period 1e-5;:AWG:Out1:Width 8e-6;:AWG:Out1:Period 5e-6"));
    EXPECT_NEAR(Value("AWG:Out1:Width"), 4.975e-6, 1e-12);
    Exec(QStringLiteral(":AWG:Out1:Period 1e-5"));
    EXPECT_NEAR(Value("AWG:Out1:Width"), 8e-6, 1e-12);

    Exec(QStringLiteral(":AWG:Out1:Wfm DC"));
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("AWG:Out1:Freq"))->Invisible());
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("AWG:Out1:Phase"))->Invisible());
    EXPECT_FALSE(FindHandlerAt(QStringLiteral("AWG:Out2:Freq"))->Invisible());
}

TEST_F(OutputsProgram, PatternGeneratorEnablesWhatItsPatternUses)
{
    Exec(QStringLiteral(":PPG:PattType Data;:PPG:PattLength Len8"));
    auto* data = FindHandlerAt<TCheckSwApplHandler>(QStringLiteral("PPG:Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->Disabled());
    EXPECT_TRUE(Disabled("PPG:PattSize"));
    EXPECT_EQ(data->DisableBtns(), 0xFFFFFF00ull);
    Exec(QStringLiteral(":PPG:PattLength Len4;:PPG:SetData1"));
    EXPECT_EQ(data->GetValueForProgram(), 0xFFFFFFFFull) << "all 32 bits, though only four can be switched";
    Exec(QStringLiteral(":PPG:ClearData"));
    EXPECT_EQ(data->GetValueForProgram(), 0u);
    Exec(QStringLiteral(":PPG:ClkSource Extern"));
    EXPECT_EQ(FindHandlerAt<TLabelApplHandler>(QStringLiteral("NOGPIB:PPG:ClkFreq"))->GetValueForProgram(),
              QStringLiteral("5 MHz"));
    Exec(QStringLiteral(":PPG:DtRateMd Custom"));
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("PPG:StdBitRate"))->Invisible());
    EXPECT_FALSE(FindHandlerAt(QStringLiteral("PPG:CustBitRate"))->Invisible());
}

// The generator's standard rates are the bit-rate list as it stands when the
// generator's commands are registered: before the list file is read, so the
// list is empty and offers its one item, 2.5 Gb/s. Its mnemonic: "2.5 G"
// with the prefix in place of the point is "2G5", shorter than five
// characters, so "000" is appended: "2G5000".
TEST_F(OutputsProgram, PatternGeneratorStartsWithTheOneRateOfAnEmptyList)
{
    auto* rates = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("PPG:StdBitRate"));
    ASSERT_NE(rates, nullptr);
    EXPECT_EQ(rates->Items(), QStringList{QStringLiteral("2G5000")});
    EXPECT_EQ(Exec(QStringLiteral(":PPG:StdBitRate?")), QStringLiteral("2G5000"));
    // The list file is read after the window exists: the timebase's bit
    // rates take its 59 rates (the file was made from the defaults), the
    // generator keeps what it registered.
    auto* timebase = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("TB:BitRate"));
    ASSERT_NE(timebase, nullptr);
    EXPECT_EQ(timebase->Items().size(), 59);

    // A setup keeps the one rate; a setup line naming a rate the generator
    // does not offer (the first default, 44.736 Mb/s) changes nothing.
    const QString setup = FDir.File(QStringLiteral("ppg.set"));
    ASSERT_TRUE(SaveSetupFile(setup, false));
    QFile f(setup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    const QList<QByteArray> lines = text.split('\n');
    QList<QByteArray> stored;
    for (const QByteArray& line : lines)
        if (line.contains("PPG:StdBitRate")) stored << line.trimmed();
    EXPECT_EQ(stored, QList<QByteArray>{QByteArrayLiteral("PPG:StdBitRate 2G5000")});
    text.replace("PPG:StdBitRate 2G5000", "PPG:StdBitRate 44M736");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    ASSERT_TRUE(LoadSetupFile(setup, false));
    EXPECT_EQ(Exec(QStringLiteral(":PPG:StdBitRate?")), QStringLiteral("2G5000"));
    EXPECT_EQ(rates->Items().size(), 1);
}
