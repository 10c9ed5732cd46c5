// Machine roles: becoming the backup, the take-over when the backup becomes the master, the
// backup's handlers of the master's mirrored steps, what the master sends again, the master's exit
// and automatic shutdown, and the texts of the consult states.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"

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

const QString kPeekairName = QStringLiteral("Peekair.dll");
// The numbers also arrive from the other machine: OnPeerExit and OnPeerAutoShutDown compare the
// sender's state with kStateMaster, so both machines must give them the same meaning.
constexpr int kStateNoLink = 0;
constexpr int kStateConsulting = 1;
constexpr int kStateMaster = 2;
constexpr int kStateBackup = 3;
constexpr int kSyncPlayStatusOp = 20;

}  // namespace

// ---- roles ----------------------------------------------------------------------------------------------

int CQXLogicControl::SetMachineState(int state)
{
    // Returns 0 when the state does not change and 1 after a change. Consulting is merely
    // recorded; backup turns the automatic switching off; the remaining states give this machine
    // the output, by way of TakeOver when it was the backup before.
    const int old = m_nConsultState.load();
    if (state == old)
        return 0;
    if (state == kStateConsulting) {
        // A backup that loses the link for a moment passes through here on its way to master: it
        // must still take the output over then (the consult thread may never see the 0 between).
        if (old == kStateBackup)
            m_bWasBackup = 1;
        m_nConsultState = kStateConsulting;
        return 1;
    }
    if (state == kStateBackup) {
        m_timeCodeWorker->Reset();
        {
            // A switcher or capture item on air is noted in m_bRelayPending, which is cleared
            // again when the machine leaves the backup role.
            std::lock_guard lock(m_csOnAir);
            if (m_onAir.mediatype == playout::kMediaTypeSwitcher || m_onAir.mediatype == playout::kMediaTypeCapture)
                m_bRelayPending = 1;
        }
        // The backup keeps its time-code pass: that pass is how it follows the master's position.
        m_nStuckState = 1;
        // With m_nStuckState at 1 this lets the item on air run on. The reverse pair, 0 and 1
        // followed by m_nextWorker->Set(), is how TakeOver starts the next item.
        m_bAutoSwitch = 0;
        m_timeCodeWorker->Set();
        m_stuckWorker->Set();
        {
            std::lock_guard list(m_csList);
            if (m_pFaceObj != nullptr)
                m_pFaceObj->SynLogicData(playout::kListEmergency, {}, 0, QString(), 1);
        }
        m_nConsultState = kStateBackup;
        // The backup gets its rows from the master, so the first list load counts as done.
        // Otherwise a later step from consulting to master would queue a load over those rows.
        m_bFirstLoadDone = 1;
        m_bWasBackup = 1;
        SendToPlugIn(kPeekairName, CUEFOLIO_MACHINE_STATE, 0, 0);
        return 1;
    }
    m_nConsultState = state;
    if (old == kStateConsulting && !m_bFirstLoadDone.load()) {
        if (m_pFaceObj != nullptr)
            m_pFaceObj->QueueLoadList(QString(), 1);
        m_bFirstLoadDone = 1;
    }
    // The flag covers the path 3, 1, 2: on the last step the old state is 1 and no longer tells of
    // the backup. On the path 3, 0, 2 the take-over runs at 0; the flag is cleared before it, so
    // the step to 2 does not take over a second time.
    if ((state == kStateNoLink || state == kStateMaster) && (old == kStateBackup || m_bWasBackup.load())) {
        m_bWasBackup = 0;
        TakeOver();
    }
    // Must stay behind TakeOver, which needs the old value to know whether this machine had the
    // source of the item on air. Set earlier, a missing clip would be treated as playing here.
    m_bSourceAvailable = 1;
    m_bRelayPending = 0;
    SendToPlugIn(kPeekairName, CUEFOLIO_MACHINE_STATE, 1, 0);
    return 1;
}

