#pragma once
// The real program in the test process: `kestra4 Demo` started as its main
// block starts it, closed as its user closes it, and started again on the same
// data folder where a restart is the point.
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "framework/DataFolders.h"
#include "instrument/ModelCatalogue.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "waveforms/SetupFiles.h"

class ProgramFixture : public ShellFixture {
protected:
    void TearDown() override
    {
        if (FStarted) Finish();
        ShellFixture::TearDown();
    }
    // `kestra4 Demo` up to the end of its post-show start.
    void Start()
    {
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        FStarted = true;
        ASSERT_TRUE(testsupport::WaitFor([] { return UnitRunning(); })) << "the instrument never started";
        Remote(QStringLiteral(":Header OFF"));
    }
    // After the message loop: what the program does once its window has closed.
    void Finish()
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        FStarted = false;
    }
    // The user's close of the main window, then the end of the program.
    void CloseAndFinish()
    {
        ASSERT_NE(Morda_fr(), nullptr);
        EXPECT_TRUE(Morda_fr()->close());
        Finish();
    }
    void Restart()
    {
        CloseAndFinish();
        Start();
    }
    // One remote command string: the answer, or the error text.
    static std::string Remote(const QString& command)
    {
        QString respond, error;
        if (!TCOMRC::Execute(command, respond, error)) return error.toStdString();
        return respond.toStdString();
    }
    // Runs the event loop until done(); false when the guard ran out first.
    template <class TCondition>
    static bool SpinUntil(TCondition done, int ms = testsupport::kGuardMs)
    {
        return testsupport::WaitFor(done, ms);
    }
    // A file of the user's setup folder, where the default and power-off setups live.
    static QString SetupFile(const QString& name) { return UserSetupFolder() + name; }
    static void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadFile(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The demo instrument's model for the next start.
    static void ChooseDemoModel(int model)
    {
        CreateDataFolders();
        WriteFile(GetDataFolder(TDataFolder::Others) + QStringLiteral("DemoUnits.ini"),
                  QStringLiteral("[Demo Instrument]\r\nIndividual_Info_ModelFlashCode=%1\r\n")
                      .arg(ModelToModelFlashCode(model))
                      .toLatin1());
    }

    bool FStarted = false;
};
