/*
 * Runs asynchronous socket operations to completion inside blocking calls, so that each can end at
 * a time-out. A call takes the mutex, starts its operations, and runs the io_context on its own
 * thread until they finish, fail or run out of time. On failure it closes the socket and drains
 * the handlers before it returns, because they refer to its local variables. Start must succeed
 * before Ferrylink can send.
 */
#include "Ferrylink/CFerrylinkClient.h"

#include "Log.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <string>

namespace ferrylink {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The connection and its io_context. The io_context runs only inside a call, on the caller's
// thread, for at most the call's time-out.
class ClientCore {
public:
    asio::io_context io{1};
    tcp::socket socket{io};
    // The reply lands here and not in the caller's pack: the read starts while that pack may still
    // be going out, and a failed call must leave it as it was.
    _DATA_PACK_INFO reply;

    void CloseAndDrain()
    {
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        // Let the aborted handlers run so nothing of this call is left for the next one.
        io.restart();
        // Closing the socket completes its outstanding operations with an error, so this run ends
        // as soon as their handlers have been called.
        io.run();
        io.restart();
    }
};

}  // namespace ferrylink

using ferrylink::LinkLog;

CFerrylinkClient::CFerrylinkClient() : m_core(std::make_unique<ferrylink::ClientCore>()) {}

CFerrylinkClient::~CFerrylinkClient()
{
    Close();
}

int CFerrylinkClient::Start(std::string_view ip, int port)
{
    namespace asio = boost::asio;
    std::lock_guard lock(m_mutex);
    // Done before the address is checked, so even a call that returns BadAddress ends the earlier
    // connection.
    if (m_core->socket.is_open())
        m_core->CloseAndDrain();

    boost::system::error_code ec;
    const auto address = asio::ip::make_address(std::string(ip), ec);
    if (ec || port <= 0 || port > 65535) {
        LOG4CPLUS_WARN_FMT(LinkLog(), "[ferrylink client] cannot connect to \"%.*s\" port %d: not a numeric address and port",
                           int(ip.size()), ip.data(), port);
        return BadAddress;
    }
    const asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    bool done = false;
    boost::system::error_code result;
    m_core->socket.async_connect(endpoint, [&](const boost::system::error_code& e) {
        done = true;
        result = e;
    });
    // An io_context that has run out of work stays stopped, and run_for would return at once
    // without this.
    m_core->io.restart();
    m_core->io.run_for(m_connectTimeout);
    if (!done || result) {
        // Taken before the drain, which runs the aborted connect handler and so changes done and
        // result.
        const std::string why = done ? result.message() : std::string("timed out");
        m_core->CloseAndDrain();
        LOG4CPLUS_WARN_FMT(LinkLog(), "[ferrylink client] connect to %s port %d failed: %s", address.to_string().c_str(),
                           port, why.c_str());
        return ConnectFailed;
    }
    m_core->socket.set_option(asio::ip::tcp::no_delay(true), ec);
    return Ok;
}

// Sends the pack and waits for a reply of the same size, with one deadline for both. The mutex is
// held throughout, so a Close from another thread waits for the call to end and does not cut it
// short.
int CFerrylinkClient::Ferrylink(_DATA_PACK_INFO* pack, int, void*, int, int)
{
    namespace asio = boost::asio;
    std::lock_guard lock(m_mutex);
    if (pack == nullptr)
        return NotConnected;
    if (!m_core->socket.is_open())
        return NotConnected;

    bool written = false;
    bool read = false;
    boost::system::error_code writeError;
    boost::system::error_code readError;
    asio::async_write(m_core->socket, asio::buffer(pack->data), [&](const boost::system::error_code& e, std::size_t) {
        written = true;
        writeError = e;
    });
    asio::async_read(m_core->socket, asio::buffer(m_core->reply.data),
                     [&](const boost::system::error_code& e, std::size_t) {
                         read = true;
                         readError = e;
                     });
    m_core->io.restart();
    const auto deadline = std::chrono::steady_clock::now() + m_replyTimeout;
    // Each turn runs at most one handler. The loop ends when both operations are done, when either
    // has failed, or at the deadline; a finished write alone is not enough.
    while (!(read && written) && !(read && readError) && !(written && writeError) &&
           std::chrono::steady_clock::now() < deadline)
        m_core->io.run_one_until(deadline);

    if (read && written && !readError && !writeError) {
        pack->data = m_core->reply.data;
        return Ok;
    }
    // Decided before the drain for the same reason as in Start: the aborted handlers would set the
    // errors and make a time-out look like a closed connection.
    const bool timedOut = !(read && readError) && !(written && writeError);
    const std::string why = timedOut ? std::string("no reply within ") + std::to_string(m_replyTimeout.count()) + " ms"
                                     : (readError ? readError : writeError).message();
    m_core->CloseAndDrain();
    LOG4CPLUS_WARN_FMT(LinkLog(), "[ferrylink client] pack with code %d failed, connection closed: %s",
                       ferrylink::GetI32(*pack, kFerrylinkCodeOffset), why.c_str());
    return timedOut ? Timeout : Closed;
}

void CFerrylinkClient::Close()
{
    std::lock_guard lock(m_mutex);
    if (m_core->socket.is_open())
        m_core->CloseAndDrain();
}

bool CFerrylinkClient::IsConnected() const
{
    // Tells only whether this side's socket is open; a peer that has gone is noticed by the next
    // Ferrylink call.
    std::lock_guard lock(m_mutex);
    return m_core->socket.is_open();
}

void CFerrylinkClient::SetReplyTimeout(std::chrono::milliseconds timeout)
{
    // Waits for a call in progress, so a new value counts from the next call on.
    std::lock_guard lock(m_mutex);
    m_replyTimeout = timeout;
}

void CFerrylinkClient::SetConnectTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_mutex);
    m_connectTimeout = timeout;
}
