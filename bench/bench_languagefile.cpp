// Reading a language file of many keys in one section: the time grows with
// the file, not with the square of its keys.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "framework/Languages.h"

namespace {

void BM_LoadLanguageFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("many.lng"));
    const int keys = int(state.range(0));
    QByteArray text = "[Resource Strings]\r\n";
    for (int i = 0; i < keys; ++i) text += "rsKey" + QByteArray::number(i) + "=Text of entry " + QByteArray::number(i) + "\r\n";
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) std::abort();
    }
    for (auto _ : state) {
        TLangIniFile lang(file, false);
        if (lang.ReadString(QStringLiteral("resource strings"), QStringLiteral("RSKEY7"), QString()) != QLatin1String("Text of entry 7"))
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * keys);
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK(BM_LoadLanguageFile)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
