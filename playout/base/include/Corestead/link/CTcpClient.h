#pragma once
// The connection this machine opens to its partner playout machine. It connects only to a valid
// literal partner address that is neither this machine's own address nor "127.0.0.1", and keeps
// connecting for its whole life: a connect that fails is retried after 1000 ms, a connect that
// takes longer than 2 s is cancelled and retried, and a closed connection is reopened after 100 ms.
//
// Owns one I/O thread (its handlers run there). Public operations: any thread.
#include "Corestead/link/CNorvaleSender.h"
#include "Corestead/link/NorvaleLinkSettings.h"
#include "Corestead/queue/NorvaleQueueSet.h"

#include <memory>
#include <string>

namespace platform {
class Event;
}

class CTcpClient final : public CNorvaleSender {
public:
    // `connectionEvent` (may be null; must outlive the client) is signalled on every connect and
    // close. Frames read go to `queues.received`.
    CTcpClient(const playout::NorvaleLinkSettings& settings, platform::Event* connectionEvent,
               playout::NorvaleQueueSet queues = playout::ProcessQueueSet());
    // Stops connecting, closes the socket and joins the I/O thread. Signals nothing.
    ~CTcpClient() override;
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;

    bool Write(const void* frame, int length) override;
    void Cancel() override;

    // The local port of the connection as decimal text ("0" when not connected).
    std::string GetLocalPort();
    bool IsConnected();
    // Starts a connect unless one runs or the connection is up; false when the client stays idle
    // (no valid partner).
    bool TryConnect();
    // false when the configured partner cannot be used and the client stays idle.
    bool WillConnect() const;
    // This machine's address as the link uses it (configured, or from a host-name lookup).
    std::string GetLocalAddress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
