#pragma once
// The listening side of a server: an acceptor on an io_context run by two I/O threads. The peers
// it accepts live on the same io_context (each on a strand of its own), so stopping the threads
// stops every peer's traffic at once.
//
// SetIPAndPort, Start, Stop and Release: owner's thread only, never an I/O thread. The accept
// function runs on an I/O thread.
#include "stream/CBoostStream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wirelode {

class CBoostAccept {
public:
    // Gets each accepted socket; it runs on a strand of its own.
    using AcceptFn = std::function<void(tcp::socket&& socket)>;

    CBoostAccept() = default;
    ~CBoostAccept();
    CBoostAccept(const CBoostAccept&) = delete;
    CBoostAccept& operator=(const CBoostAccept&) = delete;

    // An empty address listens on every local IPv4 address; otherwise a numeric IPv4 or IPv6 address.
    void SetIPAndPort(int port, std::string address);
    // Listens and starts accepting. False (logged) when the address cannot be used or bind or
    // listen fail; nothing is left running then and Start may be called again.
    bool Start(AcceptFn onAccept);
    // Stops accepting and stops the I/O threads. The io_context stays for the peers' objects
    // until Release.
    void Stop();
    // Destroys the io_context. Every object created on it must be gone first.
    void Release();
    bool IsRunning() const;
    int LocalPort() const;

private:
    void DoAccept();
    void OnAccept(const boost::system::error_code& ec);

    AcceptFn m_onAccept;
    std::string m_address;
    int m_port = 0;
    int m_localPort = 0;
    std::unique_ptr<boost::asio::io_context> m_io;
    std::unique_ptr<tcp::acceptor> m_acceptor;        // I/O threads only while they run
    std::unique_ptr<boost::asio::steady_timer> m_retry;
    std::unique_ptr<tcp::socket> m_pending;           // the socket of the accept in progress
    std::vector<std::jthread> m_threads;              // last: stopped first
};

}  // namespace wirelode
