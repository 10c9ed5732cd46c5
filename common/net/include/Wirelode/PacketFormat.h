#pragma once
// The bytes of one Wirelode packet on a TCP stream, and pure functions that build and parse them.
// Outside monitoring and control clients speak this format, so every byte here is fixed:
//
//   offset  size  field
//        0     4  head magic 0x86868686
//        4     4  length = n + 20 (offset 8 up to and including the four zero bytes; tail not counted)
//        8     4  kind: 0 whole message, 1 one part of a split message
//       12     4  part index: -1 for a whole message and for the last part; 0, 1, 2 ... otherwise
//       16     4  message type (1, 2 and 3 are the heartbeat)
//       20     4  payload length n (signed)
//       24     n  payload
//   24 + n     4  zero
//   28 + n     4  tail magic 0xEFEFEFEF
//
// Every integer is 32 bits little-endian. A packet carries at most 8192 payload bytes; larger
// messages travel as parts. Nothing here touches a socket: the functions are safe to feed any
// bytes (they are fuzzed).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace wirelode {

inline constexpr std::uint32_t PACKET_HEAD_MAGIC = 0x86868686u;
inline constexpr std::uint32_t PACKET_TAIL_MAGIC = 0xEFEFEFEFu;
inline constexpr int PACKET_KIND_WHOLE = 0;
inline constexpr int PACKET_KIND_PART = 1;
inline constexpr int PACKET_PART_SIZE = 8192;
inline constexpr int PACKET_LAST_PART = -1;

// Heartbeat message types: reserved, never delivered to a user.
inline constexpr int IMPULSE_ON_TICK = 1;
inline constexpr int IMPULSE_ON_IMPULSE = 2;
inline constexpr int IMPULSE_ON_DATA = 3;
constexpr bool IsImpulseType(int type) noexcept { return type >= IMPULSE_ON_TICK && type <= IMPULSE_ON_DATA; }
// The heartbeat payload: these seven bytes, no terminator.
inline constexpr std::array<char, 7> kImpulsePayload{'i', 'm', 'p', 'u', 'l', 's', 'e'};

inline constexpr std::size_t kHeadBytes = 8;            // magic + length
inline constexpr std::size_t kBodyFixedBytes = 16;      // kind, part index, type, payload length
inline constexpr std::size_t kPacketHeadBytes = 24;     // everything before the payload
inline constexpr std::size_t kPacketTrailerBytes = 8;   // four zero bytes + tail magic
inline constexpr std::size_t kTailBytes = 4;            // the tail magic alone (read after the body)
inline constexpr std::size_t kPacketOverhead = kPacketHeadBytes + kPacketTrailerBytes;  // 32
inline constexpr std::int32_t kMinBodyLength = 20;      // empty payload
inline constexpr std::int32_t kMaxBodyLength = PACKET_PART_SIZE + 20;                   // 8212
inline constexpr std::size_t kMaxPacketBytes = PACKET_PART_SIZE + kPacketOverhead;      // 8224
static_assert(kPacketOverhead == 32 && kMaxPacketBytes == 8224);

inline void StoreLe32(char* out, std::uint32_t v) noexcept
{
    if constexpr (std::endian::native != std::endian::little)
        v = ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    std::memcpy(out, &v, 4);
}
inline std::uint32_t LoadLe32(const char* in) noexcept
{
    std::uint32_t v;
    std::memcpy(&v, in, 4);
    if constexpr (std::endian::native != std::endian::little)
        v = ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    return v;
}
inline std::int32_t LoadLe32Signed(const char* in) noexcept { return static_cast<std::int32_t>(LoadLe32(in)); }

// Writes the 24 bytes in front of a payload of `payloadLength` bytes.
void WritePacketHead(char* out, int kind, int partIndex, int type, std::int32_t payloadLength) noexcept;
// Writes the 8 bytes after the payload: four zero bytes and the tail magic.
void WritePacketTrailer(char* out) noexcept;

// One whole packet (payload at most PACKET_PART_SIZE bytes; the caller checks).
std::vector<char> BuildPacket(int kind, int partIndex, int type, std::span<const char> payload);
// The 39-byte heartbeat packet of the given heartbeat type.
std::vector<char> BuildImpulsePacket(int type);

// Split of one message: messages of PACKET_PART_SIZE bytes or more travel as parts.
constexpr bool NeedsParts(std::size_t payloadLength) noexcept { return payloadLength >= std::size_t(PACKET_PART_SIZE); }
struct PartPlan {
    int partIndex;       // 0, 1, ... and -1 for the last part
    std::size_t offset;  // into the message payload
    std::size_t length;  // at most PACKET_PART_SIZE
};
// The parts of a message of `payloadLength` bytes (at least one part; an 8192-byte message is one
// part with index -1).
std::vector<PartPlan> PlanParts(std::size_t payloadLength);

// Bytes on the wire for a message of `payloadLength` bytes: one whole packet, or its parts.
std::size_t MessageWireSize(std::size_t payloadLength) noexcept;
// Appends the packets of one message (a whole packet below 8192 bytes, otherwise its parts) to
// `out`, copying the payload once. Reserve MessageWireSize first to append without reallocating.
void AppendMessagePackets(std::vector<char>& out, int type, std::span<const char> payload);

// The fields of one received body (the bytes from offset 8 up to and including the four zero
// bytes). `payload` points into the body.
struct PacketBody {
    int kind = 0;
    int partIndex = 0;
    int type = 0;
    std::span<const char> payload;
};
// Nullopt when the body is shorter than 20 bytes or its payload length is negative or reaches into
// the four zero bytes or past the body. A payload length shorter than the body allows is accepted:
// only n bytes are used.
std::optional<PacketBody> ParseBody(std::span<const char> body) noexcept;

