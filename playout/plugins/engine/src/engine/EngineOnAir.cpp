// Putting an item on air: the end of a clip, the end-of-item decision, opening the next deck and
// switching decks, relay items on the switcher or a capture input, the start of an item with its
// notifications and caption package, the stuck-clip watch, the automatic begin/end test and stop.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "Corestead/card/PackedTimeCode.h"
#include "EngineInternal.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/PlaylistLinkPayloads.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "Vexmira/Vexmira.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <mutex>
#include <string>

using playout::engine::kStuckMs;

namespace {

void Log(const char* tag, const QString& text)
{
    WriteInfoLog(1, QString::fromUtf8(tag), text);
}

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

log4cplus::Logger DebugLogger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.engine.debug");
}

void Debug(const QString& text)
{
    LOG4CPLUS_DEBUG(DebugLogger(), text.toStdString());
}

const QString kClockrunName = QStringLiteral("Clockrun.dll");
const QString kPeekairName = QStringLiteral("Peekair.dll");
const QString kCapswayName = QStringLiteral("Capsway.dll");

// The box types and answers of the host's OnMessageBox.
constexpr unsigned int kBoxYesNo = 4;
constexpr long kAnswerYes = 6;
// No operator setting may block a switching thread longer than this.
constexpr int kMaxSwitchDelayMs = 180'000;
// The automatic test plays the first and the last this many seconds of each item.
constexpr int kAutoTestSeconds = 5;

bool IsRelay(int mediatype)
{
    return mediatype == playout::kMediaTypeSwitcher || mediatype == playout::kMediaTypeCapture;
}

int Fps(const ItemInfo& item)
{
    return item.mediafps > 0 ? item.mediafps : 25;
}

// The packed time code of a frame count at a whole frame rate.
std::uint32_t FramesToTimeCode(std::int64_t frames, int fps)
{
    if (frames < 0)
        frames = 0;
    const std::int64_t perHour = static_cast<std::int64_t>(fps) * 3600;
    const int hours = static_cast<int>(std::min<std::int64_t>(frames / perHour, 255));
    frames -= static_cast<std::int64_t>(hours) * perHour;
    const int minutes = static_cast<int>(frames / (static_cast<std::int64_t>(fps) * 60));
    frames -= static_cast<std::int64_t>(minutes) * fps * 60;
    const int seconds = static_cast<int>(frames / fps);
    return playout::PackTimeCode(hours, minutes, seconds, static_cast<int>(frames - static_cast<std::int64_t>(seconds) * fps));
}

std::uint32_t ClampToU32(std::int64_t value)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, UINT32_MAX));
}

}  // namespace

// ---- the end of a clip -----------------------------------------------------------------------------

// On the card library's thread: one id compared, one event set. An end of a clip that has left the
// air (after a manual switch) must never switch again.
void CQXLogicControl::media_file_end_dealer(_MEDIA_SINGAL_INFO* info)
{
    if (info == nullptr)
        return;
    const int ended = static_cast<int>(info->nEndIndex);
    Log("CQXLogicControl::media_file_end_dealer", Text("结束回调 EndIndex_%1").arg(ended));
    int switched = 0;
    {
        std::lock_guard lock(m_csSwitched);
        switched = m_nSwitchedMediaId;
    }
    if (switched != ended) {
        Log("CQXLogicControl::media_file_end_dealer",
            Text("结束索引与打开播放节目索引不一致:EndIndex_%1,SwitchIndex_%2").arg(ended).arg(switched));
        return;
    }
    Log("CQXLogicControl::media_file_end_dealer", Text("SDK结束回调处理"));
    ReceiveEndEvent();
}

// ---- the end of an item ----------------------------------------------------------------------------

