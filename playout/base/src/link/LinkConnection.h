#pragma once
// The socket side shared by both connection ends: reading frames into the received queue and
// writing frames one after the other. Confined to its owner's I/O thread, except IsConnected,
// Write, Cancel and the counters, which any thread may call.
#include "Corestead/link/NorvaleFrameReader.h"
#include "Corestead/queue/NorvaleQueues.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class Event;
}

namespace playout::link {

class LinkConnection {
public:
    // `owner` names the end in log lines. `received` gets one message per good frame. `event` (may
    // be null) is signalled after every change of the connected flag.
    LinkConnection(boost::asio::io_context& io, std::string owner, CNorvaleQueue* received, platform::Event* event);
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

    // I/O thread: takes a connected socket, sets the connected flag, signals the event and starts
    // reading. `onReadError` runs on the I/O thread when reading fails (the owner then calls Close).
    void Open(boost::asio::ip::tcp::socket socket, std::function<void()> onReadError);
    // I/O thread: clears the flag, signals the event, closes the socket and drops unwritten frames.
    // Nothing when not open.
    void Close();
    bool IsOpen() const noexcept { return m_open; }  // I/O thread

    // Any thread.
    bool IsConnected();
    bool Write(const void* frame, int length);
    void Cancel();
    std::uint16_t LocalPort() const noexcept { return m_localPort.load(); }
    std::string RemoteAddress();

    // Most frames waiting for the socket before Write refuses more (about 1 MB).
    static constexpr int kMaxPendingFrames = 512;

private:
    void StartRead();
    void StartWrite();
    void SetConnected(bool connected);

    boost::asio::io_context& m_io;
    const std::string m_owner;
    CNorvaleQueue* const m_received;
    platform::Event* const m_event;

    // I/O thread only.
    boost::asio::ip::tcp::socket m_socket;
    bool m_open = false;
    std::uint64_t m_generation = 0;  // changes with every Open and Close; stale completions are ignored
    std::function<void()> m_onReadError;
    FrameReader m_reader;
    std::array<std::uint8_t, 4096> m_readBuffer{};
    std::deque<std::vector<std::uint8_t>> m_writeQueue;
    bool m_writing = false;

    std::atomic<int> m_pendingFrames{0};
    std::atomic<std::uint16_t> m_localPort{0};
    std::mutex m_lock;            // guards m_bConnected and m_remote
    bool m_bConnected = false;
    std::string m_remote;
};

}  // namespace playout::link
