/*
 * Gives the tests a peer made of plain blocking sockets, packets put together by hand, and a
 * recorder for callbacks. Connecting and accepting both yield a RawSocket that owns its
 * descriptor; its reads wait in poll against a deadline, while a write blocks until the kernel has
 * taken the bytes. The recorder's callbacks find their object through the user pointer, run the
 * test's hook, append under m_lock and then signal m_changed, on which the waiting methods sleep.
 * Its query methods return copies made under the same lock.
 */
#include "RawPeer.h"

#include "Wirelode/PacketFormat.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace wirelode_test {

namespace {

// Port 0 leaves the choice of a free port to the kernel; BoundPort then tells which one it was.
sockaddr_in Loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// If getsockname fails, the address stays zeroed and the result is 0.
int BoundPort(int fd)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever"; a deadline already passed
// must become a mere look at the socket.
int Remaining(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

}  // namespace

RawSocket::~RawSocket()
{
    Close();
}

// Returns null when the connection is not made, which a test may well expect, and throws when not
// even a socket could be had.
std::unique_ptr<RawSocket> RawSocket::Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    const sockaddr_in addr = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<RawSocket>(fd);
}

// Binds the local end before connecting, so the other side sees the connection come from that
// address. Port 0 for the local end lets the kernel pick one.
std::unique_ptr<RawSocket> RawSocket::ConnectFrom(const std::string& local, const std::string& remote, int port)
{
    // Fills out from a numeric address, trying IPv4 first and then IPv6, and returns the size of
    // the address structure, or 0 if the text is neither. Host names are not looked up.
    auto numeric = [](const std::string& text, int portNumber, sockaddr_storage& out) -> socklen_t {
        out = {};
        auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
        if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(static_cast<std::uint16_t>(portNumber));
            return sizeof(sockaddr_in);
        }
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
        if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(static_cast<std::uint16_t>(portNumber));
            return sizeof(sockaddr_in6);
        }
        return 0;
    };
    sockaddr_storage from{}, to{};
    const socklen_t fromLength = numeric(local, 0, from);
    const socklen_t toLength = numeric(remote, port, to);
    if (fromLength == 0 || toLength == 0 || from.ss_family != to.ss_family)
        throw std::invalid_argument("ConnectFrom needs two numeric addresses of one family");
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // If bind fails, connect is not tried; either failure closes the descriptor and gives null.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), fromLength) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), toLength) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<RawSocket>(fd);
}

// send may take fewer bytes than offered, so the loop goes on from done. It blocks while the peer
// does not read and the buffers are full; there is no timeout.
bool RawSocket::Write(std::span<const char> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error and a false result;
        // otherwise SIGPIPE would end the whole test process.
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Returns at most n bytes, and fewer on timeout, close or error, so the caller has to look at the
// size. The timeout covers the whole call, not a single recv.
std::vector<char> RawSocket::Read(std::size_t n, std::chrono::milliseconds timeout)
{
    std::vector<char> out;
    out.reserve(n);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    while (out.size() < n) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, Remaining(deadline)) <= 0)
            break;
        // Asks for no more than is still missing, so bytes after the first n stay in the socket
        // for the next Read.
        const ssize_t got = ::recv(m_fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got <= 0)
            break;
        out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

// Reads and throws away what still arrives, since the end of the stream is seen only after the
// data before it. Those bytes are lost to a later Read. A reset counts as closed just as an
// orderly end does.
bool RawSocket::WaitClosed(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, Remaining(deadline));
        if (ready <= 0)
            return false;
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

void RawSocket::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marks the descriptor as gone, so that the destructor after an explicit Close does not
        // close a number the process may have reused.
        m_fd = -1;
    }
}

void RawSocket::Abort()
{
    if (m_fd >= 0) {
        // Lingering switched on with a time of 0 makes close drop unsent data and send a reset
        // instead of the normal end of stream.
        const linger reset{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Close();
}

int RawSocket::LocalPort() const
{
    return BoundPort(m_fd);
}

// Listens on a loopback port chosen by the kernel, so tests running side by side do not collide. A
// receiveBufferBytes of 0 keeps the system's default.
RawListener::RawListener(int backlog, int receiveBufferBytes)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(0);
    // Set before listening: accepted sockets inherit it, and the window they offer follows it.
    if (m_fd >= 0 && receiveBufferBytes > 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, backlog) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    // Known only after bind, as the address asked for port 0.
    m_port = BoundPort(m_fd);
}

RawListener::~RawListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Returns null both when no connection comes in time and when accept fails. SOCK_CLOEXEC is given
// again because an accepted descriptor does not inherit it.
std::unique_ptr<RawSocket> RawListener::Accept(std::chrono::milliseconds timeout)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, int(timeout.count())) <= 0)
        return nullptr;
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<RawSocket>(fd);
}

// Lets the kernel pick a port, reads its number and closes the socket. Nothing listens there at
// that moment, and the number is not reserved after the return.
int UnusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int port = BoundPort(fd);
    ::close(fd);
    return port;
}

