// A short list played through on the stepped software card with the engine's workers running:
// every clip airs from its in point to its out point frame after frame, holds its last frame for
// the one frame the list's schedule gives each item, and the next one follows on the very next
// frame (nothing lost, nothing black between).
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "TestClips.h"
#include "Vexmira/VexmiraTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::MakeItem;

namespace {

struct Planned {
    int frames;  // of the clip file
    int in;      // in point, frames
    int out;     // out point, frames
};

TEST(EnginePlaythrough, EachClipFollowsTheLastOnTheNextFrame)
{
    EngineParts parts;
    const std::filesystem::path media = parts.UseMediaFolder();
    const std::vector<Planned> plan = {{50, 0, 50}, {40, 5, 30}, {30, 0, 30}, {45, 10, 35}};
    std::vector<ItemInfo> items;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const std::string name = "clip" + std::to_string(i) + ".mkv";
        vexmira_test::WriteVideoClip(media / name, plan[i].frames, 25, 1);
        ItemInfo item = MakeItem(static_cast<int>(i) + 1, PLAYMODE_SEQUENCE);
        item.mediapath = QStringLiteral("MediaMain\\") + QString::fromStdString(name);
        item.totallen = static_cast<std::int32_t>(playout::PackTimeCode(0, 0, plan[i].frames / 25, plan[i].frames % 25));
        item.inpoint = static_cast<std::int32_t>(playout::PackTimeCode(0, 0, plan[i].in / 25, plan[i].in % 25));
        item.breakpoint = item.inpoint;
        item.outpoint = static_cast<std::int32_t>(playout::PackTimeCode(0, 0, plan[i].out / 25, plan[i].out % 25));
        items.push_back(item);
    }
    parts.SetList(items);
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.WaitIdle());

    parts.engine->PlayProgramFromBegin();
    ASSERT_TRUE(parts.pacer.WaitIdle());
    int total = 0;
    for (const Planned& p : plan)
        total += p.out - p.in;
    for (int frame = 0; frame < total + 25; ++frame) {
        parts.AdvanceCard(1);
        ASSERT_TRUE(parts.pacer.Advance(40ms)) << "frame " << frame;
    }

    std::vector<NV_OUTPUT_ENTRY> log(4096);
    std::uint32_t count = 0;
    ASSERT_EQ(VexmiraTest_GetOutputLog(parts.host->m_card.GetProgramChannelHandle(), log.data(),
                                       static_cast<std::uint32_t>(log.size()), &count),
              0);
    log.resize(count);
    // The clips in the order they aired, each with the frames it showed.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> aired;
    for (const NV_OUTPUT_ENTRY& e : log) {
        if (e.nMediaId == 0)
            continue;
        if (aired.empty() || aired.back().first != e.nMediaId)
            aired.push_back({e.nMediaId, {}});
        aired.back().second.push_back(e.nFrame);
    }
    ASSERT_GE(aired.size(), plan.size());
    std::size_t firstTick = 0;
    while (firstTick < log.size() && log[firstTick].nMediaId == 0)
        ++firstTick;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& frames = aired[i].second;
        const std::size_t length = static_cast<std::size_t>(plan[i].out - plan[i].in);
        ASSERT_GE(frames.size(), length);
        for (std::size_t k = 0; k < length; ++k) {
            EXPECT_EQ(frames[k], plan[i].in + k) << "frame " << k << " of the clip";
        }
        if (i + 1 < plan.size()) {
            // The card signals the end on the frame after the out point, holding the last frame
            // once; the list's schedule counts that frame (40 ms per item). The next clip's first
            // frame follows on the very next frame.
            EXPECT_EQ(frames.size(), length + 1) << "the last frame held once, then the next clip";
            EXPECT_EQ(frames.back(), static_cast<std::uint32_t>(plan[i].out - 1));
        }
    }
    // Nothing black between two clips.
    std::size_t lastAired = firstTick;
    for (std::size_t t = firstTick; t < log.size(); ++t)
        if (log[t].nMediaId != 0)
            lastAired = t;
    for (std::size_t t = firstTick; t <= lastAired; ++t)
        EXPECT_NE(log[t].nMediaId, 0u) << "tick " << t;
    parts.engine->LogicUnload();
}


// The clips in the order they aired, each with its first tick and the frames it showed.
struct Aired {
    std::uint32_t mediaId;
    std::size_t firstTick;
    std::vector<std::uint32_t> frames;
};

std::vector<Aired> AiredClips(EngineParts& parts, std::size_t* firstTick)
{
    std::vector<NV_OUTPUT_ENTRY> log(4096);
    std::uint32_t count = 0;
    EXPECT_EQ(VexmiraTest_GetOutputLog(parts.host->m_card.GetProgramChannelHandle(), log.data(),
                                       static_cast<std::uint32_t>(log.size()), &count),
              0);
    log.resize(count);
    std::vector<Aired> aired;
    *firstTick = log.size();
    for (std::size_t t = 0; t < log.size(); ++t) {
        const NV_OUTPUT_ENTRY& e = log[t];
        if (e.nMediaId == 0)
            continue;
        *firstTick = std::min(*firstTick, t);
        if (aired.empty() || aired.back().mediaId != e.nMediaId)
            aired.push_back({e.nMediaId, t, {}});
        aired.back().frames.push_back(e.nFrame);
    }
    return aired;
}

