// The commands that reach the engine from outside its threads: the operator's transport (play,
// pause, seek, next, emergency switch), the backup's mirror of the master's transport and list
// edits, the playlist link's notices, manual play, play from the beginning and the emergency list.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "PlatformOs/Paths.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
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

const QString kPeekairName = QStringLiteral("Peekair.dll");

// The seek command holds the gate while it moves the deck; it exists only from the paused state.
constexpr int kCommandSeek = 3;
constexpr unsigned int kBoxYesNo = 4;
constexpr long kAnswerYes = 6;

bool IsRelay(int mediatype)
{
    return mediatype == playout::kMediaTypeSwitcher || mediatype == playout::kMediaTypeCapture;
}

std::uint32_t ClampToU32(std::int64_t value)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, UINT32_MAX));
}

// Splits a frame count into time-code fields; fps must be above 0. At 25 frames a second, 280
// frames are 11 s and 5 frames, giving 00:00:11:05. Negative counts give zero.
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

}  // namespace

namespace playout {

// The deck position of a seek or mark: the in point plus the value, added in frames at the item's
// rate (adding packed words would carry 00:00:10:20 + 10 frames into frame 30), capped at the out
// point.
std::uint32_t SeekStartAt(const ItemInfo& item, std::uint32_t value)
{
    // An item without a rate is counted at 25, which also keeps the divisor above 0.
    const int fps = item.mediafps > 0 ? item.mediafps : 25;
    const std::int64_t frames = TimeCodeFramesAt(static_cast<std::uint32_t>(item.inpoint), fps) + TimeCodeFramesAt(value, fps);
    const std::int64_t out = TimeCodeFramesAt(static_cast<std::uint32_t>(item.outpoint), fps);
    // With an in point of 10 s, an out point of 20 s and a value of 15 s, the sum of 625 frames is
    // capped at 500, so the deck stops at 20 s.
    return FramesToTimeCode(std::min(frames, out), fps);
}

}  // namespace playout

// ---- the transport gate -------------------------------------------------------------------------------

bool CQXLogicControl::ClaimCommand(int state, bool onlyFromPaused)
{
    // Takes the gate from paused or, if allowed, from idle. While another command holds it both
    // exchanges fail and the caller must do nothing. A second pause while paused succeeds, as it
    // swaps the state for itself.
    int expected = playout::kCommandPaused;
    if (m_nCommandState.compare_exchange_strong(expected, state))
        return true;
    if (onlyFromPaused)
        return false;
    // The failed exchange has overwritten expected with the state it found, so it must be set
    // again.
    expected = playout::kCommandIdle;
    return m_nCommandState.compare_exchange_strong(expected, state);
}

void CQXLogicControl::ReleaseCommand(int state, int to)
{
    // Acts only if the gate still holds the caller's state; a late release cannot undo what
    // another command has set.
    int expected = state;
    m_nCommandState.compare_exchange_strong(expected, to);
}

// ---- the operator's transport -----------------------------------------------------------------------------

