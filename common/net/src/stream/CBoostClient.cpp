/*
 * Runs one connection attempt at a time, each on a fresh io_context with two threads. Start tears
 * down the previous service, then sets a connect and a time-out going against each other;
 * OnConnect and OnTimeout settle the outcome and report it through Raise. The calls that use the
 * stream from other threads go through m_lock, which StopService also takes before it drops the
 * stream. The I/O handlers do without that lock and rely on StopService joining their threads
 * before it destroys anything they use.
 */
#include "stream/CBoostClient.h"

#include "Log.h"
#include "Wirelode/WirelodeTypes.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

namespace wirelode {

namespace asio = boost::asio;

CBoostClient::CBoostClient(std::chrono::milliseconds connectTimeout, std::string name, std::shared_ptr<BufferPool> pool)
    : m_connectTimeout(connectTimeout), m_name(std::move(name)), m_pool(std::move(pool))
{
}

CBoostClient::~CBoostClient()
{
    Close();
}

void CBoostClient::SetIPAndPort(int port, std::string address)
{
    // Takes effect at the next Start; an attempt already running keeps the address and port it
    // began with.
    std::lock_guard lock(m_lock);
    m_port = port;
    m_address = address.empty() ? std::string("127.0.0.1") : std::move(address);
}

void CBoostClient::SetHandlers(std::weak_ptr<IStreamHandler> handler, EventFn onEvent)
{
    // Set without the lock, and Raise reads m_onEvent on the I/O threads without it too, so this
    // must happen while no service runs.
    m_handler = std::move(handler);
    m_onEvent = std::move(onEvent);
}

int CBoostClient::GetServerPort() const
{
    std::lock_guard lock(m_lock);
    return m_port;
}

void CBoostClient::Raise(int type)
{
    if (m_onEvent)
        m_onEvent(type);
}

void CBoostClient::StopService()
{
    std::unique_ptr<asio::io_context> io;
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(m_lock);
        if (!m_io)
            return;
        // Handlers already running finish, and those still queued are left unrun. The threads are
        // moved out so that the join happens without m_lock: a handler waiting for the lock, in
        // Send for example, would otherwise never end and the join would hang.
        m_io->stop();
        threads.swap(m_threads);
    }
    threads.clear();  // joins: no handler of this service runs after this line
    {
        std::lock_guard lock(m_lock);
        // Objects on the io_context go before it.
        m_timer.reset();
        m_stream.reset();
        io = std::move(m_io);
        m_connected = false;
    }
    // Destroying the io_context also destroys the handlers that never ran, along with the stream
    // references they hold. This is done outside the lock so that none of those destructors run
    // under it.
    io.reset();
}

void CBoostClient::Close()
{
    StopService();
}

void CBoostClient::Start()
{
    StopService();

    std::lock_guard lock(m_lock);
    m_io = std::make_unique<asio::io_context>(2);
    // Socket and timer share this strand, so OnConnect and OnTimeout never run at the same time;
    // only their order is open.
    auto strand = asio::make_strand(*m_io);
    m_stream = std::make_shared<CBoostStream>(tcp::socket(strand), m_name, m_pool);
    m_stream->SetHandler(m_handler);
    m_timer = std::make_unique<asio::steady_timer>(strand);
    m_connected = false;
    // A copy for the handlers, since SetIPAndPort may change m_port while the attempt is running.
    m_attemptPort = m_port;

    boost::system::error_code ec;
    // Accepts numeric addresses only; a host name such as "localhost" ends in the failure branch.
    const auto address = asio::ip::make_address(m_address, ec);
    if (ec || m_port < 0 || m_port > 65535) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - CBoostClient - start_service() cannot connect to \"%s\" port %d: not a numeric address and port",
                           m_address.c_str(), m_port);
        // Posted, not raised directly, so that the event arrives on an I/O thread like the others
        // and not inside Start, which holds m_lock.
        asio::post(strand, [this] { Raise(NETEXC_CONNECT_FAILED); });
    } else {
        const tcp::endpoint endpoint(address, static_cast<unsigned short>(m_port));
        m_timer->expires_after(m_connectTimeout);
        m_timer->async_wait([this, stream = m_stream](const boost::system::error_code& e) { OnTimeout(e, stream); });
        m_stream->Socket().async_connect(endpoint,
                                         [this, stream = m_stream](const boost::system::error_code& e) { OnConnect(e, stream); });
    }

    // Keeps both threads in run() after the attempt has failed or the connection has ended, until
    // StopService stops the io_context.
    auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(m_io->get_executor());
    for (int i = 0; i < 2; ++i) {
        m_threads.emplace_back([io = m_io.get(), work, name = m_name] {
            for (;;) {
                try {
                    io->run();
                    return;
                } catch (const std::exception& e) {
                    LOG4CPLUS_ERROR_FMT(NetLog(), "Wirelode - %s - I/O thread: %s", name.c_str(), e.what());
                }
            }
        });
    }
}

