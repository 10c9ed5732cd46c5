/*
 * Serves the accepting end of a link that one partner machine may use. A private object owns the
 * I/O context, acceptor, timer and the one connection, and one thread runs their handlers. Control
 * goes from binding to accepting; a socket from the partner's address replaces the current
 * connection, while any other is closed and counted. A failed bind or accept is tried again after
 * a delay. Other threads read atomic flags and counters, and send through a small dealer that
 * forwards to the connection. Destruction stops the context and joins the thread before the
 * objects its handlers use are destroyed.
 */
#include "Corestead/link/CTcpServer.h"

#include "Corestead/link/NorvaleAddress.h"
#include "LinkConnection.h"
#include "LinkLog.h"
#include "PlatformOs/Event.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <charconv>
#include <optional>
#include <thread>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
// How long the server waits before binding again when its address cannot be bound.
constexpr std::chrono::milliseconds kRebindDelay{2000};
}  // namespace

// Once the thread runs, the acceptor and timer are used by its handlers alone and need no lock;
// what other threads read directly is atomic. Handlers capture a plain this pointer, so the object
// must stay alive until the thread has been joined.
struct CTcpServer::Impl {
    // Bad settings are logged and do not stop construction. They leave port at 0, or partner or
    // listenAddress empty, and Listen and OnAccept test for that later.
    Impl(const playout::NorvaleLinkSettings& s, platform::Event* event, playout::NorvaleQueueSet queues)
        : settings(s), connectionEvent(event), connection(io, "CClientDealer", queues.received, event)
    {
        partner = playout::CanonicalLinkAddress(settings.peerAddress);
        if (!partner)
            LOG4CPLUS_ERROR(playout::link::Log(), "[CTcpServer] partner \"" << settings.peerAddress.c_str()
                                                                            << "\" is not an address; every connection will be refused");
        // The whole text must be a decimal number from 1 to 65535. "5000" gives 5000; "5000x"
        // stops parsing before the end and "70000" is out of range, so both leave port at 0.
        unsigned value = 0;
        const auto* end = settings.port.data() + settings.port.size();
        const auto parsed = std::from_chars(settings.port.data(), end, value);
        if (!settings.port.empty() && parsed.ec == std::errc() && parsed.ptr == end && value >= 1 && value <= 65535)
            port = static_cast<unsigned short>(value);
        else
            LOG4CPLUS_ERROR(playout::link::Log(), "[CTcpServer] SynchPort \"" << settings.port.c_str()
                                                                              << "\" is not a port; the link cannot be served");
        // An explicit listen address wins, and an unusable one is not replaced by a default.
        // Without one, the server listens on all interfaces in the partner's address family, or on
        // IPv4 if the partner is unusable.
        if (!settings.listenAddress.empty()) {
            if (const auto text = playout::CanonicalLinkAddress(settings.listenAddress))
                listenAddress = asio::ip::make_address(*text);
            else
                LOG4CPLUS_ERROR(playout::link::Log(), "[CTcpServer] listen address \"" << settings.listenAddress.c_str()
                                                                                       << "\" is not an address; the link cannot be served");
        } else if (partner && asio::ip::make_address(*partner).is_v6()) {
            listenAddress = asio::ip::address(asio::ip::address_v6::any());
        } else {
            listenAddress = asio::ip::address(asio::ip::address_v4::any());
        }
    }

