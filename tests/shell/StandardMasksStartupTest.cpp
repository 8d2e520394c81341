// The standard masks the program ships, as a remote client reaches them in the
// running program: the standards listed, each mask loaded and tested on the
// demo instrument's signal at the mask's own bit rate; and the message a user
// reads when the USB instrument may not be opened.
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "display/ScreenContainer.h"
#include "framework/AutomationObject.h"
#include "framework/DataFolders.h"
#include "instrument/UsbTransport.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "shell/Startup.h"

namespace {

using testsupport::WaitFor;

class StandardMasksStartupTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        ASSERT_TRUE(WaitFor([] { return AcquisitionCount() >= 3; }));
        Ask(QStringLiteral(":Header OFF"));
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
        EXPECT_TRUE(TCOMRC::Execute(command, respond, error)) << command.toStdString() << ": " << error.toStdString();
        return respond;
    }
    static int Counter(const char* name) { return Ask(QStringLiteral(":Mask:Res? ") + QLatin1String(name)).toInt(); }
    // Restarts the counting and waits for the given number of tested waveforms.
    static bool TestWaveforms(int count)
    {
        Ask(QStringLiteral(":Mask:Testing OFF;:Mask:Testing ON"));
        return WaitFor([count] { return Counter("AllWfm") >= count; });
    }
    // The mask in force as the lists name it, built into the raster.
    static void ExpectLoaded(const QString& name, TKindOfMask kind, int polygons)
    {
        EXPECT_EQ(CurrentMask().FStdMskName, name);
        EXPECT_EQ(CurrentMask().FKindOfMask, kind);
        ASSERT_NE(MaskImage(), nullptr);
        EXPECT_EQ(MaskImage()->PolygonCount(0), polygons);
    }
};

TEST_F(StandardMasksStartupTest, StandardsAndTheirMasksAreListed)
{
    EXPECT_EQ(Ask(QStringLiteral(":Mask:Std:StdsList?")),
              QStringLiteral(" =\r\n0: Ethernet optical (IEEE 802.3);\r\n1: DS1 and DS3 electrical (ANSI T1.102)"));
    Ask(QStringLiteral(":Mask:Std:StdIndex 0"));
    EXPECT_EQ(Ask(QStringLiteral(":Mask:Std:MasksList?")),
              QStringLiteral(" =\r\n0: 1000BASE-SX/LX;   1.25 Gbps;   NRZ optical, 8B/10B;"
                             "\r\n1: 10GBASE-SR/LR/ER;   10.3125 Gbps;   NRZ optical, 64B/66B;"
                             "\r\n2: 40GBASE-SR4;   10.3125 Gbps;   NRZ optical, per lane, 64B/66B;"
                             "\r\n3: 100GBASE-SR4;   25.78125 Gbps;   NRZ optical, per lane, 64B/66B"));
    Ask(QStringLiteral(":Mask:Std:StdIndex 1"));
    EXPECT_EQ(Ask(QStringLiteral(":Mask:Std:MasksList?")),
              QStringLiteral(" =\r\n0: DS1;   1.544 Mbps;   AMI/B8ZS, 100 Ohm, isolated pulse scaled to a peak of 1;"
                             "\r\n1: DS3;   44.736 Mbps;   B3ZS, 75 Ohm, isolated pulse scaled to a peak of 1"));
    // The shipped files are complete: nothing had to be written back into them.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(StandardMasksStartupTest, EyeMaskPassesTheDemoNrzSignalAtItsBitRate)
{
    // The demo's PRBS on Ch1, NRZ with edges of 6.7 % of a bit, its mean
    // levels two divisions either side of the centre where an eye mask puts
    // them, triggered on its rising edges; the eye's crossing at 2 divisions.
    Ask(QStringLiteral(":GSS:Ch1:Output PRBS;:GSS:A:Horiz:Jitter 1e-13;:Ch1:Scale 0.15;:Ch1:Offset 0"));
    Ask(QStringLiteral(":Mask:Std:StdIndex 0;:Mask:Std:MaskIndex 0;:Mask:Std:Align ON;:Mask:Std:BuildImmediate ON"));
    Ask(QStringLiteral(":GSS:A:Horiz:Period 8E-10;:TB:TrigPos 20"));
    ExpectLoaded(QStringLiteral("1000BASE-SX/LX"), komStdEye, 1);
    // One bit across six divisions.
    EXPECT_EQ(Ask(QStringLiteral(":INSTR:TimeBase:ScaleT?")), QStringLiteral("133.3 ps/div"));
    EXPECT_NE(MaskImage()->GetMaskOfPoint(2000, 512), 0) << "the eye's centre lies in the mask";
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(800, 512), 0) << "the crossing does not";

    ASSERT_TRUE(TestWaveforms(10));
    EXPECT_GT(Counter("AllSmpl"), 10 * 500);
    EXPECT_EQ(Counter("FailSmpl"), 0);
    EXPECT_EQ(Counter("FailWfm"), 0);

    // The same signal half a bit off: its crossings fall into the mask.
    Ask(QStringLiteral(":TB:TrigPos 50"));
    ASSERT_TRUE(TestWaveforms(5));
    EXPECT_GT(Counter("FailSmpl"), 0);
    EXPECT_GT(Counter("Poly1"), 0);
}