void CBoostClient::OnConnect(const boost::system::error_code& ec, std::shared_ptr<CBoostStream> stream)
{
    if (ec) {
        LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode -  CBoostClient -  on_connect,err:%d (%s), Port%d", ec.value(),
                            ec.message().c_str(), m_attemptPort);
        m_timer->cancel();
        Raise(NETEXC_CONNECT_FAILED);
        return;
    }
    // Connected before the timer is cancelled and before anyone hears of it: a time-out that fires
    // in between must not end a connection that stands.
    m_connected = true;
    m_timer->cancel();
    stream->RecordPorts();
    LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CBoostClient - start_service() ServerPort %d,Localport:%d", m_attemptPort, stream->LocalPort());
    // Raised before reading starts, so the event function has returned before the first packet is
    // read. The ports are recorded earlier still, for the log line and for whoever handles the
    // event.
    Raise(NETEXC_CONNECTED);
    stream->StartReading();
}

void CBoostClient::OnTimeout(const boost::system::error_code& ec, std::shared_ptr<CBoostStream> stream)
{
    // The usual way here is the cancel in OnConnect, which completes the wait with an error. If
    // the timer had already expired when it was cancelled, the handler arrives without one, and
    // the m_connected check below catches that case.
    if (ec) {
        LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CBoostClient - do_timeout() error %d,port:%d", ec.value(), m_attemptPort);
        return;
    }
    if (m_connected) {
        LOG4CPLUS_DEBUG(NetLog(), "Wirelode - CBoostClient - do_timeout() 已连接，超时无效");
        return;
    }
    LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - CBoostClient - do_timeout() 超时回调:port:%d", m_attemptPort);
    Raise(NETEXC_CONNECT_TIMEOUT);
    // The abandoned connect completes with an error, and that reports 9.
    boost::system::error_code ignored;
    stream->Socket().close(ignored);
}

bool CBoostClient::Send(OutgoingMessage&& message)
{
    std::lock_guard lock(m_lock);
    // The stream exists from Start on, so m_connected is what refuses messages while the connect
    // is still pending. It is not cleared when the connection closes, only by StopService and
    // Start; until then the stream's own Send decides the result.
    return m_stream && m_connected && m_stream->Send(std::move(message));
}

std::size_t CBoostClient::QueuedBytes() const
{
    std::lock_guard lock(m_lock);
    return m_stream ? m_stream->QueuedBytes() : 0;
}

void CBoostClient::Impulse_Timeout()
{
    LOG4CPLUS_DEBUG(NetLog(), "Wirelode - CBoostClient - Impulse_Timeout begin");
    {
        std::lock_guard lock(m_lock);
        // The stream object and the I/O threads stay after this; the next Start or Close removes
        // them.
        if (m_stream)
            m_stream->Close();
    }
    LOG4CPLUS_DEBUG(NetLog(), "Wirelode - CBoostClient - Impulse_Timeout after");
}

void CBoostClient::ResumeReading()
{
    std::lock_guard lock(m_lock);
    // Without a stream, before the first Start or after Close, this does nothing; StartImpulse and
    // StopImpulse behave the same way.
    if (m_stream)
        m_stream->ResumeReading();
}

void CBoostClient::StartImpulse(std::chrono::milliseconds period)
{
    std::lock_guard lock(m_lock);
    if (m_stream)
        m_stream->StartImpulse(period);
}

void CBoostClient::StopImpulse()
{
    std::lock_guard lock(m_lock);
    if (m_stream)
        m_stream->StopImpulse();
}

}  // namespace wirelode
