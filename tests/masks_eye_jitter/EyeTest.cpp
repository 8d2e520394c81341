// Eye histograms, the NRZ eye box and parameters, PAM4 level clusters and
// metrics, and the eye cycle with "Eye:Res", on constructed eyes whose
// crossings, levels and bit rate are known.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "masks_eye_jitter/EyeBox.h"
#include "masks_eye_jitter/EyeHist.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "masks_eye_jitter/EyeParams.h"
#include "masks_eye_jitter/Pam4Eye.h"
#include "measurements/Histograms.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

constexpr double kUndef = kAbsentPoint;

// 4000 points over the screen, one per X quantum; 1 V per division with the
// middle at 0 V, so row = 128 V + 512.
void LoadSignal(int ch, const std::vector<double>& v, double dt)
{
    TSignalObj& s = SignalObj(ch);
    const int n = int(v.size());
    s.SetKolPointsAbs(n);
    s.SetArgNaTchkMain(dt);
    s.SetKSecToAux(1);
    s.SetFactFirstPointTime(0);
    s.SetTime_LeftScreen_Main(0);
    s.SetTimeFreq_ToDiv(n * dt / 10);
    s.SetVoltNaDelenieAbs(1);
    s.SetVerticalZoom(1);
    s.SetMiddle_Y_Value(0);
    s.SetVerticalPosition(0);
    s.SetSpectrum(false);
    s.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    for (int i = 0; i < n; ++i)
        s.SetReAbs(i, v[size_t(i)]);
    SignalSources().FEnablity[ch] = true;
}

double RowToVolts(double row)
{
    return (row - 512) / 128;
}

// One NRZ waveform of pattern k (bits before, between and after the crossings
// at 1000 and 3000, each 200 quanta wide), with a little jitter and noise.
std::vector<double> NrzWave(int k)
{
    const int a = k & 1, b = (k >> 1) & 1, c = (k >> 2) & 1;
    const int j = (k * 37) % 7 - 3;
    auto level = [](int bit) { return bit ? 800.0 : 200.0; };
    std::vector<double> v(4000);
    for (int x = 0; x < 4000; ++x) {
        double row;
        if (x < 900 + j)
            row = level(a);
        else if (x < 1100 + j)
            row = level(a) + (level(b) - level(a)) * (x - 900 - j) / 200.0;
        else if (x < 2900 + j)
            row = level(b);
        else if (x < 3100 + j)
            row = level(b) + (level(c) - level(b)) * (x - 2900 - j) / 200.0;
        else
            row = level(c);
        row += ((x * 7919 + k * 31) % 9) - 4;
        v[size_t(x)] = RowToVolts(row);
    }
    return v;
}

struct EyeFixture : ::testing::Test {
    void SetUp() override
    {
        InitSignalObjects();
        InitSignalSources();
        SetSignalNames();
        CreateRootTreeSpider();
        RegisterEyeHandlers();
        Remote(":Header OFF");
    }
    void TearDown() override
    {
        FinalizeEyeHandlers();
        DestroyRootTreeSpider();
        FinalizeSignalSources();
        FinalizeSignalObjects();
    }
    static std::string Remote(const char* s) { return ExecuteRemoteCommandString(QString::fromUtf8(s)).toStdString(); }

    // Waveforms of the NRZ patterns into the eye histogram of Ch1, 1 ns per division.
    static void FillNrz(TFullHist& h, int count)
    {
        for (int k = 0; k < count; ++k) {
            LoadSignal(0, NrzWave(k % 8 + 8 * ((k / 8) % 7)), 2.5e-12);
            h.AddNewSignal(0);
        }
    }
    // Acquisitions of Ch1 handed to the eye step.
    static void Acquire(int count, int& k)
    {
        for (int i = 0; i < count; ++i, ++k) {
            LoadSignal(0, NrzWave(k % 8 + 8 * ((k / 8) % 7)), 2.5e-12);
            SignalObj(0).SetEyeIsOld(true);
            EyeMeasureOnAcquisition();
        }
    }
};

} // namespace

