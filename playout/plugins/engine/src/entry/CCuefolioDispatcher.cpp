/*
 * Routes numbered messages to the engine, the editor, the grid or the host. DocProc looks the id
 * up in a static table, tests the entry's rule against this machine's role, logs, checks the
 * payload and then runs the entry's act, which works on m_targets or calls SaveList, LoadList or
 * ExportHtml. Nothing acts until all four targets are set. DocProc returns 0 on every path, so an
 * act that has an answer writes it through the payload pointer. File names arriving in save and
 * load messages are checked before the engine or the grid gets them.
 */
#include "Cuefolio/entry/CCuefolioDispatcher.h"

#include "Cuefolio/entry/ListExport.h"
#include "Cuefolio/helpers/ListFolderRule.h"

#include <QDir>
#include <QFileInfo>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <iterator>

namespace playout {
namespace {

// getInstance hands back the same logger for the same name, so asking for it on each call creates
// no duplicates.
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio");
}

const QString kTag = QStringLiteral("_DocProc");

// Turns the message number back into the pointer it carries, without any check. The sender must
// pass an object of exactly the type that the table row for its id names, and keep it alive at
// least until DocProc returns. Zero becomes a null pointer, so rows that dereference the result
// set needsPayload.
template <class T>
const T* As(long wParam)
{
    return reinterpret_cast<const T*>(wParam);
}

}  // namespace

// One row of the table. `logText` is written when the id acts (and, with `logEverywhere`, also away
// from the backup for a backup-only id). `needsPayload`: wParam is a pointer that must not be null.
struct CCuefolioDispatcher::Entry {
    int id;
    // Tested against the machine's role at the moment the message arrives, not when the table is
    // built.
    DispatchRule rule;
    // Null means that DocProc writes no line of its own for this id; the act may still log, as the
    // countdown one does.
    const char16_t* logText;
    bool logEverywhere;
    bool needsPayload;
    // A plain function pointer, so the lambdas in the table cannot capture and must reach
    // everything through self. It is null only for ids whose rule is Invalid.
    void (*act)(CCuefolioDispatcher& self, long wParam);
};

namespace {
using Self = CCuefolioDispatcher;
}  // namespace

