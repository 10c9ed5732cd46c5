// Construction, set-up, work paths, the break-point file, the playlist link and unload.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "EngineInternal.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/queue/CNorvaleMsg.h"
#include "PlatformOs/Clock.h"
#include "PlatformOs/FileTime.h"
#include "PlatformOs/Paths.h"
#include "Vexmira/Vexmira.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

using playout::engine::Log;

namespace {

std::atomic<CQXLogicControl*> g_engine{nullptr};

// A folder this process can create files in (the check writes and removes one).
bool CanWriteInto(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(platform::JoinPath(folder, QStringLiteral(".airvane-probe-XXXXXX")));
    return probe.open();
}

// "%u" as written by SaveBreakPoint; a value written by an older machine as a signed number, or with
// trailing text, reads as its leading number; anything else as 0.
unsigned int ParseBreakPointValue(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    const long long value = std::strtoll(s.c_str(), nullptr, 10);
    return static_cast<unsigned int>(value);
}

}  // namespace

CQXLogicControl::CQXLogicControl(playout::EngineEnvironment environment) : m_env(environment)
{
    using playout::CEngineWorker;
    using platform::ResetMode;
    using namespace std::chrono_literals;
    auto make = [this](CEngineWorker::Options options, CEngineWorker::Pass pass) {
        auto worker = std::make_unique<CEngineWorker>(std::move(options), std::move(pass));
        worker->SetPacer(&Pacer());
        return worker;
    };
    // The time code follows the frames: real-time scheduling where allowed, below the frame clock's,
    // and one pass a frame of what is on air. A wake-up costs far more than the pass (tens to
    // hundreds of microseconds of a busy machine), and a pass between two frames would only find
    // the position it reported already.
    CEngineWorker::Options timeCode{QStringLiteral("time code"), ResetMode::Manual, false, 20ms};
    timeCode.realTimePriority = 5;
    timeCode.paceOf = [this] { return std::chrono::milliseconds(m_nTimeCodePaceMs.load(std::memory_order_relaxed)); };
    m_timeCodeWorker = make(std::move(timeCode), [this](std::stop_token) { TimeCodePass(); });
    // The forward pass decides when a planned start is reached: at 50 ms on a 40 ms frame grid it
    // could see the start a frame late; every 20 ms it sees it before that frame goes out.
    // Between starts it has nothing to do: it then pauses until the next open window or auto-save,
    // kicked early by any change of the waiting item.
    CEngineWorker::Options forward{QStringLiteral("forward open"), ResetMode::Manual, false, 20ms, 0ms, true, true};
    forward.paceOf = [this] { return ForwardPace(); };
    forward.kickable = true;
    m_forwardWorker = make(std::move(forward),
                           [this](std::stop_token) {
                               OpenForwardWaitFile();
                               AutoSaveList();
                           });
    m_nextWorker = make({QStringLiteral("next item"), ResetMode::Auto, false},
                        [this](std::stop_token) { PlayNextProgram(); });
    m_batWorker = make({QStringLiteral("save hook"), ResetMode::Auto, false},
                       [this](std::stop_token) { batFileThread(); });
    // A timed item is taken in the last half second before its start: the pass sleeps until then
    // (at most a second, for a play clock that moves), and every change of the list or its times
    // kicks it, so an item planned while it sleeps is seen at once.
    CEngineWorker::Options timing{QStringLiteral("timed items"), ResetMode::Manual, true, 200ms, 0ms, false, true};
    timing.paceOf = [this] { return TimingPace(); };
    timing.kickable = true;
    m_timingWorker = make(std::move(timing), [this](std::stop_token) { TimingProgramControl(); });
    // The watch compares positions 8 s apart: while it holds a position it sleeps until that one can
    // be compared; a switch or a play that starts a new watch sets its event, which kicks it.
    CEngineWorker::Options stuck{QStringLiteral("stuck clip"), ResetMode::Manual, false, 500ms};
    stuck.paceOf = [this] { return StuckPace(); };
    stuck.kickable = true;
    m_stuckWorker = make(std::move(stuck), [this](std::stop_token) { StuckClipPass(); });
    // The consult pass follows the roles the store publishes and the peer's notice that it became
    // the backup: both kick it. It still looks once a second for what tells nobody (the run mode).
    CEngineWorker::Options consult{QStringLiteral("consult"), ResetMode::Manual, true, 1000ms, 5000ms};
    consult.kickable = true;
    m_consultWorker = make(std::move(consult), [this](std::stop_token) { AdjustCousultResult(); });
    m_linkNotifyWorker = make({QStringLiteral("link notify"), ResetMode::Auto, false},
                              [this](std::stop_token) { LinkNotifyPass(); });
    g_engine.store(this);
}