TEST(EyeHistTest, ColumnsFollowTheRecordLengthAndEdgeRowsAreDropped)
{
    InitSignalObjects();
    const struct {
        int points;
        int columns;
    } rows[] = {{4000, 2000}, {1000, 2000}, {2001, 1001}, {2000, 2000}, {20001, 1819}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.points);
        std::vector<double> v(size_t(r.points), 0.0);
        LoadSignal(0, v, 1e-9);
        TEyeHist h;
        h.AddSignal(0);
        EXPECT_EQ(h.SizeX(), r.columns);
        EXPECT_LE(h.SizeX(), kEyeHistMaxColumns);
        // Every point at 0 V lands on row 64.
        EXPECT_EQ(h.Points(), uint64_t(r.points));
    }
    // Rows 0, 1 and 127 are not counted; 2 and 126 are (16 rows per volt here).
    std::vector<double> v = {-64 / 16.0, -63 / 16.0, -62 / 16.0, 62 / 16.0, 63 / 16.0};
    LoadSignal(0, v, 1e-9);
    TEyeHist h;
    h.AddSignal(0);
    EXPECT_EQ(h.Points(), 2u);
    // A new vertical scale clears the grid at the next waveform.
    SignalObj(0).SetVoltNaDelenieAbs(2);
    h.AddSignal(0);
    EXPECT_EQ(h.Points(), 5u);
    FinalizeSignalObjects();
}

TEST_F(EyeFixture, NrzEyeBoxCrossingsAndParameters)
{
    Remote(":Eye:Measure NRZ");
    TFullHist& h = *EyeHistogram();
    FillNrz(h, 56);
    ASSERT_TRUE(CalcNrzEye(h));
    const TEyeGeometry& g = EyeGeometry();
    EXPECT_NEAR(g.EyeCrossing[1].Mean, 1000, 2);
    EXPECT_NEAR(g.EyeCrossing[2].Mean, 3000, 2);
    EXPECT_NEAR(g.OneLevel, 800, 1);
    EXPECT_NEAR(g.ZeroLevel, 200, 1);
    EXPECT_NEAR(g.EyeCrossLevel, 500, 3);
    EXPECT_EQ(g.EyeCrossChoice, 1);
    // Bounds at 40 % and 60 % of the crossing span, thresholds at 20 % and 80 %.
    EXPECT_NEAR(EyeBox().LeftBound, 1800, 2);
    EXPECT_NEAR(EyeBox().RightBound, 2200, 2);
    EXPECT_NEAR(EyeBox().LowThresh_Lvl1, 320, 2);
    EXPECT_NEAR(EyeBox().UpThresh_Lvl2, 680, 2);

    const TSignalObj& s = SignalObj(0);
    TEyeAnns anns;
    const struct {
        int group, number;
        double value, tolerance;
    } rows[] = {
        {eyeAxisX, 1, 2e8, 2e8 * 0.002},   // Bit Rate: 5 ns between the crossings
        {eyeAxisX, 2, 5e-9, 1e-11},        // Bit Time
        {eyeAxisX, 10, 1e8, 1e8 * 0.002},  // Frequency
        {eyeAxisX, 13, 1e-8, 2e-11},       // Period
        {eyeAxisY, 8, 600 / 128.0, 0.02},  // Eye Amplitude
        {eyeAxisY, 20, 288 / 128.0, 0.01}, // One Level
        {eyeAxisY, 26, -312 / 128.0, 0.01}, // Zero Level
        {eyeAxisY, 3, 50, 1},              // Crossing %
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number);
        EXPECT_NEAR(ComputeNrzRzParam(h, s, etNRZ, r.group, r.number, anns), r.value, r.tolerance);
    }
    // Bit Rate labels sit on the crossing level at the two crossings.
    ComputeNrzRzParam(h, s, etNRZ, eyeAxisX, 1, anns);
    EXPECT_TRUE(anns[0].Placed && anns[1].Placed);
    EXPECT_NEAR(anns[1].Col, 3000, 2);

    // Without a crossing level the edge-based parameters are undefined, the others are not.
    EyeGeometry().EyeCrossLevel = kUndef;
    for (int n : {5, 6, 9, 14})
        EXPECT_EQ(ComputeNrzRzParam(h, s, etNRZ, eyeAxisX, n, anns), kUndef) << n;
    EXPECT_NE(ComputeNrzRzParam(h, s, etNRZ, eyeAxisX, 1, anns), kUndef);
}

