// The playlist store on the backup machine: notifications to the playlist plug-in, the replay of
// the master's messages, and malformed messages from the link.
#include "StorageTestRig.h"

#include <gtest/gtest.h>

using namespace storage_test;

namespace {

// Rows get positions from 0 and ids from 100, so the tests can tell a row's id from its place. A
// failed ASSERT leaves this function alone; the calling test goes on.
void Fill(CCuefolioStorageObject& store, int count)
{
    for (int i = 0; i < count; ++i) {
        ItemInfo item = Item(i, 100 + i);
        ASSERT_TRUE(store.InsertItem(item));
    }
}

// The size is passed along because the wire form may hold zero bytes, at which a string built from
// the pointer alone would end.
std::string DateBytes(const platform::OleDate& date)
{
    const auto bytes = date.ToWire();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST_F(StoreTest, BackupTellsThePlaylistAfterReleasingItsLock)
{
    // One list is carried through the whole test, so each step depends on the rows the steps
    // before it left. Taking the notices also empties the host's record, which is why each step
    // can expect exactly one.
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    auto& s = *rig.store;

    ItemInfo inserted = Item(0, 7);
    EXPECT_TRUE(s.InsertItem(inserted));
    auto n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].id, BASEFRAME_UPDATE_ITEMINFO);
    EXPECT_EQ(n[0].lParam, 0);
    ASSERT_TRUE(n[0].record);
    EXPECT_EQ(n[0].record->op, SYNC_OP_INSERT_ITEM);
    EXPECT_EQ(n[0].record->item, inserted);
    EXPECT_EQ(n[0].itemCountDuringCall, 1);  // the receiver could read the store: no lock was held

    ItemInfo second = Item(1, 8);
    s.InsertItem(second);
    // The notice of this second insert is thrown away, so that the update below is the single one
    // counted.
    rig.host.TakeNotices();

    EXPECT_TRUE(s.UpdateItem(Item(1, 9)));
    n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].record->op, SYNC_OP_UPDATE_ITEM);
    EXPECT_EQ(n[0].record->item.soleid, 9);

    EXPECT_TRUE(s.MoveItemUp(1));
    n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].record->op, SYNC_OP_MOVE_UP);
    // The record names the position the caller gave, which is where the row stood before the move,
    // and not its new place 0.
    EXPECT_EQ(n[0].record->item.index, 1);

    EXPECT_TRUE(s.MoveItemDown(0));  // changes the list, tells nothing
    EXPECT_TRUE(rig.host.TakeNotices().empty());

    // A new list carries only the path; the op code stays the last one set (the move down).
    EXPECT_TRUE(s.NewList(QStringLiteral("night.ply")));
    n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].id, BASEFRAME_NEW_LIST);
    EXPECT_EQ(n[0].record->op, SYNC_OP_MOVE_DOWN);
    EXPECT_EQ(n[0].record->item.mediapath, QStringLiteral("night.ply"));
    EXPECT_TRUE(s.SaveList(QStringLiteral("saved.ply")));
    n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].id, BASEFRAME_SAVE_LIST);
    EXPECT_EQ(n[0].record->item.mediapath, QStringLiteral("saved.ply"));

    // Both rows are still there: NewList called directly on the backup raised its notice and left
    // the list alone. The delete therefore leaves one row, which the count below confirms.
    // Replaying the master's new list message does empty the list.
    EXPECT_TRUE(s.DeleteItem(0));
    n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].record->op, SYNC_OP_DELETE_ITEM);
    EXPECT_EQ(n[0].record->item.index, 0);
    EXPECT_EQ(n[0].itemCountDuringCall, 1);

    EXPECT_TRUE(DrainOut().empty()) << "the backup mirrors nothing back";
}

// One call on the store and the single notice it must raise. A case with a mark is checked by play
// id and time code, a case without one by wParam.
struct BackupPlayCase {
    const char* name;
    std::function<bool(CCuefolioStorageObject&)> action;
    short id;
    long wParam;  // checked when there is no payload
    std::optional<SyncPlayMark> mark;
};
// GoogleTest finds this function by the argument's type and prints the name for a failing case,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const BackupPlayCase& c, std::ostream* os) { *os << c.name; }

