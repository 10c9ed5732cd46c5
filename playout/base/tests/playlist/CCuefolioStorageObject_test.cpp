/*
 * Tests a storage object that keeps an ordered item list with fingerprints and mirrors its changes
 * to a peer over a message queue. Each test builds a StoreRig, whose first argument sets the run
 * mode; with 0 the store is an edit station that changes its own list and sends nothing. In the
 * linked modes a test first gives the store a role with SetRole, acts on it, and then compares
 * what DrainOut returns. DrainOut also empties the queue, so messages from the setup have to be
 * drained before the action under test. Three table-driven suites cover list edits, host messages
 * and the splitting of play status; the single tests cover roles, hooks, size limits and
 * fallbacks.
 */
#include "StorageTestRig.h"

#include <gtest/gtest.h>

#include <atomic>

#include <utility>

using namespace storage_test;

namespace {

using Ids = std::vector<std::pair<int, int>>;  // {index, soleid} in list order

// Keeps the stored index of each item instead of its position, so a gap in the numbering stays
// visible in the comparison, as in {2, 102}, {5, 9}.
Ids IdsOf(const std::vector<ItemInfo>& items)
{
    Ids ids;
    for (const auto& i : items)
        ids.emplace_back(i.index, i.soleid);
    return ids;
}

// Items 0..count-1 with soleids 100, 101, ...
void Fill(CCuefolioStorageObject& store, int count)
{
    // Inserting in ascending order makes each insert an append, so no item gets renumbered on the
    // way. A failed ASSERT_TRUE returns from Fill only; the calling test carries on with a shorter
    // list.
    for (int i = 0; i < count; ++i) {
        ItemInfo item = Item(i, 100 + i);
        ASSERT_TRUE(store.InsertItem(item));
    }
}

// Recomputes both levels of fingerprint from a snapshot of the list: each item's stored crc
// against its own fields, then the list value against all items. An edit that changes or renumbers
// items without refreshing either level fails here.
void ExpectFingerprintsUpToDate(CCuefolioStorageObject& store)
{
    const auto items = store.GetItems();
    for (const auto& item : items)
        EXPECT_EQ(item.crc, playout::ComputeItemFingerprint(item)) << "item " << item.index;
    EXPECT_EQ(store.GetListCrc(), playout::ComputeListFingerprint(items));
}

}  // namespace

// One row of the edit table. The edit runs on a list of initialCount items made by Fill, and
// expected is the complete list afterwards. For a refused edit that is simply the starting list.
struct ListEdit {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique there and hold only letters and digits.
    const char* name;
    int initialCount;
    std::function<bool(CCuefolioStorageObject&)> edit;
    bool expectedResult;
    Ids expected;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as ListEdit. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ListEdit& c, std::ostream* os) { *os << c.name; }

class StorageListEdits : public StoreTest, public ::testing::WithParamInterface<ListEdit> {};

TEST_P(StorageListEdits, ResultListIndexesAndFingerprints)
{
    const ListEdit& c = GetParam();
    StoreRig rig(0);
    Fill(*rig.store, c.initialCount);
    // Whole items are saved, because the {index, soleid} pairs alone would not reveal that a
    // refused edit had altered a path, a play state or a crc.
    const auto before = rig.store->GetItems();
    const std::uint32_t crcBefore = rig.store->GetListCrc();

    EXPECT_EQ(c.edit(*rig.store), c.expectedResult);
    EXPECT_EQ(IdsOf(rig.store->GetItems()), c.expected);
    EXPECT_EQ(rig.store->GetItemCount(), static_cast<int>(c.expected.size()));
    ExpectFingerprintsUpToDate(*rig.store);
    if (!c.expectedResult) {
        EXPECT_EQ(rig.store->GetItems(), before) << "a refused edit changes nothing";
        EXPECT_EQ(rig.store->GetListCrc(), crcBefore);
    }
    EXPECT_TRUE(DrainOut().empty()) << "an edit station sends nothing";
}

