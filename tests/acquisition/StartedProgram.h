#pragma once
// The whole program started as "kestra4 Demo" starts, headless, in a private
// data folder: commands go through the remote-control entry, and the event
// loop runs while a test waits for what the demo instrument delivers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <functional>

#include "../shell/ShellFixture.h"
#include "TestSupport.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

class StartedProgram : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        BeforeStart();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        ASSERT_TRUE(WaitFor([] { return UnitRunning() && AcquisitionCount() >= 1; }, testsupport::kGuardMs)) << "the demo never acquired";
    }
    // What a suite prepares before the program starts (files of the data folder, say).
    virtual void BeforeStart() {}
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }
    // One remote command line (headers off); the answer.
    static QString Exec(const QString& line)
    {
        QString respond, error;
        const bool ok = TCOMRC::Execute(QStringLiteral(":Header OFF;") + line, respond, error);
        EXPECT_TRUE(ok) << line.toStdString() << ": " << error.toStdString();
        return respond.trimmed();
    }
    // Waits for a fresh waveform: the count moves on.
    static bool NextWaveforms(int n, int ms)
    {
        const int64_t start = AcquisitionCount();
        return WaitFor([&] { return AcquisitionCount() >= start + n; }, ms);
    }
};
