#include "stream/CBoostStream.h"

#include "Log.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <array>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace wirelode {

namespace asio = boost::asio;

CBoostStream::CBoostStream(tcp::socket socket, std::string name, std::shared_ptr<BufferPool> pool)
    : m_name(std::move(name)),
      m_pool(std::move(pool)),
      m_socket(std::move(socket)),
      m_strand(m_socket.get_executor()),
      m_impulseTimer(m_strand),
      m_readBuffer(kMinReadChunk)
{
}

CBoostStream::~CBoostStream() = default;

void CBoostStream::SetHandler(std::weak_ptr<IStreamHandler> handler)
{
    m_handler = std::move(handler);
}

void CBoostStream::RecordPorts()
{
    boost::system::error_code ec;
    // Messages are written whole; holding back the small tail of one until the peer acknowledges
    // the rest (Nagle's rule, against the peer's delayed acknowledgement) stalls every exchange
    // by tens of milliseconds.
    m_socket.set_option(tcp::no_delay(true), ec);
    // Reads in the read handler (OnRead) must return at once when nothing is waiting.
    m_socket.non_blocking(true, ec);
    const auto remote = m_socket.remote_endpoint(ec);
    if (!ec) {
        m_remotePort = remote.port();
        asio::ip::address address = remote.address();
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
        m_remoteAddress = address.to_string();
    }
    const auto local = m_socket.local_endpoint(ec);
    if (!ec)
        m_localPort = local.port();
}

void CBoostStream::StartReading()
{
    asio::post(m_strand, [self = shared_from_this()] {
        if (!self->IsClosed())
            self->DoRead();
    });
}

void CBoostStream::ResumeReading()
{
    asio::post(m_strand, [self = shared_from_this()] {
        if (self->m_readPaused && !self->IsClosed()) {
            self->m_readPaused = false;
            self->DoRead();
        }
    });
}

void CBoostStream::DoRead()
{
    const std::shared_ptr<IStreamHandler> handler = m_handler.lock();
    if (handler && PrepareDirectRead(*handler)) {
        m_directPending = true;
        m_socket.async_read_some(m_directBuffers, [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
            self->OnRead(ec, n, true);
        });
        return;
    }
    const std::size_t size = handler ? OrdinaryReadSize(*handler) : m_readBuffer.size();
    m_socket.async_read_some(asio::buffer(m_readBuffer.data(), size),
                             [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                                 self->OnRead(ec, n, false);
                             });
}

void CBoostStream::OnRead(const boost::system::error_code& ec, std::size_t bytes, bool direct)
{
    const std::shared_ptr<IStreamHandler> handler = m_handler.lock();
    if (IsClosed() || ec || !handler) {
        if (direct && handler)
            ReturnDirectBuffer(*handler);
        if (!IsClosed() && ec)
            OnReadError(ec);
        return;
    }
    if (!(direct ? ConsumeDirect(*handler, bytes) : Consume(*handler, bytes)))
        return;
    NoteReadKind(direct);
    ReadOn(*handler);
}

void CBoostStream::ReadOn(IStreamHandler& handler)
{
    // While data keeps arriving, read it here rather than through another completion: each
    // completion hands the work to the other I/O thread, and those hand-overs cost more than the
    // reading itself. The number of rounds is bounded so other connections get their turn.
    for (int round = 0; round < kInlineReads; ++round) {
        boost::system::error_code readError;
        std::size_t bytes = 0;
        std::size_t wanted = 0;
        const bool direct = PrepareDirectRead(handler);
        if (direct) {
            wanted = m_directWanted;
            bytes = ReadDirect(readError);
        } else {
            wanted = OrdinaryReadSize(handler);
            bytes = m_socket.read_some(asio::buffer(m_readBuffer.data(), wanted), readError);  // the socket does not block
        }
        if (readError) {
            if (direct)
                ReturnDirectBuffer(handler);
            if (readError == asio::error::would_block || readError == asio::error::try_again)
                break;
            OnReadError(readError);
            return;
        }
        if (!(direct ? ConsumeDirect(handler, bytes) : Consume(handler, bytes)))
            return;
        NoteReadKind(direct);
        // A read that found less than it had room for emptied the socket: another one now would
        // only fail. The wait below tries once more before it sleeps.
        if (bytes < wanted)
            break;
    }
    DoRead();
}

