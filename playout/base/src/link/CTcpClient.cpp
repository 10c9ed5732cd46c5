/*
 * Keeps one outgoing TCP connection to the configured partner and makes it again when it fails or
 * closes. The constructor checks the partner's address and port; if they are unusable, tryConnect
 * stays false and nothing is attempted. Otherwise StartConnect, OnConnect and OnDeadline run an
 * attempt on the I/O thread, a success hands the socket to LinkConnection, and DoClose or a
 * failure schedules the next try. TryConnect and Cancel may be called from other threads and post
 * their socket work to that thread.
 */
#include "Corestead/link/CTcpClient.h"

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

struct CTcpClient::Impl {
    Impl(const playout::NorvaleLinkSettings& settings, platform::Event* event, playout::NorvaleQueueSet queues)
        : timing(settings.timing),
          connectionEvent(event),
          connection(io, "CTcpClient", queues.received, event)
    {
        // This text is also what GetLocalAddress returns, so it is filled even when no address is
        // configured; bindAddress is set only from a configured one.
        localAddress = settings.localAddress.empty() ? playout::LookUpLocalAddress() : settings.localAddress;
        if (!settings.localAddress.empty()) {
            if (const auto bind = playout::CanonicalLinkAddress(settings.localAddress))
                bindAddress = asio::ip::make_address(*bind);
            else
                LOG4CPLUS_ERROR(playout::link::Log(), "[CTcpClient] local address \"" << settings.localAddress.c_str()
                                                                                      << "\" is not an address; the system picks the source address");
        }
        ChoosePeer(settings);
    }

    // Runs in the constructor before the I/O thread starts, so it writes the fields without
    // locking. The first check that fails gives the logged reason.
    void ChoosePeer(const playout::NorvaleLinkSettings& settings)
    {
        const std::string& peer = settings.peerAddress;
        const bool literal = playout::IsIPv4Literal(peer) || playout::IsIPv6Literal(peer);
        const auto canonical = literal ? playout::CanonicalLinkAddress(peer) : std::nullopt;
        unsigned port = 0;
        const auto* end = settings.port.data() + settings.port.size();
        const auto parsed = std::from_chars(settings.port.data(), end, port);
        // The whole text must be a number from 1 to 65535: "5000x" stops before the end, and 70000
        // is out of range.
        const bool portOk = !settings.port.empty() && parsed.ec == std::errc() && parsed.ptr == end && port >= 1 &&
                            port <= 65535;
        const char* why = nullptr;
        if (!canonical)
            why = "is not an IPv4 or IPv6 address";
        else if (settings.localAddress.empty() ? playout::IsAddressOfThisMachine(peer)
                                                : playout::SameLinkAddress(peer, localAddress) ||
                                                      playout::SameLinkAddress(peer, "127.0.0.1"))
            // Without a bound address any address of this machine's interfaces would reach itself
            // (the host-name lookup alone gives 127.0.1.1 on many systems), and a machine linked to
            // itself never settles on a role.
            why = "is this machine";
        else if (const auto a = asio::ip::make_address(*canonical); a.is_unspecified() || a.is_multicast())
            why = "names no single machine";
        else if (!portOk)
            why = "has no usable port (SynchPort)";
        if (why != nullptr) {
            LOG4CPLUS_WARN(playout::link::Log(), "[CTcpClient] partner \"" << peer.c_str() << "\" port \""
                                                                           << settings.port.c_str() << "\" " << why
                                                                           << "; the link stays down");
            tryConnect = false;
            return;
        }
        peerEndpoint = tcp::endpoint(asio::ip::make_address(*canonical), static_cast<unsigned short>(port));
        peerText = *canonical;
        tryConnect = true;
    }

