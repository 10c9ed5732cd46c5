/*
 * Keeps a playlist's items in memory, fingerprints each item and the whole list, and mirrors
 * edits, play marks and settings between two stations. The current role decides where a change
 * goes: a host queues it for the link, a backup turns it into notices for its own frame, and
 * without a role it stays local. List edits run under m_listMutex, which is taken before
 * m_sendMutex or m_csState. Notices are gathered while locks are held and handed to Deliver after
 * the list and state locks are released, so a frame handler may call back into the store. Run mode
 * 0 starts no threads and sends nothing.
 */
#include "Corestead/playlist/CCuefolioStorageObject.h"

#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/queue/NorvaleQueues.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace {

constexpr int kDebugLevel = 10000;  // the diagnostic log's debug level

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.storage"));
}

// The first item with that index: the store finds items by their index field, not by position.
std::vector<ItemInfo>::iterator FindIndex(std::vector<ItemInfo>& items, int index)
{
    // Gives end() when no item carries the index, so callers must test the result before using it.
    // With duplicate indexes the earliest one in the list wins.
    return std::find_if(items.begin(), items.end(), [index](const ItemInfo& i) { return i.index == index; });
}

}  // namespace

// A null frame counts as run mode 0, so the code after the early return can use m_pFrame without
// testing it. The threads start last, once the dealers are in place, because they run on this
// object from that moment.
CCuefolioStorageObject::CCuefolioStorageObject(IStorageHost* frame, LinkState* consultState,
                                               std::unique_ptr<IPlaybackTimeDealer> playbackTimeDealer,
                                               std::unique_ptr<ITimeStampDealer> timeStampDealer,
                                               const platform::IWallClock& clock)
    : m_baseDate(platform::OleDate::Today(clock)),
      m_pConsultState(consultState),
      m_pConsultEvent(consultState != nullptr ? consultState->event : nullptr),
      m_pFrame(frame),
      m_clock(clock),
      m_nRunMode(frame != nullptr ? frame->GetRunMode() : 0)
{
    if (m_nRunMode == 0)
        return;  // an edit station: no dealers, no threads; the dealers given are released here

    m_pPlaybackTimeDealer = std::move(playbackTimeDealer);
    m_pTimeStampDealer = std::move(timeStampDealer);
    // Both dealers begin with no role, before either thread exists that could run alongside them.
    if (m_pPlaybackTimeDealer)
        m_pPlaybackTimeDealer->SetConsultResult(CONSULT_RESULT_NONE);
    if (m_pTimeStampDealer) {
        m_pTimeStampDealer->SetConsultResult(CONSULT_RESULT_NONE);
        m_pTimeStampDealer->SetDebugPrefix(m_pFrame->GetChannelName());
    }

    if (m_pConsultEvent != nullptr) {
        // The run flag is raised before the thread starts, so the thread can't find it still
        // false.
        m_bWatchRun = true;
        m_watchThread = std::jthread([this] { WatchConsultResult(); });
    } else {
        LOG4CPLUS_WARN(Logger(), "no consult-result record: the store keeps role 0 and sends nothing");
    }
    m_bDataRun = true;
    m_dataThread = std::jthread([this] { DealDataMsg(); });
}

// Stops the data thread, then the watch thread, and only then releases the dealers, so neither
// thread can outlive an object it may be using. Each thread has to be woken explicitly: the
// jthread destructor would join but would not end a wait on these signals.
CCuefolioStorageObject::~CCuefolioStorageObject()
{
    // On a station with run mode 0 neither thread was started, so both joinable tests fail and
    // only the dealer resets remain.
    if (m_dataThread.joinable()) {
        {
            // The flag changes under the wake mutex so that a waiter can't test it, miss the
            // notify and then go to sleep for good.
            std::lock_guard lock(m_wakeMutex);
            m_bDataRun = false;
        }
        m_wakeData.notify_all();
        m_dataThread.join();
    }
    if (m_watchThread.joinable()) {
        m_bWatchRun = false;
        // Setting the event ends a wait on it. The pointer can't be null here, since the watch
        // thread is started only when there is an event.
        m_pConsultEvent->Set();
        m_watchThread.join();
    }
    m_pTimeStampDealer.reset();
    m_pPlaybackTimeDealer.reset();
}