// Searches the table from the top, so if an id were listed twice the first row would win. Returns
// null for an id that is not listed.
const CCuefolioDispatcher::Entry* CCuefolioDispatcher::Find(int id)
{
    using R = DispatchRule;
    // Built once, on the first call. Two ids can share an action and still differ by rule:
    // PEEKAIR_PLAY and PLAYCONTROL_PLAY both call DealPeekairMsg(1, 0), but on the backup the
    // first is dropped and the second acts. BackupOnly rows are the ones that make the backup
    // follow the other machine.
    static const Entry kTable[] = {
        {CAPSWAY_GET_COUNTDOWN, R::Always, nullptr, false, true,
         [](Self& s, long w) {
             // Here the payload is an output: the sender passes the address of its own int and
             // reads the seconds from it afterwards. DUPLIQ_GET_LIST_PATH fills a QString in the
             // same way.
             const int seconds = s.m_targets.engine->CheckCountDown(1, 0);
             *reinterpret_cast<int*>(w) = seconds;
             s.Log(QStringLiteral("获取倒计时消息:%1").arg(seconds));
         }},
        {CLIPRACK_DROP_MEDIAFILES, R::Always, nullptr, false, true,
         [](Self& s, long w) { s.m_targets.editor->DropMediaFiles(*As<FileInsertRecord>(w)); }},
        {CLIPRACK_DROP_CGFILE, R::Always, nullptr, false, true,
         [](Self& s, long w) { s.m_targets.editor->DropCgFile(*As<FileDropList>(w)); }},
        {CLIPRACK_ADD_MEDIAFILE, R::Always, u"收到CLIPRACK_ADD_MEDIAFILE", false, true,
         [](Self& s, long w) { s.m_targets.editor->AddMediaFile(*As<FileDropList>(w)); }},
        {CLIPRACK_INSERT_MEDIAFILE, R::Always, nullptr, false, true,
         [](Self& s, long w) { s.m_targets.editor->InsertMediaFiles(*As<FileInsertRecord>(w)); }},
        {CLIPRACK_DRAG_OVER, R::Always, nullptr, false, true,
         [](Self& s, long w) { s.m_targets.grid->OnDragOver(*As<ScreenPoint>(w)); }},
        {CLIPRACK_DRAG_ROW, R::Always, nullptr, false, true,
         [](Self& s, long w) { s.m_targets.grid->OnDragRow(*As<ScreenPoint>(w)); }},
        {CLIPRACK_REPLACE_MEDIAFILE, R::Always, nullptr, false, true,
         [](Self& s, long w) { s.m_targets.editor->ReplaceMediaFile(*As<FileInsertRecord>(w)); }},
        {KNOBWERK_LOOP_PLAY, R::Always, u"循环播消息", false, false,
         [](Self& s, long w) { s.m_targets.engine->SetLoopPlay(w); }},
        {PEEKREEL_ADD_CLIP, R::Always, nullptr, false, true,
         [](Self& s, long w) { s.m_targets.editor->ApplyPreviewClip(*As<ClipRangeInfo>(w)); }},
        {PEEKAIR_PLAY_NEXT, R::NotOnBackup, nullptr, false, false,
         [](Self& s, long) { s.m_targets.engine->DealPeekairMsg(4, 0); }},
        {PEEKAIR_EMERGENCY_SWITCH, R::NotOnBackup, nullptr, false, false,
         [](Self& s, long) { s.m_targets.engine->DealPeekairMsg(5, 0); }},
        {PEEKAIR_PLAY, R::NotOnBackup, nullptr, false, false,
         [](Self& s, long) { s.m_targets.engine->DealPeekairMsg(1, 0); }},
        {PEEKAIR_PAUSE, R::NotOnBackup, nullptr, false, false,
         [](Self& s, long) { s.m_targets.engine->DealPeekairMsg(2, 0); }},
        {PEEKAIR_SEEK, R::NotOnBackup, nullptr, false, false,
         [](Self& s, long w) { s.m_targets.engine->DealPeekairMsg(3, w); }},
        {BASEFRAME_UPDATE_ITEMINFO, R::BackupOnly, u"收到BASEFRAME_UPDATE_ITEMINFO", true, true,
         [](Self& s, long w) { s.m_targets.engine->DealBaseFrameMsg(*As<SyncItemRecord>(w)); }},
        {BASEFRAME_UPDATE_ONAIR_ITEM, R::BackupOnly, u"更新在播节目", false, true,
         [](Self& s, long w) { s.m_targets.engine->SetPlayProgram(*As<SyncPlayMark>(w)); }},
        {BASEFRAME_UPDATE_WAITING_ITEM, R::BackupOnly, u"更新待播节目", false, false,
         [](Self& s, long w) { s.m_targets.engine->SetBackupWaitItem(w); }},
        {BASEFRAME_UPDATE_PLAY_STATUS, R::BackupOnly, u"收到BASEFRAME_UPDATE_PLAY_STATUS", true, true,
         [](Self& s, long w) { s.m_targets.engine->UpdateBackupPlayState(*As<SyncPlayStatusArgs>(w)); }},
        {BASEFRAME_REFRESH_LIST, R::Always, nullptr, false, false,
         [](Self& s, long) { s.m_targets.grid->ShowOnAirRow(); }},
        {BASEFRAME_MASTER_BACKUP_SWITCH, R::Always, u"主备切换消息", false, false, [](Self&, long) {}},
        {BASEFRAME_NEW_LIST, R::BackupOnly, u"收到新建播表消息", false, false,
         [](Self& s, long) {
             s.m_targets.editor->ClearList();
             s.m_targets.grid->ClearRows();
         }},
        {BASEFRAME_SAVE_LIST, R::BackupOnly, u"收到保存播表消息", false, true,
         [](Self& s, long w) { s.SaveList(*As<SyncItemRecord>(w)); }},
        {BASEFRAME_PEER_STATE, R::Always, u"收到对方机状态", false, false,
         [](Self& s, long w) {
             // Only the change to backup has an effect; for other values the row's log text is all
             // that happens.
             if (w == kRoleBackup) {
                 s.Log(QStringLiteral("收到对方机切为备播消息"));
                 s.m_targets.engine->SetPeerBackup(1);
             }
         }},
        {BASEFRAME_PEER_EXIT, R::BackupOnly, u"收到对方主机退出消息", false, false,
         [](Self& s, long w) { s.m_targets.engine->RestoreOnAirSource(w); }},
        {BASEFRAME_EXPORT_HTML, R::Always, u"收到导出播表消息", false, true,
         [](Self& s, long w) { s.ExportHtml(*As<QString>(w)); }},
        {BASEFRAME_BACKUP_DATE, R::Always, u"备播收到更新日期消息", false, true,
         [](Self& s, long w) { s.m_targets.engine->SetBackupDate(*As<platform::OleDate>(w)); }},
        {BASEFRAME_PEER_AUTO_SHUTDOWN, R::BackupOnly, u"收到对方主机自动关机消息", false, false,
         [](Self& s, long w) {
             // The other machine's shutdown is followed only if the host's shutdown flag is set;
             // otherwise the message is just logged.
             if (s.m_targets.host->GetShutDownFlag())
                 s.m_targets.engine->HostMachineShutDown(w);
         }},
        {BASEFRAME_PLAY, R::BackupOnly, u"收到播放消息", false, true,
         [](Self& s, long w) { s.m_targets.engine->DealBaseFrameSeekMsg(1, As<SyncPlayMark>(w)); }},
        {BASEFRAME_PAUSE, R::BackupOnly, u"收到暂停消息", false, true,
         [](Self& s, long w) { s.m_targets.engine->DealBaseFrameSeekMsg(2, As<SyncPlayMark>(w)); }},
        {BASEFRAME_EMERGENCY_SWITCH, R::BackupOnly, u"收到紧急切换消息", false, false,
         [](Self& s, long w) { s.m_targets.engine->DealBaseFrameSeekMsg(5, As<SyncPlayMark>(w)); }},
        {BASEFRAME_MARK, R::BackupOnly, u"收到打点命令", false, true,
         [](Self& s, long w) { s.m_targets.engine->DealBaseFrameSeekMsg(3, As<SyncPlayMark>(w)); }},
        {PLAYCONTROL_PLAY_FROM_BEGIN, R::Always, u"PLAYCONTROL_从头开始播放", false, false,
         [](Self& s, long) { s.m_targets.engine->PlayProgramFromBegin(); }},
        {PLAYCONTROL_EMERGENCY_LIST_PLAY, R::Always, u"PLAYCONTROL_紧急播表播放", false, false,
         [](Self& s, long) { s.m_targets.editor->QueuePlayEmergencyList(QString()); }},
        {PLAYCONTROL_EMERGENCY_LIST_RETURN, R::Always, u"PLAYCONTROL_紧急播表返回", false, false,
         [](Self& s, long) { s.m_targets.editor->QueueReturnNormalList(); }},
        {PLAYCONTROL_GET_WAITING, R::Always, u"PLAYCONTROL_获取待播", false, false,
         [](Self& s, long) { s.m_targets.engine->ReportWaitingInfo(); }},
        {PLAYCONTROL_PLAY, R::Always, u"PLAYCONTROL_收到播放消息", false, false,
         [](Self& s, long) { s.m_targets.engine->DealPeekairMsg(1, 0); }},
        {PLAYCONTROL_PAUSE, R::Always, u"PLAYCONTROL_收到暂停消息", false, false,
         [](Self& s, long) { s.m_targets.engine->DealPeekairMsg(2, 0); }},
        {PLAYCONTROL_LOOP_PLAY, R::Always, u"PLAYCONTROL_循环播消息", false, true,
         [](Self& s, long w) { s.m_targets.engine->SetLoopPlay(*As<std::int32_t>(w)); }},
        {DUPLIQ_GET_LIST_PATH, R::Always, nullptr, false, true,
         [](Self& s, long w) { *reinterpret_cast<QString*>(w) = s.m_targets.engine->GetCurrentListPath(); }},
        {BASEFRAME_LOAD_LIST_FILE, R::Always, u"收到加载播表消息", false, true,
         [](Self& s, long w) { s.LoadList(*As<QString>(w)); }},
        // Listed so that a reader sees they are ignored on purpose.
        {CLIPRACK_RESERVED, R::Invalid, nullptr, false, false, nullptr},
        {BASEFRAME_PEER_NOTIFY, R::Invalid, nullptr, false, false, nullptr},
    };
    const auto it = std::find_if(std::begin(kTable), std::end(kTable), [id](const Entry& e) { return e.id == id; });
    // The pointer refers into the static table, so callers may keep it without owning it.
    return it == std::end(kTable) ? nullptr : &*it;
}