TEST_F(EyeFixture, FlatTraceFailsAndLeavesTheBox)
{
    Remote(":Eye:Measure NRZ");
    TFullHist& h = *EyeHistogram();
    for (int k = 0; k < 10; ++k) {
        LoadSignal(0, std::vector<double>(4000, RowToVolts(500)), 2.5e-12);
        h.AddNewSignal(0);
    }
    const TEyeBoxParameters before = EyeBox();
    EXPECT_FALSE(CalcNrzEye(h));
    EXPECT_FALSE(CalcRzEye(h));
    EXPECT_EQ(EyeBox().Left, before.Left);
    EXPECT_EQ(EyeBox().Right, before.Right);
    // Parameters of an empty eye are undefined, never a division by zero.
    TFullHist empty;
    TEyeAnns anns;
    EXPECT_EQ(ComputeNrzRzParam(empty, SignalObj(0), etNRZ, eyeAxisY, 12, anns), kUndef);
    // Every parameter of every type, on the empty and on the flat eye, is a
    // number or the undefined value: never an infinity or a NaN.
    for (TFullHist* hist : {&empty, &h})
        for (int type : {etNRZ, etRZ, etPAM4})
            for (int group : {eyeAxisX, eyeAxisY, eyeOptic}) {
                int count = 0;
                EyeParamTable(type, group, count);
                for (int n = 0; n < count; ++n) {
                    const double v = type == etPAM4 ? ComputePam4Param(*hist, SignalObj(0), group, n, anns)
                                                    : ComputeNrzRzParam(*hist, SignalObj(0), type, group, n, anns);
                    EXPECT_TRUE(v == kUndef || std::isfinite(v)) << type << " " << group << " " << n << ": " << v;
                }
            }
}

// NRZ waveforms whose bits change at the columns X (each change a ramp of 200
// quanta), crossing i shifted by up to Spread[i] quanta from one waveform to
// the next; waveform k sends the bits of k, so every crossing holds rising
// and falling edges. Levels at rows 200 and 800 as in NrzWave.
std::vector<double> NrzWaveAt(int k, const std::vector<int>& X, const std::vector<int>& Spread)
{
    std::vector<double> v(4000);
    for (int x = 0; x < 4000; ++x) {
        double row = (k & 1) ? 800 : 200;
        for (size_t i = 0; i < X.size(); ++i) {
            const int shift = Spread[i] == 0 ? 0 : (k * 37 + int(i) * 11) % (2 * Spread[i] + 1) - Spread[i];
            const double before = ((k >> i) & 1) ? 800 : 200, after = ((k >> (i + 1)) & 1) ? 800 : 200;
            const int start = X[i] + shift - 100;
            if (x >= start + 200)
                row = after;
            else if (x >= start)
                row = before + (after - before) * (x - start) / 200.0;
        }
        v[size_t(x)] = RowToVolts(row + ((x * 7919 + k * 31) % 9) - 4);
    }
    return v;
}

// The eye lies between two neighbouring crossings. Three crossings 1600
// quanta apart; the middle one jitters by +-80 quanta, more than the width of
// its arms in the band (about 55 quanta), so its projection is lower than
// that of the outer ones. The eye is the neighbouring pair nearer the middle
// of the screen, not the two fullest crossings 3200 quanta apart. A single
// crossing is no eye, and neither are crossings that run over the screen's
// edges: the left one at 30 holds the columns from 0, the right one at 3970
// those up to the last sample at 3999, and the middle one has no whole
// neighbour.
TEST_F(EyeFixture, EyeLiesBetweenNeighbouringCrossings)
{
    Remote(":Eye:Measure NRZ");
    const struct {
        std::vector<int> crossings, spread;
        bool found;
        double x1, x2;
    } rows[] = {
        {{600, 2200, 3800}, {0, 80, 4}, true, 600, 2200},
        {{300, 1900, 3500}, {4, 80, 0}, true, 1900, 3500},
        {{2000}, {0}, false, 0, 0},
        {{30, 2000, 3970}, {0, 0, 0}, false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.crossings.front());
        TFullHist& h = *EyeHistogram();
        h.ClearOldAndStartNewHistogramm();
        for (int k = 0; k < 64; ++k) {
            LoadSignal(0, NrzWaveAt(k, r.crossings, r.spread), 2.5e-12);
            h.AddNewSignal(0);
        }
        ASSERT_EQ(CalcNrzEye(h), r.found);
        if (!r.found)
            continue;
        EXPECT_NEAR(EyeGeometry().EyeCrossing[1].Mean, r.x1, 3);
        EXPECT_NEAR(EyeGeometry().EyeCrossing[2].Mean, r.x2, 3);
        // 1600 quanta are 4 ns at 1 ns per division; the eye width is the bit
        // less six deviations of the measured crossing, within the bit.
        TEyeAnns anns;
        EXPECT_NEAR(ComputeNrzRzParam(h, SignalObj(0), etNRZ, eyeAxisX, 2, anns), 4e-9, 2e-11);
        const double width = ComputeNrzRzParam(h, SignalObj(0), etNRZ, eyeAxisX, 7, anns);
        EXPECT_GT(width, 0);
        EXPECT_LT(width, 4e-9);
    }
}

