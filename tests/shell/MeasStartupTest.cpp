// Measurements as a remote client reaches them in the running program: the
// demo instrument's sine on Ch1 measured, statistics counting with the
// acquisitions, and a limit test that fails and stops the acquisition.
#include "ShellFixture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "display/AnnotationLayer.h"
#include "display/ScreenContainer.h"
#include "display/ScreenLayers.h"
#include "framework/PageControl.h"
#include "instrument/demo/GssTypes.h"
#include "framework/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

using testsupport::WaitFor;

class MeasStartupTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        ASSERT_TRUE(WaitFor([] { return AcquisitionCount() >= 3; }));
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }
    static QString Ask(const QString& command)
    {
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(command, respond, error)) << error.toStdString();
        return respond;
    }
    // An answer "number blank [prefix]unit" as a value.
    static double Value(const QString& command)
    {
        return testsupport::AnswerValue(Ask(command));
    }
    // The points of a waveform saved as verbose text: a value a line after
    // the line of the trigger time.
    static std::vector<double> RecordOfTextFile(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray text = f.readAll();
        const qsizetype at = text.indexOf("(Trigger Time");
        if (at < 0) return {};
        std::vector<double> points;
        for (const QByteArray& line : text.mid(at).split('\n').mid(1)) {
            bool ok = false;
            const double v = line.trimmed().toDouble(&ok);
            if (ok) points.push_back(v);
        }
        return points;
    }
    // Saves Ch1 as text under base, base0, base1 ... until the record holds
    // the signal of now alone; answers the base name that does, or nothing.
    // In equivalent-time sampling an acquisition fills a part of the record
    // and the rest keeps the points of earlier ones, so the display is cleared
    // first. The clear takes effect when an acquisition starts, so the one
    // under way may still end with the old points: the record is saved from
    // the second acquisition on, until it has no absent point left.
    QString SaveWholeCh1(const QString& base)
    {
        Ask(QStringLiteral(":*ClrDispl"));
        const int64_t cleared = CompletedAcquisitions();
        if (!WaitFor([cleared] { return CompletedAcquisitions() >= cleared + 2; })) return {};
        for (int k = 0; k < 20; ++k) {
            const QString name = base + QString::number(k);
            Ask(QStringLiteral(":Save:Disk:FileType Wfm;:Save:Disk:Source Ch1;:Save:Disk:NameMode Manual;"
                               ":Save:Disk:FileFormat Verbose;:Save:Disk:FileName ") +
                name + QStringLiteral(";:Save:Disk:ExecSave"));
            if (!WaitFor([&] { return QFile::exists(name + QStringLiteral(".txt")); })) return {};
            const std::vector<double> points = RecordOfTextFile(name + QStringLiteral(".txt"));
            // An absent point is saved as the lowest value a float holds.
            if (!points.empty() && std::all_of(points.begin(), points.end(), [](double v) { return std::fabs(v) < 1e30; }))
                return name;
            const int64_t seen = CompletedAcquisitions();
            if (!WaitFor([seen] { return CompletedAcquisitions() > seen; })) return {};
        }
        return {};
    }
};