std::size_t CBoostStream::ReadDirect(boost::system::error_code& ec)
{
    // All the parts in one system call; Asio's reads pass at most 64 pieces (31 parts).
    msghdr header{};
    header.msg_iov = m_directIov.data();
    header.msg_iovlen = m_directIov.size();
    for (;;) {
        const ssize_t got = ::recvmsg(m_socket.native_handle(), &header, 0);
        if (got > 0)
            return std::size_t(got);
        if (got == 0) {
            ec = asio::error::eof;
            return 0;
        }
        if (errno != EINTR) {
            ec = boost::system::error_code(errno, asio::error::get_system_category());
            return 0;
        }
    }
}

std::size_t CBoostStream::OrdinaryReadSize(IStreamHandler& handler)
{
    const std::size_t toNextStage = m_parser.BytesToNextStage();
    if (m_afterDirect) {
        // Parts were just read in place, so the next message is most likely split as well. Its
        // first part must be parsed before the rest can be read in place: read only up to the end
        // of the packet under way, or one packet, instead of copying a whole read buffer of its
        // parts out of the read buffer.
        const std::size_t packet = toNextStage == 0 ? kMaxPacketBytes : toNextStage;
        return std::min(packet, m_readBuffer.size());
    }
    if (toNextStage == 0 || toNextStage >= m_readBuffer.size())
        return m_readBuffer.size();
    // Only while a split message is being joined: asking for its buffer tells.
    std::size_t joined = 0;
    std::vector<char> probe = handler.LendPartBuffer(0, joined);
    const bool joining = !probe.empty();
    handler.ReturnPartBuffer(std::move(probe));
    return joining ? toNextStage : m_readBuffer.size();
}

void CBoostStream::NoteReadKind(bool direct)
{
    // Short reads keep the stream in step while a packet is under way; between packets an
    // ordinary read means the stream carries whole messages again, read a buffer at a time.
    m_afterDirect = direct || (m_afterDirect && m_parser.InsidePacket());
}

bool CBoostStream::PrepareDirectRead(IStreamHandler& handler)
{
    if (m_parser.InsidePacket() || m_parser.GetStatus() != PacketStreamParser::Status::Ok)
        return false;
    constexpr std::size_t kPart = std::size_t(PACKET_PART_SIZE);
    m_directTarget = handler.LendPartBuffer(kDirectParts * kPart, m_directJoined);
    if (m_directTarget.empty())
        return false;
    m_directParts = std::min(kDirectParts, (m_directTarget.size() - m_directJoined) / kPart);
    if (m_directParts == 0) {
        ReturnDirectBuffer(handler);
        return false;
    }
    // Per part: its head (24 bytes) in the frames, its payload in the message, its trailer
    // (8 bytes) in the frames. A trailer and the next head are adjacent, so they share a buffer.
    constexpr std::size_t kFrame = kPacketHeadBytes + kPacketTrailerBytes;
    m_directFrames.resize(m_directParts * kFrame);
    m_directBuffers.clear();
    m_directIov.clear();
    m_directWanted = 0;
    const auto add = [this](char* at, std::size_t bytes) {
        m_directBuffers.emplace_back(at, bytes);
        m_directIov.push_back(iovec{at, bytes});
        m_directWanted += bytes;
    };
    add(m_directFrames.data(), kPacketHeadBytes);
    for (std::size_t i = 0; i < m_directParts; ++i) {
        add(m_directTarget.data() + m_directJoined + i * kPart, kPart);
        const std::size_t after = i + 1 < m_directParts ? kFrame : kPacketTrailerBytes;
        add(m_directFrames.data() + i * kFrame + kPacketHeadBytes, after);
    }
    return true;
}

void CBoostStream::ReturnDirectBuffer(IStreamHandler& handler)
{
    if (!m_directTarget.empty() || m_directPending)
        handler.ReturnPartBuffer(std::move(m_directTarget));
    m_directTarget = {};
    m_directPending = false;
}

