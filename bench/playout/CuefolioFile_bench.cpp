// The playout engine saves its list after every item change, and a day list holds thousands of
// items, so saving and loading a list file must cost about what the XML work itself costs and grow
// linearly with the list. Measured side by side on the same file:
//   StoreSave / StoreLoad      the playlist store's SaveFile and LoadFile (dotted paths, atomic write)
//   QDomSerialise / QDomParse  bare QDom: serialise the parsed file and write it / read and parse it
//   QDomBuildAndSerialise      bare QDom: build the same document from the items, serialise, write
// Every writer here writes the way the store does (temporary file, flush to disk, rename): the store
// must not lose a list to a crash, and a baseline that skipped the flush would charge durability to
// the store as if it were XML work.
// Goals: StoreSave and StoreLoad within 1.5x of the QDom figures of the same size, and 20,000 items
// within 2.2x of 10,000. Every size runs a fixed number of iterations: the first pass over a large
// tree mostly pays for faulting in fresh memory, which would hide the growth being measured.
// Judged in CoresteadBench_main.cpp, the two sizes round by round; each side checks it read or
// wrote the same list.
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/playlist/ITimeStampDealer.h"

#include <QByteArray>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kIterations = 5;

// An edit station's host: no link, the interface texts list files name.
class BenchHost final : public IStorageHost {
public:
    short SendMsg(const QString&, short, long, long) override { return 1; }
    bool WriteLog(const QString&, int) override { return true; }
    int LogWriteInfoW(unsigned long, const QString&, const QString&) override { return 0; }
    int GetRunMode() const override { return 0; }
    QString GetChannelName() const override { return {}; }
    std::string GetIP() override { return {}; }
    std::string GetPort() override { return {}; }
    QString LoadStringW(unsigned int id) const override
    {
        static const std::map<unsigned int, QString> texts = {
            {10300, QStringLiteral("主素材库")}, {10301, QStringLiteral("字幕库")}, {17012, QStringLiteral("定时播")},
            {17013, QStringLiteral("定时插播")}, {17014, QStringLiteral("插入播")}, {17015, QStringLiteral("顺序播")},
            {17016, QStringLiteral("垫播")},     {17017, QStringLiteral("插入点")},
        };
        const auto it = texts.find(id);
        return it != texts.end() ? it->second : QString();
    }
};

