#pragma once
// Keeps the two connections of the master/backup link: it listens for the partner (CTcpServer) and
// connects to it (CTcpClient), declares the link up only when both connections are up, cancels both
// after a heartbeat time-out so that they are made again, and routes every outgoing message to its
// connection (NorvaleRouting.h).
//
// Threads: the router (10 ms), the connection monitor (wakes on every connect and close, at least
// every 2 s) and the time-out watcher (wakes on the time-out state's event). Public operations: any
// thread. The LinkState records must outlive the synchroniser.
#include "Corestead/link/NorvaleLinkSettings.h"
#include "Corestead/queue/NorvaleQueueSet.h"
#include "Corestead/link/NorvaleRouting.h"

#include <memory>
#include <string>

struct LinkState;
class CTcpClient;
class CTcpServer;

class CNorvaleSynchronizer {
public:
    // `connectionState` gets 1 when both connections are up and 0 when one of them is lost;
    // `timeoutState` is watched for the impulse dealer's time-out. Starts the server, the client and
    // the three threads.
    CNorvaleSynchronizer(const playout::NorvaleLinkSettings& settings, LinkState* connectionState,
                         LinkState* timeoutState, playout::NorvaleQueueSet queues = playout::ProcessQueueSet());
    // Stops the router, the connection monitor and the time-out watcher, then closes the client and
    // the server. Says nothing to the partner.
    ~CNorvaleSynchronizer();
    CNorvaleSynchronizer(const CNorvaleSynchronizer&) = delete;
    CNorvaleSynchronizer& operator=(const CNorvaleSynchronizer&) = delete;

    // This machine's address and the link's port, as the host frame reports them.
    std::string GetIP() const;
    std::string GetPort() const;

    CTcpClient& GetClient();
    CTcpServer& GetServer();
    playout::DataRoute GetDataRoute() const;
    bool IsLinkUp() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
