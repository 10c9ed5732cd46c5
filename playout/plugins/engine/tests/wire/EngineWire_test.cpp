// The edit controller, the settings watcher and the playlist link on the real engine: whatever the
// operator or the station does, the controller's rows (what the grid shows) stay the engine's list
// (what goes on air), and a station's list changes the date, name and ids only when it is taken.
#include "Cuefolio/wire/EngineWire.h"

#include "CuefolioTesting/EngineFixture.h"
#include "Cuefolio/edit/CFaceObj.h"
#include "edit/EditFakes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

using engine_test::EngineParts;
using engine_test::MakeItem;
using namespace std::chrono_literals;

namespace {

// A real engine joined to a real controller through the bridge; the grid, host and file probe are
// fakes. Member order matters: bridge takes the engine out of parts, and face takes bridge, host
// and probe, so each must be declared after what it refers to.
struct WiredRig {
    WiredRig() : bridge(*parts.engine), face(bridge, host, probe)
    {
        host.programFolder = parts.folder;
        for (const char* name : {"a.mxf", "b.mxf", "c.mxf", "d.mxf"})
            probe.files[QString::fromLatin1(name)] = edit_test::FakeProbe::Info(1920, 1080);
        face.Init(&grid);
        // gtest's fatal assertions cannot be used in a constructor, so the results of both waits
        // are not checked here. The tests wait again after their own edits.
        edit_test::WaitIdle(face);
        parts.pacer.WaitIdle();
    }
    ~WiredRig()
    {
        // These stops run in the destructor body, while every member still exists. Left to member
        // destruction, face would go first and the engine's workers could still call into it.
        face.StopCommandThread();
        face.StopSyncThread();
        parts.engine->LogicUnload();  // its workers call the controller: they stop while it exists
    }
    EngineParts parts;
    playout::EditEngineBridge bridge;
    edit_test::RecordingGrid grid;
    edit_test::FakeHost host;
    edit_test::FakeProbe probe;
    CFaceObj face;  // last: destroyed first
};

// The rows as the controller and the engine hold them, compared field by field that the grid shows
// or that addresses the item later (soleid for undo, index for every row message).
void ExpectSameList(WiredRig& rig, const char* after)
{
    std::vector<ItemInfo> engine;
    rig.parts.engine->GetListData(engine);
    // The two lists are read one after the other, not as one snapshot. A change still in flight
    // could show in just one of them, which is why the edit and list tests wait for idle before
    // they call this.
    const std::vector<ItemInfo> rows = rig.face.GetRows();
    // Guards the indexing below. A fatal failure leaves this helper only, so the calling test
    // carries on.
    ASSERT_EQ(rows.size(), engine.size()) << after;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << after << ", row " << i);
        EXPECT_EQ(rows[i].soleid, engine[i].soleid);
        EXPECT_EQ(rows[i].index, engine[i].index);
        EXPECT_EQ(rows[i].mediapath, engine[i].mediapath);
        EXPECT_EQ(rows[i].playmode, engine[i].playmode);
        EXPECT_EQ(rows[i].remark, engine[i].remark);
        EXPECT_EQ(rows[i].playtime, engine[i].playtime);
    }
}

// Keeps list order, so comparing the result checks the sequence as well as which clips are there.
QStringList Paths(const std::vector<ItemInfo>& items)
{
    QStringList out;
    for (const ItemInfo& item : items)
        out << item.mediapath;
    return out;
}

// One edit and the list it must leave. The steps run on one rig, so an expected list builds on the
// steps before it and the order of the table matters.
struct EditStep {
    const char* name;
    std::function<int(CFaceObj&)> edit;
    QStringList expected;  // the list's paths afterwards
};

