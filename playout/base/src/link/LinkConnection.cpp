/*
 * Runs one TCP connection on its owner's I/O thread, and can be opened again after closing.
 * Received bytes go through the frame reader into the received queue; frames to send are copied,
 * posted to the I/O thread and written one at a time. Each completion handler remembers the
 * generation it was started under and does nothing if Open or Close has changed it since. A failed
 * read is reported to the owner, which is expected to close the connection. An atomic count limits
 * the frames waiting to be sent.
 */
#include "LinkConnection.h"

#include "Corestead/link/CPacketDealer.h"
#include "LinkLog.h"
#include "PlatformOs/Event.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace playout::link {

// The reader is given m_owner rather than the parameter, which has been moved from by then; this
// relies on m_owner being declared before m_reader. With a null queue, received frames are
// dropped.
LinkConnection::LinkConnection(boost::asio::io_context& io, std::string owner, CNorvaleQueue* received,
                               platform::Event* event)
    : m_io(io),
      m_owner(std::move(owner)),
      m_received(received),
      m_event(event),
      m_socket(io),
      m_reader(m_owner, [this](int type, const std::uint8_t* payload, int length) {
          if (m_received != nullptr)
              PostMsg(*m_received, type, payload, length);  // refusals are logged there
      })
{
}

void LinkConnection::Open(boost::asio::ip::tcp::socket socket, std::function<void()> onReadError)
{
    Close();
    m_socket = std::move(socket);
    m_open = true;
    ++m_generation;
    m_onReadError = std::move(onReadError);
    // The new stream starts with a new frame, so bytes of a frame left unfinished by the old
    // connection must not be joined to it.
    m_reader.Reset();
    boost::system::error_code ec;
    const auto local = m_socket.local_endpoint(ec);
    m_localPort = ec ? 0 : local.port();
    const auto remote = m_socket.remote_endpoint(ec);
    {
        std::lock_guard lock(m_lock);
        m_remote = ec ? std::string() : remote.address().to_string();
    }
    // Comes after the address is stored, so a thread that sees the connected flag also finds the
    // new partner's address.
    SetConnected(true);
    StartRead();
}

void LinkConnection::Close()
{
    if (!m_open)
        return;
    m_open = false;
    // Has to change before the socket is closed: the pending read and write then complete with
    // errors, and their handlers must take these for stale and leave a later connection alone.
    ++m_generation;
    SetConnected(false);
    boost::system::error_code ec;
    m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    m_socket.close(ec);
    // The queue still includes the frame being written, so its size is what these frames added to
    // the count. Frames posted but not yet queued take themselves off in their own handler.
    m_pendingFrames -= static_cast<int>(m_writeQueue.size());
    m_writeQueue.clear();
    m_writing = false;
}

bool LinkConnection::IsConnected()
{
    std::lock_guard lock(m_lock);
    return m_bConnected;
}

std::string LinkConnection::RemoteAddress()
{
    std::lock_guard lock(m_lock);
    return m_remote;
}

void LinkConnection::SetConnected(bool connected)
{
    {
        std::lock_guard lock(m_lock);
        m_bConnected = connected;
    }
    // Signalled after the lock is released, so a woken thread can take it at once. The event tells
    // only that the flag was set anew; the waiter has to ask IsConnected for its value.
    if (m_event != nullptr)
        m_event->Set();
}

void LinkConnection::StartRead()
{
    // One read is outstanding at a time, which is why a single buffer is enough. The data must be
    // fed to the reader before the next read is started, as that read overwrites it.
    const std::uint64_t generation = m_generation;
    m_socket.async_read_some(boost::asio::buffer(m_readBuffer),
                             [this, generation](const boost::system::error_code& ec, std::size_t size) {
                                 if (generation != m_generation)
                                     return;  // the connection was closed or replaced meanwhile
                                 if (ec) {
                                     LOG4CPLUS_DEBUG(Debug(), "Airvane - " << m_owner.c_str() << " - do_read() error "
                                                                           << ec.value());
                                     LOG4CPLUS_DEBUG(Debug(), "[" << m_owner.c_str() << "] connection with "
                                                                  << RemoteAddress().c_str() << " ended: " << ec.message());
                                     if (m_onReadError)
                                         m_onReadError();
                                     return;
                                 }
                                 m_reader.Feed(m_readBuffer.data(), size);
                                 StartRead();
                             });
}

