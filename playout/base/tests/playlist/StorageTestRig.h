/*
 * A test builds a StoreRig, publishes a role and feeds the store records and messages made by the
 * small builders at the end. What the store does then comes back on three paths: notices and log
 * lines in FakeHost, dealer calls in DealerLog, and messages for the peer in the global out queue,
 * which DrainOut empties. The store may act on another thread, so the recorders lock their lists
 * and WaitUntil polls for results. The queues are global and must exist before a rig is built,
 * which StoreTest sees to.
 */
#pragma once
// Shared fixtures of the playlist store tests: a host frame that records what the store tells the
// playlist plug-in, time dealers that record what the store hands them, and a rig that wires a store
// to them with a consult-result record the test publishes roles on.
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/queue/NorvaleQueues.h"
#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace storage_test {

// One SendMsg call, with its payload decoded while it was valid.
struct Notice {
    short id = 0;
    long wParam = 0;
    long lParam = 0;
    std::optional<SyncItemRecord> record;
    std::optional<SyncPlayMark> mark;
    int op = 0, count = 0;
    std::vector<int> pairs;
    std::optional<platform::OleDate> date;
    int itemCountDuringCall = -1;  // read back from the store inside the call
};

class FakeHost final : public IStorageHost {
public:
    // Read without a lock by GetRunMode, so set it before the store starts to use the host.
    int runMode = 1;
    QString channelName = QStringLiteral("CH1");
    CCuefolioStorageObject* store = nullptr;  // when set, every notice reads the store back

    // wParam carries an address as an integer, and the id tells what it points to. The data is
    // copied here because it is valid only during the call.
    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        EXPECT_EQ(target, QStringLiteral("Cuefolio.dll"));
        Notice n;
        n.id = id;
        n.wParam = wParam;
        n.lParam = lParam;
        switch (id) {
        case BASEFRAME_UPDATE_ITEMINFO:
        case BASEFRAME_NEW_LIST:
        case BASEFRAME_SAVE_LIST:
            n.record = *reinterpret_cast<const SyncItemRecord*>(wParam);
            break;
        case BASEFRAME_UPDATE_ONAIR_ITEM:
        case BASEFRAME_PLAY:
        case BASEFRAME_PAUSE:
        case BASEFRAME_MARK:
            n.mark = *reinterpret_cast<const SyncPlayMark*>(wParam);
            break;
        case BASEFRAME_UPDATE_PLAY_STATUS: {
            const auto* args = reinterpret_cast<const SyncPlayStatusArgs*>(wParam);
            n.op = args->op;
            n.count = args->count;
            // The pairs lie flat, two integers each, so a count of 3 copies six values.
            n.pairs.assign(args->pairs, args->pairs + 2 * args->count);
            break;
        }
        case BASEFRAME_BACKUP_DATE:
            n.date = *reinterpret_cast<const platform::OleDate*>(wParam);
            break;
        default:
            break;
        }
        // A receiver that calls back into the store: this deadlocks if the store still held its
        // list lock while notifying.
        if (store != nullptr)
            n.itemCountDuringCall = store->GetItemCount();
        // Taken only after the store has been read back. Holding it during GetItemCount could
        // deadlock with a store thread that logs while it owns the list lock.
        std::lock_guard lock(m_lock);
        m_notices.push_back(n);
        return 1;
    }
    bool WriteLog(const QString& text, int level) override
    {
        std::lock_guard lock(m_lock);
        m_logs.push_back({text, level});
        return true;
    }
    int LogWriteInfoW(unsigned long, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        // Tag and text are joined by a tab, so a test compares one string for each entry.
        m_infos.push_back(tag + QStringLiteral("\t") + text);
        return 0;
    }
    int GetRunMode() const override { return runMode; }
    QString GetChannelName() const override { return channelName; }
    std::string GetIP() override { return "10.1.2.3"; }
    std::string GetPort() override { return "9000"; }
    // An id without an entry in texts gives an empty string rather than a failure.
    QString LoadStringW(unsigned int id) const override
    {
        const auto it = texts.find(id);
        return it != texts.end() ? it->second : QString();
    }

    // The interface texts list files deal in, as the Simplified Chinese table has them.
    std::map<unsigned int, QString> texts = {
        {10300, QStringLiteral("主素材库")}, {10301, QStringLiteral("字幕库")},
        {17012, QStringLiteral("定时播")},   {17013, QStringLiteral("定时插播")},
        {17014, QStringLiteral("插入播")},   {17015, QStringLiteral("顺序播")},
        {17016, QStringLiteral("垫播")},     {17017, QStringLiteral("插入点")},
    };

    std::vector<Notice> TakeNotices()
    {
        std::lock_guard lock(m_lock);
        // Hands the notices over and empties the list, so each one is returned once. Logs() and
        // Infos() return copies and keep what they have.
        return std::exchange(m_notices, {});
    }
    std::vector<std::pair<QString, int>> Logs()
    {
        std::lock_guard lock(m_lock);
        return m_logs;
    }
    std::vector<QString> Infos()
    {
        std::lock_guard lock(m_lock);
        return m_infos;
    }

