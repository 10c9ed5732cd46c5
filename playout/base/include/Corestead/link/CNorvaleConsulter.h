#pragma once
// Decides with the partner machine which of the two is the master (CONSULT_RESULT_HOST) and which
// the backup (CONSULT_RESULT_BACKUP): while the link is alive both exchange their lives (the time
// each program has run) and the longer life wins. The result is published to the consult-result
// record; 0 while the link is down, 1 while consulting.
//
// A CONSULT_MSG_RESET_LIFE with eight zero bytes, received when the consultation is complete, swaps
// the roles: the backup echoes it, the master's life drops to 0, and both consult again.
//
// The life is measured on the given steady clock, so it keeps counting while the link is down. With
// LinkDrive::OwnThreads one thread runs ConsultPass every 100 ms; with LinkDrive::Manual the caller
// does. The LinkState records and the clock must outlive the consulter.
#include "Corestead/link/NorvaleLinkSettings.h"
#include "Corestead/queue/NorvaleQueueSet.h"
#include "PlatformOs/Clock.h"

#include <cstdint>
#include <memory>
#include <mutex>

struct LinkState;

// Consult states.
inline constexpr int CONSULT_STATUS_IDLE = 0;
inline constexpr int CONSULT_STATUS_WAIT_FOR_LIFE = 1;
inline constexpr int CONSULT_STATUS_WAIT_FOR_RESULT = 2;
inline constexpr int CONSULT_STATUS_CONFIRM = 3;
inline constexpr int CONSULT_STATUS_COMPLETE = 4;
inline constexpr int CONSULT_STATUS_STEADY = 5;

class CNorvaleConsulter {
public:
    CNorvaleConsulter(LinkState* linkAliveState, LinkState* consultResultState,
                      const platform::ISteadyClock& clock = platform::SystemSteadyClock::Instance(),
                      playout::NorvaleQueueSet queues = playout::ProcessQueueSet(),
                      playout::LinkDrive drive = playout::LinkDrive::OwnThreads,
                      const playout::NorvaleLinkTiming& timing = {});
    // Stops the consult thread.
    ~CNorvaleConsulter();
    CNorvaleConsulter(const CNorvaleConsulter&) = delete;
    CNorvaleConsulter& operator=(const CNorvaleConsulter&) = delete;

    // One pass: follows the link-alive value, then runs the step of the current state.
    void ConsultPass();

    // Milliseconds since construction or since the last role switch.
    std::uint64_t GetLife() const;
    // The consult thread's state; read them between passes (Manual) or for diagnostics.
    int GetState() const;
    int GetOwnResult() const;
    int GetPeerResult() const;
    bool IsResetPending() const;

private:
    void RunStep();
    void Restart(bool resetPending);
    void Send(int type, const void* payload, int length);
    void SendSnapshot(int type);
    void SendResult(int type);
    void PublishResult(int value);
    void TakeSnapshot();

    LinkState* const m_linkAliveState;
    LinkState* const m_consultResultState;
    const platform::ISteadyClock& m_clock;
    const playout::NorvaleQueueSet m_queues;

    mutable std::mutex m_lifeLock;
    std::int64_t m_lifeStartMs = 0;  // m_lifeLock; steady clock

    // The consult pass's own state: touched by one pass at a time, read by the getters.
    mutable std::mutex m_stateLock;
    int m_state = CONSULT_STATUS_IDLE;
    int m_ownResult = 0;
    int m_peerResult = 0;
    std::uint64_t m_snapshot = 0;
    bool m_resetPending = false;
    bool m_previousConnected = false;
    bool m_firstPass = true;

    struct Thread;
    std::unique_ptr<Thread> m_thread;  // last: stopped first
};
