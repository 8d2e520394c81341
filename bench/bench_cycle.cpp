// Complete acquisition cycles of the started program on the demo instrument:
// the word stream decoded and placed into the waveforms and the trace layers,
// the hand-over (two derived waveforms recalculated, three measurements with
// statistics) and the screens composed and presented. The benchmark plays the
// main window's timers itself: a main-loop tick after another (or one a
// millisecond, as the running program has them), the pending events (screen
// paints, posted messages) between them, and the 50 ms persistence tick when
// it is due. Counters: cycles per second (items); the 99th percentile of one
// main-loop step: a tick, the pending events between two ticks (where the
// screens are composed and painted) or a persistence tick; the time of the
// steps with work to do a cycle (back to back, without the ticks that found
// no words due); and, at the program's own pace, that time as a share of the
// wall clock.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/demo/DemoWordStream.h"
#include "platform/Services.h"
#include "shell/InstrumentStart.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

bool Remote(benchmark::State& state, const QString& line)
{
    QString respond, error;
    if (TCOMRC::Execute(QStringLiteral(":Header OFF;") + line, respond, error)) return true;
    // The report may read the text after this function returned.
    static std::string message;
    message = QString(QStringLiteral("remote command failed: ") + line + QStringLiteral(": ") + error).toStdString();
    state.SkipWithError(message.c_str());
    return false;
}

template <class F>
bool RunEventsUntil(F done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The started program in a private data folder, finished again at the end:
// a demo unit of the four-channel family, or (fourChannels false) the unit a
// fresh data folder starts with.
class TStartedDemo {
public:
    explicit TStartedDemo(benchmark::State& state, bool fourChannels = true)
    {
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.filePath(QStringLiteral("config")));
        FinalizeLanguages();
        FinalizeLanguageStrings();
        if (fourChannels) WriteDemoUnitIdentity(QStringLiteral("Demo"), 420808, 2018, 2, 18, QStringLiteral("Nr.00001"));
        int exitCode = -1;
        if (StartProgram({QStringLiteral("Demo")}, exitCode) != TStartResult::RunLoop) {
            state.SkipWithError("the program did not start");
            return;
        }
        FStarted = true;
        if (!RunEventsUntil([] { return UnitRunning() && AcquisitionCount() >= 1; }, 60000))
            state.SkipWithError("the demo never acquired");
    }
    ~TStartedDemo()
    {
        if (FStarted) {
            FinishProgram();
            SetApplicationTerminated(false);
            SetInitializationDone(false);
        }
        FinalizeLanguages();
        FinalizeLanguageStrings();
        SetCurrentModelNameProc(nullptr);
        qputenv("XDG_DATA_HOME", FOldData);
    }
    bool Started() const { return FStarted; }

private:
    QTemporaryDir FDir;
    QByteArray FOldData;
    bool FStarted = false;
};

// The main window's timers played by the benchmark, one acquisition an
// iteration, from a few settling cycles on: ticks back to back, or (paced)
// a tick a millisecond as the main loop's timer gives them, the program
// resting in between as it does when it runs.
void RunCycles(benchmark::State& state, TMorda_fr* window, bool paced = false)
{
    // From here on the benchmark is the timer.
    window->StopMainLoop();
    // Settle: a few cycles with the new settings.
    for (int64_t start = AcquisitionCount(); AcquisitionCount() < start + 5;) {
        MainLoopTimerTick();
        QCoreApplication::processEvents();
    }

    std::vector<double> steps;
    steps.reserve(1 << 20);
    int64_t ticks = 0;
    double work = 0;
    QElapsedTimer persist, wall;
    persist.start();
    wall.start();
    QElapsedTimer tick;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int64_t target = AcquisitionCount() + 1;
        while (AcquisitionCount() < target) {
            if (paced) {
                // A tick late comes at once; the ones it missed are not made up.
                next = std::max(next + std::chrono::milliseconds(1), std::chrono::steady_clock::now());
                std::this_thread::sleep_until(next);
            }
            const bool due = IsDemoDataDue();
            tick.start();
            MainLoopTimerTick();
            steps.push_back(double(tick.nsecsElapsed()) / 1000.0);
            if (due || paced) work += steps.back();
            ++ticks;
            tick.start();
            QCoreApplication::processEvents();
            steps.push_back(double(tick.nsecsElapsed()) / 1000.0);
            work += steps.back();
            if (persist.elapsed() >= 50) {
                persist.restart();
                tick.start();
                window->TimerForVariablePersistTimer();
                steps.push_back(double(tick.nsecsElapsed()) / 1000.0);
                work += steps.back();
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (!steps.empty()) {
        const size_t k = std::min(steps.size() - 1, size_t(double(steps.size()) * 0.99));
        std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(k), steps.end());
        state.counters["step_p99_us"] = steps[k];
        state.counters["ticks_per_cycle"] = double(ticks) / double(state.iterations());
        state.counters["work_us_per_cycle"] = work / double(state.iterations());
        // The share of a core the steps took, as `make cpu` reports it.
        if (paced) state.counters["busy_percent"] = 100.0 * work / (double(wall.nsecsElapsed()) / 1000.0);
    }
}

bool CanStart(benchmark::State& state)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    state.SkipWithError("the benchmark program runs without a widget application");
    return false;
}

void BM_AcquisitionCycle(benchmark::State& state)
{
    if (!CanStart(state)) return;
    const int channels = int(state.range(0));
    const int points = int(state.range(1));
    TStartedDemo program(state);
    if (!program.Started() || state.error_occurred()) return;
    TMorda_fr* window = Morda_fr();
    if (!window || GetChannelCount() < channels) {
        state.SkipWithError("no main window, or fewer channels than asked");
        return;
    }
    QString setup = QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime;:INSTR:TimeBase:RecLen %1").arg(points);
    for (int c = 1; c <= 4; ++c)
        setup += QStringLiteral(";:Ch%1:Display %2").arg(c).arg(c <= channels ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (!Remote(state, setup)) return;
    if (!Remote(state, QStringLiteral(":F1:Source1 Ch1;:F1:Category Arithm;ArithmOp Multiply;Source2 Constant;Const 2;"
                                      ":F1:On ON;:F2:Source1 Ch1;:F2:Source2 Ch2;:F2:Category Arithm;ArithmOp Add;:F2:On ON")))
        return;
    if (!Remote(state, QStringLiteral(":Meas:Display Statistic;:Meas:Ch1:XParam Freq,Rise;:Meas:Ch1:YParam Ampl")))
        return;
    RunCycles(state, window);
}
BENCHMARK(BM_AcquisitionCycle)->Args({4, 4000})->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The program as a fresh data folder starts it, with nothing set: what
// `make cpu` watches (two channels of 2000 points on the equivalent-time
// raster, a series of 50 points after another), at its own pace: a tick a
// millisecond. The time of the steps with work, a cycle and a share of the
// wall clock, is what the program costs running.
void BM_FactoryCycle(benchmark::State& state)
{
    if (!CanStart(state)) return;
    TStartedDemo program(state, false);
    if (!program.Started() || state.error_occurred()) return;
    TMorda_fr* window = Morda_fr();
    if (!window) {
        state.SkipWithError("no main window");
        return;
    }
    RunCycles(state, window, true);
}
BENCHMARK(BM_FactoryCycle)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace
