/*
 * Lets a test act on both ends of a play-control connection and look at what happened. Messages
 * and log lines reach ControlFrame, and network events reach ControlClient, through calls that may
 * come from other threads; both store them in lists and flags under a mutex and then signal a
 * condition variable. The Wait methods block on that variable, and the getters hand out copies, so
 * a test can look at results without holding a lock. RawPeer works without callbacks: it reads its
 * socket only while one of its own methods is waiting.
 */
#pragma once
// Helpers of the play-control tests: a host frame whose playlist is a recorder, a monitoring client
// on the network library, a raw peer of any local address, and a free loopback port. Everything runs
// on 127.0.0.x; waits have generous bounds and end as soon as their condition holds.
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/control/PlayControlRecords.h"
#include "Wirelode/CWirelode.h"
#include "Wirelode/PacketFormat.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace playcontrol_test {

using namespace std::chrono_literals;


inline constexpr auto kWait = std::chrono::seconds(20);  // generous: sanitizers and a busy machine

// Checks the condition before the clock, so one that already holds succeeds even with a zero
// timeout. The condition runs on the calling thread with no lock held and must do its own locking
// for shared data.
template <typename Condition>
inline bool Eventually(Condition condition, std::chrono::milliseconds timeout = kWait)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The cast to unsigned keeps the bit pattern, so negative values work too: 258 becomes 02 01 00 00
// and -1 becomes four FF bytes.
inline std::vector<char> Le32(std::int32_t value)
{
    std::vector<char> bytes(4);
    playout::PutLittleEndian32(bytes.data(), static_cast<std::uint32_t>(value));
    return bytes;
}

// Joins the values in order with no count or padding: {1, 2} gives 8 bytes, an empty list none.
inline std::vector<char> Le32s(std::initializer_list<std::int32_t> values)
{
    std::vector<char> bytes;
    for (std::int32_t v : values) {
        const auto one = Le32(v);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// ---- The frame --------------------------------------------------------------------------------

struct SentMessage {
    QString target;
    short id;
    // May hold an address that is good only during the call, so a recorded copy must not be
    // dereferenced later; pointedValue keeps what it pointed at.
    long wParam;
    long lParam;
    std::optional<std::int32_t> pointedValue;  // 7046: the int32 wParam points at, read during the call
};

// The host frame with the playlist replaced by a recorder. Like the playout engine, it answers 7043
// with the waiting program.
class ControlFrame : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;

    // The message is recorded last, after the hook and the answer. A test woken by WaitSent
    // therefore finds both already done, while a hook that calls CountSent does not yet see the
    // message it was given.
    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        SentMessage m{target, id, wParam, lParam, std::nullopt};
        // The address travels in a long, which needs a platform where long is as wide as a
        // pointer. Zero means there is nothing to read.
        if (id == PLAYCONTROL_LOOP_PLAY && wParam != 0)
            m.pointedValue = *reinterpret_cast<const std::int32_t*>(wParam);
        // Called without m_lock, so the hook may use Sent, Logs and the counters; the mutex is not
        // recursive.
        if (onSend)
            onSend(m);
        // Also outside m_lock: a log line written during this call would go through Record, which
        // takes the same mutex.
        if (id == PLAYCONTROL_GET_WAITING && answerWaiting)
            UpdateWaitProgramInfo(ProgramInfo{42, QStringLiteral("Evening news"), 0, 0, 0});
        {
            std::lock_guard lock(m_lock);
            m_sent.push_back(m);
        }
        m_changed.notify_all();
        return 1;
    }
    // The level is dropped: all three kinds of log line end up in one list, in order of arrival.
    int LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text) override { return Record(tag, text); }
    int LogWriteWarningW(std::uint32_t, const QString& tag, const QString& text) override { return Record(tag, text); }
    int LogWriteErrorW(std::uint32_t, const QString& tag, const QString& text) override { return Record(tag, text); }

    std::vector<SentMessage> Sent()
    {
        std::lock_guard lock(m_lock);
        return m_sent;
    }
    int CountSent(short id)
    {
        std::lock_guard lock(m_lock);
        int n = 0;
        for (const SentMessage& m : m_sent)
            n += m.id == id ? 1 : 0;
        return n;
    }
    // Counts from the frame's creation, not from this call, so a message that came earlier is not
    // missed. To wait for a second one of the same id, pass count 2; with 1 the call returns at
    // once.
    bool WaitSent(short id, int count = 1)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kWait, [&] {
            int n = 0;
            for (const SentMessage& m : m_sent)
                n += m.id == id ? 1 : 0;
            return n >= count;
        });
    }
    QStringList Logs()
    {
        std::lock_guard lock(m_lock);
        return m_logs;
    }
    // Searches the stored form, tag, tab and text, so the part may come from the tag as well.
    // Lines logged before the call count too.
    bool WaitLog(const QString& part)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kWait, [&] {
            return std::any_of(m_logs.begin(), m_logs.end(), [&](const QString& l) { return l.contains(part); });
        });
    }
    // Compares whole lines, so the argument needs the tag and the tab in front of the text;
    // CountLogs accepts any part of a line.
    int CountLines(const QString& line)
    {
        std::lock_guard lock(m_lock);
        return static_cast<int>(m_logs.count(line));
    }
    int CountLogs(const QString& part)
    {
        std::lock_guard lock(m_lock);
        return static_cast<int>(std::count_if(m_logs.begin(), m_logs.end(), [&](const QString& l) { return l.contains(part); }));
    }

    // Atomic so that a test can switch it while another thread is inside SendMsg.
    std::atomic<bool> answerWaiting{true};
    std::function<void(const SentMessage&)> onSend;  // set before clients connect