class StorageBackupPlay : public StoreTest, public ::testing::WithParamInterface<BackupPlayCase> {};

TEST_P(StorageBackupPlay, RaisesTheMessageWithItsPayload)
{
    const auto& c = GetParam();
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    EXPECT_TRUE(c.action(*rig.store));
    const auto n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].id, c.id);
    EXPECT_EQ(n[0].lParam, 0);
    // The ASSERT comes before the mark is read, since a notice without one would have nothing to
    // compare. wParam is not looked at in this branch.
    if (c.mark) {
        ASSERT_TRUE(n[0].mark);
        EXPECT_EQ(n[0].mark->playId, c.mark->playId);
        EXPECT_EQ(n[0].mark->timeCode, c.mark->timeCode);
    } else {
        EXPECT_EQ(n[0].wParam, c.wParam);
    }
    EXPECT_TRUE(DrainOut().empty());
}

// The peer cases hand over the address of an int and its size, 4, and expect that value in wParam;
// the -1 of PeerExit shows that the sign survives. The names become part of the test names, so
// they must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Marks, StorageBackupPlay, ::testing::Values(
    BackupPlayCase{"SetInPlay", [](auto& s) { return s.SetInPlay(5, 0x0a000102); }, BASEFRAME_UPDATE_ONAIR_ITEM, 0,
                   SyncPlayMark{5, 0x0a000102}},
    BackupPlayCase{"SetWaitPlay", [](auto& s) { return s.SetWaitPlay(4); }, BASEFRAME_UPDATE_WAITING_ITEM, 4, {}},
    BackupPlayCase{"SyncPlay", [](auto& s) { return s.SyncPlay(3, 0x10); }, BASEFRAME_PLAY, 0, SyncPlayMark{3, 0x10}},
    BackupPlayCase{"SyncPause", [](auto& s) { return s.SyncPause(3, 0x11); }, BASEFRAME_PAUSE, 0, SyncPlayMark{3, 0x11}},
    BackupPlayCase{"SyncSeek", [](auto& s) { return s.SyncSeek(3, 0x12); }, BASEFRAME_MARK, 0, SyncPlayMark{3, 0x12}},
    BackupPlayCase{"SyncEmergencySwitch", [](auto& s) { return s.SyncEmergencySwitch(); }, BASEFRAME_EMERGENCY_SWITCH,
                   0, {}},
    BackupPlayCase{"PeerState", [](auto& s) { const int v = 3; return s.NotifyPeerMessage(21, &v, 4); },
                   BASEFRAME_PEER_STATE, 3, {}},
    BackupPlayCase{"PeerNotify", [](auto& s) { const int v = 8; return s.NotifyPeerMessage(22, &v, 4); },
                   BASEFRAME_PEER_NOTIFY, 8, {}},
    BackupPlayCase{"PeerExit", [](auto& s) { const int v = -1; return s.NotifyPeerMessage(23, &v, 4); },
                   BASEFRAME_PEER_EXIT, -1, {}},
    BackupPlayCase{"PeerShutdown", [](auto& s) { const int v = 1; return s.NotifyPeerMessage(24, &v, 4); },
                   BASEFRAME_PEER_AUTO_SHUTDOWN, 1, {}}),
    [](const ::testing::TestParamInfo<BackupPlayCase>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, BackupPlayStatusAndBaseDate)
{
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    Fill(*rig.store, 2);
    rig.host.TakeNotices();

    // The numbers are pairs of position and state: row 0 gets state 2 and row 1 gets state 0. The
    // count passed below is the number of pairs, 2, and not the four ints.
    const int pairs[] = {0, 2, 1, 0};
    EXPECT_TRUE(rig.store->SyncPlayStatus(SYNC_OP_PLAY_STATUS, 2, pairs));
    auto n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].id, BASEFRAME_UPDATE_PLAY_STATUS);
    EXPECT_EQ(n[0].op, SYNC_OP_PLAY_STATUS);
    EXPECT_EQ(n[0].count, 2);
    EXPECT_EQ(n[0].pairs, (std::vector<int>{0, 2, 1, 0}));
    EXPECT_EQ(n[0].itemCountDuringCall, 2);
    EXPECT_EQ(rig.store->GetItem(0).playstate, 2);
    EXPECT_EQ(rig.store->GetItem(1).playstate, 0);

    const platform::OleDate date(2016, 3, 9);
    // The date must arrive twice, in the notice for the playlist and in the store itself; neither
    // check covers the other.
    EXPECT_TRUE(rig.store->SetBaseDate(date));
    n = rig.host.TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].id, BASEFRAME_BACKUP_DATE);
    ASSERT_TRUE(n[0].date);
    EXPECT_EQ(*n[0].date, date);
    EXPECT_EQ(rig.store->GetBaseDate(), date);
    EXPECT_TRUE(DrainOut().empty());
}