int CQXLogicControl::PlayingPrgEndManage()
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    // The operator's question before a timed item is asked with every engine lock released: the
    // GUI thread that shows it takes the list lock itself (a second "next"). The answer holds only
    // for the item it was asked about.
    bool confirmed = false;
    int askedSoleId = 0;
    int askedIndex = -1;
    // Items due now whose clips cannot be opened are skipped one after the other, at most as many
    // as the list holds: with loop play a list of nothing but such items would come round again.
    int skips = 0;
    for (;;) {
        auto list = playout::engine::LockForSwitch(m_csList, "CQXLogicControl::PlayingPrgEndManage", "列表锁");
        if (m_nWaitIndex.load() < 0) {
            const int onAir = m_nOnAirIndex.load();
            if (onAir >= 0)
                SetItemPlayState(onAir, PLAYSTATE_PLAYED, -1);
            ResetPlayState();
            DealListChange({playout::kListChanged, 0, false, false, QString(), 0, false});
            return 0;
        }
        auto waiting = playout::engine::LockForSwitch(m_csWaiting, "CQXLogicControl::PlayingPrgEndManage", "待播锁");
        const ItemInfo w = m_waiting;
        const std::int64_t plannedMs = m_nWaitPlannedMs >= 0 ? m_nWaitPlannedMs
                                                             : static_cast<std::int64_t>(static_cast<std::uint32_t>(w.playtime));
        if (confirmed && (w.soleid != askedSoleId || w.index != askedIndex)) {
            Log("CQXLogicControl::PlayingPrgEndManage", Text("待播节目已改变，不切换"));
            return 0;
        }

        if (w.mediatype == playout::kMediaTypeListFile) {
            if (w.playmode == PLAYMODE_TIMED && plannedMs > GetPlayClockMs() && !m_bWaitOpened.load()) {
                if (host != nullptr)
                    host->m_nCuefolioPlayState = playout::kHostWaitingTimed;
                platform::OleDate planned;
                StartTimeToDate(&planned, plannedMs);
                const platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
                QString compare;
                FormatClockCompare(&compare, &planned, &now);
                Log("PlayingPrgEndManage", Text("定时播表时间未到:") + compare);
                return 0;
            }
            StopCuefolio();
            NewCuefolioMsg();
            Log("PlayingPrgEndManage", Text("加载待播播表"));
            LoadCuefolio(GetListFilePath(w.mediapath), 0, 1);
            return 0;
        }

        const bool timed = w.playmode == PLAYMODE_TIMED || w.playmode == PLAYMODE_TIMED_INSERT;
        const bool resumeItem = w.soleid == m_nResumeSoleId.load();
        if (timed && !resumeItem && m_bManualNext.load() && !confirmed) {
            askedSoleId = w.soleid;
            askedIndex = w.index;
            waiting.unlock();
            list.unlock();
            const long answer =
                host != nullptr ? host->OnMessageBox(QStringLiteral("Cuefolio"), LoadHostString(17041), kBoxYesNo) : 0;
            if (answer != kAnswerYes)
                return 0;
            confirmed = true;
            continue;  // the locks again, and the waiting item checked again
        }

        if (!m_bWaitOpened.load()) {
            Log("PlayingPrgEndManage", Text("打开待播条目"));
            if (!OpenProgram(w)) {
                // A timed item still to come keeps its time: the forward open tries it again until
                // then. Anything due now that cannot be opened gives way to the next playable item,
                // on this same frame, instead of stopping the list.
                const bool stillToCome = timed && !resumeItem && !m_bManualNext.load() && plannedMs > GetPlayClockMs();
                if (!stillToCome) {
                    if (++skips > std::max(GetItemCount(), 1))
                        return 0;
                    SkipUnopenedItem(w);
                    confirmed = false;
                    UpdateWaitPrg(0, 0);
                    continue;  // the locks again, and the new waiting item
                }
            }
        }
        if (m_bLoopWrapped.load())
            ResetLoopPlayDate();

        if (timed && !resumeItem && !m_bManualNext.load()) {
            // Exact milliseconds: a timed item never starts before its planned frame.
            if (plannedMs > GetPlayClockMs()) {
                if (host != nullptr)
                    host->m_nCuefolioPlayState = playout::kHostWaitingTimed;
                platform::OleDate planned;
                StartTimeToDate(&planned, plannedMs);
                const platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
                QString compare;
                FormatClockCompare(&compare, &planned, &now);
                Log("CQXLogicControl::PlayingPrgEndManage", Text("定时时间未到:") + compare);
                const bool loopCase = m_bLoopWrapped.load() && m_nOnAirIndex.load() >= 0;
                if (loopCase) {
                    SetItemPlayState(m_nOnAirIndex.load(), PLAYSTATE_PLAYED, -1);
                    m_nOnAirIndex = -1;
                }
                m_bTimedWaitPending = 1;
                WakeForwardPass();
                if (m_bLoopWrapped.load()) {
                    std::vector<ItemInfo> items;
                    GetListData(items);
                    if (m_pFaceObj != nullptr)
                        m_pFaceObj->SynLogicData(playout::kListChanged, items, 0, QString(), 0);
                    if (!IsBackup())
                        UpdateXmlPlayState(items);
                }
                return 0;
            }
            if (!m_bWaitOpened.load())
                return 0;
        }

        std::uint32_t p = 0;
        {
            std::lock_guard onAirLock(m_csOnAir);
            p = m_nPlayPos;
            m_nSwitchOutPos.reset();
        }
        const std::int64_t c = GetPlayClockMs();

        if (!PlayingProgram(w)) {
            waiting.unlock();
            list.unlock();
            m_nPendingLocalPlayMs = -1;
            return 0;
        }
        if (host != nullptr)
            host->m_card.SetAudioChannel(static_cast<unsigned>(w.audiochannel));
        Log("PlayingPrgEndManage", Text("设置声道"));

        ItemInfo ended;
        std::uint32_t endPoint = 0;
        int breakType = 0;
        {
            std::lock_guard onAirLock(m_csOnAir);
            // The last frame the outgoing clip aired was read from its deck at the switch; an
            // interrupted item resumes on the frame after it, so no frame is shown twice.
            if (m_nSwitchOutPos && m_onAir.mediatype == playout::kMediaTypeClip) {
                const int fps = Fps(m_onAir);
                std::int64_t next = playout::TimeCodeFramesAt(*m_nSwitchOutPos, fps) + 1;
                next = std::min<std::int64_t>(next, playout::TimeCodeFramesAt(static_cast<std::uint32_t>(m_onAir.outpoint), fps));
                p = FramesToTimeCode(next, fps);
            }
            const int onAirIndex = m_nOnAirIndex.load();
            if (m_bLoopWrapped.load()) {
                Log("PlayingPrgEndManage", Text("播表所有节目变为未播"));
                ClearPlayStates();
                m_bLoopWrapped = 0;
                WakeForwardPass();
                m_nLoopStartMs = PlayClockNow().ticks / 10'000;  // saved with the break point
            } else if (onAirIndex >= 0) {
                const bool interrupted =
                    (w.playmode == PLAYMODE_INSERT_POINT && !resumeItem) ||
                    (w.playmode == PLAYMODE_TIMED_INSERT && !m_bManualNext.load() && !m_bTimedWaitPending.load() &&
                     m_onAir.playstate != PLAYSTATE_PLAYED);
                if (interrupted) {
                    m_nResumeSoleId = m_onAir.soleid;
                    m_nResumePoint = p;
                    Log("PlayingPrgEndManage", Text("中断ID:%1,唯一ID:%2,中断点:0x%3")
                                                   .arg(onAirIndex)
                                                   .arg(m_onAir.soleid)
                                                   .arg(p, 0, 16));
                    SetItemPlayState(onAirIndex, PLAYSTATE_NOT_PLAYED, -1);
                } else {
                    SetItemPlayState(onAirIndex, PLAYSTATE_PLAYED, -1);
                }
            }
            if (m_bEmergencyOnAir.load()) {
                ended = m_emergencyItem;
                endPoint = MsToTimeCode(ClampToU32(c - static_cast<std::uint32_t>(m_emergencyItem.playtime)), 25);
                m_bEmergencyOnAir = 0;
            } else if (!m_bEndLogged.load()) {
                ended = m_onAir;
                endPoint = p;
            }
            m_onAir = w;
            PrgStartManage();
            m_bEndLogged = 0;
            breakType = m_bManualNext.load() ? 3 : 0;
        }
        playout::ListChangeRecord change{playout::kListChanged, 0, false, true, QString(), 0, c != 0};
        DealListChange(change);
        const int resumeSoleId = m_nResumeSoleId.load();
        waiting.unlock();
        list.unlock();
        AnalyProgramBreakinfo(ended, w, endPoint, breakType, resumeSoleId);
        RunPendingLocalPlay();
        return 1;
    }
}