// A day list of `items` items as the engine keeps them, saved once as `path`; the store holds it.
std::unique_ptr<CCuefolioStorageObject> MakeList(BenchHost& host, const QString& path, int items)
{
    // Written as text, then loaded: inserting item by item would measure the list fingerprint.
    QByteArray text = "<Cuefolio><Itemcount>" + QByteArray::number(items) +
                      "</Itemcount><GlobalID>0</GlobalID><fileversion>1.0</fileversion><createdate>2016-3-7"
                      "</createdate><storagedate>SaveDate</storagedate><inplayid>0</inplayid><waitplayid>0"
                      "</waitplayid>";
    for (int i = 0; i < items; ++i) {
        const QByteArray tag = "item" + QByteArray::number(i).rightJustified(4, '0');
        const QByteArray n = QByteArray::number(i);
        text += "<" + tag + "><soleid>" + n + "</soleid><index>" + n + "</index><mediatype>0</mediatype>"
                "<totallen>1049600</totallen><inpoint>0</inpoint><outpoint>1049600</outpoint><breakpoint>0"
                "</breakpoint><mediawidth>1920</mediawidth><mediaheight>1080</mediaheight><mediafps>25</mediafps>"
                "<starttime>" + QByteArray::number(25'200'000 + i * 30'000) + "</starttime><playtime>-1</playtime>"
                "<playmode>2</playmode><mediapath>MediaMain\\news\\2016\\clip" + n + ".mxf</mediapath><cgpath>"
                "CGMain\\lower-third.cg</cgpath><remark>" + QStringLiteral("早间新闻 ").toUtf8() + n +
                "</remark><enablestate>0</enablestate><timeerror>0</timeerror><fileexist>1</fileexist><playstate>3"
                "</playstate><audiochannel>3</audiochannel><StopLineState>0</StopLineState><CountDownState>0"
                "</CountDownState><IsCountDown>0</IsCountDown></" + tag + ">";
    }
    text += "</Cuefolio>";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return nullptr;
    file.close();
    auto store = std::make_unique<CCuefolioStorageObject>(&host, nullptr);
    if (!store->LoadFile(path))
        return nullptr;
    // The store's own save is the file every case works on.
    if (!store->SaveFile(path))
        return nullptr;
    return store;
}

struct Fixture {
    explicit Fixture(benchmark::State& state)
    {
        path = dir.filePath(QStringLiteral("day.ply"));
        store = MakeList(host, path, static_cast<int>(state.range(0)));
        if (!store)
            state.SkipWithError("the list file could not be made");
    }
    QTemporaryDir dir;
    QString path;
    BenchHost host;
    std::unique_ptr<CCuefolioStorageObject> store;
};

void StoreSave(benchmark::State& state)
{
    Fixture f(state);
    const QString target = f.dir.filePath(QStringLiteral("saved.ply"));
    for (auto _ : state)
        if (f.store && !f.store->SaveFile(target))
            state.SkipWithError("SaveFile failed");
    state.SetComplexityN(state.range(0));
}

void StoreLoad(benchmark::State& state)
{
    Fixture f(state);
    for (auto _ : state)
        if (f.store && !f.store->LoadFile(f.path))
            state.SkipWithError("LoadFile failed");
    if (f.store && f.store->GetItems().size() != std::size_t(state.range(0)))
        state.SkipWithError("the store loaded another number of items than the file holds");
    state.SetComplexityN(state.range(0));
}

// Writes as SaveFile does: a temporary file beside the target, flushed to disk, then renamed over it.
bool WriteDurably(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void QDomParse(benchmark::State& state)
{
    Fixture f(state);
    for (auto _ : state) {
        QDomDocument doc;
        if (!doc.setContent(ReadAll(f.path)))
            state.SkipWithError("QDom could not parse the file");
        benchmark::DoNotOptimize(doc);
        // Seven header elements, then one group per item: the same list the store reads.
        if (doc.documentElement().childNodes().count() != int(state.range(0)) + 7)
            state.SkipWithError("QDom read another number of items than the file holds");
    }
    state.SetComplexityN(state.range(0));
}

void QDomSerialise(benchmark::State& state)
{
    Fixture f(state);
    QDomDocument doc;
    doc.setContent(ReadAll(f.path));
    const QString target = f.dir.filePath(QStringLiteral("serialised.ply"));
    for (auto _ : state) {
        if (!WriteDurably(target, doc.toByteArray(-1)))
            state.SkipWithError("QDom's bytes could not be written");
    }
    state.SetComplexityN(state.range(0));
}

// What any DOM writer does at the least: build the list's document with bare QDom calls, serialise
// it and write it.
void QDomBuildAndSerialise(benchmark::State& state)
{
    Fixture f(state);
    const std::vector<ItemInfo> items = f.store ? f.store->GetItems() : std::vector<ItemInfo>();
    const QString target = f.dir.filePath(QStringLiteral("built.ply"));
    for (auto _ : state) {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Cuefolio"));
        doc.appendChild(root);
        const auto add = [&doc](QDomElement& parent, const QString& tag, const QString& text) {
            QDomElement e = doc.createElement(tag);
            e.appendChild(doc.createTextNode(text));
            parent.appendChild(e);
        };
        add(root, QStringLiteral("Itemcount"), QString::number(items.size()));
        add(root, QStringLiteral("GlobalID"), QString::number(items.size()));
        add(root, QStringLiteral("fileversion"), QStringLiteral("1.0"));
        add(root, QStringLiteral("createdate"), QStringLiteral("2016-3-7"));
        add(root, QStringLiteral("storagedate"), QStringLiteral("SaveDate"));
        add(root, QStringLiteral("inplayid"), QStringLiteral("0"));
        add(root, QStringLiteral("waitplayid"), QStringLiteral("0"));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ItemInfo& it = items[i];
            QDomElement group = doc.createElement(QStringLiteral("item") + QString::number(i).rightJustified(4, u'0'));
            root.appendChild(group);
            for (const auto& [tag, value] : {
                     std::pair{QStringLiteral("soleid"), it.soleid}, {QStringLiteral("index"), it.index},
                     {QStringLiteral("mediatype"), it.mediatype}, {QStringLiteral("totallen"), it.totallen},
                     {QStringLiteral("inpoint"), it.inpoint}, {QStringLiteral("outpoint"), it.outpoint},
                     {QStringLiteral("breakpoint"), it.breakpoint}, {QStringLiteral("mediawidth"), it.mediawidth},
                     {QStringLiteral("mediaheight"), it.mediaheight}, {QStringLiteral("mediafps"), it.mediafps},
                     {QStringLiteral("starttime"), it.starttime}, {QStringLiteral("playtime"), it.playtime},
                     {QStringLiteral("playmode"), it.playmode}})
                add(group, tag, QString::number(value));
            add(group, QStringLiteral("mediapath"), it.mediapath);
            add(group, QStringLiteral("cgpath"), it.cgpath);
            add(group, QStringLiteral("remark"), it.remark);
            for (const auto& [tag, value] : {
                     std::pair{QStringLiteral("enablestate"), it.enablestate}, {QStringLiteral("timeerror"), it.timeerror},
                     {QStringLiteral("fileexist"), it.fileexist}, {QStringLiteral("playstate"), it.playstate},
                     {QStringLiteral("audiochannel"), it.audiochannel}, {QStringLiteral("StopLineState"), it.StopLineState},
                     {QStringLiteral("CountDownState"), it.CountDownState}, {QStringLiteral("IsCountDown"), it.IsCountDown}})
                add(group, tag, QString::number(value));
        }
        if (!WriteDurably(target, doc.toByteArray(-1)))
            state.SkipWithError("QDom's bytes could not be written");
    }
    // The comparison holds only for the same document: the store's own save of the list.
    if (f.store && ReadAll(target) != ReadAll(f.path))
        state.SkipWithError("QDom built another document than the store saves");
    state.SetComplexityN(state.range(0));
}

// The store at the two sizes its growth is judged on; the QDom references at the size they are
// shown beside.
#define LIST_RUN Iterations(kIterations)->Unit(benchmark::kMillisecond)
BENCHMARK(StoreSave)->Arg(10'000)->Arg(20'000)->LIST_RUN;
BENCHMARK(QDomSerialise)->Arg(10'000)->LIST_RUN;
BENCHMARK(QDomBuildAndSerialise)->Arg(10'000)->LIST_RUN;
BENCHMARK(StoreLoad)->Arg(10'000)->Arg(20'000)->LIST_RUN;
BENCHMARK(QDomParse)->Arg(10'000)->LIST_RUN;

}  // namespace