TEST_F(StoreTest, BackupRefusesEverySendButItsOwnPeerNotices)
{
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    const int v = 3;
    EXPECT_TRUE(rig.store->SendCommand(SYNC_OP_PEER_STATE, &v, 4));
    EXPECT_TRUE(rig.store->SendCommand(SYNC_OP_PEER_NOTIFY, &v, 4));
    // Exit and shutdown are refused as sends although they lie next to the two accepted types. A
    // backup can still receive them, as the NotifyPeerMessage cases above show.
    EXPECT_FALSE(rig.store->SendCommand(SYNC_OP_PEER_EXIT, &v, 4));
    EXPECT_FALSE(rig.store->SendCommand(SYNC_OP_PEER_SHUTDOWN, &v, 4));
    EXPECT_FALSE(rig.store->SendPair(SYNC_OP_SET_INPLAY, 1, 2));
    EXPECT_FALSE(rig.store->SendItem(SYNC_OP_NEW_LIST, Item(0, 1)));
    EXPECT_FALSE(rig.store->SendValue(SYNC_OP_SET_WAITPLAY, 1));
    EXPECT_FALSE(rig.store->ResetCuefolio());
    EXPECT_EQ(rig.store->SwitchHottoBackup(), 0);
    // The queue must hold just the two accepted notices, in the order sent. This also proves that
    // the refused calls left nothing behind, which their return values alone would not.
    EXPECT_EQ(DrainOut(), (std::vector<OutMsg>{{SYNC_OP_PEER_STATE, Ints({3})}, {SYNC_OP_PEER_NOTIFY, Ints({3})}}));
}

TEST_F(StoreTest, PeerNoticesOfOtherTypesOrWithoutAValueRaiseNothing)
{
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    const int v = 1;
    // The types that raise a notice are 21 to 24, so 25 and 20 test both sides of that range. The
    // next two have a valid type but three bytes in place of four, or no value at all. The call
    // returns true in all four cases, so its result does not tell whether a notice was raised.
    EXPECT_TRUE(rig.store->NotifyPeerMessage(25, &v, 4));
    EXPECT_TRUE(rig.store->NotifyPeerMessage(20, &v, 4));
    EXPECT_TRUE(rig.store->NotifyPeerMessage(21, &v, 3));
    EXPECT_TRUE(rig.store->NotifyPeerMessage(23, nullptr, 4));
    EXPECT_TRUE(rig.host.TakeNotices().empty());
}