// ---------------------------------------------------------------------------------------------
// Helpers

int CCuefolioStorageObject::Role()
{
    // The result is a snapshot that may be out of date once the lock is released. Methods copy it
    // into a local to branch on one value, and SendRaw reads it again just before queuing.
    std::lock_guard lock(m_csConsult);
    return m_nConsultResult;
}

void CCuefolioStorageObject::DebugLog(const QString& text)
{
    LOG4CPLUS_DEBUG(Logger(), text.toStdString());
}

// Overwrites item.crc, so it has to run after the other fields have their final values. The edit
// methods refresh the items they touched first and the list fingerprint afterwards.
void CCuefolioStorageObject::ComputeItemCrc(ItemInfo& item) const
{
    item.crc = playout::ComputeItemFingerprint(item);
}

// Reads the whole vector, so the caller must hold m_listMutex, as the edit methods do.
void CCuefolioStorageObject::ComputeListCrc()
{
    m_dwListCrc = playout::ComputeListFingerprint(m_vecItems);
}

// Hands the notices to the frame in the order they were added. A notice with a payload passes the
// payload's address in wParam, one without passes its plain number. That address points into the
// caller's notices and is good only during the call, so a receiver that needs the data later must
// copy it. Call this with the list lock released.
void CCuefolioStorageObject::Deliver(Notices& notices)
{
    if (m_pFrame == nullptr)
        return;
    for (Notice& n : notices) {
        long wParam = n.value;
        std::visit(
            [&wParam](auto& payload) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(payload)>, std::monostate>)
                    wParam = reinterpret_cast<long>(&payload);
            },
            n.payload);
        // A failure is logged and swallowed per notice, so one that throws doesn't keep the later
        // ones from being delivered, and the list change already made stays in force.
        try {
            m_pFrame->SendMsg(kCuefolioSysName, n.id, wParam, 0);
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR(Logger(), "message " << n.id << " to the playlist failed: " << e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(Logger(), "message " << n.id << " to the playlist failed");
        }
    }
}

bool CCuefolioStorageObject::SendRaw(int op, const void* data, int len)
{
    // The gate in front of the outgoing queue: run mode, role, permitted operation, payload and
    // size are checked in that order, and a refusal returns false. It takes no send lock itself,
    // so methods already holding m_sendMutex can call it.
    if (m_nRunMode == 0)
        return false;
    const int role = Role();
    if (role == CONSULT_RESULT_NONE)
        return false;
    // A backup may send only its peer state and peer notifications. List and play changes flow
    // from host to backup, and this keeps a backup from sending them the other way.
    if (role == CONSULT_RESULT_BACKUP && op != SYNC_OP_PEER_STATE && op != SYNC_OP_PEER_NOTIFY)
        return false;
    // A null pointer with length 0 passes, which allows a message without a payload.
    if (len < 0 || (len > 0 && data == nullptr)) {
        LOG4CPLUS_ERROR(Logger(), "link message of type " << op << " not sent: bad payload (" << len << " bytes)");
        return false;
    }
    // A longer payload would be dropped by the link without notice; refuse it here, where it is seen.
    if (len > playout::kNorvaleMaxWirePayload) {
        LOG4CPLUS_ERROR(Logger(), "link message of type " << op << " not sent: " << len
                                                          << " bytes, a link message carries at most "
                                                          << playout::kNorvaleMaxWirePayload);
        return false;
    }
    return playout::PostMsg(playout::DataOutQueue(), op, data, len);
}