int CQXLogicControl::DealPeekairMsg(int code, std::uint32_t value)
{
    // Codes 1 to 5 are play, pause, seek, next and emergency switch. 0 means that the gate was
    // busy or the command failed. Other codes merely report whether the gate is free.
    switch (code) {
    case 1:
        if (!ClaimCommand(playout::kCommandPlay, false))
            return 0;
        return PlayCommand(nullptr);
    case 2:
        // A pause has no release: the claimed state is the lasting one, and play, next or an
        // emergency switch leads out of it.
        if (!ClaimCommand(playout::kCommandPaused, false))
            return 0;
        PauseCommand(false);
        return 1;
    case 3: {
        // Two answers for a seek that does nothing: 0 while another command is at work, 1 when the
        // list is simply not paused.
        const int state = m_nCommandState.load();
        if (state != playout::kCommandIdle && state != playout::kCommandPaused)
            return 0;
        if (!ClaimCommand(kCommandSeek, true))
            return 1;  // seek while playing does nothing
        int row = -1;
        {
            std::lock_guard lock(m_csOnAir);
            m_nPlayPos = value;
            if (m_onAir.mediatype == playout::kMediaTypeClip) {
                if (CDCBaseOutFrame* host = playout::GetHostFrame())
                    host->m_card.MediaSeek(playout::SeekStartAt(m_onAir, value), static_cast<std::uint32_t>(m_onAir.outpoint));
                Log("DealPeekairMsg", QStringLiteral("MediaSeek"));
            } else if (IsRelay(m_onAir.mediatype)) {
                // A relay has no deck to move, so the position is just remembered in its break
                // point.
                m_onAir.breakpoint = static_cast<std::int32_t>(value);
            }
            // Taken together with the seek under the lock; the message to the backup goes out
            // after the lock is released.
            row = m_nOnAirIndex.load();
        }
        if (IsMaster() && m_pStorage != nullptr)
            m_pStorage->SyncSeek(row, static_cast<int>(value));
        // Back to paused and not to idle, so that further seeks remain possible until play.
        ReleaseCommand(kCommandSeek, playout::kCommandPaused);
        return 1;
    }
    case 4: {
        // The backup does not switch by itself: its next item comes from the master through
        // SetPlayProgram. It answers only whether the gate is free.
        if (IsBackup()) {
            const int state = m_nCommandState.load();
            return state == playout::kCommandIdle || state == playout::kCommandPaused ? 1 : 0;
        }
        if (!ClaimCommand(playout::kCommandNext, false))
            return 0;
        {
            // List before on-air, as elsewhere; the reverse order could deadlock with TakeOver.
            std::lock_guard list(m_csList);
            std::lock_guard onAir(m_csOnAir);
            m_bWaitOpened = 0;
            WakeForwardPass();
            m_bManualNext = 1;
            // A relay has no end of its own, so the waiting item is chosen again when the operator
            // leaves it: a timed item if GetBestTimingProgram answers 11, else the first valid one
            // in loop play. Without either, the waiting item stays.
            if (!m_bReturnedByCounter.load() && IsRelay(m_onAir.mediatype)) {
                ItemInfo timed;
                if (GetBestTimingProgram(&timed, 0) == 11) {
                    SetWaitPrgInfo(timed);
                } else if (m_bLoop.load()) {
                    ItemInfo first;
                    if (GetLoopFirstItem(&first)) {
                        Log("CQXLogicControl::DealPeekairMsg", Text("待播为循环播第一条有效节目"));
                        SetWaitPrgInfo(first);
                    }
                }
            }
        }
        Log("CQXLogicControl::ReceiveEndEvent", Text("第%1条节目手动切换到下一条").arg(m_nOnAirNumber.load()));
        // The switch is left to the next worker, as after an end event, so the gate can be
        // released at once.
        m_nStuckState = 0;
        m_bAutoSwitch = 1;
        m_nextWorker->Set();
        Log("CQXLogicControl::ReceiveEndEvent", Text("触发播放事件"));
        ReleaseCommand(playout::kCommandNext, playout::kCommandIdle);
        return 1;
    }
    case 5:
        if (!ClaimCommand(playout::kCommandEmergency, false))
            return 0;
        // EmergencyCommand releases the gate itself, on success and on failure.
        EmergencyCommand(false);
        return 1;
    default: {
        const int state = m_nCommandState.load();
        return state == playout::kCommandIdle || state == playout::kCommandPaused ? 1 : 0;
    }
    }
}

