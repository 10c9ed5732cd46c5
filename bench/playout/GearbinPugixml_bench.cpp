// The XML library against bare pugixml on the same list file, in the same run. List files are
// loaded while on air and saved after every change, so the library may cost at most about twice
// what the parser underneath costs for the same work:
//   load  the store's LoadFile               vs pugixml load + copy every value into ItemInfo records
//   save  the store's SaveFile               vs pugixml build from the items + serialise + durable write
//   growth 20,000 items within 2.2x of 10,000 (store load and save)
// Repetitions are interleaved (store, bare, store, bare..., both sizes in each round) so that a
// busy machine hurts both sides of every ratio alike, on a heap that keeps what it was given (so
// neither side runs on memory the other just freed or gave back); medians of the per-round ratios
// are judged. Before timing, both sides' outputs are compared: the same items for a load, the same
// bytes for a save. Also reported: the default configuration's load
// and a play-log day file's save. Prints each ratio with its spread over the rounds and a verdict
// per goal (BenchVerdict.h); exits non-zero only when the two sides' results differ.
#include "BenchVerdict.h"
#include "Corestead/config/CConfigDocument.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/config/CXmlParser.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/playlist/ITimeStampDealer.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRepetitions = 9;

class BenchHost final : public IStorageHost {
public:
    short SendMsg(const QString&, short, long, long) override { return 1; }
    bool WriteLog(const QString&, int) override { return true; }
    int LogWriteInfoW(unsigned long, const QString&, const QString&) override { return 0; }
    int GetRunMode() const override { return 0; }
    QString GetChannelName() const override { return {}; }
    std::string GetIP() override { return {}; }
    std::string GetPort() override { return {}; }
    QString LoadStringW(unsigned int) const override { return {}; }
};

// A day list of `count` items as text; the store loads it and saves it as its own file.
QByteArray ListText(int count)
{
    QByteArray text = "<Cuefolio><Itemcount>" + QByteArray::number(count) +
                      "</Itemcount><GlobalID>0</GlobalID><fileversion>1.0</fileversion><createdate>2016-3-7"
                      "</createdate><storagedate>SaveDate</storagedate><inplayid>0</inplayid><waitplayid>0"
                      "</waitplayid>";
    for (int i = 0; i < count; ++i) {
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
    return text + "</Cuefolio>";
}

const char* const kNumberTags[] = {"soleid", "index", "mediatype", "totallen", "inpoint", "outpoint", "breakpoint",
                                   "mediawidth", "mediaheight", "mediafps", "starttime", "playtime", "playmode"};
const char* const kTailTags[] = {"enablestate", "timeerror", "fileexist", "playstate", "audiochannel",
                                 "StopLineState", "CountDownState", "IsCountDown"};

std::int32_t* NumberField(ItemInfo& it, int f)
{
    std::int32_t* fields[] = {&it.soleid, &it.index, &it.mediatype, &it.totallen, &it.inpoint,
                              &it.outpoint, &it.breakpoint, &it.mediawidth, &it.mediaheight, &it.mediafps,
                              &it.starttime, &it.playtime, &it.playmode};
    return fields[f];
}

std::int32_t* TailField(ItemInfo& it, int f)
{
    std::int32_t* fields[] = {&it.enablestate, &it.timeerror, &it.fileexist, &it.playstate,
                              &it.audiochannel, &it.StopLineState, &it.CountDownState, &it.IsCountDown};
    return fields[f];
}

// Bare pugixml: load the file and copy every value of every group into ItemInfo records.
std::vector<ItemInfo> BareLoad(const QString& path)
{
    pugi::xml_document doc;
    if (!doc.load_file(path.toUtf8().constData(), pugi::parse_default, pugi::encoding_utf8))
        return {};
    const pugi::xml_node root = doc.child("Cuefolio");
    const int count = std::atoi(root.child_value("Itemcount"));
    std::vector<ItemInfo> items;
    items.reserve(static_cast<std::size_t>(std::max(count, 0)));
    pugi::xml_node group = root.child("waitplayid").next_sibling();
    for (int k = 0; k < count && group; ++k, group = group.next_sibling()) {
        ItemInfo it;
        pugi::xml_node v = group.first_child();
        for (int f = 0; f < 13 && v; ++f, v = v.next_sibling())
            *NumberField(it, f) = static_cast<std::int32_t>(std::strtol(v.child_value(), nullptr, 10));
        it.mediapath = QString::fromUtf8(v.child_value());
        v = v.next_sibling();
        it.cgpath = QString::fromUtf8(v.child_value());
        v = v.next_sibling();
        it.remark = QString::fromUtf8(v.child_value());
        v = v.next_sibling();
        for (int f = 0; f < 8 && v; ++f, v = v.next_sibling())
            *TailField(it, f) = static_cast<std::int32_t>(std::strtol(v.child_value(), nullptr, 10));
        items.push_back(std::move(it));
    }
    return items;
}

struct StringWriter final : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, std::size_t size) override
    {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

// Bare pugixml: build the store's document from the items, serialise it, write it durably
// (temporary file, flush to disk, rename), as the store writes.
bool BareSave(const QString& path, const std::vector<ItemInfo>& items, const QByteArray& createDate)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Cuefolio");
    const auto add = [](pugi::xml_node parent, const char* tag, const char* text) {
        parent.append_child(tag).append_child(pugi::node_pcdata).set_value(text);
    };
    const std::string count = std::to_string(items.size());
    add(root, "Itemcount", count.c_str());
    add(root, "GlobalID", count.c_str());
    add(root, "fileversion", "1.0");
    add(root, "createdate", createDate.constData());
    add(root, "storagedate", "SaveDate");
    add(root, "inplayid", "0");
    add(root, "waitplayid", "0");
    char tag[32];
    char number[16];
    for (std::size_t i = 0; i < items.size(); ++i) {
        ItemInfo it = items[i];
        std::snprintf(tag, sizeof tag, "item%04zu", i);
        pugi::xml_node group = root.append_child(tag);
        for (int f = 0; f < 13; ++f) {
            std::snprintf(number, sizeof number, "%d", *NumberField(it, f));
            add(group, kNumberTags[f], number);
        }
        add(group, "mediapath", it.mediapath.toUtf8().constData());
        add(group, "cgpath", it.cgpath.toUtf8().constData());
        add(group, "remark", it.remark.toUtf8().constData());
        for (int f = 0; f < 8; ++f) {
            std::snprintf(number, sizeof number, "%d", *TailField(it, f));
            add(group, kTailTags[f], number);
        }
    }
    StringWriter out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out.bytes) == out.bytes.size() && file.commit();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A result check failed: the figures would compare different work, so nothing is judged.