// The former backup takes the output and goes on with the list, without missing a switch.
void CQXLogicControl::TakeOver()
{
    // The list lock is taken before the on-air lock, the order used wherever this code nests the
    // two.
    std::lock_guard list(m_csList);
    if (GetItemCount() < 1)
        return;
    UpdateWaitPrg(0, 0);
    std::vector<ItemInfo> items;
    GetListData(items);
    if (m_pFaceObj != nullptr)
        m_pFaceObj->SynLogicData(playout::kListChanged, items, 0, QString(), 0);
    // Decides between keeping the item on air and skipping it. SetPlayProgram cleared the flag if
    // the file of the master's item was missing here, and then there is nothing to route.
    if (m_bSourceAvailable.load()) {
        std::lock_guard lock(m_csOnAir);
        const ItemInfo onAir = m_onAir;
        if (onAir.mediatype == playout::kMediaTypeSwitcher) {
            // The path of a relay item holds its input number as text; text that is no number
            // gives 0. An out point of 0 is passed on as 1, any other as 0.
            PlaySwitcher(onAir.mediapath.trimmed().toInt(), onAir.outpoint == 0 ? 1 : 0);
        } else if (onAir.mediatype == playout::kMediaTypeCapture) {
            PlayCapture(onAir.mediapath.trimmed().toInt(), 0, 1);
        } else if (onAir.mediatype == playout::kMediaTypeClip) {
            if (IsPlayoutMachine(HostRunMode()))
                SwitchLocalPlay();
            // The clip had already ended while this machine was the backup. exchange reads and
            // clears the mark in one step, so the end is replayed once and the next item starts
            // now.
            if (m_bEndEventPending.exchange(0) != 0) {
                Log("CQXLogicControl::SetMachineState", Text("已经接受到结束事件，重新触发"));
                Log("CQXLogicControl::ReceiveEndEvent", Text("重新触发第%1条节目结束事件").arg(m_nOnAirNumber.load()));
                m_nStuckState = 0;
                m_bAutoSwitch = 1;
                m_nextWorker->Set();
                Log("CQXLogicControl::ReceiveEndEvent", Text("触发播放事件"));
            }
        }
        return;
    }
    // The source is missing here, so the item is closed as played and the next worker is triggered
    // as if its end event had come.
    m_bWaitOpened = 0;
    WakeForwardPass();
    SetItemPlayState(m_nOnAirIndex.load(), PLAYSTATE_PLAYED, -1);
    Log("CQXLogicControl::ReceiveEndEvent", Text("第%1条转播结束事件").arg(m_nOnAirNumber.load()));
    m_nStuckState = 0;
    m_bAutoSwitch = 1;
    m_nextWorker->Set();
    Log("CQXLogicControl::ReceiveEndEvent", Text("触发播放事件"));
}

// ---- the backup's handlers ---------------------------------------------------------------------------------

