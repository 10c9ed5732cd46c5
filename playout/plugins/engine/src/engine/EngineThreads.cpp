// The engine's worker threads and the work of each pass: the time code and the backup's following of
// the master, opening the waiting item ahead and the auto-save, timed items, the switch to the next
// item, the save hook, the stuck-clip watch, the consult result and the playlist link.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "EngineInternal.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/queue/CNorvaleMsg.h"
#include "PlatformOs/Clock.h"

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include <time.h>

using playout::engine::DebugLazy;
using playout::engine::Log;
using playout::engine::kCapsway;
using playout::engine::kClockrun;
using playout::engine::kPeekair;
using playout::engine::kStuckMs;

namespace {

bool IsRelayType(int mediatype)
{
    return mediatype == playout::kMediaTypeSwitcher || mediatype == playout::kMediaTypeCapture;
}

// CPU time of the calling thread, in nanoseconds (0 when the system cannot tell).
std::int64_t ThreadCpuNs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The forward pass's pause while it watches a start or may open, and its longest while it has
// nothing to do (a change of the waiting item kicks it sooner).
constexpr std::int64_t kForwardPaceMs = 20;
constexpr std::int64_t kForwardIdlePaceMs = 1000;

// The timed-item pass takes an item in the half second before its start, looking every 200 ms
// there. Before that it sleeps until 450 ms ahead of the start, so its first look lands well inside
// that half second even when it wakes late, and never longer than a second: the play clock is the
// wall clock (or the master's), which may be set while the pass sleeps on the steady clock.
constexpr std::int64_t kTimingPaceMs = 200;
constexpr std::int64_t kTimingLeadMs = 450;
constexpr std::int64_t kTimingLongestPaceMs = 1000;

// The stuck-clip watch looks every 500 ms while it holds no position to compare (nothing plays, or
// not a clip); holding one, it has nothing to find before that position is 8 s old.
constexpr std::int64_t kStuckIdlePaceMs = 500;

// One frame of the item: relays are counted at 25 frames/s; a rate the item does not give is taken
// as 25.
int FramePaceMs(const ItemInfo& item)
{
    const int fps = IsRelayType(item.mediatype) || item.mediafps <= 0 ? 25 : item.mediafps;
    return std::clamp(1000 / fps, 10, 40);
}

std::uint32_t ClampToU32(std::int64_t value)
{
    if (value < 0)
        return 0;
    if (value > static_cast<std::int64_t>(UINT32_MAX))
        return UINT32_MAX;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// ---- start and stop ----------------------------------------------------------------------------------

int CQXLogicControl::StartTimeCodeThread() { return m_timeCodeWorker->Start() ? 1 : 0; }
int CQXLogicControl::StopTimeCodeThread() { return m_timeCodeWorker->Stop() ? 1 : 0; }
int CQXLogicControl::StartForwardThread() { return m_forwardWorker->Start() ? 1 : 0; }
int CQXLogicControl::StopForwardThread()
{
    // Its last pass must open nothing ahead.
    m_bWaitOpened = 1;
    return m_forwardWorker->Stop() ? 1 : 0;
}
int CQXLogicControl::StartNextThread() { return m_nextWorker->Start() ? 1 : 0; }
int CQXLogicControl::StopNextThread() { return m_nextWorker->Stop() ? 1 : 0; }
int CQXLogicControl::StartBatThread() { return m_batWorker->Start() ? 1 : 0; }
int CQXLogicControl::StopBatThread() { return m_batWorker->Stop() ? 1 : 0; }
int CQXLogicControl::StartTimingThread() { return m_timingWorker->Start() ? 1 : 0; }
int CQXLogicControl::StopTimingThread() { return m_timingWorker->Stop() ? 1 : 0; }
int CQXLogicControl::StartStuckThread() { return m_stuckWorker->Start() ? 1 : 0; }
int CQXLogicControl::StopStuckThread() { return m_stuckWorker->Stop() ? 1 : 0; }
int CQXLogicControl::StartConsultThread()
{
    // The store tells of each role it publishes: the pass then runs at once instead of polling.
    if (m_pStorage != nullptr && !m_bConsultHooked.exchange(true))
        m_pStorage->SetConsultChangedHook([this] { WakeConsultPass(); });
    return m_consultWorker->Start() ? 1 : 0;
}

int CQXLogicControl::StopConsultThread()
{
    if (m_pStorage != nullptr && m_bConsultHooked.exchange(false))
        m_pStorage->SetConsultChangedHook({});
    return m_consultWorker->Stop() ? 1 : 0;
}

void CQXLogicControl::WakeConsultPass()
{
    if (m_consultWorker)
        m_consultWorker->Kick();
}
int CQXLogicControl::StartLinkNotifyThread() { return m_linkNotifyWorker->Start() ? 1 : 0; }
int CQXLogicControl::StopLinkNotifyThread() { return m_linkNotifyWorker->Stop() ? 1 : 0; }

// ---- time code ------------------------------------------------------------------------------------------

void CQXLogicControl::TimeCodePass()
{
    // The on-air record (texts and all) is copied only for the automatic test, the one reader below;
    // this pass runs every 20 ms.
    CDCBaseOutFrame* const frame = playout::GetHostFrame();
    const bool autoTest = !IsBackup() && frame != nullptr && frame->m_nAutoTestMode > 0;
    ItemInfo onAir;
    std::optional<TimeCodeReport> report;
    {
        std::lock_guard lock(m_csOnAir);
        SendTimeCode();
        m_nTimeCodePaceMs.store(FramePaceMs(m_onAir), std::memory_order_relaxed);
        if (autoTest) {
            onAir = m_onAir;
            onAir.breakpoint = static_cast<std::int32_t>(m_nPlayPos);
        }
        if (m_pendingTimeCodeReport)
            report.swap(m_pendingTimeCodeReport);
    }
    // The panels run on this thread and may ask the engine back: they get copies, with no lock held.
    if (report) {
        SendToPlugIn(kClockrun, CUEFOLIO_ONAIR_INFO, reinterpret_cast<long>(&report->onAirInfo), 0);
        SendToPlugIn(kPeekair, CUEFOLIO_PLAY_TIMECODE, reinterpret_cast<long>(&report->position), 0);
        if (CDCBaseOutFrame* host = playout::GetHostFrame())
            host->UpdatePlayProgramInfo(report->onAirInfo, report->position.position);
    }
    if (!autoTest || IsBackup())
        return;
    if (frame->m_nCuefolioPlayState == playout::kHostPlaying)
        AutoTest_BeginEndSwitch(&onAir, 0);
}

void CQXLogicControl::SendTimeCode()
{
    const int onAirIndex = m_nOnAirIndex.load();
    if (onAirIndex < 0)
        return;
    CDCBaseOutFrame* host = playout::GetHostFrame();
    const int fps = m_onAir.mediafps;
    std::uint32_t played = 0;
    bool fromMaster = false;
    if (!m_bSourceAvailable.load() || m_bRelayPending.load()) {
        fromMaster = true;
        if (m_pStorage != nullptr) {
            int rec[2] = {-1, 0};
            m_pStorage->GetTimeStamp(rec);
            if (rec[0] == onAirIndex) {
                m_nPlayPos = static_cast<std::uint32_t>(rec[1]);
                played = m_nPlayPos;
            }
        }
    } else if (m_onAir.mediatype == playout::kMediaTypeClip) {
        if (host == nullptr)
            return;
        unsigned status = 2;
        if (host->m_card.MediaGetStatus(status) != 0) {
            // The pass runs every 20 ms: a deck that stays unreadable is logged once, not 50
            // times a second, and its recovery says how long it lasted.
            if (m_nTimeCodeReadFailures.fetch_add(1) == 0)
                Log("CQXLogicControl::SendTimeCode", QString::fromUtf8("获取时码失败:iStatus"));
            return;
        }
        if (const int failures = m_nTimeCodeReadFailures.exchange(0); failures > 1)
            Log("CQXLogicControl::SendTimeCode",
                QString::fromUtf8("获取时码恢复:此前连续失败%1次").arg(failures));
        if (status != 2)
            return;
        std::uint32_t position = 0;
        host->m_card.MediaGetTimeCode(position);
        m_nPlayPos = position;
        played = SubtractTimeCode(m_nPlayPos, static_cast<std::uint32_t>(m_onAir.inpoint), fps);
    } else if (IsRelayType(m_onAir.mediatype)) {
        // Relays have no deck to read: their position is counted on the play clock, at 25 frames/s.
        const std::int64_t countedMs = GetPlayClockMs() +
                                       TimeCodeToMs(static_cast<std::uint32_t>(m_onAir.breakpoint), 25) -
                                       m_nOnAirStartMs.load();
        played = MsToTimeCode(ClampToU32(countedMs), 25);
        m_nPlayPos = played;
        if (m_bReturnedByCounter.load() && !IsBackup()) {
            if (m_onAir.totallen == -1)
                return;
            const bool signalled = m_nRelayEndSoleId == m_onAir.soleid && m_nRelayEndStartMs == m_nOnAirStartMs.load();
            if (signalled)
                return;  // once per item on air, whatever its length said
            if (played > static_cast<std::uint32_t>(m_onAir.totallen)) {
                if (m_onAir.totallen != 0)
                    m_onAir.totallen = -1;
                m_nRelayEndSoleId = m_onAir.soleid;
                m_nRelayEndStartMs = m_nOnAirStartMs.load();
                m_onAir.playstate = PLAYSTATE_PLAYED;
                Log("CQXLogicControl::ReceiveEndEvent",
                    QString::fromUtf8("第%1条转播结束事件").arg(m_nOnAirNumber.load()));
                m_nStuckState = 0;
                m_bAutoSwitch = 1;
                m_nextWorker->Set();
                Log("CQXLogicControl::ReceiveEndEvent", QString::fromUtf8("触发播放事件"));
                return;
            }
        }
    }
    if (!fromMaster) {
        if (IsMaster()) {
            if (m_pStorage != nullptr && m_nPlayPos != m_nLastReportedPos)
                m_pStorage->SetTimeStamp(static_cast<int>(m_nPlayPos), fps == 25 ? 1 : 0, 1, onAirIndex);
        } else if (IsBackup()) {
            SyncClockrun(&m_nPlayPos, 1);
        }
    }
    if (played > m_onAirInfo.length) {
        if (!(m_bRelayPending.load() && IsRelayType(m_onAir.mediatype)))
            return;
        played = m_onAirInfo.length;
    }
    if (m_nPlayPos == m_nLastReportedPos)
        return;
    m_nLastReportedPos = m_nPlayPos;
    const std::uint32_t remaining = SubtractTimeCode(m_onAirInfo.length, played, fps);
    m_onAirInfo.timeCode = remaining;
    m_onAirInfo.length = SubtractTimeCode(static_cast<std::uint32_t>(m_onAir.outpoint),
                                          static_cast<std::uint32_t>(m_onAir.inpoint), fps);
    if (remaining <= m_onAirInfo.length) {
        m_playPosInfo = PlayPositionInfo{played, remaining};
        m_pendingTimeCodeReport = TimeCodeReport{m_onAirInfo, m_playPosInfo};
    }
}

void CQXLogicControl::SyncClockrun(std::uint32_t* position, int checkGap)
{
    if (position == nullptr || IsMaster() || m_pStorage == nullptr || !m_bSourceAvailable.load())
        return;
    int rec[2] = {-1, 0};
    m_pStorage->GetTimeStamp(rec);
    if (rec[0] != m_nOnAirIndex.load())
        return;
    const int fps = m_onAir.mediafps;
    const std::uint32_t master = static_cast<std::uint32_t>(rec[1]);
    const std::int64_t masterMs = TimeCodeToMs(master, fps);
    const std::int64_t ownMs = TimeCodeToMs(*position, fps);
    const std::int64_t gap = masterMs - ownMs;
    if (rec[1] == m_nLastMasterTimeCode)
        return;
    m_nLastMasterTimeCode = rec[1];
    // The backup's time-code pass comes here on every new time code of the master.
    DebugLazy([&] {
        return QString::fromUtf8("Airvane-CQXLogicControl-SyncClockrun ,同步时码主播,%1,%2 ms,备,%3,%4 ms,差值,%5 ms")
            .arg(master, 0, 16)
            .arg(masterMs)
            .arg(*position, 0, 16)
            .arg(ownMs)
            .arg(gap);
    });
    if (checkGap && std::llabs(gap) < 5000)
        return;
    if (m_onAir.mediatype != playout::kMediaTypeClip) {
        m_onAir.breakpoint = rec[1];
    } else {
        const std::int64_t now = SteadyClock().Now().count();
        if (!m_nLastReseekMs || now - *m_nLastReseekMs > 2000) {
            m_nLastReseekMs = now;
            if (CDCBaseOutFrame* host = playout::GetHostFrame()) {
                host->m_card.MediaPause();
                const int rc = host->m_card.MediaSeek(master, static_cast<std::uint32_t>(m_onAir.outpoint));
                Log("SyncClockrun", rc == 0 ? QString::fromUtf8("MediaSeek成功") : QString::fromUtf8("MediaSeek失败"));
                host->m_card.MediaPlay();
            }
        }
    }
    *position = master;
}

// ---- forward open and auto-save --------------------------------------------------------------------------

std::chrono::milliseconds CQXLogicControl::ForwardPace() const
{
    const std::int64_t pause = std::min(m_nForwardOpenIdleMs.load(), m_nForwardSaveDueMs.load());
    return std::chrono::milliseconds(std::clamp<std::int64_t>(pause, kForwardPaceMs, kForwardIdlePaceMs));
}

void CQXLogicControl::WakeForwardPass()
{
    if (m_forwardWorker)
        m_forwardWorker->Kick();
    // The timed-item pass skips the waiting item and the one to resume: a change of either may
    // bring another timed item forward.
    WakeTimingPass();
}

void CQXLogicControl::WakeTimingPass()
{
    if (m_timingWorker)
        m_timingWorker->Kick();
}

int CQXLogicControl::OpenForwardWaitFile()
{
    // Unless found otherwise below, the next pass comes at the usual 20 ms.
    m_nForwardOpenIdleMs = kForwardPaceMs;
    std::unique_lock lock(m_csWaiting);
    if (m_nWaitIndex.load() < 0) {
        if (m_nArmedSoleId >= 0)
            ArmTimedSwitchLocked(-1, false);  // the armed item left the list
        else
            m_nForwardOpenIdleMs = kForwardIdlePaceMs;  // nothing waits: a new waiting item kicks
        return 0;
    }
    const std::int64_t plannedMs = m_nWaitPlannedMs >= 0 ? m_nWaitPlannedMs : m_waiting.playtime;
    // This runs every 20 ms; most passes have nothing to do. The clock and the dates (a store call
    // and local-time conversions) are read only by a pass that may act on them.
    // A timed item the output waits for is watched even when it could not be opened yet: at its
    // time the switch either opens it or skips it, and the list goes on.
    const bool openFailed = m_nOpenFailSoleId.load() == m_waiting.soleid;
    const bool watchStart =
        !m_bTrackWaitTime.load() && (m_bWaitOpened.load() || (openFailed && m_bTimedWaitPending.load()));
    const bool mayOpen = !m_bWaitOpened.load() && (!m_bLoopWrapped.load() || m_bTimedWaitPending.load());
    if (watchStart || m_nArmedSoleId >= 0)
        ArmTimedSwitchLocked(plannedMs, watchStart);
    if (!watchStart && !mayOpen) {
        // Opened, and following the item on air: nothing to do until the waiting item changes.
        if (m_nArmedSoleId < 0)
            m_nForwardOpenIdleMs = kForwardIdlePaceMs;
        return 0;
    }
    platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
    platform::OleDate planned;
    StartTimeToDate(&planned, plannedMs);
    // A planned start is reached on the exact millisecond, not half a second early.
    if (watchStart && GetPlayClockMs() >= plannedMs) {
        QString compare;
        FormatClockCompare(&compare, &planned, &now);
        Log("CQXLogicControl::OpenForwardWaitFile", QString::fromUtf8("时间到:") + compare);
        if (!IsBackup()) {
            {
                std::lock_guard switched(m_csSwitched);
                m_nSwitchedMediaId = playout::kSwitchByTime;
            }
            m_timeCodeWorker->Reset();
            m_nextWorker->Set();
        }
        m_bTrackWaitTime = 1;
        return 0;
    }
    // Opened ahead in the 3 s before its start, counted in milliseconds: a date in whole seconds
    // would put a start later in the current second behind the clock, and an item that must cut in
    // at its time (an insert point) would never be opened for it.
    const std::int64_t clockMs = GetPlayClockMs();
    // A start more than 3 s away with nothing to watch: the pass has nothing to do until the open
    // window, looked at a second early (the window is counted in whole seconds of the dates).
    if (!watchStart && m_nArmedSoleId < 0 && plannedMs >= clockMs && SecondsBetween(planned, now) > 3)
        m_nForwardOpenIdleMs = plannedMs - clockMs - 4000;
    if (mayOpen && plannedMs >= clockMs && SecondsBetween(planned, now) <= 3) {
        // A clip that failed to open (missing, still copying, unreadable) is tried again once a
        // second until it is due, not on every 20 ms pass.
        if (openFailed && clockMs < m_nOpenRetryAtMs)
            return 0;
        if (!openFailed)
            Log("CQXLogicControl::OpenForwardWaitFile", QString::fromUtf8("提前打开:") + m_waiting.mediapath);
        // Opening reads the file: the waiting item's lock is let go meanwhile, so a switch never
        // waits for it. Opened counts only for the item that is still the waiting one.
        const ItemInfo item = m_waiting;
        lock.unlock();
        const bool opened = OpenProgram(item) != 0;
        lock.lock();
        if (opened && m_nWaitIndex.load() >= 0 && m_waiting.soleid == item.soleid) {
            m_bWaitOpened = 1;
            return 1;
        }
        m_nOpenRetryAtMs = clockMs + 1000;
    }
    return 0;
}

bool CQXLogicControl::SaveTempList()
{
    if (m_pStorage == nullptr || m_bUnloading.load())
        return false;
    return m_pStorage->SaveFile(m_strTempListPath);
}

int CQXLogicControl::AutoSaveList()
{
    if (m_pStorage == nullptr) {
        m_nForwardSaveDueMs = kForwardIdlePaceMs;
        return 0;
    }
    const std::int64_t now = SteadyClock().Now().count();
    if (!m_nLastAutoSaveMs)
        m_nLastAutoSaveMs = now;  // the first pass only starts the count
    if (now - *m_nLastAutoSaveMs < 1000) {
        m_nForwardSaveDueMs = *m_nLastAutoSaveMs + 1000 - now;
        return 0;
    }
    m_nLastAutoSaveMs = now;
    m_nForwardSaveDueMs = 1000;
    const std::int64_t cpuStart = ThreadCpuNs();
    const std::uint32_t crc = m_pStorage->GetListCrc();
    const int onAirIndex = m_nOnAirIndex.load();
    if (crc != m_nLastListCrc || onAirIndex != m_nLastSavedOnAirIndex) {
        SaveTempList();
        m_nLastListCrc = crc;
        m_nLastSavedOnAirIndex = onAirIndex;
    }
    if (m_pStorage->GetItemCount() != 0) {
        unsigned int soleid = 0;
        unsigned int position = 0;
        {
            std::lock_guard lock(m_csOnAir);
            soleid = static_cast<unsigned int>(m_onAir.soleid);
            position = m_nPlayPos;
        }
        // Written when it moved: while nothing plays (paused, stopped) the file stays as it is.
        const std::array<std::int64_t, 3> point{soleid, position, m_nLoopStartMs.load()};
        if (point != m_lastAutoBreakPoint) {
            SaveBreakPoint(m_strListName, soleid, position);
            m_lastAutoBreakPoint = point;
        }
    }
    m_nAutoSaveCpuNs += ThreadCpuNs() - cpuStart;
    return 1;
}

// ---- timed items ------------------------------------------------------------------------------------------

void CQXLogicControl::TimingProgramControl()
{
    // The waiting item is the forward pass's: skipped here. With none waiting nothing is skipped (the
    // record left behind may carry any soleid, 0 too, which an item added later may get).
    int waitingSoleId = -1;
    std::int64_t waitingPlannedMs = -1;
    int waitingFps = 25;
    {
        std::lock_guard lock(m_csWaiting);
        if (m_nWaitIndex.load() >= 0) {
            waitingSoleId = m_waiting.soleid;
            waitingPlannedMs = m_nWaitPlannedMs;
            waitingFps = m_waiting.mediafps > 0 ? m_waiting.mediafps : 25;
        }
    }
    std::unique_lock lock(m_csList);
    ItemInfo candidate;
    if (!GetDueTimingProgram(&candidate, waitingSoleId))
        return;
    platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
    platform::OleDate planned;
    StartTimeToDate(&planned, candidate.starttime);
    if (SecondsBetween(planned, now) != 0)
        return;
    // A waiting item due to start before the timed one goes on air first, however short its time
    // before it: the timed item cuts into it on its own frame (it becomes the waiting item when that
    // one starts). Taken over only when the waiting item's start has passed without it (the item on
    // air ran over), with two frames of slack for the frame each item holds at its end.
    const std::int64_t candidateMs = static_cast<std::int64_t>(static_cast<std::uint32_t>(candidate.starttime));
    const std::int64_t slackMs = 2 * (1000 + waitingFps - 1) / waitingFps;
    if (waitingPlannedMs >= 0 && waitingPlannedMs < candidateMs && GetPlayClockMs() <= waitingPlannedMs + slackMs)
        return;
    QString compare;
    FormatClockCompare(&compare, &planned, &now);
    Log("CQXLogicControl::TimingProgramControl", QString::fromUtf8("定时节目时间到:") + compare);
    // Opening reads the file: the list lock is let go meanwhile, so a switch never waits for it. The
    // candidate becomes the waiting item only when it is still the timed item due.
    lock.unlock();
    if (!OpenProgram(candidate))
        return;
    lock.lock();
    ItemInfo again;
    if (!GetDueTimingProgram(&again, waitingSoleId) || again.soleid != candidate.soleid)
        return;
    SetWaitPrgInfo(candidate);
    m_bWaitOpened = 1;
}

std::chrono::milliseconds CQXLogicControl::TimingPace()
{
    // Every timed start still to come counts, also those the pass skips for now (the waiting item,
    // one played or to resume): the pause is then never longer than the pass needs, and no change
    // of those marks has to kick it.
    std::int64_t nextMs = -1;
    std::int64_t nowMs = 0;
    {
        std::lock_guard lock(m_csList);
        nowMs = GetPlayClockMs();
        for (const auto& group : m_groups) {
            if (!group)
                continue;
            const ItemInfo& head = group->m_head;
            if (head.playmode != PLAYMODE_TIMED && head.playmode != PLAYMODE_TIMED_INSERT)
                continue;
            const std::int64_t startMs = static_cast<std::int64_t>(static_cast<std::uint32_t>(head.starttime));
            if (startMs >= nowMs && (nextMs < 0 || startMs < nextMs))
                nextMs = startMs;
        }
    }
    if (nextMs < 0)
        return std::chrono::milliseconds(kTimingLongestPaceMs);
    return std::chrono::milliseconds(std::clamp(nextMs - nowMs - kTimingLeadMs, kTimingPaceMs, kTimingLongestPaceMs));
}

int CQXLogicControl::GetDueTimingProgram(ItemInfo* out, int excludeSoleId)
{
    if (out == nullptr)
        return 0;
    std::lock_guard lock(m_csList);
    const std::int64_t nowMs = GetPlayClockMs();
    const int onAirIndex = m_nOnAirIndex.load();
    const int resumeSoleId = m_nResumeSoleId.load();
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        const ItemInfo& head = group->m_head;
        if (head.playmode != PLAYMODE_TIMED && head.playmode != PLAYMODE_TIMED_INSERT)
            continue;
        if (head.playstate == PLAYSTATE_PLAYED || head.index == onAirIndex)
            continue;
        // Exact milliseconds: a start that is now or still to come.
        if (static_cast<std::int64_t>(static_cast<std::uint32_t>(head.starttime)) < nowMs)
            continue;
        if (head.soleid == excludeSoleId || head.soleid == resumeSoleId)
            continue;
        if (!RefreshGroupHeadSource(group.get()))
            continue;
        group->GetHeadItem(out);
        out->playtime = head.starttime;
        return 1;
    }
    return 0;
}

// ---- the end of an item and the switch to the next ---------------------------------------------------------

void CQXLogicControl::ReceiveEndEvent()
{
    if (IsBackup()) {
        m_bEndEventPending = 1;
        m_timeCodeWorker->Reset();
        Log("CQXLogicControl::SDKEndEvent_Dealer", QString::fromUtf8("备播，暂停时码"));
        // The role may have turned between the look above and the mark: a take-over that looked
        // for the mark before it was set would never re-trigger this end, and the clip's last
        // frame would stay on air. Whoever takes the mark back handles the end, once.
        if (IsBackup() || m_bEndEventPending.exchange(0) == 0)
            return;
    }
    {
        std::lock_guard lock(m_csOnAir);
        m_onAir.playstate = PLAYSTATE_PLAYED;
    }
    Log("CQXLogicControl::ReceiveEndEvent", QString::fromUtf8("第%1条SDK结束事件").arg(m_nOnAirNumber.load()));
    m_nStuckState = 0;
    m_bAutoSwitch = 1;
    m_nextWorker->Set();
    Log("CQXLogicControl::ReceiveEndEvent", QString::fromUtf8("触发播放事件"));
}

int CQXLogicControl::PlayNextProgram()
{
    // The panels and the caption plug-in run on this thread before the switch: a slow one delays it,
    // and the log says so.
    const auto notifyFrom = std::chrono::steady_clock::now();
    ProgramInfo onAirInfo;
    {
        std::lock_guard lock(m_csOnAir);
        m_onAirInfo.timeCode = 0;
        onAirInfo = m_onAirInfo;
    }
    SendToPlugIn(kClockrun, CUEFOLIO_ONAIR_INFO, reinterpret_cast<long>(&onAirInfo), 0);
    PlayPositionInfo position{0, onAirInfo.length};
    SendToPlugIn(kPeekair, CUEFOLIO_PLAY_TIMECODE, reinterpret_cast<long>(&position), 0);
    ClearCGFile();
    SendToPlugIn(kCapsway, CUEFOLIO_ITEM_START, 0, 0);
    m_stuckWorker->Reset();
    const auto notifyMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - notifyFrom).count();
    if (notifyMs >= 10)
        Log("CQXLogicControl::PlayNextProgramt", QString::fromUtf8("切换前通知插件耗时 %1 ms").arg(notifyMs));
    Log("CQXLogicControl::PlayNextProgramt", QString::fromUtf8("准备切换下一条"));

