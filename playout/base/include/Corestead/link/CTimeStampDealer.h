#pragma once
// The time code of the item on air, sent by the master whenever the playout engine reports one:
// SYNC_OP_TIMESTAMP {int32 packed time code, int32 kind (1 = 25 frames per second, else 30), int32
// third value, int32 play id}. The backup keeps the last one for its engine. It runs no thread.
// Any thread may call any operation.
#include "Corestead/link/CNorvaleDealer.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/queue/NorvaleQueueSet.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

// Bytes of a SYNC_OP_TIMESTAMP payload.
inline constexpr int kTimeStampPayloadSize = 16;

namespace playout {
// Frame rate of a time-stamp kind: 25 for kind 1, 30 for anything else.
constexpr int TimeStampRate(int kind) noexcept
{
    return kind == 1 ? 25 : 30;
}
// Frames from 00:00:00:00 to a packed time code (hh<<24 | mm<<16 | ss<<8 | ff) at `rate`.
std::int64_t PackedTimeCodeToFrames(std::uint32_t timeCode, int rate);
// The packed time code of a frame count at `rate`.
std::uint32_t FramesToPackedTimeCode(std::int64_t frames, int rate);
}  // namespace playout

class CTimeStampDealer final : public CNorvaleDealer, public ITimeStampDealer {
public:
    explicit CTimeStampDealer(playout::NorvaleQueueSet queues = playout::ProcessQueueSet());

    void SetConsultResult(int role) override;
    void Stop() override;
    void SetDebugPrefix(const QString& prefix) override;
    // false (logged) when shorter than 16 bytes; kept only on the backup.
    bool DealMsg(const void* payload, int length) override;
    // Master side (any role but the backup): queues the time code, normalised through its frame count.
    void SetTimeStamp(int timeCode, int kind, int c, int playId) override;
    int GetTimeStamp(int* playId) override;

    int GetRole() const noexcept { return m_role.load(); }
    double GetFrameCount();
    int GetKind();
    int GetThirdValue();

private:
    const playout::NorvaleQueueSet m_queues;
    std::atomic<int> m_role{0};
    std::mutex m_lock;  // guards everything below
    std::uint32_t m_timeCode = 0;
    int m_kind = 0;
    int m_third = 0;
    int m_playId = -1;
    double m_frameCount = 0;
    QString m_prefix;
};
