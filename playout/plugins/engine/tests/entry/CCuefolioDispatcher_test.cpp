/*
 * Checks what CCuefolioDispatcher::DocProc does with a message id and its argument: which target
 * it calls, what it logs, and whether the machine's role lets it act. Tests built on a Rig set the
 * role and other answers on the fakes first, send a message, then compare the journal, so state
 * set after the send has no effect on the result. The DispatchTable rows cover the ids one by one,
 * with Canned supplying the payloads. The later tests cover replies written into the sender's
 * memory, a dispatcher without targets, the names accepted for a saved list, and load requests
 * checked against real files in a temporary folder.
 */
#include "Cuefolio/entry/CCuefolioDispatcher.h"

#include "entry/DispatchFakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace {

using dispatch_test::Rig;
using playout::kRoleBackup;
using playout::kRoleMaster;
using playout::kRoleNoLink;

// What wParam carries in a case: nothing, a plain value, a pointer to the canned record of the id's
// kind, or a null pointer where a record is expected.
enum class Arg { None, Value3, Record, Null };

// Holds the payloads by value while For hands out their addresses, so the object must outlive the
// DocProc call. The values come back in the expected text of the table: the item's 6 gives
// engine.DealBaseFrameMsg(6), the mark's 7 gives engine.SetPlayProgram(7), and the status count of
// 1 gives engine.UpdateBackupPlayState(1). Change one here and its rows must change too.
struct Canned {
    // Starts at a value the fake engine does not answer with, so the 42 in the expected log line
    // can only be the engine's answer.
    int countDown = -1;
    FileInsertRecord insert{{QStringLiteral("a.mxf")}, 1};
    FileDropList drop{QStringLiteral("b.cg")};
    ScreenPoint point{10, 20};
    ClipRangeInfo clip{QStringLiteral("c.mxf"), 1, 2, 0};
    SyncItemRecord item{6, {}};
    SyncPlayMark mark{7, 0x01020304};
    int pairs[2] = {1, 2};
    // Keeps a pointer to the pairs of this same object; a copied Canned would still point at the
    // original's array.
    SyncPlayStatusArgs status{20, 1, pairs};
    platform::OleDate date{2026, 12, 17};
    std::int32_t loop = 1;
    QString text = QStringLiteral("/tmp/out.html");
    QString listPath;

    // Packs a record's address into a long, which must therefore be as wide as a pointer. None and
    // Null both give 0: with None the 0 is itself the argument, as in engine.DealPeekairMsg(1,0),
    // while Null marks a row where the id expects a record and gets none.
    long For(int id, Arg arg)
    {
        switch (arg) {
        case Arg::None: return 0;
        case Arg::Value3: return 3;
        case Arg::Null: return 0;
        case Arg::Record: break;
        }
        // Reached for Arg::Record only. The long carries no type, so the record picked here has to
        // be the one the dispatcher reads for that id.
        switch (id) {
        case CAPSWAY_GET_COUNTDOWN: return reinterpret_cast<long>(&countDown);
        case CLIPRACK_DROP_MEDIAFILES: case CLIPRACK_INSERT_MEDIAFILE: case CLIPRACK_REPLACE_MEDIAFILE:
            return reinterpret_cast<long>(&insert);
        case CLIPRACK_DROP_CGFILE: case CLIPRACK_ADD_MEDIAFILE: return reinterpret_cast<long>(&drop);
        case CLIPRACK_DRAG_OVER: case CLIPRACK_DRAG_ROW: return reinterpret_cast<long>(&point);
        case PEEKREEL_ADD_CLIP: return reinterpret_cast<long>(&clip);
        case BASEFRAME_UPDATE_ITEMINFO: return reinterpret_cast<long>(&item);
        case BASEFRAME_UPDATE_PLAY_STATUS: return reinterpret_cast<long>(&status);
        case BASEFRAME_BACKUP_DATE: return reinterpret_cast<long>(&date);
        case PLAYCONTROL_LOOP_PLAY: return reinterpret_cast<long>(&loop);
        case DUPLIQ_GET_LIST_PATH: return reinterpret_cast<long>(&listPath);
        // Ids without a case of their own get the play mark. An id that takes some other record
        // needs its own case above before a row may use it with Arg::Record, or its handler would
        // read the mark's bytes as that other type.
        default: return reinterpret_cast<long>(&mark);
        }
    }
};

