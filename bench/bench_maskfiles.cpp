// Loading a user mask file of about 57 KB (eight polygons of 330 vertices),
// the size of a finely drawn user mask.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskFiles.h"

namespace {

QByteArray LargeUserMask()
{
    QByteArray t = "[COMMON]\r\nSignature=User Mask\r\nTime by Division=1E-6\r\nValue by Division=0.1\r\n"
                   "Middle Value=0\r\nList of Polygons=1, 2, 3, 4, 5, 6, 7, 8\r\n";
    for (int p = 1; p <= 8; ++p) {
        constexpr int kVertices = 330;
        t += "[Polygon " + QByteArray::number(p) + "]\r\nNumber of Vertex=" + QByteArray::number(kVertices) + "\r\n";
        for (int v = 1; v <= kVertices; ++v) {
            // A zig-zag: no three vertices in a row lie on one line, so none is dropped.
            const int x = 100 + p * 450 + v;
            const int y = 100 + (v % 2) * 300 + v;
            t += "Vertex " + QByteArray::number(v) + '=' + QByteArray::number(x) + ", " + QByteArray::number(y) + "\r\n";
        }
    }
    return t;
}

void BM_LoadUserMask57KB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.pcm"));
    const QByteArray bytes = LargeUserMask();
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    }
    InitCurrentMask();
    InitMaskLists();
    for (auto _ : state) {
        if (!LoadUserMask(file)) std::abort();
    }
    FinalizeMaskLists();
    FinalizeCurrentMask();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_LoadUserMask57KB)->Unit(benchmark::kMillisecond);