bool CBoostStream::ConsumeDirect(IStreamHandler& handler, std::size_t bytes)
{
    constexpr std::size_t kPart = std::size_t(PACKET_PART_SIZE);
    constexpr std::size_t kFrame = kPacketHeadBytes + kPacketTrailerBytes;
    constexpr std::size_t kWire = kMaxPacketBytes;  // one whole part on the wire
    struct Part {
        int index;
        int type;
    };
    std::array<Part, kDirectParts> parts{};
    // The parts that arrived whole, each a part that continues a message, with a full payload.
    std::size_t whole = 0;
    while (whole < m_directParts && bytes >= (whole + 1) * kWire) {
        const char* head = m_directFrames.data() + whole * kFrame;
        const int kind = LoadLe32Signed(head + 8);
        const int index = LoadLe32Signed(head + 12);
        const int type = LoadLe32Signed(head + 16);
        if (LoadLe32(head) != PACKET_HEAD_MAGIC || LoadLe32Signed(head + 4) != kMaxBodyLength || kind != PACKET_KIND_PART ||
            index == 0 || IsImpulseType(type) || LoadLe32Signed(head + 20) != PACKET_PART_SIZE)
            break;
        parts[whole++] = Part{index, type};
        if (index == PACKET_LAST_PART)
            break;  // the message is complete: what follows belongs to the next one
    }
    // Everything after those parts is parsed as usual. Gathered before the buffer goes back: once
    // a message is complete, its buffer belongs to the receive queue.
    m_directRest.clear();
    for (std::size_t at = whole * kWire; at < bytes;) {
        const std::size_t part = at / kWire;
        const std::size_t offset = at % kWire;
        const char* from = nullptr;
        std::size_t run = 0;
        if (offset < kPacketHeadBytes) {
            from = m_directFrames.data() + part * kFrame + offset;
            run = kPacketHeadBytes - offset;
        } else if (offset < kPacketHeadBytes + kPart) {
            from = m_directTarget.data() + m_directJoined + part * kPart + (offset - kPacketHeadBytes);
            run = kPacketHeadBytes + kPart - offset;
        } else {
            from = m_directFrames.data() + part * kFrame + offset - kPart;
            run = kWire - offset;
        }
        run = std::min(run, bytes - at);
        m_directRest.insert(m_directRest.end(), from, from + run);
        at += run;
    }
    ReturnDirectBuffer(handler);
    for (std::size_t i = 0; i < whole; ++i) {
        if (LoadLe32(m_directFrames.data() + i * kFrame + kPacketHeadBytes + kPacketTrailerBytes - kTailBytes) != PACKET_TAIL_MAGIC)
            m_parser.NoteDamagedTail();
        if (!handler.OnPartInPlace(parts[i].index, parts[i].type, m_directJoined + i * kPart, kPart)) {
            EndStream(StreamEnd::BadData);
            return false;
        }
        if (IsClosed())
            return false;
    }
    if (whole > 0)
        m_parser.NoteWholePackets();
    return ConsumeSpan(handler, m_directRest, false);
}

void CBoostStream::OnReadError(const boost::system::error_code& ec)
{
    if (ec == asio::error::eof) {
        LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode -  %s - on_read_sof() error %d, RemotePort:%d", m_name.c_str(), ec.value(),
                            RemotePort());
        EndStream(StreamEnd::EndOfStream);
    } else if (ec != asio::error::operation_aborted) {
        // A reset or similar: reading ends here without an event. The next heartbeat write fails,
        // or the heartbeat expires, and that ends the connection.
        LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode -  %s - on_read_body() error %d (%s), RemotePort:%d", m_name.c_str(), ec.value(),
                            ec.message().c_str(), RemotePort());
    }
}

bool CBoostStream::Consume(IStreamHandler& handler, std::size_t bytes)
{
    return ConsumeSpan(handler, std::span<const char>(m_readBuffer.data(), bytes), bytes == m_readBuffer.size());
}