    // I/O thread from here on.
    void Listen()
    {
        // Without a port and an address nothing is started or retried; the I/O thread then just
        // idles until destruction.
        if (stopping || port == 0 || !listenAddress)
            return;
        const tcp::endpoint endpoint(*listenAddress, port);
        // Each step runs only if the one before it succeeded, so ec keeps the first failure. The
        // reuse option has to be set before bind, or connections of an earlier run still in
        // TIME_WAIT could block the port.
        boost::system::error_code ec;
        acceptor.open(endpoint.protocol(), ec);
        if (!ec)
            acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            acceptor.bind(endpoint, ec);
        if (!ec)
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            // Only the first of several failures in a row is logged, and the success message below
            // appears only after such a failure.
            if (!reportedBindError)
                LOG4CPLUS_ERROR(playout::link::Log(), "[CTcpServer] cannot listen on " << endpoint.address().to_string().c_str()
                                                                                       << " port " << port << ": " << ec.message()
                                                                                       << "; trying again");
            reportedBindError = true;
            boost::system::error_code ignored;
            // An acceptor that is still open would make the next open() fail, so it is closed
            // before each retry.
            acceptor.close(ignored);
            timer.expires_after(kRebindDelay);
            timer.async_wait([this](const boost::system::error_code& error) {
                if (!error)
                    Listen();
            });
            return;
        }
        if (reportedBindError)
            LOG4CPLUS_INFO(playout::link::Log(), "[CTcpServer] listening on " << endpoint.address().to_string().c_str()
                                                                              << " port " << port);
        reportedBindError = false;
        // Nothing sets this back: an accept error leaves the acceptor bound, so the server still
        // counts as listening while it waits to accept again.
        listening = true;
        StartAccept();
    }

    // Keeps one accept outstanding. Unless the server is stopping, each path through OnAccept must
    // lead back here, directly or through the timer, or the partner could not connect again.
    void StartAccept()
    {
        if (stopping)
            return;
        LOG4CPLUS_TRACE(playout::link::Debug(), "Airvane - CTcpServer - start_accept()");
        acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
            OnAccept(ec, std::move(socket));
        });
    }

    void OnAccept(const boost::system::error_code& ec, tcp::socket socket)
    {
        LOG4CPLUS_TRACE(playout::link::Debug(), "Airvane - CTcpServer - handle_accept()");
        if (stopping)
            return;
        if (ec) {
            ++acceptErrors;
            LOG4CPLUS_WARN(playout::link::Log(), "[CTcpServer] accept failed: " << ec.message() << "; accepting again in "
                                                                                << settings.timing.reacceptDelay.count()
                                                                                << " ms");
            // A cause such as too few file descriptors can last a while; accepting again at once
            // would loop at full speed and fill the log.
            timer.expires_after(settings.timing.reacceptDelay);
            timer.async_wait([this](const boost::system::error_code& error) {
                if (!error)
                    StartAccept();
            });
            return;
        }
        LOG4CPLUS_TRACE(playout::link::Debug(), "Airvane - CTcpServer - handle_accept() no error ");
        // Asking for the remote end fails if the peer is already gone. Such a socket cannot be
        // matched with the partner, so it is refused as unknown.
        boost::system::error_code remoteError;
        const tcp::endpoint remote = socket.remote_endpoint(remoteError);
        const std::string remoteText = remoteError ? std::string("(unknown)") : remote.address().to_string();
        if (remoteError || !partner || !playout::SameLinkAddress(remoteText, *partner)) {
            // Every refusal is counted; the log shows the first ones and then one in a hundred, so
            // that a machine knocking all the time cannot flood it.
            const std::uint64_t count = ++refused;
            // Counts 1 to 10 are logged, 11 to 99 are not, then 100, 200 and so on.
            if (count <= 10 || count % 100 == 0)
                LOG4CPLUS_WARN(playout::link::Log(), "[CTcpServer] connection from " << remoteText.c_str()
                                                                                     << " refused: only the partner machine "
                                                                                     << settings.peerAddress.c_str()
                                                                                     << " may use the link (" << count
                                                                                     << " refused so far)");
            boost::system::error_code ignored;
            // Only the new socket is closed; a connection already open to the partner goes on
            // undisturbed.
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            StartAccept();
            return;
        }
        if (connection.IsOpen()) {
            // The partner opens one connection at a time; a new one means it gave up the old one
            // (it restarted, or its side timed out before ours noticed).
            LOG4CPLUS_INFO(playout::link::Log(), "[CTcpServer] partner connected again; its previous connection is closed");
            connection.Close();
        }
        LOG4CPLUS_INFO(playout::link::Log(), "[CTcpServer] partner " << remoteText.c_str() << " connected");
        // The connection does not close itself when a read fails. This callback does it, on the
        // I/O thread; without it the link would go on reporting itself as connected.
        connection.Open(std::move(socket), [this] { StopService(); });
        StartAccept();
    }

    // An accept is already pending when this runs, so closing is enough for the partner to be able
    // to connect again.
    void StopService()
    {
        LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CClientDealer - stop_service()");
        connection.Close();
    }

    asio::io_context io;  // first: outlives every socket and timer below
    // Keeps run() from returning while no handler is pending, as when Listen had nothing to start.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    const playout::NorvaleLinkSettings settings;
    platform::Event* const connectionEvent;
    std::optional<std::string> partner;
    std::optional<asio::ip::address> listenAddress;
    // 0 means that the configured port was not usable.
    unsigned short port = 0;
    // Set by the destructor, so that a handler still running starts no new bind or accept.
    std::atomic<bool> stopping{false};
    std::atomic<bool> listening{false};
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::uint64_t> acceptErrors{0};

    // I/O thread only.
    tcp::acceptor acceptor{io};
    // Shared by the waits for a new bind and for a new accept. The two cannot overlap, because
    // accepting starts only after a bind has succeeded.
    asio::steady_timer timer{io};
    bool reportedBindError = false;

    playout::link::LinkConnection connection;
    std::jthread thread;  // last: runs io
};