TEST_F(MeasStartupTest, DemoSineMeasuredWithStatisticsAndALimitTest)
{
    const gss::TGssGeneratorSettings demo = gss::DefaultGssSettings().Gen[0];
    Ask(QStringLiteral(":Header OFF;:Meas:Display Statistic;:Meas:Ch1:XParam Freq,Rise;:Meas:Ch1:YParam Ampl"));
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Area:ActivePage?")), QStringLiteral("MEAS")) << "a remote client's switch shows the page";
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? LIST")),
              QStringLiteral("\r\n1  Amplitude (Ch1)\r\n2  Frequency (Ch1)\r\n3  Rise Time (Ch1)"));
    ASSERT_TRUE(WaitFor([] { return Value(QStringLiteral(":Meas:Res? 3:Wfm")) >= 40; }));

    // The sine of generator A: its frequency, its peak-to-peak amplitude and
    // the 10-90 % rise time of a sine. The demo's noise and band limit spread
    // one waveform's amplitude over about -1.6 .. 0 % of the generator's and
    // its rise time over about -3.5 .. +1.5 % of the ideal sine's; the means
    // over the waveforms so far lie closer.
    const double rise = 2 * std::asin(0.8) / (2 * M_PI * demo.Frequency);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 1")), demo.Amplitude[0], 0.025 * demo.Amplitude[0]);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 2")), demo.Frequency, 0.01 * demo.Frequency);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 3")), rise, 0.05 * rise);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 1:Mean")), demo.Amplitude[0], 0.01 * demo.Amplitude[0]);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 2:Mean")), demo.Frequency, 0.01 * demo.Frequency);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 3:Mean")), rise, 0.02 * rise);
    EXPECT_TRUE(Ask(QStringLiteral(":Meas:Res? 1")).endsWith(QStringLiteral("V")));

    // The Measure page of the window shows the same.
    TBottomPage* page = GetMeasAreaPage(mrtMeas);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ColumnCount(), 7);
    EXPECT_EQ(page->GetHot(1), QStringLiteral("Current"));
    EXPECT_EQ(page->GetCellValue(2, 0), QStringLiteral("Frequency (Ch1)"));
    EXPECT_TRUE(page->GetCellValue(2, 1).endsWith(QStringLiteral("MHz"))) << page->GetCellValue(2, 1).toStdString();
    ASSERT_NE(page->CellLabel(2, 0), nullptr);
    EXPECT_EQ(page->CellLabel(2, 0)->text(), QStringLiteral("Frequency (Ch1)"));

    // Statistics count up with the acquisitions.
    const double counted = Value(QStringLiteral(":Meas:Res? 1:Wfm"));
    ASSERT_TRUE(WaitFor([counted] { return Value(QStringLiteral(":Meas:Res? 1:Wfm")) > counted + 5; }));

    // A window below the measured amplitude fails every tested waveform; the
    // test runs until 20 waveforms and then stops the acquisition.
    EXPECT_EQ(Ask(QStringLiteral(":Limit1:Res? Fail")), QStringLiteral("LIMIT TEST FOR PARAMETER IS PASSIVE"));
    Ask(QStringLiteral(":Limit1:Activ ON;:Limit1:Mode Limit;:Limit1:UpLimit 0.3;:Limit1:LowLimit 0.1"));
    Ask(QStringLiteral(":Limit:RunUntil Wfm;:Limit:NWfms 20;:Limit:TestOn ON"));
    ASSERT_TRUE(WaitFor([] { return Ask(QStringLiteral(":Limit:TestOn?")) == QLatin1String("OFF"); }));
    EXPECT_EQ(Ask(QStringLiteral(":*RunControl?")), QStringLiteral("STOP"));
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? 1:TestWfm")), QStringLiteral("20"));
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? 1:Fail")), QStringLiteral("20"));
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? 2:TestWfm")), QStringLiteral("0")) << "its slot is not active";
}

// The histogram of Ch1's levels: its page lists the results and the screen
// shows its bars; annotations mark the edges of an annotated rise time.
TEST_F(MeasStartupTest, HistogramPageAndBarsAndAnnotatedEdges)
{
    Ask(QStringLiteral(":Header OFF;:Hist:Axis Vert;:Hist:Units Percent;:Hist:WVert:Left 0;:Hist:WVert:Right 100"));
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Area:ActivePage?")), QStringLiteral("HIST"));
    ASSERT_TRUE(WaitFor([] { return Value(QStringLiteral(":Hist:Res? Wfm")) >= 5; }));
    TBottomPage* page = GetMeasAreaPage(mrtHist);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetCellValue(4, 0), QStringLiteral("Waveforms"));
    EXPECT_TRUE(page->GetCellValue(4, 1).startsWith(QStringLiteral("  =   "))) << page->GetCellValue(4, 1).toStdString();
    EXPECT_TRUE(page->GetCellValue(2, 3).endsWith(QStringLiteral("V"))) << "Pk-Pk in the source's unit";
    ASSERT_NE(ScopeCRT(), nullptr);
    const THistLayer* bars = ScopeCRT()->HistLayer();
    ASSERT_NE(bars, nullptr);
    int longest = 0;
    for (int y = 0; y <= bars->YLast(); ++y) longest = std::max(longest, bars->BarLength(y));
    EXPECT_GT(longest, 10);

    // Measuring a rise time on the Measure page annotates its edges.
    Ask(QStringLiteral(":Meas:Display Param;:Meas:Ch1:XParam Rise"));
    ASSERT_TRUE(WaitFor([] { return Ask(QStringLiteral(":Meas:Res? 1")).endsWith(QStringLiteral("s")); }));
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Area:ActivePage?")), QStringLiteral("MEAS"));
    ASSERT_TRUE(WaitFor([] { return ScopeCRT()->GetAnnotationLayer(1, 0)->LabelDrawn(1); }, testsupport::kGuardMs));
    EXPECT_TRUE(ScopeCRT()->GetAnnotationLayer(1, 0)->LabelDrawn(2));
}