// ---- opening and switching ----------------------------------------------------------------------------

int CQXLogicControl::OpenProgram(ItemInfo item)
{
    int mediaId = 0;
    if (item.mediatype == playout::kMediaTypeSwitcher)
        mediaId = -1;
    else if (item.mediatype == playout::kMediaTypeCapture)
        mediaId = -2;
    if (item.mediatype != playout::kMediaTypeClip) {
        std::lock_guard lock(m_csOpened);
        m_nOpenedSoleId = item.soleid;
        m_nOpenedMediaId = mediaId;
        return 1;
    }
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr)
        return 0;
    std::lock_guard deckOpen(m_csDeckOpen);
    const QString path = GetMediaPhysicalPath(item.mediapath);
    // The retries of an item whose open failed are not logged again: the forward open tries it
    // until it is due, and a pass every 20 ms once wrote hundreds of lines for one bad file.
    const bool retry = m_nOpenFailSoleId.load() == item.soleid;
    if (!retry)
        Log("CQXLogicControl::OpenProgram", Text("开始调用MediaNextOpenEx:") + path);
    const std::wstring native = path.toStdWString();
    unsigned opened = 0;
    if (path.isEmpty() || host->m_card.MediaNextOpenEx(native.c_str(), opened) != 0) {
        if (!retry)
            Log("CQXLogicControl::OpenProgram", Text("MediaNextOpenEx:打开素材失败"));
        m_nOpenFailSoleId = item.soleid;
        WakeForwardPass();
        return 0;
    }
    if (retry) {
        m_nOpenFailSoleId = -1;
        Log("CQXLogicControl::OpenProgram", Text("重试打开素材成功:") + path);
    }
    if (item.breakpoint != 0 || item.outpoint != item.totallen) {
        const int rc = host->m_card.MediaNextSeek(static_cast<std::uint32_t>(item.breakpoint),
                                                  static_cast<std::uint32_t>(item.outpoint));
        Log("OpenProgram", rc == 0 ? Text("调用MediaNextSeek成功") : Text("调用MediaNextSeek失败"));
    }
    {
        std::lock_guard lock(m_csOpened);
        m_nOpenedSoleId = item.soleid;
        m_nOpenedMediaId = static_cast<int>(opened);
    }
    Log("OpenProgram", Text("打开节目索引:SoleID_%1,OpenIndex_%2").arg(item.soleid).arg(static_cast<int>(opened)));
    return 1;
}