// Sends the item as an archive when host, or records it and adds a notice when backup. The caller
// delivers the notices after dropping its own locks. Only a queued host message gives true; a
// backup gets false even though a notice was added, so false doesn't mean that nothing happened.
bool CCuefolioStorageObject::SendItemImpl(int op, const ItemInfo& item, Notices& notices)
{
    const int role = Role();
    if (role == CONSULT_RESULT_HOST) {
        std::lock_guard lock(m_sendMutex);
        std::string error;
        const auto archive = playout::SaveItemArchive(item, &error);
        if (!archive) {
            LOG4CPLUS_ERROR(Logger(), "item " << item.index << " (id " << item.soleid
                                              << ") not sent to the backup: " << error);
            return false;
        }
        // SendRaw would refuse this size too, but here the log can name the item and what to
        // shorten.
        if (archive->size() > static_cast<std::size_t>(playout::kNorvaleMaxWirePayload)) {
            LOG4CPLUS_ERROR(Logger(), "item " << item.index << " (id " << item.soleid
                                              << ") not sent to the backup: its record takes " << archive->size()
                                              << " bytes, a link message carries at most "
                                              << playout::kNorvaleMaxWirePayload
                                              << "; shorten its path, caption path or remark");
            return false;
        }
        return SendRaw(op, archive->data(), static_cast<int>(archive->size()));
    }
    if (role == CONSULT_RESULT_BACKUP) {
        // The notice takes its own copy of m_syncRecord under the lock, so a later change to the
        // shared record can't alter a notice still waiting for delivery. For other operations only
        // the op code is remembered.
        std::lock_guard lock(m_csState);
        m_syncRecord.op = op;
        if (op == SYNC_OP_INSERT_ITEM || op == SYNC_OP_UPDATE_ITEM) {
            m_syncRecord.item = item;
            notices.push_back({BASEFRAME_UPDATE_ITEMINFO, 0, m_syncRecord});
        }
    }
    return false;
}

