#pragma once
// Records that travel between the layers of the library.
#include <cstddef>
#include <vector>

namespace wirelode {

// One received message (data: its payload), or one message on its way out (data: its packets,
// framed by the sending thread while it copied the payload).
struct sMessage {
    void* handle = nullptr;  // the peer (server side, sending); null in the receive queues
    int kind = 0;            // PACKET_KIND_WHOLE, or PACKET_KIND_PART for a message sent in parts
    int partIndex = -1;
    int type = 0;
    std::vector<char> data;

    std::size_t Length() const noexcept { return data.size(); }
};

// Packets ready for writing: one or more whole packets, in order.
struct OutgoingMessage {
    std::vector<char> packets;
};

}  // namespace wirelode