    // I/O thread from here on.
    void StartConnect()
    {
        // A retry and TryConnect can both ask for a connect; while one is running or open, the
        // later request does nothing.
        if (!tryConnect || connecting || connection.IsOpen())
            return;
        LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CTcpClient - TryConnect()");
        boost::system::error_code ec;
        socket = tcp::socket(io);
        socket.open(peerEndpoint.protocol(), ec);
        // A socket binds only to an address of its own family, so a local IPv4 address is left out
        // for an IPv6 partner. Port 0 lets the system pick the source port.
        if (!ec && bindAddress && bindAddress->is_v4() == peerEndpoint.address().is_v4())
            socket.bind(tcp::endpoint(*bindAddress, 0), ec);
        if (ec) {
            LOG4CPLUS_WARN(playout::link::Log(), "[CTcpClient] cannot prepare a connection to " << peerText.c_str()
                                                                                               << ": " << ec.message());
            socket.close(ec);
            Schedule(timing.retryAfterConnectError);
            return;
        }
        connecting = true;
        // The number ties each handler to its attempt, as a handler may run after a newer attempt
        // has begun.
        const std::uint64_t attempt = ++connectAttempt;
        socket.async_connect(peerEndpoint, [this, attempt](const boost::system::error_code& error) {
            OnConnect(error, attempt);
        });
        deadline.expires_after(timing.connectDeadline);
        deadline.async_wait([this, attempt](const boost::system::error_code& error) { OnDeadline(error, attempt); });
    }

    void OnDeadline(const boost::system::error_code& ec, std::uint64_t attempt)
    {
        if (ec == asio::error::operation_aborted) {
            LOG4CPLUS_TRACE(playout::link::Debug(), "Airvane - CTcpClient - do_timeout() error operation_aborted");
            return;
        }
        if (ec) {
            LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CTcpClient - do_timeout() error " << ec.value());
            return;
        }
        // A deadline that had already expired when its connect finished can still arrive here. If
        // attempt 3's handler runs while attempt 4 is connecting, 3 differs from 4 and the new
        // connect goes on.
        if (attempt != connectAttempt || !connecting)
            return;
        LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CTcpClient - do_timeout() Timeout");
        boost::system::error_code ignored;
        socket.cancel(ignored);  // ends the connect with an error, which retries
    }

    void OnConnect(const boost::system::error_code& ec, std::uint64_t attempt)
    {
        if (attempt != connectAttempt)
            return;
        connecting = false;
        if (ec) {
            if (ec == asio::error::connection_refused)
                LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CTcpClient - do_connect() error connection_refused");
            else
                LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CTcpClient - do_connect() error " << ec.value());
            // Logged once per outage at this level; the flag is cleared by the next successful
            // connect.
            if (!reportedUnreachable) {
                LOG4CPLUS_INFO(playout::link::Log(), "[CTcpClient] partner " << peerText.c_str()
                                                                             << " not reachable yet: " << ec.message());
                reportedUnreachable = true;
            }
            boost::system::error_code ignored;
            deadline.cancel();
            socket.close(ignored);
            Schedule(timing.retryAfterConnectError);
            return;
        }
        deadline.cancel();
        LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CTcpClient - do_connect() async_connect succeed");
        // After a quick close this line is left out, so a partner that keeps closing does not fill
        // the log.
        if (quickCloses == 0)
            LOG4CPLUS_INFO(playout::link::Log(), "[CTcpClient] connected to partner " << peerText.c_str());
        reportedUnreachable = false;
        connectedAt = std::chrono::steady_clock::now();
        connection.Open(std::move(socket), [this] { DoClose(); });
    }

    void DoClose()
    {
        LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CTcpClient - do_close() m_bTryConnect : " << tryConnect.load());
        // A partner that closes every connection at once usually does not take this machine for its
        // partner; say so once in a while rather than ten times a second.
        if (std::chrono::steady_clock::now() - connectedAt < kQuickClose) {
            // Warns at the 1st, 100th, 200th quick close and so on; a connection that lasted at
            // least one second sets the count back to 0.
            if (++quickCloses == 1 || quickCloses % 100 == 0)
                LOG4CPLUS_WARN(playout::link::Log(), "[CTcpClient] partner " << peerText.c_str()
                                                                             << " closed the connection at once (" << quickCloses
                                                                             << " times); does its PlayServer2Ip name this machine ("
                                                                             << localAddress.c_str() << ")?");
        } else {
            quickCloses = 0;
            LOG4CPLUS_INFO(playout::link::Log(), "[CTcpClient] connection to partner " << peerText.c_str() << " closed");
        }
        // Closing comes before the retry, since StartConnect returns at once while the connection
        // is still open.
        connection.Close();
        if (tryConnect)
            Schedule(timing.retryAfterClose);
    }

