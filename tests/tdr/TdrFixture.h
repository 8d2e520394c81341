#pragma once
// The real program started headless on a demo instrument of a chosen model,
// with a private data folder and settings store; commands go through the
// automation object as a remote client's would.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <functional>

#include "../shell/ShellFixture.h"
#include "TestSupport.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/HandOver.h"
#include "framework/AutomationObject.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "shell/InstrumentStart.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

class TdrProgramTest : public ShellFixture {
protected:
    void TearDown() override
    {
        if (FStarted) {
            FinishProgram();
            SetApplicationTerminated(false);
            SetInitializationDone(false);
        }
        ShellFixture::TearDown();
    }

    // Starts the program on the demo instrument of the model and waits for
    // its first acquisitions.
    void Start(TModelOfUnit model)
    {
        WriteDemoUnitIdentity(QStringLiteral("Demo"), ModelToModelFlashCode(model), 2018, 2, 18, QStringLiteral("Nr.00001"));
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        FStarted = true;
        ASSERT_TRUE(WaitFor([] { return AcquisitionCount() >= 2; }));
        ASSERT_EQ(CurrentModel(), model);
        Remote(QStringLiteral(":Header OFF"));
    }

    // The answer to a command string; the error text in its place on failure.
    static QString Remote(const QString& command)
    {
        QString respond, error;
        if (!TCOMRC::Execute(command, respond, error)) return QStringLiteral("FAILED: ") + error;
        return respond.trimmed();
    }
    static double RemoteNumber(const QString& query) { return Remote(query).toDouble(); }

    // Waits for n more complete acquisitions.
    static bool Acquire(int n)
    {
        const int64_t target = AcqHandOverCount() + n;
        return WaitFor([target] { return AcqHandOverCount() >= target; });
    }

    bool FStarted = false;
};
