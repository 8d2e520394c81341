// Hot paths of the command framework: one short remote query or setting,
// writing plus replaying the setup of a large tree, and the paint of a status
// cell whose count changes with every frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/TopTextZone.h"
#include "framework/UndoBuffer.h"

namespace {

// Three of the benchmarks share one pattern: BuildTree fills the global command tree with 3000
// handlers before the timed loop, the loop sends work through that tree, and DestroyRootTreeSpider
// removes it afterwards so the next benchmark can build its own. The handlers get this empty
// callback, so the times cover the framework and not any reaction to a changed setting. The status
// cell benchmark uses no tree; it needs a widget application and a shown window instead.
void NoOp(TAppleHandler*) {}

// A tree shaped like the program's: a few dozen groups of mixed settings.
void BuildTree(int handlers)
{
    TRootTreeSpider* r = CreateRootTreeSpider();
    r->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"), QStringLiteral("Normal,Average,Envelope"), &NoOp);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NAvg"), .Initial = 16, .Digits = 6,
                                               .Min = 1, .Mid = 16, .Max = 4096, .CoarseMode = tasm24816,
                                               .CoarseStep = 1, .AfterChange = &NoOp});
    // Starts at 2 because the two Acq commands above already count. With 3000 handlers, groups 0
    // to 58 take 50 each and bring n to 2952, and the last group stops after 48.
    int n = 2;
    for (int g = 0; n < handlers; ++g) {
        const QString group = QStringLiteral("Grp%1:").arg(g);
        for (int k = 0; k < 50 && n < handlers; ++k, ++n) {
            const QString path = group + QStringLiteral("S%1").arg(k);
            // Cycles through six kinds of command, so a full group of 50 holds nine of each of the
            // first two kinds and eight of each of the others.
            switch (k % 6) {
            case 0: r->AddOnOffCommand(k % 2 == 0, path, &NoOp); break;
            case 1: r->AddRadioSwCommand(1, path, QStringLiteral("Off,Low,Mid,High"), &NoOp); break;
            case 2:
                r->AddNumericSetting({.Path = path, .Initial = 0.25, .Unit = QStringLiteral("V"),
                                      .MegaMicro = ammMicro, .Digits = 4, .Min = 0.001, .Mid = 1, .Max = 10,
                                      .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 0.01,
                                      .Atom = 1e-6, .AfterChange = &NoOp});
                break;
            case 3:
                r->AddNumericSetting<TIntEditApplHandler>({.Path = path, .Initial = double(k), .Digits = 6, .Min = 0,
                                                           .Mid = 10, .Max = 100000, .CoarseMode = tasmValueAbs,
                                                           .CoarseStep = 1, .AfterChange = &NoOp});
                break;
            case 4: r->AddCheckSwCommand(0b101, path, QStringLiteral("A,B,C,D"), &NoOp); break;
            // The creating call takes no initial text, so the value is set through the returned
            // handler; each such command in a group gets a different text.
            default: r->AddTextStringCommand(path, &NoOp)->ChangeValueFromProgram(QStringLiteral("text %1").arg(k));
            }
        }
    }
}

} // namespace

static void BM_InterpreterQuery(benchmark::State& state)
{
    BuildTree(3000);
    const QString cmd = QStringLiteral(":Acq:NAvg?");
    for (auto _ : state) {
        QString a = ExecuteRemoteCommandString(cmd);
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations());
    DestroyRootTreeSpider();
}
BENCHMARK(BM_InterpreterQuery);

static void BM_InterpreterSet(benchmark::State& state)
{
    BuildTree(3000);
    // Alternating values: every command is a real change through the whole protocol.
    const QString cmds[2] = {QStringLiteral(":Acq:NAvg 32"), QStringLiteral(":Acq:NAvg 64")};
    // The tree starts NAvg at 16, so even the first command, which sends 32, changes the value.
    int i = 0;
    for (auto _ : state) {
        QString a = ExecuteRemoteCommandString(cmds[i]);
        benchmark::DoNotOptimize(a);
        // Flips the index between 0 and 1, so two successive commands never carry the same value.
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
    DestroyRootTreeSpider();
}
BENCHMARK(BM_InterpreterSet);

static void BM_SetupRoundTrip(benchmark::State& state)
{
    const int handlers = 3000;
    BuildTree(handlers);
    for (auto _ : state) {
        // A new list for each pass keeps the replay at one setup, whatever the number of
        // iterations.
        QStringList sl;
        RootTreeSpider->FillSetupStringList(sl, 0);
        RootTreeSpider->ExecuteSetupsStringList(sl);
        benchmark::DoNotOptimize(sl);
    }
    // One iteration counts as 3000 items, which makes the reported rate one per handler and not
    // one per setup.
    state.SetItemsProcessed(state.iterations() * handlers);
    DestroyRootTreeSpider();
}
BENCHMARK(BM_SetupRoundTrip)->Unit(benchmark::kMillisecond);

// A window's status box as the acquisition fills it, its count cell changed
// and painted into the window once a frame while the cells around it stay.
static void BM_TopTextZoneRunningCount(benchmark::State& state)
{
    // The cast gives null both when there is no application and when it is not a widget one. This
    // must come before the first QWidget, which Qt refuses to construct without a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("the benchmark program runs without a widget application");
        return;
    }
    QWidget window;
    window.resize(400, 60);
    // The window owns the zone as its parent and deletes it on leaving the function.
    auto* z = new TTopTextZone(&window);
    z->setGeometry(10, 10, 170, 36);
    z->SetDefaultBold(true);
    z->SetNewStyle(3, 3);
    z->SetNewStyleColWidth(0, {67, 42});
    z->SetNewStyleColWidth(1, {60, 42});
    const char* const texts[2][2] = {{"10 ns/", "ET"}, {"20 GSa/s", "2 KS"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) z->SetStrVal(r, c, QString::fromLatin1(texts[r][c]));
    z->SetStrVal(0, 2, QStringLiteral("Sample"));
    window.show();
    // Handles the pending show and paint events now, so they do not fall into the first timed
    // frame.
    QCoreApplication::processEvents();
    int count = 1000;
    for (auto _ : state) {
        count += 7;
        // The remainder is padded to three digits: a count of 1007 gives "1.007 kWfm", where
        // unpadded it would read "1.7".
        z->SetStrVal(1, 2, QStringLiteral("%1.%2 kWfm").arg(count / 1000).arg(count % 1000, 3, 10, QLatin1Char('0')));
        // Unlike update(), repaint() paints before it returns, so each iteration pays for its own
        // paint, limited to this cell's rectangle.
        z->repaint(z->CellRect(1, 2));
    }
}
BENCHMARK(BM_TopTextZoneRunningCount);