// Every edit of the master, replayed on the backup, leaves both with the same list.
TEST_F(StoreTest, MasterEditsReplayedOnTheBackupGiveTheSameList)
{
    // Both stores live in one process and share the outgoing queue. That works because the backup
    // sends none of its edits: if it did, replayAll would feed it its own messages.
    StoreRig master(1), backup(1);
    master.SetRole(CONSULT_RESULT_HOST);
    backup.SetRole(CONSULT_RESULT_BACKUP);
    const auto replayAll = [&] {
        CNorvaleMsg msg;
        while (playout::DataOutQueue().pop_front(msg))
            backup.store->ReplayMessage(msg);
    };

    auto& m = *master.store;
    for (int i = 0; i < 5; ++i) {
        ItemInfo item = Item(i, 100 + i);
        item.remark = QString::fromUtf8("备注 %1").arg(i);
        m.InsertItem(item);
    }
    ItemInfo front = Item(0, 50);
    m.InsertItem(front);
    // Traced by id, the list is 50, 100, 101, 102, 103, 104 before this line. The delete takes out
    // 102, the move up swaps 101 with 100, and the move down swaps 50 with 101. After the update
    // of position 4 it reads 101, 50, 100, 103, 77.
    m.DeleteItem(3);
    m.MoveItemUp(2);
    m.MoveItemDown(0);
    m.UpdateItem(Item(4, 77, QStringLiteral("MediaMain\\swap.mxf")));
    // Three pairs: row 0 to state 2, row 1 to state 0 and row 4 to state 1. The rows in between
    // keep their state, so a replay that ignored the positions would show.
    const int pairs[] = {0, 2, 1, 0, 4, 1};
    m.SyncPlayStatus(SYNC_OP_PLAY_STATUS, 3, pairs);
    m.SetGlobalID(6);
    m.SetBaseDate(platform::OleDate(2016, 3, 10));
    replayAll();

    EXPECT_EQ(backup.store->GetItems(), m.GetItems());
    EXPECT_EQ(backup.store->GetListCrc(), m.GetListCrc());
    EXPECT_EQ(backup.store->GetGlobalID(), 6);
    EXPECT_EQ(backup.store->GetBaseDate(), platform::OleDate(2016, 3, 10));

    // A full resend after the backup missed things rebuilds the same list from scratch.
    backup.store->ClearItems();
    // With this row the backup's list is wrong and not merely empty. The resend has to clear the
    // list before the master's items come, or id 999 would remain and the lists would differ.
    ItemInfo stray = Item(0, 999);
    backup.store->InsertItem(stray);
    m.ResetCuefolio();
    replayAll();
    EXPECT_EQ(backup.store->GetItems(), m.GetItems());
    EXPECT_EQ(backup.store->GetListCrc(), m.GetListCrc());

    // A new list on the master empties the backup's list.
    m.NewList(QStringLiteral("next.ply"));
    replayAll();
    EXPECT_EQ(backup.store->GetItemCount(), 0);
    EXPECT_EQ(backup.store->GetListCrc(), 0u);
}

// One message from the master, the ids of the notices it must raise, and an optional check of the
// store and of those notices. An empty list of ids means that the message must raise nothing.
struct ReplayCase {
    const char* name;
    CNorvaleMsg msg;
    std::vector<short> notices;  // ids raised, in order
    std::function<void(StoreRig&, const std::vector<Notice>&)> check;
};
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class StorageReplay : public StoreTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(StorageReplay, EachMessageTypeOnTheBackup)
{
    const auto& c = GetParam();
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    // Each case starts from ids 100, 101 and 102 at positions 0 to 2; the lists expected in the
    // table build on that.
    Fill(*rig.store, 3);
    rig.host.TakeNotices();
    rig.store->ReplayMessage(c.msg);
    const auto n = rig.host.TakeNotices();
    std::vector<short> ids;
    for (const auto& x : n)
        ids.push_back(x.id);
    EXPECT_EQ(ids, c.notices);
    // Cases with nullptr are judged by their notices alone, and calling an empty std::function
    // would throw.
    if (c.check)
        c.check(rig, n);
    // A replayed message must not go out again, or it would travel back to the machine it came
    // from.
    EXPECT_TRUE(DrainOut().empty());
}

namespace {
// The stored index is paired with the id, so the expected lists prove the order of the rows and
// also that the rows behind a change were renumbered.
std::vector<std::pair<int, int>> IdsOf(CCuefolioStorageObject& s)
{
    std::vector<std::pair<int, int>> ids;
    for (const auto& i : s.GetItems())
        ids.emplace_back(i.index, i.soleid);
    return ids;
}
using IdList = std::vector<std::pair<int, int>>;
}  // namespace

