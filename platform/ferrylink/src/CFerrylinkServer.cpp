/*
 * Carries packs between client sockets and the service's queue, with the socket work on one
 * network thread. A Session cuts the byte stream into packs, stamps its key on each and queues it
 * through ServerCore as a CFerrylinkRequest; completing that request posts the area back to the
 * network thread, where the session is looked up by key and writes it out. Because replies and
 * closes arrive as posted handlers, sessions need no lock; the queue, shared with the service
 * thread, has its own. SetThreadId must come before StartSvr, which binds both ports before it
 * starts the thread.
 */
#include "Ferrylink/CFerrylinkServer.h"

#include "Log.h"
#include "PackFrameReader.h"
#include "ServerCore.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace ferrylink {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One client connection. Reads all the time, so a client that goes away is noticed while its
// request still waits for the service; answers one pack at a time.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(ServerCore& core, tcp::socket socket, std::int32_t key)
        : m_core(core), m_socket(std::move(socket)), m_key(key), m_idle(core.Io())
    {
    }

    // Kept apart from the constructor because weak_from_this and shared_from_this work only once a
    // shared_ptr owns the session.
    void Begin()
    {
        // A connection that never says anything would keep its descriptor for ever.
        m_idle.expires_after(m_core.Limits().firstPackTimeout);
        // The weak reference keeps the timer from holding a dropped session alive until it
        // expires.
        m_idle.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
            auto self = weak.lock();
            // An error means the timer was cancelled. The m_seenPack test covers an expiry that
            // was already waiting to run when the first pack cancelled the timer.
            if (ec || !self || self->m_seenPack || !self->m_socket.is_open())
                return;
            self->m_core.NoteIdleClose(self->m_key);
            self->m_closedByService = true;  // it holds no channel: no lost-connection pack
            self->Drop();
        });
        Read();
    }

    // The service answered: send the area back, then close if the service asked to drop us.
    void Reply(const _DATA_PACK_INFO& pack)
    {
        if (!m_pending || !m_socket.is_open())
            return;
        // Cleared as the write starts: the client can have the whole reply and send its next pack
        // before the write's handler runs, and OnRead would refuse that pack as a second one.
        m_pending = false;
        // The write needs its buffer until its handler runs, while `pack` belongs to a posted
        // handler that ends sooner.
        m_reply = pack;
        asio::async_write(m_socket, asio::buffer(m_reply.data),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                              if (ec) {
                                  self->Lost("reply not sent: " + ec.message());
                                  return;
                              }
                              if (self->m_closeAfterReply)
                                  self->Drop();
                          });
    }

    // The service drops this connection: no lost-connection pack, the pending reply goes out first.
    void CloseByService()
    {
        // Set even when the close has to wait for the reply: if the client goes away meanwhile,
        // Lost then queues nothing for a key the service has given up.
        m_closedByService = true;
        if (m_pending)
            m_closeAfterReply = true;
        else
            Drop();
    }

    // Shutting down: close without telling the service.
    void Abort()
    {
        m_closedByService = true;
        Drop();
    }