// Play: the deck resumes, or after an emergency switch the item on air is opened and switched again.
// `mark` is the master's {row, position} on the backup, null for the operator's own play.
int CQXLogicControl::PlayCommand(const SyncPlayMark* mark)
{
    // The caller must have claimed kCommandPlay; both ways out release it to idle.
    CDCBaseOutFrame* host = playout::GetHostFrame();
    Log("DealPeekairMsg", Text("收到播放命令"));
    // Read once at the start, because the flag is cleared further down when the end of the
    // emergency source is recorded.
    const bool emergency = m_bEmergencyOnAir.load() != 0;
    // Without the source, as on a backup that lacks the file, the deck is left alone, but the
    // state is still reported as playing.
    if (m_bSourceAvailable.load()) {
        std::unique_lock lock(m_csOnAir);
        if (emergency) {
            // A copy, so that the item handed over does not change if m_onAir does while it is
            // being opened.
            const ItemInfo item = m_onAir;
            if (!OpenProgram(item) || !PlayingProgram(item)) {
                // The emergency source stays on air: nothing of a resumed play may be reported.
                lock.unlock();
                // Cancels a delayed route back to the playout machine, which would otherwise take
                // the emergency source off air. The emergency flag stays set, so another play
                // tries again.
                m_nPendingLocalPlayMs = -1;
                Log("DealPeekairMsg", Text("从紧急切换切回当前条目不成功"));
                LOG4CPLUS_ERROR(Logger(), "[engine] play after the emergency switch: the item on air could not be "
                                          "opened or switched; the emergency source stays on air");
                ReleaseCommand(playout::kCommandPlay, playout::kCommandIdle);
                return 0;
            }
            m_bWaitOpened = 0;
            WakeForwardPass();
        } else if (m_onAir.mediatype == playout::kMediaTypeClip && host != nullptr) {
            host->m_card.MediaPlay();
        }
        if (m_onAir.mediatype == playout::kMediaTypeClip) {
            if (mark == nullptr) {
                std::uint32_t position = 0;
                // A result of 0 is a good reading; otherwise the last known position is kept.
                if (host != nullptr && host->m_card.MediaGetTimeCode(position) == 0)
                    m_nPlayPos = position;
                Log("DealPeekairMsg", Text("当前时码：%1  ms").arg(TimeCodeToMs(m_nPlayPos, m_onAir.mediafps)));
            } else if (m_onAir.index == mark->playId) {
                m_nPlayPos = static_cast<std::uint32_t>(mark->timeCode);
                SyncClockrun(&m_nPlayPos, 0);
            }
            // The start is dated back by the position: resumed at 36,000,000 ms with 10 s already
            // played, the item counts as started at 35,990,000. A relay has no position and starts
            // now.
            m_nOnAirStartMs = GetPlayClockMs() - TimeCodeToMs(m_nPlayPos, 25);
        } else {
            m_nOnAirStartMs = GetPlayClockMs();
        }
    }
    // Run with the on-air lock released, because a delayed route may have to be waited out.
    RunPendingLocalPlay();
    ReleaseCommand(playout::kCommandPlay, playout::kCommandIdle);
    RestartTimeCodeWatch();
    // Only the operator's own play is passed on; the mirrored one carries a mark and is not sent
    // back.
    if (mark == nullptr && IsMaster() && m_pStorage != nullptr) {
        int position[2] = {-1, 0};
        GetOnAirPosition(position);
        m_pStorage->SyncPlay(position[0], position[1]);
    }
    SendToPlugIn(kPeekairName, CUEFOLIO_PLAY_STATE, 0, 0);
    if (host != nullptr)
        host->m_nCuefolioPlayState = playout::kHostPlaying;
    ItemInfo ending;
    ItemInfo starting;
    std::uint32_t position = 0;
    {
        std::lock_guard lock(m_csOnAir);
        // Clears the flag and learns in one step whether an emergency source was on air. If so, it
        // is the item that ends in the as-run; after a plain pause the ending item is empty.
        if (m_bEmergencyOnAir.exchange(0))
            ending = m_emergencyItem;
        starting = m_onAir;
        position = m_nPlayPos;
    }
    AnalyProgramBreakinfo(ending, starting, position, 6, m_nResumeSoleId.load());
    m_bEndLogged = 0;
    if (mark == nullptr) {
        DealListChange({playout::kListChanged, 0, false, true, QString(), 1, false});
        CheckCountDown(1, 1);
    }
    return 1;
}

void CQXLogicControl::PauseCommand(bool mirrored)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    Log("DealPeekairMsg", Text("收到暂停命令"));
    // Stopped before the deck, so that no later reading moves the position that is kept and sent
    // below.
    m_timeCodeWorker->Reset();
    if (host != nullptr)
        host->m_nCuefolioPlayState = playout::kHostPaused;
    if (m_bSourceAvailable.load()) {
        std::lock_guard lock(m_csOnAir);
        if (m_onAir.mediatype == playout::kMediaTypeClip) {
            if (host != nullptr)
                host->m_card.MediaPause();
        } else if (!mirrored && IsRelay(m_onAir.mediatype)) {
            m_onAir.breakpoint = static_cast<std::int32_t>(m_nPlayPos);
        }
    }
    SendToPlugIn(kPeekairName, CUEFOLIO_PLAY_STOPPED, 0, 0);
    int position[2] = {-1, 0};
    GetOnAirPosition(position);
    if (!mirrored && IsMaster() && m_pStorage != nullptr)
        m_pStorage->SyncPause(position[0], position[1]);
    ItemInfo ending;
    {
        std::lock_guard lock(m_csOnAir);
        ending = m_onAir;
    }
    // The item ends and an empty one starts, since nothing follows a pause.
    AnalyProgramBreakinfo(ending, ItemInfo{}, static_cast<std::uint32_t>(position[1]), 5, -1);
    // Tells a later emergency switch or manual play that the end of this item is already recorded,
    // so it is not entered twice.
    m_bEndLogged = 1;
    if (!mirrored)
        EndCountDown();
}

