// A long list played on the stepped software card with every engine worker running, judged frame by
// frame from what the card put out: each item's first frame goes out on the frame its start falls on
// in a schedule this test works out from the list on its own (sequential items follow the frame
// after the one the card holds at their predecessor's out point; a timed start goes out on the first
// frame at or after its planned millisecond; an interrupted clip resumes on the frame after the last
// one it aired). Each clip that reaches its out point gives one end callback, cut or interrupted
// clips none, and every as-run entry the list opened is closed.
//
// The play clock shows the next frame's time while the engine works: each step moves the clocks one
// frame on, ticks the card once (the frame due at the time just left; no worker runs between the
// two, or it would see the new time against the card's previous frame) and lets the workers run to
// rest before the next step.
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Cuefolio/engine/CEngineWorker.h"
#include "Corestead/playlog/CPlayLogger.h"
#include "CuefolioTesting/QuietPlayLogHost.h"
#include "TestClips.h"
#include "Vexmira/VexmiraTest.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::MakeItem;

namespace {

// After each switch the engine's next-item worker rests 300 ms (the host's 200 ms wait for the card,
// then 100 ms) before it can take the next end: airings here last longer than that, and timed
// items cut in no earlier, at 25 and at 29.97 frames/s.
constexpr int kMinFrames = 10;

struct Rate {
    std::int64_t num;
    std::int64_t den;
    int fps;  // the nominal rate the clips' time codes count in
};

// The play clock's millisecond at tick k, counted from tick 0, as the stepped clocks show it.
std::int64_t TickMs(const Rate& r, std::int64_t k)
{
    return k * 1000 * r.den / r.num;
}

// The first tick whose time is at or after `ms` (from tick 0).
std::int64_t FirstTickAtOrAfter(const Rate& r, std::int64_t ms)
{
    return (ms * r.num + 1000 * r.den - 1) / (1000 * r.den);
}

std::int32_t Tc(std::int64_t frames, int fps)
{
    return static_cast<std::int32_t>(playout::PackTimeCode(static_cast<int>(frames / (3600 * fps)),
                                                           static_cast<int>(frames / (60 * fps) % 60),
                                                           static_cast<int>(frames / fps % 60),
                                                           static_cast<int>(frames % fps)));
}

struct ClipFile {
    std::string name;
    int frames;
};

// One stretch of a clip on air, as the schedule expects it.
struct Airing {
    int soleid;
    std::int64_t tick;    // its first frame goes out on this tick
    std::int64_t frame;   // that frame of the clip
    std::int64_t frames;  // frames shown before it ends or is cut off
    bool reachesOut;      // plays to its out point: the card's end callback follows
};

// Builds a list block by block and, beside it, the airings it must give. `next` is the tick on which
// an item that follows the last one would start: a clip of n frames shows them and holds the last
// for one more tick (where the card signals its end), the 40 ms every item carries in the list.
class ListBuilder {
public:
    ListBuilder(Rate rate, std::int64_t dayMs, std::vector<ClipFile> files, unsigned seed)
        : m_rate(rate), m_dayMs(dayMs), m_files(std::move(files)), m_random(seed)
    {
    }

    int Random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // A sequential clip of `length` frames, trimmed out of a file long enough (or a whole file).
    void Sequence(int length)
    {
        Air(Add(Make(PLAYMODE_SEQUENCE, length)), m_next, length);
    }

    // A timed item planned inside tick `tick`'s frame period (not on its first millisecond, so the
    // rule "first frame at or after" is what places it).
    void Timed(std::int64_t tick, int length, int playmode = PLAYMODE_TIMED)
    {
        ItemInfo item = Make(playmode, length);
        item.starttime = static_cast<std::int32_t>(m_dayMs + PlannedIn(tick));
        Air(Add(item), tick, length);
    }

    // A timed item cutting into the sequential clip on air (the last airing).
    bool TimedCutIn(int length)
    {
        Airing* last = LastPlainSequence(kMinFrames + 2);
        if (last == nullptr)
            return false;
        const std::int64_t tick = last->tick + Random(kMinFrames, static_cast<int>(last->frames));
        last->frames = tick - last->tick;
        last->reachesOut = false;
        Timed(tick, length);
        return true;
    }

    // A timed item after a gap of `gap` ticks in which the last clip holds its last frame.
    void TimedAfterGap(int gap, int length) { Timed(m_next + gap, length); }