bool CBoostStream::ConsumeSpan(IStreamHandler& handler, std::span<const char> data, bool filled)
{
    const auto status = m_parser.Feed(data, [&handler](std::span<const char> body) { return handler.OnBody(body); });
    switch (status) {
    case PacketStreamParser::Status::Ok:
        if (IsClosed())
            return false;
        if (!handler.CanRead()) {
            // Messages wait faster than they are delivered. Leave the rest in the socket: TCP
            // slows the sender down, and nothing is lost. The heartbeat keeps counting meanwhile,
            // so a receiver that stops taking messages altogether still loses the connection.
            m_readPaused = true;
            return false;
        }
        if (filled && m_readBuffer.size() < kMaxReadChunk)
            m_readBuffer.resize(m_readBuffer.size() * 2);
        return true;
    case PacketStreamParser::Status::BadLength:
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - %s - bad packet length %lld from port %d; connection dropped", m_name.c_str(),
                           static_cast<long long>(m_parser.BadLengthValue()), RemotePort());
        break;
    case PacketStreamParser::Status::LostSync:
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - %s - %llu bytes without a packet head from port %d; connection dropped",
                           m_name.c_str(), static_cast<unsigned long long>(m_parser.SkippedBytes()), RemotePort());
        break;
    case PacketStreamParser::Status::Stopped:
        break;  // the handler logged why
    }
    EndStream(StreamEnd::BadData);
    return false;
}

bool CBoostStream::Send(OutgoingMessage&& message)
{
    bool startWriting = false;
    {
        std::lock_guard lock(m_writeLock);
        if (IsClosed())
            return false;
        m_queuedBytes += message.WireBytes();
        m_queue.push_back(std::move(message));
        if (!m_writing) {
            m_writing = true;
            startWriting = true;
        }
    }
    if (startWriting)
        asio::post(m_strand, [self = shared_from_this()] { self->DoWrite(); });
    return true;
}

std::size_t CBoostStream::QueuedBytes() const
{
    std::lock_guard lock(m_writeLock);
    return m_queuedBytes;
}

void CBoostStream::DoWrite()
{
    if (m_writeNext == m_writeIov.size() && !TakeBatch())
        return;
    const WriteStep step = WriteSome();
    if (step.kind == WriteStep::Wait) {
        // The socket's buffer is full: wait until it takes more, without a write attempt that
        // would only fail again.
        m_socket.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const boost::system::error_code& ec) {
            if (ec)
                self->FinishBatch(ec);
            else
                self->DoWrite();
        });
        return;
    }
    if (FinishBatch(step.error))
        asio::post(m_strand, [self = shared_from_this()] { self->DoWrite(); });  // other handlers of this strand go first
}