// The counterpart of SendItemImpl for operations that need just one number, with the same return
// rule. The host sends the value as exactly 4 bytes.
bool CCuefolioStorageObject::SendValueImpl(int op, int value, Notices& notices)
{
    const int role = Role();
    if (role == CONSULT_RESULT_HOST) {
        std::lock_guard lock(m_sendMutex);
        const std::int32_t v = value;
        return SendRaw(op, &v, 4);
    }
    if (role == CONSULT_RESULT_BACKUP) {
        std::lock_guard lock(m_csState);
        m_syncRecord.op = op;
        if (op == SYNC_OP_DELETE_ITEM || op == SYNC_OP_MOVE_UP) {
            // A delete or move up needs only the index, so the rest of the record's item keeps
            // what earlier calls left there. Receivers should read just the op code and index for
            // these operations.
            m_syncRecord.item.index = value;
            notices.push_back({BASEFRAME_UPDATE_ITEMINFO, 0, m_syncRecord});
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// List operations

bool CCuefolioStorageObject::NotifyPeerMessage(int type, const int* data, int len)
{
    // Translates a message from the peer into a frame notice. The result is true in every case,
    // including unknown types and messages too short to hold a value.
    short id = 0;
    switch (type) {
    case SYNC_OP_PEER_STATE: id = BASEFRAME_PEER_STATE; break;
    case SYNC_OP_PEER_NOTIFY: id = BASEFRAME_PEER_NOTIFY; break;
    case SYNC_OP_PEER_EXIT: id = BASEFRAME_PEER_EXIT; break;
    case SYNC_OP_PEER_SHUTDOWN: id = BASEFRAME_PEER_AUTO_SHUTDOWN; break;
    default: return true;
    }
    // len counts bytes, not ints. Only the first 4 bytes are used, so a message of 8 bytes is
    // accepted and its second half ignored.
    if (data == nullptr || len < 4) {
        LOG4CPLUS_WARN(Logger(), "peer message " << type << " dropped: " << len << " bytes, its value needs 4");
        return true;
    }
    std::int32_t value;
    std::memcpy(&value, data, 4);
    Notices notices{{id, static_cast<long>(value), {}}};
    Deliver(notices);
    return true;
}

// Appends when the list is empty or the index lies beyond the last one; otherwise inserts before
// the item that has this index and moves the following ones up by one. Inserting 2 into 1, 2, 3
// gives 1, 2 (new), 3, 4. An index that falls in a gap is refused with the list unchanged. The
// caller's item receives its fingerprint too.
bool CCuefolioStorageObject::InsertItem(ItemInfo& item)
{
    Notices notices;
    {
        std::lock_guard lock(m_listMutex);
        if (m_vecItems.empty() || m_vecItems.back().index < item.index) {
            ComputeItemCrc(item);
            m_vecItems.push_back(item);
        } else {
            auto it = FindIndex(m_vecItems, item.index);
            if (it == m_vecItems.end())
                return false;
            ComputeItemCrc(item);
            // The insert may reallocate the vector, so the iterator it returns replaces the old
            // one. It points at the new item, and the loop steps past that before renumbering.
            it = m_vecItems.insert(it, item);
            for (++it; it != m_vecItems.end(); ++it) {
                ++it->index;
                ComputeItemCrc(*it);
            }
        }
        ComputeListCrc();
        SendItemImpl(SYNC_OP_INSERT_ITEM, item, notices);  // the local change stands whatever the send does
    }
    Deliver(notices);
    return true;
}

// Removes the item and closes the gap: deleting 2 from 1, 2, 3, 4 leaves 1, 2, 3. The message
// carries the index as it was before the renumbering.
bool CCuefolioStorageObject::DeleteItem(int index)
{
    Notices notices;
    {
        std::lock_guard lock(m_listMutex);
        auto it = FindIndex(m_vecItems, index);
        if (it == m_vecItems.end())
            return false;
        // erase returns the item after the removed one, which is where renumbering begins, or
        // end() if the last item went.
        it = m_vecItems.erase(it);
        for (; it != m_vecItems.end(); ++it) {
            --it->index;
            ComputeItemCrc(*it);
        }
        ComputeListCrc();
        SendValueImpl(SYNC_OP_DELETE_ITEM, index, notices);
    }
    Deliver(notices);
    return true;
}

// Replaces the item that has the same index, so an update can't move an item or add one. The
// fingerprint is calculated on the stored copy because the argument is const.
bool CCuefolioStorageObject::UpdateItem(const ItemInfo& item)
{
    Notices notices;
    {
        std::lock_guard lock(m_listMutex);
        auto it = FindIndex(m_vecItems, item.index);
        if (it == m_vecItems.end())
            return false;
        *it = item;
        ComputeItemCrc(*it);
        ComputeListCrc();
        SendItemImpl(SYNC_OP_UPDATE_ITEM, item, notices);
    }
    Deliver(notices);
    return true;
}

bool CCuefolioStorageObject::MoveItemUp(int index)
{
    Notices notices;
    {
        std::lock_guard lock(m_listMutex);
        // The first item has nothing above it to swap with, and a list of fewer than two items has
        // no possible move.
        if (m_vecItems.size() < 2 || m_vecItems.front().index == index)
            return false;
        std::size_t i = 1;
        while (i < m_vecItems.size() && m_vecItems[i].index != index)
            ++i;
        if (i == m_vecItems.size())
            return false;
        // Both neighbours are copied and renumbered before either slot is written. Moving index 5
        // above index 4 stores the moved item as 4 and the former 4 as 5, so positions and indexes
        // stay in step. The message carries the old index, 5.
        ItemInfo previous = m_vecItems[i - 1];
        ItemInfo moved = m_vecItems[i];
        moved.index -= 1;
        previous.index += 1;
        ComputeItemCrc(moved);
        ComputeItemCrc(previous);
        m_vecItems[i - 1] = std::move(moved);
        m_vecItems[i] = std::move(previous);
        ComputeListCrc();
        SendValueImpl(SYNC_OP_MOVE_UP, index, notices);
    }
    Deliver(notices);
    return true;
}

bool CCuefolioStorageObject::MoveItemDown(int index)
{
    Notices notices;
    {
        std::lock_guard lock(m_listMutex);
        auto it = FindIndex(m_vecItems, index);
        // The last item has no successor, and this test also keeps it + 1 from being dereferenced
        // at the end of the list.
        if (it == m_vecItems.end() || it + 1 == m_vecItems.end())
            return false;
        ItemInfo moved = *it;
        ItemInfo next = *(it + 1);
        next.index -= 1;
        moved.index += 1;
        ComputeItemCrc(next);
        ComputeItemCrc(moved);
        *it = std::move(next);
        *(it + 1) = std::move(moved);
        ComputeListCrc();
        SendValueImpl(SYNC_OP_MOVE_DOWN, index, notices);  // the backup is told nothing for a move down
    }
    Deliver(notices);
    return true;
}

// Purely local: nothing is sent and no notice is raised. Telling the backup to clear its list is
// left to ResetCuefolio.
bool CCuefolioStorageObject::ClearItems()
{
    std::lock_guard lock(m_listMutex);
    m_vecItems.clear();
    m_fileSoleIds.clear();  // items inserted from now on did not come from the file
    // An empty list has fingerprint 0; keeping the old one would make a cleared list look unchanged
    // to the automatic save and to the row refresh.
    ComputeListCrc();
    return true;
}

// Rebuilds the backup's list from the host's: global ID, clear, then one insert per item in list
// order. The clear has to come before the inserts, or it would wipe them. True means the sequence
// was run, not that every message was queued.
bool CCuefolioStorageObject::ResetCuefolio()
{
    const int role = Role();
    DebugLog(QStringLiteral("Airvane - CuefolioStorageObject - ResetCuefolio, ConsultResult : %1").arg(role));
    if (role != CONSULT_RESULT_HOST)
        return false;
    if (m_pFrame != nullptr)
        m_pFrame->WriteLog(QStringLiteral("!!!!!-----ResetCuefolio-----!!!!!"), kDebugLevel);
    Notices unused;  // the host raises no notices
    // Held for the whole sequence so that no edit can slip between the clear and the inserts.
    std::lock_guard lock(m_listMutex);
    SetGlobalID(m_nGlobalID);
    SendValueImpl(SYNC_OP_CLEAR_LIST, 0, unused);
    for (const ItemInfo& item : m_vecItems)
        SendItemImpl(SYNC_OP_INSERT_ITEM, item, unused);
    return true;
}

bool CCuefolioStorageObject::MirrorListPath(int op, short notice, const QString& path)
{
    // A host packs the path into an otherwise default item and returns whether it was queued. A
    // backup raises the given notice and returns true, and any other role returns false.
    const int role = Role();
    if (role == CONSULT_RESULT_HOST) {
        ItemInfo record;
        record.mediapath = path;
        return SendItem(op, record);
    }
    if (role != CONSULT_RESULT_BACKUP)
        return false;
    Notices notices;
    {
        std::lock_guard lock(m_csState);
        m_syncRecord.item.mediapath = path;  // the op code keeps its previous value
        notices.push_back({notice, 0, m_syncRecord});
    }
    Deliver(notices);
    return true;
}

bool CCuefolioStorageObject::NewList(const QString& path)
{
    return MirrorListPath(SYNC_OP_NEW_LIST, BASEFRAME_NEW_LIST, path);
}

bool CCuefolioStorageObject::SaveList(const QString& path)
{
    return MirrorListPath(SYNC_OP_SAVE_LIST, BASEFRAME_SAVE_LIST, path);
}

// ---------------------------------------------------------------------------------------------
// Play mirroring

bool CCuefolioStorageObject::SyncMark(int op, short notice, const char* logName, int playId, int timeCode)
{
    // The time code is logged as unsigned hexadecimal, so a negative value shows its 32-bit
    // pattern: -1 appears as ffffffff.
    if (m_pFrame != nullptr)
        m_pFrame->WriteLog(QStringLiteral("%1 \t playId:%2,TimeCode:%3")
                               .arg(QLatin1String(logName))
                               .arg(playId)
                               .arg(static_cast<std::uint32_t>(timeCode), 0, 16),
                           kDebugLevel);
    Notices notices;
    bool result = false;
    {
        // Serialised with the list edits, so the peer sees play marks and edits in one order.
        std::lock_guard lock(m_listMutex);
        const int role = Role();
        if (role == CONSULT_RESULT_HOST) {
            result = SendPair(op, playId, timeCode);
        } else if (role == CONSULT_RESULT_BACKUP) {
            notices.push_back({notice, 0, SyncPlayMark{playId, timeCode}});
            result = true;
        }
    }
    Deliver(notices);
    return result;
}

bool CCuefolioStorageObject::SyncPlay(int playId, int timeCode)
{
    return SyncMark(SYNC_OP_PLAY, BASEFRAME_PLAY, "Peekreel_Play", playId, timeCode);
}

bool CCuefolioStorageObject::SyncPause(int playId, int timeCode)
{
    return SyncMark(SYNC_OP_PAUSE, BASEFRAME_PAUSE, "Peekreel_Pause", playId, timeCode);
}

bool CCuefolioStorageObject::SyncSeek(int playId, int timeCode)
{
    return SyncMark(SYNC_OP_MARK, BASEFRAME_MARK, "Peekreel_Seek", playId, timeCode);
}

// The value 0 only fills the 4 bytes that SendValueImpl sends. A backup adds its notice here
// because SendValueImpl raises none for this operation.
bool CCuefolioStorageObject::SyncEmergencySwitch()
{
    Notices notices;
    bool result = false;
    {
        std::lock_guard lock(m_listMutex);
        const int role = Role();
        if (role == CONSULT_RESULT_HOST) {
            result = SendValueImpl(SYNC_OP_EMERGENCY_SWITCH, 0, notices);
        } else if (role == CONSULT_RESULT_BACKUP) {
            notices.push_back({BASEFRAME_EMERGENCY_SWITCH, 0, {}});
            result = true;
        }
    }
    Deliver(notices);
    return result;
}

// Applies a batch of index and play state pairs to the local list whatever the role; a host also
// forwards it and a backup also notifies its frame. pairs holds 2 * count ints. The result is true
// even if a send was refused.
bool CCuefolioStorageObject::SyncPlayStatus(int op, int count, const int* pairs)
{
    if (count < 0 || (count > 0 && pairs == nullptr)) {
        LOG4CPLUS_WARN(Logger(), "play status of " << count << " pairs without data taken as none");
        count = 0;
    }
    Notices notices;
    {
        std::lock_guard lock(m_listMutex);
        const int role = Role();
        if (role == CONSULT_RESULT_HOST) {
            // Chunks of at most 150 pairs: {n, n pairs}; a count of 0 still sends {0}.
            std::array<std::int32_t, 1 + 2 * playout::kMaxPlayStatusPairs> chunk{};
            // With 320 pairs the loop sends 150, 150 and 20, in messages of 1204, 1204 and 164
            // bytes (4 for the count plus 8 per pair). Testing at the end is what lets an empty
            // batch send its single zero count.
            int sent = 0;
            do {
                const int n = std::min(count - sent, playout::kMaxPlayStatusPairs);
                chunk[0] = n;
                if (n > 0)
                    std::memcpy(&chunk[1], pairs + 2 * sent, static_cast<std::size_t>(n) * 8);
                SendRaw(SYNC_OP_PLAY_STATUS, chunk.data(), 4 + 8 * n);
                sent += n;
            } while (sent < count);
        }
        bool changed = false;
        for (ItemInfo& item : m_vecItems) {
            // The first pair naming the item wins and later duplicates are ignored. Pairs whose
            // index isn't in the list have no effect here.
            for (int p = 0; p < count; ++p) {
                if (pairs[2 * p] != item.index)
                    continue;
                if (pairs[2 * p + 1] != item.playstate) {
                    item.playstate = pairs[2 * p + 1];
                    ComputeItemCrc(item);
                    changed = true;
                }
                break;
            }
        }
        if (changed)
            ComputeListCrc();
        // The notice carries the caller's own pointer rather than a copy of the pairs. That holds
        // because Deliver runs before this method returns.
        if (role == CONSULT_RESULT_BACKUP)
            notices.push_back({BASEFRAME_UPDATE_PLAY_STATUS, 0, SyncPlayStatusArgs{op, count, pairs}});
    }
    Deliver(notices);
    return true;
}

int CCuefolioStorageObject::GetGlobalID()
{
    return m_nGlobalID;
}

// The ID is stored under every role but sent only by a host. Without the role test, SendValue on a
// backup would overwrite the op code kept in m_syncRecord.
void CCuefolioStorageObject::SetGlobalID(int id)
{
    m_nGlobalID = id;
    DebugLog(QStringLiteral("Airvane-ID-CCuefolioStorageObject::SetGlobalID ,%1").arg(id));
    if (Role() == CONSULT_RESULT_HOST)
        SendValue(SYNC_OP_SET_GLOBALID, id);
}

// ---------------------------------------------------------------------------------------------
// Readers

int CCuefolioStorageObject::GetItemCount()
{
    std::lock_guard lock(m_listMutex);
    return static_cast<int>(m_vecItems.size());
}

// Returns a copy, so the caller holds no reference into a vector that another thread may change.
// An unknown index gives a copy of m_emptyItem instead of an error.
ItemInfo CCuefolioStorageObject::GetItem(int index)
{
    std::lock_guard lock(m_listMutex);
    const auto it = FindIndex(m_vecItems, index);
    return it != m_vecItems.end() ? *it : m_emptyItem;
}

std::uint32_t CCuefolioStorageObject::GetListCrc()
{
    return m_dwListCrc;
}

// A full copy taken under the lock: callers can walk it freely, but it doesn't follow later edits.
std::vector<ItemInfo> CCuefolioStorageObject::GetItems()
{
    std::lock_guard lock(m_listMutex);
    return m_vecItems;
}

// ---------------------------------------------------------------------------------------------
// On-air and waiting items

bool CCuefolioStorageObject::SetInPlay(int playId, int timeCode)
{
    // The ID is kept before the role is looked at, so GetInPlay reports it even when the method
    // returns false for lack of a role.
    m_nInPlayID = playId;
    if (m_pFrame != nullptr)
        m_pFrame->WriteLog(QStringLiteral("SetInPlay \t playId:%1,TimeCode:%2")
                               .arg(playId)
                               .arg(static_cast<std::uint32_t>(timeCode), 0, 16),
                           kDebugLevel);
    const int role = Role();
    if (role == CONSULT_RESULT_HOST)
        return SendPair(SYNC_OP_SET_INPLAY, playId, timeCode);
    if (role != CONSULT_RESULT_BACKUP)
        return false;
    Notices notices{{BASEFRAME_UPDATE_ONAIR_ITEM, 0, SyncPlayMark{playId, timeCode}}};
    Deliver(notices);
    return true;
}

// Stores the ID first, as SetInPlay does. The notice passes the ID itself as its number, not the
// address of a payload.
bool CCuefolioStorageObject::SetWaitPlay(int id)
{
    m_nWaitPlayID = id;
    const int role = Role();
    if (role == CONSULT_RESULT_HOST)
        return SendValue(SYNC_OP_SET_WAITPLAY, id);
    if (role != CONSULT_RESULT_BACKUP)
        return false;
    Notices notices{{BASEFRAME_UPDATE_WAITING_ITEM, static_cast<long>(id), {}}};
    Deliver(notices);
    return true;
}

int CCuefolioStorageObject::GetInPlay()
{
    return m_nInPlayID;
}

int CCuefolioStorageObject::GetWaitPlay()
{
    return m_nWaitPlayID;
}

// ---------------------------------------------------------------------------------------------
// Sends

bool CCuefolioStorageObject::SendCommand(int op, const void* data, int len)
{
    // Open to both roles, but SendRaw still limits a backup to the two peer operations, so passing
    // this test doesn't ensure that the message goes out. The log shows the payload's address, not
    // its contents.
    std::lock_guard lock(m_sendMutex);
    const int role = Role();
    if (m_nRunMode == 0 || (role != CONSULT_RESULT_HOST && role != CONSULT_RESULT_BACKUP))
        return false;
    DebugLog(QStringLiteral("Airvane - CuefolioStorageObject - SendCommand, m_varOpCode : %1, Msg: %2")
                 .arg(op)
                 .arg(reinterpret_cast<quintptr>(data), 0, 16));
    return SendRaw(op, data, len);
}

// For callers that don't hold the list lock, since the notices are delivered before it returns.
// List edits use SendItemImpl instead and deliver after unlocking.
bool CCuefolioStorageObject::SendItem(int op, const ItemInfo& item)
{
    Notices notices;
    const bool result = SendItemImpl(op, item, notices);
    Deliver(notices);
    return result;
}

bool CCuefolioStorageObject::SendValue(int op, int value)
{
    Notices notices;
    const bool result = SendValueImpl(op, value, notices);
    Deliver(notices);
    return result;
}

// Sends two 32-bit values in 8 bytes, a first and b second. It raises no notice for a backup, so
// SyncMark and SetInPlay add their own.
bool CCuefolioStorageObject::SendPair(int op, int a, int b)
{
    if (Role() != CONSULT_RESULT_HOST)
        return false;
    std::lock_guard lock(m_sendMutex);
    const std::array<std::int32_t, 2> pair = {a, b};
    return SendRaw(op, pair.data(), 8);
}

void CCuefolioStorageObject::SetTimeStamp(int timeCode, int kind, int c, int playId)
{
    std::lock_guard lock(m_sendMutex);
    // Time stamps are set only by the host; under any other role, or without a dealer, the call
    // does nothing.
    if (m_pTimeStampDealer && Role() == CONSULT_RESULT_HOST)
        m_pTimeStampDealer->SetTimeStamp(timeCode, kind, c, playId);
}

// Falls back to the local wall clock where there is no dealer, as with run mode 0.
platform::LocalFileTime CCuefolioStorageObject::GetPlaybackTime()
{
    std::lock_guard lock(m_sendMutex);
    if (m_pPlaybackTimeDealer)
        return m_pPlaybackTimeDealer->GetPlaybackTime();
    return m_clock.NowLocal();
}

void CCuefolioStorageObject::GetTimeStamp(int rec[2])
{
    std::lock_guard lock(m_sendMutex);
    // rec is left untouched in this case, so callers should fill it beforehand if they need a
    // known value. Otherwise it must have room for two ints: play ID first, then time code.
    if (!m_pTimeStampDealer || rec == nullptr)
        return;
    int playId = -1;
    const int timeCode = m_pTimeStampDealer->GetTimeStamp(&playId);
    rec[0] = playId;
    rec[1] = timeCode;
}

std::int64_t CCuefolioStorageObject::GetPeerClock()
{
    std::lock_guard lock(m_sendMutex);
    return 0;  // the link measures no clock offset
}

std::string CCuefolioStorageObject::GetIP()
{
    std::lock_guard lock(m_sendMutex);
    return m_pFrame != nullptr ? m_pFrame->GetIP() : std::string("127.0.0.1");
}

std::string CCuefolioStorageObject::GetPort()
{
    std::lock_guard lock(m_sendMutex);
    return m_pFrame != nullptr ? m_pFrame->GetPort() : std::string("1");
}

platform::OleDate CCuefolioStorageObject::GetBaseDate()
{
    std::lock_guard lock(m_csState);
    return m_baseDate;
}

// Stores the date under every role, then notifies the frame on a backup or sends the date's wire
// form on a host. Without a role it returns false although the date was stored.
bool CCuefolioStorageObject::SetBaseDate(platform::OleDate date)
{
    {
        std::lock_guard lock(m_csState);
        m_baseDate = date;
    }
    const int role = Role();
    if (role == CONSULT_RESULT_BACKUP) {
        Notices notices{{BASEFRAME_BACKUP_DATE, 0, date}};
        Deliver(notices);
        return true;
    }
    std::lock_guard lock(m_sendMutex);
    if (role != CONSULT_RESULT_HOST)
        return false;
    const auto bytes = date.ToWire();
    return SendRaw(SYNC_OP_BASE_DATE, bytes.data(), static_cast<int>(bytes.size()));
}

int CCuefolioStorageObject::GetConsultResult()
{
    return Role();
}

// The hook has its own mutex, so replacing it doesn't hold up readers of the role.
void CCuefolioStorageObject::SetConsultChangedHook(std::function<void()> hook)
{
    std::lock_guard lock(m_csConsultHook);
    m_consultChanged = std::move(hook);
}

// Queues a life reset of 8 zero bytes and leaves this station's own role unchanged here. The
// result is 0 whether or not anything was sent, so it can't serve as a success test.
int CCuefolioStorageObject::SwitchHottoBackup()
{
    if (Role() != CONSULT_RESULT_HOST)
        return 0;
    const std::array<std::uint8_t, 8> zero{};
    SendRaw(CONSULT_MSG_RESET_LIFE, zero.data(), static_cast<int>(zero.size()));
    DebugLog(QStringLiteral("主备强制切换 - 主播，发送生命周期0"));
    if (m_pFrame != nullptr)
        m_pFrame->LogWriteInfoW(1, QStringLiteral("CCuefolioStorageObject::SwitchHottoBackup"),
                                QStringLiteral("主机强制切为备机"));
    return 0;
}