// The labels a parameter does not use belong to no layer: annotating a rise
// time of Ch2 keeps its annotation layer on Ch2's screen with both edges drawn.
TEST_F(MeasStartupTest, AnnotationOfASecondChannelStaysOnItsScreen)
{
    Ask(QStringLiteral(":Header OFF;:Ch2:Display ON;:Meas:Display Param;:Meas:Ch2:XParam Rise"));
    ASSERT_TRUE(WaitFor([] { return Ask(QStringLiteral(":Meas:Res? 1")).endsWith(QStringLiteral("s")); }));
    ASSERT_TRUE(WaitFor([] { return ScopeCRT()->GetAnnotationLayer(1, 1)->LabelDrawn(1); }, testsupport::kGuardMs));
    EXPECT_TRUE(ScopeCRT()->GetAnnotationLayer(1, 1)->LabelDrawn(2));
}

// A waveform loaded into a memory from a text file is measured again at
// once: in Single mode, where new data alone measures nothing, the memory's
// amplitude is that of the file.
TEST_F(MeasStartupTest, AMemoryLoadedFromATextFileIsMeasuredAgain)
{
    const double amplitude = gss::DefaultGssSettings().Gen[0].Amplitude[0];
    Ask(QStringLiteral(":Header OFF;:GSS:A:Vert:Ch1:Amplitude %1").arg(amplitude / 2));
    const QString half = SaveWholeCh1(FDir.File(QStringLiteral("half")));
    ASSERT_FALSE(half.isEmpty());
    const std::vector<double> saved = RecordOfTextFile(half + QStringLiteral(".txt"));
    // The peaks of the half amplitude, with room for the noise; a point of the
    // whole amplitude would lie near twice as far out.
    double peak = 0;
    for (const double v : saved) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 0.75 * amplitude / 2);

    Ask(QStringLiteral(":GSS:A:Vert:Ch1:Amplitude %1").arg(amplitude));
    ASSERT_FALSE(SaveWholeCh1(FDir.File(QStringLiteral("whole"))).isEmpty());
    Ask(QStringLiteral(":Save:Memo:Source Ch1;:Save:M1:Save"));
    ASSERT_TRUE(WaitFor([] { return Ask(QStringLiteral(":Wfm:Source M1;:Wfm:Source?")) == QLatin1String("M1"); }));
    Ask(QStringLiteral(":*RunControl Stop;:Meas:Mode Single;:Meas:Display Param;:Meas:M1:YParam Ampl"));
    ASSERT_TRUE(WaitFor([&] { return std::fabs(Value(QStringLiteral(":Meas:Res? 1")) - amplitude) < 0.025 * amplitude; }))
        << Ask(QStringLiteral(":Meas:Res? 1")).toStdString();

    // The memory loads the file of the name set last.
    Ask(QStringLiteral(":Save:Disk:FileName ") + half + QStringLiteral(";:Save:M1:LoadFromDsk"));
    ASSERT_TRUE(WaitFor([&] {
        return std::fabs(Value(QStringLiteral(":Meas:Res? 1")) - amplitude / 2) < 0.025 * amplitude / 2;
    }, testsupport::kGuardMs)) << Ask(QStringLiteral(":Meas:Res? 1")).toStdString();
}

} // namespace
