#pragma once
// Joins the parts of one split message again. Pure state, no locks: each connection owns one and
// feeds it from its receiving strand.
//
// A sender writes the parts of one message in order (0, 1, 2 ... and -1 for the last) and never
// interleaves two split messages on one connection. Anything else means parts were lost, and then
// the whole message is lost: once a part is refused, every part up to the end of that message
// (its -1) is discarded, so a message missing parts is never handed on as if it were complete.
#include "receive/BufferPool.h"

#include <cstddef>
#include <span>
#include <vector>

namespace wirelode {

class PartAssembler {
public:
    enum class Result {
        Pending,   // part kept; the message is not complete yet
        Complete,  // the message is complete: TakeMessage()
        Refused,   // out of sequence, or discarded as the rest of a broken message
        TooLarge,  // the message would pass the size bound; everything held was dropped
    };

    // `pool` (may be null) supplies the buffers messages are joined in.
    explicit PartAssembler(std::size_t maxMessageBytes, BufferPool* pool = nullptr)
        : m_maxMessageBytes(maxMessageBytes), m_pool(pool)
    {
    }

    Result Add(int partIndex, int type, std::span<const char> payload);

    // Reading parts straight into the message: while a split message is being joined (its first
    // part held, nothing refused), Lend hands out its buffer: the first `joined` bytes are the
    // message so far and at least `room` bytes follow (fewer when the size bound is nearer, or
    // while the message is shorter than the one joined last: then up to that one's size). The
    // connection reads the next parts' payloads into it, gives it back (GiveBack) and then adds
    // each part with AddInPlace, naming where its payload lies. Empty when nothing is being joined.
    // A Reset while lent drops the message; the buffer given back then goes to the pool.
    std::vector<char> Lend(std::size_t room, std::size_t& joined);
    void GiveBack(std::vector<char>&& buffer);
    // Like Add for a part whose `bytes` payload bytes already lie at `offset` in the buffer.
    Result AddInPlace(int partIndex, int type, std::size_t offset, std::size_t bytes);

    // After Complete: the joined payload and the type of its first part.
    std::vector<char> TakeMessage();
    int MessageType() const noexcept { return m_type; }

    void Reset();
    void SetMaxMessageBytes(std::size_t bytes) noexcept { m_maxMessageBytes = bytes; }
    std::size_t MaxMessageBytes() const noexcept { return m_maxMessageBytes; }

    std::size_t PartsHeld() const noexcept { return m_parts; }
    std::size_t BytesHeld() const noexcept { return m_length; }
    bool Discarding() const noexcept { return m_discarding; }

private:
    void DropHeld();
    // The checks both Add and AddInPlace make before joining; Pending means "go on and join".
    Result Admit(int partIndex, std::size_t bytes);
    Result Joined();

    std::size_t m_maxMessageBytes;
    BufferPool* const m_pool;
    // Payload of the parts held, in order: its first m_length bytes. The vector's size may run
    // past m_length: a reused buffer keeps its size so that growing into it costs no clearing.
    std::vector<char> m_data;
    std::size_t m_length = 0;
    bool m_lent = false;          // m_data is with the connection (Lend)
    std::size_t m_parts = 0;      // number of parts held
    int m_type = 0;
    bool m_discarding = false;    // skipping the rest of a broken message
    bool m_complete = false;
    std::size_t m_sizeHint = 0;   // size of the last joined message: the next is often alike
};

}  // namespace wirelode