TEST(EyeBoxTest, WindowsAndBoxClamps)
{
    const struct {
        double x;
        int lo, hi;
    } rows[] = {{100, 92, 108}, {100.15, 92, 108}, {100.5, 93, 108}, {99.7, 92, 107}};
    for (const auto& r : rows) {
        int lo = 0, hi = 0;
        GetWindowAround16(r.x, lo, hi);
        EXPECT_EQ(lo, r.lo) << r.x;
        EXPECT_EQ(hi, r.hi) << r.x;
    }
    SetEyeBox(-5, -10, 0, 1030);
    EXPECT_EQ(EyeBox().Left, 0);
    EXPECT_EQ(EyeBox().Right, 1);
    EXPECT_EQ(EyeBox().Bot_Lvl0, 1022);
    EXPECT_EQ(EyeBox().Top_Lvl3, 1023);
    // The whole-screen box always has the whole-screen bounds.
    ResetEyeBox();
    EXPECT_EQ(EyeBox().LowThresh_Lvl1, 1);
    EXPECT_EQ(EyeBox().UpThresh_Lvl2, 1023);
    EXPECT_EQ(EyeBox().LeftBound, 0);
    EXPECT_EQ(EyeBox().RightBound, 4000);
    EXPECT_EQ(EyeBox().Bot_Lvl0, 2);
}

TEST(Pam4Test, LevelClustersAndMetrics)
{
    InitSignalObjects();
    LoadSignal(0, std::vector<double>(4000, 0.0), 1e-9);
    TEyeHist eh;
    eh.AddSignal(0);
    auto clusters = [&](std::initializer_list<int> centres) {
        std::vector<uint64_t> h(128, 0);
        for (int c : centres)
            for (int d = -3; d <= 3; ++d)
                h[size_t(c + d)] += uint64_t(100 - 25 * std::abs(d));
        std::vector<TLevelCluster> out;
        return FindLevelClusters(h, false, eh, out);
    };
    EXPECT_EQ(clusters({20, 50, 80, 110}), 4);
    EXPECT_EQ(clusters({20, 50, 80}), 3);
    EXPECT_EQ(clusters({10, 35, 60, 85, 110}), 5);

    // Equally spaced levels at 0, 1, 2, 3 V.
    TPam4State& st = Pam4State();
    for (int i = 0; i < 4; ++i) {
        st.LevelStat[i].MeanAbs = i;
        st.LevelStat[i].SigmaAbs = 0.1;
    }
    TFullHist h;
    TEyeAnns anns;
    EXPECT_NEAR(ComputePam4Param(h, SignalObj(0), eyeAxisY, 21, anns), 1.0 / 3, 1e-12);  // ES1
    EXPECT_NEAR(ComputePam4Param(h, SignalObj(0), eyeAxisY, 18, anns), 1.0, 1e-12);      // Linearity
    EXPECT_NEAR(ComputePam4Param(h, SignalObj(0), eyeAxisY, 19, anns), 0.0, 1e-12);      // LvlDeviation
    EXPECT_NEAR(ComputePam4Param(h, SignalObj(0), eyeAxisY, 23, anns), 3.0, 1e-12);      // Peak-Peak
    st.LevelStat[0].MeanAbs = kUndef;
    EXPECT_EQ(ComputePam4Param(h, SignalObj(0), eyeAxisY, 18, anns), kUndef);
    FinalizeSignalObjects();
}

TEST_F(EyeFixture, ResQueryAnswersAndErrors)
{
    EXPECT_EQ(Remote("Eye:Res? 1"), "Eye мeasure OFF");
    Remote(":Eye:Measure NRZ");
    EXPECT_EQ(Remote("Eye:Res? 1"), "Eye measurement parameters not set");
    Remote(":Eye:XNRZParam BitRate;:Eye:YNRZParam AvgPower,EyeAmpl");
    // The optical item is refused: only two parameters are listed.
    EXPECT_EQ(Remote("Eye:Res? LIST"), "\r\n1  Bit Rate (Ch1)\r\n2  Eye Amplitude (Ch1)");
    for (const char* bad : {"Eye:Res? 0", "Eye:Res? 3", "Eye:Res? 300", "Eye:Res? x"})
        EXPECT_EQ(Remote(bad), "INVALID NUMBER OF PARAMETER") << bad;
    EXPECT_EQ(Remote("Eye:Res? 1:FOO"), "BAD STATISTIC PARAMETER");
    EXPECT_EQ(Remote("Eye:Res? 1").find("Undefined") != std::string::npos, true);
    // The interpreter puts the path before the answer's own header.
    Remote(":Header ON");
    EXPECT_EQ(Remote("Eye:Res? 2:cycle"), "EYE:RES:2:CYCLE 0");
}

