/*
 * Builds the program's global objects before a test and takes them down after it, so a test can
 * work the program through command text. Set-up first points XDG_DATA_HOME into the temporary
 * folder, then starts the services, creates the command handlers and makes the data folders. Tests
 * send commands through Run or Ask, take the state of the tree as text through Lines, and read
 * what a user would have seen through Messages and FileDialogs. The tree, the undo buffer and the
 * dialog record are globals, so a derived SetUp must call this one before it uses them.
 */
#pragma once
// The whole command tree as the program builds it, over the real signal
// objects, with the per-user data folders in a private temporary folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <ostream>
#include <string>

#include "acquisition/AcquisitionServices.h"
#include "display/DisplayServices.h"
#include "framework/CommandTree.h"
#include "framework/ControlBinding.h"
#include "framework/DataFolders.h"
#include "framework/Interpreter.h"
#include "framework/LanguageStrings.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/demo/GssCommands.h"
#include "instrument/InstrumentConnection.h"
#include "instrument/ReceiveBuffer.h"
#include "measurements/MeasurementServices.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "shell/Startup.h"
#include "TestSupport.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformSave.h"

class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is kept for TearDown, and the change comes before the folders below are
        // asked for, so files land in the temporary folder.
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FDir.File(QStringLiteral("data")).toLocal8Bit());
        InitSignalSources();
        InitSignalStatusTables();
        InitSignalObjects();
        InitDataBaseObj();
        InitializeUndoBuffer();
        InitPriborInterface();
        InitializeAcquisition();
        InitializeGetSingalBuffer();
        InitializeControlBinding();
        InitMeasurements();
        SetSignalNames();
        CreateAllCommandHandlers();
        UndoBuffer->SetEnabled(true);
        InitSetupFiles();
        InitWaveformSave();
        // mkpath also makes missing parent folders and accepts a folder that already exists.
        QDir().mkpath(GetDataFolder(TDataFolder::Others));
        QDir().mkpath(GetDataFolder(TDataFolder::WaveformFiles));
        QDir().mkpath(GetDataFolder(TDataFolder::SetupFiles));
        SetSetupFolder(GetDataFolder(TDataFolder::SetupFiles));
        RefreshSavePageHandlers();
        // Drops whatever set-up itself showed, so a test can expect an empty message list.
        platform::HeadlessDialogs()->Clear();
    }
    void TearDown() override
    {
        // The save and setup modules end before the command tree goes, and the database, signal
        // objects, status tables and sources end last, in the reverse of the order they were
        // started in.
        FinalizeWaveformSave();
        FinalizeSetupFiles();
        DestroyRootTreeSpider();
        FinalizeMathFunctions();
        UnregisterGssCommands();
        FinalizeScrElementColorTable();
        FinalizeMeasurements();
        FinalizeControlBinding();
        FinalizeAcquisition();
        FinalizePriborInterface();
        FinalizeUndoBuffer();
        FinalizeFlagOfScalesChange();
        FinalizeDataBaseObj();
        FinalizeSignalObjects();
        FinalizeSignalStatusTables();
        FinalizeSignalSources();
        qputenv("XDG_DATA_HOME", FOldData);
        platform::HeadlessDialogs()->Clear();
    }

    // By default the computed readout is left out, so snapshots taken before and after a recall
    // can be compared. Pass true to count the lines a saved file holds.
    static QStringList Lines(bool all = false)
    {
        QStringList l;
        RootTreeSpider->FillSetupStringList(l, 0);
        return all ? l : Settings(l);
    }
    static QStringList Settings(QStringList l)
    {
        // A readout the acquisition computes, not a setting a replay restores.
        l.removeIf([](const QString& line) { return line.startsWith(QLatin1String("NOGPIB:PkInterval ")); });
        return l;
    }
    // The lines that differ, for failure messages.
    static std::string Diff(const QStringList& a, const QStringList& b)
    {
        std::string out;
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            const QString x = i < a.size() ? a[i] : QStringLiteral("<none>");
            const QString y = i < b.size() ? b[i] : QStringLiteral("<none>");
            if (x != y) out += "\n  " + x.toStdString() + "  |  " + y.toStdString();
        }
        return out;
    }
    static QString Run(const QString& commands) { return ExecuteRemoteCommandString(commands); }
    // With headers off the reply is the bare value, and trimming removes the blank in front of it.
    static QString Ask(const QString& query) { return Run(QStringLiteral(":Header OFF;") + query).trimmed(); }
    static QStringList Messages()
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown())
            if (d.Kind == QLatin1String("message")) out << d.Text;
        return out;
    }
    static int FileDialogs()
    {
        int n = 0;
        for (const auto& d : platform::HeadlessDialogs()->Shown())
            if (d.Kind.endsWith(QLatin1String("-file"))) ++n;
        return n;
    }
    static void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        // A failed ASSERT leaves this helper, not the calling test, which carries on with the
        // failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadFile(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A channel waveform with data: n points of a ramp, 1 ns apart.
    static void FillChannel(int s, double slope, int n = 200)
    {
        TSignalObj& o = SignalObj(s);
        o.SetSpectrum(false);
        o.SetKolPointsAbs(n);
        o.SetArgNaTchkMain(1e-9);
        o.SetFactFirstPointTime(0);
        // The record fills ten divisions: 200 points of 1 ns give 20 ns per division.
        o.SetTimeFreq_ToDiv(n * 1e-9 / 10);
        o.SetTime_LeftScreen_Main(0);
        o.SetDimens_X_Main(QStringLiteral("s"));
        o.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
        o.SetVoltNaDelenieAbs(0.5);
        o.SetMiddle_Y_Value(0);
        for (int i = 0; i < n; ++i) o.FReVAW[size_t(i)] = slope * i - 0.25;
        SignalSources().SetEnablity(s, true);
        MainStatusTable().SetSigStatus(s, ssCalculated);
    }

    testsupport::TTempDir FDir;
    QByteArray FOldData;
};