// Reports an unlisted id as Invalid, the same answer as for the rows that are listed in order to
// be ignored. Needs no targets, so it can be asked at any time.
DispatchRule CCuefolioDispatcher::RuleOf(int id)
{
    const Entry* entry = Find(id);
    return entry == nullptr ? DispatchRule::Invalid : entry->rule;
}

CCuefolioDispatcher::CCuefolioDispatcher(DispatchTargets targets) : m_targets(targets) {}

// Text logged while there is no host is dropped silently.
void CCuefolioDispatcher::Log(const QString& text, std::uint32_t number)
{
    if (m_targets.host != nullptr)
        m_targets.host->LogInfo(number, kTag, text);
}

// Handles one message from start to end. The order matters: the role is tested before logging, so
// a message that is not for this machine normally leaves no trace, and the payload is tested after
// logging, so a message dropped for a null payload still shows that it arrived.
int CCuefolioDispatcher::DocProc(int id, long wParam, long /*lParam*/)
{
    const Entry* entry = Find(id);
    // Rows marked Invalid have a null act, so this test must come before anything that would call
    // it.
    if (entry == nullptr || entry->rule == DispatchRule::Invalid || entry->act == nullptr)
        return 0;
    if (m_targets.engine == nullptr || m_targets.editor == nullptr || m_targets.grid == nullptr ||
        m_targets.host == nullptr)
        return 0;  // before Load: nothing that needs the host may act
    // The try block also covers the role query and the logging, so an exception from any of these
    // ends as an error line here and does not reach the sender.
    try {
        // Asked afresh for each message, so a switch between master and backup takes effect with
        // the next one.
        const bool backup = m_targets.engine->GetConsultState() == kRoleBackup;
        if (entry->rule == DispatchRule::NotOnBackup && backup)
            return 0;
        // True for Always and, since the backup case has already returned, for NotOnBackup; a
        // BackupOnly entry acts only when this machine is the backup.
        const bool acts = entry->rule != DispatchRule::BackupOnly || backup;
        // The load request is refused on the backup after its first log line.
        const bool loadOnBackup = id == BASEFRAME_LOAD_LIST_FILE && backup;
        // For example, off the backup BASEFRAME_UPDATE_ITEMINFO is logged though it does not act,
        // because logEverywhere is set, while BASEFRAME_PLAY leaves no line.
        if (entry->logText != nullptr && (acts || entry->logEverywhere))
            Log(QString::fromUtf16(entry->logText));
        if (!acts || loadOnBackup)
            return 0;
        // Rows without needsPayload may get 0 as a real value, or as a null pointer that is handed
        // on as it is, as with BASEFRAME_EMERGENCY_SWITCH.
        if (entry->needsPayload && wParam == 0) {
            LOG4CPLUS_WARN(Logger(), "[Cuefolio] message " << id << " without its payload dropped");
            Log(QStringLiteral("消息%1缺少参数，已忽略").arg(id));
            return 0;
        }
        entry->act(*this, wParam);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(Logger(), "[Cuefolio] message " << id << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(Logger(), "[Cuefolio] message " << id << " failed");
    }
    return 0;
}

// Accepts a bare file name only, so that joining it to the list folder cannot step into another
// folder by a separator or a parent step. The test for two dots is broad: "a..ply" is refused too.
bool IsPlainListFileName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")) || name.contains(QChar(0)))
        return false;
    // The length test rules out a name that is nothing but the extension: ".ply" has 4 characters
    // and fails, "a.ply" has 5 and passes. Case does not matter, so "A.PLY" passes.
    return name.size() > 4 && name.endsWith(QStringLiteral(".ply"), Qt::CaseInsensitive);
}