private:
    int Record(const QString& tag, const QString& text)
    {
        {
            std::lock_guard lock(m_lock);
            m_logs.append(tag + u'\t' + text);
        }
        m_changed.notify_all();
        return 0;
    }

    // Guards m_sent and m_logs. Both share m_changed, so each waiter checks its own condition
    // again after a wake-up.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SentMessage> m_sent;
    QStringList m_logs;
};

// ---- Clients ----------------------------------------------------------------------------------

// A monitoring client on the network library, as outside programs are.
class ControlClient {
public:
    struct Message {
        int type;
        std::vector<char> data;
    };

    // The callbacks are set before Connect so that no early event is lost. A test learns the
    // outcome from WaitConnected.
    explicit ControlClient(int port)
    {
        m_net.SetCallBackFunction(&ControlClient::OnRecv, &ControlClient::OnEvent, this);
        m_net.SetImpulseInterval(60);
        m_net.SetServerIPAndPort(port, QStringLiteral("127.0.0.1"));
        int error = 0;
        m_net.Connect(error);
    }

    // The flag is never cleared: true means a connection was made at some point, even if it has
    // ended since.
    bool WaitConnected()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kWait, [this] { return m_connected; });
    }
    bool WaitDisconnected()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kWait, [this] { return m_disconnected; });
    }
    // The count is the total received since construction, since messages are never removed.
    bool WaitMessages(std::size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kWait, [&] { return m_messages.size() >= count; });
    }
    std::vector<Message> Messages()
    {
        std::lock_guard lock(m_lock);
        return m_messages;
    }
    // Takes no lock itself, because Messages() does; locking here as well would deadlock on the
    // plain mutex.
    std::vector<int> Types()
    {
        std::vector<int> types;
        for (const Message& m : Messages())
            types.push_back(m.type);
        return types;
    }
    int Send(int type, const std::vector<char>& data)
    {
        // An empty payload is sent as a null pointer with length 0. The const_cast only fits the
        // parameter type of SendData.
        return m_net.SendData(type, data.empty() ? nullptr : const_cast<char*>(data.data()), static_cast<int>(data.size()), nullptr);
    }