int CQXLogicControl::PlayingProgram(ItemInfo item)
{
    m_bRelayPending = 0;
    if (item.mediatype == playout::kMediaTypeSwitcher)
        return PlaySwitcher(item.mediapath.trimmed().toInt(), item.outpoint == 0 ? 1 : 0);
    if (item.mediatype == playout::kMediaTypeCapture)
        return PlayCapture(item.mediapath.trimmed().toInt(), 0, 0);
    if (item.mediatype != playout::kMediaTypeClip)
        return 0;
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr)
        return 0;

    const int before = m_nCurSource.load();
    {
        // The outgoing deck's last frame, read before the switch (a card that keeps no switch state
        // gives only this; the card's own record below replaces it).
        std::lock_guard onAirLock(m_csOnAir);
        std::uint32_t position = 0;
        unsigned status = 0;
        if (before == playout::kSourceMedia && host->m_card.MediaGetStatus(status) == 0 &&
            host->m_card.MediaGetTimeCode(position) == 0)
            m_nSwitchOutPos = position;
    }

    // The next deck must hold this item's clip: after a timed item was opened over the waiting one,
    // switching blindly would air another item's clip under this item's name.
    auto deckOpen = playout::engine::LockForSwitch(m_csDeckOpen, "PlayingProgram", "下一播放器打开");
    int openedSoleId = 0;
    {
        std::lock_guard lock(m_csOpened);
        openedSoleId = m_nOpenedSoleId;
    }
    if (openedSoleId != item.soleid) {
        Log("PlayingProgram", Text("切换节目索引与打开节目索引不一致:Switch_ SoleID_%1,Open_SoleID_%2")
                                  .arg(item.soleid)
                                  .arg(openedSoleId));
        if (!OpenProgram(item))
            return 0;
    }

    if (item.StopLineState == 1) {
        Log("PlayingProgram", Text("MediaEnableFirstFramePause前"));
        host->m_card.MediaEnableFirstFramePause();
        Log("PlayingProgram", Text("MediaEnableFirstFramePause后"));
    }
    Log("PlayingProgram", Text("调用MediaSwitch前"));
    if (host->m_card.MediaSwitch() != 0) {
        // The clip stays on the next deck and the old switched pair keeps its end event; the router
        // stays where it is, as a stopped deck must not replace a live source.
        WriteInfoLog(1, QStringLiteral("PlayingProgram"), Text("调用MediaSwitch失败"));
        return 0;
    }
    // A switch the card made on its own frame (armed for a timed clip) or just now: the card knows
    // the last frame the outgoing clip showed, whatever happened since the read above.
    NV_SWITCH_STATE state{};
    const bool cardState = host->m_card.MediaGetSwitchState(state) == 0;
    int openedMediaId = 0;
    {
        std::lock_guard lock(m_csOpened);
        openedSoleId = m_nOpenedSoleId;
        openedMediaId = m_nOpenedMediaId;
    }
    deckOpen.unlock();
    if (cardState && state.nOutMediaId != 0 && before == playout::kSourceMedia) {
        std::lock_guard onAirLock(m_csOnAir);
        m_nSwitchOutPos = state.nOutTimeCode;
    }
    if (const int armed = m_nArmedSoleId.exchange(-1); armed >= 0) {
        m_nArmedPlannedMs = -1;
        Log("PlayingProgram", Text("预约切换已完成:SoleID_%1,第%2帧").arg(armed).arg(state.nTick));
    }
    {
        std::lock_guard lock(m_csSwitched);
        m_nSwitchedSoleId = openedSoleId;
        m_nSwitchedMediaId = openedMediaId;
    }
    Log("PlayingProgram", Text("在播节目索引:SoleID_%1,OpenIndex_%2").arg(openedSoleId).arg(openedMediaId));
    Log("PlayingProgram", Text("调用Norvale_PLAY_MediaSwitch成功"));
    // The output goes to the decks after the host's wait for the card (200 ms), which the caller
    // runs with no engine lock held: the list must not stay locked through it at every switch.
    m_bPendingPlayoutMedia = 1;
    m_nCurSource = playout::kSourceMedia;

    const int consult = m_nConsultState.load();
    const bool routeBack = consult == 2 || (consult == 0 && (before == playout::kSourceSwitcher || before == playout::kSourceNone));
    if (routeBack && IsPlayoutMachine(HostRunMode())) {
        int delay = 0;
        if (before == playout::kSourceSwitcher) {
            std::lock_guard lock(host->m_csConfig);
            delay = std::clamp(host->m_nSwitchDelayTime, 0, kMaxSwitchDelayMs);
        }
        // The wait happens in the caller, after it released the engine's locks.
        m_nPendingLocalPlayMs = delay;
        if (delay > 0)
            Log("PlayingProgram", Text("切换节目到本地素材加延时 %1 ms").arg(delay));
    }
    return 1;
}