    // A timed insert interrupting the sequential clip on air, which then resumes where it stopped.
    bool TimedInsert(int length)
    {
        Airing* last = LastPlainSequence(2 * kMinFrames);
        if (last == nullptr)
            return false;
        Airing main = *last;
        const std::int64_t tick = main.tick + Random(kMinFrames, static_cast<int>(main.frames) - kMinFrames);
        const std::int64_t shown = tick - main.tick;
        last->frames = shown;
        last->reachesOut = false;
        Timed(tick, length, PLAYMODE_TIMED_INSERT);
        m_airings.push_back({main.soleid, m_next, main.frame + shown, main.frames - shown, true});
        m_next += main.frames - shown + 1;
        m_resumed.insert(main.soleid);
        return true;
    }

    // A sequential clip with an insert point `offset` frames in (a clip of its own), the items
    // inserted there, and the rest of the clip after them.
    void InsertPoint(int headLength, int offset, int pointLength, const std::vector<int>& inserted)
    {
        const ItemInfo head = Add(Make(PLAYMODE_SEQUENCE, headLength));
        Air(head, m_next, headLength);
        Airing& airedHead = m_airings.back();
        airedHead.frames = offset;
        airedHead.reachesOut = false;
        const Airing headAiring = airedHead;
        m_next = headAiring.tick + offset;
        ItemInfo point = Make(PLAYMODE_INSERT_POINT, pointLength);
        point.starttime = static_cast<std::int32_t>(TickMs(m_rate, offset));
        Air(Add(point), m_next, pointLength);
        for (int length : inserted)
            Air(Add(Make(PLAYMODE_INSERTED, length)), m_next, length);
        m_airings.push_back({head.soleid, m_next, headAiring.frame + offset, headLength - offset, true});
        m_next += headLength - offset + 1;
        m_resumed.insert(head.soleid);
    }

    std::int64_t Next() const { return m_next; }
    std::size_t ItemCount() const { return m_items.size(); }
    const std::vector<ItemInfo>& Items() const { return m_items; }
    const std::vector<Airing>& Airings() const { return m_airings; }

private:
    ItemInfo Make(int playmode, int length)
    {
        std::vector<std::size_t> fits;
        for (std::size_t i = 0; i < m_files.size(); ++i)
            if (m_files[i].frames >= length)
                fits.push_back(i);
        const ClipFile& file = m_files[fits[static_cast<std::size_t>(Random(0, static_cast<int>(fits.size()) - 1))]];
        // Every fourth clip is trimmed at both ends, every fourth only at its out point.
        int in = 0;
        switch (Random(0, 3)) {
        case 0:
            in = Random(0, file.frames - length);
            break;
        case 1:
            in = file.frames - length;
            break;
        default:
            break;
        }
        ItemInfo item = MakeItem(m_soleid++, playmode, 1000, 0, ENABLE_ON, m_rate.fps);
        item.mediapath = QStringLiteral("MediaMain\\") + QString::fromStdString(file.name);
        item.totallen = Tc(file.frames, m_rate.fps);
        item.inpoint = Tc(in, m_rate.fps);
        item.breakpoint = item.inpoint;
        item.outpoint = Tc(in + length, m_rate.fps);
        return item;
    }

    const ItemInfo& Add(const ItemInfo& item)
    {
        m_items.push_back(item);
        return m_items.back();
    }

    void Air(const ItemInfo& item, std::int64_t tick, int length)
    {
        const int fps = m_rate.fps;
        m_airings.push_back({item.soleid, tick, playout::TimeCodeFramesAt(static_cast<std::uint32_t>(item.inpoint), fps),
                             length, true});
        m_next = tick + length + 1;
    }

    // A millisecond inside tick k's frame period: after tick k-1's time, at most tick k's.
    std::int64_t PlannedIn(std::int64_t k)
    {
        const std::int64_t from = TickMs(m_rate, k - 1) + 1;
        const std::int64_t to = TickMs(m_rate, k);
        return from + Random(0, static_cast<int>(to - from));
    }