// An insert at a taken index moves that item and the later ones up by one: index 2 in a list of
// four turns 102 and 103 into items 3 and 4. An insert past the end keeps the index it was given,
// so 5 after 0..2 leaves a gap, while -5 is refused. A delete closes the gap: removing 1 from four
// items turns 2 and 3 into 1 and 2. A move swaps the soleids of two neighbours and leaves the
// indexes in order; it is refused at the end of the list and for an index that does not exist.
INSTANTIATE_TEST_SUITE_P(Edits, StorageListEdits, ::testing::Values(
    ListEdit{"InsertIntoEmptyList", 0, [](auto& s) { ItemInfo i = Item(0, 9); return s.InsertItem(i); }, true, {{0, 9}}},
    ListEdit{"InsertPastTheLastAppends", 3, [](auto& s) { ItemInfo i = Item(5, 9); return s.InsertItem(i); }, true,
             {{0, 100}, {1, 101}, {2, 102}, {5, 9}}},
    ListEdit{"InsertAtTheThirdMovesTheRestUp", 4, [](auto& s) { ItemInfo i = Item(2, 9); return s.InsertItem(i); }, true,
             {{0, 100}, {1, 101}, {2, 9}, {3, 102}, {4, 103}}},
    ListEdit{"InsertAtTheFirst", 2, [](auto& s) { ItemInfo i = Item(0, 9); return s.InsertItem(i); }, true,
             {{0, 9}, {1, 100}, {2, 101}}},
    ListEdit{"InsertWithAnIndexNoItemHas", 3, [](auto& s) { ItemInfo i = Item(-5, 9); return s.InsertItem(i); }, false,
             {{0, 100}, {1, 101}, {2, 102}}},
    ListEdit{"DeleteTheMiddleRenumbersTheRest", 4, [](auto& s) { return s.DeleteItem(1); }, true,
             {{0, 100}, {1, 102}, {2, 103}}},
    ListEdit{"DeleteTheLast", 3, [](auto& s) { return s.DeleteItem(2); }, true, {{0, 100}, {1, 101}}},
    ListEdit{"DeleteAMissingIndex", 3, [](auto& s) { return s.DeleteItem(7); }, false, {{0, 100}, {1, 101}, {2, 102}}},
    ListEdit{"UpdateKeepsThePosition", 3, [](auto& s) { return s.UpdateItem(Item(1, 55, QStringLiteral("new"))); },
             true, {{0, 100}, {1, 55}, {2, 102}}},
    ListEdit{"UpdateAMissingIndex", 3, [](auto& s) { return s.UpdateItem(Item(3, 55)); }, false,
             {{0, 100}, {1, 101}, {2, 102}}},
    ListEdit{"UpdateOnAnEmptyList", 0, [](auto& s) { return s.UpdateItem(Item(0, 55)); }, false, {}},
    ListEdit{"MoveUpSwapsNeighbours", 3, [](auto& s) { return s.MoveItemUp(2); }, true, {{0, 100}, {1, 102}, {2, 101}}},
    ListEdit{"MoveUpTheFirst", 3, [](auto& s) { return s.MoveItemUp(0); }, false, {{0, 100}, {1, 101}, {2, 102}}},
    ListEdit{"MoveUpInAListOfOne", 1, [](auto& s) { return s.MoveItemUp(1); }, false, {{0, 100}}},
    ListEdit{"MoveUpAMissingIndex", 3, [](auto& s) { return s.MoveItemUp(9); }, false, {{0, 100}, {1, 101}, {2, 102}}},
    ListEdit{"MoveUpOnAnEmptyList", 0, [](auto& s) { return s.MoveItemUp(0); }, false, {}},
    ListEdit{"MoveDownSwapsNeighbours", 3, [](auto& s) { return s.MoveItemDown(0); }, true,
             {{0, 101}, {1, 100}, {2, 102}}},
    ListEdit{"MoveDownTheLast", 3, [](auto& s) { return s.MoveItemDown(2); }, false, {{0, 100}, {1, 101}, {2, 102}}},
    ListEdit{"MoveDownAMissingIndex", 3, [](auto& s) { return s.MoveItemDown(-1); }, false,
             {{0, 100}, {1, 101}, {2, 102}}},
    ListEdit{"ClearEmptiesTheList", 3, [](auto& s) { return s.ClearItems(); }, true, {}}),
    [](const ::testing::TestParamInfo<ListEdit>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, InsertSetsTheCallersFingerprintAndUpdateTakesEveryField)
{
    StoreRig rig(0);
    Fill(*rig.store, 2);
    ItemInfo item = Item(1, 9);
    // InsertItem writes the fingerprint back into the caller's record, which is why it needs a
    // named variable here and not a temporary.
    ASSERT_TRUE(rig.store->InsertItem(item));
    EXPECT_EQ(item.crc, playout::ComputeItemFingerprint(item));

    ItemInfo changed = Item(1, 9, QStringLiteral("MediaMain\\other.mxf"));
    changed.remark = QStringLiteral("note");
    changed.playstate = 0;
    changed.reserved1 = 17;
    // The caller leaves crc alone; the store works out the fingerprint from the new fields, as the
    // last check of this test shows.
    ASSERT_TRUE(rig.store->UpdateItem(changed));
    const ItemInfo stored = rig.store->GetItem(1);
    EXPECT_EQ(stored.mediapath, changed.mediapath);
    EXPECT_EQ(stored.remark, QStringLiteral("note"));
    EXPECT_EQ(stored.playstate, 0);
    EXPECT_EQ(stored.reserved1, 17);
    EXPECT_EQ(stored.crc, playout::ComputeItemFingerprint(changed));
}

TEST_F(StoreTest, ClearingTheListResetsItsFingerprint)
{
    StoreRig rig(0);
    Fill(*rig.store, 3);
    // Makes sure the value was not 0 to begin with, otherwise the check after the clear would
    // prove nothing.
    ASSERT_NE(rig.store->GetListCrc(), 0u);
    ASSERT_TRUE(rig.store->ClearItems());
    // An empty list has fingerprint 0; a stale value would hide the change from the automatic save.
    EXPECT_EQ(rig.store->GetListCrc(), 0u);
}

TEST_F(StoreTest, ReadersGetCopies)
{
    StoreRig rig(0);
    Fill(*rig.store, 2);
    ItemInfo copy = rig.store->GetItem(1);
    copy.mediapath = QStringLiteral("changed");
    auto all = rig.store->GetItems();
    all[0].soleid = -9;
    EXPECT_EQ(rig.store->GetItem(1).mediapath, QStringLiteral("MediaMain\\clip101.mxf"));
    EXPECT_EQ(rig.store->GetItem(0).soleid, 100);

    // A lookup that finds nothing returns a default-constructed record and not an error, so a
    // caller recognises it by index -1. The other fields still hold defaults, such as 25 for
    // mediafps.
    const ItemInfo missing = rig.store->GetItem(42);
    EXPECT_EQ(missing.index, -1);
    EXPECT_EQ(missing.mediafps, 25);
    EXPECT_EQ(missing, ItemInfo{});
}

TEST_F(StoreTest, ConstructionValues)
{
    StoreRig rig(1);
    EXPECT_EQ(rig.store->GetBaseDate(), platform::OleDate(2016, 3, 7));  // today at midnight, from the clock
    EXPECT_TRUE(rig.store->GetBaseDate().IsValid());
    EXPECT_EQ(rig.store->GetGlobalID(), 0);
    EXPECT_EQ(rig.store->GetInPlay(), 0);
    EXPECT_EQ(rig.store->GetWaitPlay(), 0);
    EXPECT_EQ(rig.store->GetListCrc(), 0u);
    EXPECT_EQ(rig.store->GetItemCount(), 0);
    EXPECT_EQ(rig.store->GetConsultResult(), CONSULT_RESULT_NONE);
    // The dealers start with role 0 and the channel name as their prefix.
    EXPECT_EQ(rig.dealers->Calls(), (std::vector<std::string>{"pt:0", "ts:0", "ts-prefix:CH1"}));
}

// Each role the watcher takes over calls the consult hook, after GetConsultResult gives it (the
// engine's consult pass sleeps until then); a cleared hook is called no more.
TEST_F(StoreTest, EachPublishedRoleCallsTheConsultHookUntilItIsCleared)
{
    StoreRig rig(1);
    // The hook can run on the watcher's thread, hence the atomics and the waiting. Both variables
    // are declared after rig and are destroyed before it, so the hook must no longer run once the
    // test body ends.
    std::atomic<int> calls{0};
    std::atomic<int> roleSeen{-1};
    rig.store->SetConsultChangedHook([&] {
        // The role is stored before the counter goes up. Once the test sees the new count,
        // roleSeen is therefore sure to hold the role of that call.
        roleSeen = rig.store->GetConsultResult();
        ++calls;
    });
    rig.SetRole(CONSULT_RESULT_HOST);
    ASSERT_TRUE(WaitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(roleSeen.load(), CONSULT_RESULT_HOST);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    ASSERT_TRUE(WaitUntil([&] { return calls.load() == 2; }));
    EXPECT_EQ(roleSeen.load(), CONSULT_RESULT_BACKUP);

    rig.store->SetConsultChangedHook({});
    rig.SetRole(CONSULT_RESULT_HOST);
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(StoreTest, EditModeStartsNothingAndRefusesEverySend)
{
    StoreRig rig(0);
    EXPECT_TRUE(rig.dealers->playbackDestroyed);  // an edit station keeps no dealers
    EXPECT_TRUE(rig.dealers->timeStampDestroyed);
    EXPECT_TRUE(rig.dealers->Calls().empty());
    // Published straight to the consult object, since an edit station has nobody to take the role
    // over: the event stays set and the store's role stays 0.
    rig.consult.Publish(CONSULT_RESULT_HOST);
    EXPECT_TRUE(rig.consultEvent.IsSet()) << "no watcher consumed the consult event";
    EXPECT_EQ(rig.store->GetConsultResult(), 0);

    const std::int32_t v = 1;
    EXPECT_FALSE(rig.store->SendCommand(SYNC_OP_PEER_STATE, &v, 4));
    EXPECT_FALSE(rig.store->SendItem(SYNC_OP_INSERT_ITEM, Item(0, 1)));
    EXPECT_FALSE(rig.store->SendValue(SYNC_OP_SET_WAITPLAY, 1));
    EXPECT_FALSE(rig.store->SendPair(SYNC_OP_SET_INPLAY, 1, 2));
    EXPECT_FALSE(rig.store->ResetCuefolio());
    EXPECT_FALSE(rig.store->NewList(QStringLiteral("a.ply")));
    EXPECT_FALSE(rig.store->SyncPlay(1, 2));
    // The false result reports the refused send and says nothing about the assignment, which the
    // next check finds done.
    EXPECT_FALSE(rig.store->SetBaseDate(platform::OleDate(2016, 3, 8)));
    EXPECT_EQ(rig.store->GetBaseDate(), platform::OleDate(2016, 3, 8));  // the local value is still taken
    EXPECT_TRUE(DrainOut().empty());
    EXPECT_TRUE(rig.host.TakeNotices().empty());
}

// One row of the host table. The expected messages must match in number, order, type and every
// payload byte; an empty list means that the action queues nothing.
struct HostSend {
    const char* name;
    std::function<void(CCuefolioStorageObject&)> action;
    std::vector<OutMsg> expected;
};
void PrintTo(const HostSend& c, std::ostream* os) { *os << c.name; }

class StorageHostSends : public StoreTest, public ::testing::WithParamInterface<HostSend> {};

TEST_P(StorageHostSends, QueuesExactPayloadsForThePeer)
{
    const HostSend& c = GetParam();
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_HOST);
    Fill(*rig.store, 3);
    // The store is already master when Fill runs, so each of the three inserts has queued a
    // message. They are thrown away here so that only the action's own messages remain.
    DrainOut();
    c.action(*rig.store);
    EXPECT_EQ(DrainOut(), c.expected);
    EXPECT_TRUE(rig.host.TakeNotices().empty()) << "the master tells its own playlist nothing";
}

namespace {
// The date as its raw wire bytes, held in a string because payloads are compared as strings. The
// bytes are copied, as the local buffer is gone when the lambda returns.
const std::string kDate = [] {
    const auto bytes = platform::OleDate(2016, 3, 7, 6, 0, 0).ToWire();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}();

// Messages about a list file reuse the item record: the path travels in mediapath and all other
// fields keep their defaults.
ItemInfo ListRecord(const QString& path)
{
    ItemInfo record;
    record.mediapath = path;
    return record;
}
}  // namespace

// An insert is expected with its fingerprint filled in, while an update travels just as the caller
// passed it. An edit that the list refuses, such as moving the last item down, queues nothing, and
// neither does ClearItems. SyncSeek goes out as SYNC_OP_MARK. ResetCuefolio sends the global id,
// then a clear, then one insert per item in list order; with the clear after the inserts, a peer
// applying the messages in turn would end up with an empty list. That row drains the queue once
// more to drop the message from its own SetGlobalID.
INSTANTIATE_TEST_SUITE_P(Operations, StorageHostSends, ::testing::Values(
    HostSend{"InsertItem", [](auto& s) { ItemInfo i = Item(1, 9); s.InsertItem(i); },
             {{SYNC_OP_INSERT_ITEM, Archive(WithCrc(Item(1, 9)))}}},
    HostSend{"DeleteItem", [](auto& s) { s.DeleteItem(1); }, {{SYNC_OP_DELETE_ITEM, Ints({1})}}},
    HostSend{"UpdateItem", [](auto& s) { s.UpdateItem(Item(2, 7)); }, {{SYNC_OP_UPDATE_ITEM, Archive(Item(2, 7))}}},
    HostSend{"MoveItemUp", [](auto& s) { s.MoveItemUp(2); }, {{SYNC_OP_MOVE_UP, Ints({2})}}},
    HostSend{"MoveItemDown", [](auto& s) { s.MoveItemDown(0); }, {{SYNC_OP_MOVE_DOWN, Ints({0})}}},
    HostSend{"RefusedEditSendsNothing", [](auto& s) { s.MoveItemDown(2); }, {}},
    HostSend{"ClearItemsSendsNothing", [](auto& s) { s.ClearItems(); }, {}},
    HostSend{"SetInPlay", [](auto& s) { s.SetInPlay(7, 0x01020304); }, {{SYNC_OP_SET_INPLAY, Ints({7, 0x01020304})}}},
    HostSend{"SetWaitPlay", [](auto& s) { s.SetWaitPlay(9); }, {{SYNC_OP_SET_WAITPLAY, Ints({9})}}},
    HostSend{"NewList", [](auto& s) { s.NewList(QStringLiteral("D:\\lists\\day.ply")); },
             {{SYNC_OP_NEW_LIST, Archive(ListRecord(QStringLiteral("D:\\lists\\day.ply")))}}},
    HostSend{"SaveList", [](auto& s) { s.SaveList(QStringLiteral("day.ply")); },
             {{SYNC_OP_SAVE_LIST, Archive(ListRecord(QStringLiteral("day.ply")))}}},
    HostSend{"SyncPlay", [](auto& s) { s.SyncPlay(3, 0x0a000000); }, {{SYNC_OP_PLAY, Ints({3, 0x0a000000})}}},
    HostSend{"SyncPause", [](auto& s) { s.SyncPause(3, 0x0a000001); }, {{SYNC_OP_PAUSE, Ints({3, 0x0a000001})}}},
    HostSend{"SyncSeek", [](auto& s) { s.SyncSeek(4, 0x00010203); }, {{SYNC_OP_MARK, Ints({4, 0x00010203})}}},
    HostSend{"SyncEmergencySwitch", [](auto& s) { s.SyncEmergencySwitch(); }, {{SYNC_OP_EMERGENCY_SWITCH, Ints({0})}}},
    HostSend{"SetGlobalID", [](auto& s) { s.SetGlobalID(42); }, {{SYNC_OP_SET_GLOBALID, Ints({42})}}},
    HostSend{"SetBaseDate", [](auto& s) { s.SetBaseDate(platform::OleDate(2016, 3, 7, 6, 0, 0)); },
             {{SYNC_OP_BASE_DATE, kDate}}},
    HostSend{"SwitchHottoBackup", [](auto& s) { s.SwitchHottoBackup(); },
             {{CONSULT_MSG_RESET_LIFE, std::string(8, '\0')}}},
    HostSend{"SendCommandPeerExit", [](auto& s) { const int v = 5; s.SendCommand(SYNC_OP_PEER_EXIT, &v, 4); },
             {{SYNC_OP_PEER_EXIT, Ints({5})}}},
    HostSend{"ResetCuefolioResendsTheWholeList", [](auto& s) { s.SetGlobalID(3); DrainOut(); s.ResetCuefolio(); },
             {{SYNC_OP_SET_GLOBALID, Ints({3})},
              {SYNC_OP_CLEAR_LIST, Ints({0})},
              {SYNC_OP_INSERT_ITEM, Archive(WithCrc(Item(0, 100)))},
              {SYNC_OP_INSERT_ITEM, Archive(WithCrc(Item(1, 101)))},
              {SYNC_OP_INSERT_ITEM, Archive(WithCrc(Item(2, 102)))}}}),
    [](const ::testing::TestParamInfo<HostSend>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, HostResultsAndLogLines)
{
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_HOST);
    // The list is empty here, yet the reset still succeeds and writes its log line.
    EXPECT_TRUE(rig.store->ResetCuefolio());
    EXPECT_TRUE(rig.store->SyncPlay(1, 0x10));
    EXPECT_TRUE(rig.store->SetInPlay(2, 0x1f));
    EXPECT_EQ(rig.store->GetInPlay(), 2);
    // Reports success as 0, unlike the calls above, which return true.
    EXPECT_EQ(rig.store->SwitchHottoBackup(), 0);
    const auto logs = rig.host.Logs();
    // Only three entries, because SwitchHottoBackup reports through Infos. The time codes are
    // written in hexadecimal without a prefix, so 0x1f appears as 1f, while the play id is
    // decimal.
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], std::make_pair(QStringLiteral("!!!!!-----ResetCuefolio-----!!!!!"), 10000));
    EXPECT_EQ(logs[1], std::make_pair(QStringLiteral("Peekreel_Play \t playId:1,TimeCode:10"), 10000));
    EXPECT_EQ(logs[2], std::make_pair(QStringLiteral("SetInPlay \t playId:2,TimeCode:1f"), 10000));
    EXPECT_EQ(rig.host.Infos(),
              (std::vector<QString>{QString::fromUtf8("CCuefolioStorageObject::SwitchHottoBackup\t主机强制切为备机")}));
}

