// The histogram function driven by "Hist:" commands and acquisition
// hand-overs, answered through the interpreter as a remote client sees it.
#include "MeasFixture.h"

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "measurements/HistFunction.h"

using meastest::MeasFixture;

namespace {

double VoltOfRow(int row) { return 0.5 + (row - 512) / 512.0; }

class HistFunctionTest : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        CreateRootTreeSpider();
        RegisterHistHandlers();
        Ask(QStringLiteral(":Header OFF"));
        // 600 points on row 200, 400 on row 800.
        Load(0, Make(1000, [](int i) { return VoltOfRow(i < 600 ? 200 : 800); }));
    }
    void TearDown() override
    {
        FinalizeHistFunction();
        DestroyRootTreeSpider();
        MeasFixture::TearDown();
    }
    static QString Ask(const QString& command) { return ExecuteRemoteCommandString(command); }
    static QString Res(const char* name) { return Ask(QStringLiteral(":Hist:Res? ") + QLatin1String(name)); }
};

} // namespace

TEST_F(HistFunctionTest, ResultsOfAVerticalHistogram)
{
    EXPECT_EQ(Ask(QStringLiteral(":Hist:Data?")), QStringLiteral(" OFF"));
    // The whole screen as the window (the default spans columns 1000..3000).
    Ask(QStringLiteral(":Hist:Axis Vert;:Hist:WVert:Left 0;:Hist:WVert:Right 4000"));
    ASSERT_NE(GetHistogramObject(), nullptr);
    HistHandOverStep();
    HistHandOverStep();

    // Keys are prefixes, tried in a fixed order, without regard to case.
    const struct {
        const char* name;
        QString answer;
    } cases[] = {
        {"InBox", QStringLiteral("2000 hits")},
        {"wfm", QStringLiteral("2 Wfms")},
        {"Peak", QStringLiteral("1200 hits")},
        {"PP", QStringLiteral("1.1719 V")},          // 600 rows
        {"Median", QStringLiteral("476.56 mV")},     // row 500
        {"mean2sXYZ", QStringLiteral("100 %")},
        {"Mean1S", QStringLiteral("60 %")},
        {"Mean", QStringLiteral("359.38 mV")},       // row 440
        {"StdDev", QStringLiteral("574.1 mV")},      // 293.94 rows
        {"Min", QStringLiteral("-109.38 mV")},
        {"Max-Max", QStringLiteral("1.1719 V")},
        {"Max", QStringLiteral("1.0625 V")},
        {"Nothing", QStringLiteral("BAD PARAMETER")},
    };
    for (const auto& c : cases) EXPECT_EQ(Res(c.name), c.answer) << c.name;
    EXPECT_EQ(Ask(QStringLiteral(":Header ON;:Hist:Res? Wfm")), QStringLiteral("HIST:RES:Wfm 2 Wfms"));
    Ask(QStringLiteral(":Header OFF"));

    // One line per occupied row of the window: value, comma, TAB, count (the
    // interpreter drops the last line end).
    EXPECT_EQ(Ask(QStringLiteral(":Hist:Data?")), QStringLiteral("\r\n-0.1094,\t1200\r\n1.062,\t800"));

    // Switching the source restarts; an empty window shows the blank marks.
    Ask(QStringLiteral(":Hist:Source Ch2"));
    EXPECT_EQ(GetHistogramObject()->GetN_Wfms(), 0u);
    EXPECT_TRUE(Res("Mean").startsWith(QStringLiteral("_____ ")));
    EXPECT_EQ(Res("InBox"), QStringLiteral("_____ hits"));

    Ask(QStringLiteral(":Hist:Axis Off"));
    EXPECT_EQ(GetHistogramObject(), nullptr);
    EXPECT_EQ(Ask(QStringLiteral(":Hist:Data?")), QStringLiteral(" OFF"));
}