// Holds only a reference, so the connection has to outlive the dealer.
CClientDealer::CClientDealer(playout::link::LinkConnection& connection) : m_connection(connection)
{
}

CClientDealer::~CClientDealer() = default;

bool CClientDealer::Write(const void* frame, int length)
{
    return m_connection.Write(frame, length);
}

// Ends the connection indirectly: the cancelled read reports an error, which leads to StopService
// and so to Close.
void CClientDealer::Cancel()
{
    m_connection.Cancel();
}

bool CClientDealer::IsConnected()
{
    return m_connection.IsConnected();
}

// The connection keeps the last partner's address after it closes, so the flag is tested first;
// the result is empty while nobody is connected.
std::string CClientDealer::GetRemoteAddress()
{
    return IsConnected() ? m_connection.RemoteAddress() : std::string();
}

CTcpServer::CTcpServer(const playout::NorvaleLinkSettings& settings, platform::Event* connectionEvent,
                       playout::NorvaleQueueSet queues)
    : m_impl(std::make_unique<Impl>(settings, connectionEvent, queues))
{
    m_dealer.reset(new CClientDealer(m_impl->connection));
    Impl* impl = m_impl.get();
    // Bind before the thread starts, so that a caller sees IsListening at once when the address is free.
    impl->Listen();
    impl->thread = std::jthread([impl] {
        // An exception from a handler leaves run(), and Asio allows calling run() again without a
        // restart, so the remaining handlers still get their turn. A normal return means the
        // context was stopped.
        for (;;) {
            try {
                impl->io.run();
                return;
            } catch (const std::exception& e) {
                LOG4CPLUS_ERROR(playout::link::Log(), "[CTcpServer] I/O handler failed: " << e.what());
            }
        }
    });
}

// stop() makes run() return without waiting for pending operations, and the join waits for a
// handler that is still running. This must not be called on the I/O thread, which cannot join
// itself.
CTcpServer::~CTcpServer()
{
    m_impl->stopping = true;
    m_impl->work.reset();
    m_impl->io.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

bool CTcpServer::IsListening() const
{
    return m_impl->listening;
}

std::uint64_t CTcpServer::GetRefusedCount() const
{
    return m_impl->refused;
}

// Errors forced by InjectAcceptErrorForTest count too, since they take the same path.
std::uint64_t CTcpServer::GetAcceptErrorCount() const
{
    return m_impl->acceptErrors;
}

// Posted because the acceptor belongs to the I/O thread. Cancelling completes the pending accept
// with an error, so OnAccept counts it and accepts again after the usual delay; with no accept
// pending nothing happens.
void CTcpServer::InjectAcceptErrorForTest()
{
    Impl* impl = m_impl.get();
    asio::post(impl->io, [impl] {
        boost::system::error_code ignored;
        impl->acceptor.cancel(ignored);
    });
}