TEST(EngineWire, EditsThroughTheControllerLeaveItsRowsEqualToTheEngine)
{
    WiredRig rig;
    // The undo step must directly follow the delete, since it expects exactly that delete to be
    // taken back.
    const EditStep steps[] = {
        {"add three", [](CFaceObj& f) { return f.AddMediaFile({"a.mxf", "b.mxf", "c.mxf"}); }, {"a.mxf", "b.mxf", "c.mxf"}},
        {"move row 2 up",
         [](CFaceObj& f) {
             f.ClearSelectRows();
             // Rows count from 0, so row 2 of a, b, c is c.mxf, and moving it up one place gives
             // a, c, b. The selection is cleared first so that the current row is the one meant.
             f.m_nCurRow = 2;
             return f.MoveRowUp();
         },
         {"a.mxf", "c.mxf", "b.mxf"}},
        {"remark on row 1", [](CFaceObj& f) { return f.SetRowRemark(1, QStringLiteral("news")); },
         {"a.mxf", "c.mxf", "b.mxf"}},
        {"add one more", [](CFaceObj& f) { return f.AddMediaFile({"d.mxf"}); }, {"a.mxf", "c.mxf", "b.mxf", "d.mxf"}},
        {"delete row 0",
         [](CFaceObj& f) {
             f.ClearSelectRows();
             // Row 0 is a.mxf at this point; removing it from a, c, b, d leaves c, b, d.
             f.m_nCurRow = 0;
             return f.DeleteSelectRows();
         },
         {"c.mxf", "b.mxf", "d.mxf"}},
        {"undo the delete", [](CFaceObj& f) { return f.QueueUndo(); }, {"a.mxf", "c.mxf", "b.mxf", "d.mxf"}},
    };
    for (const EditStep& step : steps) {
        ASSERT_EQ(step.edit(rig.face), 1) << step.name;
        // A return of 1 does not mean the edit has finished. The lists are compared after the
        // controller has gone idle.
        ASSERT_TRUE(edit_test::WaitIdle(rig.face)) << step.name;
        ExpectSameList(rig, step.name);
        std::vector<ItemInfo> engine;
        rig.parts.engine->GetListData(engine);
        // Equality of the two sides is not enough, because both could hold the same wrong list;
        // this pins the engine's list to the expected one.
        EXPECT_EQ(Paths(engine), step.expected) << step.name;
    }
    std::vector<ItemInfo> engine;
    rig.parts.engine->GetListData(engine);
    ASSERT_EQ(engine.size(), 4u);
    // The remark was put on c.mxf in row 1. Deleting row 0 moved that item to row 0, and the undo
    // moved it back to row 1.
    EXPECT_EQ(engine[1].remark, QStringLiteral("news")) << "the remark stayed with its item through delete and undo";
}

TEST(EngineWire, WatcherLoopRefreshReachesTheController)
{
    WiredRig rig;
    ASSERT_EQ(rig.face.AddMediaFile({"a.mxf", "b.mxf"}), 1);
    ASSERT_TRUE(edit_test::WaitIdle(rig.face));
    // Drops what the adds recorded, so that the check below sees just what the refresh causes.
    rig.grid.Take();
    // No wait follows, so the refresh has to reach the grid before this call returns.
    rig.bridge.SetLoopAndRefresh(true);
    EXPECT_TRUE(rig.bridge.GetLoop());
    EXPECT_FALSE(rig.grid.Take().empty()) << "the refresh (102) reached the grid through the controller";
    ExpectSameList(rig, "loop refresh");
    rig.bridge.SetReturnedByCounter(true);
    rig.bridge.SetBestRecoveryPoint(true);
    EXPECT_EQ(rig.parts.engine->m_bReturnedByCounter.load(), 1);
    EXPECT_EQ(rig.parts.engine->m_bBestRecoveryPoint.load(), 1);
}

// The editing station's side of the link: its list to send, and the answers it got.
class StationEngine final : public playout::ILinkEngine {
public:
    bool IsBackup() override { return false; }
    platform::OleDate GetBaseDate() override { return platform::OleDate::FromLocalFileTime(engine_test::LocalTime(2026, 3, 9)); }
    ItemInfo GetListHeader() override
    {
        ItemInfo header;
        header.mediapath = QStringLiteral("evening.ply");
        return header;
    }
    std::vector<ItemInfo> GetListData() override { return list; }
    // The next id sent along with the list; the engine's own next id must be at least this once it
    // has taken the list.
    std::int32_t GetGlobalID() override { return 4000; }
    void OnListReceived(playout::ReceivedList, void*) override {}
    void DealRecNotify(int code, void*) override
    {
        {
            std::lock_guard lock(m_lock);
            codes.push_back(code);
        }
        // Notifying after the inner scope has released the lock lets the woken waiter take it at
        // once.
        m_cv.notify_all();
    }
    bool WaitForCode(int& code)
    {
        std::unique_lock lock(m_lock);
        // The predicate also covers a code that came before the wait began. After 10 seconds
        // without one the result is false and the caller's variable stays as it was.
        if (!m_cv.wait_for(lock, 10s, [this] { return !codes.empty(); }))
            return false;
        // The code is read but not removed, so a second call would return the same first code
        // immediately.
        code = codes.front();
        return true;
    }
    // Read without a lock, so it has to be filled before the station's link thread starts.
    std::vector<ItemInfo> list;

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<int> codes;
};

