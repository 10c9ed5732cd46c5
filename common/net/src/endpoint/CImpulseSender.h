#pragma once
// The heartbeat of one connection. Both ends send a small heartbeat packet at most once per tick
// (500 ms by default) and count the ticks since they last received any packet; past the limit the
// peer counts as lost. The tick itself comes from a timer on the connection's strand (see
// CBoostStream::StartImpulse); this class holds only the counting and the replies waiting to go
// out, so tests drive it tick by tick.
//
// Every method may be called from any thread; one mutex guards the state.
#include <cstddef>
#include <deque>
#include <mutex>

namespace wirelode {

class CImpulseSender {
public:
    static constexpr int kDefaultLimit = 4;          // 4 ticks of 500 ms: 2 seconds
    static constexpr std::size_t kMaxQueued = 200;   // replies waiting beyond this are not queued

    explicit CImpulseSender(int limit = kDefaultLimit) : m_limit(limit) {}

    // Begins counting afresh (connection established).
    void Start();
    // Ends the heartbeat; later ticks do nothing.
    void Stop();
    bool IsRunning() const;

    void SetLimit(int ticks);
    int GetLimit() const;
    int GetTickCount() const;

    // A packet arrived from the peer: the count starts again.
    void ResetTicks();
    // ResetTicks and PushImpulse(replyType) at once, for every packet received.
    void OnPacketReceived(int replyType);

    enum class TickOutcome { Idle, Send, Expired };
    // One timer tick: counts it and queues a tick heartbeat. Expired (and the sender stops itself)
    // when the count now exceeds the limit; otherwise Send with the heartbeat type to write now
    // (the oldest waiting), or Idle when not running.
    TickOutcome OnTick(int& typeToSend);

    // Queues a heartbeat reply of `type` (IMPULSE_ON_IMPULSE after a heartbeat arrived,
    // IMPULSE_ON_DATA after data arrived); nothing when kMaxQueued are already waiting.
    void PushImpulse(int type);
    std::size_t Queued() const;

private:
    mutable std::mutex m_lock;  // guards everything below
    std::deque<int> m_queue;    // heartbeat types waiting to be written, oldest first
    int m_limit;
    int m_ticks = 0;
    bool m_running = false;
};

}  // namespace wirelode