// One row of the table. Both lists are compared whole and in order, so an extra call fails a row
// just as a missing one does.
struct DispatchCase {
    int id;
    int role;
    Arg arg;
    QStringList calls;
    QStringList logs;  // "number|tag|text"
};

// Lets gtest print a row as, say, "7011 role ..." instead of its raw bytes. The rows are named by
// index alone, so this text is what ties a failure to its id. The argument is not printed: the two
// rows with BASEFRAME_PEER_STATE on the master differ only by their index.
std::ostream& operator<<(std::ostream& os, const DispatchCase& c)
{
    return os << c.id << " role " << c.role;
}

// Builds a log line in the form FakeHost::LogInfo writes it: L("收到播放消息") becomes
// "0|_DocProc|收到播放消息", and a second argument of 1 replaces the leading 0. The text goes in last,
// so a percent sign in it is not taken for a place marker.
QString L(const char* text, int number = 0)
{
    return QStringLiteral("%1|_DocProc|%2").arg(number).arg(QString::fromUtf8(text));
}

class DispatchTable : public ::testing::TestWithParam<DispatchCase> {};

// Runs one row on a fresh Rig, so no journal lines carry over from another row. The role has to be
// in place before DocProc, which is expected to return 0 for every row, including unknown ids.
// Calls and logs sit in separate lists, so the order between a call and a log line is not checked.
TEST_P(DispatchTable, CallsAndLogsAsTheRoleAllows)
{
    const DispatchCase& c = GetParam();
    Rig rig;
    Canned canned;
    rig.engine.role = c.role;
    // The last argument, 0x7fff, appears in no expected string, so a handler that passed it on to
    // a fake by mistake would show up as 32767 in the journal.
    EXPECT_EQ(rig.dispatcher.DocProc(c.id, canned.For(c.id, c.arg), 0x7fff), 0);
    EXPECT_EQ(rig.journal.calls, c.calls);
    EXPECT_EQ(rig.journal.logs, c.logs);
}

// Stands for a list that must stay empty: used for the calls it says the message does not act,
// used for both it says the message leaves no trace at all.
const QStringList kNone;