// The emergency switch. Recorded (state, counting, flag, as-run, mirror) only when the source was
// switched; the backup mirrors the master's state even when its own switch failed, and says so.
void CQXLogicControl::EmergencyCommand(bool mirrored)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (mirrored)
        Log("DealBaseFrameSeekMsg", Text("收到紧急切换命令"));
    // Tried before anything is recorded; a missing host frame counts as failed.
    const int switched = host != nullptr ? host->EmergencySourceSwitch() : 0;
    int sourceType = 0;
    int sourceIndex = -1;
    if (host != nullptr) {
        std::lock_guard lock(host->m_csConfig);
        sourceType = host->m_nEmergencySourceType;
        sourceIndex = host->m_nEmergencySourceIndex;
    }
    if (switched == 0) {
        // Rows count from 0 and the text from 1, so row 2 is shown as input 3.
        const QString source = (sourceType == 0 ? Text("切换台第%1路") : Text("采集第%1路")).arg(sourceIndex + 1);
        if (!mirrored) {
            Log("DealPeekairMsg", Text("紧急切换失败:") + source);
            LOG4CPLUS_ERROR(Logger(), "[engine] emergency switch failed: no emergency source (type "
                                          << sourceType << ", row " << sourceIndex << "); nothing recorded");
            // The operator's failed switch gives the gate back and leaves everything else as it
            // was. The mirrored path below reports the failure and goes on.
            ReleaseCommand(playout::kCommandEmergency, playout::kCommandIdle);
            return;
        }
        Log("DealBaseFrameSeekMsg", Text("紧急切换失败:") + source);
        LOG4CPLUS_ERROR(Logger(), "[engine] the backup could not follow the master's emergency switch to its source (type "
                                      << sourceType << ", row " << sourceIndex << ")");
        if (host != nullptr)
            host->WriteTheNotifyinfo(Text("备播机紧急切换失败:") + source);
    }
    std::uint32_t position = 0;
    {
        std::lock_guard lock(m_csOnAir);
        // Keeps where the item was left, for the play that later returns to it.
        if (!mirrored)
            m_onAir.breakpoint = static_cast<std::int32_t>(m_nPlayPos);
        position = m_nPlayPos;
    }
    m_timeCodeWorker->Reset();
    if (host != nullptr)
        host->m_nCuefolioPlayState = playout::kHostEmergency;
    ReleaseCommand(playout::kCommandEmergency, playout::kCommandIdle);
    // With the source no longer the media card, SetPlayProgram does not stop the deck for the next
    // item.
    m_nCurSource = sourceType == 0 ? playout::kSourceSwitcher : playout::kSourceCapture;
    SendToPlugIn(kPeekairName, CUEFOLIO_PLAY_STOPPED, 0, 0);
    if (!mirrored && IsMaster() && m_pStorage != nullptr)
        m_pStorage->SyncEmergencySwitch();
    // A second switch during an emergency records nothing, or the emergency item would start twice
    // in the as-run.
    if (!m_bEmergencyOnAir.load()) {
        ItemInfo ending;
        {
            std::lock_guard lock(m_csOnAir);
            // After a pause the item's end is already recorded, so the ending item stays empty
            // with position 0.
            if (!m_bEndLogged.load())
                ending = m_onAir;
            else
                position = 0;
            m_emergencyItem = ItemInfo{};
            m_emergencyItem.index = 1;
            // The clock at the start, masked to 31 bits so that it stays positive in the signed
            // field. PlayProgram subtracts it later to get the running time.
            m_emergencyItem.playtime = static_cast<std::int32_t>(ClampToU32(GetPlayClockMs()) & 0x7FFFFFFF);
            m_emergencyItem.mediapath = LoadHostString(17069);
        }
        AnalyProgramBreakinfo(ending, m_emergencyItem, position, 2, -1);
        m_bEndLogged = 1;
    }
    m_bEmergencyOnAir = 1;
}

// ---- the backup's mirror of the master --------------------------------------------------------------------

