// The playlist link: every message length-checked on both sides, the search for the master, the
// backup's refusal, the allow-list, and whole lists fetched and sent over loopback.
#include "Cuefolio/link/CCuefolioLinkObject.h"

#include "Corestead/playlist/PlaylistLinkPayloads.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace playout;
using namespace std::chrono_literals;

namespace {

// The id fills soleid and index, and shifted left by 8 also totallen and outpoint, so Item(3,
// path) has both lengths at 768. A lost or swapped item therefore shows up when whole lists are
// compared.
ItemInfo Item(int id, const QString& path)
{
    ItemInfo item;
    item.soleid = id;
    item.index = id;
    item.mediapath = path;
    item.remark = QStringLiteral("备注 %1").arg(id);
    item.totallen = item.outpoint = id << 8;
    return item;
}

// Ids run from 0 to count - 1, so an item's position equals its index and soleid. A count of 0
// gives an empty list.
std::vector<ItemInfo> List(int count)
{
    std::vector<ItemInfo> items;
    for (int i = 0; i < count; ++i)
        items.push_back(Item(i, QStringLiteral("MediaMain\\clip%1.mxf").arg(i)));
    return items;
}

// Stands in for the engine on either side of the link and records what the link delivers. In the
// loopback tests the link calls it from its own threads, so the recorded values are written under
// m_lock and each write is followed by a notify on m_cv.
class FakeLinkEngine final : public ILinkEngine {
public:
    bool IsBackup() override
    {
        // A hook armed by a test runs once, at the first look after it was set: between a request's
        // arrival and its answer.
        std::function<void()> hook;
        {
            std::lock_guard lock(m_lock);
            // The hook is moved out under the lock but run after its release: a hook may call
            // WaitFor, which takes the same non-recursive mutex. Taking it out first also keeps a
            // nested IsBackup call from running it again.
            hook = std::exchange(onIsBackup, nullptr);
        }
        if (hook)
            hook();
        return backup.load();
    }
    platform::OleDate GetBaseDate() override { return platform::OleDate(2026, 5, 6); }
    ItemInfo GetListHeader() override
    {
        ItemInfo header;
        header.index = 3;
        header.mediapath = QStringLiteral("day.ply");
        return header;
    }
    std::vector<ItemInfo> GetListData() override
    {
        std::lock_guard lock(m_lock);
        return list;
    }
    std::int32_t GetGlobalID() override { return 777; }
    // The list is stored and waiters are woken before the answer goes out, so a test that has seen
    // the list must still wait separately for the station to get its code. An answer of 0 sends
    // nothing.
    void OnListReceived(ReceivedList received, void* connection) override
    {
        {
            std::lock_guard lock(m_lock);
            lists.push_back(std::move(received));
            lastConnection = connection;
        }
        m_cv.notify_all();
        if (link != nullptr && answer != 0)
            link->SendEngineNotify(answer, connection);
    }
    // The code is recorded before onNotify runs, and the lock is already released by then, so the
    // callback can call back into the link or this engine.
    void DealRecNotify(int code, void*) override
    {
        {
            std::lock_guard lock(m_lock);
            codes.push_back(code);
        }
        m_cv.notify_all();
        if (onNotify)
            onNotify(code);
    }
    // The predicate runs with m_lock held, so it must read the fields directly; calling Codes() in
    // it would lock the same mutex twice. It is looked at again when m_cv is notified, and a false
    // result means the limit passed with the condition still unmet.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, limit, done);
    }
    // The link's log lines; each one wakes WaitFor, so a test can wait for a change of the link's
    // current connection (SetLinker logs after setting it).
    void AddLog(const QString& tag, const QString& text)
    {
        {
            std::lock_guard lock(m_lock);
            logs.push_back(tag + " " + text);
        }
        m_cv.notify_all();
    }
    // Returns a copy, so the caller compares it without holding the lock while the link may still
    // add codes.
    std::vector<int> Codes()
    {
        std::lock_guard lock(m_lock);
        return codes;
    }