// Building a mask draws its polygons with their numbers on the screen, and
// the program says nothing of it: in particular no painter is asked for the
// measures of its font after its painting ended.
TEST_F(StandardMasksStartupTest, MaskLayerIsDrawnWithoutComplaints)
{
    static QStringList complaints;
    complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && text.contains(QLatin1String("QPainter"))) complaints << text;
    });
    for (int mask : {0, 1}) {
        SCOPED_TRACE(mask);
        Ask(QStringLiteral(":Mask:Std:StdIndex 0;:Mask:Std:MaskIndex %1;:Mask:Std:BuildImmediate ON;:Mask:Testing ON").arg(mask));
        ASSERT_TRUE(WaitFor([] { return ScopeCRT() && ScopeCRT()->IsMaskLayerExist(); }));
        ASSERT_TRUE(TestWaveforms(2));
        Ask(QStringLiteral(":Mask:Testing OFF"));
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(QLatin1Char('\n')).toStdString();
}

TEST_F(StandardMasksStartupTest, PulseMasksTestTheDemoPulseAtTheirBitRates)
{
    // An isolated raised-cosine pulse one bit wide at half height, four bits
    // apart: peak 1 on Ch2, which the mask test compares; the same pulse
    // about 0 on Ch1 triggers at half its rise, a quarter bit before its
    // centre, and the trigger position puts that centre at the masks' time
    // origin (4 divisions).
    Ask(QStringLiteral(":GSS:Ch1:Output Pulse;:GSS:Ch2:Generator A;:GSS:Ch2:Output Pulse;:Ch2:Display ON"));
    Ask(QStringLiteral(":GSS:A:Horiz:ParamMode Absolute;:GSS:A:Horiz:Jitter 1e-13"));
    Ask(QStringLiteral(":GSS:A:Vert:Ch1:Amplitude 1;:GSS:A:Vert:Ch2:Amplitude 1;:GSS:A:Vert:Ch2:Offset 0.5"));
    Ask(QStringLiteral(":Mask:CompareWith Ch2;:Mask:Std:StdIndex 1;:Mask:Std:Align ON;:Mask:Std:BuildImmediate ON"));
    const struct {
        int Index;
        const char* Name;
        double BitRate, TimeByDivision;
        bool Clean;  // the demo's pulse has no undershoot, which the DS1 pulse must have
    } rows[] = {{0, "DS1", 1.544e6, 2e-7, false}, {1, "DS3", 44.736e6, 6e-9, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const double bit = 1 / row.BitRate;
        Ask(QStringLiteral(":GSS:A:Horiz:Period %1;:GSS:A:Horiz:PulseRiseT %2;:GSS:A:Horiz:PulseFallT %2;"
                           ":GSS:A:Horiz:PulseWidth %3")
                .arg(4 * bit, 0, 'g', 8)
                .arg(0.5 * bit * 0.590334471, 0, 'g', 8)
                .arg(0.5 * bit, 0, 'g', 8));
        Ask(QStringLiteral(":Mask:Std:MaskIndex %1").arg(row.Index));
        Ask(QStringLiteral(":TB:TrigPos %1").arg((4 - 0.25 * bit / row.TimeByDivision) * 10, 0, 'f', 3));
        ExpectLoaded(QLatin1String(row.Name), komStdPulse, 2);
        EXPECT_EQ(Ask(QStringLiteral(":Ch2:Scale?")), QStringLiteral("250 mV/div"));
        EXPECT_EQ(Ask(QStringLiteral(":Ch2:Offset?")), QStringLiteral("400 mV"));
        ASSERT_TRUE(TestWaveforms(5));
        EXPECT_GT(Counter("AllSmpl"), 5 * 500);
        if (row.Clean) {
            EXPECT_EQ(Counter("FailSmpl"), 0);
        }
    }
}

TEST_F(StandardMasksStartupTest, EveryShippedMaskLoadsDrawsAndTestsAtItsBitRate)
{
    // Each mask of the tree, chosen by its place in the lists as a user
    // chooses it, on the demo's signal at the mask's bit rate: the PRBS for
    // an eye mask, the isolated pulse for a pulse mask. A damaged file would
    // show its message and leave the raster unbuilt.
    const struct {
        int Std, Index;
        const char* Name;
        TKindOfMask Kind;
        int Polygons;
    } rows[] = {{0, 0, "1000BASE-SX/LX", komStdEye, 1},  {0, 1, "10GBASE-SR/LR/ER", komStdEye, 1},
                {0, 2, "40GBASE-SR4", komStdEye, 3},     {0, 3, "100GBASE-SR4", komStdEye, 3},
                {1, 0, "DS1", komStdPulse, 2},           {1, 1, "DS3", komStdPulse, 2}};
    Ask(QStringLiteral(":GSS:A:Horiz:Jitter 1e-13;:Mask:Std:Align ON;:Mask:Std:BuildImmediate ON"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Ask(QStringLiteral(":Mask:Std:StdIndex %1;:Mask:Std:MaskIndex %2").arg(row.Std).arg(row.Index));
        const double bit = CurrentMask().FBitPeriod;
        Ask(QStringLiteral(":GSS:Ch1:Output %1;:GSS:A:Horiz:Period %2")
                .arg(QLatin1String(row.Kind == komStdEye ? "PRBS" : "Pulse"))
                .arg(row.Kind == komStdEye ? bit : 4 * bit, 0, 'g', 8));
        ExpectLoaded(QLatin1String(row.Name), row.Kind, row.Polygons);
        EXPECT_GT(MaskImage()->GetMaskOfPoint(2000, row.Kind == komStdEye ? 512 : 1020), 0);
        ASSERT_TRUE(TestWaveforms(3));
        EXPECT_GE(Counter("AllSmpl"), 3 * 500);
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
}

// ---- USB access ------------------------------------------------------------------

// An instrument on the bus that this user may not open.
class TDeniedDevice : public TUsbDeviceIo {
public:
    int Init() override { return 0; }
    int Open(int candidate) override { return candidate == 0 ? kUsbErrorAccess : kUsbErrorNoDevice; }
    int Claim() override { return 0; }
    void Close() override {}
    int BulkTransfer(uint8_t, uint8_t*, int, int* transferred, unsigned) override
    {
        *transferred = 0;
        return kUsbErrorNoDevice;
    }
    int ClearHalt(uint8_t) override { return 0; }
    int MaxPacketSize(uint8_t) override { return 512; }
};

class UsbAccessStartupTest : public ShellFixture {
protected:
    void TearDown() override
    {
        FinishProgram();
        SetUsbDeviceIo(nullptr);
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }
};

TEST_F(UsbAccessStartupTest, AnInstrumentWithoutPermissionIsNamedWithTheUdevRule)
{
    SetUsbDeviceIo(std::make_unique<TDeniedDevice>());
    platform::HeadlessDialogs()->QueueAnswer(2);  // "Demo"
    int exitCode = -1;
    ASSERT_EQ(StartProgram({QStringLiteral("USB")}, exitCode), TStartResult::RunLoop);
    ASSERT_FALSE(Messages().isEmpty());
    const QString shown = Messages().front();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Cannot connect to the Dravel 1k/2k.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("no permission"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\"70-kestra4.rules\""))) << shown.toStdString();

    // The rule the message names grants exactly the identifiers the program opens.
    QFile rule(QStringLiteral(KESTRA_SOURCE_DIR "/packaging/") + QLatin1String(kUsbAccessRuleName));
    ASSERT_TRUE(rule.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(rule.readAll());
    for (const TUsbDeviceId& id : kUsbDeviceIds)
        EXPECT_TRUE(text.contains(QStringLiteral("ATTR{idVendor}==\"%1\", ATTR{idProduct}==\"%2\", TAG+=\"uaccess\"")
                                      .arg(id.Vendor, 4, 16, QLatin1Char('0'))
                                      .arg(id.Product, 4, 16, QLatin1Char('0'))));
}

TEST_F(UsbAccessStartupTest, AnAbsentInstrumentGetsNoPermissionHint)
{
    struct TAbsent : TDeniedDevice {
        int Open(int) override { return kUsbErrorNoDevice; }
    };
    SetUsbDeviceIo(std::make_unique<TAbsent>());
    platform::HeadlessDialogs()->QueueAnswer(2);
    int exitCode = -1;
    ASSERT_EQ(StartProgram({QStringLiteral("USB")}, exitCode), TStartResult::RunLoop);
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_FALSE(Messages().front().contains(QStringLiteral("rules"))) << Messages().front().toStdString();
}

} // namespace
