#pragma once
// Records that travel between the layers of the library.
#include <boost/asio/buffer.hpp>

#include <cstddef>
#include <vector>

namespace wirelode {

// One received message, or one message waiting to be sent.
struct sMessage {
    void* handle = nullptr;      // the peer (server side, sending); null in the receive queues
    int kind = 0;                // PACKET_KIND_WHOLE, or PACKET_KIND_PART while travelling
    int partIndex = -1;
    int type = 0;
    std::vector<char> data;      // the payload, owned by the record
    // When set, `data` is already one complete whole packet (small messages are framed by the
    // sending thread while it copies them).
    bool framed = false;

    std::size_t Length() const noexcept { return data.size(); }
};

// The bytes of one or more packets, ready for one gathered socket write. `buffers` point into
// `frames` and `payload`; moving the record keeps them valid (vector storage moves with it).
struct OutgoingMessage {
    std::vector<char> frames;
    std::vector<char> payload;
    std::vector<boost::asio::const_buffer> buffers;
    std::size_t bytes = 0;
};

// Whole packet already built.
OutgoingMessage MakeOutgoing(std::vector<char>&& packet);
// The packets of one message: a whole packet below 8192 bytes, otherwise its parts. The payload is
// not copied again; the packets' heads and trailers sit between its slices.
OutgoingMessage FrameMessage(sMessage&& message);

}  // namespace wirelode
