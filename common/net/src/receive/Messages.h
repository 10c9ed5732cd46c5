#pragma once
// Records that travel between the layers of the library.
#include <cstddef>
#include <vector>

namespace wirelode {

// One received message: its type and payload. (Messages on their way out are OutgoingMessage.)
struct sMessage {
    void* handle = nullptr;  // unused: the receive queues hand the peer's handle out beside it
    int kind = 0;            // PACKET_KIND_WHOLE, or PACKET_KIND_PART for a message sent in parts
    int partIndex = -1;
    int type = 0;
    std::vector<char> data;

    std::size_t Length() const noexcept { return data.size(); }
};

}  // namespace wirelode