// To read a row, follow the argument into the text: PEEKAIR_SEEK with Value3 gives
// DealPeekairMsg(3,3), where the first 3 is the transport code and the second the value sent. The
// same id often has one row per role, and the pair shows whether the role stops the log line as
// well or just the call. In rows with two log lines their order counts, the line for receipt
// coming before the one about a missing argument.
INSTANTIATE_TEST_SUITE_P(Ids, DispatchTable, ::testing::Values(
    // The preview's transport acts on the master and a lone machine; on the backup it would drive the
    // deck out of step with the master, so it does nothing there, not even a log line.
    DispatchCase{PEEKAIR_PLAY_NEXT, kRoleMaster, Arg::None, {"engine.DealPeekairMsg(4,0)"}, kNone},
    DispatchCase{PEEKAIR_EMERGENCY_SWITCH, kRoleNoLink, Arg::None, {"engine.DealPeekairMsg(5,0)"}, kNone},
    DispatchCase{PEEKAIR_PLAY, kRoleMaster, Arg::None, {"engine.DealPeekairMsg(1,0)"}, kNone},
    DispatchCase{PEEKAIR_PAUSE, kRoleMaster, Arg::None, {"engine.DealPeekairMsg(2,0)"}, kNone},
    DispatchCase{PEEKAIR_SEEK, kRoleMaster, Arg::Value3, {"engine.DealPeekairMsg(3,3)"}, kNone},
    DispatchCase{PEEKAIR_PLAY_NEXT, kRoleBackup, Arg::None, kNone, kNone},
    DispatchCase{PEEKAIR_EMERGENCY_SWITCH, kRoleBackup, Arg::None, kNone, kNone},
    DispatchCase{PEEKAIR_PLAY, kRoleBackup, Arg::None, kNone, kNone},
    DispatchCase{PEEKAIR_PAUSE, kRoleBackup, Arg::None, kNone, kNone},
    DispatchCase{PEEKAIR_SEEK, kRoleBackup, Arg::Value3, kNone, kNone},
    // Backup-only ids: 6001 and 6004 log on every machine, act only on the backup.
    DispatchCase{BASEFRAME_UPDATE_ITEMINFO, kRoleBackup, Arg::Record, {"engine.DealBaseFrameMsg(6)"},
                 {L("收到BASEFRAME_UPDATE_ITEMINFO")}},
    DispatchCase{BASEFRAME_UPDATE_ITEMINFO, kRoleMaster, Arg::Record, kNone, {L("收到BASEFRAME_UPDATE_ITEMINFO")}},
    DispatchCase{BASEFRAME_UPDATE_PLAY_STATUS, kRoleBackup, Arg::Record, {"engine.UpdateBackupPlayState(1)"},
                 {L("收到BASEFRAME_UPDATE_PLAY_STATUS")}},
    DispatchCase{BASEFRAME_UPDATE_PLAY_STATUS, kRoleNoLink, Arg::Record, kNone, {L("收到BASEFRAME_UPDATE_PLAY_STATUS")}},
    // ... the others write nothing at all away from the backup.
    DispatchCase{BASEFRAME_UPDATE_ONAIR_ITEM, kRoleBackup, Arg::Record, {"engine.SetPlayProgram(7)"}, {L("更新在播节目")}},
    DispatchCase{BASEFRAME_UPDATE_ONAIR_ITEM, kRoleMaster, Arg::Record, kNone, kNone},
    DispatchCase{BASEFRAME_UPDATE_WAITING_ITEM, kRoleBackup, Arg::Value3, {"engine.SetBackupWaitItem(3)"}, {L("更新待播节目")}},
    DispatchCase{BASEFRAME_NEW_LIST, kRoleBackup, Arg::Record, {"editor.ClearList()", "grid.ClearRows()"}, {L("收到新建播表消息")}},
    DispatchCase{BASEFRAME_NEW_LIST, kRoleMaster, Arg::Record, kNone, kNone},
    DispatchCase{BASEFRAME_PEER_EXIT, kRoleBackup, Arg::Value3, {"engine.RestoreOnAirSource(3)"}, {L("收到对方主机退出消息")}},
    DispatchCase{BASEFRAME_PEER_EXIT, kRoleMaster, Arg::Value3, kNone, kNone},
    DispatchCase{BASEFRAME_PEER_AUTO_SHUTDOWN, kRoleBackup, Arg::Value3, kNone, {L("收到对方主机自动关机消息")}},
    DispatchCase{BASEFRAME_PLAY, kRoleBackup, Arg::Record, {"engine.DealBaseFrameSeekMsg(1,7)"}, {L("收到播放消息")}},
    DispatchCase{BASEFRAME_PAUSE, kRoleBackup, Arg::Record, {"engine.DealBaseFrameSeekMsg(2,7)"}, {L("收到暂停消息")}},
    DispatchCase{BASEFRAME_EMERGENCY_SWITCH, kRoleBackup, Arg::None, {"engine.DealBaseFrameSeekMsg(5,-1)"}, {L("收到紧急切换消息")}},
    DispatchCase{BASEFRAME_MARK, kRoleBackup, Arg::Record, {"engine.DealBaseFrameSeekMsg(3,7)"}, {L("收到打点命令")}},
    DispatchCase{BASEFRAME_PLAY, kRoleMaster, Arg::Record, kNone, kNone},
    // 7024 with 3 marks the peer as backup on any machine.
    DispatchCase{BASEFRAME_PEER_STATE, kRoleMaster, Arg::Value3, {"engine.SetPeerBackup(1)"},
                 {L("收到对方机状态"), L("收到对方机切为备播消息")}},
    DispatchCase{BASEFRAME_PEER_STATE, kRoleBackup, Arg::Value3, {"engine.SetPeerBackup(1)"},
                 {L("收到对方机状态"), L("收到对方机切为备播消息")}},
    DispatchCase{BASEFRAME_PEER_STATE, kRoleMaster, Arg::None, kNone, {L("收到对方机状态")}},
    // Always.
    DispatchCase{CAPSWAY_GET_COUNTDOWN, kRoleBackup, Arg::Record, {"engine.CheckCountDown(1,0)"}, {L("获取倒计时消息:42")}},
    DispatchCase{CLIPRACK_DROP_MEDIAFILES, kRoleMaster, Arg::Record, {"editor.DropMediaFiles(a.mxf)"}, kNone},
    DispatchCase{CLIPRACK_DROP_CGFILE, kRoleMaster, Arg::Record, {"editor.DropCgFile(b.cg)"}, kNone},
    DispatchCase{CLIPRACK_ADD_MEDIAFILE, kRoleMaster, Arg::Record, {"editor.AddMediaFile(b.cg)"}, {L("收到CLIPRACK_ADD_MEDIAFILE")}},
    DispatchCase{CLIPRACK_INSERT_MEDIAFILE, kRoleMaster, Arg::Record, {"editor.InsertMediaFiles(1)"}, kNone},
    DispatchCase{CLIPRACK_DRAG_OVER, kRoleMaster, Arg::Record, {"grid.OnDragOver(10,20)"}, kNone},
    DispatchCase{CLIPRACK_DRAG_ROW, kRoleMaster, Arg::Record, {"grid.OnDragRow(10,20)"}, kNone},
    DispatchCase{CLIPRACK_REPLACE_MEDIAFILE, kRoleMaster, Arg::Record, {"editor.ReplaceMediaFile(1)"}, kNone},
    DispatchCase{KNOBWERK_LOOP_PLAY, kRoleMaster, Arg::Value3, {"engine.SetLoopPlay(3)"}, {L("循环播消息")}},
    DispatchCase{PEEKREEL_ADD_CLIP, kRoleMaster, Arg::Record, {"editor.ApplyPreviewClip(c.mxf)"}, kNone},
    DispatchCase{BASEFRAME_REFRESH_LIST, kRoleBackup, Arg::None, {"grid.ShowOnAirRow()"}, kNone},
    DispatchCase{BASEFRAME_MASTER_BACKUP_SWITCH, kRoleMaster, Arg::None, kNone, {L("主备切换消息")}},
    DispatchCase{BASEFRAME_BACKUP_DATE, kRoleMaster, Arg::Record, {"engine.SetBackupDate(2026)"}, {L("备播收到更新日期消息")}},
    DispatchCase{PLAYCONTROL_PLAY_FROM_BEGIN, kRoleMaster, Arg::None, {"engine.PlayProgramFromBegin()"}, {L("PLAYCONTROL_从头开始播放")}},
    DispatchCase{PLAYCONTROL_EMERGENCY_LIST_PLAY, kRoleMaster, Arg::None, {"editor.QueuePlayEmergencyList()"}, {L("PLAYCONTROL_紧急播表播放")}},
    DispatchCase{PLAYCONTROL_EMERGENCY_LIST_RETURN, kRoleMaster, Arg::None, {"editor.QueueReturnNormalList()"}, {L("PLAYCONTROL_紧急播表返回")}},
    DispatchCase{PLAYCONTROL_GET_WAITING, kRoleMaster, Arg::None, {"engine.ReportWaitingInfo()"}, {L("PLAYCONTROL_获取待播")}},
    // Play and pause from the play-control clients act on the backup too, as the system defines them.
    DispatchCase{PLAYCONTROL_PLAY, kRoleBackup, Arg::None, {"engine.DealPeekairMsg(1,0)"}, {L("PLAYCONTROL_收到播放消息")}},
    DispatchCase{PLAYCONTROL_PAUSE, kRoleBackup, Arg::None, {"engine.DealPeekairMsg(2,0)"}, {L("PLAYCONTROL_收到暂停消息")}},
    DispatchCase{PLAYCONTROL_LOOP_PLAY, kRoleMaster, Arg::Record, {"engine.SetLoopPlay(1)"}, {L("PLAYCONTROL_循环播消息")}},
    DispatchCase{DUPLIQ_GET_LIST_PATH, kRoleBackup, Arg::Record, {"engine.GetCurrentListPath()"}, kNone},
    // Ignored ids.
    DispatchCase{CLIPRACK_RESERVED, kRoleMaster, Arg::Value3, kNone, kNone},
    DispatchCase{BASEFRAME_PEER_NOTIFY, kRoleMaster, Arg::Value3, kNone, kNone},
    DispatchCase{7011, kRoleBackup, Arg::Value3, kNone, kNone},
    DispatchCase{7034, kRoleMaster, Arg::None, kNone, kNone},
    DispatchCase{12345, kRoleMaster, Arg::Value3, kNone, kNone},
    DispatchCase{-1, kRoleMaster, Arg::None, kNone, kNone},
    // A null payload pointer is logged and dropped, never dereferenced.
    DispatchCase{CAPSWAY_GET_COUNTDOWN, kRoleMaster, Arg::Null, kNone, {L("消息1022缺少参数，已忽略")}},
    DispatchCase{CLIPRACK_DRAG_OVER, kRoleMaster, Arg::Null, kNone, {L("消息2005缺少参数，已忽略")}},
    DispatchCase{BASEFRAME_UPDATE_ITEMINFO, kRoleBackup, Arg::Null, kNone,
                 {L("收到BASEFRAME_UPDATE_ITEMINFO"), L("消息6001缺少参数，已忽略")}},
    DispatchCase{BASEFRAME_SAVE_LIST, kRoleBackup, Arg::Null, kNone, {L("收到保存播表消息"), L("消息7021缺少参数，已忽略")}},
    DispatchCase{BASEFRAME_EXPORT_HTML, kRoleMaster, Arg::Null, kNone, {L("收到导出播表消息"), L("消息7027缺少参数，已忽略")}},
    DispatchCase{PLAYCONTROL_LOOP_PLAY, kRoleMaster, Arg::Null, kNone, {L("PLAYCONTROL_循环播消息"), L("消息7046缺少参数，已忽略")}},
    DispatchCase{DUPLIQ_GET_LIST_PATH, kRoleMaster, Arg::Null, kNone, {L("消息8001缺少参数，已忽略")}},
    DispatchCase{BASEFRAME_LOAD_LIST_FILE, kRoleMaster, Arg::Null, kNone, {L("收到加载播表消息"), L("消息20001缺少参数，已忽略")}}));

