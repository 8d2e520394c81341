// Branch means of interleaved samples, the developed trace of a repetitive
// pulse from its hit histogram, and the settings check of the branch function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "waveforms/BranchDefect.h"
#include "waveforms/SignalObj.h"

namespace {

TEST(BranchDefect, MeansOfTheEightBranchesAsStepsAbsentPointsSkipped)
{
    const double offset[8] = {0.010, -0.004, 0.002, 0.0, -0.012, 0.006, 0.001, -0.003};
    // Present point m belongs to branch m mod 8 whatever gaps lie between them.
    const struct {
        int absentEvery;  // 0: none
        int absentRun;    // absent points in each gap
    } cases[] = {{0, 0}, {5, 1}, {3, 2}, {13, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.absentEvery << "/" << c.absentRun);
        TSignalObj op(Ch1), r(snF1);
        op.SetVoltNaDelenieAbs(0.5);
        int j = 0, m = 0;
        double sum = 0;
        while (m < 4000) {
            if (c.absentEvery && m % c.absentEvery == 0)
                for (int k = 0; k < c.absentRun; ++k) op.FReVAW[size_t(j++)] = kAbsentPoint;
            // Each branch alternates +-d around its offset, so its mean is exact.
            const double v = 1.0 + offset[m % 8] + ((m / 8) % 2 ? 0.05 : -0.05);
            op.FReVAW[size_t(j++)] = v;
            sum += v;
            ++m;
        }
        op.SetKolPointsAbs(j);
        ASSERT_TRUE(CalcBranchDefectFunction(op, r));
        ASSERT_EQ(r.KolPointsAbs(), 2000);
        for (int k = 0; k < 2000; ++k) ASSERT_NEAR(r.FReVAW[size_t(k)], 1.0 + offset[(k / 100) % 8], 1e-12) << k;
        EXPECT_NEAR(r.Middle_Y_Value(), sum / m, 1e-12);
        EXPECT_DOUBLE_EQ(r.VoltNaDelenieAbs(), 0.005);
    }
}

// A channel whose 4000 points span the ten divisions: point i is X quantum i.
// 0.25 V per division around 0 V, so row = 512 + 512 * volts.
std::unique_ptr<TSignalObj> ScreenChannel()
{
    auto s = std::make_unique<TSignalObj>(Ch1);
    s->SetKolPointsAbs(4000);
    s->SetArgNaTchkMain(1e-10);
    s->SetTimeFreq_ToDiv(4e-8);
    s->SetFactFirstPointTime(-2e-7);
    s->SetTime_LeftScreen_Main(-2e-7);
    s->SetVoltNaDelenieAbs(0.25);
    s->Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    s->SetDimens_X_Main(QStringLiteral("s"));
    return s;
}

// Low -0.5 V, high +0.5 V; linear edges of the given width starting at rise
// and fall; a negative rise starts high.
double Pulse(double x, double rise, double fall, double width)
{
    auto up = [&](double at) { return at < 0 ? 1.0 : std::clamp((x - at) / width, 0.0, 1.0); };
    const double level = std::clamp(up(rise) - up(fall), 0.0, 1.0);
    return -0.5 + level;
}

struct Developed {
    std::unique_ptr<TSignalObj> op = ScreenChannel();
    TSignalObj result{snF1};
    bool ok = false;
    int calls = 0;
};

// Adds jittered copies of f until the developer delivers (or 30 copies).
void Develop(Developed& d, const std::function<double(double)>& f, int points = 4000)
{
    TFastRandom rnd(17);
    d.op->SetKolPointsAbs(points);
    for (d.calls = 1; d.calls <= 30; ++d.calls) {
        const double shift = rnd.Uniform() * 4 - 2;
        for (int i = 0; i < points; ++i) d.op->FReVAW[size_t(i)] = f(i + shift);
        d.ok = DevelopSignalOfSource(0, *d.op, d.result);
        if (d.ok && d.calls >= 20) break;
    }
}

class DeveloperTest : public ::testing::Test {
protected:
    void TearDown() override { FreeSignalDevelopers(); }
};

TEST_F(DeveloperTest, PulseIsRebuiltWithBothEdges)
{
    Developed d;
    const double rise = 1000, fall = 2900, width = 200;
    TFastRandom rnd(2);
    int calls = 0;
    // Three waveforms of 4000 hits are needed before anything is developed.
    d.op->SetKolPointsAbs(4000);
    for (; calls < 20; ++calls) {
        const double shift = rnd.Uniform() * 4 - 2;
        for (int i = 0; i < 4000; ++i) d.op->FReVAW[size_t(i)] = Pulse(i + shift, rise, fall, width);
        const bool ok = DevelopSignalOfSource(0, *d.op, d.result);
        EXPECT_EQ(ok, calls >= 2) << calls;
    }
    TSignalDeveloper* dev = SignalDeveloper(0);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->Hits(), 80000);
    EXPECT_NEAR(dev->FTopQ, 768, 0.6);
    EXPECT_NEAR(dev->FBotQ, 256, 0.6);
    EXPECT_TRUE(dev->FEdgeFound[0]);
    EXPECT_TRUE(dev->FEdgeFound[1]);
    // Crossings in order: rising through 10, 50, 90 %, then falling.
    ASSERT_EQ(dev->FCriticalPointsCount, 6);
    const int kinds[] = {1, 2, 3, 6, 7, 8};
    const double xs[] = {1020, 1100, 1180, 2920, 3000, 3080};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dev->FMCriticalPoints[size_t(i)].Kind, kinds[i]);
        EXPECT_NEAR(dev->FMCriticalPoints[size_t(i)].X, xs[i], 6) << i;
    }

    const TSignalObj& r = d.result;
    ASSERT_EQ(r.KolPointsAbs(), 4000);
    EXPECT_DOUBLE_EQ(r.ArgNaTchkMain(), 1e-10);
    EXPECT_DOUBLE_EQ(r.FactFirstPointTime(), -2e-7);
    // On the edges (10 to 90 %) the slices give the trace; elsewhere the
    // interval centres do, which round the corners of the pulse.
    for (int x = 0; x < 4000; ++x) {
        const double want = Pulse(x, rise, fall, width);
        const bool edge = std::fabs(want) < 0.4;
        ASSERT_NEAR(r.FReVAW[size_t(x)], want, edge ? 0.01 : 0.06) << x;
        if (edge) {
            EXPECT_NE(dev->FSlopesMasterSignalQua[size_t(x)], 0) << x;
        }
    }
    for (int x : {500, 2000, 3500}) EXPECT_NEAR(r.FReVAW[size_t(x)], Pulse(x, rise, fall, width), 0.003) << x;
}

