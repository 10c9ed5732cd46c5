#pragma once
// One TCP connection that carries packets: the read loop with the packet parser, an ordered write
// queue, and the heartbeat tick timer. It is the transport under a client (CBoostClient) and under
// every peer a server accepts (CBoostClientLinker).
//
// All socket work runs on the connection's strand (the socket's executor). Send, Close,
// StartImpulse and StopImpulse may be called from any thread: they post. The handler is called on
// the strand only, never with a lock of this object held.
#include "BufferPool.h"
#include "Messages.h"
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
    void OnRead(const boost::system::error_code& ec, std::size_t bytes);
    void OnReadError(const boost::system::error_code& ec);
    // Parses `bytes` of the read buffer; false when reading must not go on (paused, ended).
    bool Consume(IStreamHandler& handler, std::size_t bytes);
    void DoWrite();
    void OnWrite(const boost::system::error_code& ec);
    void EndStream(StreamEnd why);
    void DoClose();
    void ArmImpulse(std::uint64_t generation);

    // The read buffer starts small (most connections carry small messages) and doubles while
    // reads fill it, so bulk transfers need few system calls.
    static constexpr std::size_t kMinReadChunk = 16 * 1024;
    static constexpr std::size_t kMaxReadChunk = 256 * 1024;
    static constexpr std::size_t kWriteBatchBytes = 4 * 1024 * 1024;
    static constexpr int kInlineReads = 16;

    const std::string m_name;
    const std::shared_ptr<BufferPool> m_pool;
    tcp::socket m_socket;
    const boost::asio::any_io_executor m_strand;
    boost::asio::steady_timer m_impulseTimer;  // strand only

    // Strand only.
    std::weak_ptr<IStreamHandler> m_handler;
    PacketStreamParser m_parser;
    std::vector<char> m_readBuffer;
    std::vector<OutgoingMessage> m_inflight;
    std::vector<boost::asio::const_buffer> m_writeBuffers;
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