TEST_F(EyeFixture, CycleCountsAndStatisticsThroughRes)
{
    Remote(":Eye:Measure NRZ;:Eye:Source Ch1;:Eye:WfmsInCycle 64;:Eye:XNRZParam BitRate");
    int k = 0;
    // Statistics off: calculations after 64, 68 and 72 waveforms.
    Acquire(63, k);
    EXPECT_EQ(Remote("Eye:Res? 1:cycle"), "0");
    Acquire(1, k);
    EXPECT_EQ(Remote("Eye:Res? 1:cycle"), "1");
    Acquire(8, k);
    EXPECT_EQ(Remote("Eye:Res? 1:TotalMeas"), "3");
    const double rate = QString::fromStdString(Remote("Eye:Res? 1:mean")).section(QLatin1Char(' '), 0, 0).toDouble();
    EXPECT_NEAR(rate, 200, 0.5);  // MBit/s
    EXPECT_NE(Remote("Eye:Res? 1"), "");

    // Statistics on: one value per cycle of 64 waveforms.
    Remote(":Eye:Statistic ON");
    Acquire(3 * 64 + 10, k);
    EXPECT_EQ(Remote("Eye:Res? 1:cycle"), "3");
    EXPECT_EQ(Remote("Eye:Res? 1:WFM"), "202");

    // A thirteenth parameter pushes out the first and becomes the annotated one.
    Remote(":Eye:XNRZParam INCLUDE Area,BitTime,CrossTime,CycleArea,EyeWidth,EyeWidthP,FallTime,Freq,JitterPP,"
           "JitterRMS,Period");
    ASSERT_EQ(EyeParamList(etNRZ).size(), 12u);
    Remote(":Eye:XNRZParam INCLUDE RiseTime");
    ASSERT_EQ(EyeParamList(etNRZ).size(), 12u);
    EXPECT_EQ(EyeParamList(etNRZ).front()->ParamsNumber, 0);  // Area: Bit Rate is gone
    EXPECT_EQ(AnnotatedEyeParam(etNRZ), 11);
    EXPECT_EQ(Remote("Eye:XNRZParam?").find("BITRATE"), std::string::npos);
}

// RZ pulses of 800 quanta in a 2000-quanta bit (ramps of 100 quanta), bits
// starting at 0 and 2000: pulse edges at 600/1400 and 2600/3400.
TEST_F(EyeFixture, RzEyeEdgesAndParameters)
{
    Remote(":Eye:Measure RZ");
    TFullHist& h = *EyeHistogram();
    for (int k = 0; k < 40; ++k) {
        const int bits[2] = {(k & 1) || k % 3 == 0, (k & 2) || k % 5 == 0};
        std::vector<double> v(4000);
        for (int x = 0; x < 4000; ++x) {
            const int bit = x < 2000 ? bits[0] : bits[1];
            const int c = x % 2000;
            double level = 0;
            if (bit) {
                if (c >= 550 && c < 650)
                    level = (c - 550) / 100.0;
                else if (c >= 650 && c < 1350)
                    level = 1;
                else if (c >= 1350 && c < 1450)
                    level = (1450 - c) / 100.0;
            }
            const double row = 200 + 600 * level + ((x * 7919 + k * 31) % 7) - 3;
            v[size_t(x)] = RowToVolts(row);
        }
        LoadSignal(0, v, 2.5e-12);
        h.AddNewSignal(0);
    }
    ASSERT_TRUE(CalcRzEye(h));
    const TEyeGeometry& g = EyeGeometry();
    EXPECT_NEAR(g.RzEdge[0].Mean, 600, 3);
    EXPECT_NEAR(g.RzEdge[1].Mean, 1400, 3);
    EXPECT_NEAR(g.RzEdge[2].Mean, 2600, 3);
    EXPECT_NEAR(g.EyeCrossLevel, 500, 3);
    TEyeAnns anns;
    const TSignalObj& s = SignalObj(0);
    // 2000 quanta are 5 ns at 1 ns per division.
    EXPECT_NEAR(ComputeNrzRzParam(h, s, etRZ, eyeAxisX, 1, anns), 2e8, 2e8 * 0.003);    // Bit Rate
    EXPECT_NEAR(ComputeNrzRzParam(h, s, etRZ, eyeAxisX, 15, anns), 2e-9, 2e-11);       // Pulse Width
    EXPECT_NEAR(ComputeNrzRzParam(h, s, etRZ, eyeAxisX, 13, anns), 40, 0.5);           // Pos Duty Cycle
    EXPECT_NEAR(ComputeNrzRzParam(h, s, etRZ, eyeAxisY, 9, anns), 600 / 128.0, 0.02);  // Eye Amplitude
}