    // The last airing when it is a sequential clip playing from its start to its out point, at
    // least `frames` long: what a timed item can cut into.
    Airing* LastPlainSequence(int frames)
    {
        if (m_airings.empty())
            return nullptr;
        Airing& last = m_airings.back();
        const auto item = std::find_if(m_items.begin(), m_items.end(), [&](const ItemInfo& i) { return i.soleid == last.soleid; });
        if (item == m_items.end() || item->playmode != PLAYMODE_SEQUENCE || item->soleid != m_items.back().soleid ||
            m_resumed.count(last.soleid) != 0 || !last.reachesOut || last.frames < frames)
            return nullptr;
        return &last;
    }

    Rate m_rate;
    std::int64_t m_dayMs;
    std::vector<ClipFile> m_files;
    std::mt19937 m_random;
    std::vector<ItemInfo> m_items;
    std::vector<Airing> m_airings;
    std::set<int> m_resumed;
    std::int64_t m_next = 0;
    int m_soleid = 1;
};

struct RunCase {
    const char* name;
    Rate rate;
    std::uint32_t videoMode;
    int items;
    bool insertPoints;  // insert points count offsets at the clip's whole-frame rate
    unsigned seed;      // of the list's blocks and lengths
};

// What the card put out on one tick, gathered over the whole run (the card keeps the last 4096).
struct OutputTick {
    std::uint32_t mediaId;
    std::uint32_t frame;
};

class EngineFrameAccuracy : public ::testing::TestWithParam<RunCase> {};

TEST_P(EngineFrameAccuracy, EveryItemGoesOutOnItsFrame)
{
    const RunCase& c = GetParam();
    const Rate rate = c.rate;
    // 10:00:00.000 on the play clock is tick 0.
    EngineParts parts(engine_test::LocalTime(2026, 3, 2, 10, 0, 0), false);
    const std::int64_t dayMs = 10LL * 3'600'000;
    const std::filesystem::path folder(parts.folder.toStdString());
    const std::filesystem::path media = parts.UseMediaFolder();
    // A few short clips, each re-trimmed by many items.
    const std::vector<ClipFile> files = {{"a.mkv", 40}, {"b.mkv", 64}, {"c.mkv", 90}};
    for (const ClipFile& f : files)
        vexmira_test::WriteVideoClip(media / f.name, f.frames, static_cast<int>(rate.num), static_cast<int>(rate.den));

    // The card: one program output in the case's video mode, on the stepped clock.
    {
        const std::filesystem::path inventory = folder / "Vexmira.ini";
        std::ofstream(inventory) << "[Card1]\nType=0x6000\nSubType=0x6000\nSequence=0\nVideoMode=" << c.videoMode
                                 << "\nChannel1=in video 0 0\nChannel2=out video 3 0\nChannel3=out audio 2 0\n";
        ASSERT_EQ(VexmiraTest_Reset(), 0);
        ASSERT_EQ(VexmiraTest_LoadInventory(inventory.c_str()), 0);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), 0);
        // Nothing here looks at the pictures: a slate per clip spares decoding every frame.
        ASSERT_EQ(VexmiraTest_SetClipDecoding(0), 0);
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = c.videoMode;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* handle = nullptr;
        ASSERT_EQ(parts.host->m_card.OpenProgramChannel(info, handle), 0);
        ASSERT_NE(handle, nullptr);
    }
    void* const channel = parts.host->m_card.GetProgramChannelHandle();
    {
        // The host's wait for the card after a switch passes in virtual time, on the worker that
        // switched.
        playout::FrameStartupHooks hooks;
        hooks.sleep = [&parts](std::chrono::milliseconds d) {
            parts.pacer.Sleep(d, playout::CEngineWorker::CurrentStopToken());
        };
        parts.host->SetStartupHooks(std::move(hooks));
    }
    parts.host->AdoptPlayLogger(std::make_unique<CPlayLogger>(std::make_unique<engine_test::QuietPlayLogHost>(parts.folder), parts.wall));

    // The list: a timed item first, then blocks of every kind in a fixed random order.
    ListBuilder list(rate, dayMs, files, c.seed);
    list.Timed(FirstTickAtOrAfter(rate, 1000), list.Random(kMinFrames, 35));
    while (list.ItemCount() < static_cast<std::size_t>(c.items)) {
        const int kind = list.Random(0, 11);
        if (kind == 0) {
            if (list.TimedCutIn(list.Random(kMinFrames, 28)))
                continue;
        } else if (kind == 1) {
            list.TimedAfterGap(list.Random(1, 25), list.Random(kMinFrames, 28));
            continue;
        } else if (kind == 2) {
            if (list.TimedInsert(list.Random(kMinFrames, 20)))
                continue;
        } else if (kind == 3 && c.insertPoints) {
            const int head = list.Random(3 * kMinFrames, 60);
            std::vector<int> inserted(static_cast<std::size_t>(list.Random(1, 2)));
            for (int& length : inserted)
                length = list.Random(kMinFrames, 16);
            list.InsertPoint(head, list.Random(kMinFrames, head - kMinFrames), list.Random(kMinFrames, 16), inserted);
            continue;
        }
        list.Sequence(list.Random(kMinFrames, 28));
    }
    const std::vector<Airing>& expected = list.Airings();

    parts.SetList(list.Items());
    // The list's day is the play clock's: the set-up reads it from the store.
    parts.store.SetBaseDateValue(platform::OleDate::FromLocalFileTime(parts.wall.NowLocal()).DateOnly());
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.WaitIdle());
    // As a list load leaves it: the first timed item waits for its time, opened ahead.
    parts.engine->DealListChange({playout::kListLoaded, 0, true, true, QString(), c.items, false});
    parts.engine->m_forwardWorker->Set();
    ASSERT_TRUE(parts.pacer.WaitIdle());

    parts.pacer.AddStepHook([&](std::chrono::milliseconds) { VexmiraTest_AdvanceFrames(channel, 1); });
    std::vector<OutputTick> output;
    std::int64_t firstLogTick = -1;
    const auto collect = [&] {
        std::vector<NV_OUTPUT_ENTRY> log(4096);
        std::uint32_t count = 0;
        ASSERT_EQ(VexmiraTest_GetOutputLog(channel, log.data(), static_cast<std::uint32_t>(log.size()), &count), 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (firstLogTick < 0)
                firstLogTick = log[i].nTick;
            const std::int64_t k = log[i].nTick - firstLogTick;
            if (k < static_cast<std::int64_t>(output.size()))
                continue;
            ASSERT_EQ(k, static_cast<std::int64_t>(output.size())) << "a tick was missed between two reads";
            output.push_back({log[i].nMediaId, log[i].nFrame});
        }
    };
    const std::int64_t lastTick = list.Next() + 5;
    for (std::int64_t k = 0; k < lastTick; ++k) {
        const auto step = std::chrono::milliseconds(TickMs(rate, k + 1) - TickMs(rate, k));
        ASSERT_TRUE(parts.pacer.Advance(step, step)) << "tick " << k;
        if (k % 2000 == 1999) {
            ASSERT_NO_FATAL_FAILURE(collect());
        }
    }
    ASSERT_NO_FATAL_FAILURE(collect());
    parts.engine->LogicUnload();

    // The airings as the card put them out: runs of one media id, in order.
    struct Run {
        std::uint32_t mediaId;
        std::int64_t tick;
        std::vector<std::uint32_t> frames;
    };
    std::vector<Run> runs;
    for (std::size_t k = 0; k < output.size(); ++k) {
        if (output[k].mediaId == 0)
            continue;
        if (runs.empty() || runs.back().mediaId != output[k].mediaId)
            runs.push_back({output[k].mediaId, static_cast<std::int64_t>(k), {}});
        runs.back().frames.push_back(output[k].frame);
    }
    // Which item each switch put on air, in order, from the engine's own record of the switch.
    std::vector<std::pair<int, std::uint32_t>> switches;  // soleid, media id
    std::map<std::uint32_t, int> endCallbacks;            // media id -> callbacks
    int acceptedEnds = 0;
    const QRegularExpression switched(QString::fromUtf8("在播节目索引:SoleID_(-?\\d+),OpenIndex_(-?\\d+)"));
    const QRegularExpression ended(QString::fromUtf8("^结束回调 EndIndex_(\\d+)$"));
    for (const QString& line : parts.host->Logs()) {
        const QString text = line.section(QLatin1Char('|'), 1);
        const auto m = switched.match(text);
        const auto e = ended.match(text);
        if (m.hasMatch()) {
            switches.push_back({m.captured(1).toInt(), m.captured(2).toUInt()});
        } else if (e.hasMatch()) {
            ++endCallbacks[e.captured(1).toUInt()];
        } else if (text == QString::fromUtf8("SDK结束回调处理")) {
            ++acceptedEnds;
        }
    }

    ASSERT_EQ(switches.size(), expected.size()) << "one switch per airing";
    ASSERT_EQ(runs.size(), expected.size());
    int offFrames = 0;
    int reachingOut = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "airing " << i << " of item " << expected[i].soleid);
        const Airing& want = expected[i];
        const Run& run = runs[i];
        EXPECT_EQ(switches[i].first, want.soleid);
        EXPECT_EQ(switches[i].second, run.mediaId);
        EXPECT_EQ(run.tick, want.tick) << "its first frame on the tick the schedule gives";
        offFrames += run.tick != want.tick ? 1 : 0;
        ASSERT_GE(run.frames.size(), static_cast<std::size_t>(want.frames));
        for (std::int64_t f = 0; f < want.frames; ++f)
            ASSERT_EQ(run.frames[static_cast<std::size_t>(f)], want.frame + f) << "frame " << f << " of the airing";
        const int callbacks = endCallbacks.count(run.mediaId) != 0 ? endCallbacks.at(run.mediaId) : 0;
        if (want.reachesOut) {
            ++reachingOut;
            EXPECT_EQ(callbacks, 1) << "a clip at its out point ends once";
            // Shown to its out point, then its last frame held until the next airing.
            for (std::size_t f = static_cast<std::size_t>(want.frames); f < run.frames.size(); ++f)
                ASSERT_EQ(run.frames[f], want.frame + want.frames - 1);
        } else {
            EXPECT_EQ(callbacks, 0) << "a cut or interrupted clip never ends by itself";
            EXPECT_EQ(run.frames.size(), static_cast<std::size_t>(want.frames)) << "cut off on the schedule's tick";
        }
    }
    EXPECT_EQ(offFrames, 0) << "airings off their frame";
    if (offFrames > 0) {
        // What the engine did about its timed starts: an arm on the wrong tick, or a switch made
        // before the armed tick.
        std::string lines;
        for (const QString& line : parts.host->Logs())
            if (line.contains(QString::fromUtf8("预约")) || line.contains(QString::fromUtf8("时间到")))
                lines += line.toStdString() + "\n";
        ADD_FAILURE() << "the engine's timed starts:\n" << lines;
    }
    EXPECT_EQ(acceptedEnds, reachingOut) << "each end callback of a clip on air led to its switch";
    std::size_t callbacksSeen = 0;
    for (const auto& [id, n] : endCallbacks)
        callbacksSeen += static_cast<std::size_t>(n);
    EXPECT_EQ(callbacksSeen, static_cast<std::size_t>(reachingOut)) << "no end callback of a clip off the air";

    // Every as-run entry the run opened is closed.
    QFile day(parts.folder + QStringLiteral("/Log/Playlog/CuefolioLog_2026-3-2.xml"));
    ASSERT_TRUE(day.open(QIODevice::ReadOnly)) << day.fileName().toStdString();
    const QString text = QString::fromUtf8(day.readAll());
    QStringList types;
    const QRegularExpression breakType(QStringLiteral("<BreakType>([^<]*)</BreakType>|<BreakType/>"));
    for (auto it = breakType.globalMatch(text); it.hasNext();)
        types << it.next().captured(1);
    EXPECT_EQ(types.size(), static_cast<qsizetype>(expected.size())) << "one entry per airing";
    EXPECT_EQ(types.count(QString()), 0) << "entries left open, first " << types.indexOf(QString());
}

// A thousand PAL items, stepped frame by frame with every worker running, take minutes on a loaded
// machine: they run as four lists of their own (four tests, which the shards spread), each well
// within a test's time limit. The first is the first quarter of what used to be one list.
INSTANTIATE_TEST_SUITE_P(
    Channels, EngineFrameAccuracy,
    ::testing::Values(RunCase{"Pal1080i50", {25, 1, 25}, NV_MODE_1080I50, 250, true, 20261217u},
                      RunCase{"Pal1080i50List2", {25, 1, 25}, NV_MODE_1080I50, 250, true, 20261218u},
                      RunCase{"Pal1080i50List3", {25, 1, 25}, NV_MODE_1080I50, 250, true, 20261219u},
                      RunCase{"Pal1080i50List4", {25, 1, 25}, NV_MODE_1080I50, 250, true, 20261220u},
                      RunCase{"Ntsc1080i5994", {30000, 1001, 30}, NV_MODE_1080I5994, 40, false, 20261217u}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
