#pragma once
// One TCP connection that carries packets: the read loop with the packet parser, an ordered write
// queue, and the heartbeat tick timer. It is the transport under a client (CBoostClient) and under
// every peer a server accepts (CBoostClientLinker).
//
// All socket work runs on the connection's strand (the socket's executor). Send, Close,
// StartImpulse and StopImpulse may be called from any thread: they post. The handler is called on
// the strand only, never with a lock of this object held.
#include "receive/BufferPool.h"
#include "receive/Messages.h"
#include "send/OutgoingMessage.h"
#include "Wirelode/PacketFormat.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <sys/uio.h>

namespace wirelode {

using tcp = boost::asio::ip::tcp;

enum class StreamEnd {
    Invalid = 0,
    EndOfStream,  // the peer closed the connection
    WriteError,   // a write failed
    BadData,      // the peer sent bytes that are no packet (logged with the reason)
};

// Implemented by the message layer. Held weakly: a handler that is gone is simply not called.
class IStreamHandler {
public:
    virtual ~IStreamHandler() = default;
    // One complete packet body. Returning false drops the connection as BadData.
    virtual bool OnBody(std::span<const char> body) = 0;
    // The connection ended by itself. Called at most once, and never after Close.
    virtual void OnStreamEnded(StreamEnd why) = 0;
    // One heartbeat tick (StartImpulse).
    virtual void OnImpulseTick() = 0;
    // Asked after each read: false pauses reading until ResumeReading (the receiver is full).
    virtual bool CanRead() = 0;

    // Reading the parts of a split message straight into the buffer that joins it, so that the
    // payload is not copied again after the socket wrote it. While a split message is being joined,
    // LendPartBuffer hands out its buffer (the first `joined` bytes are the message so far, at least
    // `room` bytes follow it); empty means "deliver parts through OnBody". After the read the
    // stream gives the buffer back, then reports each part whose payload now lies at `offset`;
    // OnPartInPlace returns like OnBody. A handler that does not join parts keeps the defaults.
    virtual std::vector<char> LendPartBuffer(std::size_t /*room*/, std::size_t& joined)
    {
        joined = 0;
        return {};
    }
    virtual void ReturnPartBuffer(std::vector<char>&& /*buffer*/) {}
    virtual bool OnPartInPlace(int /*partIndex*/, int /*type*/, std::size_t /*offset*/, std::size_t /*bytes*/) { return false; }
};

class CBoostStream : public std::enable_shared_from_this<CBoostStream> {
public:
    // `socket` must have been created on a strand; `name` prefixes this connection's log lines.
    // `pool` (may be null) takes back the packet buffers once they are written.
    CBoostStream(tcp::socket socket, std::string name, std::shared_ptr<BufferPool> pool = nullptr);
    ~CBoostStream();
    CBoostStream(const CBoostStream&) = delete;
    CBoostStream& operator=(const CBoostStream&) = delete;

    // Before the first Send or StartReading: a write that fails before a handler is set is
    // reported to nobody.
    void SetHandler(std::weak_ptr<IStreamHandler> handler);
    // Strand only (or before any thread runs): for connecting.
    tcp::socket& Socket() noexcept { return m_socket; }

    void StartReading();
    // Continues reading after the handler paused it; nothing when not paused.
    void ResumeReading();
    // Queues the packets for writing; they go out whole, in the order of the calls. False once
    // the connection is closed or ended.
    bool Send(OutgoingMessage&& message);
    // Closes the socket. No event; pending writes are dropped.
    void Close();
    void StartImpulse(std::chrono::milliseconds period);
    void StopImpulse();