// A timed insert planned 2 s after the list began cuts in on exactly that frame (not up to half a
// second early), and the item it interrupted resumes on the frame after the last one it aired.
TEST(EnginePlaythrough, ATimedInsertCutsInOnItsFrameAndTheMainItemResumesOnTheNext)
{
    EngineParts parts;  // the play clock starts at 10:00:00.000 on the base date
    const std::filesystem::path media = parts.UseMediaFolder();
    vexmira_test::WriteVideoClip(media / "main.mkv", 100, 25, 1);
    vexmira_test::WriteVideoClip(media / "insert.mkv", 25, 25, 1);
    ItemInfo main = MakeItem(1, PLAYMODE_SEQUENCE, 4000);
    main.mediapath = QStringLiteral("MediaMain\\main.mkv");
    ItemInfo insert = MakeItem(2, PLAYMODE_TIMED_INSERT, 1000, 10 * 3'600'000 + 2000);
    insert.mediapath = QStringLiteral("MediaMain\\insert.mkv");
    parts.SetList({main, insert});
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.WaitIdle());
    // The set-up took the store's base date; the list's is today.
    parts.SetBaseDate(platform::OleDate::FromLocalFileTime(parts.wall.NowLocal()).DateOnly());
    parts.engine->m_forwardWorker->Set();  // as a list load does: the waiting item is opened ahead
    parts.engine->PlayProgramFromBegin();
    ASSERT_TRUE(parts.pacer.WaitIdle());
    for (int frame = 0; frame < 160; ++frame) {
        parts.AdvanceCard(1);
        ASSERT_TRUE(parts.pacer.Advance(40ms)) << "frame " << frame;
    }
    std::size_t first = 0;
    const std::vector<Aired> aired = AiredClips(parts, &first);
    ASSERT_GE(aired.size(), 3u);
    EXPECT_EQ(aired[1].firstTick - aired[0].firstTick, 50u) << "the insert's first frame 2 s after the list's";
    ASSERT_FALSE(aired[0].frames.empty());
    const std::uint32_t lastBefore = aired[0].frames.back();
    EXPECT_EQ(aired[1].frames.size(), 26u) << "the insert's 25 frames and the one the schedule adds";
    ASSERT_FALSE(aired[2].frames.empty());
    EXPECT_EQ(aired[2].frames.front(), lastBefore + 1) << "resumes on the frame after the last one aired";
    EXPECT_EQ(aired[2].firstTick, aired[1].firstTick + aired[1].frames.size()) << "right after the insert";
    parts.engine->LogicUnload();
}

// A timed insert planned while the timed-item pass sleeps its longest (a second: nothing in the list
// is timed) still cuts in on its frame: the edit wakes the pass, which would otherwise look again
// only after the start had gone by. Added to a list with no waiting item, it takes the engine's
// first id, 0, which must not read as the waiting item's.
TEST(EnginePlaythrough, ATimedInsertAddedWhileTheTimedPassSleepsCutsInOnItsFrame)
{
    EngineParts parts;  // the play clock starts at 10:00:00.000 on the base date
    const std::filesystem::path media = parts.UseMediaFolder();
    vexmira_test::WriteVideoClip(media / "main.mkv", 100, 25, 1);
    vexmira_test::WriteVideoClip(media / "insert.mkv", 25, 25, 1);
    ItemInfo main = MakeItem(1, PLAYMODE_SEQUENCE, 4000);
    main.mediapath = QStringLiteral("MediaMain\\main.mkv");
    parts.SetList({main});
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.WaitIdle());
    parts.SetBaseDate(platform::OleDate::FromLocalFileTime(parts.wall.NowLocal()).DateOnly());
    parts.engine->m_forwardWorker->Set();
    parts.engine->PlayProgramFromBegin();
    ASSERT_TRUE(parts.pacer.WaitIdle());
    // 1.04 s in: the timed-item pass looked last at 1 s and sleeps until 2 s.
    for (int frame = 0; frame < 26; ++frame) {
        parts.AdvanceCard(1);
        ASSERT_TRUE(parts.pacer.Advance(40ms)) << "frame " << frame;
    }
    ItemInfo insert = MakeItem(2, PLAYMODE_TIMED_INSERT, 1000, 10 * 3'600'000 + 1'800);
    insert.mediapath = QStringLiteral("MediaMain\\insert.mkv");
    insert.index = 1;
    std::vector<ItemInfo> added = {insert};
    ASSERT_EQ(parts.engine->InSertData(1, added), 1);
    for (int frame = 26; frame < 160; ++frame) {
        parts.AdvanceCard(1);
        ASSERT_TRUE(parts.pacer.Advance(40ms)) << "frame " << frame;
    }
    std::size_t first = 0;
    const std::vector<Aired> aired = AiredClips(parts, &first);
    ASSERT_GE(aired.size(), 3u) << "the insert cut in and the main item resumed";
    EXPECT_EQ(aired[1].firstTick - aired[0].firstTick, 45u) << "the insert's first frame 1.8 s after the list's";
    EXPECT_EQ(aired[1].frames.size(), 26u) << "the insert's 25 frames and the one the schedule adds";
    ASSERT_FALSE(aired[0].frames.empty());
    ASSERT_FALSE(aired[2].frames.empty());
    EXPECT_EQ(aired[2].frames.front(), aired[0].frames.back() + 1) << "resumes on the frame after the last one aired";
    parts.engine->LogicUnload();
}

}  // namespace
