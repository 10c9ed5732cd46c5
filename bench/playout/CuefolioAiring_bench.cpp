// A list on air in real time with eight busy threads beside it: the engine's own workers, the
// software card's real-time clock, real decoding of MPEG-2 clips in a program stream, a transport
// stream and MP4, each with its frame numbers painted and a tone of its own, and timed items among
// sequence items. The program output is read frame by frame through the card's program sinks and
// judged against what the card says it put out (its output log):
//   lost output frames      ticks the program output never delivered                goal: 0
//   wrong pictures          ticks whose picture was not the clip frame put out      goal: 0
//   skipped or repeated     clip frames skipped or shown twice inside an airing     goal: 0
//   silent frames           interior frames of an airing without their sound        goal: 0
//   late frames             ticks the frame clock ran a whole period late            goal: 0
//   pictures not decoded    frames whose clip picture was not decoded in time, so   goal: 0
//     in time               the picture on air stayed (the card's count)
//   log entries naming      ticks whose output log entry names another picture      goal: 0
//     another picture       than the one the program output carried
//   timed starts not armed  timed clips whose switch the card did not make itself   goal: 0
//                           on their frame (a start noticed after the fact may be late)
// Results that depend on the machine's load: each can MISS. The run length in seconds is the first
// argument (default 20). Checked first: the list went on air (exit code 2 when not).
#include "BenchVerdict.h"

#include "ClipWriter.h"
#include "CuefolioTesting/EngineFixture.h"
#include "CuefolioTesting/RecordingStore.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/engine/CEngineWorker.h"
#include "Cuefolio/engine/CQXLogicControl.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "Vexmira/VexmiraTest.h"

#include <QApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::int32_t Tc(int frames)
{
    return static_cast<std::int32_t>(playout::PackTimeCode(frames / 90'000, frames / 1'500 % 60, frames / 25 % 60, frames % 25));
}

class BenchHost final : public CDCBaseOutFrame {
public:
    explicit BenchHost(const QString& folder) : CDCBaseOutFrame(folder) { playout::SetHostFrame(this); }
    ~BenchHost() override { playout::SetHostFrame(nullptr); }
    bool OpenProgramChannel()
    {
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = NV_MODE_PAL;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* handle = nullptr;
        return m_card.OpenProgramChannel(info, handle) == 0 && handle != nullptr;
    }
    short SendMsg(const QString&, short, long, long) override { return 1; }
    int LogWriteInfoW(std::uint32_t, const QString&, const QString& text) override
    {
        if (text.contains(QString::fromUtf8("在播节目索引")))
            ++m_switches;
        if (text.contains(QString::fromUtf8("预约切换已完成")))
            ++m_armedSwitches;
        return 0;
    }
    long OnMessageBox(const QString&, const QString&, unsigned int) override { return 6; }
    std::atomic<int> m_switches{0};
    std::atomic<int> m_armedSwitches{0};
};

struct Seen {
    int mark = -1;
    int tone = 0;
};

struct Capture {
    std::mutex mutex;
    std::map<std::int64_t, Seen> ticks;
    std::vector<int> tones;