// The answer travels back through the pointer sent as wParam, so the variables must not be const
// even though Send takes a const void pointer. The values are the fake engine's defaults, and the
// list path is answered on the backup too.
TEST(CCuefolioDispatcher, AnswersWriteIntoTheCallersRecords)
{
    Rig rig;
    int seconds = -1;
    rig.Send(CAPSWAY_GET_COUNTDOWN, &seconds);
    EXPECT_EQ(seconds, 42);
    QString path;
    rig.engine.role = kRoleBackup;
    rig.Send(DUPLIQ_GET_LIST_PATH, &path);
    EXPECT_EQ(path, QStringLiteral("/lists/Morning.ply"));
}

// Complements the table row for the same id, where the host's flag is left false and the message
// is only logged. With the flag true the engine is called as well.
TEST(CCuefolioDispatcher, PeerShutDownFollowsTheHostsFlag)
{
    Rig rig;
    rig.engine.role = kRoleBackup;
    rig.host.shutDown = true;
    rig.Send(BASEFRAME_PEER_AUTO_SHUTDOWN, 2L);  // the sender's state word reaches the engine
    EXPECT_EQ(rig.journal.calls, QStringList{"engine.HostMachineShutDown(2)"});
}

// With an empty target set there is no journal to look at, so the proof is that DocProc still
// returns 0 and the caller's variable keeps its -1.
TEST(CCuefolioDispatcher, NothingActsWithoutTargets)
{
    playout::CCuefolioDispatcher dispatcher({});
    int seconds = -1;
    EXPECT_EQ(dispatcher.DocProc(CAPSWAY_GET_COUNTDOWN, reinterpret_cast<long>(&seconds), 0), 0);
    EXPECT_EQ(seconds, -1);
}