private:
    void Read()
    {
        // The handler's reference keeps the session alive while a read is outstanding. OnRead
        // starts the next read only when it is done with m_buffer, so there is one read at a time.
        m_socket.async_read_some(asio::buffer(m_buffer),
                                 [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                                     self->OnRead(ec, n);
                                 });
    }

    // TCP keeps no pack boundaries, so a read may bring part of a pack or the end of one and the
    // start of the next. Of 8,192 bytes read at a pack's start, 4,112 make the pack and 4,080 stay
    // in m_reader as the beginning of another; that is allowed, and only a second whole pack
    // before the reply ends the connection.
    void OnRead(const boost::system::error_code& ec, std::size_t n)
    {
        if (ec) {
            Lost(ec == asio::error::eof ? std::string("closed by the client") : ec.message());
            return;
        }
        std::span<const std::uint8_t> in(m_buffer.data(), n);
        while (!in.empty()) {
            in = in.subspan(m_reader.Feed(in));
            // The bytes taken did not complete a pack; the loop goes on with what is left, or ends
            // and waits for the next read.
            if (!m_reader.Ready())
                continue;
            _DATA_PACK_INFO pack = m_reader.Take();
            if (m_pending || m_closedByService) {
                // One pack at a time: a client that does not wait for its reply would get replies
                // it cannot tell apart.
                Lost("a second pack arrived before the reply to the first");
                return;
            }
            m_pending = true;
            if (!m_seenPack) {
                m_seenPack = true;
                m_idle.cancel();
                m_core.NoteFirstPack();
            }
            // Overwrites whatever the client sent at this offset, so the service sees the key the
            // server gave out.
            PutI32(pack, kFerrylinkKeyOffset, m_key);
            m_core.Enqueue(m_key, pack, true);
        }
        Read();
    }

    void Lost(const std::string& why)
    {
        // Closing the socket aborts the outstanding read, whose handler comes here again through
        // OnRead; the connection has been dealt with by then.
        if (!m_socket.is_open())
            return;
        if (!m_closedByService) {
            LOG4CPLUS_INFO_FMT(LinkLog(), "[ferrylink %d] connection lost (%s)%s", m_key, why.c_str(),
                               m_reader.Partial() ? ", in the middle of a pack" : "");
            // Starts as all zeros, so only the length, code and key are set. It is queued as
            // needing no reply, since there is no client left to answer.
            _DATA_PACK_INFO lost;
            PutI32(lost, kFerrylinkLengthOffset, 24);
            PutI32(lost, kFerrylinkCodeOffset, kFerrylinkNetworkLost);
            PutI32(lost, kFerrylinkKeyOffset, m_key);
            m_core.Enqueue(m_key, lost, false);
        }
        m_closedByService = true;  // one lost-connection pack per connection
        Drop();
    }

    // Every way of ending a session comes through here, and a second call does nothing.
    void Drop()
    {
        if (!m_socket.is_open())
            return;
        boost::system::error_code ignored;
        m_idle.cancel();
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        // Last, because it gives up the map's reference; from here on the session lives only
        // through handlers that still hold it.
        m_core.Forget(m_key);
    }

    ServerCore& m_core;
    tcp::socket m_socket;
    const std::int32_t m_key;
    PackFrameReader m_reader;
    std::array<std::uint8_t, 8192> m_buffer{};
    _DATA_PACK_INFO m_reply;
    bool m_pending = false;          // a request of ours waits for the service
    bool m_closedByService = false;  // no lost-connection pack any more
    bool m_closeAfterReply = false;
    bool m_seenPack = false;         // a whole pack arrived: the connection is in use
    asio::steady_timer m_idle;       // closes the connection when no pack comes
};

ServerCore::ServerCore(std::shared_ptr<CFerrylinkQueue> queue, const FerrylinkLimits& limits)
    : m_work(m_io.get_executor()), m_limits(limits), m_queue(std::move(queue))
{
}

ServerCore::~ServerCore() = default;

// Runs on the caller's thread before the network thread exists. Both ports must succeed: on
// failure the caller discards the whole core, and with it an acceptor that was already listening.
bool ServerCore::Listen(const int ports[2], int bound[2])
{
    for (int i = 0; i < 2; ++i) {
        // Port 0 passes, as it asks the system for a free port.
        if (ports[i] < 0 || ports[i] > 65535) {
            LOG4CPLUS_WARN_FMT(LinkLog(), "[ferrylink] cannot listen on port %d: not a port number", ports[i]);
            return false;
        }
        const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(ports[i]));
        auto acceptor = std::make_unique<tcp::acceptor>(m_io);
        boost::system::error_code ec;
        const char* step = "open";
        acceptor->open(endpoint.protocol(), ec);
        if (!ec) {
            step = "reuse_address";
            // Has to come between open and bind: the option needs an open socket and counts when
            // the address is bound.
            acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
        }
        if (!ec) {
            step = "bind";
            acceptor->bind(endpoint, ec);
        }
        if (!ec) {
            step = "listen";
            acceptor->listen(asio::socket_base::max_listen_connections, ec);
        }
        if (ec) {
            LOG4CPLUS_WARN_FMT(LinkLog(), "[ferrylink] %s on 127.0.0.1 port %d failed: %s", step, ports[i],
                               ec.message().c_str());
            return false;
        }
        // Read back from the socket, since for port 0 the number is known only after the bind.
        bound[i] = acceptor->local_endpoint(ec).port();
        m_acceptors[i] = std::move(acceptor);
        m_retryTimers[i] = std::make_unique<asio::steady_timer>(m_io);
        m_retryDelays[i] = m_limits.acceptRetryFirst;
    }
    // Started only when both ports listen, so a failure on the second leaves no accept outstanding
    // on the first.
    for (int i = 0; i < 2; ++i)
        Accept(i);
    return true;
}