// A number of pairs to send and the number expected in each message, in order. The chunks must add
// up to count.
struct ChunkCase {
    int count;
    std::vector<int> chunks;
};
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.count; }

class StoragePlayStatusChunks : public StoreTest, public ::testing::WithParamInterface<ChunkCase> {};

// Each message starts with its own pair count as a four-byte integer, followed by that many
// {index, state} pairs of eight bytes. A full message is thus 4 + 150 * 8 = 1204 bytes, and 301
// pairs give payloads of 1204, 1204 and 12 bytes.
TEST_P(StoragePlayStatusChunks, SendsAtMost150PairsPerMessage)
{
    const ChunkCase& c = GetParam();
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_HOST);
    std::vector<int> pairs;
    for (int i = 0; i < c.count; ++i) {
        pairs.push_back(i);
        pairs.push_back(i % 4);
    }
    EXPECT_TRUE(rig.store->SyncPlayStatus(SYNC_OP_PLAY_STATUS, c.count, pairs.data()));
    const auto out = DrainOut();
    // Has to stop the test on a mismatch, because the loop below uses the message number to index
    // c.chunks.
    ASSERT_EQ(out.size(), c.chunks.size());
    int sent = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const int n = c.chunks[k];
        EXPECT_EQ(out[k].type, SYNC_OP_PLAY_STATUS);
        std::string expected = Ints({n});
        // sent counts pairs, and each pair is two ints, hence the factor 2. For the second message
        // of 301 pairs the comparison starts at int 300.
        expected.append(reinterpret_cast<const char*>(pairs.data() + 2 * sent), static_cast<std::size_t>(8 * n));
        EXPECT_EQ(out[k].payload, expected) << "chunk " << k;
        sent += n;
    }
}