// ---- 7021: the master's list name becomes a file in the backup's list folder -------------------------

struct SaveCase {
    // UTF-8 text, placed in the record's mediapath as the master would send it.
    const char* name;
    // True when the engine is expected to get the name joined to the list folder; false when it
    // must not be called.
    bool saved;
};

class SaveListName : public ::testing::TestWithParam<SaveCase> {};

// Works on text alone: the engine is a fake, so nothing is written and /srv/lists need not exist.
TEST_P(SaveListName, OnlyPlainPlyNamesAreSavedInsideTheListFolder)
{
    // Both spellings of the folder must give the same path, with a single slash before the name:
    // "/srv/lists/Morning.ply" either way.
    for (const char* folder : {"/srv/lists", "/srv/lists/"}) {
        Rig rig;
        rig.engine.role = kRoleBackup;
        rig.host.listFolder = QString::fromUtf8(folder);
        SyncItemRecord record;
        record.item.mediapath = QString::fromUtf8(GetParam().name);
        rig.Send(BASEFRAME_SAVE_LIST, &record);
        // The name is expected unchanged, so "早间新闻.PLY" keeps its capital suffix in the saved
        // path.
        const QStringList expected = GetParam().saved
            ? QStringList{QStringLiteral("engine.SaveCuefolio(/srv/lists/%1)").arg(record.item.mediapath)}
            : QStringList{};
        EXPECT_EQ(rig.journal.calls, expected) << folder;
        // Must stop the test here, because front() on an empty list is undefined. Only the first
        // line is compared, so lines that follow it are left open.
        ASSERT_FALSE(rig.journal.logs.isEmpty());
        EXPECT_EQ(rig.journal.logs.front(), L("收到保存播表消息"));
    }
}

