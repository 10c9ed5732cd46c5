#pragma once
// One message of the master/backup link: a type, a payload buffer and the payload length, as it
// sits in the link's queues. Plain data; a queue owns its messages (see safe_vector).
#include <array>
#include <cstdint>

// Message types on the master/backup link. Heartbeat and negotiation travel on each machine's own
// connection; list and play data on the connection that the backup opened.
inline constexpr int IMPULSE_MSG_PING = 0;
inline constexpr int SYNC_OP_CLEAR_LIST = 3;
inline constexpr int SYNC_OP_SET_INPLAY = 4;
inline constexpr int SYNC_OP_SET_WAITPLAY = 5;
inline constexpr int SYNC_OP_INSERT_ITEM = 6;
inline constexpr int SYNC_OP_DELETE_ITEM = 7;
inline constexpr int SYNC_OP_UPDATE_ITEM = 8;
inline constexpr int SYNC_OP_MOVE_UP = 9;
inline constexpr int SYNC_OP_MOVE_DOWN = 10;
inline constexpr int SYNC_OP_PLAYBACK_TIME = 11;
inline constexpr int SYNC_OP_TIMESTAMP = 12;
inline constexpr int SYNC_OP_NEW_LIST = 13;
inline constexpr int SYNC_OP_SAVE_LIST = 14;
inline constexpr int SYNC_OP_PLAY = 15;
inline constexpr int SYNC_OP_PAUSE = 16;
inline constexpr int SYNC_OP_EMERGENCY_SWITCH = 17;
inline constexpr int SYNC_OP_MARK = 18;
inline constexpr int SYNC_OP_SET_GLOBALID = 19;
inline constexpr int SYNC_OP_PLAY_STATUS = 20;
inline constexpr int SYNC_OP_PEER_STATE = 21;
inline constexpr int SYNC_OP_PEER_NOTIFY = 22;
inline constexpr int SYNC_OP_PEER_EXIT = 23;
inline constexpr int SYNC_OP_PEER_SHUTDOWN = 24;
inline constexpr int CONSULT_MSG_LIFE = 25;
inline constexpr int CONSULT_MSG_RESULT = 26;
inline constexpr int CONSULT_MSG_HOST = 27;
inline constexpr int CONSULT_MSG_BACKUP = 28;
inline constexpr int CONSULT_MSG_RESET_LIFE = 29;
inline constexpr int SYNC_OP_BASE_DATE = 30;
inline constexpr int IMPULSE_MSG_ECHO = 10000;

namespace playout {
// Size of a message's payload buffer.
inline constexpr int kNorvaleMsgCapacity = 2048;
// The one payload limit of the link: a frame on the wire is the payload plus 40 bytes, at most 1992.
// Readers, queues and writers all refuse anything longer (and log it), so a message is either
// refused where it is made or carried all the way; it is never dropped silently on the way.
inline constexpr int kNorvaleMaxPayload = 1952;
// Longest payload a queued message keeps, and the longest a reader accepts from a frame.
inline constexpr int kNorvaleMaxQueuedPayload = kNorvaleMaxPayload;
// Longest payload a frame on the wire carries.
inline constexpr int kNorvaleMaxWirePayload = kNorvaleMaxPayload;
// Most {index, play state} pairs in one SYNC_OP_PLAY_STATUS message.
inline constexpr int kMaxPlayStatusPairs = 150;
}  // namespace playout

class CNorvaleMsg {
public:
    CNorvaleMsg() = default;
    CNorvaleMsg(const CNorvaleMsg&) = default;
    CNorvaleMsg& operator=(const CNorvaleMsg&) = default;
    // Empties the message.
    virtual ~CNorvaleMsg();

    // Sets type and payload. Copies at most kNorvaleMaxQueuedPayload bytes and returns false when
    // it had to cut the payload or the arguments are inconsistent (null data with a length, or a
    // negative length, both stored as an empty payload).
    bool Set(int type, const void* payload, int length);

    // A fresh message has type 12, a zeroed payload and length 0.
    std::int32_t m_nType = 12;
    std::array<std::uint8_t, playout::kNorvaleMsgCapacity> m_data{};
    std::int32_t m_nLength = 0;
};