bool CBoostStream::TakeBatch()
{
    m_inflight.clear();
    m_writeBuffers.clear();
    {
        std::lock_guard lock(m_writeLock);
        if (IsClosed() || m_queue.empty()) {
            m_writing = false;
            return false;
        }
        // Gather several queued messages into one write, up to a batch size, so small messages
        // share system calls and large ones still go out while more are queued.
        std::size_t batch = 0;
        while (!m_queue.empty() && (batch == 0 || batch + m_queue.front().WireBytes() <= kWriteBatchBytes)) {
            batch += m_queue.front().WireBytes();
            m_inflight.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
    }
    // Framed packets and shared payloads alike go from where they lie, with the heads and
    // trailers beside them.
    for (const OutgoingMessage& message : m_inflight)
        message.AppendBuffers(m_writeBuffers);
    m_writeIov.clear();
    m_writeIov.reserve(m_writeBuffers.size());
    for (const asio::const_buffer& piece : m_writeBuffers)
        if (piece.size() > 0)
            m_writeIov.push_back(iovec{const_cast<void*>(piece.data()), piece.size()});
    m_writeNext = 0;
    return true;
}

CBoostStream::WriteStep CBoostStream::WriteSome()
{
    // As many pieces per system call as the system takes: a megabyte message of split parts is
    // some 400 pieces, which Asio's own writes pass 64 at a time and at most 64 KiB per call, each
    // call followed by another round through the event loop.
    static const std::size_t maxPieces = [] {
        const long limit = ::sysconf(_SC_IOV_MAX);
        return limit > 0 ? std::size_t(limit) : std::size_t(16);
    }();
    while (m_writeNext < m_writeIov.size()) {
        msghdr header{};
        header.msg_iov = m_writeIov.data() + m_writeNext;
        header.msg_iovlen = std::min(m_writeIov.size() - m_writeNext, maxPieces);
        const ssize_t sent = ::sendmsg(m_socket.native_handle(), &header, MSG_NOSIGNAL);
        if (sent < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return WriteStep{WriteStep::Wait, {}};
            return WriteStep{WriteStep::Done, boost::system::error_code(error, boost::asio::error::get_system_category())};
        }
        // Past the pieces written whole; a piece written in part goes on from where it stopped.
        std::size_t left = std::size_t(sent);
        while (m_writeNext < m_writeIov.size() && left >= m_writeIov[m_writeNext].iov_len)
            left -= m_writeIov[m_writeNext++].iov_len;
        if (left > 0) {
            iovec& piece = m_writeIov[m_writeNext];
            piece.iov_base = static_cast<char*>(piece.iov_base) + left;
            piece.iov_len -= left;
        }
    }
    return WriteStep{WriteStep::Done, {}};
}

bool CBoostStream::FinishBatch(const boost::system::error_code& ec)
{
    std::size_t written = 0;
    // Shared payloads are let go here, once the socket no longer reads from them (also after a
    // failed or cancelled write).
    for (OutgoingMessage& message : m_inflight) {
        written += message.WireBytes();
        message.Release(m_pool.get());
    }
    m_inflight.clear();
    m_writeBuffers.clear();
    m_writeIov.clear();
    m_writeNext = 0;
    if (IsClosed())
        return false;
    if (ec) {
        LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - %s - on_wirte() error :%d (%s),RemotePort:%d", m_name.c_str(), ec.value(),
                            ec.message().c_str(), RemotePort());
        EndStream(StreamEnd::WriteError);
        return false;
    }
    std::lock_guard lock(m_writeLock);
    m_queuedBytes -= written;
    if (m_queue.empty()) {
        m_writing = false;
        return false;
    }
    return true;
}

void CBoostStream::EndStream(StreamEnd why)
{
    if (m_closed.exchange(true))
        return;
    DoClose();
    if (const auto handler = m_handler.lock())
        handler->OnStreamEnded(why);
}

void CBoostStream::Close()
{
    m_closed = true;
    asio::post(m_strand, [self = shared_from_this()] { self->DoClose(); });
}

void CBoostStream::DoClose()
{
    ++m_impulseGeneration;
    boost::system::error_code ignored;
    m_impulseTimer.cancel();
    m_socket.cancel(ignored);
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    std::lock_guard lock(m_writeLock);
    m_queue.clear();
    m_queuedBytes = 0;
}

void CBoostStream::StartImpulse(std::chrono::milliseconds period)
{
    asio::post(m_strand, [self = shared_from_this(), period] {
        if (self->IsClosed())
            return;
        self->m_impulsePeriod = period;
        self->m_impulseNext = std::chrono::steady_clock::now() + period;
        self->ArmImpulse(++self->m_impulseGeneration);
    });
}

void CBoostStream::StopImpulse()
{
    asio::post(m_strand, [self = shared_from_this()] {
        ++self->m_impulseGeneration;
        self->m_impulseTimer.cancel();
    });
}

void CBoostStream::ArmImpulse(std::uint64_t generation)
{
    m_impulseTimer.expires_at(m_impulseNext);
    m_impulseTimer.async_wait([self = shared_from_this(), generation](const boost::system::error_code& ec) {
        if (ec || self->IsClosed() || generation != self->m_impulseGeneration)
            return;
        if (const auto handler = self->m_handler.lock())
            handler->OnImpulseTick();
        if (self->IsClosed() || generation != self->m_impulseGeneration)
            return;
        // Deadlines from the first one, so ticks do not drift; ticks missed while the threads were
        // busy are skipped rather than fired in a burst.
        const auto now = std::chrono::steady_clock::now();
        self->m_impulseNext += self->m_impulsePeriod;
        if (self->m_impulseNext <= now)
            self->m_impulseNext = now + self->m_impulsePeriod;
        self->ArmImpulse(generation);
    });
}

}  // namespace wirelode
