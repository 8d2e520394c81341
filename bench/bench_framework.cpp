// Hot paths of the command framework: one short remote query or setting, and
// writing plus replaying the setup of a large tree.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/UndoBuffer.h"

namespace {

void NoOp(TAppleHandler*) {}

// A tree shaped like the program's: a few dozen groups of mixed settings.
void BuildTree(int handlers)
{
    TRootTreeSpider* r = CreateRootTreeSpider();
    r->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"), QStringLiteral("Normal,Average,Envelope"), &NoOp);
    r->AddIntNewEditSwCommand(16, QStringLiteral("Acq:NAvg"), 0, QString(), ammNone, 6, 1, 16, 4096, tasm24816, 1,
                              tasmNone, 0, 0, &NoOp);
    int n = 2;
    for (int g = 0; n < handlers; ++g) {
        const QString group = QStringLiteral("Grp%1:").arg(g);
        for (int k = 0; k < 50 && n < handlers; ++k, ++n) {
            const QString path = group + QStringLiteral("S%1").arg(k);
            switch (k % 6) {
            case 0: r->AddOnOffCommand(k % 2 == 0, path, &NoOp); break;
            case 1: r->AddRadioSwCommand(1, path, QStringLiteral("Off,Low,Mid,High"), &NoOp); break;
            case 2:
                r->AddDoubleNewEditSwCommand(0.25, path, itVertical, 0, QStringLiteral("V"), ammMicro, 4, 0.001, 1, 10,
                                             tasm12510, 0, tasmAccurasy, 0.01, 1e-6, 0, &NoOp);
                break;
            case 3:
                r->AddIntNewEditSwCommand(k, path, 0, QString(), ammNone, 6, 0, 10, 100000, tasmValueAbs, 1, tasmNone,
                                          0, 0, &NoOp);
                break;
            case 4: r->AddCheckSwCommand(0b101, path, QStringLiteral("A,B,C,D"), &NoOp); break;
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
    int i = 0;
    for (auto _ : state) {
        QString a = ExecuteRemoteCommandString(cmds[i]);
        benchmark::DoNotOptimize(a);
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
        QStringList sl;
        RootTreeSpider->FillSetupStringList(sl, 0);
        RootTreeSpider->ExecuteSetupsStringList(sl);
        benchmark::DoNotOptimize(sl);
    }
    state.SetItemsProcessed(state.iterations() * handlers);
    DestroyRootTreeSpider();
}
BENCHMARK(BM_SetupRoundTrip)->Unit(benchmark::kMillisecond);
