#pragma once
// The send dealer of a client or a server: messages of 8192 bytes or more are split into parts on
// this thread, so that SendData returns after one copy of the payload. Smaller messages go out at
// once on the sending thread, unless larger ones are still waiting before them: every message to a
// connection leaves in the order of the SendData calls.
//
// Submit and Clear: any thread. The hand-over function is called with this dealer's lock held (it
// must only queue the bytes, never call out).
#include "Messages.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace wirelode {

class SendDealer {
public:
    // Queues the framed message on the connection `handle` names; false when it is gone.
    using HandOverFn = std::function<bool(void* handle, OutgoingMessage&& message)>;

    SendDealer(std::string name, HandOverFn handOver);
    ~SendDealer();
    SendDealer(const SendDealer&) = delete;
    SendDealer& operator=(const SendDealer&) = delete;

    void Start();
    void Stop();  // joins; waiting messages are released unsent

    // Returns the hand-over result for a message that goes out at once, true for one that waits.
    bool Submit(sMessage&& message);
    void Clear();
    std::size_t QueuedBytes() const;

private:
    void Run(std::stop_token stop);

    const std::string m_name;
    const HandOverFn m_handOver;

    mutable std::mutex m_lock;  // guards everything below; held while handing over
    std::condition_variable_any m_wake;
    std::deque<sMessage> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_busy = false;        // the thread is framing a message taken from the queue

    std::jthread m_thread;      // last: stopped first
};

}  // namespace wirelode
