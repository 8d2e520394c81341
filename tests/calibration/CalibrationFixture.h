#pragma once
// The real program started on the demo instrument in a private data folder,
// driven as a remote client drives it.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <functional>
#include <memory>

#include "TestSupport.h"
#include "calibration/CalibrationHandlers.h"
#include "framework/AutomationObject.h"
#include "framework/Handlers.h"
#include "framework/TreeLookup.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ScriptedTransport.h"
#include "instrument/demo/DemoCalibration.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "framework/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

class CalibrationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FDir.File(QStringLiteral("data")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.File(QStringLiteral("config")));
        platform::HeadlessDialogs()->Clear();
        DemoHardwareErrors() = TDemoHardwareErrors();
        DemoHardwareErrorsChanged();
    }
    void TearDown() override
    {
        if (FScript) {
            CurrentInterface()->Define(QStringLiteral("Demo"));
            SetUsbTransport(nullptr);
        }
        if (FRunning) Finish();
        DemoHardwareErrors() = TDemoHardwareErrors();
        DemoHardwareErrorsChanged();
        FinalizeLanguages();
        FinalizeLanguageStrings();
        SetCurrentModelNameProc(nullptr);
        qputenv("XDG_DATA_HOME", FOldData);
        platform::HeadlessDialogs()->Clear();
    }

    // Starts the program on the demo instrument and waits for its instrument start.
    void Start()
    {
        FinalizeLanguages();
        FinalizeLanguageStrings();
        int exitCode = -1;
        const int starts = InstrumentStartCount();
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        FRunning = true;
        ASSERT_TRUE(WaitFor([&] { return InstrumentStartCount() > starts; }, testsupport::kGuardMs));
        Exec(QStringLiteral(":Header OFF"));
    }
    void Finish()
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        FRunning = false;
    }
    // A USB instrument on the wire in place of the demo instrument, which
    // comes back at the end of the test.
    void ConnectScripted() { FScript = ConnectScriptedInstrument(TTransportKind::tkUsb, nullptr); }
    // The lines written to it since the last call that begin with prefix.
    QStringList WrittenLines(const QString& prefix)
    {
        QStringList out;
        for (const QString& l : FScript->Lines())
            if (l.startsWith(prefix)) out << l;
        FScript->Clear();
        return out;
    }
    bool WaitFor(const std::function<bool()>& done, int ms) { return testsupport::WaitFor(done, ms); }
    // A remote command; its answer (trimmed).
    QString Exec(const QString& command)
    {
        QString respond, error;
        TCOMRC::Execute(command, respond, error);
        return respond.trimmed();
    }
    double Number(const QString& query)
    {
        QString a = Exec(query);
        // Drop a unit; the number itself uses '.'.
        int end = 0;
        while (end < a.size() && (a[end].isDigit() || a[end] == QLatin1Char('-') || a[end] == QLatin1Char('.') ||
                                  a[end] == QLatin1Char('e') || a[end] == QLatin1Char('E') || a[end] == QLatin1Char('+')))
            ++end;
        return a.left(end).toDouble();
    }
    // The value of the setting at a path (numeric, on/off as 1 or 0, selector,
    // check items), and a program change of it.
    static double TreeValue(const QString& path) { return SilentValue(HandlerAt(path)); }
    static void SetTreeValueOf(const QString& path, double value) { SilentSet(HandlerAt(path), value); }
    // Runs until "FLASH:Calibr:AutocalResult" leaves -1; its final value.
    int WaitForAutocalResult(int ms)
    {
        int r = -1;
        WaitFor([&] {
            r = int(Number(QStringLiteral(":FLASH:Calibr:AutocalResult?")));
            return r != -1;
        }, ms);
        return r;
    }
    QStringList Shown(const QString& kind) const
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown())
            if (d.Kind == kind) out << d.Text;
        return out;
    }

    testsupport::TTempDir FDir;
    QByteArray FOldData;
    bool FRunning = false;
    std::shared_ptr<TTransportScript> FScript;
};
