#pragma once
// The receiving half of one connection's message layer: reads each packet body, answers the
// heartbeat, joins split messages, and keeps whole messages in a queue until the message thread
// takes them. CClient and every CClientLinker own one.
//
// The queue is bounded by pausing the socket: when it is full after a read (PauseIfFull), reading
// stops until the message thread has taken it down to half, and then the room function resumes it.
// One read can add at most one read buffer's worth beyond the bound.
//
// OnBody, PauseIfFull: the connection's strand only. Take, TakeAll, Clear, Size: any thread. One
// mutex guards the state; the room function is called without it.
#include "endpoint/CImpulseSender.h"
#include "receive/Messages.h"
#include "receive/PartAssembler.h"
#include "Wirelode/CWirelode.h"

#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>

namespace wirelode {

class Inbox {
public:
    Inbox(const Settings& settings, std::string name, BufferPool* pool);

    enum class Outcome {
        Nothing,  // heartbeat, dropped or pending part: nothing new to deliver
        Queued,   // a whole message is waiting now
        Bad,      // the connection must be dropped (logged)
    };
    Outcome OnBody(std::span<const char> body, CImpulseSender& impulse);
    // Strand only. Parts read straight into the message being joined (PartAssembler::Lend): lends
    // its buffer (empty when no split message is being joined), takes it back, then adds each part
    // whose payload was read into it, with the same outcomes as OnBody.
    std::vector<char> LendPartBuffer(std::size_t room, std::size_t& joined);
    void ReturnPartBuffer(std::vector<char>&& buffer);
    Outcome OnPartInPlace(int partIndex, int type, std::size_t offset, std::size_t bytes, CImpulseSender& impulse);
    // True (and the room function will be called later) when the queue is full.
    bool PauseIfFull();
    void SetRoomFunction(std::function<void()> onRoom) { m_onRoom = std::move(onRoom); }

    bool Take(sMessage& out);
    std::deque<sMessage> TakeAll();
    // Drops the waiting messages and the message being joined.
    void Clear();
    std::size_t Size() const;
    void SetMaxMessageBytes(std::size_t bytes);
    // New bounds of the queue (at least 1 each); resumes a paused connection that has room now.
    void SetQueueLimit(std::size_t messages, std::size_t bytes);
    // Payload bytes held for a split message not yet complete.
    std::size_t PendingPartBytes() const;

private:
    bool HasRoomToResume() const;  // m_lock held
    // The outcome of adding one part; queues the message when it is complete. m_lock held.
    Outcome OnPartResult(PartAssembler::Result result, int partIndex, bool wasDiscarding);

    const std::string m_name;
    std::size_t m_maxMessages;
    std::size_t m_maxBytes;

    mutable std::mutex m_lock;  // guards everything below
    std::deque<sMessage> m_queue;
    std::size_t m_queuedBytes = 0;
    PartAssembler m_assembler;
    bool m_paused = false;
    std::function<void()> m_onRoom;  // set before any traffic
};

}  // namespace wirelode