    bool IsClosed() const noexcept { return m_closed.load(); }
    std::size_t QueuedBytes() const;
    const std::string& Name() const noexcept { return m_name; }
    // Ports for the log lines, read once the connection stands (RecordPorts).
    int RemotePort() const noexcept { return m_remotePort.load(); }
    int LocalPort() const noexcept { return m_localPort.load(); }
    // The peer's numeric address ("127.0.0.1", "::1"; an IPv4 peer reached over IPv6 in its IPv4
    // form), empty until RecordPorts. Written once, before the connection is handed to anyone.
    const std::string& RemoteAddress() const noexcept { return m_remoteAddress; }
    // Strand only, once connected, before the connection is shared: records the ports and the
    // peer's address and sets the socket options.
    void RecordPorts();

private:
    void DoRead();
    void OnRead(const boost::system::error_code& ec, std::size_t bytes, bool direct);
    // Reads on here while data keeps arriving (at most kInlineReads rounds), then waits again.
    void ReadOn(IStreamHandler& handler);
    // One direct read (PrepareDirectRead) into all the pieces at once; the socket does not block.
    std::size_t ReadDirect(boost::system::error_code& ec);
    void OnReadError(const boost::system::error_code& ec);
    // Parses `bytes` of the read buffer; false when reading must not go on (paused, ended).
    bool Consume(IStreamHandler& handler, std::size_t bytes);
    bool ConsumeSpan(IStreamHandler& handler, std::span<const char> data, bool filled);
    // Direct reads (IStreamHandler::LendPartBuffer): when the parser stands between packets and a
    // split message is being joined, the next read is scattered so that whole parts' payloads land
    // in the message's buffer and their heads and tails in m_directFrames. Afterwards the parts
    // that arrived whole and as expected are joined where they lie; any other bytes (a short last
    // part, a heartbeat, the start of the next part) are gathered and parsed as usual.
    bool PrepareDirectRead(IStreamHandler& handler);
    bool ConsumeDirect(IStreamHandler& handler, std::size_t bytes);
    void ReturnDirectBuffer(IStreamHandler& handler);
    // Bytes to read next in the ordinary way: while a split message is being joined, only up to the
    // end of the packet under way, so that the following read can be a direct one.
    std::size_t OrdinaryReadSize(IStreamHandler& handler);
    // After each read that went on: whether the next ordinary read stays short (m_afterDirect).
    void NoteReadKind(bool direct);
    // Writing, on the strand: DoWrite takes a batch of queued messages (TakeBatch) and writes it
    // with gathered system calls (WriteSome), waiting for room when the socket is full; once the
    // batch is written, FinishBatch lets its messages go and tells whether more are queued.
    struct WriteStep {
        enum Kind { Done, Wait } kind = Done;
        boost::system::error_code error;  // Done only: the write failed
    };
    void DoWrite();
    bool TakeBatch();
    WriteStep WriteSome();
    bool FinishBatch(const boost::system::error_code& ec);
    void EndStream(StreamEnd why);
    void DoClose();
    void ArmImpulse(std::uint64_t generation);

    // The read buffer starts small (most connections carry small messages) and doubles while
    // reads fill it, so bulk transfers need few system calls.
    static constexpr std::size_t kMinReadChunk = 16 * 1024;
    static constexpr std::size_t kMaxReadChunk = 256 * 1024;
    static constexpr std::size_t kWriteBatchBytes = 4 * 1024 * 1024;
    static constexpr int kInlineReads = 16;
    // Parts per direct read: a megabyte message's worth, two pieces per part plus one, well
    // within the system's limit of pieces per call (ReadDirect). Asio's reads, used for the read
    // that waits, pass the first 64 pieces only (31 whole parts); the rest of a read is parsed as
    // usual either way.
    static constexpr std::size_t kDirectParts = 127;

    const std::string m_name;
    const std::shared_ptr<BufferPool> m_pool;
    tcp::socket m_socket;
    const boost::asio::any_io_executor m_strand;
    boost::asio::steady_timer m_impulseTimer;  // strand only

    // Strand only.
    std::weak_ptr<IStreamHandler> m_handler;
    PacketStreamParser m_parser;
    std::vector<char> m_readBuffer;
    std::vector<char> m_directTarget;          // the lent join buffer during a direct read
    std::size_t m_directJoined = 0;            // message bytes before the first part read into it
    std::size_t m_directParts = 0;             // whole parts the current direct read has room for
    std::vector<char> m_directFrames;          // per part: head (24 bytes), then trailer (8)
    std::vector<char> m_directRest;            // bytes of a direct read that are parsed as usual
    std::vector<boost::asio::mutable_buffer> m_directBuffers;  // for Asio's read (it takes the first 64)
    std::vector<iovec> m_directIov;            // the same pieces for ReadDirect
    std::size_t m_directWanted = 0;            // their bytes
    bool m_directPending = false;              // m_directTarget is lent out for a read
    bool m_afterDirect = false;                // parts were read in place and no whole message since
    std::vector<OutgoingMessage> m_inflight;
    std::vector<boost::asio::const_buffer> m_writeBuffers;
    std::vector<iovec> m_writeIov;             // the batch's pieces; those before m_writeNext are written
    std::size_t m_writeNext = 0;
    std::chrono::milliseconds m_impulsePeriod{0};
    std::chrono::steady_clock::time_point m_impulseNext;
    std::uint64_t m_impulseGeneration = 0;
    bool m_readPaused = false;

    mutable std::mutex m_writeLock;  // guards m_queue, m_queuedBytes, m_writing
    std::deque<OutgoingMessage> m_queue;
    std::size_t m_queuedBytes = 0;   // queued and in flight
    bool m_writing = false;

    std::atomic<bool> m_closed{false};
    std::atomic<int> m_remotePort{0};
    std::atomic<int> m_localPort{0};
    std::string m_remoteAddress;  // RecordPorts
};

// The transport of one accepted peer on the server side.
using CBoostClientLinker = CBoostStream;

}  // namespace wirelode