    // The end of the list clears the on-air record before the as-run entry of the item that ended
    // is closed below: keep what was on air when the switch was asked for.
    ItemInfo leaving;
    std::uint32_t leavingPosition = 0;
    {
        std::lock_guard lock(m_csOnAir);
        leaving = m_onAir;
        leavingPosition = m_nPlayPos;
    }
    int result = 0;
    if (!IsBackup())
        result = PlayingPrgEndManage();

    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (result != 0) {
        bool stopLine = false;
        bool relay = false;
        {
            std::lock_guard lock(m_csOnAir);
            stopLine = m_onAir.StopLineState == 1;
            relay = m_onAir.mediatype != playout::kMediaTypeClip;
        }
        if (stopLine) {
            Log("CQXLogicControl:::PlayNextProgram", QString::fromUtf8("停止行暂停"));
            // The pause command takes the engine's locks itself, in their order.
            DealPeekairMsg(2, 0);
            std::lock_guard lock(m_csOnAir);
            if (!relay) {
                // Hold the item at the frame it starts on (its break point), not at the clip's first
                // frame: a trimmed clip must not show what lies before its in point.
                if (host != nullptr)
                    host->m_card.MediaSeek(static_cast<std::uint32_t>(m_onAir.breakpoint),
                                           static_cast<std::uint32_t>(m_onAir.outpoint));
                Log("DealPeekairMsg", QStringLiteral("MediaSeek"));
            } else {
                m_onAir.breakpoint = 0;
            }
        } else {
            EnginePause(std::chrono::milliseconds(100));
            m_nStuckState = 1;
            m_bAutoSwitch = 0;
            m_timeCodeWorker->Set();
            m_stuckWorker->Set();
            Log("CQXLogicControl::PlayNextProgramt", QString::fromUtf8("开始发送时码"));
        }
        if (m_bManualNext.load())
            CheckCountDown(1, 1);
    } else {
        if (m_bManualNext.load()) {
            m_nStuckState = 1;
            m_bAutoSwitch = 0;
            m_timeCodeWorker->Set();
            m_stuckWorker->Set();
        }
        m_timeCodeWorker->Reset();
        m_stuckWorker->Reset();
        if (host != nullptr && host->m_nCuefolioPlayState == playout::kHostPlaying)
            host->m_nCuefolioPlayState = playout::kHostStopped;
        Log("CQXLogicControl::PlayNextProgramt", QString::fromUtf8("播放下一条不成功"));
        if (m_nWaitIndex.load() < 0) {
            ItemInfo ended;
            std::uint32_t position = 0;
            {
                std::lock_guard lock(m_csOnAir);
                ended = m_onAir;
                position = m_nPlayPos;
            }
            if (ended.index < 0 && leaving.index >= 0 && !m_bEndLogged.load()) {
                ended = leaving;
                position = leavingPosition;
            }
            if (ended.index < 0)
                ended.soleid = 0;
            AnalyProgramBreakinfo(ended, ItemInfo{}, position, 0, -1);
            m_bEndLogged = 1;
            m_nOnAirIndex = -1;
            if (m_pStorage != nullptr) {
                if (!IsBackup())
                    m_pStorage->SetInPlay(-1, 0);
                SaveTempList();
            }
            bool shutDown = false;
            if (host != nullptr) {
                std::lock_guard lock(host->m_csConfig);
                shutDown = host->m_bShutDown;
            }
            if (shutDown && host != nullptr) {
                Log("CQXLogicControl::PlayNextProgramt", QString::fromUtf8("调用自动关机接口"));
                if (IsMaster() && m_pStorage != nullptr) {
                    const std::int32_t state = m_nConsultState.load();
                    m_pStorage->SendCommand(SYNC_OP_PEER_SHUTDOWN, &state, sizeof(state));
                    Log("CQXLogicControl::PlayNextProgram()", QString::fromUtf8("通知对方——主播机软件即将自动关机"));
                }
                host->ShutDown();
            }
        }
    }
    m_bManualNext = 0;
    return result;
}