CQXLogicControl::~CQXLogicControl()
{
    CQXLogicControl* self = this;
    g_engine.compare_exchange_strong(self, nullptr);
    // The card must not call into an engine that is going.
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->m_card.SetEndEventCallback(nullptr, nullptr);
    // The store must not call into an engine that is going (an unload has cleared this already).
    if (m_pStorage != nullptr && m_bConsultHooked.exchange(false))
        m_pStorage->SetConsultChangedHook({});
    // The workers go first: none of them may run while the list is cleared.
    m_linkNotifyWorker.reset();
    m_consultWorker.reset();
    m_stuckWorker.reset();
    m_timingWorker.reset();
    m_batWorker.reset();
    m_nextWorker.reset();
    m_forwardWorker.reset();
    m_timeCodeWorker.reset();
    ClearList();
}

CQXLogicControl* CQXLogicControl::GetInstance() noexcept
{
    return g_engine.load();
}

const platform::ISteadyClock& CQXLogicControl::SteadyClock() const
{
    return m_env.steadyClock != nullptr ? *m_env.steadyClock : platform::SystemSteadyClock::Instance();
}

const platform::IWallClock& CQXLogicControl::WallClock() const
{
    return m_env.wallClock != nullptr ? *m_env.wallClock : playout::GetWallClock();
}

playout::IEnginePacer& CQXLogicControl::Pacer() const
{
    return m_env.pacer != nullptr ? *m_env.pacer : playout::RealEnginePacer::Instance();
}

bool CQXLogicControl::EnginePause(std::chrono::milliseconds duration)
{
    return Pacer().Sleep(duration, playout::CEngineWorker::CurrentStopToken());
}

int CQXLogicControl::HostRunMode() const
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr)
        return 0;
    std::lock_guard lock(host->m_csConfig);
    return host->m_nRunMode;
}

short CQXLogicControl::SendToPlugIn(const QString& target, short id, long wParam, long lParam)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    return host != nullptr ? host->SendMsg(target, id, wParam, lParam) : 0;
}

platform::LocalFileTime CQXLogicControl::PlayClockNow()
{
    if (m_pStorage != nullptr)
        return m_pStorage->GetPlaybackTime();
    return WallClock().NowLocal();
}

int CQXLogicControl::InitHandle(playout::IEngineOwner* owner)
{
    m_bUnloading = false;
    m_pFaceObj = owner;
    CDCBaseOutFrame* host = playout::GetHostFrame();
    int runMode = 0;
    if (host != nullptr) {
        {
            std::lock_guard lock(host->m_csConfig);
            m_bBestRecoveryPoint = host->m_bBestRecoveryPoint ? 1 : 0;
            m_bReturnedByCounter = host->m_bReturnedByCounter ? 1 : 0;
            m_bLoop = host->m_bCuefolioLoop ? 1 : 0;
            runMode = host->m_nRunMode;
        }
        if (m_pStorage == nullptr)
            m_pStorage = host->m_pStorage.get();
        host->m_nCuefolioPlayState = playout::kHostStopped;
        if (host->m_card.SetEndEventCallback(&CQXLogicControl::EndEventCallback, this) != 0)
            Log("CQXLogicControl::InitHandle", QString::fromUtf8(" Norvale_PLAY_MediaSetEndOfSignalFun失败"));
    }
    StartTimeCodeThread();
    StartForwardThread();
    StartNextThread();
    StartBatThread();
    StartTimingThread();
    StartStuckThread();
    if (IsPlayoutMachine(runMode)) {
        StartConsultThread();
    } else {
        m_nConsultState = 0;
        if (m_pFaceObj != nullptr)
            m_pFaceObj->QueueLoadList(QString(), 1);
        m_bFirstLoadDone = 1;
    }
    ResetStartData(1);
    return SetupLink();
}

void CQXLogicControl::SetWorkPaths(const QString& programFolder, const QString& listFolder)
{
    QString folder = programFolder;
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    QString filesFolder = folder;
    if (!CanWriteInto(folder)) {
        // The temporary list and the break point must survive a restart: keep them where this user
        // can write, and say so (an installed program folder is usually read-only).
        filesFolder = platform::JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                         QStringLiteral("Airvane"));
        QDir().mkpath(filesFolder);
        LOG4CPLUS_ERROR(playout::engine::Logger(),
                        "[engine] the program folder " << folder.toStdString()
                                                       << " cannot be written; the temporary list and the break "
                                                          "point are kept in "
                                                       << filesFolder.toStdString());
        Log("CQXLogicControl::SetWorkPaths", QStringLiteral("程序目录不可写，临时播表保存在 ") + filesFolder);
    }
    m_strProgramFolder = filesFolder;
    m_strListName = QString::fromLatin1(playout::kTempListName);
    m_strTempListPath = platform::JoinPath(filesFolder, m_strListName);
    m_strListPath = listFolder;
    m_strBatPath = platform::JoinPath(folder, QString::fromLatin1(playout::kSaveHookName));
    std::lock_guard lock(m_csBreakPoint);
    m_iniBreakPoint.SetFilePath(platform::JoinPath(filesFolder, QString::fromLatin1(playout::kBreakPointFileName)));
}

QString CQXLogicControl::GetProgramFolder() const
{
    return m_strProgramFolder;
}