int CQXLogicControl::DealBaseFrameSeekMsg(int code, const SyncPlayMark* mark)
{
    // The master's commands pass the same gate as the operator's, so a mirrored one is refused
    // while another is at work.
    const int state = m_nCommandState.load();
    if (state != playout::kCommandIdle && state != playout::kCommandPaused) {
        Log("DealBaseFrameSeekMsg", Text("状态不对"));
        return 0;
    }
    // The emergency switch names no row. The others must carry a mark for the row on air here, or
    // a late command would act on the wrong item.
    if (code != 5) {
        if (mark == nullptr || mark->playId != m_nOnAirIndex.load())
            return 0;
        std::lock_guard lock(m_csOnAir);
        m_onAir.breakpoint = mark->timeCode;
    }
    switch (code) {
    case 1:
        if (!ClaimCommand(playout::kCommandPlay, false))
            return 0;
        return PlayCommand(mark);
    case 2:
        if (!ClaimCommand(playout::kCommandPaused, false))
            return 0;
        PauseCommand(true);
        return 1;
    case 3: {
        // A seek for a list that is not paused is answered with 1 and changes nothing, as on the
        // master.
        if (!ClaimCommand(kCommandSeek, true))
            return 1;
        ProgramInfo info;
        PlayPositionInfo position;
        {
            std::lock_guard lock(m_csOnAir);
            m_nPlayPos = static_cast<std::uint32_t>(mark->timeCode);
            if (m_onAir.mediatype == playout::kMediaTypeClip) {
                if (CDCBaseOutFrame* host = playout::GetHostFrame())
                    host->m_card.MediaSeek(playout::SeekStartAt(m_onAir, m_nPlayPos), static_cast<std::uint32_t>(m_onAir.outpoint));
                Log("DealBaseFrameSeekMsg", QStringLiteral("MediaSeek"));
            }
            // The time left: a length of 00:01:00:00 at position 00:00:20:00 gives 00:00:40:00.
            m_onAirInfo.timeCode = SubtractTimeCode(m_onAirInfo.length, m_nPlayPos, m_onAir.mediafps);
            m_playPosInfo = PlayPositionInfo{m_nPlayPos, m_onAirInfo.timeCode};
            // Copied so that the plug-ins are called without the lock. They get the addresses of
            // these locals, which are gone once this command returns.
            info = m_onAirInfo;
            position = m_playPosInfo;
        }
        SendToPlugIn(QStringLiteral("Clockrun.dll"), CUEFOLIO_ONAIR_INFO, reinterpret_cast<long>(&info), 0);
        SendToPlugIn(kPeekairName, CUEFOLIO_PLAY_TIMECODE, reinterpret_cast<long>(&position), 0);
        ReleaseCommand(kCommandSeek, playout::kCommandPaused);
        return 1;
    }
    case 5:
        if (!ClaimCommand(playout::kCommandEmergency, false))
            return 0;
        EmergencyCommand(true);
        return 1;
    // There is no mirrored next; code 4 ends here and the new item arrives through SetPlayProgram.
    default:
        return 1;
    }
}

int CQXLogicControl::DealBaseFrameMsg(const SyncItemRecord* record)
{
    // Applies one list edit of the master. The result is 1 in every case, also for a null record
    // or an unknown operation.
    if (record == nullptr)
        return 1;
    const ItemInfo& item = record->item;
    switch (record->op) {
    case SYNC_OP_CLEAR_LIST: {
        // The master resends its whole list, item by item: the rows held here go first, or they
        // would be doubled. The card plays on; the master's on-air record after the list names the
        // item on air again.
        if (!IsBackup())
            break;
        std::lock_guard list(m_csList);
        Log("DealBaseFrameMsg", Text("item_clear"));
        ClearList();
        // Rows are about to get new numbers, so the three places that hold one are reset together.
        // The rest of m_onAir stays, as the item is still playing.
        m_nOnAirIndex = -1;
        m_nWaitIndex = -1;
        {
            std::lock_guard lock(m_csOnAir);
            m_onAir.index = -1;
        }
        if (m_pFaceObj != nullptr)
            m_pFaceObj->SynLogicData(playout::kListEmergency, {}, 0, QString(), 1);
        break;
    }
    case 6: {
        Log("DealBaseFrameMsg", Text("item_add前,ID:%1,SoleID:%2").arg(item.index).arg(item.soleid) + item.mediapath);
        // InSertData takes a list, so the single record is wrapped; its own index is the row where
        // it goes in.
        std::vector<ItemInfo> items{item};
        InSertData(item.index, items);
        Log("DealBaseFrameMsg", Text("item_add后"));
        break;
    }
    case 7:
        DeleteData(item.index);
        break;
    case 8: {
        Log("DealBaseFrameMsg", Text("item_update前,ID:%1,SoleID:%2").arg(item.index).arg(item.soleid) + item.mediapath);
        // Asks for regrouping, caption and play state together, since the record replaces the row
        // as a whole.
        playout::UpdateDataArgs args;
        args.row = item.index;
        args.item = item;
        args.regroup = true;
        args.caption = true;
        args.newPlayState = true;
        UpdateData(args);
        break;
    }
    case 9:
        MoveData(item.index, 1);
        break;
    default:
        break;
    }
    return 1;
}