TEST_F(HistFunctionTest, RunUntilFreezesTheAccumulation)
{
    Ask(QStringLiteral(":Hist:Axis Vert;:Hist:WVert:Left 0;:Hist:WVert:Right 4000"));
    Ask(QStringLiteral(":Hist:RunUntil Wfms;:Hist:NWfm 10"));
    for (int i = 0; i < 11; ++i) HistHandOverStep();
    EXPECT_EQ(GetHistogramObject()->GetN_Wfms(), 10u);
    EXPECT_EQ(Res("Wfm"), QStringLiteral("10 Wfms"));
    Ask(QStringLiteral(":Hist:RunReset"));
    EXPECT_EQ(GetHistogramObject()->GetN_Wfms(), 0u);

    // Samples: the window's hits stop growing once the limit is reached.
    Ask(QStringLiteral(":Hist:RunUntil Samples;:Hist:NSample 2500"));
    for (int i = 0; i < 5; ++i) HistHandOverStep();
    EXPECT_EQ(GetHistogramObject()->GetN_Hits(hpWind), 3000u);

    // A disabled source is not added.
    SignalSources().FEnablity[0] = false;
    Ask(QStringLiteral(":Hist:RunReset"));
    HistHandOverStep();
    EXPECT_EQ(GetHistogramObject()->GetN_Wfms(), 0u);
}

TEST_F(HistFunctionTest, WindowEdgesPairedAndIndependent)
{
    // Edges in percent of the screen: columns by 40, rows by 10.24 quanta.
    Ask(QStringLiteral(":Hist:Axis Vert;:Hist:Units Percent"));
    Ask(QStringLiteral(":Hist:WVert:Left 37.5"));
    EXPECT_EQ(Ask(QStringLiteral(":Hist:WVert:Right?")), QStringLiteral("87.5 %"));
    // Absolute units: the source's time of a column (1000 ns over the screen)
    // and its voltage of a row.
    Ask(QStringLiteral(":Hist:Units Absolute"));
    EXPECT_EQ(Ask(QStringLiteral(":Hist:WVert:Right?")), QStringLiteral("875 ns"));
    Ask(QStringLiteral(":Hist:WVert:Left 250ns"));
    EXPECT_EQ(Ask(QStringLiteral(":Hist:WVert:Right?")), QStringLiteral("750 ns"));
    Ask(QStringLiteral(":Hist:WVert:Top 1.2578125"));  // row 900
    EXPECT_EQ(Ask(QStringLiteral(":Hist:WVert:Bottom?")), QStringLiteral("-498.05 mV"));  // height 1022 held at row 1
    Ask(QStringLiteral(":Hist:Units Percent"));
    Ask(QStringLiteral(":Hist:SetDefWind;:Hist:Limits Independ;:Hist:WVert:Left 37.5"));
    EXPECT_EQ(Ask(QStringLiteral(":Hist:WVert:Right?")), QStringLiteral("75 %"));
    // Independent edges cannot cross.
    Ask(QStringLiteral(":Hist:WVert:Left 80"));
    EXPECT_EQ(Ask(QStringLiteral(":Hist:WVert:Left?")), QStringLiteral("75 %"));

    // The window narrows the histogram: only the upper level's rows.
    Ask(QStringLiteral(":Hist:SetDefWind;:Hist:WVert:Bottom 68.359375"));  // row 700
    HistHandOverStep();
    EXPECT_EQ(GetHistogramObject()->GetN_Hits(hpWind), 151u);  // columns 2400..3000 of row 800: points 600..750
}

TEST_F(HistFunctionTest, HorizontalHistogramAndScreenRectangle)
{
    StartHistogramFromScreenWindow(0, 0, 250, 4000, 150, false);
    EXPECT_EQ(GetHistAxis(), 2);
    EXPECT_EQ(Ask(QStringLiteral(":Hist:WHor:Top?;:Hist:WHor:Bottom?")), QStringLiteral("-11.719 mV;-207.03 mV"));
    HistHandOverStep();
    EXPECT_EQ(Res("InBox"), QStringLiteral("600 hits"));
    EXPECT_EQ(Res("Max"), QStringLiteral("599 ns"));
    EXPECT_EQ(Res("Mean"), QStringLiteral("299.5 ns"));
    const QString data = Ask(QStringLiteral(":Hist:Data?"));
    EXPECT_TRUE(data.startsWith(QStringLiteral("\r\n1E-9,\t1\r\n2E-9,\t1\r\n"))) << data.left(60).toStdString();
    EXPECT_EQ(data.count(QStringLiteral("\r\n")), 599);  // column 0 is not listed
}
