#pragma once
// The network side of CFerrylinkServer: the io_context, the acceptors and the open connections.
// Everything here runs on the server's one network thread, except Post, Run and Stop. Requests in
// the service's queue hold the core alive, so a reply completed after the server is gone is dropped
// harmlessly instead of touching freed memory.
#include "Ferrylink/CFerrylinkServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <utility>
#include <map>
#include <memory>

namespace ferrylink {

class Session;

class ServerCore : public std::enable_shared_from_this<ServerCore> {
public:
    ServerCore(std::shared_ptr<CFerrylinkQueue> queue, const FerrylinkLimits& limits);
    ~ServerCore();

    // Network thread only, before Run: binds both ports on 127.0.0.1; writes the bound ports.
    bool Listen(const int ports[2], int bound[2]);
    void Run();
    // Any thread: closes everything on the network thread, then ends Run.
    void Shutdown();

    // Any thread.
    void PostReply(std::int32_t key, const _DATA_PACK_INFO& pack);
    void PostClose(std::int32_t key);
    std::size_t ConnectionCount() const noexcept { return m_connectionCount.load(); }

    // Network thread only.
    boost::asio::io_context& Io() noexcept { return m_io; }
    void Enqueue(std::int32_t key, const _DATA_PACK_INFO& pack, bool needsReply);
    void Forget(std::int32_t key);
    const FerrylinkLimits& Limits() const noexcept { return m_limits; }
    // A session closed for sending nothing, and one that sent its first pack: the first of a run
    // of idle closes is logged, the rest counted until a connection is used again.
    void NoteIdleClose(std::int32_t key);
    void NoteFirstPack();

private:
    // Logs the first event of a run of like ones and counts the rest, so a flood writes one line
    // (and one more when it ends) instead of one per event.
    struct EventRun {
        std::uint64_t count = 0;
        bool First() noexcept { return count++ == 0; }
        std::uint64_t End() noexcept { return std::exchange(count, 0); }
    };

    void Accept(int index);
    void OnAccepted(int index, boost::asio::ip::tcp::socket socket);
    void OnAcceptFailed(int index, const boost::system::error_code& ec);
    std::int32_t NextKey() noexcept;

    boost::asio::io_context m_io{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    const FerrylinkLimits m_limits;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptors[2];
    std::unique_ptr<boost::asio::steady_timer> m_retryTimers[2];   // network thread only
    std::chrono::milliseconds m_retryDelays[2] = {};              // network thread only
    EventRun m_acceptFailures;   // network thread only
    EventRun m_refusals;         // connections past maxConnections
    EventRun m_idleCloses;
    std::map<std::int32_t, std::shared_ptr<Session>> m_sessions;  // network thread only
    // Weak: requests waiting in the queue hold the core, so a strong reference back would keep both
    // alive for ever once the service stopped popping.
    std::weak_ptr<CFerrylinkQueue> m_queue;
    std::int32_t m_lastKey = 0;  // network thread only; keys only grow, never the descriptor
    std::atomic<std::size_t> m_connectionCount{0};
    bool m_stopping = false;  // network thread only
};

}  // namespace ferrylink
