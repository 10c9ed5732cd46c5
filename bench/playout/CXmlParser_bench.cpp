// Playlists and play logs keep thousands of numbered items under one root. Writing, saving, loading
// and reading them by dotted paths must grow linearly with the item count. Every size runs a fixed
// number of iterations: the first pass over a large tree mostly pays for faulting in fresh memory,
// which would hide the growth being measured. Judged in CoresteadBench_main.cpp, the two sizes
// round by round: 16,384 items within 4.4x of 4,096 (linear, 10% spare).
#include "Corestead/config/CXmlParser.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFieldsPerItem = 8;

QString ItemPath(int item, int field)
{
    return QStringLiteral("Cuefolio.Item%1.field%2").arg(item, 5, 10, QLatin1Char('0')).arg(field);
}

void Fill(CXmlParser& parser, int items)
{
    for (int i = 1; i <= items; ++i)
        for (int f = 0; f < kFieldsPerItem; ++f)
            parser.SetStringValue(ItemPath(i, f), QStringLiteral("MediaMain\\news\\clip%1.mxf").arg(i));
}

void WriteAndSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.ply"));
    const int items = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CXmlParser parser;
        parser.CreateXmlFile(path, QStringLiteral("Cuefolio"));
        Fill(parser, items);
        benchmark::DoNotOptimize(parser.SaveXmlFile());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(WriteAndSave)->Arg(4096)->Arg(16384)->Iterations(4)->Unit(benchmark::kMillisecond);

void LoadAndRead(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.ply"));
    const int items = static_cast<int>(state.range(0));
    {
        CXmlParser parser;
        parser.CreateXmlFile(path, QStringLiteral("Cuefolio"));
        Fill(parser, items);
        parser.SaveXmlFile();
    }
    {
        // What was written must be what is read, or the growth measured is of some other work.
        CXmlParser parser;
        QString value;
        if (!parser.LoadXmlFile(path) || !parser.GetStringValue(value, ItemPath(items, kFieldsPerItem - 1)) ||
            value != QStringLiteral("MediaMain\\news\\clip%1.mxf").arg(items)) {
            state.SkipWithError("the parser read back another value than it wrote");
            return;
        }
    }
    for (auto _ : state) {
        CXmlParser parser;
        parser.LoadXmlFile(path);
        QString value;
        for (int i = 1; i <= items; ++i)
            for (int f = 0; f < kFieldsPerItem; ++f)
                benchmark::DoNotOptimize(parser.GetStringValue(value, ItemPath(i, f)));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LoadAndRead)->Arg(4096)->Arg(16384)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
