// Writing and reading a full 250,000-point record in the binary (argument 0)
// and the verbose text form (argument 1), through an in-memory device.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <cmath>
#include <memory>

#include "waveforms/WaveformFiles.h"

namespace {

std::unique_ptr<TSignalObj> MakeRecord()
{
    auto s = std::make_unique<TSignalObj>(snM1);
    s->SetKolPointsAbs(kMaxSignalPoints);
    s->SetDimens_X_Main(QStringLiteral("s"));
    s->Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    s->SetArgNaTchkMain(4e-12);
    // The slow ramp, reaching about 0.00025 at the end, is laid over a sine of some 6283 points
    // per period, so the periods do not repeat exactly.
    for (int i = 0; i < kMaxSignalPoints; ++i) s->FReVAW[size_t(i)] = std::sin(i * 1e-3) * 0.37 + i * 1e-9;
    return s;
}

// Returns the stored form as bytes that outlive the local buffer, and aborts if the writer reports
// failure, so callers need no check of their own.
QByteArray Store(TSignalObj& s, bool text)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    const bool ok = text ? StoreSignalIntoTextFile(s, b, false) : StoreSignalIntoBinFile(s, b);
    if (!ok) std::abort();
    return b.data();
}

void BM_WaveformFileWrite(benchmark::State& state)
{
    auto s = MakeRecord();
    const bool text = state.range(0) != 0;
    // Summed from the real output sizes, because the length of a stored record is known only after
    // writing it.
    int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray out = Store(*s, text);
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * kMaxSignalPoints);
}
BENCHMARK(BM_WaveformFileWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WaveformFileRead(benchmark::State& state)
{
    auto s = MakeRecord();
    const bool text = state.range(0) != 0;
    // Stored once before the loop, so only reading is timed.
    const QByteArray file = Store(*s, text);
    TSignalObj target(snM2);
    for (auto _ : state) {
        // A fresh buffer per pass starts reading at position 0. The data must be set before
        // opening, as QBuffer refuses setData while open.
        QBuffer b;
        b.setData(file);
        b.open(QIODevice::ReadOnly);
        const bool ok = text ? LoadSignalFromTextFile(target, b) : LoadSignalFromBinFile(target, b);
        if (!ok) std::abort();
        benchmark::DoNotOptimize(target.FReVAW.data());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
    state.SetItemsProcessed(state.iterations() * kMaxSignalPoints);
}
BENCHMARK(BM_WaveformFileRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