// The counts lie on both sides of each multiple of 150. Zero pairs still produce one message, with
// a count of 0, and an exact multiple such as 300 is not followed by an empty one.
INSTANTIATE_TEST_SUITE_P(Counts, StoragePlayStatusChunks, ::testing::Values(
    ChunkCase{0, {0}}, ChunkCase{1, {1}}, ChunkCase{150, {150}}, ChunkCase{151, {150, 1}},
    ChunkCase{300, {150, 150}}, ChunkCase{301, {150, 150, 1}}));

TEST_F(StoreTest, PlayStatusChangesOnlyThePlayStateOfMatchingItems)
{
    StoreRig rig(0);
    Fill(*rig.store, 3);
    const auto before = rig.store->GetItems();
    // Read as {index, playstate}: (2,0), (1,3), (2,1), (9,0). Item 2 takes state 0 from the first
    // pair, and the later (2,1) is ignored.
    const int pairs[] = {2, 0, 1, 3, 2, 1, 9, 0};  // item 1 unchanged; index 9 matches nothing; first pair of 2 wins
    EXPECT_TRUE(rig.store->SyncPlayStatus(SYNC_OP_PLAY_STATUS, 4, pairs));
    const auto after = rig.store->GetItems();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2].playstate, 0);
    ExpectFingerprintsUpToDate(*rig.store);
    // One changed play state is enough to change the list's fingerprint.
    EXPECT_NE(rig.store->GetListCrc(), playout::ComputeListFingerprint(before));

    EXPECT_TRUE(rig.store->SyncPlayStatus(SYNC_OP_PLAY_STATUS, 5, nullptr));  // no data: taken as no pairs
    // A negative count is likewise taken as no pairs: the call returns true and the list stays as
    // it was.
    EXPECT_TRUE(rig.store->SyncPlayStatus(SYNC_OP_PLAY_STATUS, -3, pairs));
    EXPECT_EQ(rig.store->GetItems(), after);
}