    void Schedule(std::chrono::milliseconds delay)
    {
        if (!tryConnect)
            return;
        // Setting a new expiry cancels a wait still pending, whose handler then gets an error and
        // does not connect.
        retry.expires_after(delay);
        retry.async_wait([this](const boost::system::error_code& ec) {
            if (!ec)
                StartConnect();
        });
    }

    asio::io_context io;  // first: outlives every socket and timer below
    // Keeps io.run() from returning while no operation is pending, as before the first connect or
    // with an unusable partner.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    const playout::NorvaleLinkTiming timing;
    platform::Event* const connectionEvent;
    std::string localAddress;
    std::optional<asio::ip::address> bindAddress;
    tcp::endpoint peerEndpoint;
    std::string peerText;
    std::atomic<bool> tryConnect{false};  // m_bTryConnect

    // I/O thread only.
    tcp::socket socket{io};
    asio::steady_timer deadline{io};
    asio::steady_timer retry{io};
    bool connecting = false;
    bool reportedUnreachable = false;
    std::uint64_t connectAttempt = 0;
    std::chrono::steady_clock::time_point connectedAt;
    std::uint64_t quickCloses = 0;
    static constexpr std::chrono::seconds kQuickClose{1};

    playout::link::LinkConnection connection;
    std::jthread thread;  // last: runs io
};

CTcpClient::CTcpClient(const playout::NorvaleLinkSettings& settings, platform::Event* connectionEvent,
                       playout::NorvaleQueueSet queues)
    : m_impl(std::make_unique<Impl>(settings, connectionEvent, queues))
{
    Impl* impl = m_impl.get();
    impl->thread = std::jthread([impl] {
        // An exception leaves io.run() but does not stop the context, so the loop runs it again
        // and the link survives a failed handler.
        for (;;) {
            try {
                impl->io.run();
                return;
            } catch (const std::exception& e) {
                LOG4CPLUS_ERROR(playout::link::Log(), "[CTcpClient] I/O handler failed: " << e.what());
            }
        }
    });
    TryConnect();
}

CTcpClient::~CTcpClient()
{
    // With the flag off no handler schedules a new try. The context is then stopped and the thread
    // joined before the sockets, timers and connection it uses are destroyed.
    m_impl->tryConnect = false;
    m_impl->work.reset();
    m_impl->io.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

bool CTcpClient::Write(const void* frame, int length)
{
    return m_impl->connection.Write(frame, length);
}

void CTcpClient::Cancel()
{
    Impl* impl = m_impl.get();
    // The socket and the connecting flag belong to the I/O thread, so the cancel is posted. It
    // ends only a connect in progress; an open connection is cancelled by the call below.
    asio::post(impl->io, [impl] {
        boost::system::error_code ec;
        if (impl->connecting)
            impl->socket.cancel(ec);
    });
    m_impl->connection.Cancel();
}

std::string CTcpClient::GetLocalPort()
{
    return IsConnected() ? std::to_string(m_impl->connection.LocalPort()) : std::string("0");
}

bool CTcpClient::IsConnected()
{
    return m_impl->connection.IsConnected();
}

bool CTcpClient::TryConnect()
{
    // False means the settings named no usable partner; true means only that an attempt was
    // requested, not that it succeeded.
    if (!m_impl->tryConnect)
        return false;
    Impl* impl = m_impl.get();
    asio::post(impl->io, [impl] { impl->StartConnect(); });
    return true;
}

bool CTcpClient::WillConnect() const
{
    return m_impl->tryConnect;
}

std::string CTcpClient::GetLocalAddress() const
{
    // Written only during construction, so it can be read from other threads without a lock.
    return m_impl->localAddress;
}
