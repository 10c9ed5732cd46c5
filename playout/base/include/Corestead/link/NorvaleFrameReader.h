#pragma once
// Reads link frames (see CPacketDealer.h) out of a byte stream, in whatever chunks the stream
// delivers them. It needs no socket, so every framing case can be tested by feeding bytes.
//
// A bad start marker, a header with a length outside 0 to kNorvaleMaxPayload, or a wrong end marker
// never costs the frames behind it: the reader looks for the next start marker byte by byte (from
// just after the rejected marker), so it finds the following frame wherever it starts. Every
// rejection is logged.
//
// One reader serves one connection and is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace playout {

class FrameReader {
public:
    // Called for each good frame; the payload is valid only during the call.
    using FrameSink = std::function<void(int type, const std::uint8_t* payload, int length)>;

    struct Counters {
        std::uint64_t frames = 0;        // delivered
        std::uint64_t badHeaders = 0;    // length outside 0 to the limit
        std::uint64_t badEnds = 0;       // wrong end marker
        std::uint64_t skippedBytes = 0;  // bytes passed over while looking for a start marker
    };

    // `owner` names the connection end in log lines ("CTcpClient", "CClientDealer").
    FrameReader(std::string owner, FrameSink sink);

    void Feed(const void* data, std::size_t size);
    // Forgets partial data: the start of a new connection.
    void Reset();
    const Counters& GetCounters() const noexcept { return m_counters; }
    // Bytes held while waiting for the rest of a frame; never more than one frame plus one feed.
    std::size_t Buffered() const noexcept { return m_buffer.size(); }

private:
    void Process();

    std::string m_owner;
    FrameSink m_sink;
    std::vector<std::uint8_t> m_buffer;
    bool m_searching = false;          // skipping bytes until the next start marker
    std::uint64_t m_skippedNow = 0;    // bytes skipped in the current search
    Counters m_counters;
};

}  // namespace playout