// True means that the frame was accepted for sending, not that it was sent; the connection can
// still close before its turn. An empty frame counts as written, even when not connected.
bool LinkConnection::Write(const void* frame, int length)
{
    if (length < 0 || length > kMaxFrameSize || (length > 0 && frame == nullptr)) {
        LOG4CPLUS_WARN(Log(), "[" << m_owner.c_str() << "] frame of " << length
                                  << " bytes not written: a frame has at most " << kMaxFrameSize << " bytes");
        return false;
    }
    if (length == 0)
        return true;
    if (!IsConnected()) {
        LOG4CPLUS_DEBUG(Debug(), "Airvane - " << m_owner.c_str() << " - Write() not connected");
        return false;
    }
    // fetch_add returns the count before this frame: 511 lets it in as the 512th, while 512
    // refuses it and the addition is undone. Adding first keeps two threads from both taking the
    // last place.
    if (m_pendingFrames.fetch_add(1) >= kMaxPendingFrames) {
        --m_pendingFrames;
        LOG4CPLUS_WARN(Log(), "[" << m_owner.c_str() << "] frame not written: " << kMaxPendingFrames
                                  << " frames already wait for the partner to read");
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(frame);
    // The bytes are copied, so the caller may reuse its buffer as soon as Write returns. The queue
    // and the socket are touched only on the I/O thread, hence the post.
    boost::asio::post(m_io, [this, data = std::vector<std::uint8_t>(bytes, bytes + length)]() mutable {
        if (!m_open) {
            --m_pendingFrames;
            return;
        }
        m_writeQueue.push_back(std::move(data));
        if (!m_writing)
            StartWrite();
    });
    return true;
}

// Sends the front frame and calls itself from the completion until the queue is empty. m_writing
// keeps a second write from starting meanwhile, which could mix the bytes of two frames.
void LinkConnection::StartWrite()
{
    if (m_writeQueue.empty()) {
        m_writing = false;
        return;
    }
    m_writing = true;
    const std::uint64_t generation = m_generation;
    // The buffer points into the front element, which therefore stays queued until the write is
    // done. Appending to a deque does not move its elements, so new frames may be queued
    // meanwhile.
    boost::asio::async_write(m_socket, boost::asio::buffer(m_writeQueue.front()),
                             [this, generation](const boost::system::error_code& ec, std::size_t) {
                                 if (generation != m_generation)
                                     return;
                                 if (ec) {
                                     LOG4CPLUS_DEBUG(Debug(), "Airvane - " << m_owner.c_str() << " - do_write() error "
                                                                           << ec.value());
                                     // The read fails as well and closes the connection; what waits
                                     // here cannot reach the partner any more.
                                     m_pendingFrames -= static_cast<int>(m_writeQueue.size());
                                     m_writeQueue.clear();
                                     m_writing = false;
                                     return;
                                 }
                                 m_writeQueue.pop_front();
                                 --m_pendingFrames;
                                 StartWrite();
                             });
}

// The generation stays the same, so the cancelled read is handled as a real error and the owner is
// told, which normally ends the connection.
void LinkConnection::Cancel()
{
    boost::asio::post(m_io, [this] {
        if (!m_open)
            return;
        boost::system::error_code ec;
        m_socket.cancel(ec);
        if (ec)
            LOG4CPLUS_DEBUG(Debug(), "Airvane - " << m_owner.c_str() << " - Cancel() error " << ec.value());
    });
}

}  // namespace playout::link