private:
    std::mutex m_lock;
    std::vector<Notice> m_notices;
    std::vector<std::pair<QString, int>> m_logs;
    std::vector<QString> m_infos;
};

// What the store handed its dealers, in order; outlives the dealers.
struct DealerLog {
    std::mutex lock;
    std::vector<std::string> calls;
    // Kept apart from calls, so the order between a payload and another call is not recorded.
    std::vector<std::string> payloads;  // DealMsg payloads, "pt:" or "ts:" and the bytes
    // The destructors set these flags without the lock, so read them only once the store has been
    // destroyed.
    bool playbackDestroyed = false;
    bool timeStampDestroyed = false;
    void Add(std::string call)
    {
        std::lock_guard g(lock);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard g(lock);
        return calls;
    }
};

class FakePlaybackDealer final : public IPlaybackTimeDealer {
public:
    explicit FakePlaybackDealer(std::shared_ptr<DealerLog> log) : m_log(std::move(log)) {}
    ~FakePlaybackDealer() override { m_log->playbackDestroyed = true; }
    // Logged as "pt:" and the role, for example "pt:2"; the other dealer writes "ts:2" for the
    // same role.
    void SetConsultResult(int role) override { m_log->Add("pt:" + std::to_string(role)); }
    bool DealMsg(const void* payload, int length) override
    {
        std::lock_guard g(m_log->lock);
        // Built with the explicit length, so zero bytes inside a payload are kept.
        m_log->payloads.push_back("pt:" + std::string(static_cast<const char*>(payload), static_cast<std::size_t>(length)));
        return true;
    }
    platform::LocalFileTime GetPlaybackTime() override { return platform::LocalFileTime{123456789}; }

private:
    std::shared_ptr<DealerLog> m_log;
};

class FakeTimeStampDealer final : public ITimeStampDealer {
public:
    explicit FakeTimeStampDealer(std::shared_ptr<DealerLog> log) : m_log(std::move(log)) {}
    ~FakeTimeStampDealer() override { m_log->timeStampDestroyed = true; }
    void SetConsultResult(int role) override { m_log->Add("ts:" + std::to_string(role)); }
    void SetDebugPrefix(const QString& prefix) override { m_log->Add("ts-prefix:" + prefix.toStdString()); }
    bool DealMsg(const void* payload, int length) override
    {
        std::lock_guard g(m_log->lock);
        m_log->payloads.push_back("ts:" + std::string(static_cast<const char*>(payload), static_cast<std::size_t>(length)));
        return true;
    }
    void SetTimeStamp(int timeCode, int kind, int c, int playId) override
    {
        // The arguments are written in call order, so SetTimeStamp(1, 2, 3, 4) appears as
        // "ts-set:1,2,3,4".
        m_log->Add("ts-set:" + std::to_string(timeCode) + "," + std::to_string(kind) + "," + std::to_string(c) + "," +
                   std::to_string(playId));
    }
    int GetTimeStamp(int* playId) override
    {
        *playId = 77;
        // Fixed results that a test can look for in what the store sends. The four bytes differ,
        // so a changed byte order would show.
        return 0x0a0b0c0d;
    }

private:
    std::shared_ptr<DealerLog> m_log;
};

