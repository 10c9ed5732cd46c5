/*
 * Gives the link tests their scaffolding over real TCP on IPv4. FreePort picks a port number,
 * Settings turns it and two addresses into link settings, and LinkStack builds the four link
 * objects of one machine from them, wired to shared states, events and queues. RawSocket and
 * RawListener play the other end without any link code, so a test decides which bytes travel and
 * when. Waiting is bounded throughout: reads, accepts and WaitFor give up after a time-out and
 * report that through their result.
 */
#pragma once
// Helpers of the link tests: plain sockets for partners and strangers, free ports on several
// loopback addresses, and waiting for a condition with a generous bound.
#include "Corestead/link/CImpulseDealer.h"
#include "Corestead/link/CNorvaleConsulter.h"
#include "Corestead/link/CNorvaleDispatcher.h"
#include "Corestead/link/CNorvaleSynchronizer.h"
#include "Corestead/queue/LinkState.h"
#include "Corestead/queue/NorvaleQueueSet.h"
#include "PlatformOs/Event.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace link_test {

using namespace std::chrono_literals;

// Generous bound for anything that should happen "soon" on a loaded test machine.
inline constexpr std::chrono::milliseconds kSoon = 10s;

// Polls every 5 ms until the condition holds. The time-out is looked at only between calls, so a
// condition that blocks can stretch the wait beyond it.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kSoon)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the clock, so it runs at least once even with a time-out of
    // zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Expects a dotted IPv4 literal, because inet_pton resolves no host names. Port 0 leaves the
