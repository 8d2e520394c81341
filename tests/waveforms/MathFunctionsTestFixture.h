/*
 * Builds the global state that math functions need before each test and takes it down afterwards.
 * A test changes settings with Run, replaces channel data with Fill and starts the computation
 * with Acquire; Status and Point then read the outcome from the shared tables and signal objects.
 * Since that state is reached through free functions, whatever SetUp creates has to be released in
 * TearDown or it would leak into the next test.
 */
#pragma once
// A command tree with the math function settings over the real signal objects,
// source registry and status tables, fed with channel waveforms by the test.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <functional>
#include <ostream>

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"
#include "waveforms/Recalculation.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

// Lets GoogleTest print a status as its number when a comparison fails.
inline void PrintTo(tSigStatus s, std::ostream* os) { *os << int(s); }

class TMathFixture : public ::testing::Test {
protected:
    static constexpr int kPoints = 256;

    void SetUp() override
    {
        // The tree has to exist before the math commands register in it, and the signal objects
        // before Fill writes to them.
        CreateRootTreeSpider();
        InitSignalSources();
        InitSignalStatusTables();
        InitSignalObjects();
        SetSignalNames();
        RegisterMathFunctionCommands();
        SignalSources().SetEnablity(snCh2, true);
        InstallSourceRegistryCallbacks();
        RefreshMathFunctionHandlers();
        Fill(Ch1, [](int i) { return 0.01 * i - 1; });
        Fill(snCh2, [](int i) { return 0.5 + 0.002 * i; });
        // Dialogs raised during the set-up are dropped, so DialogCount starts at zero for the
        // test.
        platform::HeadlessDialogs()->Clear();
    }
    void TearDown() override
    {
        // The math functions are released while the tree that holds their settings still exists.
        FinalizeMathFunctions();
        DestroyRootTreeSpider();
        FinalizeSignalObjects();
        FinalizeSignalStatusTables();
        FinalizeSignalSources();
        platform::HeadlessDialogs()->Clear();
    }

    // A waveform of kPoints samples, 1 ns apart, in volts, 0.5 V per division.
    static void Fill(int s, const std::function<double(int)>& value, int n = kPoints, double perDiv = 0.5)
    {
        TSignalObj& o = SignalObj(s);
        o.SetSpectrum(false);
        o.SetKolPointsAbs(n);
        o.SetArgNaTchkMain(1e-9);
        o.SetFactFirstPointTime(0);
        // Ten divisions cover the record: 256 points of 1 ns give 25.6 ns per division.
        o.SetTimeFreq_ToDiv(n * 1e-9 / 10);
        o.SetTime_LeftScreen_Main(0);
        o.SetDimens_X_Main(QStringLiteral("s"));
        o.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
        o.SetVoltNaDelenieAbs(perDiv);
        o.SetMiddle_Y_Value(0);
        for (int i = 0; i < n; ++i) o.FReVAW[size_t(i)] = value(i);
    }

    static QString Run(const QString& commands) { return ExecuteRemoteCommandString(commands); }
    // With headers off the answer is the bare value, ready for comparison.
    static QString Ask(const QString& query) { return Run(QStringLiteral(":Header OFF;") + query).trimmed(); }
    // One acquisition with new data on Ch1 and Ch2.
    static void Acquire(uint8_t channels = 0x3) { RecalculateAfterAcquisition(channels); }
    static tSigStatus Status(int s) { return MainStatusTable().GetSigStatus(s); }
    // Reads the stored number whatever the status is, so check Status first.
    static double Point(int s, int i) { return SignalObj(s).FReVAW[size_t(i)]; }
    static size_t DialogCount() { return platform::HeadlessDialogs()->Shown().size(); }
    static QString LastDialog()
    {
        const auto& shown = platform::HeadlessDialogs()->Shown();
        return shown.empty() ? QString() : shown.back().Text;
    }
};