TEST_F(DeveloperTest, WithoutAMeasurableEdgeTheTraceIsTheMasterSignal)
{
    // Fast edges leave too few hits in the slices; a step down has no rising
    // edge at all. Where no edge is measured the trace is the interpolation
    // of the interval centres.
    const struct {
        double rise, fall, width;
        bool risingFound, fallingFound;
    } cases[] = {{1000, 3000, 10, false, false}, {-1, 2000, 200, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Developed d;
        Develop(d, [&](double x) { return Pulse(x, c.rise, c.fall, c.width); });
        ASSERT_TRUE(d.ok);
        TSignalDeveloper* dev = SignalDeveloper(0);
        EXPECT_EQ(dev->FEdgeFound[0], c.risingFound);
        EXPECT_EQ(dev->FEdgeFound[1], c.fallingFound);
        // Where no edge value stands the trace is the master signal: the hit
        // centres of columns 40 quanta wide joined by straight lines. Two
        // columns and more away from an edge (the copies are shifted by up to
        // 2 quanta) every centre lies on the level, so the trace is the level
        // itself, -0.5 V or +0.5 V, to a row (1/512 V at 0.25 V/div).
        const auto nearEdge = [&](int x) {
            for (double at : {c.rise, c.fall})
                if (at >= 0 && x > at - 82 && x < at + c.width + 82) return true;
            return false;
        };
        const auto trace = [&](int x) { return d.result.FReVAW[size_t(x)]; };
        int fromMaster = 0;
        for (int x = 0; x < 4000; ++x) {
            if (dev->FSlopesMasterSignalQua[size_t(x)] != 0) continue;
            ++fromMaster;
            if (!nearEdge(x)) {
                ASSERT_NEAR(trace(x), Pulse(x, c.rise, c.fall, c.width), 1.0 / 512) << x;
            }
        }
        EXPECT_EQ(fromMaster == 4000, !c.fallingFound);
        // An edge that is not measured is the straight line between the
        // centres of the columns around it: a ramp over about one column,
        // never the steep edge itself. Half way up a 10-quanta edge the
        // line has gone roughly 0.6 of the way from the centre of the column
        // before (mostly the old level) to that of the column holding the
        // edge (mostly the new one), well away from either level.
        const struct {
            double at;
            bool found;
            int direction;
        } edges[] = {{c.rise, c.risingFound, +1}, {c.fall, c.fallingFound, -1}};
        for (const auto& e : edges) {
            if (e.at < 0 || e.found) continue;
            SCOPED_TRACE(e.at);
            const int from = int(e.at) - 80, to = int(e.at + c.width) + 80;
            for (int x = from; x < to; ++x) ASSERT_GE(e.direction * (trace(x + 1) - trace(x)), -1e-12) << x;
            EXPECT_NEAR(trace(from), -0.5 * e.direction, 1.0 / 512);
            EXPECT_NEAR(trace(to), 0.5 * e.direction, 1.0 / 512);
            const double middle = trace(int(e.at + c.width / 2));
            EXPECT_GT(middle, -0.4);
            EXPECT_LT(middle, 0.4);
        }
        FreeSignalDevelopers();
    }
}

TEST_F(DeveloperTest, NoTraceWithoutLevelsOrHits)
{
    const struct {
        const char* name;
        std::function<double(double)> f;
    } cases[] = {
        {"flat line: no crossing", [](double) { return 0.1; }},
        {"all absent", [](double) { return kAbsentPoint; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Developed d;
        Develop(d, c.f);
        EXPECT_FALSE(d.ok);
        FreeSignalDevelopers();
    }
}

TEST_F(DeveloperTest, EmptyScreenIntervalsDoNotPullTheTraceDown)
{
    // The record covers the left half of the screen only.
    Developed d;
    Develop(d, [](double x) { return Pulse(x, 500, 1500, 150); }, 2000);
    ASSERT_TRUE(d.ok);
    TSignalDeveloper* dev = SignalDeveloper(0);
    EXPECT_NEAR(dev->FBotQ, 256, 0.6);
    EXPECT_EQ(dev->FMinYQ, 256);
    for (int x = 0; x < 4000; ++x) ASSERT_GT(d.result.FReVAW[size_t(x)], -0.52) << x;
    EXPECT_NEAR(d.result.FReVAW[3500], -0.5, 0.01);
}

TEST_F(DeveloperTest, ScaleChangeRestartsTheHistogramAndBadOperandsAreRefused)
{
    auto op = ScreenChannel();
    TSignalObj r(snF1);
    for (int i = 0; i < 4000; ++i) op->FReVAW[size_t(i)] = Pulse(i, 1000, 3000, 100);
    // Absent points are not counted.
    op->FReVAW[10] = kAbsentPoint;
    EXPECT_FALSE(DevelopSignalOfSource(3, *op, r));
    EXPECT_FALSE(DevelopSignalOfSource(3, *op, r));
    EXPECT_EQ(SignalDeveloper(3)->Hits(), 7998);
    op->SetVoltNaDelenieAbs(0.5);
    EXPECT_FALSE(DevelopSignalOfSource(3, *op, r));
    EXPECT_EQ(SignalDeveloper(3)->Hits(), 3999);
    EXPECT_EQ(SignalDeveloper(2), nullptr);

    EXPECT_THROW(DevelopSignalOfSource(8, *op, r), EAssertionFailed);
    FreeSignalDevelopers();
    EXPECT_EQ(SignalDeveloper(3), nullptr);
}

// ---- settings check ---------------------------------------------------------------

struct AcqState {
    int mode = 0;
    int32_t len = 50000;
    double res = 2e-9;
    bool average = true;
    int setCalls = 0, setMode = -1, avgCount = 0;
    int32_t setLen = 0;
    double setRes = 0;
};
AcqState gAcq;

TBranchDefectAcqLink TestLink()
{
    TBranchDefectAcqLink l;
    l.GetSamplingMode = [] { return gAcq.mode; };
    l.GetRecLen = [] { return gAcq.len; };
    l.GetResolution = [] { return gAcq.res; };
    l.IsAverageMode = [] { return gAcq.average; };
    l.SetTBModeLenResolution = [](int m, int32_t len, double res) {
        ++gAcq.setCalls;
        gAcq.setMode = m;
        gAcq.setLen = len;
        gAcq.setRes = res;
    };
    l.SetAverageCount = [](int n) { gAcq.avgCount = n; };
    l.SetAverageMode = [] { gAcq.average = true; };
    return l;
}

TEST(BranchDefectSettings, WrongSettingsAreReplacedAfterTheInformationBox)
{
    const struct {
        int mode;
        int32_t len;
        double res;
        bool average, right;
    } cases[] = {
        {0, 50000, 2e-9, true, true},    {0, 9901, 2e-9 + 9e-13, true, true}, {1, 50000, 2e-9, true, false},
        {0, 9900, 2e-9, true, false},    {0, 50000, 2.002e-9, true, false},    {0, 50000, 2e-9, false, false},
    };
    SetBranchDefectAcqLink(TestLink());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.len << " " << c.res << " " << c.average);
        gAcq = AcqState{c.mode, c.len, c.res, c.average};
        platform::HeadlessDialogs()->Clear();
        EXPECT_EQ(CheckBranchDefectSettings(), c.right);
        const auto& shown = platform::HeadlessDialogs()->Shown();
        if (c.right) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(gAcq.setCalls, 0);
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Text, QStringLiteral("For correct work of Branch Defect Function\r\nnext settings: \r\n  - real Time "
                                                 "sampling mode;\r\n  - 50 000 points signal length;\r\n  - 2 ns per points "
                                                 "sample period\r\n  - average 16 acquisition mode\r\nwill be implemented."));
        EXPECT_EQ(gAcq.setCalls, 1);
        EXPECT_EQ(gAcq.setMode, 0);
        EXPECT_EQ(gAcq.setLen, 50000);
        EXPECT_EQ(gAcq.setRes, 2e-9);
        EXPECT_EQ(gAcq.avgCount, 16);
        EXPECT_TRUE(gAcq.average);
    }
    SetBranchDefectAcqLink(TBranchDefectAcqLink{});
    platform::HeadlessDialogs()->Clear();
}

} // namespace
