// List files: loading (with the resume of the item that was on air), saving, the current list's
// path for the media copy panel, and a new list.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <mutex>

namespace {

void Log(const char* tag, const QString& text)
{
    WriteInfoLog(1, QString::fromUtf8(tag), text);
}

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.engine");
}

void Debug(const char* text)
{
    LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance("playout.cuefolio.engine.debug"), text);
}

constexpr unsigned int kBoxOk = 0;

// The text after the last path separator of either kind.
QString FileNameOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

}  // namespace

namespace playout {

// A list item named "转播<n>" in lists of the old format stands for a live source: n 1 to 8 is switcher
// row n-1, 9 and 10 capture row n-9. True when the item was converted.
bool ConvertRelayListItem(ItemInfo& item)
{
    static const QString kRelay = QString::fromUtf8("转播");
    if (!item.mediapath.contains(kRelay))
        return false;
    bool ok = false;
    const int n = item.mediapath.mid(2).trimmed().toInt(&ok);
    if (!ok)
        return false;
    if (n >= 1 && n <= 8) {
        item.mediatype = kMediaTypeSwitcher;
        item.mediapath = QString::number(n - 1);
        return true;
    }
    if (n == 9 || n == 10) {
        item.mediatype = kMediaTypeCapture;
        item.mediapath = QString::number(n - 9);
        return true;
    }
    return false;
}

}  // namespace playout

int CQXLogicControl::LoadCuefolio(const QString& pathArg, int resume, int listStart)
{
    std::unique_lock list(m_csList);
    Debug("Airvane -CQXLogicControl -  LoadCuefolio()前");
    if (m_pStorage == nullptr || IsBackup())
        return 0;
    QString path = pathArg;
    if (path.isEmpty()) {
        path = QDir(GetProgramFolder()).filePath(m_strListName.isEmpty() ? QString::fromLatin1(playout::kTempListName)
                                                                         : m_strListName);
        resume = 1;
    }
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (!IsPlayoutMachine(HostRunMode()))
        resume = 0;
    if (!QFileInfo(path).isFile()) {
        m_forwardWorker->Set();
        if (resume)
            SetOnAirIndex(-1, 0);
        Log("LoadCuefolio", Text("播表文件不存在:") + path);
        return 0;
    }
    // The store keeps its list when the file cannot be read: so does the engine, and nobody is told
    // of a list that was not loaded.
    if (!m_pStorage->LoadFile(path)) {
        Log("LoadCuefolio", Text("播表文件读取失败:") + path);
        LOG4CPLUS_ERROR(Logger(), "[engine] the list " << path.toStdString() << " cannot be read; the list on air stays");
        m_forwardWorker->Set();
        return 0;
    }
    if (host != nullptr)
        host->m_nCuefolioPlayState = playout::kHostStopped;
    ResetPlayState();
    m_strListName = FileNameOf(path);

    ResetStartData(1);
    // A resumed list keeps the time its loop play wrapped; another list starts its first pass.
    if (resume)
        LoadLoopStart();
    else
        m_nLoopStartMs = 0;
    const int count = m_pStorage->GetItemCount();
    const int inPlay = resume ? m_pStorage->GetInPlay() : -1;
    if (!resume)
        SetOnAirIndex(-1, 0);
    SetGlobalID(m_pStorage->GetGlobalID());
    SaveTempList();

    std::vector<ItemInfo> work;
    work.reserve(static_cast<std::size_t>(std::max(count, 0)));
    std::optional<ItemInfo> onAir;
    for (int row = 0; row < count; ++row) {
        ItemInfo item = m_pStorage->GetItem(row);
        item.fileexist = IsItemSourceAvailable(item.mediatype, item.mediapath);
        if (!resume) {
            item.playtime = -1;
            item.playstate = PLAYSTATE_NOT_PLAYED;
        } else {
            if (item.playstate == PLAYSTATE_WAITING) {
                item.playstate = PLAYSTATE_NOT_PLAYED;
            } else if (item.playstate == PLAYSTATE_ON_AIR) {
                item.playstate = PLAYSTATE_NOT_PLAYED;
                if (!onAir)
                    onAir = item;
            }
            if (row == inPlay && !onAir)
                onAir = item;
        }
        if (playout::ConvertRelayListItem(item)) {
            m_pStorage->UpdateItem(item);
            if (onAir && onAir->index == item.index)
                onAir = item;
        }
        work.push_back(item);
    }
    if (onAir) {
        // The store numbers the items anew on every load: the break point names the item by the
        // soleid it had in the running list, which the file kept.
        unsigned int breakId = 0;
        unsigned int breakPoint = 0;
        LoadBreakPoint(m_strListName, &breakId, &breakPoint);
        int fileSoleId = onAir->soleid;
        m_pStorage->GetFileSoleId(onAir->soleid, fileSoleId);
        if (static_cast<unsigned int>(fileSoleId) == breakId) {
            onAir->breakpoint = static_cast<std::int32_t>(breakPoint);
            work[static_cast<std::size_t>(onAir->index)].breakpoint = onAir->breakpoint;
        }
    }

    ClearList();
    m_flatItems = std::move(work);
    BuildGroups(-1, &m_flatItems, 0);
    RectifyStartDate(0);

    if (listStart) {
        ItemInfo w;
        GetWaitPlay(&w, 1);
        Log("LoadCuefolio", Text("获取有效的播出节目"));
        if (w.index >= 0 && (w.playmode == PLAYMODE_SEQUENCE || w.playmode == PLAYMODE_FILLER))
            onAir = w;
    }

    bool bestTried = false;
    std::optional<ItemInfo> started;  // its as-run entry and the switcher's delay wait for the unlock
    bool joinedLoop = false;
    if (m_bBestRecoveryPoint.load() && resume) {
        TimeCheck();
        joinedLoop = PlayBestTimeProgramInTempCuefolio() != 0 && m_nLoopStartMs.load() > 0 && m_bLoop.load();
        bestTried = true;
    } else if (onAir) {
        // An item is announced on air (panels, play state, as-run, mirror) only once it plays.
        const bool played = OpenProgram(*onAir) && PlayingProgram(*onAir);
        if (played) {
            {
                std::lock_guard lock(m_csOnAir);
                m_onAir = *onAir;
                PrgStartManage();
            }
            {
                std::lock_guard lock(m_csOnAir);
                started = m_onAir;
            }
            m_bEndLogged = 0;
            if (started->fileexist)
                RestartTimeCodeWatch();
        } else {
            m_nPendingLocalPlayMs = -1;
            Log("LoadCuefolio", Text("播表起始节目播出失败"));
            LOG4CPLUS_ERROR(Logger(), "[engine] the first item of " << path.toStdString() << " could not be put on air");
        }
    }
    DealListChange({playout::kListLoaded, 0, !bestTried, true, path, count, listStart != 0});

    if (IsMaster()) {
        PushBaseDate();
        m_pStorage->ResetCuefolio();
        SetPlayProgramMsg();
        Log("LoadCuefolio", Text("重新发送播表"));
    }
    m_forwardWorker->Set();
    Debug("Airvane -CQXLogicControl -  LoadCuefolio()后");
    list.unlock();
    // Also after a join at the best position: a switch from a switcher item left its return to
    // the playout route for after the list was released.
    RunPendingLocalPlay();
    if (started)
        AnalyProgramBreakinfo(ItemInfo{}, *started, 0, 0, -1);
    if (!resume) {
        QString sent = path;
        SendToPlugIn(QStringLiteral("Dupliq.dll"), CUEFOLIO_LIST_SAVED, reinterpret_cast<long>(&sent), 0);
    }
    // A list joined in its loop (its timed first item waiting for the next day) is on air as planned.
    if (!listStart && host != nullptr && !joinedLoop) {
        platform::OleDate base;
        GetStartDate(&base);
        const platform::OleDate today = platform::OleDate::FromLocalFileTime(PlayClockNow()).DateOnly();
        const bool differs = base.IsValid() != today.IsValid() ||
                             (base.IsValid() && std::fabs((base.DateOnly() - today).GetTotalDays()) * 86400.0 > 0.5);
        if (differs)
            host->OnMessageBox(QString(), LoadHostString(17137), kBoxOk);
    }
    CheckCountDown(1, 1);
    return 1;
}