// The message types are written as numbers, so a renumbered type shows up here and not only
// between two machines. Types 2, 25 and 99 stand for messages the replay must pass over without a
// notice.
INSTANTIATE_TEST_SUITE_P(Types, StorageReplay, ::testing::Values(
    // The playlist is told too: the master's items follow, and rows it kept would be doubled.
    ReplayCase{"ClearListClearsAndTells", Msg(3, Ints({0})), {BASEFRAME_UPDATE_ITEMINFO},
               [](auto& r, auto& n) {
                   EXPECT_EQ(r.store->GetItemCount(), 0);
                   EXPECT_EQ(n[0].record->op, SYNC_OP_CLEAR_LIST);
                   // The row count is taken while the notice is being delivered, so 0 proves that
                   // the list was emptied before the playlist was told.
                   EXPECT_EQ(n[0].itemCountDuringCall, 0);
               }},
    ReplayCase{"SetInPlay", Msg(4, Ints({2, 0x0a000000})), {BASEFRAME_UPDATE_ONAIR_ITEM},
               [](auto& r, auto& n) {
                   EXPECT_EQ(r.store->GetInPlay(), 2);
                   EXPECT_EQ(n[0].mark->timeCode, 0x0a000000);
               }},
    ReplayCase{"SetInPlayShortReadsDefaults", Msg(4, Ints({2})), {BASEFRAME_UPDATE_ONAIR_ITEM},
               [](auto& r, auto& n) {
                   // The id 2 did arrive, yet it is not used: with the time code missing, both
                   // values fall back, to -1 and 0. This type still raises its notice, unlike the
                   // short messages in the malformed table below, which are dropped.
                   EXPECT_EQ(r.store->GetInPlay(), -1);
                   EXPECT_EQ(n[0].mark->playId, -1);
                   EXPECT_EQ(n[0].mark->timeCode, 0);
               }},
    ReplayCase{"SetWaitPlay", Msg(5, Ints({1})), {BASEFRAME_UPDATE_WAITING_ITEM},
               [](auto& r, auto& n) {
                   EXPECT_EQ(r.store->GetWaitPlay(), 1);
                   EXPECT_EQ(n[0].wParam, 1);
               }},
    ReplayCase{"InsertItem", Msg(6, Archive(Item(1, 9))), {BASEFRAME_UPDATE_ITEMINFO},
               [](auto& r, auto& n) {
                   // Inserting at position 1 pushes 101 and 102 one place back, and their index
                   // values follow.
                   EXPECT_EQ(IdsOf(*r.store), (IdList{{0, 100}, {1, 9}, {2, 101}, {3, 102}}));
                   EXPECT_EQ(n[0].record->op, 6);
                   EXPECT_EQ(n[0].record->item.soleid, 9);
               }},
    ReplayCase{"DeleteItem", Msg(7, Ints({0})), {BASEFRAME_UPDATE_ITEMINFO},
               [](auto& r, auto& n) {
                   // With row 0 gone, 101 and 102 move up and are numbered from 0 again.
                   EXPECT_EQ(IdsOf(*r.store), (IdList{{0, 101}, {1, 102}}));
                   EXPECT_EQ(n[0].record->op, 7);
               }},
    ReplayCase{"UpdateItem", Msg(8, Archive(Item(2, 5))), {BASEFRAME_UPDATE_ITEMINFO},
               [](auto& r, auto&) { EXPECT_EQ(IdsOf(*r.store), (IdList{{0, 100}, {1, 101}, {2, 5}})); }},
    ReplayCase{"MoveUp", Msg(9, Ints({1})), {BASEFRAME_UPDATE_ITEMINFO},
               [](auto& r, auto&) { EXPECT_EQ(IdsOf(*r.store), (IdList{{0, 101}, {1, 100}, {2, 102}})); }},
    ReplayCase{"MoveDownRaisesNothing", Msg(10, Ints({1})), {},
               [](auto& r, auto&) { EXPECT_EQ(IdsOf(*r.store), (IdList{{0, 100}, {1, 102}, {2, 101}})); }},
    ReplayCase{"PlaybackTimeGoesToItsDealer", Msg(11, "twelve bytes"), {},
               [](auto& r, auto&) { EXPECT_EQ(r.dealers->payloads, (std::vector<std::string>{"pt:twelve bytes"})); }},
    ReplayCase{"TimeStampGoesToItsDealer", Msg(12, "sixteen bytes..."), {},
               [](auto& r, auto&) { EXPECT_EQ(r.dealers->payloads, (std::vector<std::string>{"ts:sixteen bytes..."})); }},
    ReplayCase{"NewListClearsAndTells", Msg(13, Archive([] { ItemInfo i; i.mediapath = "a.ply"; return i; }())),
               {BASEFRAME_NEW_LIST},
               [](auto& r, auto& n) {
                   EXPECT_EQ(r.store->GetItemCount(), 0);
                   EXPECT_EQ(n[0].record->item.mediapath, QStringLiteral("a.ply"));
                   EXPECT_EQ(n[0].itemCountDuringCall, 0);
               }},
    ReplayCase{"SaveList", Msg(14, Archive([] { ItemInfo i; i.mediapath = "b.ply"; return i; }())),
               {BASEFRAME_SAVE_LIST},
               [](auto& r, auto& n) {
                   // Saving must leave the three rows in place; the message differs from a new
                   // list in just this effect on the store.
                   EXPECT_EQ(r.store->GetItemCount(), 3);
                   EXPECT_EQ(n[0].record->item.mediapath, QStringLiteral("b.ply"));
               }},
    ReplayCase{"Play", Msg(15, Ints({1, 2})), {BASEFRAME_PLAY}, nullptr},
    ReplayCase{"Pause", Msg(16, Ints({1, 2})), {BASEFRAME_PAUSE}, nullptr},
    ReplayCase{"EmergencySwitch", Msg(17, Ints({0})), {BASEFRAME_EMERGENCY_SWITCH}, nullptr},
    ReplayCase{"Mark", Msg(18, Ints({1, 2})), {BASEFRAME_MARK},
               [](auto&, auto& n) { EXPECT_EQ(n[0].mark->timeCode, 2); }},
    ReplayCase{"SetGlobalId", Msg(19, Ints({44})), {}, [](auto& r, auto&) { EXPECT_EQ(r.store->GetGlobalID(), 44); }},
    ReplayCase{"PlayStatus", Msg(20, Ints({2, 0, 0, 2, 1})), {BASEFRAME_UPDATE_PLAY_STATUS},
               [](auto& r, auto& n) {
                   // The payload is the count 2 followed by the pairs (0, 0) and (2, 1). Row 1 is
                   // not named in it.
                   EXPECT_EQ(r.store->GetItem(0).playstate, 0);
                   EXPECT_EQ(r.store->GetItem(2).playstate, 1);
                   EXPECT_EQ(n[0].count, 2);
               }},
    ReplayCase{"PlayStatusOfNone", Msg(20, Ints({0})), {BASEFRAME_UPDATE_PLAY_STATUS}, nullptr},
    ReplayCase{"PeerState", Msg(21, Ints({3})), {BASEFRAME_PEER_STATE},
               [](auto&, auto& n) { EXPECT_EQ(n[0].wParam, 3); }},
    ReplayCase{"PeerNotify", Msg(22, Ints({4})), {BASEFRAME_PEER_NOTIFY}, nullptr},
    ReplayCase{"PeerExit", Msg(23, Ints({0})), {BASEFRAME_PEER_EXIT}, nullptr},
    ReplayCase{"PeerShutdown", Msg(24, Ints({0})), {BASEFRAME_PEER_AUTO_SHUTDOWN}, nullptr},
    ReplayCase{"BaseDate", Msg(30, DateBytes(platform::OleDate(2016, 3, 11))), {BASEFRAME_BACKUP_DATE},
               [](auto& r, auto& n) {
                   EXPECT_EQ(r.store->GetBaseDate(), platform::OleDate(2016, 3, 11));
                   EXPECT_EQ(*n[0].date, platform::OleDate(2016, 3, 11));
               }},
    ReplayCase{"UnroutedTypeTwoIgnored", Msg(2, Ints({1})), {}, nullptr},
    ReplayCase{"ConsultTypeIgnored", Msg(25, Ints({1})), {}, nullptr},
    ReplayCase{"UnknownTypeIgnored", Msg(99, Ints({1})), {}, nullptr}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

// Short, forged and garbage messages from the link: each is dropped whole, nothing changes, and
// nothing is read past the payload.
struct BadMessage {
    const char* name;
    CNorvaleMsg msg;
};
void PrintTo(const BadMessage& c, std::ostream* os) { *os << c.name; }

class StorageMalformed : public StoreTest, public ::testing::WithParamInterface<BadMessage> {};

TEST_P(StorageMalformed, IsDroppedAndChangesNothing)
{
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    Fill(*rig.store, 3);
    rig.store->SetWaitPlay(1);
    // The short message of type 19 carries a 5 in its three bytes, so a value read from an
    // incomplete payload would differ from this 3.
    rig.store->SetGlobalID(3);
    // Filling the list raised notices of its own; they have to go, because the test ends by
    // expecting none.
    rig.host.TakeNotices();
    // These are copies taken before the message, so a change to the store cannot reach them.
    const auto items = rig.store->GetItems();
    const auto crc = rig.store->GetListCrc();
    const auto date = rig.store->GetBaseDate();

    rig.store->ReplayMessage(GetParam().msg);

    EXPECT_EQ(rig.store->GetItems(), items);
    EXPECT_EQ(rig.store->GetListCrc(), crc);
    EXPECT_EQ(rig.store->GetWaitPlay(), 1);
    EXPECT_EQ(rig.store->GetGlobalID(), 3);
    EXPECT_EQ(rig.store->GetBaseDate(), date);
    EXPECT_TRUE(rig.host.TakeNotices().empty());
}

namespace {
CNorvaleMsg WithLength(CNorvaleMsg msg, int length)
{
    // The payload itself stays as it was, so the length field is the one thing wrong with the
    // message.
    msg.m_nLength = length;  // a length field that disagrees with the payload
    return msg;
}
// The bytes follow a fixed formula, i * 37 + 11 cut to eight bits: 11, 48, 85 and so on. Each run
// gets the same garbage, and a failure can be repeated.
std::string Garbage(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 37 + 11);
    return s;
}
}  // namespace

// Several cases are wrong in one respect only. The count of 3 comes with two pairs; the count of
// 151 comes with all its 151 * 8 bytes, so the limit alone can refuse it; and the message of
// length -4 would otherwise be a valid delete of row 0. The count 0x7fffffff times 8 bytes does
// not fit 32 bits, so a size check done in an int would overflow.
INSTANTIATE_TEST_SUITE_P(Messages, StorageMalformed, ::testing::Values(
    BadMessage{"WaitPlayTooShort", Msg(5, std::string("\x01\x00\x00", 3))},
    BadMessage{"DeleteEmpty", Msg(7, "")},
    BadMessage{"MoveUpTooShort", Msg(9, std::string("\x01\x00", 2))},
    BadMessage{"MoveDownTooShort", Msg(10, "\x01")},
    BadMessage{"GlobalIdTooShort", Msg(19, std::string("\x05\x00\x00", 3))},
    BadMessage{"PlayStatusWithoutCount", Msg(20, std::string("\x01\x00", 2))},
    BadMessage{"PlayStatusCountPastThePayload", Msg(20, Ints({3, 0, 1, 1, 1}))},
    BadMessage{"PlayStatusCountAbove150", Msg(20, Ints({151}) + std::string(151 * 8, '\0'))},
    BadMessage{"PlayStatusNegativeCount", Msg(20, Ints({-1, 0, 0}))},
    BadMessage{"PlayStatusHugeCount", Msg(20, Ints({0x7fffffff}))},
    BadMessage{"InsertGarbage", Msg(6, Garbage(300))},
    BadMessage{"InsertTruncatedArchive", Msg(6, Archive(Item(0, 1)).substr(0, 120))},
    BadMessage{"InsertEmpty", Msg(6, "")},
    BadMessage{"UpdateGarbage", Msg(8, Garbage(40))},
    BadMessage{"NewListGarbageKeepsTheList", Msg(13, Garbage(150))},
    BadMessage{"SaveListGarbage", Msg(14, Garbage(150))},
    BadMessage{"BaseDateTooShort", Msg(30, std::string(11, '\0'))},
    BadMessage{"PeerStateEmpty", Msg(21, "")},
    BadMessage{"NegativeLength", WithLength(Msg(7, Ints({0})), -4)},
    BadMessage{"LengthBeyondTheBuffer", WithLength(Msg(6, Garbage(60)), 100000)}),
    [](const ::testing::TestParamInfo<BadMessage>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, DataWorkerReplaysQueuedMessagesAndSurvivesGarbage)
{
    StoreRig rig(1);
    rig.SetRole(CONSULT_RESULT_BACKUP);
    // Here the messages go through the incoming queue, and the store takes them from it by itself.
    // ReplayMessage is not called by the test, so the results have to be waited for.
    auto& in = playout::DataInQueue();
    const auto post = [&](const CNorvaleMsg& m) {
        // The ASSERT leaves just this lambda, so a failed post is reported but does not stop the
        // test.
        ASSERT_TRUE(playout::PostMsg(in, m.m_nType, m.m_data.data(), m.m_nLength));
    };
    // Three bad messages stand before two good ones. If one of them stopped the replay, the
    // inserts behind it would never arrive and the wait below would fail.
    post(Msg(6, Garbage(500)));
    post(Msg(20, Ints({100})));
    post(Msg(13, Garbage(64)));
    post(Msg(6, Archive(Item(0, 1))));
    post(Msg(6, Archive(Item(1, 2))));
    ASSERT_TRUE(WaitUntil([&] { return rig.store->GetItemCount() == 2; }));
    EXPECT_EQ(rig.store->GetItem(1).soleid, 2);
    // The two inserts were posted last, so once both are on the list nothing can be left in the
    // queue.
    EXPECT_TRUE(in.empty());

    // Still running after the garbage.
    post(Msg(7, Ints({0})));
    ASSERT_TRUE(WaitUntil([&] { return rig.store->GetItemCount() == 1; }));
}

TEST_F(StoreTest, AReceiverThatEditsTheStoreDuringANotificationDoesNotDeadlock)
{
    // The playlist plug-in answers some backup notifications by saving its list, which reads the
    // store again on the same thread.
    struct EditingHost final : public IStorageHost {
        // The store needs the host to be built, so the pointer back can be set only afterwards.
        // Until then it is null and SendMsg does not touch the store.
        CCuefolioStorageObject* store = nullptr;
        int seen = 0;
        short SendMsg(const QString&, short id, long, long) override
        {
            // The id is tested because the SyncPlayStatus call below raises a notice too, which
            // comes back into this method. That notice has another id, so the nesting ends there.
            if (id == BASEFRAME_UPDATE_ITEMINFO && store != nullptr) {
                ++seen;
                const auto items = store->GetItems();
                // With a count of 0 no row changes and no pairs are read. A store that called
                // SendMsg while holding a non-recursive lock would hang at this point, not report
                // a failed check.
                store->SyncPlayStatus(SYNC_OP_PLAY_STATUS, 0, nullptr);  // takes the list lock
                EXPECT_FALSE(items.empty());
            }
            return 1;
        }
        bool WriteLog(const QString&, int) override { return true; }
        int LogWriteInfoW(unsigned long, const QString&, const QString&) override { return 0; }
        int GetRunMode() const override { return 1; }
        QString GetChannelName() const override { return {}; }
        std::string GetIP() override { return {}; }
        std::string GetPort() override { return {}; }
        QString LoadStringW(unsigned int) const override { return {}; }
    } host;
    // The order of these declarations matters: locals are destroyed in reverse, so the store goes
    // first, while the link state, the event and the host it was given still exist.
    platform::Event event;
    LinkState consult;
    consult.event = &event;
    CCuefolioStorageObject store(&host, &consult);
    host.store = &store;
    consult.Publish(CONSULT_RESULT_BACKUP);
    // Publishing the role does not mean that the store has taken it over yet. The replay below is
    // meant for a backup, so the test waits until the store reports that role.
    ASSERT_TRUE(WaitUntil([&] { return store.GetConsultResult() == CONSULT_RESULT_BACKUP; }));
    store.ReplayMessage(Msg(6, Archive(Item(0, 1))));
    store.ReplayMessage(Msg(6, Archive(Item(1, 2))));
    store.ReplayMessage(Msg(9, Ints({1})));
    // Two inserts and one move up raise one item notice each. Getting here at all shows that every
    // nested call came back.
    EXPECT_EQ(host.seen, 3);
    // The host is detached before the store is destroyed, so a late notice could not call into a
    // store that is going away.
    host.store = nullptr;
}
