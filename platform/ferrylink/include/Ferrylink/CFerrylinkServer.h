#pragma once
// The service side of the caption render link: listens on two ports of 127.0.0.1 (the service is
// local by construction, its frames cross in local shared memory), reads 4,112-byte packs, stamps
// each with its connection's key and queues it for the one service thread; the service answers by
// completing the request, and the area goes back to that client as the service left it.
//
// Threads: the server owns one network thread; no call of it waits on the service, and the service
// never runs on it. Public methods: any thread.
#include "Ferrylink/FerrylinkPack.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace ferrylink {
class ServerCore;
}

// One pack waiting for the service. Move-only. Complete() sends the area back to the client that
// sent it (nothing for a lost-connection pack); a request destroyed without Complete() answers as
// its area stands, so a forgotten request never hangs its client.
class CFerrylinkRequest {
public:
    CFerrylinkRequest() = default;
    CFerrylinkRequest(std::shared_ptr<ferrylink::ServerCore> core, std::int32_t key, const _DATA_PACK_INFO& pack,
                      bool needsReply);
    ~CFerrylinkRequest();
    CFerrylinkRequest(CFerrylinkRequest&& other) noexcept;
    CFerrylinkRequest& operator=(CFerrylinkRequest&& other) noexcept;
    CFerrylinkRequest(const CFerrylinkRequest&) = delete;
    CFerrylinkRequest& operator=(const CFerrylinkRequest&) = delete;

    _DATA_PACK_INFO& Pack() noexcept { return m_pack; }
    const _DATA_PACK_INFO& Pack() const noexcept { return m_pack; }
    std::int32_t Key() const noexcept { return m_key; }
    // Hands the area back to the network thread for the reply; later calls do nothing.
    void Complete();

private:
    std::shared_ptr<ferrylink::ServerCore> m_core;  // null once completed or for a moved-from request
    std::int32_t m_key = 0;
    bool m_needsReply = false;
    _DATA_PACK_INFO m_pack;
};

// The service thread's queue: requests of every connection in arrival order. The network thread
// pushes and never waits; the service pops. A connection has at most one request here plus, once
// it is lost, its lost-connection pack, so the queue is bounded by the connections.
class CFerrylinkQueue {
public:
    // Called after each push, on the network thread, without the queue's lock: it may only post
    // (a Qt service thread queues a call to its own loop here).
    void SetNotify(std::function<void()> notify);

    void Push(CFerrylinkRequest request);
    // Waits at most `timeout` (negative: until stopped) for a request; nullopt on time-out or stop.
    std::optional<CFerrylinkRequest> Pop(std::stop_token stop, std::chrono::milliseconds timeout);
    std::optional<CFerrylinkRequest> TryPop();
    std::size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_ready;
    std::deque<CFerrylinkRequest> m_requests;  // guarded by m_mutex
    std::function<void()> m_notify;            // guarded by m_mutex (copied out before the call)
};

// How much the server takes from its callers. The eight render channels need one connection each
// and a few more while clients reconnect; anything far past that is a fault or a flood, and must
// not cost the service its descriptors or its thread.
struct FerrylinkLimits {
    // Open connections at most; a connection past them is accepted and closed at once, so its
    // caller learns it is refused instead of waiting in the backlog.
    std::size_t maxConnections = 32;
    // A connection that has sent no whole pack this long after connecting is closed: every client
    // of ours sends its first command at once.
    std::chrono::milliseconds firstPackTimeout{10'000};
    // After a failed accept (out of descriptors, typically) the acceptor waits this long before
    // it tries again, doubling up to acceptRetryMax, instead of spinning on the connection that
    // waits in the backlog.
    std::chrono::milliseconds acceptRetryFirst{50};
    std::chrono::milliseconds acceptRetryMax{2'000};
};

class CFerrylinkServer {
public:
    CFerrylinkServer();
    ~CFerrylinkServer();  // closes every connection and joins the network thread
    CFerrylinkServer(const CFerrylinkServer&) = delete;
    CFerrylinkServer& operator=(const CFerrylinkServer&) = delete;

    // Registers the service thread's queue; call before StartSvr. (The name is the transport's own:
    // it once took the id of the thread whose message queue received the packs.)
    void SetThreadId(std::shared_ptr<CFerrylinkQueue> queue);

    // Sets the limits for the next StartSvr (the defaults otherwise).
    void SetLimits(const FerrylinkLimits& limits) { m_limits = limits; }

    // Listens on both ports of 127.0.0.1, with address reuse, so a restarted service binds at
    // once; port 0 takes a free port (see GetPort). 0 when both listen; nonzero, logged, when a
    // port cannot be bound, no queue is registered, or the server already runs.
    int StartSvr(int port1, int port2);
    // The port acceptor `index` (0 or 1) listens on; 0 before StartSvr.
    int GetPort(int index) const noexcept;

    // Drops the connection of `key` once its pending reply, if any, has gone out; no lost-
    // connection pack is queued for it. An unknown key is ignored.
    void CloseConnection(std::int32_t key);

    // Connections currently open (for tests and the system page).
    std::size_t ConnectionCount() const;

private:
    std::shared_ptr<ferrylink::ServerCore> m_core;
    std::shared_ptr<CFerrylinkQueue> m_queue;
    FerrylinkLimits m_limits;
    int m_ports[2] = {0, 0};
    std::jthread m_thread;  // last member: stopped and joined first
};
