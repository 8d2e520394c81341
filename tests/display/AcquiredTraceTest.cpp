// A run of the demo instrument draws its samples through the container's
// trace layers onto the screen.
#include "../acquisition/AcqFixture.h"

#include <QWidget>
#include <functional>

#include "acquisition/AcqTraceSink.h"
#include "acquisition/HandOver.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "waveforms/ScreenElements.h"

namespace {

// Puts a trace container on top of the acquisition fixture, so samples decoded by AcquisitionStep
// end up as pixels that a test can read back.
struct TAcquiredTrace : AcqFixture {
    QWidget window;
    TScopeCRT* crt = nullptr;
    void SetUp() override
    {
        AcqFixture::SetUp();
        window.resize(900, 700);
        crt = new TScopeCRT(&window);  // draws what the acquisition decodes from now on
        crt->SetSizeAndPosition(0, 0, 801, 604);
    }
    void TearDown() override
    {
        // The container goes first, while its parent window and the acquisition state set up
        // before it still exist.
        delete crt;
        AcqFixture::TearDown();
    }
    // Moves the clock 1 ms before each step and tests done only after it; giving up after 20000
    // steps makes a stalled run fail instead of hang.
    bool StepUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 20000; ++i) {
            clock.AdvanceMs(1);
            AcquisitionStep();
            if (done()) return true;
        }
        return false;
    }
};

TEST_F(TAcquiredTrace, EveryAcquiredSampleShowsOnItsPixel)
{
    EXPECT_EQ(AcqTraceSink() == &sink, false) << "the container installed its own sink";
    EnableChannels(0b0001);
    src.Settings.Gen[0].Frequency = 2e6;
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 1000, 2e-9));
    SetRunControl(1);
    // Read before any stepping, so the wait ends only on a hand-over made by this run.
    const int64_t handOvers = AcqHandOverCount();
    ASSERT_TRUE(StepUntil([&] { return AcqHandOverCount() > handOvers; }));

    TTotalSignalLayer* l = crt->GetLayerOfSignal(0);
    ASSERT_NE(l, nullptr);
    TSignalScreen* scr = crt->Screen(1);
    ASSERT_EQ(l->GetSignalScreen(), scr);
    EXPECT_EQ(l->SignalLength(), 1000);
    const TScreenColor traceColour = TScreenColor(GetSignalColorOpaque(0, false) & 0xFFFFFFu);
    const TSignalObj& s = SignalObj(0);
    int drawn = 0;
    for (int i = 0; i < 1000; ++i) {
        int x = 0, y = 0;
        l->GetScreenCoordinatesOfSignalPoint(i, x, y);
        // Row 0 cannot be a drawn sample, since the expected rows below are clamped to start at 1.
        if (y == 0 || x < 1 || x > l->XLast() - 1) continue;
        ++drawn;
        // The sample's row is its voltage on the screen's scale.
        const double want = std::clamp(l->Voltage_to_LyrY(s.FReVAW[size_t(i)]), 1.0, double(l->YLast() - 1));
        EXPECT_EQ(y, int(std::nearbyint(want))) << i;
        EXPECT_EQ(scr->GetWindowPixel(x + kLeftMargin, y), traceColour) << i;
    }
    // Skipped samples check nothing, so at least 991 of the 1000 must have reached the
    // comparisons.
    EXPECT_GT(drawn, 990) << "a 2 us record on a 2 us screen";
}

} // namespace