void CQXLogicControl::SetPlayProgram(const SyncPlayMark* mark)
{
    // Follows the master to a new item. The row is put on air in the records even if the file is
    // missing or the deck fails, because the list must match what the master broadcasts.
    if (!IsBackup() || mark == nullptr)
        return;
    CheckAllFileExist();
    std::unique_lock list(m_csList);
    ItemInfo item;
    if (GetItemByRow(mark->playId, &item) && item.index >= 0) {
        // The time-code pass rests while deck and on-air record change, and is set going again
        // once both describe the new item.
        m_timeCodeWorker->Reset();
        CDCBaseOutFrame* host = playout::GetHostFrame();
        // Still the flag of the item before: the deck is stopped only if this machine was really
        // playing that one from the card.
        if (m_bSourceAvailable.load() && m_nCurSource.load() == playout::kSourceMedia) {
            Log("CQXLogicControl::SetPlayProgram", Text("MediaStop前"));
            if (host != nullptr)
                host->m_card.MediaStop();
            Log("CQXLogicControl::SetPlayProgram", Text("MediaStop后"));
        }
        m_bSourceAvailable = item.fileexist != 0 ? 1 : 0;
        if (m_bSourceAvailable.load()) {
            // Hands the master's position to OpenProgram with the item, for a backup that joins in
            // the middle of a clip.
            item.breakpoint = mark->timeCode;
            const bool played = OpenProgram(item) && PlayingProgram(item);
            // The master plays it: the row is on air all the same, but the operator of the backup
            // must learn that this machine could not follow.
            if (!played && item.mediatype == playout::kMediaTypeClip) {
                Log("CQXLogicControl::SetPlayProgram", Text("备播跟随主播失败:") + item.mediapath);
                LOG4CPLUS_ERROR(Logger(), "[engine] the backup could not open or switch row "
                                              << item.index << " (" << item.mediapath.toStdString() << ") with the master");
            }
        }
        // The row leaving the air is marked before m_onAir takes the new item.
        SetItemPlayState(m_nOnAirIndex.load(), PLAYSTATE_PLAYED, -1);
        {
            std::lock_guard lock(m_csOnAir);
            m_onAir = item;
            PrgStartManage();
        }
        m_nStuckState = 1;
        m_bAutoSwitch = 0;
        m_timeCodeWorker->Set();
        m_stuckWorker->Set();
        // An end event kept from the item before is dropped; TakeOver would replay it against the
        // new item and cut it short.
        m_bEndEventPending = 0;
    }
    // Copied under the lock and sent after it is released. This part also runs when the row was
    // not found, so the display is refreshed either way.
    std::vector<ItemInfo> items;
    GetListData(items);
    list.unlock();
    m_nPendingLocalPlayMs = -1;  // a backup never routes the switcher to itself
    RunPendingLocalPlay();       // the output to the decks, with no lock held
    if (m_pFaceObj != nullptr)
        m_pFaceObj->SynLogicData(playout::kListChanged, items, 0, QString(), 0);
    CheckCountDown(1, 1);
    m_forwardWorker->Set();
}

void CQXLogicControl::SetBackupWaitItem(int row)
{
    if (!IsBackup())
        return;
    std::unique_lock list(m_csList);
    ItemInfo item;
    // A row that does not exist, such as -1, gives an empty item, which replaces the one waiting
    // before.
    if (!GetItemByRow(row, &item))
        item = ItemInfo{};
    SetWaitPrgInfo(item);
    std::vector<ItemInfo> items;
    GetListData(items);
    list.unlock();
    if (m_pFaceObj != nullptr)
        m_pFaceObj->SynLogicData(playout::kListChanged, items, 0, QString(), 0);
}

void CQXLogicControl::UpdateBackupPlayState(const SyncPlayStatusArgs* update)
{
    // A count of 0 may come with null pairs; a positive count needs them.
    if (!IsBackup() || update == nullptr || update->count < 0 || (update->count > 0 && update->pairs == nullptr))
        return;
    std::lock_guard list(m_csList);
    Log("UpdateBackupPlayState", Text("前"));
    for (int i = 0; i < update->count; ++i) {
        // Row and state alternate, as UpdateXmlPlayState packs them: {4, 1, 5, 0} with a count of
        // 2 sets row 4 to state 1 and row 5 to state 0.
        const int row = update->pairs[2 * i];
        const int state = update->pairs[2 * i + 1];
        ItemInfo item;
        // The row's own playtime is passed back with the new state; -1 stands for a row not found.
        const int playtime = GetItemByRow(row, &item) ? item.playtime : -1;
        SetItemPlayState(row, state, playtime);
    }
    Log("UpdateBackupPlayState", Text("后"));
    DealListChange({playout::kListChanged, 0, false, true, QString(), 0, false});
}

void CQXLogicControl::SetBackupDate(const platform::OleDate* date)
{
    if (!IsBackup() || date == nullptr)
        return;
    Log("SetBackupDate", Text("设置基准时间:"));
    SetStartDate(*date, 1);
}