TEST_F(StoreTest, AnItemTooLongForALinkMessageIsRefusedNotCut)
{
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_HOST);
    // 145 bytes of fixed record and two bytes per code unit: 903 units fit in 1952 bytes, 904 do not.
    ItemInfo fits = Item(0, 1);
    // Item fills in a media path, which would count towards the record's size and upset the sum.
    fits.mediapath.clear();
    fits.remark = QString(903, u'r');
    ASSERT_TRUE(rig.store->InsertItem(fits));
    auto out = DrainOut();
    ASSERT_EQ(out.size(), 1u);
    // 145 + 2 * 903 = 1951, one byte below the limit; with 904 units it would be 1953. A record
    // with this fixed part always has an odd size, so the exact limit of 1952 is tried with raw
    // bytes further down.
    EXPECT_EQ(out[0].payload.size(), 1951u);
    ItemInfo loaded;
    EXPECT_TRUE(playout::LoadItemArchive(out[0].payload.data(), out[0].payload.size(), loaded));

    ItemInfo tooLong = Item(1, 2);
    tooLong.mediapath.clear();
    tooLong.remark = QString(904, u'r');
    // The result speaks for the local list only. That nothing was sent shows in the empty queue,
    // and in the false result when SendItem is called directly.
    EXPECT_TRUE(rig.store->InsertItem(tooLong));  // the local list takes it
    EXPECT_EQ(rig.store->GetItemCount(), 2);
    EXPECT_TRUE(DrainOut().empty());              // but no cut record travels
    EXPECT_FALSE(rig.store->SendItem(SYNC_OP_UPDATE_ITEM, tooLong));
    // The temporary string lives until the end of the full expression, so its data stays valid
    // throughout the call.
    EXPECT_FALSE(rig.store->SendCommand(SYNC_OP_PEER_STATE, std::string(1953, 'x').data(), 1953));
    EXPECT_TRUE(rig.store->SendCommand(SYNC_OP_PEER_STATE, std::string(1952, 'x').data(), 1952));
    EXPECT_EQ(DrainOut().size(), 1u);
}