void CQXLogicControl::RunPendingLocalPlay()
{
    if (m_bPendingPlayoutMedia.exchange(0)) {
        if (CDCBaseOutFrame* host = playout::GetHostFrame())
            host->PlayoutMedia();
        Log("PlayingProgram", QStringLiteral("PlayoutMedia()"));
    }
    const int delay = m_nPendingLocalPlayMs.exchange(-1);
    if (delay < 0)
        return;
    if (delay > 0)
        EnginePause(std::chrono::milliseconds(delay));
    SwitchLocalPlay();
}

int CQXLogicControl::PlaySwitcher(int row, int keepMedia)
{
    m_bRelayPending = 0;
    if (IsBackup()) {
        m_bRelayPending = 1;
        return 0;
    }
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (!keepMedia && m_nCurSource.load() != playout::kSourceSwitcher && host != nullptr)
        host->m_card.MediaStop();
    if (!keepMedia)
        m_nCurSource = playout::kSourceSwitcher;
    if (host != nullptr && IsPlayoutMachine(HostRunMode())) {
        Log("PlaySwitcher", Text("开始切换%1").arg(row));
        host->SwitcherControl(static_cast<unsigned>(row));
    }
    return 1;
}

int CQXLogicControl::PlayCapture(int row, int /*unused*/, int keepOutput)
{
    m_bRelayPending = 0;
    Log("PlayCapture", Text("开始采集%1").arg(row));
    const int before = m_nCurSource.load();
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host != nullptr) {
        host->CaptureSourceControl(static_cast<unsigned>(row));
        if (!keepOutput)
            host->PlayoutCaptureSource();
    }
    m_nCurSource = playout::kSourceCapture;
    if (IsBackup()) {
        m_bRelayPending = 1;
    } else {
        const int consult = m_nConsultState.load();
        const bool routeBack = keepOutput || consult == 2 ||
                               (consult == 0 && (before == playout::kSourceSwitcher || before == playout::kSourceNone));
        if (routeBack && IsPlayoutMachine(HostRunMode()))
            SwitchLocalPlay();
    }
    return 1;
}

void CQXLogicControl::SwitchLocalPlay()
{
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->SwitcherPlayoutControl();
    WriteInfoLog(1, QStringLiteral("SwitchLocalPlay"), Text("本机播出"));
}

// ---- the start of an item --------------------------------------------------------------------------------