// Adds a slash only where the folder does not end in one: both "lists" and "lists/" with "a.ply"
// give "lists/a.ply".
QString JoinListFolder(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Tests run from cheap to costly, and the first that fails supplies the reason. The reason pointer
// may be null, and it is left untouched when the file is accepted.
bool IsLoadableListFile(const QString& path, const QString& listFolder, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    if (!path.endsWith(QStringLiteral(".ply"), Qt::CaseInsensitive))
        return refuse(QStringLiteral("not a .ply file"));
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return refuse(QStringLiteral("no such file"));
    // canonicalFilePath resolves links and parent steps, and gives an empty string for a path that
    // does not exist. Both sides must be resolved, or a folder that is itself reached through a
    // link would not match its own files.
    const QString canonicalFolder = QFileInfo(listFolder).canonicalFilePath();
    const QString canonicalFile = file.canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty())
        return refuse(QStringLiteral("list folder or file cannot be resolved"));
    // The buttons' rule, on the resolved paths: a request from outside may name a link that leads out.
    if (!IsInListFolder(canonicalFolder, canonicalFile))
        return refuse(QStringLiteral("outside the list folder"));
    return true;
}

void CCuefolioDispatcher::SaveList(const SyncItemRecord& record)
{
    // The sender's record holds just a file name here; the folder is taken from this machine's
    // host, so the two machines may keep their lists in different places.
    const QString& name = record.item.mediapath;
    if (!IsPlainListFileName(name)) {
        LOG4CPLUS_WARN(Logger(), "[Cuefolio] refused to save the master's list under \"" << name.toStdString()
                                                                                        << "\": not a plain .ply name");
        Log(QStringLiteral("拒绝保存播表: 文件名非法 \"%1\"").arg(name));
        return;
    }
    m_targets.engine->SaveCuefolio(JoinListFolder(m_targets.host->GetListFolder(), name));
}

// Refused requests are written to the logger only. The current path and the success line follow a
// successful load, so a failed one leaves the old path in place.
void CCuefolioDispatcher::LoadList(const QString& path)
{
    QString reason;
    if (!IsLoadableListFile(path, m_targets.host->GetListFolder(), &reason)) {
        LOG4CPLUS_WARN(Logger(), "[Cuefolio] load request for \"" << path.toStdString() << "\" refused: "
                                                                  << reason.toStdString());
        return;
    }
    // The original path is loaded and remembered, not the resolved one used for the check.
    if (!m_targets.grid->LoadListFile(path, 0))
        return;
    m_targets.grid->SetCurrentListPath(path);
    Log(QStringLiteral("加载播表成功"), 1);
}

// The sender gets no sign of failure, as an act returns nothing; the reason appears only in the
// logger.
void CCuefolioDispatcher::ExportHtml(const QString& path)
{
    QString error;
    if (!ExportListHtml(path, m_targets.host->GetLanguage(), m_targets.grid->GetExportRows(), &error))
        LOG4CPLUS_WARN(Logger(), "[Cuefolio] list export to \"" << path.toStdString() << "\" failed: "
                                                               << error.toStdString());
}

}  // namespace playout