// choice of port to a later bind.
inline sockaddr_in Address(const char* ip, unsigned short port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// Sole owner of one descriptor, with -1 meaning none. It can be moved but not copied, so two
// objects never close the same descriptor.
class RawSocket {
public:
    RawSocket() = default;
    explicit RawSocket(int fd) : m_fd(fd) {}
    // The source is left at -1; otherwise its destructor would close the descriptor that now
    // belongs to this object.
    RawSocket(RawSocket&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    RawSocket& operator=(RawSocket&& o) noexcept
    {
        // The descriptor held so far must be closed before it is overwritten, or it would leak.
        Close();
        m_fd = std::exchange(o.m_fd, -1);
        return *this;
    }
    ~RawSocket() { Close(); }

    // Connects from `local` (port chosen by the system) to remote:port.
    static RawSocket Connect(const char* local, const char* remote, unsigned short port)
    {
        RawSocket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in from = Address(local, 0), to = Address(remote, port);
        // Binding before connecting fixes the source address the other side sees, which lets one
        // machine appear as several partners or strangers. If either call fails the socket is
        // closed, and Valid() on the result is false.
        if (::bind(s.m_fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(s.m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
            s.Close();
        return s;
    }

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Back to -1, so a second Close or the destructor does not close a number the system may
        // have given to another file by then.
        m_fd = -1;
    }
    bool Send(const std::string& bytes)
    {
        std::size_t done = 0;
        // A stream socket may take only part of the data, so the loop continues from the first
        // unsent byte. False can therefore mean that some bytes have already gone out.
        while (done < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
            // SIGPIPE and end the whole test process instead of returning an error.
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Send(const std::vector<std::uint8_t>& bytes) { return Send(std::string(bytes.begin(), bytes.end())); }

    // Exactly `size` bytes, or nullopt on end of stream, error or time-out.
    std::optional<std::string> Read(std::size_t size, std::chrono::milliseconds timeout = kSoon)
    {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out.size() < size) {
            // The remaining time is worked out anew in each round, so a peer that trickles single
            // bytes cannot extend the deadline. Less than a millisecond left truncates to 0 and
            // counts as expired.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[4096];
            // Never asks for more than is still missing, so bytes behind the requested ones stay
            // in the socket for the next Read. For a size of 5000 the first call takes at most
            // 4096 bytes, and if it gets them all, the next asks for 904.
            const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
            if (n <= 0)
                return std::nullopt;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    // True when the other side closed (or reset) the connection within the time-out.
    bool ClosedByPeer(std::chrono::milliseconds timeout = kSoon)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            // poll also wakes for a hang-up or an error, which recv then reports as 0 or -1. The
            // 50 ms slices bring the loop back to its deadline check.
            if (::poll(&p, 1, 50) > 0) {
                // Data that arrives ahead of the close is thrown away, so a test that needs it
                // must call Read first.
                char buffer[256];
                const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return true;
            }
        }
        return false;
    }

private:
    int m_fd = -1;
};

class RawListener {
public:
    // The constructor cannot return a failure, so Ok() must be asked before Accept is used.
    // SO_REUSEADDR allows binding a port whose earlier connections still linger in TIME_WAIT.
    RawListener(const char* ip, unsigned short port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in a = Address(ip, port);
        m_ok = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~RawListener() { ::close(m_fd); }
    bool Ok() const { return m_ok; }
    // The next connection and the address it came from.
    std::optional<std::pair<RawSocket, std::string>> Accept(std::chrono::milliseconds timeout = kSoon)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&from), &size, SOCK_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        return std::make_pair(RawSocket(fd), std::string(text));
    }

private:
    int m_fd;
    bool m_ok = false;
};

// A port that is free on every given address right now (the system's choice on the first).
inline unsigned short FreePort(std::initializer_list<const char*> addresses)
{
    // Each attempt lets the system pick a port on the first address and then tries that number on
    // all of them. After 50 failures the result is 0, which callers must treat as no port. Nothing
    // stays bound on return, so the port is free but not reserved.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Address(*addresses.begin(), 0);
        socklen_t size = sizeof a;
        ::bind(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size);
        const unsigned short port = ntohs(a.sin_port);
        ::close(probe);
        // The probe is closed by now; still open, it would occupy the port on the first address
        // and make that check fail.
        bool allFree = true;
        for (const char* ip : addresses) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in b = Address(ip, port);
            // Once one address has failed, the short circuit skips further binds, while the
            // sockets are still opened and closed in pairs.
            allFree = allFree && ::bind(s, reinterpret_cast<const sockaddr*>(&b), sizeof b) == 0;
            ::close(s);
        }
        if (allFree)
            return port;
    }
    return 0;
}

inline playout::NorvaleLinkSettings Settings(const char* local, const char* peer, unsigned short port)
{
    playout::NorvaleLinkSettings s;
    s.localAddress = local;
    s.listenAddress = local;
    s.peerAddress = peer;
    s.port = std::to_string(port);
    return s;
}

// The link objects of one machine on their own queues, so that two of them fit in one process.
struct LinkStack {
    // The heartbeat follows `heartbeat` (the product's periods unless given).
    explicit LinkStack(const playout::NorvaleLinkSettings& settings, const playout::NorvaleLinkTiming& heartbeat = {})
    {
        // The states get their events before any link object exists, because the objects receive
        // pointers to these states and OwnThreads may put them to use at once.
        connection.event = &connectionEvent;
        timeout.event = &timeoutEvent;
        alive.event = &aliveEvent;
        consult.event = &consultEvent;
        // All four objects get the same queue set, which is what joins them into one machine and
        // separates this stack from another in the process.
        const auto q = queues.Set();
        consulter = std::make_unique<CNorvaleConsulter>(&alive, &consult, platform::SystemSteadyClock::Instance(), q);
        impulse = std::make_unique<CImpulseDealer>(&connection, &timeout, &alive, platform::SystemSteadyClock::Instance(), q,
                                                   playout::LinkDrive::OwnThreads, heartbeat);
        dispatcher = std::make_unique<CNorvaleDispatcher>(q);
        synchronizer = std::make_unique<CNorvaleSynchronizer>(settings, &connection, &timeout, q);
    }
    // Also right after an explicit TearDown, since resetting an empty unique_ptr does nothing.
    ~LinkStack() { TearDown(); }
    // Everything goes, in the host frame's order, without a word to the partner.
    void TearDown()
    {
        consulter.reset();
        impulse.reset();
        dispatcher.reset();
        synchronizer.reset();
    }

    // Members are destroyed in reverse order, so the queues, events and states declared here
    // outlive the objects below that point to them.
    playout::OwnedQueueSet queues;
    platform::Event connectionEvent, timeoutEvent, aliveEvent, consultEvent;
    LinkState connection, timeout, alive, consult;
    std::unique_ptr<CNorvaleConsulter> consulter;
    std::unique_ptr<CImpulseDealer> impulse;
    std::unique_ptr<CNorvaleDispatcher> dispatcher;
    std::unique_ptr<CNorvaleSynchronizer> synchronizer;
};

}  // namespace link_test
