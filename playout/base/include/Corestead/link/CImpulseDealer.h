#pragma once
// The heartbeat of the master/backup link. While both connections are up it pings the partner
// every 200 ms, answers the partner's pings, and declares the link alive; after more than 2000 ms
// without a ping or an echo from the partner it declares a time-out (the synchroniser then makes
// both connections again) and the link dead.
//
// Silence is measured on the given steady clock. With LinkDrive::OwnThreads the dealer runs a
// connection watcher (on the connection state's event) and, while beating, a pinger and a receiver;
// with LinkDrive::Manual it starts no thread and the caller drives OnConnectionState, PingTick and
// ReceiveTick. The LinkState records and the clock must outlive the dealer. With its own threads,
// only the connection watcher starts and stops the heartbeat; nobody else calls SetConsultResult,
// Stop or the steps.
#include "Corestead/link/CNorvaleDealer.h"
#include "Corestead/link/NorvaleLinkSettings.h"
#include "Corestead/queue/NorvaleQueueSet.h"
#include "PlatformOs/Clock.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct LinkState;

class CImpulseDealer final : public CNorvaleDealer {
public:
    CImpulseDealer(LinkState* connectionState, LinkState* timeoutState, LinkState* linkAliveState,
                   const platform::ISteadyClock& clock = platform::SystemSteadyClock::Instance(),
                   playout::NorvaleQueueSet queues = playout::ProcessQueueSet(),
                   playout::LinkDrive drive = playout::LinkDrive::OwnThreads, const playout::NorvaleLinkTiming& timing = {});
    // Stops the heartbeat and the connection watcher.
    ~CImpulseDealer() override;
    CImpulseDealer(const CImpulseDealer&) = delete;
    CImpulseDealer& operator=(const CImpulseDealer&) = delete;

    // Starts (or restarts) the heartbeat; the role is not used. Publishes time-out 0 and link alive 1.
    void SetConsultResult(int role) override;
    // Ends the heartbeat.
    void Stop() override;

    // What the watcher does with a value of the connection state: 1 starts the heartbeat, 0 stops
    // it and publishes link alive 0.
    void OnConnectionState(int connected);
    // One ping period: sends the next ping and checks the silence. false once the heartbeat has
    // ended (time-out or stopped).
    bool PingTick();
    // One receiver period: takes the partner's pings and echoes, answers the pings.
    void ReceiveTick();

    bool IsBeating() const noexcept { return m_beating.load(); }
    bool IsTimedOut() const noexcept { return m_timedOut.load(); }
    std::int32_t GetPingCounter() const noexcept { return m_pingCounter.load(); }
    // How often the partner was declared dead for silence; the time-out state itself lasts only
    // until the link is made again.
    std::int32_t GetHeartbeatTimeouts() const noexcept { return m_heartbeatTimeouts.load(); }

private:
    struct Threads;
    void StopThreads();

    LinkState* const m_connectionState;
    LinkState* const m_timeoutState;
    LinkState* const m_linkAliveState;
    const platform::ISteadyClock& m_clock;
    const playout::NorvaleQueueSet m_queues;
    const playout::LinkDrive m_drive;
    const playout::NorvaleLinkTiming m_timing;
    std::atomic<std::int64_t> m_lastHeardMs{0};  // steady clock
    std::atomic<std::int32_t> m_pingCounter{0};
    std::atomic<std::int32_t> m_heartbeatTimeouts{0};
    std::atomic<bool> m_beating{false};
    std::atomic<bool> m_timedOut{true};
    std::unique_ptr<Threads> m_threads;  // last: stopped first
};
