#pragma once
// The network side of CFerrylinkServer: the io_context, the acceptors and the open connections.
// Everything here runs on the server's one network thread, except Post, Run and Stop. Requests in
// the service's queue hold the core alive, so a reply completed after the server is gone is dropped
// harmlessly instead of touching freed memory.
#include "Ferrylink/CFerrylinkServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <map>
#include <memory>

namespace ferrylink {

class Session;

class ServerCore : public std::enable_shared_from_this<ServerCore> {
public:
    explicit ServerCore(std::shared_ptr<CFerrylinkQueue> queue);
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

private:
    void Accept(int index);
    std::int32_t NextKey() noexcept;

    boost::asio::io_context m_io{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptors[2];
    std::map<std::int32_t, std::shared_ptr<Session>> m_sessions;  // network thread only
    // Weak: requests waiting in the queue hold the core, so a strong reference back would keep both
    // alive for ever once the service stopped popping.
    std::weak_ptr<CFerrylinkQueue> m_queue;
    std::int32_t m_lastKey = 0;  // network thread only; keys only grow, never the descriptor
    std::atomic<std::size_t> m_connectionCount{0};
    bool m_stopping = false;  // network thread only
};

}  // namespace ferrylink
