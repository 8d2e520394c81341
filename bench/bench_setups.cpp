// Saving the whole registered command tree into a setup file and recalling it.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#include "acquisition/AcquisitionServices.h"
#include "framework/CommandTree.h"
#include "framework/ControlBinding.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/demo/GssCommands.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasurementServices.h"
#include "shell/Startup.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"

namespace {

// Modules are brought up once, outside the timed loop, because saving and loading work on the
// registered tree and the tables behind it.
void BM_SetupFileRoundTrip(benchmark::State& state)
{
    // The folder removes itself and the setup file in it when dir goes out of scope.
    QTemporaryDir dir;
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

    // Collected before timing, only to know how many setting lines one pass handles: 10 passes
    // over 400 lines would report 4000 items.
    QStringList lines;
    RootTreeSpider->FillSetupStringList(lines, 0);
    const QString file = dir.filePath(QStringLiteral("bench.set"));
    for (auto _ : state) {
        // The || runs the save first, so the load reads the file just written. A failure aborts,
        // since the time of a broken pass would mean nothing.
        if (!SaveSetupFile(file, false) || !LoadSetupFile(file, false)) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.counters["settings"] = double(lines.size());

    // Teardown mirrors the startup order, last started first: setup files go before the tree they
    // serve, and signal sources go last.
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
}
BENCHMARK(BM_SetupFileRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