// Keeps one accept outstanding per port. Each outcome leads to the next one, at once after a
// connection and after a pause on failure, until shutdown.
void ServerCore::Accept(int index)
{
    m_acceptors[index]->async_accept([this, index](const boost::system::error_code& ec, tcp::socket socket) {
        // Closing the acceptor ends its accept with an error, which must not be taken for a
        // failure to retry.
        if (m_stopping || !m_acceptors[index]->is_open())
            return;
        if (ec)
            OnAcceptFailed(index, ec);
        else
            OnAccepted(index, std::move(socket));
    });
}

void ServerCore::OnAcceptFailed(int index, const boost::system::error_code& ec)
{
    // Out of descriptors and the like. The connection that could not be taken stays in the
    // backlog, so accepting again at once fails again at once: a spin that took a core and wrote
    // a log line each turn. The listener stays up and tries again after a growing pause.
    const auto delay = m_retryDelays[index];
    if (m_acceptFailures.First())
        LOG4CPLUS_WARN_FMT(LinkLog(), "[ferrylink] accept failed: %s; trying again every %lld ms at most, "
                                      "further failures counted",
                           ec.message().c_str(), static_cast<long long>(m_limits.acceptRetryMax.count()));
    // This wait uses the old delay and the next one the doubled value. With the default limits the
    // pauses are 50, 100, 200, 400, 800, 1,600 and then 2,000 ms.
    m_retryDelays[index] = std::min(delay * 2, m_limits.acceptRetryMax);
    m_retryTimers[index]->expires_after(delay);
    m_retryTimers[index]->async_wait([this, index](const boost::system::error_code& waitError) {
        if (!waitError && !m_stopping && m_acceptors[index]->is_open())
            Accept(index);
    });
}

void ServerCore::OnAccepted(int index, tcp::socket socket)
{
    // One success ends the back-off, so the next failure starts again from the shortest pause.
    m_retryDelays[index] = m_limits.acceptRetryFirst;
    if (const std::uint64_t failures = m_acceptFailures.End(); failures > 0)
        LOG4CPLUS_INFO_FMT(LinkLog(), "[ferrylink] accepting again after %llu failed accepts",
                           static_cast<unsigned long long>(failures));
    boost::system::error_code ignored;
    // Forget takes a session out of the map as it is dropped, so its place is free at once. With
    // the default limit, the 33rd connection open at the same time is refused.
    if (m_sessions.size() >= m_limits.maxConnections) {
        // Closed at once: the caller learns it is refused, and the backlog does not fill.
        if (m_refusals.First())
            LOG4CPLUS_WARN_FMT(LinkLog(), "[ferrylink] connection refused: %zu connections are open, the most the "
                                          "service takes; further refusals counted",
                               m_sessions.size());
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    } else {
        if (const std::uint64_t refused = m_refusals.End(); refused > 0)
            LOG4CPLUS_INFO_FMT(LinkLog(), "[ferrylink] taking connections again; %llu were refused meanwhile",
                               static_cast<unsigned long long>(refused));
        socket.set_option(tcp::no_delay(true), ignored);  // each command is one small round trip
        const std::int32_t key = NextKey();
        auto session = std::make_shared<Session>(*this, std::move(socket), key);
        // This reference is what PostReply and PostClose find by key; a reply for a key no longer
        // here is dropped.
        m_sessions.emplace(key, session);
        m_connectionCount = m_sessions.size();
        LOG4CPLUS_DEBUG_FMT(LinkLog(), "[ferrylink %d] connected on port %d", key,
                            int(m_acceptors[index]->local_endpoint(ignored).port()));
        session->Begin();
    }
    // Needed after a refusal too, or the port would take no more connections.
    Accept(index);
}

void ServerCore::NoteIdleClose(std::int32_t key)
{
    if (m_idleCloses.First())
        LOG4CPLUS_WARN_FMT(LinkLog(), "[ferrylink %d] closed: no command within %lld ms of connecting; "
                                      "further such closes counted",
                           key, static_cast<long long>(m_limits.firstPackTimeout.count()));
}

void ServerCore::NoteFirstPack()
{
    // The first silent close was already logged by NoteIdleClose, so a total is written only when
    // there were more: 1 logs nothing, 3 logs 3.
    if (const std::uint64_t closed = m_idleCloses.End(); closed > 1)
        LOG4CPLUS_INFO_FMT(LinkLog(), "[ferrylink] %llu silent connections were closed",
                           static_cast<unsigned long long>(closed));
}

