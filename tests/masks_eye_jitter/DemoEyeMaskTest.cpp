// Eye measurements and mask tests on the demo instrument's serial-data
// generator, through the program's real start-up and its remote interface.
// Generator C drives a clock into Ch1 (the trigger) and a PRBS into Ch2, so
// every bit boundary of Ch2 is an eye crossing.
#include "../shell/ShellFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "shell/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

class DemoEyeMaskTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        ASSERT_TRUE(WaitFor([] { return AcquisitionCount() >= 2; }, 30000));
        Run(":Header OFF");
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }

    static bool WaitFor(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    static QString Run(const char* command)
    {
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(QString::fromUtf8(command), respond, error)) << command << ": " << error.toStdString();
        return respond;
    }
    static int Number(const char* query) { return Run(query).trimmed().toInt(); }
    // A value answer such as "20.01 MBit/s" or "-300.3 mV" in base units.
    static double Value(const char* query)
    {
        const QString a = Run(query).trimmed();
        const QString number = a.section(QLatin1Char(' '), 0, 0);
        const QString unit = a.section(QLatin1Char(' '), 1);
        double scale = 1;
        if (!unit.isEmpty()) {
            const QChar p = unit[0];
            if (p == QLatin1Char('M')) scale = 1e6;
            if (p == QLatin1Char('m')) scale = 1e-3;
            if (p == QChar(0x00B5)) scale = 1e-6;
            if (p == QLatin1Char('n')) scale = 1e-9;
            if (p == QLatin1Char('k')) scale = 1e3;
            if (p == QLatin1Char('G')) scale = 1e9;
        }
        bool ok = false;
        const double v = number.toDouble(&ok);
        EXPECT_TRUE(ok) << query << " answered " << a.toStdString();
        return v * scale;
    }
    // The serial-data set-up: a 60 ns unit interval, 10 ns/div, the first
    // crossing near X 800 and the levels at +-200 mV.
    static void SerialData(const char* mode)
    {
        Run(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;:Ch2:Display ON;"
            ":GSS:C:Horiz:Frequency 16.6667MEG;:GSS:C:Horiz:Jitter 5p;:TB:TrigPos 15;:GSS:C:Vert:Ch2:Amplitude 0.4");
        Run((QStringLiteral(":GSS:C:Vert:PrbsMode ") + QLatin1String(mode)).toUtf8().constData());
    }
};

// A standard eye mask: a hexagon in the eye and bars above and below it.
void WriteStandardEyeMask(const QString& root)
{
    QDir().mkpath(root + QStringLiteral("/Serial"));
    QFile f(root + QStringLiteral("/Serial/eye.msk"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[COMMON]\nSignature=Standard Mask\nMask Name=Serial Eye\nBit Rate=16.6667 Mbps\nType of Mask=EYE\n"
            "List of Polygons=1, 2, 3\n"
            "[Polygon 1]\nNumber of Vertex=6\nVertex 1=0.25, 0.5\nVertex 2=0.4, 0.75\nVertex 3=0.6, 0.75\n"
            "Vertex 4=0.75, 0.5\nVertex 5=0.6, 0.25\nVertex 6=0.4, 0.25\n"
            "[Polygon 2]\nNumber of Vertex=4\nVertex 1=0, 1.4\nVertex 2=1, 1.4\nVertex 3=1, MAX\nVertex 4=0, MAX\n"
            "[Polygon 3]\nNumber of Vertex=4\nVertex 1=0, -0.4\nVertex 2=1, -0.4\nVertex 3=1, MIN\nVertex 4=0, MIN\n");
}

} // namespace