    std::atomic<bool> backup{false};
    std::function<void()> onIsBackup;     // m_lock
    std::function<void(int)> onNotify;    // set before the link runs
    int answer = 0;  // a playout machine's result for a received list
    CCuefolioLinkObject* link = nullptr;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<ItemInfo> list;
    std::vector<ReceivedList> lists;
    std::vector<int> codes;
    std::vector<QString> logs;
    void* lastConnection = nullptr;
};

// Short timings for the loopback tests. A connect attempt gives up after 500 ms, well inside the
// 10 s that WaitFor allows, which leaves a search time to move on to another peer.
wirelode::Settings Fast()
{
    wirelode::Settings s;
    s.impulseTick = 100ms;
    s.connectTimeout = 500ms;
    s.deliveryInterval = 10ms;
    return s;
}

// ---- fed directly: no sockets ------------------------------------------------------------------

struct Fed {
    // Role 1 becomes a playout machine without peers, any other value a station with two peers.
    // StartLinkThread is not called; the tests drive the handlers from their own thread, which is
    // why logs has no lock.
    explicit Fed(int role, const QStringList& allowed = {})
        : link(engine, [this](const QString& tag, const QString& text) { logs.push_back(tag + " " + text); })
    {
        link.InitLink(role == 1 ? CCuefolioLinkObject::kRoleServer : CCuefolioLinkObject::kRoleStation,
                      role == 1 ? std::vector<LinkAddress>{} : std::vector<LinkAddress>{{1, "127.0.0.1"}, {2, "127.0.0.1"}},
                      allowed);
    }
    // Passes a null handle, since nothing has connected in a fresh Fed. Tests about a particular
    // connection call AnalyReceiveMsg themselves with a handle.
    void Feed(int type, const std::string& payload) { link.AnalyReceiveMsg(type, payload.data(), static_cast<int>(payload.size()), nullptr); }
    bool Logged(const QString& text) const
    {
        return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return l.contains(text); });
    }
    // The order of these members matters: link is built last and destroyed first, so the engine it
    // refers to and the log its callback writes to outlive it.
    FakeLinkEngine engine;
    std::vector<QString> logs;
    CCuefolioLinkObject link;
};

// Overload that turns an item into its message payload, so Item(Item(1, "a")) builds an item and
// then encodes it. The result is dereferenced unchecked, so the item must be one that can be
// encoded.
std::string Item(const ItemInfo& item)
{
    return *EncodeItemPayload(item);
}

struct BadCase {
    const char* name;
    int role;  // 1 playout machine, 2 station
    std::vector<std::pair<int, std::string>> messages;
};

class BadMessages : public ::testing::TestWithParam<BadCase> {};

// Most playout machine rows finish with a good end message. Had the bad message before it been let
// through or merely skipped, that end would deliver a list, so an empty engine proves the whole
// transfer was dropped.
TEST_P(BadMessages, DroppedAndTheEngineUntouched)
{
    Fed fed(GetParam().role);
    for (const auto& [type, payload] : GetParam().messages)
        fed.Feed(type, payload);
    EXPECT_TRUE(fed.engine.lists.empty());
    EXPECT_TRUE(fed.engine.codes.empty());
    // For a station, an index still at 0 shows that a malformed reply was not taken for a backup's
    // refusal, which would have moved the search to the next peer.
    EXPECT_EQ(fed.link.GetConnectIndex(), 0);
}

const std::string kBegin = EncodeListBeginPayload(platform::OleDate(2026, 1, 2));
// The 5 carried by the end message comes back as nextId in the received list.
const std::string kEnd = EncodeInt32Payload(5);