[[noreturn]] void CheckFailed(const std::string& what)
{
    bench::Verdicts("GearbinPugixml_bench").CheckResult(false, what);
    std::exit(bench::kCheckFailed);
}

double ThreadCpuMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The step's real time in ms; the calling thread's CPU time for it added to `cpu` when given.
double Millis(const std::function<bool()>& work, std::vector<double>* cpu = nullptr)
{
    const double cpuStart = ThreadCpuMillis();
    const auto start = std::chrono::steady_clock::now();
    if (!work())
        CheckFailed("a timed step failed");
    const double real = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (cpu != nullptr)
        cpu->push_back(ThreadCpuMillis() - cpuStart);
    return real;
}

using bench::Median;

bool SameItems(const std::vector<ItemInfo>& a, const std::vector<ItemInfo>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ItemInfo x = a[i];
        ItemInfo y = b[i];
        x.crc = y.crc = 0;  // the store fingerprints its items; bare pugixml has no reason to
        if (!(x == y))
            return false;
    }
    return true;
}

// One list size: its file, the store that loads and saves it, and what both sides must produce.
struct Side {
    int count = 0;
    QString path, storeOut, bareOut;
    std::unique_ptr<CCuefolioStorageObject> store;
    std::vector<ItemInfo> loaded;
    QByteArray createDate;
    std::vector<double> storeLoads, bareLoads, storeSaves, bareSaves;  // per round, ms
    std::vector<double> storeLoadCpu;                                   // per round, ms of CPU
};

void Prepare(const QTemporaryDir& dir, IStorageHost& host, Side& side)
{
    const int count = side.count;
    side.path = dir.filePath(QStringLiteral("day%1.ply").arg(count));
    side.storeOut = dir.filePath(QStringLiteral("store%1.ply").arg(count));
    side.bareOut = dir.filePath(QStringLiteral("bare%1.ply").arg(count));
    side.store = std::make_unique<CCuefolioStorageObject>(&host, nullptr);
    CCuefolioStorageObject& store = *side.store;
    const QByteArray text = ListText(count);
    QFile seed(side.path);
    if (!seed.open(QIODevice::WriteOnly) || seed.write(text) != text.size())
        CheckFailed("the list file could not be written");
    seed.close();
    if (!store.LoadFile(side.path) || !store.SaveFile(side.path) || !store.LoadFile(side.path))
        CheckFailed("the list of " + std::to_string(count) + " items could not be made");
    // Outputs compared before anything is timed.
    side.loaded = store.GetItems();
    if (!SameItems(side.loaded, BareLoad(side.path)))
        CheckFailed("bare pugixml read other items than the store (" + std::to_string(count) + " items)");
    const QByteArray file = ReadAll(side.path);
    const qsizetype from = file.indexOf("<createdate>") + 12;
    side.createDate = file.mid(from, file.indexOf("</createdate>") - from);
    if (!store.SaveFile(side.storeOut) || !BareSave(side.bareOut, side.loaded, side.createDate) ||
        ReadAll(side.storeOut) != ReadAll(side.bareOut))
        CheckFailed("bare pugixml wrote other bytes than the store (" + std::to_string(count) + " items)");
    std::printf("%6d items, %.1f MB\n", count, file.size() / 1e6);
}