// Short intervals for both ends of the loopback link, to keep the test quick.
wirelode::Settings FastLink()
{
    wirelode::Settings s;
    s.impulseTick = 100ms;
    s.connectTimeout = 500ms;
    s.deliveryInterval = 10ms;
    return s;
}

// The whole road over loopback: the station sends, the engine's link takes it on its worker, the
// controller mirrors it, and the station hears 2.
TEST(EngineWire, AStationListOverLoopbackReachesTheControllerAndIsAnswered)
{
    WiredRig rig;
    ASSERT_EQ(rig.face.AddMediaFile({"a.mxf"}), 1);
    ASSERT_TRUE(edit_test::WaitIdle(rig.face));
    playout::EngineLinkBridge bridge(*rig.parts.engine, nullptr, [] { return QStringList{"127.0.0.1"}; }, FastLink());
    rig.parts.engine->SetLink(&bridge);
    // Port 0 lets the system choose a free port. The number actually bound is asked for below and
    // handed to the station.
    ASSERT_TRUE(bridge.InitLink(playout::CCuefolioLinkObject::kRoleServer, {playout::LinkPeer{0, "127.0.0.1"}}));
    ASSERT_TRUE(bridge.StartLinkThread());

    StationEngine stationEngine;
    for (int i = 0; i < 3; ++i) {
        ItemInfo item = MakeItem(10 + i, PLAYMODE_SEQUENCE);
        item.mediapath = QStringLiteral("e%1.mxf").arg(i);
        stationEngine.list.push_back(item);
    }
    playout::CCuefolioLinkObject station(stationEngine, nullptr, FastLink());
    const int port = bridge.Link().GetListenPort();
    station.StartLinkThread();
    // Both peer entries name the same listening port of the one engine.
    station.InitLink(playout::CCuefolioLinkObject::kRoleStation, {{port, "127.0.0.1"}, {port, "127.0.0.1"}});
    ASSERT_TRUE(station.RequestList(2));
    int code = -1;
    ASSERT_TRUE(stationEngine.WaitForCode(code));
    EXPECT_EQ(code, playout::kLinkListAccepted);
    ASSERT_TRUE(rig.parts.pacer.WaitIdle());  // the worker closes the bracket after it answered
    // The engine's workers feed the controller, so they are waited for first. The other way round,
    // the controller could look idle before the change had reached it.
    ASSERT_TRUE(edit_test::WaitIdle(rig.face));

    ExpectSameList(rig, "list from the station");
    std::vector<ItemInfo> engine;
    rig.parts.engine->GetListData(engine);
    EXPECT_EQ(Paths(engine), (QStringList{"e0.mxf", "e1.mxf", "e2.mxf"}));
    EXPECT_EQ(rig.parts.engine->m_strListName, QStringLiteral("evening.ply"));
    EXPECT_GE(rig.parts.engine->GetGlobalID(), 4000);
    EXPECT_FALSE(rig.face.IsMirroring());

    // The sending side stops first, then the engine's link. The engine drops its pointer last,
    // before the local bridge is destroyed ahead of the rig.
    station.StopLinkThread();
    bridge.StopLinkThread();
    rig.parts.engine->SetLink(nullptr);
}

// A list from the station arrives whole through the link; the engine applies it on its link-notify
// worker. Taken: rows, name, date and the larger next id. Refused (a backup): nothing changes.
struct ReceiveCase {
    const char* name;
    int consultState;
    std::int32_t stationNextId;
    bool accepted;
};

class EngineWireReceive : public testing::TestWithParam<ReceiveCase> {};

