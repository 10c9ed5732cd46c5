#pragma once
// The play-control protocol's message types and the records the host frame sends to its clients.
// Outside monitoring programs read these bytes, so the layouts are fixed: every integer 32-bit
// little-endian, a program name as GBK text in a zero-filled 256-byte field (at most 255 bytes, cut on
// a character boundary, so always terminated).
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

// Message types on the wire.
inline constexpr int PLAYCONTROL_REQ_FROM_BEGIN = 1000;
inline constexpr int PLAYCONTROL_REQ_PLAY = 1001;
inline constexpr int PLAYCONTROL_REQ_PAUSE = 1002;
inline constexpr int PLAYCONTROL_REQ_EMERGENCY_PLAY = 1003;
inline constexpr int PLAYCONTROL_REQ_EMERGENCY_RETURN = 1004;
inline constexpr int PLAYCONTROL_ONAIR_INFO = 1005;
inline constexpr int PLAYCONTROL_WAITING_INFO = 1006;
inline constexpr int PLAYCONTROL_REQ_PREVIEW_WINDOWS = 1008;
inline constexpr int PLAYCONTROL_LOOP_STATE = 1009;

// The program record the playout engine fills, in its order.
struct ProgramInfo {
    int number = 0;
    QString name;
    std::uint32_t timeCode = 0;  // packed time code; for the on-air item the remaining time
    std::uint32_t length = 0;    // packed time code
    int playMode = 0;
};

namespace playout {

inline constexpr std::size_t kProgramNameBytes = 256;
inline constexpr std::size_t kOnAirRecordBytes = 268;
inline constexpr std::size_t kWaitingRecordBytes = 260;
inline constexpr std::size_t kLoopStateBytes = 4;

using OnAirRecord = std::array<char, kOnAirRecordBytes>;
using WaitingRecord = std::array<char, kWaitingRecordBytes>;

// PLAYCONTROL_ONAIR_INFO: number, name, `timeCode` (the on-air deck's position), the info's length.
OnAirRecord MakeOnAirRecord(const ProgramInfo& info, std::uint32_t timeCode);
// PLAYCONTROL_WAITING_INFO: number, name.
WaitingRecord MakeWaitingRecord(const ProgramInfo& info);

// Who may use the play-control server when "PlayControlAllow" is not set: this machine only.
// Clients served at once when "PlayControlMaxClients" is missing or not a positive number.
inline constexpr int kDefaultPlayControlMaxClients = 16;

inline QStringList DefaultPlayControlAllowList()
{
    return {QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
}

void PutLittleEndian32(char* at, std::uint32_t value);
std::uint32_t GetLittleEndian32(const char* at);

}  // namespace playout

// What the host frame needs from its play-control server: the sends to every client, and stopping.
// CPlayControlObject implements it. Sends may come from any thread.
class IPlayControlServer {
public:
    virtual ~IPlayControlServer() = default;
    virtual void SendPlayProgramInfo(const char* data /* kOnAirRecordBytes */) = 0;
    virtual void SendWaitProgramInfo(const char* data /* kWaitingRecordBytes */) = 0;
    virtual void SendLoopState(int loop) = 0;
    // Stops listening and drops the clients; true when the server had been listening.
    virtual bool StopServer() = 0;
};
