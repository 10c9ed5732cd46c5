// The engine on the backup with the real list store: the store hands the master's edits to the
// engine after releasing its own locks, and the engine's reaction calls the store again (a delete of
// row 0 moves the base date and saves the list). Nothing may wait for a lock the other holds.
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/queue/NorvaleQueues.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using engine_test::EngineParts;
using engine_test::LocalTime;
using engine_test::MakeItem;

namespace {

constexpr std::int32_t k10h = 36'000'000;

// Routes the store's notices for the playlist to the engine, as the plug-in's dispatcher does.
class EngineRoute final : public IStorageHost {
public:
    CQXLogicControl* engine = nullptr;
    short SendMsg(const QString&, short id, long wParam, long) override
    {
        if (engine == nullptr || id != BASEFRAME_UPDATE_ITEMINFO)
            return 1;
        const auto* record = reinterpret_cast<const SyncItemRecord*>(wParam);
        if (record->op == SYNC_OP_DELETE_ITEM)
            engine->DeleteData(record->item.index);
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

class EngineOnTheBackupStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Init_globals_for_modules_communication()); }
    void TearDown() override { Uninit_globals_for_modules_communication(); }
};

TEST_F(EngineOnTheBackupStore, DeletingRowZeroMovesTheBaseDateWithoutADeadlock)
{
    EngineParts parts(LocalTime(2026, 3, 2, 9), false);
    EngineRoute route;
    platform::Event consultEvent{platform::ResetMode::Auto};
    LinkState consult;
    consult.event = &consultEvent;
    auto store = std::make_unique<CCuefolioStorageObject>(&route, &consult, nullptr, nullptr, parts.wall);
    std::vector<ItemInfo> items{MakeItem(1, PLAYMODE_SEQUENCE, 10'000, k10h), MakeItem(2, PLAYMODE_TIMED, 10'000, 90'000'000),
                                MakeItem(3, PLAYMODE_SEQUENCE)};
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].index = static_cast<int>(i);
        ItemInfo copy = items[i];
        ASSERT_TRUE(store->InsertItem(copy));
    }
    consult.Publish(CONSULT_RESULT_BACKUP);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (store->GetConsultResult() != CONSULT_RESULT_BACKUP && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(store->GetConsultResult(), CONSULT_RESULT_BACKUP);

    CQXLogicControl& e = *parts.engine;
    e.SetStorage(store.get());
    e.m_nConsultState = 3;
    {
        std::lock_guard lock(e.m_csList);
        e.BuildGroups(-1, &items, 0);
    }
    route.engine = &e;

    // The master's delete of row 0 as the backup's store replays it, on a thread of its own: a
    // deadlock shows as a time-out, not as a hung test.
    auto done = std::async(std::launch::async, [&] { return store->DeleteItem(0); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "engine and store deadlocked";
    EXPECT_TRUE(done.get());

    EXPECT_EQ(e.GetItemCount(), 2);
    platform::OleDate base;
    e.GetStartDate(&base);
    EXPECT_EQ(base.GetDay(), 3);
    ItemInfo first;
    ASSERT_TRUE(e.GetItemByRow(0, &first));
    EXPECT_EQ(first.soleid, 2);
    EXPECT_EQ(first.starttime, 3'600'000);
    EXPECT_TRUE(QFileInfo::exists(e.m_strTempListPath));  // saved through the store, also on the backup
    route.engine = nullptr;
    e.SetStorage(nullptr);
    store.reset();
}

}  // namespace
