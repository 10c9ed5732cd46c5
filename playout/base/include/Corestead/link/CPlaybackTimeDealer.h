#pragma once
// The play clock that the master sends the backup. On the master (role 2) a sender queues
// SYNC_OP_PLAYBACK_TIME {int32 counter, int64 local file time} on the data-out queue every 200 ms.
// On the backup (role 3) a kept clock advances by 200 ms per tick and is set to the master's time
// whenever the two are more than half a second apart. Roles 0 and 1 run nothing.
//
// With LinkDrive::OwnThreads the dealer runs the sender or the tick thread itself; with
// LinkDrive::Manual the caller drives SendTick and BackupTick. Any thread may call any operation;
// SetConsultResult and Stop must not be called from two threads at once (the store's consult
// watcher is the only caller).
#include "Corestead/link/CNorvaleDealer.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/link/NorvaleLinkSettings.h"
#include "Corestead/queue/NorvaleQueueSet.h"
#include "PlatformOs/FileTime.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

// Bytes of a SYNC_OP_PLAYBACK_TIME payload: int32 send counter, int64 local file time.
inline constexpr int kPlaybackTimePayloadSize = 12;

class CPlaybackTimeDealer final : public CNorvaleDealer, public IPlaybackTimeDealer {
public:
    explicit CPlaybackTimeDealer(const platform::IWallClock& clock = platform::SystemWallClock::Instance(),
                                 playout::NorvaleQueueSet queues = playout::ProcessQueueSet(),
                                 playout::LinkDrive drive = playout::LinkDrive::OwnThreads,
                                 std::chrono::milliseconds period = std::chrono::milliseconds(200));
    ~CPlaybackTimeDealer() override;
    CPlaybackTimeDealer(const CPlaybackTimeDealer&) = delete;
    CPlaybackTimeDealer& operator=(const CPlaybackTimeDealer&) = delete;

    // Stops what ran, keeps the role, and starts the sender (2) or the ticks (3).
    void SetConsultResult(int role) override;
    // Ends the sender or the ticks, and zeroes the kept clock and the offset.
    void Stop() override;
    // A received payload: false (logged) when shorter than 12 bytes; ignored (true) unless backup.
    bool DealMsg(const void* payload, int length) override;
    // Backup: the kept clock. Otherwise the local time plus the offset.
    platform::LocalFileTime GetPlaybackTime() override;

    // One sender period (master): false when this machine is the backup.
    bool SendTick();
    // One tick period (backup): advances the kept clock by the period.
    void BackupTick();

    int GetRole() const noexcept { return m_role.load(); }
    std::int32_t GetSendCounter() const noexcept { return m_sendCounter.load(); }
    std::int64_t GetOffset() const noexcept { return m_offset.load(); }

private:
    struct Threads;
    const platform::IWallClock& m_clock;
    const playout::NorvaleQueueSet m_queues;
    const std::chrono::milliseconds m_period;
    std::atomic<int> m_role{0};
    std::atomic<std::int32_t> m_sendCounter{0};
    std::atomic<std::int64_t> m_keptClock{0};  // 100-ns units, local file time
    std::atomic<std::int64_t> m_offset{0};     // 100-ns units
    std::unique_ptr<Threads> m_threads;        // last: stopped first
};
