// Clips that cannot be played between good ones, played through on the stepped software card with
// the engine's workers running: a text file and an empty file named as clips, and a clip deleted
// while it waits to go on air. The good clips air one after the other on their frames, the bad
// ones are marked in the list and in the as-run log, and each bad one costs a few log lines, not
// one every pass of the forward open.
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/playlog/CPlayLogger.h"
#include "CuefolioTesting/QuietPlayLogHost.h"
#include "TestClips.h"
#include "Vexmira/VexmiraTest.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::MakeItem;

namespace {

std::int32_t Frames(int frames)
{
    return static_cast<std::int32_t>(playout::PackTimeCode(0, 0, frames / 25, frames % 25));
}

TEST(EngineSkipUnplayable, GoodClipsAirOnTheirFramesAndTheBadOnesAreMarked)
{
    EngineParts parts;
    const std::filesystem::path media = parts.UseMediaFolder();
    parts.host->AdoptPlayLogger(std::make_unique<CPlayLogger>(std::make_unique<engine_test::QuietPlayLogHost>(parts.folder), parts.wall));
    // The real source check: a file is there or not (and marked unplayable or not).
    playout::SetSourceAvailabilityCheck({});

    enum Kind { kGood, kText, kEmpty, kDeleted };
    const std::vector<Kind> kinds = {kGood, kText, kGood, kEmpty, kGood, kDeleted, kGood};
    const int goodFrames[] = {40, 30, 35, 30};
    std::vector<ItemInfo> items;
    int good = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The bad ones carry the name of a clip the card plays; the good ones are Matroska clips.
        const std::string name = "item" + std::to_string(i) + (kinds[i] == kText || kinds[i] == kEmpty ? ".mpg" : ".mkv");
        int frames = 25;
        switch (kinds[i]) {
        case kGood:
            frames = goodFrames[good++];
            vexmira_test::WriteVideoClip(media / name, frames, 25, 1);
            break;
        case kText:
            std::ofstream(media / name) << "This is a note, not a clip.\n";
            break;
        case kEmpty:
            std::ofstream(media / name).flush();
            break;
        case kDeleted:
            vexmira_test::WriteVideoClip(media / name, frames, 25, 1);
            break;
        }
        ItemInfo item = MakeItem(static_cast<int>(i) + 1, PLAYMODE_SEQUENCE);
        item.mediapath = QStringLiteral("MediaMain\\") + QString::fromStdString(name);
        item.totallen = item.outpoint = Frames(frames);
        items.push_back(item);
    }
    parts.SetList(items);
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.WaitIdle());
    parts.engine->PlayProgramFromBegin();
    ASSERT_TRUE(parts.pacer.WaitIdle());

    // The deleted clip goes while the good clip before it is on air, when it is the waiting item.
    const int deleteAt = goodFrames[0] + goodFrames[1] + goodFrames[2] / 2;
    int total = 0;
    for (int f : goodFrames)
        total += f;
    for (int frame = 0; frame < total + 50; ++frame) {
        if (frame == deleteAt) {
            ASSERT_EQ(parts.engine->m_nWaitIndex.load(), 5) << "the clip to delete waits to go on air";
            std::filesystem::remove(media / "item5.mkv");
        }
        parts.AdvanceCard(1);
        ASSERT_TRUE(parts.pacer.Advance(40ms)) << "frame " << frame;
    }

    std::vector<NV_OUTPUT_ENTRY> log(4096);
    std::uint32_t count = 0;
    ASSERT_EQ(VexmiraTest_GetOutputLog(parts.host->m_card.GetProgramChannelHandle(), log.data(),
                                       static_cast<std::uint32_t>(log.size()), &count),
              0);
    log.resize(count);
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> aired;
    std::size_t firstTick = log.size();
    std::size_t lastTick = 0;
    for (std::size_t t = 0; t < log.size(); ++t) {
        const NV_OUTPUT_ENTRY& e = log[t];
        if (e.nMediaId == 0)
            continue;
        firstTick = std::min(firstTick, t);
        lastTick = t;
        if (aired.empty() || aired.back().first != e.nMediaId)
            aired.push_back({e.nMediaId, {}});
        aired.back().second.push_back(e.nFrame);
    }
    ASSERT_EQ(aired.size(), 4u) << "every good clip airs, and only they";
    for (std::size_t k = 0; k < aired.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& frames = aired[k].second;
        const std::size_t length = static_cast<std::size_t>(goodFrames[k]);
        ASSERT_GE(frames.size(), length);
        for (std::size_t n = 0; n < length; ++n)
            EXPECT_EQ(frames[n], n) << "frame " << n;
        if (k + 1 < aired.size()) {
            EXPECT_EQ(frames.size(), length + 1) << "the last frame held once, then the next good clip";
        }
    }
    for (std::size_t t = firstTick; t <= lastTick; ++t)
        EXPECT_NE(log[t].nMediaId, 0u) << "nothing black between the good clips, tick " << t;

    // The bad rows are marked: passed (played) and shown with a missing source.
    std::vector<ItemInfo> rows;
    parts.engine->GetListData(rows);
    ASSERT_EQ(rows.size(), kinds.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        if (kinds[i] == kGood) {
            EXPECT_EQ(rows[i].fileexist, 1);
        } else {
            EXPECT_EQ(rows[i].playstate, PLAYSTATE_PLAYED);
            EXPECT_EQ(rows[i].fileexist, 0);
        }
    }
    // One line per skipped item, and the forward open's retries not logged again.
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("跳过:")).size(), 3);
    EXPECT_LE(parts.host->LogsContaining(QString::fromUtf8("打开素材失败")).size(), 3);
    parts.engine->LogicUnload();

    // The as-run log: every item in list order, the bad ones closed as skipped (12).
    QFile day(parts.folder + QStringLiteral("/Log/Playlog/CuefolioLog_2026-3-2.xml"));
    ASSERT_TRUE(day.open(QIODevice::ReadOnly)) << day.fileName().toStdString();
    const QString text = QString::fromUtf8(day.readAll());
    QStringList paths;
    QStringList types;
    const QRegularExpression path(QStringLiteral("<MediaPath>([^<]*)</MediaPath>"));
    const QRegularExpression type(QStringLiteral("<BreakType>([^<]*)</BreakType>"));
    for (auto it = path.globalMatch(text); it.hasNext();)
        paths << it.next().captured(1);
    for (auto it = type.globalMatch(text); it.hasNext();)
        types << it.next().captured(1);
    ASSERT_EQ(paths.size(), static_cast<qsizetype>(kinds.size())) << text.toStdString();
    ASSERT_EQ(types.size(), paths.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(paths[static_cast<qsizetype>(i)].contains(QStringLiteral("item%1.").arg(i)));
        if (kinds[i] != kGood) {
            EXPECT_EQ(types[static_cast<qsizetype>(i)], QStringLiteral("12"));
        } else if (i + 1 < kinds.size()) {
            EXPECT_NE(types[static_cast<qsizetype>(i)], QStringLiteral("12"));
        }
    }
    playout::ForgetUnplayableMedia();
}

}  // namespace
