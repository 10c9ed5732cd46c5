#pragma once
// CWirelode: one TCP connection object of the playout product. An object is either a server that
// accepts any number of peers or a client of one server, and may change role between calls. Users
// set an address, a port and two callbacks, start the server or connect, send typed messages of any
// size, and receive whole messages on the object's message thread and connection events on the
// library's threads. The bytes on the wire are those of Wirelode/PacketFormat.h.
//
// Threads (all owned by the object and joined by its role operations and destructor):
//   - two I/O threads per role (the server's acceptor and all its peers share them, each peer on a
//     strand of its own; the client has its own), which also run each connection's heartbeat timer;
//   - the message thread, which delivers received messages to RecvDataCallBack;
//   - on a server, the destroyer, which removes lost peers and reports event 2.
// Sending needs no thread of its own: SendData frames the packets while it copies the payload (or,
// given a shared buffer, frames around it without copying), and the I/O threads write them.
#include "Wirelode/WirelodeTypes.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

namespace wirelode {

class CServer;
class CClient;
class BufferPool;

// Tuning of one CWirelode object. The defaults are the product's; tests shorten the times.
struct Settings {
    std::chrono::milliseconds impulseTick{500};      // heartbeat tick; the limit counts these
    std::chrono::milliseconds connectTimeout{2000};  // a client's connection attempt
    std::chrono::milliseconds deliveryInterval{50};  // the message thread looks at least this often
    std::size_t maxMessageBytes = std::size_t(64) << 20;     // larger messages are refused; a peer sending one is dropped
    // Per connection: while this many messages or bytes wait for delivery, the socket is not read
    // (the peer is slowed down by TCP; its heartbeat goes unread too, so a receiver that stops
    // taking messages loses the connection after the heartbeat limit). A server keeps at most as
    // much again of the messages of peers already gone; beyond that they are dropped (logged).
    std::size_t receiveQueueMessages = 500;
    std::size_t receiveQueueBytes = std::size_t(256) << 20;
    std::size_t sendQueueBytes = std::size_t(256) << 20;     // per connection; SendData beyond returns 0
    std::size_t maxLinkers = 0;  // server: peers listed at once; more are refused (logged, closed, no event). 0: no limit
};

}  // namespace wirelode

// Public methods may be called from any thread, except that StartServer, StopServer, Connect,
// Disconnect and the destructor must not be called from inside this object's callbacks: they wait
// for the threads that run the callbacks. Such a call is refused with a log line and a result of 0
// (the destructor aborts the program). SendData, DisconnectClientLinker, SetImpulseInterval and the
// getters may be called from anywhere, also from inside the callbacks. Two role operations on
// different threads run one after the other.
//
// Operations that take an `error` argument never write it.
class CWirelode {
public:
    CWirelode();
    explicit CWirelode(const wirelode::Settings& settings);
    ~CWirelode();
    CWirelode(const CWirelode&) = delete;
    CWirelode& operator=(const CWirelode&) = delete;

    // Becomes a server and listens on the stored address and port (a client is disconnected and
    // destroyed first). 1 when listening afterwards, else 0 (logged; the object may be started again).
    int StartServer(int& error);
    // Stops delivering and, when listening, closes every peer and stops listening (state 1). Peers'
    // messages not yet delivered are dropped. Always 1 (0 from inside a callback).
    int StopServer(int& error);
    // Server: closes and removes the peer with that handle; no event is raised, and sending to the
    // handle fails from now on. 1 when such a peer was listed, else 0.
    int DisconnectClientLinker(void* linker, int& error);
    // Becomes a client (a server is stopped and destroyed first) and starts a connection attempt;
    // the outcome arrives as event 8, 9 or 10 then 9. Always 0.
    int Connect(int& error);
    // Stops delivering and ends the client's connection or connection attempt (state 4). No event
    // is raised. Always 1 (0 from inside a callback).
    int Disconnect(int& error);

    // Stored for the next StartServer or Connect. A server with an empty address listens on every
    // local IPv4 address; a client with an empty address connects to 127.0.0.1. Addresses are
    // numeric IPv4 or IPv6; no name lookup.
    void SetServerIPAndPort(int port, const QString& address);
    // Set before StartServer or Connect; a later change applies from the next callback.
    void SetCallBackFunction(RecvDataCallBack recvFunc, ExceptionCallBack exceptionFunc, void* user);

    // Sends one message of `length` bytes (0 allowed, with data null) to the server (client) or to
    // the peer `linker` (server). The bytes are copied before the call returns. 1 when taken for
    // sending; 0 when not connected or serving, when no listed peer has the handle, for a negative
    // length, a heartbeat type (1 to 3), a message above the size bound or a full send queue.
    // Messages to one peer arrive in the order of the calls.
    int SendData(int type, char* data, int length, void* linker);
    // The same message without the copy: the library keeps `data` (shared) until its bytes have
    // been written or the connection has dropped them, and writes the payload from it, so the
    // caller must not change the vector's contents after the call (make a new buffer for the next
    // message instead). The bytes on the wire are exactly those the copying form sends. Meant for
    // large messages, or one buffer sent to several peers; a payload below one packet's 8192 bytes
    // is copied anyway. The same results as above; 0 for a null `data` and for more than INT_MAX
    // bytes as well.
    int SendData(int type, std::shared_ptr<const std::vector<char>> data, void* linker);