TEST_F(DemoEyeMaskTest, EyeResultsOfNrzAndPam4Signals)
{
    SerialData("NRZ");
    Run(":Eye:Measure NRZ;:Eye:Source Ch2;:Eye:XNRZParam BitRate;:Eye:YNRZParam EyeAmpl");
    ASSERT_TRUE(WaitFor([] { return Number(":Eye:Res? 1:cycle") >= 1; }, 60000));
    EXPECT_NEAR(Value(":Eye:Res? 1"), 16.6667e6, 16.6667e6 * 0.001);
    EXPECT_NEAR(Value(":Eye:Res? 2"), 0.4, 0.4 * 0.02);

    SerialData("PAM4");
    Run(":Eye:Measure PAM4;:Eye:YPAM4Param Up_EyeHeight,MidEyeHeight,LowEyeHeight,LevelDMean,LevelCMean,"
        "LevelBMean,LevelAMean");
    ASSERT_TRUE(WaitFor([] { return Number(":Eye:Res? 1:cycle") >= 1; }, 60000));
    // Levels at -200, -67, 67 and 200 mV (33 % and 67 % of the swing); three open eyes.
    const double levels[4] = {Value(":Eye:Res? 7"), Value(":Eye:Res? 6"), Value(":Eye:Res? 5"), Value(":Eye:Res? 4")};
    const double expected[4] = {-0.2, -0.0667, 0.0667, 0.2};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(levels[i], expected[i], 0.015) << "level " << i;
    for (const char* eye : {":Eye:Res? 1", ":Eye:Res? 2", ":Eye:Res? 3"}) {
        const double h = Value(eye);
        EXPECT_GT(h, 0.02) << eye;
        EXPECT_LT(h, 0.133) << eye;
    }
}

TEST_F(DemoEyeMaskTest, StandardMaskTestCountsFailuresOnlyWithNoise)
{
    const QString root = FDir.File(QStringLiteral("Standard"));
    WriteStandardEyeMask(root);
    SetStandardMasksFolder(root);
    RefreshStandardSelection();
    SerialData("NRZ");
    Run(":Mask:CompareWith Ch2;:Mask:Std:StdIndex 0;:Mask:Std:MaskIndex 0;:Mask:Std:BuildImmediate ON");
    EXPECT_EQ(Run(":Mask:TestOn?"), QStringLiteral("ON"));
    Run(":Mask:Testing ON");
    ASSERT_TRUE(WaitFor([] { return Number(":Mask:Res? AllWfm") >= 20; }, 60000));
    EXPECT_EQ(Number(":Mask:Res? FailWfm"), 0);
    EXPECT_EQ(Number(":Mask:Res? FailSmpl"), 0);

    // More noise: samples fall into the eye and onto the bars.
    Run(":GSS:C:Vert:Ch2:Noise 0.08;:Mask:Testing OFF;:Mask:Testing ON");
    ASSERT_TRUE(WaitFor([] { return Number(":Mask:Res? AllWfm") >= 5; }, 60000));
    EXPECT_GT(Number(":Mask:Res? FailWfm"), 0);
    EXPECT_GT(Number(":Mask:Res? Poly1"), 0);

    // Run until the first failed waveform: the run control stops the acquisition.
    Run(":Mask:RunUntil FailedWfms;:Mask:FailWfms 1;:Mask:Testing ON");
    ASSERT_TRUE(WaitFor([] { return Run(":Mask:Testing?") == QLatin1String("OFF"); }, 60000));
    EXPECT_EQ(Run(":*RunControl?"), QStringLiteral("STOP"));
    const int64_t count = AcquisitionCount();
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(AcquisitionCount(), count);
    EXPECT_GE(Number(":Mask:Res? FailWfm"), 1);
}

TEST_F(DemoEyeMaskTest, MaskTestOnAFunctionRecordsHits)
{
    SerialData("NRZ");
    // F1 follows Ch2; an automatic mask around a quiet trace, then noise.
    Run(":F1:Source1 Ch2;:F1:Category Arithm;:F1:ArithmOp Multiply;:F1:Source2 Constant;:F1:Const 1;:F1:On ON");
    Run(":Mask:CompareWith F1;:Mask:CreateAs Std");
    const QString root = FDir.File(QStringLiteral("Standard"));
    WriteStandardEyeMask(root);
    SetStandardMasksFolder(root);
    RefreshStandardSelection();
    Run(":Mask:Std:StdIndex 0;:Mask:Std:MaskIndex 0;:Mask:Std:BuildImmediate ON;:GSS:C:Vert:Ch2:Noise 0.08");
    Run(":Mask:Testing ON");
    ASSERT_TRUE(WaitFor([] { return Number(":Mask:Res? AllWfm") >= 5; }, 60000));
    EXPECT_GT(Number(":Mask:Res? FailSmpl"), 0);
    EXPECT_GT(Number(":Mask:Res? FailWfm"), 0);
    // "*ClrDispl" starts the counting again.
    Run(":*ClrDispl");
    EXPECT_LT(Number(":Mask:Res? AllWfm"), 5);
}
