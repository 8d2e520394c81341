// The channel commands on the demo instrument's own model, as a remote
// client sees them after the real start: the model's two channels shown at
// first, an absent channel that cannot be switched on, and the bands the
// model offers.
#include "StartedProgram.h"

#include "acquisition/ChannelAccess.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/SignalSources.h"
#include "waveforms/TreeLookup.h"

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
    auto* src = FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("Trig:Analog:Source"));
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->Items(), (QStringList{QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("NON"), QStringLiteral("EXT")}));
    EXPECT_TRUE(src->IsItemDisabled(2));

    // No Middle bandwidth on this model: its button is off on every band switch.
    ASSERT_FALSE(HasMiddleBandwidth());
    auto* band = FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("Ch1:Band"));
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->IsItemDisabled(1));
    EXPECT_FALSE(band->IsItemDisabled(2));
}
