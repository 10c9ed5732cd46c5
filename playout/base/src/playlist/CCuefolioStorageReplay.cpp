// The link side of the playlist store: the consult watcher, the data worker, and the replay of the
// master's messages on the backup. Everything read from a message is length-checked first: the
// messages come from the network.
#include "Corestead/playlist/CCuefolioStorageObject.h"

#include "Corestead/playlist/BaseFrameMessages.h"

#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/queue/NorvaleQueues.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// Upper bound on how long a message can sit in the queue while the data worker is idle: the
// worker's wait ends early only for a stop, not for new data.
constexpr auto kDataWorkerPause = std::chrono::milliseconds(40);

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.storage"));
}

// Copies four bytes in the machine's own byte order. The memcpy matters because p may point at any
// offset in a payload, where a cast to an int pointer could be misaligned.
std::int32_t ReadInt(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Worker threads

void CCuefolioStorageObject::WatchConsultResult()
{
    // Clearing m_bWatchRun is noticed only once Wait() returns, so the flag is read again right
    // after it; otherwise a wake-up meant as a stop would be handled as a role change.
    while (m_bWatchRun) {
        m_pConsultEvent->Wait();
        if (!m_bWatchRun)
            break;
        const int value = m_pConsultState->Read();
        DebugLog(QStringLiteral("Airvane - CuefolioStorageObject - uiConsultResult : %1").arg(value));
        {
            // The role is stored before the dealers and the hook are told, so whatever they
            // trigger already finds the new value. The lock covers just the assignment and is not
            // held during those calls.
            std::lock_guard lock(m_csConsult);
            m_nConsultResult = value;
        }
        try {
            if (m_pPlaybackTimeDealer)
                m_pPlaybackTimeDealer->SetConsultResult(value);
            if (m_pTimeStampDealer)
                m_pTimeStampDealer->SetConsultResult(value);
        } catch (const std::exception& e) {
            // A dealer that throws does not end the watcher: the stored role stands and the hook
            // below still runs. If the first dealer throws, the second is not told of this change.
            LOG4CPLUS_ERROR(Logger(), "role " << value << " not taken over by the time dealers: " << e.what());
        }
        {
            // The hook is called with m_csConsultHook held, so code that replaces it under the
            // same lock cannot do so in the middle of a call.
            std::lock_guard lock(m_csConsultHook);
            if (m_consultChanged)
                m_consultChanged();
        }
    }
}

void CCuefolioStorageObject::DealDataMsg()
{
    CNorvaleMsg msg;
    while (m_bDataRun) {
        // Drains the queue one message at a time, in the order popped. The run flag is tested
        // before each pop, so a stop does not wait for a long backlog to be replayed.
        while (m_bDataRun && playout::DataInQueue().pop_front(msg)) {
            try {
                // The try block sits inside the loop so that one failing message is logged and the
                // next is still replayed; an exception leaving the thread function would terminate
                // the program.
                ReplayMessage(msg);
            } catch (const std::exception& e) {
                LOG4CPLUS_ERROR(Logger(), "link message of type " << msg.m_nType << " not replayed: " << e.what());
            } catch (...) {
                LOG4CPLUS_ERROR(Logger(), "link message of type " << msg.m_nType << " not replayed");
            }
        }
        std::unique_lock lock(m_wakeMutex);
        m_wakeData.wait_for(lock, kDataWorkerPause, [this] { return !m_bDataRun; });
    }
}

void CCuefolioStorageObject::ReplayMessage(const CNorvaleMsg& msg)
{
    const int type = msg.m_nType;
    // The length field comes from the peer, so it is forced into the buffer's range before any
    // check relies on it: -5 becomes 0, and anything above the capacity becomes the capacity.
    const int len = std::clamp(msg.m_nLength, 0, playout::kNorvaleMsgCapacity);
    const std::uint8_t* p = msg.m_data.data();
    const auto tooShort = [&](int need) {
        if (len >= need)
            return false;
        LOG4CPLUS_WARN(Logger(), "link message of type " << type << " dropped: " << len << " bytes, needs " << need);
        return true;
    };
    // LoadItemArchive assigns the item only after a complete read, so a failed load leaves it
    // untouched and the caller skips its action. Bytes left over behind the record are not
    // checked.
    const auto loadItem = [&](ItemInfo& item) {
        std::string error;
        if (playout::LoadItemArchive(p, static_cast<std::size_t>(len), item, &error))
            return true;
        LOG4CPLUS_WARN(Logger(), "link message of type " << type << " dropped: bad item record (" << error << ")");
        return false;
    };
    // Play marks tolerate a short payload: the mark then reads {-1, 0}.
    const auto mark = [&]() -> std::pair<int, int> {
        if (len < 8)
            return {-1, 0};
        return {ReadInt(p), ReadInt(p + 4)};
    };

    switch (type) {
    case SYNC_OP_CLEAR_LIST:
        ClearItems();
        // The master's whole list follows item by item: the playlist on the backup must drop its rows
        // as well, or a second resend (a new list, a new backup announcing itself) doubles them there.
        if (Role() == CONSULT_RESULT_BACKUP) {
            Notices notices;
            {
                // The shared record is filled under m_csState, with an empty item so that nothing
                // from an earlier operation travels along. Deliver runs after the lock is
                // released, so receivers are not called with it held.
                std::lock_guard lock(m_csState);
                m_syncRecord.op = SYNC_OP_CLEAR_LIST;
                m_syncRecord.item = ItemInfo{};
                notices.push_back({BASEFRAME_UPDATE_ITEMINFO, 0, m_syncRecord});
            }
            Deliver(notices);
        }
        break;
    case SYNC_OP_SET_INPLAY: {
        const auto [a, b] = mark();
        SetInPlay(a, b);
        break;
    }
    case SYNC_OP_SET_WAITPLAY:
        if (!tooShort(4))
            SetWaitPlay(ReadInt(p));
        break;
    case SYNC_OP_INSERT_ITEM: {
        ItemInfo item;
        if (loadItem(item))
            InsertItem(item);
        break;
    }
    case SYNC_OP_DELETE_ITEM:
        if (!tooShort(4))
            DeleteItem(ReadInt(p));
        break;
    case SYNC_OP_UPDATE_ITEM: {
        ItemInfo item;
        if (loadItem(item))
            UpdateItem(item);
        break;
    }
    case SYNC_OP_MOVE_UP:
        if (!tooShort(4))
            MoveItemUp(ReadInt(p));
        break;
    case SYNC_OP_MOVE_DOWN:
        if (!tooShort(4))
            MoveItemDown(ReadInt(p));
        break;
    case SYNC_OP_PLAYBACK_TIME:
        if (m_pPlaybackTimeDealer)
            m_pPlaybackTimeDealer->DealMsg(p, len);
        break;
    case SYNC_OP_TIMESTAMP:
        if (m_pTimeStampDealer)
            m_pTimeStampDealer->DealMsg(p, len);
        break;
    // Only the path in the record is used. The record is loaded before ClearItems, so a damaged
    // message leaves the current list as it was.
    case SYNC_OP_NEW_LIST: {
        ItemInfo item;
        if (loadItem(item)) {
            ClearItems();
            NewList(item.mediapath);
        }
        break;
    }
    case SYNC_OP_SAVE_LIST: {
        ItemInfo item;
        if (loadItem(item))
            SaveList(item.mediapath);
        break;
    }
    case SYNC_OP_PLAY: {
        const auto [a, b] = mark();
        SyncPlay(a, b);
        break;
    }
    case SYNC_OP_PAUSE: {
        const auto [a, b] = mark();
        SyncPause(a, b);
        break;
    }
    case SYNC_OP_MARK: {
        const auto [a, b] = mark();
        SyncSeek(a, b);
        break;
    }
    case SYNC_OP_EMERGENCY_SWITCH:
        SyncEmergencySwitch();
        break;
    case SYNC_OP_SET_GLOBALID:
        if (!tooShort(4))
            SetGlobalID(ReadInt(p));
        break;
    case SYNC_OP_PLAY_STATUS: {
        if (tooShort(4))
            break;
        const int count = ReadInt(p);
        // The count is bounded before it enters the size arithmetic and the vector's size. A count
        // of 3 then needs 4 + 8 * 3 = 28 bytes and fills six ints.
        if (count < 0 || count > playout::kMaxPlayStatusPairs) {
            LOG4CPLUS_WARN(Logger(), "play status dropped: " << count << " pairs announced, at most "
                                                             << playout::kMaxPlayStatusPairs);
            break;
        }
        if (tooShort(4 + 8 * count))
            break;
        std::vector<int> pairs(static_cast<std::size_t>(2 * count));
        // With no pairs the vector is empty and its data() may be null, which memcpy must not be
        // given even for zero bytes.
        if (count > 0)
            std::memcpy(pairs.data(), p + 4, static_cast<std::size_t>(8 * count));
        SyncPlayStatus(SYNC_OP_PLAY_STATUS, count, pairs.data());
        break;
    }
    case SYNC_OP_PEER_STATE:
    case SYNC_OP_PEER_NOTIFY:
    case SYNC_OP_PEER_EXIT:
    case SYNC_OP_PEER_SHUTDOWN: {
        std::array<int, 1> value{};
        if (len >= 4)
            std::memcpy(value.data(), p, 4);
        // The pointer is null when the payload holds no full int, and it is valid only during the
        // call. One int lies behind it even when len is larger, so the receiver must not use len
        // to read through it.
        NotifyPeerMessage(type, len >= 4 ? value.data() : nullptr, len);
        break;
    }
    case SYNC_OP_BASE_DATE:
        // The fixed-size span is built from a bare pointer and checks nothing itself, so the
        // length test has to come first.
        if (!tooShort(static_cast<int>(platform::OleDate::kWireSize)))
            SetBaseDate(platform::OleDate::FromWire(std::span<const std::uint8_t, platform::OleDate::kWireSize>(
                p, platform::OleDate::kWireSize)));
        break;
    default:
        break;
    }
}