// ---- save hook, stuck clip, consult, link ---------------------------------------------------------------------

void CQXLogicControl::batFileThread()
{
    const QString hook = SaveHookPath();
    // No shell: the list path goes to the hook as one argument, whatever characters it holds.
    const bool started = !hook.isEmpty() && QProcess::startDetached(hook, {m_strListPath});
    Log("batFileThread", started ? QString::fromUtf8("打开savecuefolio.sh成功!") : QString::fromUtf8("打开savecuefolio.sh失败!"));
}

std::chrono::milliseconds CQXLogicControl::StuckPace() const
{
    if (!m_bStuckWatching)
        return std::chrono::milliseconds(kStuckIdlePaceMs);
    const std::int64_t dueMs = m_nStuckLastTickMs + kStuckMs + 1;
    return std::chrono::milliseconds(
        std::clamp<std::int64_t>(dueMs - SteadyClock().Now().count(), 1, kStuckMs + 1));
}

void CQXLogicControl::StuckClipPass()
{
    ItemInfo onAir;
    {
        std::lock_guard lock(m_csOnAir);
        onAir = m_onAir;
        onAir.breakpoint = static_cast<std::int32_t>(m_nPlayPos);
    }
    MediaFileTimeCodeException(&onAir);
}

void CQXLogicControl::AdjustCousultResult()
{
    if (m_pStorage == nullptr || !IsPlayoutMachine(HostRunMode()))
        return;
    const int result = m_pStorage->GetConsultResult();
    const int before = m_nConsultState.load();
    bool changed = false;
    if (result != before) {
        Log("CQXLogicControl::AdjustCousultResult", QString::fromUtf8("前一次") + GetConsultStateText(before));
        SetMachineState(result);
        Log("CQXLogicControl::AdjustCousultResult", QString::fromUtf8("当前") + GetConsultStateText(m_nConsultState.load()));
        changed = true;
    }
    if (IsMaster() && m_nPeerBackup.load() == 1) {
        PushBaseDate();
        m_pStorage->ResetCuefolio();
        SetPlayProgramMsg();
        Log("CQXLogicControl::AdjustCousultResult", QString::fromUtf8("ResetCuefolio()命令后"));
        m_nPeerBackup = 2;
    }
    if (IsBackup() && changed) {
        const std::int32_t state = m_nConsultState.load();
        m_pStorage->SendCommand(SYNC_OP_PEER_STATE, &state, sizeof(state));
        Log("CQXLogicControl::AdjustCousultResult", QString::fromUtf8("通知对方——切为备播"));
    }
}

void CQXLogicControl::LinkNotifyPass()
{
    if (m_link == nullptr)
        return;
    std::vector<ItemInfo> items = m_link->GetReceivedItems();
    if (m_pFaceObj == nullptr)
        return;
    m_pFaceObj->SetPendingCommand(51);
    const int result = UpdateCuefolio(items);
    m_link->SendEngineNotify(result);
    m_pFaceObj->SetPendingCommand(-1);
}