// Splits a byte stream into packet bodies. The stream is read as head (8 bytes), body (length
// bytes) and tail (4 bytes). A head without the magic is dropped whole and the next 8 bytes are
// tried, as peers expect of stray bytes; the tail is not compared (a packet with a damaged tail
// still counts). Lengths are never trusted: a length outside 20..8212 stops the stream
// (BadLength), and so does more than `maxSkippedBytes` of consecutive bytes without a head
// (LostSync): a stream whose alignment is lost never recovers.
// Not thread-safe; one parser per connection.
class PacketStreamParser {
public:
    // Stopped: the body handler asked to stop (it found the body itself unacceptable).
    enum class Status { Ok, BadLength, LostSync, Stopped };

    explicit PacketStreamParser(std::size_t maxSkippedBytes = kMaxPacketBytes) : m_maxSkipped(maxSkippedBytes)
    {
        m_body.reserve(std::size_t(kMaxBodyLength));
    }

    // Consumes `data`, calling `bool onBody(std::span<const char>)` for every complete body (the
    // span is valid only during the call); onBody returns false to stop the stream. After an error
    // the parser stays failed and consumes nothing more.
    template <typename OnBody>
    Status Feed(std::span<const char> data, OnBody&& onBody);

    Status GetStatus() const noexcept { return m_status; }
    // The offending length field after BadLength.
    std::int64_t BadLengthValue() const noexcept { return m_badLength; }
    std::uint64_t SkippedBytes() const noexcept { return m_skippedTotal; }
    std::uint64_t DamagedTails() const noexcept { return m_damagedTails; }
    // True while a packet has been started but not finished.
    bool InsidePacket() const noexcept { return m_stage != Stage::Head || m_have != 0; }
    // Bytes still to come of the part of a packet under way (head, body and tail; the head's only
    // while its length is unknown); 0 between packets.
    std::size_t BytesToNextStage() const noexcept
    {
        switch (m_stage) {
        case Stage::Head: return m_have == 0 ? 0 : kHeadBytes - m_have;
        case Stage::Body: return m_bodyLength - m_body.size() + kTailBytes;
        case Stage::Tail: return kTailBytes - m_have;
        }
        return 0;
    }
    // Whole packets with good heads went past the parser (read straight to their place): the run
    // of bytes without a head is over.
    void NoteWholePackets() noexcept { m_skippedRun = 0; }
    void NoteDamagedTail() noexcept { ++m_damagedTails; }

private:
    enum class Stage { Head, Body, Tail };
    Stage m_stage = Stage::Head;
    std::array<char, kHeadBytes> m_head{};
    std::array<char, kTailBytes> m_tail{};
    std::size_t m_have = 0;       // bytes of the current stage already held
    std::size_t m_bodyLength = 0;
    std::vector<char> m_body;     // body bytes when a body straddles two Feed calls
    std::size_t m_skippedRun = 0;
    std::uint64_t m_skippedTotal = 0;
    std::uint64_t m_damagedTails = 0;
    std::int64_t m_badLength = 0;
    const std::size_t m_maxSkipped;
    Status m_status = Status::Ok;
};

template <typename OnBody>
PacketStreamParser::Status PacketStreamParser::Feed(std::span<const char> data, OnBody&& onBody)
{
    std::size_t pos = 0;
    while (m_status == Status::Ok && pos < data.size()) {
        const std::size_t left = data.size() - pos;
        switch (m_stage) {
        case Stage::Head: {
            const std::size_t take = std::min(left, kHeadBytes - m_have);
            std::memcpy(m_head.data() + m_have, data.data() + pos, take);
            m_have += take;
            pos += take;
            if (m_have < kHeadBytes)
                break;
            m_have = 0;
            if (LoadLe32(m_head.data()) != PACKET_HEAD_MAGIC) {
                m_skippedRun += kHeadBytes;
                m_skippedTotal += kHeadBytes;
                if (m_skippedRun > m_maxSkipped)
                    m_status = Status::LostSync;
                break;
            }
            const std::int32_t length = LoadLe32Signed(m_head.data() + 4);
            if (length < kMinBodyLength || length > kMaxBodyLength) {
                m_badLength = length;
                m_status = Status::BadLength;
                break;
            }
            m_skippedRun = 0;
            m_bodyLength = std::size_t(length);
            m_body.clear();
            m_stage = Stage::Body;
            break;
        }
        case Stage::Body: {
            if (m_body.empty() && left >= m_bodyLength) {
                // The whole body is in this chunk: hand it over without copying.
                pos += m_bodyLength;
                m_stage = Stage::Tail;
                if (!onBody(data.subspan(pos - m_bodyLength, m_bodyLength)))
                    m_status = Status::Stopped;
                break;
            }
            const std::size_t take = std::min(left, m_bodyLength - m_body.size());
            m_body.insert(m_body.end(), data.begin() + std::ptrdiff_t(pos), data.begin() + std::ptrdiff_t(pos + take));
            pos += take;
            if (m_body.size() == m_bodyLength) {
                m_stage = Stage::Tail;
                if (!onBody(std::span<const char>(m_body.data(), m_body.size())))
                    m_status = Status::Stopped;
            }
            break;
        }
        case Stage::Tail: {
            const std::size_t take = std::min(left, kTailBytes - m_have);
            std::memcpy(m_tail.data() + m_have, data.data() + pos, take);
            m_have += take;
            pos += take;
            if (m_have == kTailBytes) {
                if (LoadLe32(m_tail.data()) != PACKET_TAIL_MAGIC)
                    ++m_damagedTails;
                m_have = 0;
                m_stage = Stage::Head;
            }
            break;
        }
        }
    }
    return m_status;
}

}  // namespace wirelode
