#pragma once
// The listening side of the master/backup link, and the connection end that serves the connection
// the partner opened (CClientDealer).
//
// Only the configured partner machine (PlayServer2Ip) is served: a connection from any other
// address is closed at once and logged, so nobody else can edit the list, swap the roles or shut a
// machine down. The server keeps accepting for its whole life: after an accept error it accepts
// again after a short delay, and a new connection from the partner replaces a connection the
// partner has evidently given up.
//
// Owns one I/O thread (its handlers and the dealer's run there). Public operations: any thread.
#include "Corestead/link/CNorvaleSender.h"
#include "Corestead/link/NorvaleLinkSettings.h"
#include "Corestead/queue/NorvaleQueueSet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Event;
}
namespace playout::link {
class LinkConnection;
}
class CTcpServer;

class CClientDealer final : public CNorvaleSender {
public:
    ~CClientDealer() override;
    CClientDealer(const CClientDealer&) = delete;
    CClientDealer& operator=(const CClientDealer&) = delete;

    bool Write(const void* frame, int length) override;
    void Cancel() override;
    bool IsConnected();
    // The partner's address while connected, else empty.
    std::string GetRemoteAddress();

private:
    friend class CTcpServer;
    explicit CClientDealer(playout::link::LinkConnection& connection);
    playout::link::LinkConnection& m_connection;
};

class CTcpServer {
public:
    // Listens on settings.listenAddress (every local address when empty) and settings.port, and
    // serves settings.peerAddress only. `connectionEvent` (may be null; must outlive the server) is
    // signalled on every connect and close of the dealer. Frames read go to `queues.received`.
    // When the address cannot be bound (in use, not local) the server logs it and tries again
    // every two seconds.
    CTcpServer(const playout::NorvaleLinkSettings& settings, platform::Event* connectionEvent,
               playout::NorvaleQueueSet queues = playout::ProcessQueueSet());
    // Closes everything and joins the I/O thread. Signals nothing.
    ~CTcpServer();
    CTcpServer(const CTcpServer&) = delete;
    CTcpServer& operator=(const CTcpServer&) = delete;

    CClientDealer& GetDealer() noexcept { return *m_dealer; }
    bool IsListening() const;
    // Connections refused because they did not come from the partner.
    std::uint64_t GetRefusedCount() const;
    // Accepts that ended with an error.
    std::uint64_t GetAcceptErrorCount() const;

    // Makes the pending accept end with an error, as a failing system call would, so that tests can
    // check that the server goes on accepting.
    void InjectAcceptErrorForTest();

private:
    friend class CClientDealer;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<CClientDealer> m_dealer;
};