// The maximum is tested before the addition because overflow of a signed integer is undefined.
std::int32_t ServerCore::NextKey() noexcept
{
    // Keys grow for the life of the service; after 2^31 connections they start again at 1, far
    // beyond any connection that could still be open with an early key.
    m_lastKey = m_lastKey == std::numeric_limits<std::int32_t>::max() ? 1 : m_lastKey + 1;
    return m_lastKey;
}

// Blocks the network thread for the life of the server; the handlers of sockets and timers and the
// posted ones all run inside this call, until Shutdown stops it.
void ServerCore::Run()
{
    m_io.run();
}

void ServerCore::Shutdown()
{
    // Posted, so that the acceptors, timers and sessions are closed on the thread that uses them
    // and not in the middle of a handler. The captured reference keeps the core alive until then.
    asio::post(m_io, [self = shared_from_this()] {
        self->m_stopping = true;
        boost::system::error_code ignored;
        for (auto& acceptor : self->m_acceptors)
            if (acceptor)
                acceptor->close(ignored);
        for (auto& timer : self->m_retryTimers)
            if (timer)
                timer->cancel();
        // Iterates over a copy because each Abort erases its session from m_sessions through
        // Forget, which would invalidate the loop's iterator.
        auto sessions = self->m_sessions;
        for (auto& [key, session] : sessions)
            session->Abort();
        self->m_sessions.clear();
        self->m_connectionCount = 0;
        // Makes Run return without waiting for handlers still queued, so the server's destructor
        // can join the thread.
        self->m_io.stop();
    });
}

// Called on whichever thread completes the request. The area is copied into the handler, since the
// request may be destroyed before the network thread gets to it.
void ServerCore::PostReply(std::int32_t key, const _DATA_PACK_INFO& pack)
{
    asio::post(m_io, [this, key, pack] {
        if (auto it = m_sessions.find(key); it != m_sessions.end())
            it->second->Reply(pack);
    });
}

void ServerCore::PostClose(std::int32_t key)
{
    asio::post(m_io, [this, key] {
        if (auto it = m_sessions.find(key); it != m_sessions.end())
            it->second->CloseByService();
    });
}

void ServerCore::Enqueue(std::int32_t key, const _DATA_PACK_INFO& pack, bool needsReply)
{
    // The core holds the queue weakly because queued requests hold the core; two strong references
    // would keep both alive for ever. If the queue is gone, the pack is dropped.
    if (auto queue = m_queue.lock())
        queue->Push(CFerrylinkRequest(shared_from_this(), key, pack, needsReply));
}

void ServerCore::Forget(std::int32_t key)
{
    // The session may be running a handler of its own: it stays alive through that handler's
    // reference until the handler returns.
    m_sessions.erase(key);
    m_connectionCount = m_sessions.size();
}

}  // namespace ferrylink

// ---- CFerrylinkRequest ----

CFerrylinkRequest::CFerrylinkRequest(std::shared_ptr<ferrylink::ServerCore> core, std::int32_t key,
                                     const _DATA_PACK_INFO& pack, bool needsReply)
    : m_core(std::move(core)), m_key(key), m_needsReply(needsReply), m_pack(pack)
{
}

// Sends the reply of a request nobody completed; after Complete or a move m_core is null and
// nothing is sent.
CFerrylinkRequest::~CFerrylinkRequest()
{
    Complete();
}

CFerrylinkRequest::CFerrylinkRequest(CFerrylinkRequest&& other) noexcept
    : m_core(std::move(other.m_core)), m_key(other.m_key), m_needsReply(other.m_needsReply), m_pack(other.m_pack)
{
    // A null core marks the source as spent, so its destructor does not answer the same client a
    // second time.
    other.m_core.reset();
}

CFerrylinkRequest& CFerrylinkRequest::operator=(CFerrylinkRequest&& other) noexcept
{
    if (this != &other) {
        // The request about to be overwritten is answered first, as its client would otherwise
        // wait until its time-out.
        Complete();
        m_core = std::move(other.m_core);
        other.m_core.reset();
        m_key = other.m_key;
        m_needsReply = other.m_needsReply;
        m_pack = other.m_pack;
    }
    return *this;
}

void CFerrylinkRequest::Complete()
{
    if (!m_core)
        return;
    if (m_needsReply)
        m_core->PostReply(m_key, m_pack);
    // Makes later calls do nothing, and lets go of the core, which a finished request has no
    // reason to keep alive.
    m_core.reset();
}