int CQXLogicControl::SaveBreakPoint(const QString& /*unused*/, unsigned int soleid, unsigned int timeCode)
{
    std::lock_guard lock(m_csBreakPoint);
    // Both keys in one save: a crash between two writes would pair an item with another's position.
    // The time loop play last wrapped goes with them: a restart joins the loop from it.
    m_iniBreakPoint.SetValues(QString::fromLatin1(playout::kTempListName),
                              {{QStringLiteral("BreakID"), QString::number(soleid)},
                               {QStringLiteral("BreakPoint"), QString::number(timeCode)},
                               {QStringLiteral("LoopStart"), QString::number(m_nLoopStartMs.load())}});
    return 1;
}

void CQXLogicControl::LoadLoopStart()
{
    std::lock_guard lock(m_csBreakPoint);
    const QString text =
        m_iniBreakPoint.GetValue(QString::fromLatin1(playout::kTempListName), QStringLiteral("LoopStart")).trimmed();
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    m_nLoopStartMs = ok && value > 0 ? value : 0;
}

int CQXLogicControl::LoadBreakPoint(const QString& /*unused*/, unsigned int* soleid, unsigned int* timeCode)
{
    std::lock_guard lock(m_csBreakPoint);
    const QString section = QString::fromLatin1(playout::kTempListName);
    if (soleid != nullptr)
        *soleid = ParseBreakPointValue(m_iniBreakPoint.GetValue(section, QStringLiteral("BreakID")));
    if (timeCode != nullptr)
        *timeCode = ParseBreakPointValue(m_iniBreakPoint.GetValue(section, QStringLiteral("BreakPoint")));
    return 1;
}

QString CQXLogicControl::SaveHookPath() const
{
    if (m_strBatPath.isEmpty())
        return QString();
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_strBatPath);
    // lstat: a link could point anywhere, and whoever may change the link could change the hook.
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QString();
    return m_strBatPath;
}

int CQXLogicControl::SetupLink()
{
    if (m_link != nullptr) {
        m_link->StartLinkThread();
        int port = 0;
        int runMode = 0;
        std::string server1;
        std::string server2;
        if (CDCBaseOutFrame* host = playout::GetHostFrame()) {
            std::lock_guard lock(host->m_csConfig);
            port = host->m_nUpdateCuefolioPort;
            runMode = host->m_nRunMode;
            server1 = host->m_strPlayServer1Ip;
            server2 = host->m_strPlayServer2Ip;
        }
        if (port <= 0)
            port = 6000;
        if (IsPlayoutMachine(runMode))
            m_link->InitLink(1, {playout::LinkPeer{port, std::string()}});
        else
            m_link->InitLink(2, {playout::LinkPeer{port, server1}, playout::LinkPeer{port, server2}});
    }
    return StartLinkNotifyThread();
}

int CQXLogicControl::LogicUnload()
{
    // Once only: the grid's shutdown unloads first, and the plug-in's frame unloads again for the
    // case without a grid; a second pass would tell the peer twice and log an empty ending.
    if (m_bUnloading.exchange(true))
        return 1;
    if (IsMaster() && m_pStorage != nullptr) {
        const std::int32_t state = m_nConsultState.load();
        m_pStorage->SendCommand(SYNC_OP_PEER_EXIT, &state, sizeof(state));
        Log("CQXLogicControl::LogicUnload()", QString::fromUtf8("通知对方——主播机软件即将退出"));
    }
    StopConsultThread();
    StopStuckThread();
    StopForwardThread();
    StopTimeCodeThread();
    StopNextThread();
    StopBatThread();
    StopLinkNotifyThread();
    StopTimingThread();
    if (CDCBaseOutFrame* host = playout::GetHostFrame()) {
        host->m_card.MediaPause();
        host->m_card.MediaStop();
    }
    ItemInfo ending;
    std::uint32_t position = 0;
    {
        std::lock_guard lock(m_csOnAir);
        if (m_bEmergencyOnAir.load())
            ending = m_emergencyItem;
        else if (!m_bEndLogged.load())
            ending = m_onAir;
        position = m_nPlayPos;
    }
    AnalyProgramBreakinfo(ending, ItemInfo{}, position, 7, -1);
    m_bEndLogged = 1;
    Log("CQXLogicControl::LogicUnload", QString::fromUtf8("清空数据前"));
    ClearList();
    Log("CQXLogicControl::LogicUnload", QString::fromUtf8("清空数据后"));
    if (m_link != nullptr) {
        m_link->StopLinkThread();
        if (m_link->GetRole() == 1)
            m_link->StopServer();
        else if (m_link->GetRole() == 2)
            m_link->DisConnect();
    }
    return 1;
}

int CQXLogicControl::EndEventCallback(_MEDIA_SINGAL_INFO* info)
{
    if (info == nullptr || info->pUserData == nullptr)
        return 0;
    static_cast<CQXLogicControl*>(info->pUserData)->media_file_end_dealer(info);
    return 0;
}
