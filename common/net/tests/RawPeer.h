#pragma once
// Test helpers: plain TCP peers that speak raw bytes (so tests can send what the library never
// would), and a recorder for CWirelode's callbacks. Everything is on 127.0.0.1 with ephemeral
// ports; waits have generous bounds and return early when the condition holds.
#include "Wirelode/CWirelode.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace wirelode_test {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kWait = 20s;  // generous: sanitizers and a busy machine

// A connected raw TCP socket.
class RawSocket {
public:
    explicit RawSocket(int fd) : m_fd(fd) {}
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    // Connects to 127.0.0.1:port; null when refused.
    static std::unique_ptr<RawSocket> Connect(int port);
    // Connects from the numeric address `local` (any port) to `remote`:port, IPv4 or IPv6; null
    // when the bind or the connection fails. Any 127.x.y.z is a local address on Linux, so peers
    // of different addresses can be made on one machine.
    static std::unique_ptr<RawSocket> ConnectFrom(const std::string& local, const std::string& remote, int port);

    bool Write(std::span<const char> bytes);
    bool Write(const std::vector<char>& bytes) { return Write(std::span<const char>(bytes)); }
    // Reads exactly n bytes unless the time-out passes or the peer closes; returns what arrived.
    std::vector<char> Read(std::size_t n, std::chrono::milliseconds timeout = kWait);
    // True when the peer closed (or reset) the connection within the time-out; data is discarded.
    bool WaitClosed(std::chrono::milliseconds timeout = kWait);
    void Close();
    // Closes with a reset instead of an orderly end: the other side's next write fails at once.
    void Abort();
    int LocalPort() const;

private:
    int m_fd;
};

// A listening raw socket on 127.0.0.1 and an ephemeral port. A `receiveBufferBytes` above 0 gives
// the accepted sockets a small receive buffer, so that a peer that does not read stalls the
// sender's writes soon.
class RawListener {
public:
    explicit RawListener(int backlog = 64, int receiveBufferBytes = 0);
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int Port() const { return m_port; }
    std::unique_ptr<RawSocket> Accept(std::chrono::milliseconds timeout = kWait);

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens (bound and closed again).
int UnusedPort();

// The bytes of one packet written out field by field, independent of the library's own builder.
std::vector<char> HandPacket(int kind, int partIndex, int type, const std::string& payload, std::int32_t lengthField = -1,
                             std::int32_t payloadLengthField = -1);
// A payload whose bytes depend on the message number and the position.
std::vector<char> Pattern(std::size_t size, int seed);

// Records CWirelode callbacks.
class Recorder {
public:
    struct Message {
        int type;
        std::vector<char> data;
        bool dataWasNull;
        void* linker;
    };
    struct Event {
        int type;
        void* handle;
    };

    // Registers this recorder's callbacks on `net`.
    void Attach(CWirelode& net) { net.SetCallBackFunction(&Recorder::OnRecv, &Recorder::OnEvent, this); }

    static void OnRecv(int type, char* data, int length, void* const linker, void* user);
    static void OnEvent(int type, void* const handle, void* user);

    bool WaitMessages(std::size_t count, std::chrono::milliseconds timeout = kWait);
    // Waits for the n-th (1-based) event of a type; its handle in `handle`.
    bool WaitEvent(int type, std::chrono::milliseconds timeout = kWait, void** handle = nullptr, std::size_t nth = 1);
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWait);

    std::vector<Message> Messages() const;
    std::vector<Event> Events() const;
    std::vector<int> EventTypes() const;
    std::size_t CountEvents(int type) const;
    std::vector<void*> Handles(int type) const;

    // Optional hooks, called inside the callbacks before the call is recorded.
    std::function<void(const Event&)> onEvent;
    std::function<void(const Message&)> onMessage;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
    std::vector<Event> m_events;
};

// Polls `condition` until true or the time-out passes.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWait);

}  // namespace wirelode_test