private:
    // Static because the library is given a plain function pointer; user is the this pointer
    // passed in the constructor. The bytes are copied so that they outlive the callback.
    static void OnRecv(int type, char* data, int length, void* const, void* user)
    {
        auto* self = static_cast<ControlClient*>(user);
        {
            std::lock_guard lock(self->m_lock);
            self->m_messages.push_back({type, std::vector<char>(data, data + length)});
        }
        self->m_changed.notify_all();
    }
    static void OnEvent(int type, void* const, void* user)
    {
        auto* self = static_cast<ControlClient*>(user);
        {
            std::lock_guard lock(self->m_lock);
            if (type == NETEXC_CONNECTED)
                self->m_connected = true;
            // A heartbeat timeout counts as a lost connection, so WaitDisconnected covers both
            // endings.
            if (type == NETEXC_DISCONNECTED || type == NETEXC_IMPULSE_TIMEOUT)
                self->m_disconnected = true;
        }
        self->m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
    bool m_connected = false;
    bool m_disconnected = false;
    CWirelode m_net;  // last: stopped before what its callbacks use goes
};

// A raw TCP peer bound to a chosen local address (127.0.0.2 and the like are local addresses too),
// writing packets of the network library's format by hand.
class RawPeer {
public:
    static std::unique_ptr<RawPeer> ConnectFrom(const char* local, int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        // The port stays 0, which lets the system choose the source port; only the source address
        // is fixed.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, local, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return nullptr;
        }
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<RawPeer>(new RawPeer(fd));
    }
    ~RawPeer() { ::close(m_fd); }

    bool SendMessage(int type, const std::vector<char>& payload)
    {
        const std::vector<char> packet = wirelode::BuildPacket(wirelode::PACKET_KIND_WHOLE, wirelode::PACKET_LAST_PART, type, payload);
        // MSG_NOSIGNAL turns a write to a closed connection into a false result; without it
        // SIGPIPE could end the test process. True means the system took the bytes, not that the
        // server has read them.
        return ::send(m_fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
    }
    // One part (index 0, 1, ...) of a split message; false once the server has closed.
    bool SendPart(int index, int type, const std::vector<char>& payload)
    {
        // The index goes where SendMessage puts PACKET_LAST_PART.
        const std::vector<char> packet = wirelode::BuildPacket(wirelode::PACKET_KIND_PART, index, type, payload);
        return ::send(m_fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
    }
    // The type of the next message that is no heartbeat; nothing when the connection ends or the
    // time runs out first.
    std::optional<int> NextMessageType()
    {
        // One deadline for the whole call, so a steady run of heartbeats cannot prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        // A single read may bring several messages. The extra types stay queued, and the next call
        // returns them without touching the socket.
        while (m_types.empty()) {
            if (!ReadSome(deadline))
                return std::nullopt;
        }
        const int type = m_types.front();
        m_types.erase(m_types.begin());
        return type;
    }
    // True when the server closed the connection.
    bool WaitClosed()
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (ReadSome(deadline)) {
        }
        // ReadSome also returns false on a timeout; m_closed tells the two apart. Types read on
        // the way stay queued for NextMessageType.
        return m_closed;
    }

private:
    explicit RawPeer(int fd) : m_fd(fd) {}
    bool ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        // Rounds down to whole milliseconds, so less than one left counts as time over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        // Zero is an orderly close; a negative result, such as a reset connection, is treated as
        // closed too.
        if (got <= 0) {
            m_closed = true;
            return false;
        }
        // Heartbeats and bodies that do not parse are passed over, so m_types holds real messages
        // only.
        m_parser.Feed(std::span<const char>(buffer, static_cast<std::size_t>(got)), [this](std::span<const char> body) {
            if (const auto parsed = wirelode::ParseBody(body); parsed && !wirelode::IsImpulseType(parsed->type))
                m_types.push_back(parsed->type);
            return true;
        });
        return true;
    }

    int m_fd;
    // A member, not a local, because TCP may split a packet across two reads.
    wirelode::PacketStreamParser m_parser;
    std::vector<int> m_types;
    bool m_closed = false;
};

// A port on 127.0.0.1 that was free a moment ago.
inline int FreeLoopbackPort()
{
    // Binding to port 0 makes the system pick a free port. The acceptor closes on return, which
    // leaves the port for the caller to bind soon after.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

}  // namespace playcontrol_test