void CQXLogicControl::DealRecNotify(int code, int /*value*/)
{
    CQXLogicControl* engine = GetInstance();
    WriteInfoLog(1, QStringLiteral("CQXLogicControl"), Text("DealRecNotify,通知代码:%1").arg(code));
    struct Notice {
        unsigned int text;
        bool box;
    };
    // 10 and 11 are answers of a playout machine beyond the engine's 2 to 5: it is the backup, or
    // the list was longer than a list may be.
    static constexpr Notice kNotices[] = {{17122, true},  {0, false},     {17123, true},  {17126, false},
                                          {17124, true},  {17125, true},  {17127, false}, {17128, false},
                                          {17130, false}, {17129, false}, {17131, true},  {17132, true}};
    // Answered before the table is read, so the second entry is just a filler. The work is left to
    // the worker and the caller is not held up.
    if (code == 1) {
        if (engine != nullptr)
            engine->m_linkNotifyWorker->Set();
        return;
    }
    // The table has twelve entries; codes below 0 or from 12 on are ignored.
    if (code < 0 || code >= static_cast<int>(std::size(kNotices)))
        return;
    const QString text = LoadHostString(kNotices[code].text);
    WriteInfoLog(1, QStringLiteral(" CQXLogicControl::DealRecNotify"), text);
    if (kNotices[code].box)
        if (CDCBaseOutFrame* host = playout::GetHostFrame())
            host->OnMessageBox(QString(), text, 0);
}

void CQXLogicControl::RecNotifyHook(int code, int value)
{
    DealRecNotify(code, value);
}

// ---- manual play -------------------------------------------------------------------------------------------

int CQXLogicControl::MamualPlayPrograme(int row)
{
    // The item of the row, read briefly: the timed-item question is asked before the list lock is
    // taken, because the GUI thread that answers takes it for a "next".
    auto findRow = [this](int wanted, ItemInfo* out) {
        // Turns a row number into the item. With 3 flat items and groups of 4 and 2, the groups
        // cover rows 3 to 6 and 7 to 8, so row 8 is the second item of the second group. Rows 0 to
        // 2 are flat items and are refused.
        std::lock_guard list(m_csList);
        int running = static_cast<int>(m_flatItems.size());
        if (wanted < running)
            return false;
        for (const auto& group : m_groups) {
            if (!group)
                continue;
            const int first = running;
            running += static_cast<int>(group->m_items.size());
            if (wanted >= first && wanted < running) {
                *out = group->m_items[static_cast<std::size_t>(wanted - first)];
                return true;
            }
        }
        return false;
    };
    bool played = false;
    ItemInfo item;
    if (findRow(row, &item)) {
        bool go = true;
        if (item.playmode == PLAYMODE_TIMED || item.playmode == PLAYMODE_TIMED_INSERT) {
            CDCBaseOutFrame* host = playout::GetHostFrame();
            // No host frame means no answer, and the timed item is not played.
            const long answer =
                host != nullptr ? host->OnMessageBox(QStringLiteral("Cuefolio"), LoadHostString(17041), kBoxYesNo) : 0;
            go = answer == kAnswerYes;
        }
        if (go) {
            std::unique_lock list(m_csList);
            ItemInfo again;
            // The list may have changed while the operator answered: play only the row asked about.
            if (findRow(row, &again) && again.soleid == item.soleid) {
                // Set before PlayProgram, which without it opens the item but does not record it
                // as on air.
                m_bManualPlay = 1;
                played = PlayProgram(again, 0) != 0;
            } else {
                Log("CQXLogicControl::MamualPlayPrograme", Text("节目已改变，不播出"));
            }
            // Released before the delayed route is run, which may wait.
            list.unlock();
            RunPendingLocalPlay();
        }
    }
    if (played) {
        EnginePause(std::chrono::milliseconds(100));
        m_nStuckState = 1;
        m_bAutoSwitch = 0;
        m_timeCodeWorker->Set();
        m_stuckWorker->Set();
        Log("CQXLogicControl::MamualPlayPrograme", Text("开始时码"));
    }
    // Also reached when nothing was played, so the countdown is brought up to date in any case.
    CheckCountDown(1, 1);
    return 1;
}

