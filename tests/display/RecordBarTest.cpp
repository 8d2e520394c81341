// The record overview bar: where the record, the trigger mark, the middle
// mark and the zoom brackets fall for trigger positions inside and before the record.
#include <gtest/gtest.h>

#include "display/RecordBar.h"

namespace {

struct TCase {
    double TriggerPercent;
    int Trigger, Begin, Middle;
};

TEST(RecordBarTest, TriggerPositionsPlaceRecordAndMarks)
{
    // Width 315: drawing range 5..310, usable width 305.
    const TCase cases[] = {
        {50, 158, 5, 157},    // the trigger on the middle of the record
        {0, 5, 5, 157},       // at the record's start
        {100, 310, 5, 157},   // at its end
        {-50, 5, 107, 208},   // a screen span of delay: the record starts a third in
        {-20, 5, 56, 183},    // a shorter delay
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.TriggerPercent);
        TMyMemoBar bar;
        bar.resize(315, 11);
        bar.SetTimeByDiv(1e-6);
        bar.SetTriggerPosPerc(c.TriggerPercent);
        bar.Layout();
        EXPECT_EQ(bar.TriggerX(), c.Trigger);
        EXPECT_EQ(bar.RecordBeginX(), c.Begin);
        EXPECT_EQ(bar.RecordEndX(), 310);
        EXPECT_EQ(bar.MiddleX(), c.Middle);
    }
}

TEST(RecordBarTest, ZoneBracketsFollowTheZonesAndVanishWithThem)
{
    TMyMemoBar bar;
    bar.resize(315, 11);
    bar.SetTriggerPosPerc(50);
    bar.SetZoomZones(3, {10, 30});
    bar.Layout();
    EXPECT_EQ(bar.ZoneBeginX(3), 5 + 30);  // 30.5 rounds to even
    EXPECT_EQ(bar.ZoneEndX(3), 5 + 92);
    bar.SetZoomZones(3, {-1, -1});
    bar.Layout();
    EXPECT_EQ(bar.ZoneBeginX(3), -1);
}

} // namespace
