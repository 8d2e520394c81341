// Eye measurements and mask tests on the demo instrument's serial-data
// generator, through the program's real start-up and its remote interface.
#include "DemoFixture.h"

#include <QDir>
#include <QFile>

#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskFiles.h"

namespace {

using DemoEyeMaskTest = DemoFixture;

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

TEST_F(DemoEyeMaskTest, EyeResultsOfNrzRzAndPam4Signals)
{
    // NRZ and RZ: the generator's bit rate and its 400 mV swing. The RZ rate
    // comes from the means of two rising edges, a little coarser than the
    // NRZ crossings.
    const struct {
        const char* mode;
        double rateTolerance;
    } rows[] = {{"NRZ", 0.002}, {"RZ", 0.005}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        SerialData(r.mode);
        const QString m = QString::fromLatin1(r.mode);
        Run(":Eye:Measure " + m + ";:Eye:Source Ch2;:Eye:X" + m + "Param BitRate;:Eye:Y" + m + "Param EyeAmpl");
        // A few cycles: the crossings of one cycle's edges, with the noise on
        // them, put the rate up to about a tenth of a percent off (0.1002 %
        // was seen).
        ASSERT_TRUE(WaitFor([] { return Number(":Eye:Res? 1:cycle") >= 3; }, testsupport::kGuardMs));
        EXPECT_NEAR(Value(":Eye:Res? 1"), 16.6667e6, 16.6667e6 * r.rateTolerance);
        EXPECT_NEAR(Value(":Eye:Res? 2"), 0.4, 0.4 * 0.02);
    }

    SerialData("PAM4");
    Run(":GSS:C:Vert:Ch2:Noise 0.005");
    Settle();
    Run(":Eye:Measure PAM4;:Eye:YPAM4Param Up_EyeHeight,MidEyeHeight,LowEyeHeight,LevelDMean,LevelCMean,"
        "LevelBMean,LevelAMean");
    ASSERT_TRUE(WaitFor([] { return Number(":Eye:Res? 1:cycle") >= 1; }, testsupport::kGuardMs));
    // Levels at -200, -67, 67 and 200 mV (33 % and 67 % of the swing); three eyes
    // open by the level spacing less the spread of the levels.
    const double levels[4] = {Value(":Eye:Res? 7"), Value(":Eye:Res? 6"), Value(":Eye:Res? 5"), Value(":Eye:Res? 4")};
    const double expected[4] = {-0.2, -0.0667, 0.0667, 0.2};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(levels[i], expected[i], 0.015) << "level " << i;
    for (const char* eye : {":Eye:Res? 1", ":Eye:Res? 2", ":Eye:Res? 3"}) {
        const double h = Value(eye);
        EXPECT_GT(h, 0.06) << eye;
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
    ASSERT_TRUE(WaitFor([] { return Number(":Mask:Res? AllWfm") >= 20; }, testsupport::kGuardMs));
    EXPECT_EQ(Number(":Mask:Res? FailWfm"), 0);
    EXPECT_EQ(Number(":Mask:Res? FailSmpl"), 0);

    // More noise: samples fall into the eye and onto the bars.
    Run(":GSS:C:Vert:Ch2:Noise 0.08;:Mask:Testing OFF;:Mask:Testing ON");
    ASSERT_TRUE(WaitFor([] { return Number(":Mask:Res? AllWfm") >= 5; }, testsupport::kGuardMs));
    EXPECT_GT(Number(":Mask:Res? FailWfm"), 0);
    EXPECT_GT(Number(":Mask:Res? Poly1"), 0);

    // Run until the first failed waveform: the run control stops the acquisition.
    Run(":Mask:RunUntil FailedWfms;:Mask:FailWfms 1;:Mask:Testing ON");
    ASSERT_TRUE(WaitFor([] { return Run(":Mask:Testing?") == QLatin1String("OFF"); }, testsupport::kGuardMs));
    EXPECT_EQ(Run(":*RunControl?"), QStringLiteral("STOP"));
    ASSERT_TRUE(WaitStoppedAndIdle(1));
    const int64_t count = AcquisitionCount();
    // Refresh passes of the stopped program: each one a chance for a new run.
    ASSERT_TRUE(WaitStoppedAndIdle(20));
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
    ASSERT_TRUE(WaitFor([] { return Number(":Mask:Res? AllWfm") >= 5; }, testsupport::kGuardMs));
    EXPECT_GT(Number(":Mask:Res? FailSmpl"), 0);
    EXPECT_GT(Number(":Mask:Res? FailWfm"), 0);
    // "*ClrDispl" starts the counting again.
    Run(":*ClrDispl");
    EXPECT_LT(Number(":Mask:Res? AllWfm"), 5);
}

TEST_F(DemoEyeMaskTest, TheDatabaseIsMeasuredOnceAndTestedAsAWhole)
{
    SerialData("NRZ");
    Run(":Save:Disk:FileType Db;:Save:Disk:Source Ch2;:Save:Disk:RunUntil 40;:Save:Disk:FileName "
        + FDir.File(QStringLiteral("serial")) + ";:Save:Disk:ExecSave");
    // The database is a source once its collection is complete.
    ASSERT_TRUE(WaitFor([] {
        Run(":Save:Disk:DBVisible ON;:Eye:Source DB");
        return Run(":Eye:Source?") == QLatin1String("DB");
    }, testsupport::kGuardMs));

    Run(":Eye:Measure NRZ;:Eye:XNRZParam BitRate");
    ASSERT_TRUE(WaitFor([] { return Number(":Eye:Res? 1:cycle") >= 1; }, testsupport::kGuardMs));
    // The answer has four digits; the 40 noisy waveforms of a database put it
    // between 16.65 and 16.69 MHz.
    EXPECT_NEAR(Value(":Eye:Res? 1"), 16.6667e6, 16.6667e6 * 0.003);
    // The acquisitions go on, the database does not change: no new calculation.
    const int64_t handOvers = AcqHandOverCount();
    ASSERT_TRUE(WaitFor([handOvers] { return AcqHandOverCount() >= handOvers + 5; }, testsupport::kGuardMs));
    EXPECT_EQ(Number(":Eye:Res? 1:cycle"), 1);

    // The whole database against an automatic mask of one trace of it: every
    // stored waveform and sample is counted, the other bit patterns hit.
    Run(":Eye:Measure Off;:Mask:TestOn ON;:Mask:CompareWith DB;:Mask:CreateAs Auto;:Mask:Auto:Source Ch2;"
        ":Mask:Auto:Build");
    ASSERT_TRUE(WaitFor([] { return Number(":Mask:Res? AllWfm") == 40; }, testsupport::kGuardMs));
    EXPECT_GT(Number(":Mask:Res? AllSmpl"), 0);
    EXPECT_GT(Number(":Mask:Res? FailSmpl"), 0);
}