int CQXLogicControl::RestoreOnAirSource()
{
    // The router moves at once, before any negotiation: only a backup acts on it.
    if (!IsBackup()) {
        Log("CQXLogicControl::RestoreOnAirSource", Text("非备播，忽略对方退出消息"));
        return 1;
    }
    std::lock_guard lock(m_csOnAir);
    // Moves the route only. Unlike TakeOver it leaves the list, a pending end event and the
    // machine state as they are.
    const ItemInfo onAir = m_onAir;
    if (onAir.mediatype == playout::kMediaTypeSwitcher) {
        PlaySwitcher(onAir.mediapath.trimmed().toInt(), onAir.outpoint == 0 ? 1 : 0);
    } else if (onAir.mediatype == playout::kMediaTypeCapture) {
        PlayCapture(onAir.mediapath.trimmed().toInt(), 0, 1);
    } else if (onAir.mediatype == playout::kMediaTypeClip) {
        if (IsPlayoutMachine(HostRunMode()))
            SwitchLocalPlay();
    }
    return 1;
}

int CQXLogicControl::HostMachineShutDown()
{
    if (!IsBackup()) {
        Log("CQXLogicControl::HostMachineShutDown", Text("非备播，忽略对方自动关机消息"));
        return 1;
    }
    Log("CQXLogicControl::HostMachineShutDown", Text("调用自动关机接口"));
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->ShutDown();
    return 1;
}

int CQXLogicControl::OnPeerExit(int senderState)
{
    // Both conditions are needed: an exit sent by a machine that was consulting (1) must not move
    // the router, even if this one is the backup. Ignored messages return 0 here.
    if (!IsBackup() || senderState != kStateMaster) {
        Log("CQXLogicControl::RestoreOnAirSource", Text("忽略对方退出消息,对方状态:%1").arg(senderState));
        LOG4CPLUS_WARN(Logger(), "[engine] peer exit ignored: this machine is not the backup or the sender ("
                                     << senderState << ") was not the master");
        return 0;
    }
    return RestoreOnAirSource();
}

int CQXLogicControl::OnPeerAutoShutDown(int senderState)
{
    if (!IsBackup() || senderState != kStateMaster) {
        Log("CQXLogicControl::HostMachineShutDown", Text("忽略对方自动关机消息,对方状态:%1").arg(senderState));
        LOG4CPLUS_WARN(Logger(), "[engine] peer shutdown ignored: this machine is not the backup or the sender ("
                                     << senderState << ") was not the master");
        return 0;
    }
    return HostMachineShutDown();
}

// ---- what the master sends again ------------------------------------------------------------------------------

void CQXLogicControl::SetPlayProgramMsg()
{
    if (IsBackup() || m_pStorage == nullptr)
        return;
    int position[2] = {-1, 0};
    GetOnAirPosition(position);
    // The item goes out before the pause: DealBaseFrameSeekMsg refuses a pause whose row is not
    // the one on air at the backup.
    m_pStorage->SetInPlay(position[0], position[1]);
    m_pStorage->SetWaitPlay(m_nWaitIndex.load());
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host != nullptr && host->m_nCuefolioPlayState == playout::kHostPaused) {
        Log("SetPlayProgramMsg()", Text("暂停前"));
        // Read again, so that the pause carries the position of this moment and not the one sent
        // with the item.
        GetOnAirPosition(position);
        m_pStorage->SyncPause(position[0], position[1]);
        Log("SetPlayProgramMsg()", Text("暂停后"));
    }
}

void CQXLogicControl::UpdateXmlPlayState(std::vector<ItemInfo>& items)
{
    if (items.empty() || m_pStorage == nullptr)
        return;
    std::vector<int> pairs;
    pairs.reserve(items.size() * 2);
    for (const ItemInfo& item : items) {
        pairs.push_back(item.index);
        pairs.push_back(item.playstate);
    }
    // The count is that of the items, not of the integers: three items give 3 and six numbers.
    m_pStorage->SyncPlayStatus(kSyncPlayStatusOp, static_cast<int>(items.size()), pairs.data());
    Log("UpdateXmlPlayState", Text("后"));
}

QString CQXLogicControl::GetConsultStateText(int state)
{
    switch (state) {
    case kStateNoLink:
        return Text("协商状态:无连接");
    case kStateConsulting:
        return Text("协商状态:协商中");
    case kStateMaster:
        return Text("协商状态:主播");
    case kStateBackup:
        return Text("协商状态:备播");
    default:
        return Text("协商状态:未知");
    }
}