// The suffix is matched without regard to case, and something has to stand before it, which is why
// ".ply" alone is refused. Names with a backslash are refused on every platform the test runs on.
INSTANTIATE_TEST_SUITE_P(Names, SaveListName, ::testing::Values(
    SaveCase{"Morning.ply", true},
    SaveCase{"早间新闻.PLY", true},
    SaveCase{"../x.ply", false},       // climbs out of the list folder
    SaveCase{"/etc/x.ply", false},     // absolute path
    SaveCase{"a\\..\\b.ply", false},   // the Windows build's separators
    SaveCase{"sub/x.ply", false},
    SaveCase{"x.txt", false},
    SaveCase{".ply", false},
    SaveCase{"", false}));

// Uses a valid name and folder so that the role, left at the fake's default of master, is the one
// thing that can stop the save. As a plain TEST it runs in the suite SaveListName, apart from the
// table's Names/SaveListName.
TEST(SaveListName, NotSavedAwayFromTheBackup)
{
    Rig rig;
    rig.host.listFolder = QStringLiteral("/srv/lists");
    SyncItemRecord record;
    record.item.mediapath = QStringLiteral("Morning.ply");
    rig.Send(BASEFRAME_SAVE_LIST, &record);
    EXPECT_TRUE(rig.journal.calls.isEmpty());
    EXPECT_TRUE(rig.journal.logs.isEmpty());
}

// ---- 20001: the outside load request ---------------------------------------------------------------

