#pragma once
// One message on its way out, as the bytes the socket writes. Either the packets were framed while
// the payload was copied into them (one buffer), or only the packets' heads and trailers were
// built and the payload stays in the caller's buffer, held shared until the write is done: a large
// payload then goes from the caller's memory to the socket without a copy. Both forms put the
// same bytes on the wire.
//
// Built by the sending thread; then owned by one connection's write queue (its strand).
#include "receive/BufferPool.h"

#include <boost/asio/buffer.hpp>

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace wirelode {

class OutgoingMessage {
public:
    OutgoingMessage() = default;
    // Packets framed already (a heartbeat).
    explicit OutgoingMessage(std::vector<char> packets) : m_bytes(std::move(packets)) {}

    // The packets of one message of `type`, its payload copied into them once; a large message
    // is framed in a buffer from `pool` (may be null).
    static OutgoingMessage Copied(int type, std::span<const char> payload, BufferPool* pool);
    // The packets of one message of `type` whose payload stays in `payload` (not null), which is
    // held until the message has been written or dropped. A payload too small to be split is
    // copied instead: gathering three pieces would cost more than copying it.
    static OutgoingMessage Shared(int type, std::shared_ptr<const std::vector<char>> payload);

    std::size_t WireBytes() const noexcept { return m_bytes.size() + (m_payload ? m_payload->size() : 0); }
    // Appends the pieces to write, in wire order: one for framed packets; for a shared payload
    // each part's head, its payload slice, and the part's trailer joined with the next head.
    void AppendBuffers(std::vector<boost::asio::const_buffer>& out) const;
    // After the write: gives the framing buffer to `pool` (may be null) and lets go of a shared
    // payload.
    void Release(BufferPool* pool);

private:
    std::vector<char> m_bytes;  // whole packets; for a shared payload the heads and trailers
    std::shared_ptr<const std::vector<char>> m_payload;
};

}  // namespace wirelode