void CQXLogicControl::PrgStartManage()
{
    // The list lock first, as everywhere: the display number, the play state and the count-down
    // below all take it.
    std::lock_guard listLock(m_csList);
    std::lock_guard onAirLock(m_csOnAir);
    m_onAirInfo = BuildProgramInfo(m_onAir);
    m_nOnAirNumber = GetDisplayNumber(m_onAir.index);
    m_onAirInfo.number = m_nOnAirNumber.load();
    const std::int64_t clock = GetPlayClockMs();
    m_nOnAirStartMs = clock;
    m_onAir.playtime = static_cast<std::int32_t>(ClampToU32(clock) & 0x7FFFFFFF);
    m_nPlayPos = static_cast<std::uint32_t>(m_onAir.breakpoint);
    const int fps = m_onAir.mediafps;
    const std::uint32_t played = SubtractTimeCode(static_cast<std::uint32_t>(m_onAir.breakpoint),
                                                  static_cast<std::uint32_t>(m_onAir.inpoint), fps);
    m_onAirInfo.timeCode = SubtractTimeCode(m_onAirInfo.length, played, fps);
    m_playPosInfo = PlayPositionInfo{m_nPlayPos, m_onAirInfo.timeCode};
    // The receivers run on this thread: they get copies.
    ProgramInfo info = m_onAirInfo;
    PlayPositionInfo position = m_playPosInfo;
    SendToPlugIn(kClockrunName, CUEFOLIO_ONAIR_INFO, reinterpret_cast<long>(&info), 0);
    SendToPlugIn(kPeekairName, CUEFOLIO_PLAY_STATE, static_cast<long>(info.length), 0);
    SendToPlugIn(kPeekairName, CUEFOLIO_PLAY_TIMECODE, reinterpret_cast<long>(&position), 0);
    OpenCGFile(m_onAir.cgpath);
    CaptionPathPayload itemText = playout::MakeItemStartPayload(GetMediaPhysicalPath(m_onAir.mediapath));
    SendToPlugIn(kCapswayName, CUEFOLIO_ITEM_START, reinterpret_cast<long>(itemText.data()), 0);
    m_nOnAirIndex = m_onAir.index;
    const bool resumeItem = m_onAir.soleid == m_nResumeSoleId.load();
    CheckCountDown(resumeItem ? 1 : 0, 1);
    if (resumeItem || m_onAir.playmode == PLAYMODE_TIMED)
        m_nResumeSoleId = -1;
    SetItemPlayState(m_onAir.index, PLAYSTATE_ON_AIR, m_onAir.playtime);
    if (!IsBackup() && m_pStorage != nullptr)
        m_pStorage->SetInPlay(m_onAir.index, static_cast<int>(m_nPlayPos));
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->m_nCuefolioPlayState = playout::kHostPlaying;
    Log("CQXLogicControl::PrgStartManage", Text("开始播放节目：%1").arg(m_nOnAirNumber.load()));
}

void CQXLogicControl::ResetPlayState()
{
    m_nOnAirIndex = -1;
    m_nWaitIndex = -1;
    m_nResumeSoleId = -1;
    {
        std::lock_guard lock(m_csOnAir);
        m_onAir.index = -1;
        m_onAirInfo = ProgramInfo{};
    }
    {
        std::lock_guard lock(m_csWaiting);
        m_waiting.index = -1;
        m_nWaitPlannedMs = -1;
    }
    std::lock_guard lock(m_mtxWaitInfo);
    m_waitInfo = ProgramInfo{};
}

void CQXLogicControl::OpenCGFile(const QString& cgPath)
{
    const QString physical = GetPhysicalPath(cgPath);
    if (physical.isEmpty()) {
        ClearCGFile();
        return;
    }
    CaptionPathPayload payload = playout::MakeOpenCgFilePayload(physical);
    SendToPlugIn(kCapswayName, CUEFOLIO_OPEN_CGFILE, reinterpret_cast<long>(payload.data()), 0);
}

void CQXLogicControl::ClearCGFile()
{
    SendToPlugIn(kCapswayName, CUEFOLIO_CLEAR_CGFILE, 0, 0);
    Log("ClearCGFile", Text("清空马赛克前"));
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->m_card.SetMosaicRectangles(nullptr, 0, 0, 0);
    Log("ClearCGFile", Text("清空马赛克后"));
}

// ---- stuck clips and the automatic test -----------------------------------------------------------------

