// What a backup holds after the master sent its whole list more than once, and what position the
// master hands a backup after a play from a stopped list: both went wrong between two machines.
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/queue/NorvaleQueues.h"
#include "TestClips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::MakeItem;

namespace {

// A playout machine's store host; on the backup it routes the item notices to the engine, as the
// plug-in's dispatcher does.
class StoreHost final : public IStorageHost {
public:
    CQXLogicControl* engine = nullptr;
    short SendMsg(const QString&, short id, long wParam, long) override
    {
        if (engine != nullptr && id == BASEFRAME_UPDATE_ITEMINFO)
            engine->DealBaseFrameMsg(reinterpret_cast<const SyncItemRecord*>(wParam));
        return 1;
    }
    bool WriteLog(const QString&, int) override { return true; }
    int LogWriteInfoW(unsigned long, const QString&, const QString&) override { return 0; }
    int GetRunMode() const override { return 1; }
    QString GetChannelName() const override { return QStringLiteral("CH1"); }
    std::string GetIP() override { return "127.0.0.1"; }
    std::string GetPort() override { return "1"; }
    QString LoadStringW(unsigned int) const override { return QString(); }
};

class MirrorResend : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Init_globals_for_modules_communication()); }
    void TearDown() override { Uninit_globals_for_modules_communication(); }
};

bool WaitRole(CCuefolioStorageObject& store, int role)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (store.GetConsultResult() != role && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return store.GetConsultResult() == role;
}

// The master resends its whole list when it loads one and whenever a backup announces itself; the
// backup's store empties its own list first, and so must the engine, or it holds every row twice.
TEST_F(MirrorResend, ASecondWholeListReplacesTheBackupsRowsInsteadOfDoublingThem)
{
    EngineParts parts(engine_test::LocalTime(2026, 3, 2, 9), false);
    StoreHost masterHost, backupHost;
    platform::Event masterEvent{platform::ResetMode::Auto}, backupEvent{platform::ResetMode::Auto};
    LinkState masterRole, backupRole;
    masterRole.event = &masterEvent;
    backupRole.event = &backupEvent;
    auto master = std::make_unique<CCuefolioStorageObject>(&masterHost, &masterRole, nullptr, nullptr, parts.wall);
    auto backup = std::make_unique<CCuefolioStorageObject>(&backupHost, &backupRole, nullptr, nullptr, parts.wall);
    masterRole.Publish(CONSULT_RESULT_HOST);
    backupRole.Publish(CONSULT_RESULT_BACKUP);
    ASSERT_TRUE(WaitRole(*master, CONSULT_RESULT_HOST));
    ASSERT_TRUE(WaitRole(*backup, CONSULT_RESULT_BACKUP));
    for (int i = 0; i < 3; ++i) {
        ItemInfo item = MakeItem(40 + i, PLAYMODE_SEQUENCE);
        item.index = i;
        ASSERT_TRUE(master->InsertItem(item));
    }
    CQXLogicControl& e = *parts.engine;
    e.SetStorage(backup.get());
    e.m_nConsultState = 3;
    backupHost.engine = &e;
    CNorvaleMsg msg;
    while (playout::DataOutQueue().pop_front(msg)) {
    }  // the inserts themselves: only the resends count here

    for (int resend = 1; resend <= 2; ++resend) {
        SCOPED_TRACE(resend);
        ASSERT_TRUE(master->ResetCuefolio());
        while (playout::DataOutQueue().pop_front(msg))
            backup->ReplayMessage(msg);
        std::vector<ItemInfo> rows;
        e.GetListData(rows);
        ASSERT_EQ(rows.size(), 3u);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].soleid, master->GetItem(static_cast<int>(i)).soleid) << "row " << i;
        EXPECT_EQ(backup->GetItemCount(), 3);
    }
    backupHost.engine = nullptr;
    e.SetStorage(nullptr);
    backup.reset();
    master.reset();
}

// A master's clear is not a list resend: it keeps its rows (it only replays what it is sent when it
// is the backup).
TEST_F(MirrorResend, TheClearOfAResendIsIgnoredAwayFromTheBackup)
{
    EngineParts parts(engine_test::LocalTime(2026, 3, 2, 9), false);
    parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE), MakeItem(2, PLAYMODE_SEQUENCE)});
    parts.engine->m_nConsultState = 2;
    SyncItemRecord record;
    record.op = SYNC_OP_CLEAR_LIST;
    parts.engine->DealBaseFrameMsg(&record);
    EXPECT_EQ(parts.engine->GetItemCount(), 2);
}

// A play from a stopped list reads the deck from then on: the position it shows, keeps in the break
// point and hands a backup that joins is the clip's, not its first frame.
TEST(EngineManualPlay, APlayFromAStoppedListReadsTheDeckFromThenOn)
{
    EngineParts parts;
    const std::filesystem::path media = parts.UseMediaFolder();
    vexmira_test::WriteVideoClip(media / "one.mkv", 50, 25, 1);
    ItemInfo item = MakeItem(1, PLAYMODE_SEQUENCE, 2000);
    item.mediapath = QStringLiteral("MediaMain\\one.mkv");
    item.totallen = static_cast<std::int32_t>(playout::PackTimeCode(0, 0, 2, 0));
    item.outpoint = item.totallen;
    parts.SetList({item, MakeItem(2, PLAYMODE_SEQUENCE)});
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.WaitIdle());

    parts.engine->PlayProgramFromBegin();
    ASSERT_TRUE(parts.pacer.WaitIdle());
    for (int frame = 0; frame < 12; ++frame) {
        parts.AdvanceCard(1);
        ASSERT_TRUE(parts.pacer.Advance(40ms));
    }
    int position[2] = {-1, 0};
    parts.engine->GetOnAirPosition(position);
    EXPECT_EQ(position[0], 0);
    EXPECT_GE(playout::TimeCodeFramesAt(static_cast<std::uint32_t>(position[1]), 25), 10);
    parts.engine->LogicUnload();
}

}  // namespace
