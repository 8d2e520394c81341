// The channel commands on the demo instrument's own model, as a remote
// client sees them after the real start: the model's two channels shown at
// first, an absent channel that cannot be switched on, and the bands the
// model offers.
#include "StartedProgram.h"

#include <QTest>

#include "acquisition/ChannelAccess.h"
#include "framework/ButtonGrids.h"
#include "framework/Editors.h"
#include "framework/WindowServices.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"

using ChannelProgram = StartedProgram;

TEST_F(ChannelProgram, TwoChannelModelShowsItsChannelsAndKeepsTheAbsentOnesOff)
{
    ASSERT_EQ(GetChannelCount(), 2) << "the demo instrument is a two-channel model";
    EXPECT_EQ(PresentChannelSet(), 0b11);
    EXPECT_EQ(Exec(QStringLiteral(":Ch1:Display?;:Ch2:Display?")), QStringLiteral("ON;ON"));
    EXPECT_TRUE(SignalSources().GetEnablity(1));

    Exec(QStringLiteral(":Ch3:Display ON;:Ch3:AcqOnlyEn ON"));
    EXPECT_EQ(Exec(QStringLiteral(":Ch3:Display?;:Ch3:AcqOnlyEn?")), QStringLiteral("OFF;OFF"));
    EXPECT_FALSE(SignalSources().GetEnablity(2));

    // The trigger sources of a two-input model; "Ext" is the input in slot 3.
    auto* src = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("Trig:Analog:Source"));
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->Items(), (QStringList{QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("NON"), QStringLiteral("EXT")}));
    EXPECT_TRUE(src->IsItemDisabled(2));

    // No Middle bandwidth on this model: its button is off on every band switch.
    ASSERT_FALSE(HasMiddleBandwidth());
    auto* band = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("Ch1:Band"));
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->IsItemDisabled(1));
    EXPECT_FALSE(band->IsItemDisabled(2));
}

// The offset knob of the main window's strip edits the setting its Pos/Ofs
// switch names: the position while the switch says Pos (the default), the
// offset once the user picks Ofs; its enlarged label says which.
TEST_F(ChannelProgram, StripOffsetKnobFollowsItsPosOfsSwitch)
{
    auto* knob = dynamic_cast<TApplEditor*>(FindMainFormControl(QStringLiteral("edCh1Offset")));
    auto* mode = dynamic_cast<TApplButtonsGrid*>(FindMainFormControl(QStringLiteral("rbgCh1OfsPos")));
    ASSERT_TRUE(knob && mode);
    auto* ofsPos = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("SHADOW:Ch1:OfsPos"));
    ASSERT_NE(ofsPos, nullptr);
    ASSERT_EQ(ofsPos->GetValueForProgram(), 0) << "Pos";
    const auto type = [knob](const char* keys) {
        QTest::keyClicks(knob, QLatin1String(keys));
        QTest::keyClick(knob, Qt::Key_Return);
    };
    // "<number> [m]<unit>": the engineering prefix of small values.
    const auto number = [](const QString& answer) {
        const double v = answer.section(QLatin1Char(' '), 0, 0).toDouble();
        return answer.section(QLatin1Char(' '), 1).startsWith(QLatin1Char('m')) ? v * 1e-3 : v;
    };

    EXPECT_EQ(knob->GetKingSizeLabel(), QStringLiteral("Ch1 Position"));
    type("0.3");
    EXPECT_DOUBLE_EQ(number(Exec(QStringLiteral(":Ch1:Position?"))), 0.3);
    EXPECT_DOUBLE_EQ(number(Exec(QStringLiteral(":Ch1:Offset?"))), 0.0);

    QTest::mouseClick(mode, Qt::LeftButton, {}, mode->GetButtonRect(1).ToQRect().center());
    ASSERT_EQ(ofsPos->GetValueForProgram(), 1) << "Ofs";
    EXPECT_EQ(knob->GetKingSizeLabel(), QStringLiteral("Ch1 Offset"));
    type("0.2");
    EXPECT_DOUBLE_EQ(number(Exec(QStringLiteral(":Ch1:Offset?"))), 0.2);
    EXPECT_DOUBLE_EQ(number(Exec(QStringLiteral(":Ch1:Position?"))), 0.3);

    // The scale knob keeps the scale in either mode.
    auto* scale = dynamic_cast<TApplEditor*>(FindMainFormControl(QStringLiteral("edCh1Scale")));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->MyHandler(), FindHandlerAt(QStringLiteral("Ch1:Scale")));
}

// A malformed ADC information answer is reported through the exception
// dialog; the user may continue, and the channel keeps what was read before
// the fault.
TEST_F(ChannelProgram, AMalformedAdcAnswerIsReportedAndTheFiguresReadStay)
{
    platform::HeadlessDialogs()->Clear();
    ParseChannelAdcInfo(1, QStringLiteral("0.8,128,256"));
    ParseChannelAdcInfo(1, QStringLiteral("1.6,abc,512"));
    const auto& shown = platform::HeadlessDialogs()->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Kind, QStringLiteral("exception"));
    EXPECT_TRUE(shown[0].Text.contains(QStringLiteral("Assertion failure"))) << shown[0].Text.toStdString();
    double fullScale = 0, zero = 0, gain = 0;
    GetChannelAdcFigures(1, fullScale, zero, gain);
    EXPECT_DOUBLE_EQ(fullScale, 1.6);
    EXPECT_DOUBLE_EQ(zero, 128);
    EXPECT_DOUBLE_EQ(gain, 256);
    ASSERT_TRUE(NextWaveforms(1, testsupport::kGuardMs)) << "the program goes on";
    ParseChannelAdcInfo(1, QStringLiteral("2,20480,32000"));
}
