/*
 * Listens on one address and hands each accepted socket to the owner's function. Start opens the
 * acceptor, queues the first accept and then launches two I/O threads; from there DoAccept and
 * OnAccept call each other in turn, with a timer between them after an error. At most one accept
 * or retry wait is outstanding, which is why the acceptor and the pending socket need no lock.
 * Shutting down takes two steps: Stop joins the threads, then Release destroys the io_context.
 */
#include "stream/CBoostAccept.h"

#include "Log.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/strand.hpp>

namespace wirelode {

namespace asio = boost::asio;

CBoostAccept::~CBoostAccept()
{
    Stop();
    Release();
}

void CBoostAccept::SetIPAndPort(int port, std::string address)
{
    m_port = port;
    m_address = std::move(address);
}

bool CBoostAccept::IsRunning() const
{
    return !m_threads.empty();
}

int CBoostAccept::LocalPort() const
{
    return IsRunning() ? m_localPort : 0;
}

bool CBoostAccept::Start(AcceptFn onAccept)
{
    // A restart destroys the previous io_context here, so the peers of the earlier run must be
    // gone before Start is called again.
    Stop();
    Release();
    m_onAccept = std::move(onAccept);

    boost::system::error_code ec;
    asio::ip::address address = asio::ip::address_v4::any();
    if (!m_address.empty())
        address = asio::ip::make_address(m_address, ec);
    // An empty address leaves ec clear. Names are not resolved: "localhost" fails here just as
    // port 65536 does.
    if (ec || m_port < 0 || m_port > 65535) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CBoostAccept - Start: cannot listen on \"%s\" port %d: not a numeric address and port",
                           m_address.c_str(), m_port);
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(m_port));

    // Kept in locals until listen has succeeded, so that a failed step leaves the members empty
    // and IsRunning false.
    auto io = std::make_unique<asio::io_context>(2);
    auto acceptor = std::make_unique<tcp::acceptor>(*io);
    const char* step = "open";
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) {
        step = "reuse_address";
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
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CBoostAccept - Start: %s on %s port %d failed: %s", step,
                           m_address.empty() ? "any address" : m_address.c_str(), m_port, ec.message().c_str());
        return false;
    }
    // Asked of the socket because port 0 lets the system choose a free one.
    m_localPort = acceptor->local_endpoint(ec).port();

    m_io = std::move(io);
    m_acceptor = std::move(acceptor);
    m_retry = std::make_unique<asio::steady_timer>(*m_io);
    // Queued before the threads exist, so nothing else can be using the acceptor yet.
    DoAccept();

    // The guard keeps run() from returning when no work is queued. Both threads share it until
    // they end, so it takes io_context::stop() to finish them.
    auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(m_io->get_executor());
    for (int i = 0; i < 2; ++i) {
        m_threads.emplace_back([io = m_io.get(), work] {
            for (;;) {
                // An exception thrown by a handler leaves run(). Catching it and calling run()
                // again keeps the thread serving the other peers.
                try {
                    io->run();
                    return;
                } catch (const std::exception& e) {
                    LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - CBoostAccept - I/O thread: %s", e.what());
                }
            }
        });
    }
    return true;
}

void CBoostAccept::DoAccept()
{
    // Each peer gets a strand of its own: its handlers never run at once, while different peers
    // use both I/O threads.
    m_pending = std::make_unique<tcp::socket>(asio::make_strand(*m_io));
    m_acceptor->async_accept(*m_pending, [this](const boost::system::error_code& ec) { OnAccept(ec); });
}

void CBoostAccept::OnAccept(const boost::system::error_code& ec)
{
    if (ec == asio::error::operation_aborted || !m_acceptor->is_open())
        return;
    if (ec) {
        // Often passing (out of file descriptors): try again shortly instead of going deaf.
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode -  CBoostAccept - on_accept error %d (%s); accepting again in 100 ms",
                           ec.value(), ec.message().c_str());
        m_retry->expires_after(std::chrono::milliseconds(100));
        m_retry->async_wait([this](const boost::system::error_code& e) {
            if (!e && m_acceptor->is_open())
                DoAccept();
        });
        return;
    }
    // Moved out first, because DoAccept puts a new socket into m_pending.
    tcp::socket socket = std::move(*m_pending);
    m_pending.reset();
    if (m_onAccept)
        m_onAccept(std::move(socket));
    DoAccept();
}

void CBoostAccept::Stop()
{
    if (!m_io)
        return;
    // Must come before the join: the threads do not watch the jthread stop token, so without this
    // the join would wait forever.
    m_io->stop();
    m_threads.clear();  // joins
    boost::system::error_code ignored;
    // Closed after the join, when no handler can be using the acceptor any more.
    if (m_acceptor)
        m_acceptor->close(ignored);
}

void CBoostAccept::Release()
{
    // Socket, timer and acceptor refer to the io_context, so it goes last.
    m_pending.reset();
    m_retry.reset();
    m_acceptor.reset();
    m_io.reset();
}

}  // namespace wirelode
