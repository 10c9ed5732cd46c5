// Loop play past its wrap on the stepped software card, as the demo list plays: a timed item with
// two lead-in fillers, two items after it; once the list has played, the timed item waits for the
// next day and its fillers play in a loop. The as-run entries carry the time each item really went
// on air, and a restart 2.5 s into a looped filler joins the loop where it stands, without a box.
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/playlog/CPlayLogger.h"
#include "CuefolioTesting/QuietPlayLogHost.h"
#include "TestClips.h"
#include "Vexmira/VexmiraTest.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::LocalTime;
using engine_test::MakeItem;

namespace {

constexpr std::int32_t k10h = 36'000'000;
constexpr std::int32_t kTimed = k10h + 4000;  // the timed item, 4 s after the clock starts

struct Clip {
    int soleid;
    int playmode;
    int frames;
};
// Rows 0 and 1 are the timed item's fillers (they carry its start), row 2 the timed item.
const Clip kList[] = {{1, PLAYMODE_FILLER, 75}, {2, PLAYMODE_FILLER, 75}, {3, PLAYMODE_TIMED, 50},
                      {4, PLAYMODE_SEQUENCE, 50}, {5, PLAYMODE_SEQUENCE, 50}};

std::vector<ItemInfo> ListIn(const std::filesystem::path& media)
{
    std::vector<ItemInfo> items;
    for (const Clip& c : kList) {
        const std::string name = "clip" + std::to_string(c.soleid) + ".mkv";
        if (!std::filesystem::exists(media / name))
            vexmira_test::WriteVideoClip(media / name, c.frames, 25, 1);
        ItemInfo item = MakeItem(c.soleid, c.playmode, static_cast<std::uint32_t>(c.frames) * 40,
                                 c.playmode == PLAYMODE_SEQUENCE ? 0 : kTimed);
        item.mediapath = QStringLiteral("MediaMain\\") + QString::fromStdString(name);
        items.push_back(item);
    }
    return items;
}

void UseMedia(EngineParts& parts, const std::filesystem::path& media)
{
    std::lock_guard lock(parts.host->m_csConfig);
    parts.host->m_strMediaDir = QString::fromStdString(media.string());
    parts.host->m_bCuefolioLoop = true;
    parts.host->m_bBestRecoveryPoint = true;
}

std::vector<NV_OUTPUT_ENTRY> OutputLog(EngineParts& parts)
{
    std::vector<NV_OUTPUT_ENTRY> log(8192);
    std::uint32_t count = 0;
    EXPECT_EQ(VexmiraTest_GetOutputLog(parts.host->m_card.GetProgramChannelHandle(), log.data(),
                                       static_cast<std::uint32_t>(log.size()), &count),
              0);
    log.resize(count);
    return log;
}

QStringList Column(const QString& root, const QString& element)
{
    QFile file(root + QStringLiteral("/Log/Playlog/CuefolioLog_2026-3-2.xml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    QStringList out;
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(element));
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

TEST(EngineLoopRestart, ARestartInALoopedFillerJoinsTheLoopWhereItStands)
{
    QTemporaryDir mediaDir;
    const std::filesystem::path media = mediaDir.path().toStdString();
    std::vector<ItemInfo> rows;
    platform::OleDate baseDate;
    platform::LocalFileTime killedAt;
    QString breakPointIni;
    std::uint32_t lastFrameBefore = 0;
    {
        EngineParts a;  // 2026-03-02 10:00:00
        UseMedia(a, media);
        a.host->AdoptPlayLogger(std::make_unique<CPlayLogger>(std::make_unique<engine_test::QuietPlayLogHost>(a.folder), a.wall));
        a.SetList(ListIn(media));
        a.store.SetBaseDateValue(platform::OleDate(2026, 3, 2));  // the list is today's
        a.engine->InitHandle(nullptr);
        ASSERT_TRUE(a.pacer.WaitIdle());
        a.engine->UpdateWaitPrg(0, 0);  // the timed item waits for its time, as after a list load
        a.engine->m_forwardWorker->Set();
        ASSERT_TRUE(a.pacer.WaitIdle());
        // Timed item 4.00 s, then 6.04 and 8.08; the wrap at 10.12 s: filler 1, filler 2 at 13.16 s.
        int secondFillerTick = -1;
        for (int frame = 0; frame < 900; ++frame) {
            a.AdvanceCard(1);
            ASSERT_TRUE(a.pacer.Advance(40ms)) << "frame " << frame;
            if (secondFillerTick < 0 && a.engine->m_nLoopStartMs.load() > 0 && a.engine->m_nOnAirIndex.load() == 1)
                secondFillerTick = frame;
            if (secondFillerTick >= 0 && frame == secondFillerTick + 62)
                break;  // 2.5 s into the looped filler
        }
        ASSERT_GE(secondFillerTick, 0) << "the fillers loop after the wrap";
        const std::vector<NV_OUTPUT_ENTRY> log = OutputLog(a);
        ASSERT_FALSE(log.empty());
        lastFrameBefore = log.back().nFrame;
        EXPECT_GE(lastFrameBefore, 60u);

        // Each as-run entry carries the time its item went on air: the timed item at its time, each
        // following one a clip (and the frame it holds) later, the looped fillers included.
        const QStringList playTimes = Column(a.folder, QStringLiteral("PlayTime"));
        const QStringList paths = Column(a.folder, QStringLiteral("MediaPath"));
        ASSERT_EQ(playTimes.size(), 5) << paths.join(' ').toStdString();
        const int expected[] = {kTimed, kTimed + 2040, kTimed + 4080, kTimed + 6120, kTimed + 9160};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(playTimes[i].toInt(), expected[i], 40) << paths[i].toStdString();

        a.engine->GetListData(rows);
        baseDate = a.store.GetBaseDate();
        killedAt = a.wall.NowLocal();
        QFile ini(a.folder + QStringLiteral("/BreakPoint.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        breakPointIni = QString::fromUtf8(ini.readAll());
        EXPECT_TRUE(breakPointIni.contains(QStringLiteral("LoopStart="))) << breakPointIni.toStdString();
        // Killed here: nothing more of this run is kept than its files.
    }

    EngineParts b(killedAt);
    UseMedia(b, media);
    b.store.SetItems(rows);
    b.store.SetBaseDateValue(baseDate);
    {
        QFile ini(b.folder + QStringLiteral("/BreakPoint.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(breakPointIni.toUtf8());
        QFile list(b.folder + QStringLiteral("/TempList.ply"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("x");
    }
    b.engine->InitHandle(nullptr);
    ASSERT_TRUE(b.pacer.WaitIdle());
    {
        std::lock_guard lock(b.host->m_csConfig);
        b.host->m_nRunMode = 3;  // a playout machine resumes its list
    }
    ASSERT_EQ(b.engine->LoadCuefolio(QString(), 0, 0), 1);
    ASSERT_TRUE(b.pacer.WaitIdle());
    EXPECT_EQ(b.engine->m_nOnAirIndex.load(), 1) << "the filler that stood on air";
    EXPECT_TRUE(b.host->LogsContaining(QString::fromUtf8("未找到最佳位置节目")).isEmpty());
    EXPECT_TRUE(b.host->Events().filter(QStringLiteral("box ")).isEmpty()) << "nobody has to click";
    for (int frame = 0; frame < 40; ++frame) {
        b.AdvanceCard(1);
        ASSERT_TRUE(b.pacer.Advance(40ms)) << "frame " << frame;
    }
    const std::vector<NV_OUTPUT_ENTRY> log = OutputLog(b);
    std::size_t first = 0;
    while (first < log.size() && log[first].nMediaId == 0)
        ++first;
    ASSERT_LT(first, log.size()) << "the output is not dark";
    EXPECT_LE(first, 1u) << "on the first frame after the start";
    // Within a frame or two of where the filler stood (0.1 s), not from its beginning.
    EXPECT_NEAR(static_cast<double>(log[first].nFrame), static_cast<double>(lastFrameBefore + 1), 2.0);
    b.engine->LogicUnload();
}

}  // namespace