// Writes the format without calling the library's builder, so that a mistake there cannot hide in
// the expected bytes. For either length argument -1 means "compute it"; other values, negative
// ones included, are written as given to make malformed packets.
std::vector<char> HandPacket(int kind, int partIndex, int type, const std::string& payload, std::int32_t lengthField,
                             std::int32_t payloadLengthField)
{
    std::vector<char> out;
    // Lowest byte first, whatever the byte order of the machine.
    auto put = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto n = static_cast<std::int32_t>(payload.size());
    put(0x86868686u);
    // The condition is true for anything but -1. Seven payload bytes then give 7 + 20 = 27.
    put(static_cast<std::uint32_t>(lengthField >= 0 || lengthField < -1 ? lengthField : n + 20));
    put(static_cast<std::uint32_t>(kind));
    put(static_cast<std::uint32_t>(partIndex));
    put(static_cast<std::uint32_t>(type));
    put(static_cast<std::uint32_t>(payloadLengthField != -1 ? payloadLengthField : n));
    out.insert(out.end(), payload.begin(), payload.end());
    put(0);
    put(0xEFEFEFEFu);
    return out;
}

// Same size and seed give the same bytes, so a test can rebuild what it sent. The value depends on
// seed and position alone, so a shorter pattern is the start of a longer one with the same seed.
std::vector<char> Pattern(std::size_t size, int seed)
{
    std::vector<char> out(size);
    std::uint32_t x = 2166136261u ^ static_cast<std::uint32_t>(seed);
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 16777619u + static_cast<std::uint32_t>(i);
        // Takes the top byte, as the low bits of such a multiplication repeat after short periods.
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

void Recorder::OnRecv(int type, char* data, int length, void* const linker, void* user)
{
    auto* self = static_cast<Recorder*>(user);
    // The bytes are copied, so the record does not depend on the buffer after the callback. A null
    // pointer is noted separately, which keeps it apart from an empty message with a valid
    // pointer.
    Message message{type, data ? std::vector<char>(data, data + length) : std::vector<char>(), data == nullptr, linker};
    // The hook runs first: a test that waits for the record may then rely on what the hook did.
    if (self->onMessage)
        self->onMessage(message);
    {
        std::lock_guard lock(self->m_lock);
        self->m_messages.push_back(message);
    }
    self->m_changed.notify_all();
}

void Recorder::OnEvent(int type, void* const handle, void* user)
{
    auto* self = static_cast<Recorder*>(user);
    const Event event{type, handle};
    // Called before m_lock is taken, so the hook may itself query the recorder; the event it is
    // told of is not in the list yet.
    if (self->onEvent)
        self->onEvent(event);
    {
        std::lock_guard lock(self->m_lock);
        self->m_events.push_back(event);
    }
    self->m_changed.notify_all();
}

// count is the total since the recorder began, not the number still to come, so it returns at once
// if that many are already there.
bool Recorder::WaitMessages(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return m_messages.size() >= count; });
}

// nth counts from 1 among the events of this type, earlier ones included: 2 waits for the second.
// handle is written only on success.
bool Recorder::WaitEvent(int type, std::chrono::milliseconds timeout, void** handle, std::size_t nth)
{
    std::unique_lock lock(m_lock);
    void* found = nullptr;
    const bool ok = m_changed.wait_for(lock, timeout, [&] {
        // Starts at 0 on each check because the whole list is scanned again after a wake-up.
        std::size_t seen = 0;
        for (const Event& e : m_events)
            if (e.type == type && ++seen == nth) {
                found = e.handle;
                return true;
            }
        return false;
    });
    if (ok && handle)
        *handle = found;
    return ok;
}

// The condition is looked at first, then on wake-ups and when the time runs out. Something that
// changes without a recorded message or event is better awaited with Eventually, which polls.
bool Recorder::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] {
        // The condition runs without the lock so that it can call Messages or CountEvents, which
        // take it themselves. wait_for needs it held again when the predicate returns.
        lock.unlock();
        const bool ok = condition();
        lock.lock();
        return ok;
    });
}

std::vector<Recorder::Message> Recorder::Messages() const
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

std::vector<Recorder::Event> Recorder::Events() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

std::vector<int> Recorder::EventTypes() const
{
    std::lock_guard lock(m_lock);
    std::vector<int> types;
    for (const Event& e : m_events)
        types.push_back(e.type);
    return types;
}

std::size_t Recorder::CountEvents(int type) const
{
    std::lock_guard lock(m_lock);
    std::size_t n = 0;
    for (const Event& e : m_events)
        n += e.type == type;
    return n;
}

// In order of arrival, with repeated handles kept.
std::vector<void*> Recorder::Handles(int type) const
{
    std::lock_guard lock(m_lock);
    std::vector<void*> handles;
    for (const Event& e : m_events)
        if (e.type == type)
            handles.push_back(e.handle);
    return handles;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0, and it gets a last look after the final sleep.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace wirelode_test