void CQXLogicControl::MediaFileTimeCodeException(ItemInfo* onAir)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    m_bStuckWatching = false;
    if (onAir == nullptr || host == nullptr || IsBackup() || host->m_nCuefolioPlayState != playout::kHostPlaying ||
        onAir->mediatype != playout::kMediaTypeClip)
        return;
    // From here on the watch holds a position taken at m_nStuckLastTickMs (now or before).
    m_bStuckWatching = true;
    if (m_nStuckState.load() == 0)
        Log(" CQXLogicControl::MediaFileTimeCodeException", QStringLiteral("MediaFile_Unknow"));
    const int fps = Fps(*onAir);
    const std::int64_t positionFrames = playout::TimeCodeFramesAt(static_cast<std::uint32_t>(onAir->breakpoint), fps);
    const std::int64_t inFrames = playout::TimeCodeFramesAt(static_cast<std::uint32_t>(onAir->inpoint), fps);
    const std::int64_t played = std::max<std::int64_t>(positionFrames - inFrames, 0) * 1000 / fps;
    const std::int64_t tick = SteadyClock().Now().count();
    if (m_nStuckState.load() == 1 || m_nStuckLastPlayedMs < 0) {
        m_nStuckLastPlayedMs = played;
        m_nStuckLastTickMs = tick;
        if (m_nStuckState.load() == 1) {
            m_nStuckState = 2;
            Debug(Text("Airvane-CQXLogicControl-MediaFileTimeCodeException ,开始时码，已播时码:%1 ms,计时时间:%2 ms")
                      .arg(played)
                      .arg(tick));
        }
        return;
    }
    if (tick - m_nStuckLastTickMs <= kStuckMs)
        return;
    if (played != m_nStuckLastPlayedMs) {
        m_nStuckLastPlayedMs = played;
        m_nStuckLastTickMs = tick;
        return;
    }
    if (m_nStuckState.load() == 2) {
        // The clip stands still: jump 8 s ahead of where it stands, counted from its in point at its
        // own rate (a trimmed clip must not jump back towards its start).
        const std::int64_t outFrames = playout::TimeCodeFramesAt(static_cast<std::uint32_t>(onAir->outpoint), fps);
        const std::int64_t targetFrames = positionFrames + kStuckMs / 1000 * fps;
        if (targetFrames >= outFrames) {
            Log(" CQXLogicControl::MediaFileTimeCodeException", Text("快结束时卡住,不打点"));
        } else {
            Debug(Text("Airvane-CQXLogicControl-MediaFileTimeCodeException ,卡住重新打点，已播时码:%1 ms,计时时间:%2 ms")
                      .arg(played)
                      .arg(tick));
            int rc = -1;
            {
                std::lock_guard lock(m_csOnAir);
                rc = host->m_card.MediaSeek(FramesToTimeCode(targetFrames, fps), static_cast<std::uint32_t>(onAir->outpoint));
            }
            Log(" CQXLogicControl::MediaFileTimeCodeException", rc == 0 ? Text("MediaSeek成功") : Text("MediaSeek失败"));
            std::lock_guard lock(m_csWaiting);
            if (m_bTrackWaitTime.load()) {
                const std::int64_t planned = GetPlayClockMs() + (outFrames - targetFrames) * 1000 / fps;
                m_nWaitPlannedMs = planned;
                WakeForwardPass();
                m_waiting.playtime = static_cast<std::int32_t>(ClampToU32(planned) & 0x7FFFFFFF);
            }
        }
        m_nStuckState = 3;
        m_bAutoSwitch = 0;
    } else if (m_nStuckState.load() == 3) {
        Debug(Text("Airvane-CQXLogicControl-MediaFileTimeCodeException ,打点后还是卡住，自动切换，已播时码:%1 ms,计时时间:%2 ms")
                  .arg(played)
                  .arg(tick));
        Log("CQXLogicControl::ReceiveEndEvent", Text("第%1条节目卡住，自动切").arg(m_nOnAirNumber.load()));
        m_nStuckState = 0;
        m_bAutoSwitch = 1;
        m_nextWorker->Set();
        Log("CQXLogicControl::ReceiveEndEvent", Text("触发播放事件"));
    }
    m_nStuckLastPlayedMs = played;
    m_nStuckLastTickMs = tick;
}

void CQXLogicControl::RestartTimeCodeWatch()
{
    m_nStuckState = 1;
    m_bAutoSwitch = 0;
    m_timeCodeWorker->Set();
    m_stuckWorker->Set();
}