int CQXLogicControl::SaveCuefolio(const QString& pathArg)
{
    if (pathArg.isEmpty() || m_pStorage == nullptr)
        return 0;
    QString path = pathArg;
    if (IsBackup()) {
        // The backup writes only the master's list name into its own list folder: a name from the
        // link must not place a file anywhere else on this machine.
        const QString name = FileNameOf(pathArg);
        const QString inFolder = GetListFilePath(name);
        const bool plainName = name == pathArg;
        if (inFolder.isEmpty() ||
            (!plainName && QFileInfo(QDir::cleanPath(pathArg)).absoluteFilePath() != QFileInfo(inFolder).absoluteFilePath())) {
            Log(" SaveCuefolio", Text("拒绝保存播表:") + pathArg);
            LOG4CPLUS_WARN(Logger(), "[engine] the backup refused to save a list outside its list folder: "
                                         << pathArg.toStdString());
            return 0;
        }
        path = inFolder;
    }
    if (!m_pStorage->SaveFile(path)) {
        Log(" SaveCuefolio", Text("保存播表失败:") + path);
        LOG4CPLUS_ERROR(Logger(), "[engine] the list could not be saved as " << path.toStdString());
        return 0;
    }
    QString sent = path;
    SendToPlugIn(QStringLiteral("Dupliq.dll"), CUEFOLIO_LIST_SAVED, reinterpret_cast<long>(&sent), 0);
    Log(" SaveCuefolio", path);
    m_strListName = FileNameOf(path);
    m_strListPath = path;
    m_batWorker->Set();
    if (IsMaster())
        m_pStorage->SaveList(m_strListName);
    return 1;
}

void CQXLogicControl::GetCurrentListPath(QString* out)
{
    if (out == nullptr)
        return;
    out->clear();
    if (m_strListName.isEmpty() || m_strListName.compare(QString::fromLatin1(playout::kTempListName), Qt::CaseInsensitive) == 0 ||
        m_pStorage == nullptr)
        return;
    *out = GetListFilePath(m_strListName);
    if (out->isEmpty())
        return;
    if (m_pStorage->SaveFile(*out)) {
        m_strListPath = *out;
        m_batWorker->Set();
        if (IsMaster())
            m_pStorage->SaveList(m_strListName);
    }
}

int CQXLogicControl::NewCuefolioMsg()
{
    if (IsBackup() || m_pStorage == nullptr)
        return 1;
    ResetStartData(0);
    m_pStorage->NewList(QString());
    SetOnAirIndex(-1, 0);
    Log("NewCuefolioMsg", Text("新建播表消息"));
    return 1;
}