// Payloads with zero bytes are built with an explicit length, because a plain literal would stop
// at the first zero and become an empty string. The station replies of 7 and 9 bytes sit on both
// sides of the one accepted length, 8.
INSTANTIATE_TEST_SUITE_P(Table, BadMessages, ::testing::Values(
    BadCase{"ShortBegin", 1, {{LINK_LIST_BEGIN, kBegin.substr(0, 11)}, {LINK_LIST_END, kEnd}}},
    BadCase{"LongBegin", 1, {{LINK_LIST_BEGIN, kBegin + "x"}, {LINK_LIST_END, kEnd}}},
    BadCase{"InvalidDate", 1, {{LINK_LIST_BEGIN, EncodeListBeginPayload(platform::OleDate::MakeInvalid())}, {LINK_LIST_END, kEnd}}},
    BadCase{"ItemOutsideBegin", 1, {{LINK_LIST_ITEM, Item(Item(1, "a"))}, {LINK_LIST_END, kEnd}}},
    BadCase{"GarbageItemEndsTransfer", 1, {{LINK_LIST_BEGIN, kBegin}, {LINK_LIST_ITEM, "garbage"}, {LINK_LIST_END, kEnd}}},
    BadCase{"CutItem", 1, {{LINK_LIST_BEGIN, kBegin}, {LINK_LIST_ITEM, Item(Item(1, "a")).substr(0, 20)}, {LINK_LIST_END, kEnd}}},
    BadCase{"ShortEnd", 1, {{LINK_LIST_BEGIN, kBegin}, {LINK_LIST_END, "\x01\x02\x03"}}},
    BadCase{"LongEnd", 1, {{LINK_LIST_BEGIN, kBegin}, {LINK_LIST_END, kEnd + std::string(1, '\0')}}},
    BadCase{"ShortQuery", 1, {{LINK_QUERY_HOT_MACHINE, std::string("\x00\x00\x00", 3)}}},
    BadCase{"ListRequestWithBytes", 1, {{LINK_REBACK_MACHINE_STATE, "x"}}},
    BadCase{"StationShortReply", 2, {{LINK_HOT_MACHINE_REPLY, std::string(7, '\0')}}},
    BadCase{"StationLongReply", 2, {{LINK_HOT_MACHINE_REPLY, std::string(9, '\0')}}},
    BadCase{"StationShortNotify", 2, {{LINK_ENGINE_NOTIFY, std::string(3, '\0')}}},
    BadCase{"StationEndWithoutBegin", 2, {{LINK_LIST_END, kEnd}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkFed, WellFormedTransferArrivesWhole)
{
    Fed fed(1);
    // The path climbs out of the list folder on purpose. The header itself must still arrive, with
    // just its mediapath emptied.
    ItemInfo header = Item(0, "../../etc/evil.ply");
    fed.Feed(LINK_LIST_BEGIN, kBegin);
    fed.Feed(LINK_LIST_HEADER, Item(header));
    fed.Feed(LINK_LIST_ITEM, Item(Item(1, "a")));
    fed.Feed(LINK_LIST_ITEM, Item(Item(2, "b")));
    fed.Feed(LINK_LIST_END, kEnd);
    ASSERT_EQ(fed.engine.lists.size(), 1u);
    const ReceivedList& got = fed.engine.lists[0];
    EXPECT_TRUE(got.baseDate == platform::OleDate(2026, 1, 2));
    EXPECT_EQ(got.nextId, 5);
    ASSERT_EQ(got.items.size(), 2u);
    EXPECT_EQ(got.items[1].mediapath, "b");
    ASSERT_TRUE(got.header.has_value());
    EXPECT_EQ(got.header->mediapath, "") << "a name that could leave the list folder is dropped";
    // a new begin starts afresh: nothing of a cut transfer survives
    fed.Feed(LINK_LIST_BEGIN, kBegin);
    fed.Feed(LINK_LIST_ITEM, Item(Item(3, "c")));
    fed.Feed(LINK_LIST_BEGIN, kBegin);
    fed.Feed(LINK_LIST_END, kEnd);
    // Two lists, not three: the transfer holding item 3 was cut by the next begin and delivered
    // nothing, and its item did not leak into the list that followed.
    ASSERT_EQ(fed.engine.lists.size(), 2u);
    EXPECT_TRUE(fed.engine.lists[1].items.empty());
}

// A transfer with more items than a list may hold is dropped whole, with one log line however
// many more come, and the station hears why; the next transfer is taken as usual.
TEST(LinkFed, ATransferBeyondTheBoundIsDroppedWhole)
{
    Fed fed(2);
    const std::string item = Item(Item(1, "a"));
    fed.Feed(LINK_LIST_BEGIN, kBegin);
    // Goes 50 items past the bound, so a link that logged each surplus item would fail the count
    // of one line below.
    for (std::size_t i = 0; i < kMaxLinkListItems + 50; ++i)
        fed.Feed(LINK_LIST_ITEM, item);
    fed.Feed(LINK_LIST_END, kEnd);
    // The end message must not deliver the part that fitted: a shortened list would look like a
    // complete one to the engine.
    EXPECT_TRUE(fed.engine.lists.empty());
    EXPECT_EQ(fed.engine.Codes(), std::vector<int>{kLinkListTooLong});
    EXPECT_EQ(std::count_if(fed.logs.begin(), fed.logs.end(), [](const QString& l) { return l.contains(QStringLiteral("已丢弃")); }), 1);

    fed.Feed(LINK_LIST_BEGIN, kBegin);
    fed.Feed(LINK_LIST_ITEM, item);
    fed.Feed(LINK_LIST_END, kEnd);
    ASSERT_EQ(fed.engine.lists.size(), 1u);
    EXPECT_EQ(fed.engine.lists[0].items.size(), 1u);
}

TEST(LinkFed, StaleConnectionIgnored)
{
    Fed fed(1);
    // An invented handle with no connection behind it, so the link has to turn it away by
    // comparing it before any other use.
    void* stale = reinterpret_cast<void*>(0x1234);
    fed.link.AnalyReceiveMsg(LINK_LIST_BEGIN, kBegin.data(), static_cast<int>(kBegin.size()), stale);
    fed.link.AnalyReceiveMsg(LINK_LIST_END, kEnd.data(), static_cast<int>(kEnd.size()), stale);
    // A departure reported for a foreign handle must not reach the engine; for the current
    // connection it would arrive there as code 8.
    fed.link.AnalyRecException(NETEXC_LINKER_GONE, stale);
    EXPECT_TRUE(fed.engine.lists.empty());
    EXPECT_TRUE(fed.engine.codes.empty());
    EXPECT_TRUE(fed.Logged("连接句柄不一致"));
}

// The departure of one station is handled on the network library's destroyer thread while the
// next station is accepted on an I/O thread. When the next one is accepted between the departure's
// check and its clearing, the clearing must leave the newcomer current: cleared, its requests were
// dropped as foreign and it waited in vain for an answer.
TEST(LinkFed, ADepartureLeavesAStationAcceptedMeanwhileCurrent)
{
    Fed fed(1, {"*"});  // everyone allowed: the fed handles have no address
    // As a backup the machine answers a list request with a logged refusal, which is what the test
    // looks for after the switch.
    fed.engine.backup = true;
    void* const first = reinterpret_cast<void*>(0x11);
    void* const second = reinterpret_cast<void*>(0x22);
    fed.link.AnalyRecException(NETEXC_LINKER_ACCEPTED, first);
    ASSERT_EQ(fed.link.GetCurrentConnection(), first);
    // Accepting the second station from inside the first one's departure notice puts the two
    // events in the critical order on one thread, so the race plays out the same way in each run.
    fed.engine.onNotify = [&](int code) {
        if (code == 8)  // the first one's departure, past its check
            fed.link.AnalyRecException(NETEXC_LINKER_ACCEPTED, second);
    };
    fed.link.AnalyRecException(NETEXC_LINKER_GONE, first);
    EXPECT_EQ(fed.engine.Codes(), std::vector<int>{8});
    EXPECT_EQ(fed.link.GetCurrentConnection(), second);

    // A list request has no payload, hence null and 0; a single byte would get it dropped, as the
    // ListRequestWithBytes row shows.
    fed.link.AnalyReceiveMsg(LINK_REBACK_MACHINE_STATE, nullptr, 0, second);
    EXPECT_TRUE(fed.Logged("备机拒绝播表")) << "the newcomer's request is answered";
    EXPECT_FALSE(fed.Logged("连接句柄不一致"));

    // Its own departure clears it as before.
    fed.engine.onNotify = nullptr;
    // The callback has to be cleared before this, or this departure would accept the second
    // station again and the handle would not end up null.
    fed.link.AnalyRecException(NETEXC_LINKER_GONE, second);
    EXPECT_EQ(fed.link.GetCurrentConnection(), nullptr);
}

// A timeout followed by a failure belongs to one attempt and moves the index once, from 0 to 1.
// Two failures are two attempts and move it from 0 to 2.
TEST(LinkFed, ConnectFailuresMoveOnOnce)
{
    struct Case {
        std::vector<int> events;
        int index;
    };
    for (const Case& c : {Case{{NETEXC_CONNECT_FAILED}, 1}, Case{{NETEXC_CONNECT_TIMEOUT, NETEXC_CONNECT_FAILED}, 1},
                          Case{{NETEXC_CONNECT_FAILED, NETEXC_CONNECT_FAILED}, 2}}) {
        Fed fed(2);
        for (int event : c.events)
            fed.link.AnalyRecException(event, nullptr);
        EXPECT_EQ(fed.link.GetConnectIndex(), c.index) << c.events.size() << " events";
    }
}

// The first number in the reply is the peer's index. With peers 0 and 1, refusals from 0 and then
// 1 move the search to 1 and then 2; index 2 matches no peer and is logged as out of range.
TEST(LinkFed, BackupRepliesMoveOnAndOutOfRangeIsLogged)
{
    Fed fed(2);
    fed.Feed(LINK_HOT_MACHINE_REPLY, EncodeHotMachinePayload({0, 0}));
    EXPECT_EQ(fed.link.GetConnectIndex(), 1);
    EXPECT_FALSE(fed.Logged("备机,越界"));
    fed.Feed(LINK_HOT_MACHINE_REPLY, EncodeHotMachinePayload({1, 0}));
    EXPECT_EQ(fed.link.GetConnectIndex(), 2);
    EXPECT_FALSE(fed.Logged("备机,越界")) << "only an index beyond the peers";
    fed.Feed(LINK_HOT_MACHINE_REPLY, EncodeHotMachinePayload({2, 0}));
    EXPECT_TRUE(fed.Logged("备机,越界"));
}

// Zero and negative ports fall back to 6000. An empty allow-list means this machine alone, in both
// its IPv4 and IPv6 forms. Commas and spaces both separate entries, and a run of them adds no
// empty entry.
TEST(LinkFed, PortAndAllowListSettings)
{
    EXPECT_EQ(LinkPortFrom(0), 6000);
    EXPECT_EQ(LinkPortFrom(-5), 6000);
    EXPECT_EQ(LinkPortFrom(6100), 6100);
    EXPECT_EQ(ParseAllowList(QString(), false), (QStringList{"127.0.0.1", "::1"}));
    EXPECT_EQ(ParseAllowList("10.0.0.5, 10.0.0.6  ::1", true), (QStringList{"10.0.0.5", "10.0.0.6", "::1"}));
}

// ---- over loopback -----------------------------------------------------------------------------

struct Machine {
    explicit Machine(bool backup, QStringList allowed = {"127.0.0.1"})
        : link(engine, [this](const QString& tag, const QString& text) { engine.AddLog(tag, text); }, Fast())
    {
        // Role and back pointer are set before the link's thread starts, because the link may ask
        // for the role, and the engine may answer through the pointer, as soon as a station
        // connects.
        engine.backup = backup;
        engine.link = &link;
        link.StartLinkThread();
        // Port 0 lets several machines run side by side in one test; stations get the real port
        // from GetListenPort. EXPECT is used because gtest's ASSERT macros cannot be used in a
        // constructor.
        EXPECT_EQ(link.InitLink(CCuefolioLinkObject::kRoleServer, {{0, "127.0.0.1"}}, allowed), 1);
    }
    FakeLinkEngine engine;
    CCuefolioLinkObject link;
};

struct Station {
    // The order of the ports is the order of the search: port0 becomes peer 0 and port1 peer 1.
    Station(int port0, int port1) : link(engine, nullptr, Fast())
    {
        link.StartLinkThread();
        link.InitLink(CCuefolioLinkObject::kRoleStation, {{port0, "127.0.0.1"}, {port1, "127.0.0.1"}});
    }
    // Polls up to 1000 times with 10 ms between, about 10 s. Nothing notifies the engine's m_cv
    // when the request ends, and this link has no log callback, so WaitFor could miss the change.
    bool WaitIdle()
    {
        for (int i = 0; i < 1000 && link.GetRequest() != 0; ++i)
            std::this_thread::sleep_for(10ms);
        return link.GetRequest() == 0;
    }
    FakeLinkEngine engine;
    CCuefolioLinkObject link;
};

TEST(LinkLoopback, FetchAndSendFindTheMasterBehindABackup)
{
    Machine backup(true), master(false);
    master.engine.list = List(200);
    master.engine.answer = kLinkListAccepted;
    // The backup comes first, so the search has to be refused by peer 0 before it finds the master
    // at peer 1.
    Station station(backup.link.GetListenPort(), master.link.GetListenPort());

    ASSERT_TRUE(station.link.RequestList(1));
    EXPECT_FALSE(station.link.RequestList(2)) << "one request at a time";
    ASSERT_TRUE(station.engine.WaitFor([&] { return !station.engine.lists.empty(); }));
    // The list can arrive before the request is closed. Without this wait the next RequestList
    // could be refused as a second request at the same time.
    ASSERT_TRUE(station.WaitIdle());
    EXPECT_EQ(station.link.GetMasterIndex(), 1);
    EXPECT_EQ(station.engine.lists[0].items, master.engine.list);
    EXPECT_EQ(station.engine.lists[0].nextId, 777);
    EXPECT_EQ(station.engine.lists[0].header->mediapath, "day.ply");

    station.engine.list = List(200);
    // The edited remark makes the sent list differ from the fetched one, so the comparison on the
    // master cannot pass with the master's own list.
    station.engine.list[5].remark = QStringLiteral("edited");
    ASSERT_TRUE(station.link.RequestList(2));
    ASSERT_TRUE(master.engine.WaitFor([&] { return !master.engine.lists.empty(); }));
    ASSERT_TRUE(station.engine.WaitFor([&] { return !station.engine.codes.empty(); }));
    EXPECT_EQ(master.engine.lists[0].items, station.engine.list);
    EXPECT_EQ(master.engine.lists[0].peer, "127.0.0.1");
    EXPECT_EQ(station.engine.Codes().front(), kLinkListAccepted);
    EXPECT_TRUE(backup.engine.lists.empty()) << "the backup keeps nothing";
}

TEST(LinkLoopback, EmptyListIsBeginHeaderEnd)
{
    Machine master(false);
    master.engine.answer = kLinkListAccepted;
    // A station takes two peers, so the same machine is given twice; the first one tried is
    // already the master.
    Station station(master.link.GetListenPort(), master.link.GetListenPort());
    ASSERT_TRUE(station.link.RequestList(2));
    ASSERT_TRUE(master.engine.WaitFor([&] { return !master.engine.lists.empty(); }));
    EXPECT_TRUE(master.engine.lists[0].items.empty());
    EXPECT_TRUE(master.engine.lists[0].header.has_value());
    ASSERT_TRUE(station.link.GetRequest() == 0 || station.WaitIdle());
}

// Each refusal moves the search on by one, from 0 to 1 to 2, which is past the last peer. The
// search then ends with code 0 and the station is idle again rather than going round once more.
TEST(LinkLoopback, BothBackupsEndWithCodeZero)
{
    Machine a(true), b(true);
    Station station(a.link.GetListenPort(), b.link.GetListenPort());
    ASSERT_TRUE(station.link.RequestList(1));
    ASSERT_TRUE(station.engine.WaitFor([&] { return !station.engine.codes.empty(); }));
    EXPECT_EQ(station.engine.Codes().front(), 0);
    EXPECT_TRUE(station.WaitIdle());
}

// A raw client speaking the link's messages, to reach a backup the way a station would after a
// role change.
struct RawClient {
    explicit RawClient(int port) : wire(Fast())
    {
        // The callbacks are set before Connect, so the first event is not missed. The error from
        // Connect is ignored here; tests check that the first event is NETEXC_CONNECTED.
        wire.SetCallBackFunction(&RawClient::Recv, &RawClient::Event, this);
        wire.SetServerIPAndPort(port, "127.0.0.1");
        int error = 0;
        wire.Connect(error);
    }
    static void Recv(int type, char* data, int length, void* const, void* user)
    {
        auto* self = static_cast<RawClient*>(user);
        std::lock_guard lock(self->lock);
        // Built from pointer and length, so zero bytes inside a binary payload are kept.
        self->received.emplace_back(type, std::string(data, static_cast<std::size_t>(length)));
        self->cv.notify_all();
    }
    static void Event(int type, void* const, void* user)
    {
        auto* self = static_cast<RawClient*>(user);
        std::lock_guard lock(self->lock);
        self->events.push_back(type);
        self->cv.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock l(lock);
        return cv.wait_for(l, 10s, done);
    }
    // Takes the payload by value, so the writable pointer handed to SendData leads to a private
    // copy and shared constants such as kBegin stay untouched. That copy ends with this call.
    void Send(int type, std::string payload) { wire.SendData(type, payload.data(), static_cast<int>(payload.size()), nullptr); }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<int, std::string>> received;
    std::vector<int> events;
    // Declared last so that it is destroyed first, while the mutex and lists its callbacks use
    // still exist.
    CWirelode wire;
};

TEST(LinkLoopback, TheBackupRefusesListTransfersWithFour)
{
    Machine backup(true);
    for (bool sent : {true, false}) {
        // A new client for each round, so received[0] belongs to this round's request and not to
        // the previous refusal.
        RawClient client(backup.link.GetListenPort());
        ASSERT_TRUE(client.WaitFor([&] { return !client.events.empty(); }));
        ASSERT_EQ(client.events[0], NETEXC_CONNECTED);
        if (sent) {
            client.Send(LINK_LIST_BEGIN, kBegin);
            client.Send(LINK_LIST_ITEM, Item(Item(1, "a")));
            client.Send(LINK_LIST_END, kEnd);
        } else {
            client.Send(LINK_REBACK_MACHINE_STATE, std::string());
        }
        ASSERT_TRUE(client.WaitFor([&] { return !client.received.empty(); }));
        EXPECT_EQ(client.received[0].first, LINK_ENGINE_NOTIFY);
        EXPECT_EQ(client.received[0].second, EncodeInt32Payload(kLinkListOnBackup)) << "the station is told it met the backup";
        EXPECT_TRUE(backup.engine.lists.empty()) << "the backup keeps nothing of a sent list";
        int error = 0;
        client.wire.Disconnect(error);
    }
}

// A station that asks is answered on its own connection, even when another station becomes the
// current one while the request is being answered (here: the newcomer is accepted while the
// machine looks up its own role, between the request's arrival and the answer).
TEST(LinkLoopback, TheAnswerGoesToTheStationThatAsked)
{
    struct Case {
        const char* name;
        bool backup;
        bool sendsList;     // else asks for the machine's list
        int firstAnswer;    // the type of the first message the asking station hears
    };
    for (const Case& c : {Case{"backup refuses a list request", true, false, LINK_ENGINE_NOTIFY},
                          Case{"backup refuses a sent list", true, true, LINK_ENGINE_NOTIFY},
                          Case{"master sends its list", false, false, LINK_LIST_BEGIN}}) {
        SCOPED_TRACE(c.name);
        Machine machine(c.backup);
        machine.engine.list = List(3);
        RawClient asking(machine.link.GetListenPort());
        ASSERT_TRUE(asking.WaitFor([&] { return !asking.events.empty(); }));
        ASSERT_EQ(asking.events[0], NETEXC_CONNECTED);
        // The client can see its connection before the machine has made it current, so the handle
        // is read after waiting for it to be set.
        ASSERT_TRUE(machine.engine.WaitFor([&] { return machine.link.GetCurrentConnection() != nullptr; }));
        void* const askingHandle = machine.link.GetCurrentConnection();

        // Left empty until the hook builds the client in place. It is declared after the machine,
        // so it is gone before the machine it is connected to.
        std::optional<RawClient> newcomer;
        {
            // The link's thread reads the hook under this lock, so it has to be set under it too.
            std::lock_guard lock(machine.engine.m_lock);
            machine.engine.onIsBackup = [&] {
                newcomer.emplace(machine.link.GetListenPort());
                // Holds up the asking station's request until the newcomer is current. The log
                // line written after each change of connection wakes this wait.
                machine.engine.WaitFor([&] { return machine.link.GetCurrentConnection() != askingHandle; });
            };
        }
        if (c.sendsList) {
            asking.Send(LINK_LIST_BEGIN, kBegin);
            asking.Send(LINK_LIST_ITEM, Item(Item(1, "a")));
            asking.Send(LINK_LIST_END, kEnd);
        } else {
            asking.Send(LINK_REBACK_MACHINE_STATE, std::string());
        }
        // A list of three items takes 3 + 3 = 6 messages: begin, header, the items and end. A
        // refusal is a single message. Waiting for all of them makes received.back() the true last
        // one.
        const std::size_t whole = c.firstAnswer == LINK_LIST_BEGIN ? 3 + machine.engine.list.size() : 1;
        ASSERT_TRUE(asking.WaitFor([&] { return asking.received.size() >= whole; })) << "no answer to the station that asked";
        ASSERT_TRUE(newcomer.has_value());
        ASSERT_NE(machine.link.GetCurrentConnection(), askingHandle) << "the newcomer was accepted before the answer";
        EXPECT_EQ(asking.received[0].first, c.firstAnswer);
        if (c.backup)
            EXPECT_EQ(asking.received[0].second, EncodeInt32Payload(kLinkListOnBackup));
        else
            EXPECT_EQ(asking.received.back().first, LINK_LIST_END);
        // Declared after newcomer, so the lock is released before the client that owns it is
        // destroyed.
        std::lock_guard lock(newcomer->lock);
        EXPECT_TRUE(newcomer->received.empty()) << "the newcomer asked nothing";
    }
}

// The one allowed address is not the station's. RequestList still returns true, since it just
// starts the search; the failure comes later as a code, and the dropped station does not become
// the current connection.
TEST(LinkLoopback, AStationNotAllowedIsDropped)
{
    Machine master(false, {"10.1.2.3"});
    master.engine.list = List(2);
    Station station(master.link.GetListenPort(), master.link.GetListenPort());
    ASSERT_TRUE(station.link.RequestList(1));
    ASSERT_TRUE(station.engine.WaitFor([&] { return !station.engine.codes.empty(); }));
    EXPECT_TRUE(station.engine.lists.empty());
    EXPECT_EQ(master.link.GetCurrentConnection(), nullptr);
}

TEST(LinkLoopback, ASecondStationReplacesTheFirst)
{
    Machine master(false);
    master.engine.answer = kLinkListAccepted;
    Station first(master.link.GetListenPort(), master.link.GetListenPort());
    Station second(master.link.GetListenPort(), master.link.GetListenPort());
    // Lists of one and two items tell the senders apart, so the size of the second received list
    // shows whose it was.
    first.engine.list = List(1);
    second.engine.list = List(2);
    ASSERT_TRUE(first.link.RequestList(2));
    ASSERT_TRUE(master.engine.WaitFor([&] { return master.engine.lists.size() == 1; }));
    ASSERT_TRUE(first.WaitIdle());
    ASSERT_TRUE(second.link.RequestList(2));
    ASSERT_TRUE(master.engine.WaitFor([&] { return master.engine.lists.size() == 2; }));
    EXPECT_EQ(master.engine.lists[1].items.size(), 2u);
}

}  // namespace