void CQXLogicControl::AutoTest_BeginEndSwitch(ItemInfo* onAir, int /*unused*/)
{
    if (onAir == nullptr || m_bAutoSwitch.load())
        return;
    const int fps = Fps(*onAir);
    const std::int64_t positionFrames = playout::TimeCodeFramesAt(static_cast<std::uint32_t>(onAir->breakpoint), fps);
    const std::int64_t inFrames = playout::TimeCodeFramesAt(static_cast<std::uint32_t>(onAir->inpoint), fps);
    const std::int64_t played = (positionFrames - inFrames) * 1000 / fps;
    if (played < kAutoTestSeconds * 1000)
        return;
    const std::int64_t outFrames = playout::TimeCodeFramesAt(static_cast<std::uint32_t>(onAir->outpoint), fps);
    const std::int64_t targetFrames = std::max(outFrames - static_cast<std::int64_t>(kAutoTestSeconds) * fps, positionFrames);
    const std::uint32_t target = FramesToTimeCode(targetFrames, fps);
    Debug(Text("Airvane-CQXLogicControl-AutoTest_BeginEndSwitch ,重新打点，已播时码:%1 ms").arg(played));
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (onAir->mediatype == playout::kMediaTypeClip) {
        int rc = -1;
        if (host != nullptr) {
            std::lock_guard lock(m_csOnAir);
            rc = host->m_card.MediaSeek(target, static_cast<std::uint32_t>(onAir->outpoint));
        }
        Log(" CQXLogicControl::AutoTest_BeginEndSwitch", rc == 0 ? Text("MediaSeek成功") : Text("MediaSeek失败"));
        std::lock_guard lock(m_csWaiting);
        const std::int64_t planned = GetPlayClockMs() + (outFrames - targetFrames) * 1000 / fps;
        m_nWaitPlannedMs = planned;
        WakeForwardPass();
        m_waiting.playtime = static_cast<std::int32_t>(ClampToU32(planned) & 0x7FFFFFFF);
    } else if (IsRelay(onAir->mediatype)) {
        std::lock_guard lock(m_csOnAir);
        m_onAir.breakpoint = static_cast<std::int32_t>(target);
        m_nOnAirStartMs = GetPlayClockMs();
    }
    m_bAutoSwitch = 1;
    if (IsMaster() && m_pStorage != nullptr)
        m_pStorage->SyncSeek(onAir->index, static_cast<int>(SubtractTimeCode(target, static_cast<std::uint32_t>(onAir->inpoint), fps)));
}

// ---- stop, a received list, small operations -----------------------------------------------------------

int CQXLogicControl::StopCuefolio()
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host != nullptr)
        host->m_nCuefolioPlayState = playout::kHostStopped;
    m_timeCodeWorker->Reset();
    m_bTrackWaitTime = 1;
    m_bWaitOpened = 1;
    if (host != nullptr) {
        unsigned status = 0;
        if (host->m_card.MediaGetStatus(status) == 0 && status != 0)
            host->m_card.MediaStop();
    }
    ResetPlayState();
    ClearList();
    Log("StopCuefolio", Text("清空逻辑数据"));
    if (m_pStorage != nullptr)
        m_pStorage->ClearItems();
    SetGlobalID(0);
    ClearCGFile();
    SendToPlugIn(kPeekairName, CUEFOLIO_PLAY_STOPPED, 0, 0);
    return 1;
}

void CQXLogicControl::EditPlayingItemSwitch()
{
    int row = -1;
    {
        std::lock_guard lock(m_csHeader);
        row = m_nHeaderIndex;
    }
    if (m_nOnAirIndex.load() >= 0) {
        m_timeCodeWorker->Reset();
        if (m_bSourceAvailable.load() && m_nCurSource.load() == playout::kSourceMedia) {
            Log("CQXLogicControl::EditPlayingItemSwitch", Text("MediaStop前"));
            if (CDCBaseOutFrame* host = playout::GetHostFrame())
                host->m_card.MediaStop();
            Log("CQXLogicControl::EditPlayingItemSwitch", Text("MediaStop后"));
        }
    }
    ResetPlayState();
    if (row >= 0)
        m_nOnAirIndex = row;
}

void CQXLogicControl::SetOnAirIndex(int row, std::uint32_t position)
{
    m_nOnAirIndex = row;
    if (!IsBackup() && m_pStorage != nullptr)
        m_pStorage->SetInPlay(row, static_cast<int>(position));
}

void CQXLogicControl::GetOnAirPosition(int* out)
{
    if (out == nullptr)
        return;
    std::lock_guard lock(m_csOnAir);
    out[0] = m_nOnAirIndex.load();
    out[1] = static_cast<int>(m_nPlayPos);
}

void CQXLogicControl::RefreshOnAirNumber()
{
    std::uint32_t position = 0;
    {
        std::lock_guard lock(m_csOnAir);
        position = m_nPlayPos;
    }
    const int row = m_nOnAirIndex.load();
    SetOnAirIndex(row, position);
    m_nOnAirNumber = row < 0 ? -1 : GetDisplayNumber(row);
    std::lock_guard lock(m_csOnAir);
    m_onAirInfo.number = m_nOnAirNumber.load();
}