class LoadRequest : public ::testing::Test {
protected:
    // Builds a small tree on disk for each test. The folders come first, since opening a file for
    // writing does not create its parent folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("lists")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("elsewhere")));
        // Its path begins with the same characters as the list folder's, so a prefix comparison
        // that ignores the separator would take Old.ply for a file inside lists.
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("lists-old")));
        Touch(QStringLiteral("lists/Morning.PLY"));
        Touch(QStringLiteral("lists-old/Old.ply"));
        Touch(QStringLiteral("lists/notes.txt"));
        Touch(QStringLiteral("elsewhere/Evil.ply"));
        // The link lies inside the list folder with a valid name, but its target lies outside;
        // only a check that resolves links can tell.
        ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere/Evil.ply")), Path(QStringLiteral("lists/Link.ply"))));
        m_rig.host.listFolder = Path(QStringLiteral("lists"));
    }
    // Creates an empty file. The ASSERT leaves just this helper, not SetUp, but gtest still counts
    // it as a fatal failure and skips the test body.
    void Touch(const QString& rel)
    {
        QFile f(Path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Joins as plain text without tidying the result, so ".." parts and a trailing slash reach the
    // dispatcher as written.
    QString Path(const QString& rel) const { return m_root.path() + QLatin1Char('/') + rel; }
    // Removes the whole tree from disk when the fixture is destroyed, after each test.
    QTemporaryDir m_root;
    Rig m_rig;
};

// The grid must load the file before its path becomes the current one, and both calls get the path
// exactly as it was sent. The success line is logged with number 1, the receipt line with 0.
TEST_F(LoadRequest, LoadsAPlyInsideTheListFolderIgnoringCase)
{
    const QString path = Path(QStringLiteral("lists/Morning.PLY"));
    m_rig.Send(BASEFRAME_LOAD_LIST_FILE, &path);
    EXPECT_EQ(m_rig.journal.calls, (QStringList{QStringLiteral("grid.LoadListFile(%1,0)").arg(path),
                                                QStringLiteral("grid.SetCurrentListPath(%1)").arg(path)}));
    EXPECT_EQ(m_rig.journal.logs, (QStringList{L("收到加载播表消息"), L("加载播表成功", 1)}));
}

// Each path fails for its own reason: wrong suffix, no such file, outside the folder, a link
// leading out, ".." leading out, the folder itself, a sibling folder. A refusal adds no log line
// of its own.
TEST_F(LoadRequest, RefusesEverythingElseAfterTheFirstLogLine)
{
    for (const QString& rel : {QStringLiteral("lists/notes.txt"), QStringLiteral("lists/Missing.ply"),
                               QStringLiteral("elsewhere/Evil.ply"), QStringLiteral("lists/Link.ply"),
                               QStringLiteral("lists/../elsewhere/Evil.ply"), QStringLiteral("lists"),
                               QStringLiteral("lists-old/Old.ply")}) {  // a sibling that shares the prefix
        Rig& rig = m_rig;
        // Empties the journal in place, so the references held by the fakes stay valid and each
        // path is judged on its own lines.
        rig.journal = {};
        const QString path = Path(rel);
        rig.Send(BASEFRAME_LOAD_LIST_FILE, &path);
        EXPECT_TRUE(rig.journal.calls.isEmpty()) << rel.toStdString();
        EXPECT_EQ(rig.journal.logs, QStringList{L("收到加载播表消息")}) << rel.toStdString();
    }
    // A list folder given with a trailing "/" holds the same files.
    m_rig.journal = {};
    m_rig.host.listFolder = Path(QStringLiteral("lists/"));
    const QString good = Path(QStringLiteral("lists/Morning.PLY"));
    m_rig.Send(BASEFRAME_LOAD_LIST_FILE, &good);
    // The two calls are LoadListFile and SetCurrentListPath.
    EXPECT_EQ(m_rig.journal.calls.size(), 2);
}

// Sends the same file that loads on the master, so the role alone is what stops it.
TEST_F(LoadRequest, TheBackupWritesOnlyTheFirstLine)
{
    m_rig.engine.role = kRoleBackup;
    const QString path = Path(QStringLiteral("lists/Morning.PLY"));
    m_rig.Send(BASEFRAME_LOAD_LIST_FILE, &path);
    EXPECT_TRUE(m_rig.journal.calls.isEmpty());
    EXPECT_EQ(m_rig.journal.logs, QStringList{L("收到加载播表消息")});
}

// The file passes the dispatcher's checks, but the grid answers false. The current path must then
// stay as it was and the success line must not appear.
TEST_F(LoadRequest, ARefusedLoadKeepsTheOldListPath)
{
    m_rig.grid.acceptLoad = false;
    const QString path = Path(QStringLiteral("lists/Morning.PLY"));
    m_rig.Send(BASEFRAME_LOAD_LIST_FILE, &path);
    EXPECT_EQ(m_rig.journal.calls, QStringList{QStringLiteral("grid.LoadListFile(%1,0)").arg(path)});
    EXPECT_EQ(m_rig.journal.logs, QStringList{L("收到加载播表消息")});
}

}  // namespace