TEST_F(StoreTest, RolesReachTheDealersInOrder)
{
    StoreRig rig(3);
    rig.SetRole(CONSULT_RESULT_HOST);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    // Seven calls are the three made at construction plus one pt and one ts call for each of the
    // two roles. The wait is needed because the dealers may hear of a role only after SetRole has
    // returned.
    ASSERT_TRUE(WaitUntil([&] { return rig.dealers->Calls().size() == 7; }));
    EXPECT_EQ(rig.dealers->Calls(),
              (std::vector<std::string>{"pt:0", "ts:0", "ts-prefix:CH1", "pt:2", "ts:2", "pt:3", "ts:3"}));
}

TEST_F(StoreTest, PlayClockTimeStampsAndLinkAddress)
{
    {
        StoreRig rig(1);
        rig.SetRole(CONSULT_RESULT_HOST);
        EXPECT_EQ(rig.store->GetPlaybackTime().ticks, 123456789);
        int rec[2] = {0, 0};
        rig.store->GetTimeStamp(rec);
        EXPECT_EQ(rec[0], 77);
        EXPECT_EQ(rec[1], 0x0a0b0c0d);
        rig.store->SetTimeStamp(0x0a000018, 1, 1, 5);
        // The dealer's record shows the time code in decimal: 0x0a000018 is 167772160 + 24 =
        // 167772184.
        EXPECT_EQ(rig.dealers->Calls().back(), "ts-set:167772184,1,1,5");
        EXPECT_EQ(rig.store->GetPeerClock(), 0);
        EXPECT_EQ(rig.store->GetIP(), "10.1.2.3");
        EXPECT_EQ(rig.store->GetPort(), "9000");

        rig.SetRole(CONSULT_RESULT_BACKUP);
        // Counted after the role change, since taking over a role adds dealer calls of its own.
        const auto calls = rig.dealers->Calls().size();
        rig.store->SetTimeStamp(1, 1, 1, 1);  // only the master sends time stamps
        EXPECT_EQ(rig.dealers->Calls().size(), calls);
    }
    {
        StoreRig rig(1, /*withDealers=*/false);
        EXPECT_EQ(rig.store->GetPlaybackTime(), rig.clock.NowLocal());
        // Moving the clock by five seconds shows that, without a dealer, the playback time is read
        // from the clock at each call and not kept from the first one.
        rig.clock.AdvanceTicks(5 * platform::kFileTimeTicksPerSecond);
        EXPECT_EQ(rig.store->GetPlaybackTime(), rig.clock.NowLocal());
        // Unlikely start values, so that the checks can tell an untouched buffer from one filled
        // with zeros: without a dealer GetTimeStamp writes nothing, and the caller has to
        // initialise the buffer.
        int rec[2] = {-5, -6};
        rig.store->GetTimeStamp(rec);
        EXPECT_EQ(rec[0], -5);
        EXPECT_EQ(rec[1], -6);
    }
    {
        // With no frame to ask for the link address, the store falls back to the loopback address
        // and port 1.
        StoreRig rig(1, /*withDealers=*/false, /*withFrame=*/false);
        EXPECT_EQ(rig.store->GetIP(), "127.0.0.1");
        EXPECT_EQ(rig.store->GetPort(), "1");
        EXPECT_EQ(rig.store->GetConsultResult(), 0);  // without a host there is no RunMode, so no link side
    }
}