int CQXLogicControl::PlayProgram(ItemInfo item, int ask)
{
    // MamualPlayPrograme and PlayProgramFromBegin pass 0: the first has asked already, and the
    // second puts no question at all.
    if (ask && (item.playmode == PLAYMODE_TIMED || item.playmode == PLAYMODE_TIMED_INSERT)) {
        CDCBaseOutFrame* host = playout::GetHostFrame();
        const long answer =
            host != nullptr ? host->OnMessageBox(QStringLiteral("Cuefolio"), LoadHostString(17041), kBoxYesNo) : 0;
        if (answer != kAnswerYes)
            return 0;
    }
    std::lock_guard list(m_csList);
    // A manual choice overrides what the automatic play had planned: the item to resume after an
    // insert, the loop wrap and the wait for a timed item.
    m_nResumeSoleId = -1;
    m_bLoopWrapped = 0;
    m_bTimedWaitPending = 0;
    WakeForwardPass();
    m_stuckWorker->Reset();
    m_nStuckState = 0;
    Log("CQXLogicControl::PlayProgram", Text("手动播出:第%1条节目").arg(item.index + 1));
    ClearCGFile();
    std::uint32_t position = 0;
    {
        // Read before the new item opens, while it still tells how far the old one has run.
        std::lock_guard lock(m_csOnAir);
        position = m_nPlayPos;
    }
    bool ok = item.fileexist != 0;
    // A missing file fails without the deck being touched.
    if (ok)
        ok = OpenProgram(item) && PlayingProgram(item);
    if (!ok) {
        // A route still waiting from the failed attempt must not run later.
        m_nPendingLocalPlayMs = -1;
        Log("CQXLogicControl::PlayProgram", Text("手动播出不成功"));
        return 0;
    }
    // The deck is read from now on, as after any other start: a play from a stopped list left the
    // time-code pass off until the next switch, so the position shown, kept in the break point and
    // handed to a backup that joined stayed on the item's first frame.
    RestartTimeCodeWatch();
    if (!m_bManualPlay.load())
        return 1;
    // The row leaving the air may be a flat item, which the groups do not cover, so it is marked
    // here.
    const int oldRow = m_nOnAirIndex.load();
    if (oldRow >= 0 && oldRow < static_cast<int>(m_flatItems.size()))
        m_flatItems[static_cast<std::size_t>(oldRow)].playstate = PLAYSTATE_PLAYED;
    // Starts behind the flat items, and each group moves it on by way of the pointer.
    int running = static_cast<int>(m_flatItems.size());
    for (const auto& group : m_groups)
        if (group)
            group->MarkPlayed(item.index, oldRow, &running, group->m_items);
    ItemInfo ending;
    std::uint32_t endPoint = position;
    ItemInfo starting;
    {
        std::lock_guard lock(m_csOnAir);
        Log("PlayProgram", Text("手动播放"));
        // Three cases for what ends: the emergency source, the item on air, or nothing if its end
        // was recorded by a pause.
        if (m_bEmergencyOnAir.load()) {
            ending = m_emergencyItem;
            // The emergency source has no time code, so its length comes from the clock: begun at
            // 36,000,000 ms and left at 36,005,000, it ran 5,000 ms, or 00:00:05:00.
            endPoint = MsToTimeCode(ClampToU32(GetPlayClockMs() - static_cast<std::uint32_t>(m_emergencyItem.playtime)), 25);
            m_bEmergencyOnAir = 0;
        } else if (!m_bEndLogged.load()) {
            ending = m_onAir;
        }
        // PrgStartManage works on m_onAir, so the new item must be in place first; the old one has
        // been copied by then.
        m_onAir = item;
        PrgStartManage();
        starting = m_onAir;
        m_bEndLogged = 0;
    }
    AnalyProgramBreakinfo(ending, starting, endPoint, 4, m_nResumeSoleId.load());
    Log("PlayProgram", Text("手动播放完成"));
    DealListChange({playout::kListChanged, 0, false, true, QString(), 1, false});
    return 1;
}

void CQXLogicControl::PlayProgramFromBegin()
{
    Log("CQXLogicControl::PlayProgramFromBegin", Text("从头开始播放"));
    {
        std::lock_guard list(m_csList);
        ItemInfo item;
        // With no playable group the item is left as it was made, and its negative index tells so.
        GetFirstPlayableItem(&item);
        if (item.index < 0) {
            Log("CQXLogicControl::PlayProgramFromBegin", Text("未找到合法节目"));
            return;
        }
        m_bManualPlay = 1;
        m_nLoopStartMs = 0;  // a first pass again: its plan holds until loop play wraps
        PlayProgram(item, 0);
    }
    // Kept outside the block so that the list lock is free while the route is waited out.
    RunPendingLocalPlay();
}

int CQXLogicControl::GetFirstPlayableItem(ItemInfo* out)
{
    if (out == nullptr)
        return 0;
    std::lock_guard list(m_csList);
    // Only groups are searched; flat items do not count as playable here, as in manual play.
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        // A group whose first item has no usable source is skipped as a whole.
        if (!RefreshGroupHeadSource(group.get()))
            continue;
        group->GetHeadItem(out);
        if (auto* timing = dynamic_cast<CTimingGroup*>(group.get())) {
            ItemInfo insert;
            // A timed group may have something to play ahead of its timed item; an answer of 11
            // means one was found, and it takes the place of the head.
            if (timing->GetFirstPlayableInsert(&insert) == 11)
                *out = insert;
        }
        return 1;
    }
    return 0;
}

// ---- the emergency list -------------------------------------------------------------------------------------