    static void OnFrame(const NV_VIDEO_FRAME* f, void* user)
    {
        auto* self = static_cast<Capture*>(user);
        const int w = static_cast<int>(f->nWidth);
        const int h = static_cast<int>(f->nHeight);
        const int mark = showpipe_test::MarkedBits(f->pData, w, h, static_cast<int>(f->nStride), 0, 0, w, h);
        std::lock_guard lock(self->mutex);
        self->ticks[f->nFrameNumber].mark = mark;
    }
    static void OnSound(const NV_SOUND_FRAME* s, void* user)
    {
        auto* self = static_cast<Capture*>(user);
        const int tone = showpipe_test::DominantTone(s->pSamples, static_cast<int>(s->nFrames), self->tones.data(),
                                                     static_cast<int>(self->tones.size()));
        std::lock_guard lock(self->mutex);
        self->ticks[s->nFrameNumber].tone = tone;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Verdicts verdicts("CuefolioAiring_bench");
    const int seconds = argc > 1 ? std::max(8, std::atoi(argv[1])) : 20;

    QTemporaryDir dir;
    const QString folder = dir.path();
    const std::filesystem::path media = std::filesystem::path(folder.toStdString()) / "media";
    std::filesystem::create_directories(media);
    const std::vector<std::pair<std::string, int>> clips = {{"a.mpg", 440}, {"b.ts", 660}, {"c.mp4", 880}};
    for (const auto& [name, tone] : clips) {
        showpipe_test::ClipRecipe recipe;
        recipe.width = 128;
        recipe.height = 96;
        recipe.sarNum = 1;
        recipe.sarDen = 1;
        recipe.frames = 75;
        recipe.markBits = true;
        recipe.toneHz = tone;
        showpipe_test::WriteClip(media / name, recipe);
    }

    VexmiraTest_Reset();  // the card's real-time clock, decoding its clips
    playout::SetSourceAvailabilityCheck([](int, const QString&) { return 1; });
    auto host = std::make_unique<BenchHost>(folder);
    if (!verdicts.CheckResult(host->OpenProgramChannel(), "the software card's program channel opens"))
        return verdicts.ExitCode();
    {
        std::lock_guard lock(host->m_csConfig);
        host->m_strMediaDir = QString::fromStdString(media.string());
    }
    void* const channel = host->m_card.GetProgramChannelHandle();
    Capture capture;
    for (const auto& clip : clips)
        capture.tones.push_back(clip.second);
    NV_FRAME_SINK videoSink{&Capture::OnFrame, &capture};
    NV_SOUND_SINK soundSink{&Capture::OnSound, &capture};
    VexmiraTest_SetProgramSink(channel, &videoSink, &soundSink);

    engine_test::RecordingStore store(platform::SystemWallClock::Instance());
    const auto nowLocal = platform::SystemWallClock::Instance().NowLocal();
    const platform::OleDate today = platform::OleDate::FromLocalFileTime(nowLocal).DateOnly();
    store.SetBaseDateValue(today);
    auto engine = std::make_unique<CQXLogicControl>(playout::EngineEnvironment{});
    engine->SetStorage(&store);
    engine->SetWorkPaths(folder, folder + QStringLiteral("/lists"));

    // Sequence items of 1 to 2.5 s, and every fifth a timed item 3.5 s after the last one's start,
    // cutting into the clip before it; times from a few seconds from now on.
    {
        std::lock_guard lock(engine->m_csBaseDate);
        engine->m_baseDate = today;
    }
    const std::int64_t dayStartMs = engine->GetPlayClockMs();
    std::vector<ItemInfo> items;
    int timedItems = 0;
    std::int64_t nextTimedMs = dayStartMs + 4'000;
    for (int i = 0; nextTimedMs < dayStartMs + (seconds - 2) * 1000; ++i) {
        const bool timed = i % 5 == 4;
        const int clip = i % 3;
        const int in = i % 2 == 0 ? 0 : 7;
        const int out = 75 - (i % 4 == 0 ? 0 : 20);
        ItemInfo item = engine_test::MakeItem(i + 1, timed ? PLAYMODE_TIMED : PLAYMODE_SEQUENCE);
        item.index = i;
        item.mediapath = QStringLiteral("MediaMain\\") + QString::fromStdString(clips[static_cast<std::size_t>(clip)].first);
        item.totallen = Tc(75);
        item.inpoint = Tc(in);
        item.breakpoint = item.inpoint;
        item.outpoint = Tc(out);
        if (timed || i == 0) {
            item.playmode = PLAYMODE_TIMED;
            item.starttime = static_cast<std::int32_t>(nextTimedMs + 17);  // off the 20 ms grid
            nextTimedMs += 3'500;
            ++timedItems;
        }
        items.push_back(item);
    }
    store.SetItems(items);
    {
        std::lock_guard lock(engine->m_csList);
        engine->BuildGroups(-1, &items, 0);
        engine->RenumberItems();
        engine->TimeCheck();
        engine->MarkTimedGroupGaps();
    }
    engine->InitHandle(nullptr);
    engine->DealListChange({playout::kListLoaded, 0, true, true, QString(), static_cast<int>(items.size()), false});
    engine->m_forwardWorker->Set();

    // Eight threads that never sleep, as a busy machine's other work.
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    for (int i = 0; i < 8; ++i)
        load.emplace_back([&busy] {
            volatile std::uint64_t x = 0;
            while (busy.load(std::memory_order_relaxed))
                x = x * 6364136223846793005ULL + 1;
        });
    NV_CLOCK_STATS before{};
    VexmiraTest_GetClockStats(channel, &before);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    NV_CLOCK_STATS after{};
    VexmiraTest_GetClockStats(channel, &after);
    busy = false;
    for (auto& t : load)
        t.join();
    const int switches = host->m_switches.load();
    const int armed = host->m_armedSwitches.load();
    engine->LogicUnload();
    VexmiraTest_SetProgramSink(channel, nullptr, nullptr);

    std::vector<NV_OUTPUT_ENTRY> log(4096);
    std::uint32_t count = 0;
    VexmiraTest_GetOutputLog(channel, log.data(), static_cast<std::uint32_t>(log.size()), &count);
    log.resize(count);
    engine.reset();
    host.reset();
    VexmiraTest_Reset();
    if (!verdicts.CheckResult(switches >= 2 && count > 0, "the list went on air and moved from item to item"))
        return verdicts.ExitCode();

    // Judge the ticks the card put out while the list played (the output log's last 4096).
    std::lock_guard lock(capture.mutex);
    int lost = 0;
    int wrong = 0;
    int skipped = 0;
    int silent = 0;
    int misnamed = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const NV_OUTPUT_ENTRY& e = log[i];
        if (e.nMediaId == 0)
            continue;
        const auto seen = capture.ticks.find(e.nTick);
        if (seen == capture.ticks.end()) {
            ++lost;
            continue;
        }
        if (seen->second.mark != static_cast<int>(e.nFrame % 256))
            ++wrong;
        if (e.nPicture != NV_PICTURE_NONE && seen->second.mark != static_cast<int>(e.nPictureFrame % 256))
            ++misnamed;
        const bool sameBefore = i > 0 && log[i - 1].nMediaId == e.nMediaId;
        const bool sameAfter = i + 1 < log.size() && log[i + 1].nMediaId == e.nMediaId;
        if (sameBefore && e.nStatus != NV_STATUS_ENDED && e.nFrame != log[i - 1].nFrame + 1)
            ++skipped;
        if (sameBefore && sameAfter && e.nStatus == NV_STATUS_PLAYING && seen->second.tone == 0)
            ++silent;
    }
    std::printf("note CuefolioAiring_bench: %zu ticks judged, %d switches, %d timed items, %lld frames dropped by the "
                "delivery queue, %lld by the encoder\n",
                log.size(), switches, timedItems, static_cast<long long>(after.nDroppedPreviewFrames - before.nDroppedPreviewFrames),
                static_cast<long long>(after.nLostEncoderFrames - before.nLostEncoderFrames));
    verdicts.JudgeValue("lost output frames with eight busy threads", lost, bench::Better::Lower, 0);
    verdicts.JudgeValue("wrong pictures with eight busy threads", wrong, bench::Better::Lower, 0);
    verdicts.JudgeValue("clip frames skipped or repeated inside an airing", skipped, bench::Better::Lower, 0);
    verdicts.JudgeValue("interior frames without their sound", silent, bench::Better::Lower, 0);
    verdicts.JudgeValue("late frames with eight busy threads", static_cast<double>(after.nLateFrames - before.nLateFrames),
                        bench::Better::Lower, 0);
    verdicts.JudgeValue("pictures not decoded in time with eight busy threads",
                        static_cast<double>(after.nLatePictures - before.nLatePictures), bench::Better::Lower, 0);
    verdicts.JudgeValue("output log entries naming another picture than the one that aired", misnamed,
                        bench::Better::Lower, 0);
    // Timed items that were on air before the run ended: each must have been switched by the card.
    int timedAired = 0;
    for (const ItemInfo& item : items)
        if (item.playmode == PLAYMODE_TIMED && item.starttime < dayStartMs + seconds * 1000 - 500)
            ++timedAired;
    verdicts.JudgeValue("timed starts not switched on their frame by the card", std::max(0, timedAired - armed),
                        bench::Better::Lower, 0);
    return verdicts.ExitCode();
}
