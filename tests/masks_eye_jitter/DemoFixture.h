#pragma once
// The program started as `kestra4 Demo` starts it: its window shown under the
// offscreen platform and the demo instrument running after its own start.
// Generator C of the demo drives a clock into Ch1 (the trigger) and a PRBS
// into Ch2, so that every bit boundary of Ch2 is an eye crossing.
#include "../shell/ShellFixture.h"

#include <QCoreApplication>
#include <cmath>
#include <functional>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/HandOver.h"
#include "framework/AutomationObject.h"
#include "framework/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "waveforms/AcquisitionState.h"

class DemoFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        const int starts = InstrumentStartCount();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        // The instrument start runs from the event loop after the window shows.
        ASSERT_TRUE(WaitFor([starts] { return InstrumentStartCount() > starts; }, testsupport::kGuardMs));
        const int64_t first = AcquisitionCount();
        ASSERT_TRUE(WaitFor([first] { return AcquisitionCount() >= first + 2; }, testsupport::kGuardMs));
        Run(":Header OFF");
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }

    // One remote command string as a client sends it; the answer.
    static QString Run(const QString& command)
    {
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(command, respond, error)) << command.toStdString() << ": " << error.toStdString();
        return respond;
    }
    static QString Run(const char* command) { return Run(QString::fromUtf8(command)); }
    static int Number(const char* query) { return Run(query).trimmed().toInt(); }
    // A value answer such as "20.01 MBit/s" or "-300.3 mV" in base units.
    static double Value(const char* query)
    {
        const QString a = Run(query);
        const double v = testsupport::AnswerValue(a);
        EXPECT_FALSE(std::isnan(v)) << query << " answered " << a.toStdString();
        return v;
    }
    // A 60 ns unit interval at 10 ns/div, the first crossing near X 800 and
    // the levels of Ch2 at +-200 mV. The edges keep their absolute 8 ns, so
    // that every bit, an RZ one too, settles at its level well inside the bit.
    static void SerialData(const char* mode = "NRZ")
    {
        Run(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;:Ch2:Display ON;"
            ":GSS:C:Horiz:ParamMode Absolute;:GSS:C:Horiz:Frequency 16.6667MEG;:GSS:C:Horiz:Jitter 5p;:TB:TrigPos 15;:GSS:C:Vert:Ch2:Amplitude 0.4");
        Run(QStringLiteral(":GSS:C:Vert:PrbsMode ") + QLatin1String(mode));
        Settle();
    }
    // Waits until the run control is stopped with no acquisition going, and
    // then for refresh passes of the stopped program: what works from the
    // event loop (an analysis, a test) has had its turns to go on, if it would.
    static bool WaitStoppedAndIdle(int passes = 5)
    {
        if (!WaitFor([] { return GetRunControl() == 0 && !AcquisitionRunning(); }, testsupport::kGuardMs)) return false;
        const int64_t idle = AcqIdleRefreshCount();
        return WaitFor([idle, passes] { return AcqIdleRefreshCount() >= idle + passes; }, testsupport::kGuardMs);
    }
    // Waits until an acquisition started after the last change has ended, so
    // that an eye or mask test begun now sees no waveform of the old signal.
    static void Settle()
    {
        const int64_t first = AcquisitionCount();
        WaitFor([first] { return AcquisitionCount() >= first + 2; }, testsupport::kGuardMs);
    }
};