void CQXLogicControl::PlayEmergencyCuefolio(const QString& /*path*/)
{
    // Without a list there is nothing to keep, and the emergency list is loaded straight away.
    if (m_pStorage != nullptr && m_pStorage->GetItemCount() != 0) {
        const QString backupPath = platform::JoinPath(GetProgramFolder(), QString::fromLatin1(playout::kBackupTempListName));
        Log("CQXLogicControl::PlayEmergencyCuefolio", Text("开始备份当前播表:") + backupPath);
        // Reset first, so that a list with nothing on air does not keep the break point of an
        // earlier emergency.
        m_nEmergencyBreakSoleId = -1;
        m_nEmergencyBreakPoint = 0;
        if (m_nOnAirIndex.load() >= 0) {
            std::lock_guard lock(m_csOnAir);
            m_nEmergencyBreakSoleId = m_onAir.soleid;
            m_nEmergencyBreakPoint = m_nPlayPos;
        }
        // A failed save is logged and the emergency list is loaded all the same.
        if (m_pStorage->SaveFile(backupPath)) {
            Log("CQXLogicControl::PlayEmergencyCuefolio", Text("备份播表成功"));
        } else {
            LOG4CPLUS_ERROR(Logger(), "[engine] the current list could not be kept in " << backupPath.toStdString());
        }
        if (m_pFaceObj != nullptr) {
            std::lock_guard list(m_csList);
            m_pFaceObj->SynLogicData(playout::kListEmergency, {}, 0, QString(), 1);
        }
    }
    QString folder;
    if (CDCBaseOutFrame* host = playout::GetHostFrame()) {
        // The folder is copied under the configuration lock, which is released before the load
        // begins.
        std::lock_guard lock(host->m_csConfig);
        folder = host->m_strCuefolioDir;
    }
    const QString path = platform::JoinPath(folder, QStringLiteral("Emergency_Cuefolio.ply"));
    Log("CQXLogicControl::PlayEmergencyCuefolio", Text("开始加载紧急播表:") + path);
    if (LoadCuefolio(path, 0, 1))
        Log("CQXLogicControl::PlayEmergencyCuefolio", Text("加载紧急播表成功"));
}

void CQXLogicControl::PlayNormalCuefolio()
{
    // Stored before the load, so that the returning list can find it. A soleid of -1, with nothing
    // on air at the time, becomes 4,294,967,295 in the unsigned argument.
    SaveBreakPoint(QString(), static_cast<unsigned int>(m_nEmergencyBreakSoleId.load()), m_nEmergencyBreakPoint.load());
    // Must name the same file as PlayEmergencyCuefolio, which saved the list there.
    const QString path = platform::JoinPath(GetProgramFolder(), QString::fromLatin1(playout::kBackupTempListName));
    if (m_pFaceObj != nullptr) {
        std::lock_guard list(m_csList);
        m_pFaceObj->SynLogicData(playout::kListEmergency, {}, 0, QString(), 1);
    }
    Log("CQXLogicControl::PlayNormalCuefolio", Text("开始返回播表:") + path);
    if (LoadCuefolio(path, 1, 0))
        Log("CQXLogicControl::PlayNormalCuefolio", Text("返回播表成功"));
}

// ---- small operations ------------------------------------------------------------------------------------------

void CQXLogicControl::ReportWaitingInfo()
{
    ProgramInfo info;
    {
        // The copy lets the host be called without the lock.
        std::lock_guard lock(m_mtxWaitInfo);
        info = m_waitInfo;
    }
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->UpdateWaitProgramInfo(info);
}

int CQXLogicControl::GetGlobalID()
{
    std::lock_guard lock(m_csGlobalId);
    // The backup takes the number from the storage before answering; another machine answers with
    // the one it holds.
    if (IsBackup() && m_pStorage != nullptr)
        m_nGlobalId = m_pStorage->GetGlobalID();
    return m_nGlobalId;
}

void CQXLogicControl::SetGlobalID(int id)
{
    // The backup gets its number from the storage and must not set one of its own.
    if (IsBackup())
        return;
    std::lock_guard lock(m_csGlobalId);
    m_nGlobalId = id;
    if (m_pStorage != nullptr) {
        m_pStorage->SetGlobalID(id);
        LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance("playout.cuefolio.engine.debug"),
                        "Airvane-ID-CQXLogicControl-SetGlobalID ," << id);
    }
}

void CQXLogicControl::SetListHeader(const ItemInfo* header)
{
    if (header == nullptr)
        return;
    // A playout machine keeps its own header index and length; the list name is taken over on any
    // machine.
    if (!IsPlayoutMachine(HostRunMode())) {
        std::lock_guard lock(m_csHeader);
        m_nHeaderIndex = header->index;
        m_nHeaderLength = header->totallen;
    }
    m_strListName = header->mediapath;
}