    QString GetServerIP() const;
    int GetServerPort() const;

    // Heartbeat: a peer is lost after `seconds` without any packet from it. The stored interval
    // (used for the next StartServer or Connect; 2 at construction) changes only for values above 2;
    // any value above 0 also applies at once to a live client and to peers a live server accepts
    // from now on.
    void SetImpulseInterval(unsigned long seconds);

    // Additions for the users and tests of this library.
    int GetState() const noexcept { return m_state.load(); }
    unsigned long GetImpulseInterval() const;
    // The heartbeat limit in ticks of the live client, or the one a live server gives new peers;
    // 0 without either.
    int GetImpulseLimit() const;
    // The port a running server listens on (useful with port 0), else 0.
    int GetListenPort() const;
    // Number of peers a server lists, else 0.
    int GetLinkerCount() const;
    // The numeric address of a peer a server lists ("127.0.0.1", "::1"; an IPv4 peer reached over
    // IPv6 in its IPv4 form), available from its event 1 on. Empty for a handle that is not listed
    // (never accepted, or already gone) and on a client.
    QString GetLinkerAddress(void* linker) const;
    // Limits, each applying at once to the live connections and to every later role (until set,
    // those of the Settings given at construction). A server facing outside clients should set
    // all four to what its protocol needs.
    //
    // Largest message accepted from a peer and by SendData, in bytes: a whole packet or joined
    // parts above it drop the peer (logged) before more than this is held for its message.
    void SetMaxMessageSize(std::size_t bytes);
    // Bytes that may wait to be written to one peer (or to the server); SendData beyond returns 0.
    void SetMaxSendQueueSize(std::size_t bytes);
    // Received messages (count and bytes) that may wait for delivery per connection before its
    // socket is no longer read; the same again for messages of peers already gone. At least 1.
    void SetReceiveQueueLimit(std::size_t messages, std::size_t bytes);
    // Server: peers listed at once. A peer beyond it is closed as soon as it is accepted, with a
    // log line naming its address, and no event. 0 (or less): no limit. Peers already listed stay.
    void SetMaxLinkerCount(int count);
    int GetMaxLinkerCount() const noexcept { return static_cast<int>(m_maxLinkers.load()); }

protected:
    int StartGetMessageThread();
    int StopGetMessageThread();
    void GetMessageThread(std::stop_token stop);
    // Each delivers one waiting message; false when there was none (or no receive callback).
    bool AnalyClientMsg();
    bool AnalyServerMsg();
    // The event sink of the server or client below; `user` is the CWirelode.
    static void ReceiveException(sException event, void* user);
    void AnalyAutoException(sException event);

private:
    struct Callbacks {
        RecvDataCallBack recv = nullptr;
        ExceptionCallBack exception = nullptr;
        void* user = nullptr;
    };
    Callbacks GetCallbacks() const;
    bool RefuseFromCallback(const char* operation) const;
    void DestroyClient();  // m_opLock held
    void DestroyServer();  // m_opLock held
    void NotifyMessage();  // from the I/O threads: a message is waiting
    int ImpulseLimitFor(unsigned long seconds) const;
    wirelode::Settings RoleSettings() const;
    // Both SendData forms after their own checks: `shared` when set, else `copied`.
    int SendMessage(int type, std::span<const char> copied, std::shared_ptr<const std::vector<char>> shared, void* linker);

    const wirelode::Settings m_settings;
    const std::shared_ptr<wirelode::BufferPool> m_pool;  // spare payload buffers, shared with the role objects
    std::atomic<std::size_t> m_maxMessageBytes;
    std::atomic<std::size_t> m_sendQueueBytes;
    std::atomic<std::size_t> m_receiveQueueMessages;
    std::atomic<std::size_t> m_receiveQueueBytes;
    std::atomic<std::size_t> m_maxLinkers;
    std::atomic<unsigned long> m_interval{2};

    mutable std::mutex m_cbLock;  // guards m_callbacks
    Callbacks m_callbacks;

    mutable std::mutex m_addrLock;  // guards m_address, m_port
    QString m_address;
    int m_port = 0;

    // Serialises the role operations. Never taken by anything a callback may call.
    std::mutex m_opLock;

    // The role objects. Replaced under m_opLock with m_roleLock held exclusively; read (copied)
    // under m_roleLock shared. Never stopped or destroyed with m_roleLock held: that joins I/O
    // threads whose callbacks may take it.
    mutable std::shared_mutex m_roleLock;
    std::shared_ptr<wirelode::CServer> m_server;
    std::shared_ptr<wirelode::CClient> m_client;

    std::atomic<int> m_state{NETSTATE_IDLE};

    std::mutex m_msgLock;  // guards m_msgPending; with m_msgWake wakes the message thread
    std::condition_variable_any m_msgWake;
    bool m_msgPending = false;
    bool m_noCallbackLogged = false;  // message thread only

    std::mutex m_threadLock;   // guards starting and stopping the message thread
    std::jthread m_msgThread;  // last member: stopped and joined first
};
