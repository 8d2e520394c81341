// Measurements as a remote client reaches them in the running program: the
// demo instrument's sine on Ch1 measured, statistics counting with the
// acquisitions, and a limit test that fails and stops the acquisition.
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "instrument/demo/GssTypes.h"
#include "shell/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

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
    template <class F>
    static bool WaitFor(F done, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    // An answer "number blank [prefix]unit" as a value.
    static double Value(const QString& command)
    {
        const QString a = Ask(command).trimmed();
        const qsizetype blank = a.indexOf(QLatin1Char(' '));
        bool ok = false;
        double v = a.left(blank < 0 ? a.size() : blank).toDouble(&ok);
        if (!ok) return NAN;
        const QString unit = blank < 0 ? QString() : a.mid(blank + 1);
        static const struct {
            QChar p;
            double f;
        } prefixes[] = {{u'p', 1e-12}, {u'n', 1e-9}, {u'\u00B5', 1e-6}, {u'm', 1e-3}, {u'k', 1e3}, {u'M', 1e6}, {u'G', 1e9}};
        if (unit.size() > 1)
            for (const auto& x : prefixes)
                if (unit[0] == x.p) v *= x.f;
        return v;
    }
};

TEST_F(MeasStartupTest, DemoSineMeasuredWithStatisticsAndALimitTest)
{
    const gss::TGssGeneratorSettings demo = gss::DefaultGssSettings().Gen[0];
    Ask(QStringLiteral(":Header OFF;:Meas:Display Statistic;:Meas:Ch1:XParam Freq,Rise;:Meas:Ch1:YParam Ampl"));
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? LIST")),
              QStringLiteral("\r\n1  Amplitude (Ch1)\r\n2  Frequency (Ch1)\r\n3  Rise Time (Ch1)"));
    ASSERT_TRUE(WaitFor([] { return Value(QStringLiteral(":Meas:Res? 3:Wfm")) >= 40; }));

    // The sine of generator A: its frequency, its peak-to-peak amplitude and
    // the 10-90 % rise time of a sine.
    const double rise = 2 * std::asin(0.8) / (2 * M_PI * demo.Frequency);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 1")), demo.Amplitude[0], 0.01 * demo.Amplitude[0]);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 2")), demo.Frequency, 0.01 * demo.Frequency);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 3")), rise, 0.01 * rise);
    EXPECT_NEAR(Value(QStringLiteral(":Meas:Res? 2:Mean")), demo.Frequency, 0.01 * demo.Frequency);
    EXPECT_TRUE(Ask(QStringLiteral(":Meas:Res? 1")).endsWith(QStringLiteral("V")));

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

} // namespace