TEST_P(EngineWireReceive, AppliesDateNameAndIdOnlyWhenTaken)
{
    const ReceiveCase c = GetParam();
    WiredRig rig;
    ASSERT_EQ(rig.face.AddMediaFile({"a.mxf", "b.mxf"}), 1);
    ASSERT_TRUE(edit_test::WaitIdle(rig.face));
    // Set before the list arrives, because it decides the outcome: 1 in the two accepted cases, 3
    // in the refused one.
    rig.parts.engine->m_nConsultState = c.consultState;
    // The values to compare with are read after the adds, so ids the adds used up are already
    // counted.
    const int idBefore = rig.parts.engine->GetGlobalID();
    platform::OleDate dateBefore{0.0};
    rig.parts.engine->GetStartDate(&dateBefore);
    const QString nameBefore = rig.parts.engine->m_strListName;

    // The link is neither initialised nor started here. The list is handed to it directly, so no
    // socket is involved.
    playout::EngineLinkBridge link(*rig.parts.engine, [](const QString&, const QString&) {}, [] { return QStringList(); });
    rig.parts.engine->SetLink(&link);
    playout::ReceivedList list;
    list.baseDate = platform::OleDate::FromLocalFileTime(engine_test::LocalTime(2026, 3, 9));
    ItemInfo header;
    header.mediapath = QStringLiteral("station.ply");
    list.header = header;
    for (int i = 0; i < 3; ++i) {
        ItemInfo item = MakeItem(900 + i, PLAYMODE_SEQUENCE);
        item.mediapath = QStringLiteral("s%1.mxf").arg(i);
        list.items.push_back(item);
    }
    list.nextId = c.stationNextId;
    list.peer = QStringLiteral("127.0.0.1");
    link.OnListReceived(list, nullptr);
    ASSERT_TRUE(rig.parts.pacer.WaitIdle());
    ASSERT_TRUE(edit_test::WaitIdle(rig.face));
    rig.parts.engine->SetLink(nullptr);

    EXPECT_FALSE(rig.face.IsMirroring()) << "the link bracket was closed";
    // Holds for both outcomes: after a refusal the two sides must still agree on the old list.
    ExpectSameList(rig, c.name);
    std::vector<ItemInfo> engine;
    rig.parts.engine->GetListData(engine);
    platform::OleDate dateAfter{0.0};
    rig.parts.engine->GetStartDate(&dateAfter);
    if (c.accepted) {
        EXPECT_EQ(Paths(engine), (QStringList{"s0.mxf", "s1.mxf", "s2.mxf"}));
        EXPECT_EQ(rig.parts.engine->m_strListName, QStringLiteral("station.ply"));
        // The grid and view are handed the received list's name with the change, so Save writes
        // the station's file, not the old one.
        EXPECT_TRUE(rig.grid.listName.endsWith(QStringLiteral("station.ply")))
            << "the grid was given " << rig.grid.listName.toStdString();
        EXPECT_EQ(dateAfter.DateOnly(), list.baseDate.DateOnly());
        // With 5000 from the station this check carries the weight. With 1 it asks almost nothing,
        // and the next one matters: the id must not fall back to the station's smaller number.
        EXPECT_GE(rig.parts.engine->GetGlobalID(), c.stationNextId) << "ids the station gave out stay unused";
        EXPECT_GE(rig.parts.engine->GetGlobalID(), idBefore) << "ids this machine gave out stay unused";
    } else {
        EXPECT_EQ(Paths(engine), (QStringList{"a.mxf", "b.mxf"}));
        EXPECT_EQ(rig.parts.engine->m_strListName, nameBefore);
        EXPECT_FALSE(rig.grid.listName.endsWith(QStringLiteral("station.ply")));
        EXPECT_EQ(dateAfter.DateOnly(), dateBefore.DateOnly());
        // Exact equality, although the refused list brought 5000: a refusal must not move the
        // counter at all.
        EXPECT_EQ(rig.parts.engine->GetGlobalID(), idBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineWireReceive,
                         testing::Values(ReceiveCase{"station ids ahead", 1, 5000, true},
                                         ReceiveCase{"own ids ahead", 1, 1, true},
                                         ReceiveCase{"backup refuses", 3, 5000, false}),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so "own ids ahead" becomes "own_ids_ahead".
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

}  // namespace