// ---- CFerrylinkQueue ----

void CFerrylinkQueue::SetNotify(std::function<void()> notify)
{
    std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
}

void CFerrylinkQueue::Push(CFerrylinkRequest request)
{
    std::function<void()> notify;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
        // Copied under the lock and called after it is released: a callback that used the queue
        // while the lock was held would block on its own thread.
        notify = m_notify;
    }
    m_ready.notify_one();
    if (notify)
        notify();
}

// With a timeout of 0 it looks once and returns; with a negative one only a request or a stop ends
// the wait.
std::optional<CFerrylinkRequest> CFerrylinkQueue::Pop(std::stop_token stop, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return !m_requests.empty(); };
    if (timeout.count() < 0)
        m_ready.wait(lock, stop, ready);
    else
        m_ready.wait_for(lock, stop, timeout, ready);
    // Tests the queue and not why the wait ended, so a request that is already there is handed out
    // even after a stop was requested.
    if (m_requests.empty())
        return std::nullopt;
    std::optional<CFerrylinkRequest> out(std::move(m_requests.front()));
    m_requests.pop_front();
    return out;
}

// Never waits for a request, which suits a service loop woken by the notify callback: it can call
// this until it gets nullopt.
std::optional<CFerrylinkRequest> CFerrylinkQueue::TryPop()
{
    std::lock_guard lock(m_mutex);
    if (m_requests.empty())
        return std::nullopt;
    std::optional<CFerrylinkRequest> out(std::move(m_requests.front()));
    m_requests.pop_front();
    return out;
}

std::size_t CFerrylinkQueue::Size() const
{
    // The number may be out of date as soon as the lock is released.
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

// ---- CFerrylinkServer ----

CFerrylinkServer::CFerrylinkServer() = default;

CFerrylinkServer::~CFerrylinkServer()
{
    // Must precede the join: Run ends only when told to by Shutdown, and the thread's own stop
    // request does not reach it.
    if (m_core)
        m_core->Shutdown();
    if (m_thread.joinable())
        m_thread.join();
}

void CFerrylinkServer::SetThreadId(std::shared_ptr<CFerrylinkQueue> queue)
{
    // StartSvr hands the queue to the core it builds, so a queue set later does not reach a
    // running server. This strong reference keeps the queue alive for the core's weak one.
    m_queue = std::move(queue);
}

// Returns 1 when already started, 2 without a queue and 3 when a port cannot be used. After 2 or 3
// m_core is still null, so the call can be repeated.
int CFerrylinkServer::StartSvr(int port1, int port2)
{
    using ferrylink::LinkLog;
    if (m_core) {
        LOG4CPLUS_WARN(LinkLog(), "[ferrylink] StartSvr: the server already listens");
        return 1;
    }
    if (!m_queue) {
        LOG4CPLUS_WARN(LinkLog(), "[ferrylink] StartSvr: no service queue registered");
        return 2;
    }
    auto core = std::make_shared<ferrylink::ServerCore>(m_queue, m_limits);
    const int ports[2] = {port1, port2};
    int bound[2] = {0, 0};
    if (!core->Listen(ports, bound))
        return 3;
    m_core = std::move(core);
    m_ports[0] = bound[0];
    m_ports[1] = bound[1];
    // The accepts begun in Listen are served only from here on. The lambda's own reference keeps
    // the core alive as long as the thread runs.
    m_thread = std::jthread([core = m_core] {
        // An exception that left the thread's function would end the whole process through
        // std::terminate.
        try {
            core->Run();
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR_FMT(LinkLog(), "[ferrylink] network thread ended: %s", e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(LinkLog(), "[ferrylink] network thread ended by an unknown exception");
        }
    });
    LOG4CPLUS_INFO_FMT(LinkLog(), "[ferrylink] listening on 127.0.0.1 ports %d and %d", m_ports[0], m_ports[1]);
    return 0;
}

int CFerrylinkServer::GetPort(int index) const noexcept
{
    // Any other index gives 0 and does not read past the array.
    return index == 0 || index == 1 ? m_ports[index] : 0;
}

void CFerrylinkServer::CloseConnection(std::int32_t key)
{
    // Before a successful StartSvr there is no core and so no connection to close.
    if (m_core)
        m_core->PostClose(key);
}

std::size_t CFerrylinkServer::ConnectionCount() const
{
    return m_core ? m_core->ConnectionCount() : 0;
}