// Waits for a condition that another thread makes true; the bound only stops a broken build from
// hanging.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// withDealers and withFrame pass null pointers in place of the fakes, for tests of a store that
// has to manage without them. The clock starts at a fixed time, so results do not depend on when
// the test runs.
struct StoreRig {
    explicit StoreRig(int runMode, bool withDealers = true, bool withFrame = true)
        : clock(*platform::LocalFileTimeFromCalendar({2016, 3, 1, 7, 10, 30, 15, 0}))
    {
        host.runMode = runMode;
        // Set before the store is built, because the store receives the address of consult in its
        // constructor.
        consult.event = &consultEvent;
        store = std::make_unique<CCuefolioStorageObject>(
            withFrame ? &host : nullptr, &consult,
            withDealers ? std::make_unique<FakePlaybackDealer>(dealers) : nullptr,
            withDealers ? std::make_unique<FakeTimeStampDealer>(dealers) : nullptr, clock);
        // Connected only once the store exists, so a notice sent from its constructor is recorded
        // without a read-back.
        host.store = store.get();
    }
    ~StoreRig()
    {
        // Cleared first, so that a notice sent while the store is being destroyed does not call
        // back into it.
        host.store = nullptr;
        store.reset();
    }

    // Publishes a role the way the consulter does and waits until the store has taken it over.
    void SetRole(int role)
    {
        consult.Publish(role);
        // A failed ASSERT leaves only this function, not the test that called it, so the caller
        // goes on unless it checks for a fatal failure.
        ASSERT_TRUE(WaitUntil([&] { return store->GetConsultResult() == role; })) << "role " << role;
    }

    FakeHost host;
    platform::Event consultEvent{platform::ResetMode::Auto};
    LinkState consult;
    platform::ManualWallClock clock;
    std::shared_ptr<DealerLog> dealers = std::make_shared<DealerLog>();
    std::unique_ptr<CCuefolioStorageObject> store;  // last: destroyed first
};

struct OutMsg {
    int type;
    std::string payload;
    friend bool operator==(const OutMsg&, const OutMsg&) = default;
};

// Lets gtest print a readable message when a comparison fails. At most 24 bytes are shown: a
// payload of 30 bytes prints its full size, the first 24 in hex and then "...".
inline std::ostream& operator<<(std::ostream& os, const OutMsg& m)
{
    os << "{type " << m.type << ", " << m.payload.size() << " bytes:";
    for (unsigned char c : m.payload.substr(0, 24)) {
        const char* digits = "0123456789abcdef";
        os << ' ' << digits[c >> 4] << digits[c & 15];
    }
    return os << (m.payload.size() > 24 ? " ...}" : "}");
}

// Everything the store queued for the peer, in order.
inline std::vector<OutMsg> DrainOut()
{
    std::vector<OutMsg> out;
    CNorvaleMsg msg;
    while (playout::DataOutQueue().pop_front(msg))
        out.push_back({msg.m_nType, std::string(reinterpret_cast<const char*>(msg.m_data.data()),
                                                static_cast<std::size_t>(msg.m_nLength))});
    return out;
}

// Builds an expected payload in the machine's own byte order: {1, -1} gives 01 00 00 00 ff ff ff
// ff on a little-endian machine.
inline std::string Ints(std::initializer_list<std::int32_t> values)
{
    std::string out;
    for (std::int32_t v : values) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    }
    return out;
}

// The path and the length follow from soleid, so items with different ids can be told apart: 5
// gives MediaMain\clip5.mxf and a length of 0x1005. An empty path selects this default; a test
// that needs an empty mediapath has to clear it afterwards. crc stays 0 until WithCrc fills it.
inline ItemInfo Item(int index, int soleid, const QString& path = {})
{
    ItemInfo item;
    item.index = index;
    item.soleid = soleid;
    item.mediapath = path.isEmpty() ? QStringLiteral("MediaMain\\clip%1.mxf").arg(soleid) : path;
    item.outpoint = item.totallen = 0x00001000 + soleid;
    return item;
}

// Works on its own copy and leaves the caller's item as it was. Call it after the last change to
// the fields, since a later change does not update crc.
inline ItemInfo WithCrc(ItemInfo item)
{
    item.crc = playout::ComputeItemFingerprint(item);
    return item;
}

inline std::string Archive(const ItemInfo& item)
{
    // value() throws when the item could not be archived, which ends the test at once.
    return playout::SaveItemArchive(item).value();
}

inline CNorvaleMsg Msg(int type, const std::string& payload)
{
    CNorvaleMsg msg;
    msg.Set(type, payload.data(), static_cast<int>(payload.size()));
    return msg;
}

// A rig that is local to the test body is destroyed before TearDown runs, so the store is gone by
// the time the queues are taken down. If SetUp fails, gtest skips the body but still calls
// TearDown.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Init_globals_for_modules_communication()); }
    void TearDown() override { Uninit_globals_for_modules_communication(); }
};

}  // namespace storage_test
