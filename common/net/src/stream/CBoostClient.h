#pragma once
// The client transport: one connection attempt at a time to a server, on an io_context of its own
// run by two I/O threads. Each Start stops the previous service (joining its threads) and begins a
// new attempt; the outcome is reported as event 8 (connected), 9 (failed) or 10 then 9 (no
// connection within the time-out). Once connected, the connection is a CBoostStream whose handler
// is the client's message layer.
//
// Start and Close: owner's thread only, never an I/O thread (they join them). Send and
// Impulse_Timeout: any thread. Events are raised on the I/O threads.
#include "stream/CBoostStream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wirelode {

class CBoostClient {
public:
    using EventFn = std::function<void(int type)>;

    CBoostClient(std::chrono::milliseconds connectTimeout, std::string name, std::shared_ptr<BufferPool> pool);
    ~CBoostClient();
    CBoostClient(const CBoostClient&) = delete;
    CBoostClient& operator=(const CBoostClient&) = delete;

    // Before Start: where to connect, who handles the connection, and who hears events 8, 9, 10.
    void SetIPAndPort(int port, std::string address);
    void SetHandlers(std::weak_ptr<IStreamHandler> handler, EventFn onEvent);

    void Start();
    void Close();
    // Writes on the current connection; false without one.
    bool Send(OutgoingMessage&& message);
    // Closes the current connection without an event (the heartbeat gave it up).
    void Impulse_Timeout();
    void ResumeReading();
    void StartImpulse(std::chrono::milliseconds period);
    void StopImpulse();
    std::size_t QueuedBytes() const;
    int GetServerPort() const;

private:
    void StopService();
    void OnConnect(const boost::system::error_code& ec, std::shared_ptr<CBoostStream> stream);
    void OnTimeout(const boost::system::error_code& ec, std::shared_ptr<CBoostStream> stream);
    void Raise(int type);

    const std::chrono::milliseconds m_connectTimeout;
    const std::string m_name;
    const std::shared_ptr<BufferPool> m_pool;
    std::weak_ptr<IStreamHandler> m_handler;
    EventFn m_onEvent;

    mutable std::mutex m_lock;  // guards the members below against Send and Impulse_Timeout
    std::string m_address = "127.0.0.1";
    int m_port = 0;
    std::unique_ptr<boost::asio::io_context> m_io;
    std::shared_ptr<CBoostStream> m_stream;
    std::unique_ptr<boost::asio::steady_timer> m_timer;
    int m_attemptPort = 0;      // the port of the running attempt, for the I/O threads' log lines
    std::atomic<bool> m_connected{false};
    std::vector<std::jthread> m_threads;  // last: stopped first
};

}  // namespace wirelode