// One round of one size: store and bare load, store and bare save.
void Round(Side& side)
{
    CCuefolioStorageObject& store = *side.store;
    side.storeLoads.push_back(Millis([&] { return store.LoadFile(side.path); }, &side.storeLoadCpu));
    side.bareLoads.push_back(Millis([&] { return BareLoad(side.path).size() == side.loaded.size(); }));
    side.storeSaves.push_back(Millis([&] { return store.SaveFile(side.storeOut); }));
    side.bareSaves.push_back(Millis([&] { return BareSave(side.bareOut, side.loaded, side.createDate); }));
}

void Print(const Side& side)
{
    std::printf("%6d items: store load %7.1f ms, bare load %7.1f ms; store save %7.1f ms, bare save %7.1f ms\n",
                side.count, Median(side.storeLoads), Median(side.bareLoads), Median(side.storeSaves),
                Median(side.bareSaves));
}

}  // namespace

int main()
{
    // One heap regime for both sides. By default the allocator hands large blocks back to the system
    // when freed and moves its threshold for fresh mappings by what was freed last, so a side's time
    // depended on what the other side had freed just before it: a tree the store's load freed was
    // warm memory for bare pugixml's tree, and without one every page of that tree was faulted in
    // anew (bare pugixml's 10,000-item load: 13-20 ms after a load that freed such a tree, 100-500
    // ms after one that did not, on the same busy machine). Memory now stays with the process, so
    // after the first round each side is timed for its own work on warm memory.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    QTemporaryDir dir;
    BenchHost host;
    Side ten;
    ten.count = 10'000;
    Side twenty;
    twenty.count = 20'000;
    Prepare(dir, host, ten);
    Prepare(dir, host, twenty);
    // Both sizes in every round, so that the growth ratios too compare figures taken side by side.
    for (int r = 0; r < kRepetitions; ++r) {
        Round(ten);
        Round(twenty);
    }
    Print(ten);
    Print(twenty);

    // The default configuration, and a play-log day of 2,000 entries as the logger keeps it.
    CConfigDocument config;
    const QString cfg = QStringLiteral(AIRVANE_SOURCE_DIR "/data/Airvane.cfg");
    std::vector<double> configLoads;
    for (int r = 0; r < kRepetitions; ++r)
        configLoads.push_back(Millis([&] { return config.Load(cfg); }));
    CXmlParser log;
    log.CreateXmlFile(dir.filePath(QStringLiteral("2016-03-07.xml")), QStringLiteral("PlayLogger"));
    log.SetStringValue(QStringLiteral("PlayLogger.ItemCount"), QStringLiteral("2000"));
    for (int i = 0; i < 2000; ++i) {
        const std::pair<QString, QString> values[] = {
            {QStringLiteral("Name"), QStringLiteral("早间新闻 %1").arg(i)},
            {QStringLiteral("Path"), QStringLiteral("MediaMain\\news\\clip%1.mxf").arg(i)},
            {QStringLiteral("StartTime"), QStringLiteral("07:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("Length"), QStringLiteral("00:00:30:00")},
            {QStringLiteral("Channel"), QStringLiteral("1")},
            {QStringLiteral("State"), QStringLiteral("played")}};
        log.SetChildValues(QStringLiteral("PlayLogger.Item%1").arg(i, 4, 10, QLatin1Char('0')), values);
    }
    std::vector<double> logSaves;
    for (int r = 0; r < kRepetitions; ++r)
        logSaves.push_back(Millis([&] { return log.SaveXmlFile(); }));
    std::printf("configuration load (data/Airvane.cfg): %.2f ms; play-log day file save (2,000 entries): %.2f ms\n",
                Median(configLoads), Median(logSaves));

    bench::Verdicts verdicts("GearbinPugixml_bench");
    using bench::Better;
    using bench::Ratios;
    verdicts.Judge("store load vs bare pugixml, 10,000 items", Ratios(ten.storeLoads, ten.bareLoads), Better::Lower, 2.0);
    verdicts.Judge("store save vs bare pugixml, 10,000 items", Ratios(ten.storeSaves, ten.bareSaves), Better::Lower, 2.0);
    verdicts.Judge("store load growth 20,000 vs 10,000 items", Ratios(twenty.storeLoads, ten.storeLoads), Better::Lower, 2.2);
    verdicts.Judge("store save growth 20,000 vs 10,000 items", Ratios(twenty.storeSaves, ten.storeSaves), Better::Lower, 2.2);
    // A load is all on the calling thread: its CPU time shows the growth of the work itself, where
    // the real time of a load a few scheduling slices long also counts how often a busy machine
    // took the processor away.
    verdicts.Report("store load growth 20,000 vs 10,000 items in CPU time",
                    Ratios(twenty.storeLoadCpu, ten.storeLoadCpu));
    return verdicts.ExitCode();
}
