/*
 * Keeps the link to the partner, which is made of two connections: one opened by the own client
 * and one held by the server's dealer. A monitor thread calls the link up only while both are
 * connected, publishes each change and empties the data queues. A router worker takes messages
 * from the outgoing queue and sends each over the connection that RouteMessage picks from its type
 * and the current data route. An optional watcher thread cancels both connections when the
 * time-out record reads 1.
 */
#include "Corestead/link/CNorvaleSynchronizer.h"

#include "Corestead/link/CTcpClient.h"
#include "Corestead/link/CTcpServer.h"
#include "Corestead/queue/LinkState.h"
#include "LinkLog.h"
#include "PeriodicWorker.h"
#include "PlatformOs/Event.h"

#include <atomic>
#include <thread>

struct CNorvaleSynchronizer::Impl {
    Impl(const playout::NorvaleLinkSettings& s, LinkState* connection, LinkState* timeout,
         playout::NorvaleQueueSet q)
        : settings(s), queues(q), connectionState(connection), timeoutState(timeout)
    {
    }

    // Wakes on connectionEvent or after monitorWait and compares the present state of both
    // connections with linkUp, so a change is found by the next timed check even without a signal.
    // Client up with dealer down is not a link: nothing is published until both are up.
    void MonitorConnections()
    {
        while (monitorRun) {
            const bool signalled = connectionEvent.Wait(settings.timing.monitorWait);
            // The destructor clears monitorRun before it sets the event, so this wake-up must end
            // the loop rather than be taken for a connection change.
            if (!monitorRun)
                break;
            const bool clientUp = client->IsConnected();
            const bool dealerUp = server->GetDealer().IsConnected();
            if (signalled)
                LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - TcpClient Connected : " << clientUp
                                                                                          << ", ClientDealer Connected : "
                                                                                          << dealerUp);
            if (clientUp && dealerUp && !linkUp) {
                linkUp = true;
                if (connectionState != nullptr)
                    connectionState->Publish(1);
                LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - !!!!!-----Synchronizer - Connected-----!!!!!");
                LOG4CPLUS_INFO(playout::link::Log(), "link to partner " << settings.peerAddress.c_str() << " is up");
                // Data queued while the link was down belongs to no current connection and must
                // not be mixed with what follows.
                ClearDataQueues();
            } else if (linkUp && !(clientUp && dealerUp)) {
                linkUp = false;
                if (connectionState != nullptr)
                    connectionState->Publish(0);
                LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - !!!!!-----Synchronizer - Disconnected-----!!!!!");
                LOG4CPLUS_WARN(playout::link::Log(), "link to partner " << settings.peerAddress.c_str() << " is lost");
                ClearDataQueues();
                // The old data route ends with the link; RouteMessage starts from None on the next
                // one.
                route = playout::DataRoute::None;
            }
        }
    }

    void WatchTimeout()
    {
        while (timeoutRun) {
            timeoutState->event->Wait();
            if (!timeoutRun)
                break;
            const int timedOut = timeoutState->Read();
            LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - CNorvaleSynchronizer - bTimeout : " << timedOut);
            if (timedOut == 1) {
                LOG4CPLUS_WARN(playout::link::Log(), "partner " << settings.peerAddress.c_str()
                                                                << " silent too long; both connections are made again");
                // Both sides are cancelled, since the link counts as up only with both connected
                // and one half alone would be of no use.
                server->GetDealer().Cancel();
                client->Cancel();
            }
        }
    }

    // RouteMessage may change the route passed to it, so a copy is handed over and stored back
    // only if it differs. A message is popped before it is sent and the result of Send is not
    // used, so one that fails or has no route is not queued again.
    void RouteOnce()
    {
        CNorvaleMsg msg;
        while (queues.outgoing->pop_front(msg)) {
            playout::DataRoute current = route.load();
            const playout::DataRoute before = current;
            const playout::RouteTarget target = playout::RouteMessage(msg.m_nType, current);
            if (current != before)
                route = current;
            switch (target) {
            case playout::RouteTarget::OwnClient:
                client->Send(msg.m_nType, msg.m_data.data(), msg.m_nLength);
                break;
            case playout::RouteTarget::ServerDealer:
                server->GetDealer().Send(msg.m_nType, msg.m_data.data(), msg.m_nLength);
                break;
            case playout::RouteTarget::Drop:
            case playout::RouteTarget::Invalid:
                LOG4CPLUS_TRACE(playout::link::Debug(), "link message of type " << msg.m_nType
                                                                               << " dropped: no data route yet");
                break;
            }
        }
    }

    void ClearDataQueues()
    {
        if (queues.dataIn != nullptr)
            queues.dataIn->clear();
        if (queues.dataOut != nullptr)
            queues.dataOut->clear();
    }

    const playout::NorvaleLinkSettings settings;
    const playout::NorvaleQueueSet queues;
    LinkState* const connectionState;
    LinkState* const timeoutState;
    platform::Event connectionEvent{platform::ResetMode::Auto, false};  // outlives client and server
    std::unique_ptr<CTcpServer> server;
    std::unique_ptr<CTcpClient> client;
    std::atomic<playout::DataRoute> route{playout::DataRoute::None};
    std::atomic<bool> linkUp{false};  // written by the monitor only
    std::atomic<bool> monitorRun{true};
    std::atomic<bool> timeoutRun{true};
    playout::link::QueueWorker router;  // wakes when the outgoing queue holds messages
    std::jthread monitor;
    std::jthread timeoutWatcher;
};

CNorvaleSynchronizer::CNorvaleSynchronizer(const playout::NorvaleLinkSettings& settings, LinkState* connectionState,
                                           LinkState* timeoutState, playout::NorvaleQueueSet queues)
    : m_impl(std::make_unique<Impl>(settings, connectionState, timeoutState, queues))
{
    Impl* impl = m_impl.get();
    impl->server = std::make_unique<CTcpServer>(settings, &impl->connectionEvent, queues);
    impl->client = std::make_unique<CTcpClient>(settings, &impl->connectionEvent, queues);
    // The monitor dereferences client and server without a check, so both must exist before it
    // starts.
    impl->monitor = std::jthread([impl] { impl->MonitorConnections(); });
    // WatchTimeout waits on the record's event without a null check, so the thread starts only
    // when both exist.
    if (timeoutState != nullptr && timeoutState->event != nullptr)
        impl->timeoutWatcher = std::jthread([impl] { impl->WatchTimeout(); });
    else
        LOG4CPLUS_ERROR(playout::link::Log(), "no time-out record: a silent partner will not reset the link");
    if (queues.outgoing != nullptr)
        impl->router.Start("router", *queues.outgoing, [impl] { impl->RouteOnce(); }, settings.timing.routePeriod);
}

CNorvaleSynchronizer::~CNorvaleSynchronizer()
{
    Impl* impl = m_impl.get();
    // The router stops first, then the two threads, and only then do client and server go, because
    // all three use them.
    impl->router.Stop();
    impl->monitorRun = false;
    impl->connectionEvent.Set();
    if (impl->monitor.joinable())
        impl->monitor.join();
    impl->timeoutRun = false;
    if (impl->timeoutWatcher.joinable()) {
        // The flag is already false, so the watcher wakes, sees it and ends without reading the
        // record.
        impl->timeoutState->event->Set();
        impl->timeoutWatcher.join();
    }
    impl->client.reset();
    impl->server.reset();
}

std::string CNorvaleSynchronizer::GetIP() const
{
    return m_impl->client->GetLocalAddress();
}

std::string CNorvaleSynchronizer::GetPort() const
{
    return m_impl->settings.port;
}

CTcpClient& CNorvaleSynchronizer::GetClient()
{
    return *m_impl->client;
}

CTcpServer& CNorvaleSynchronizer::GetServer()
{
    return *m_impl->server;
}

playout::DataRoute CNorvaleSynchronizer::GetDataRoute() const
{
    return m_impl->route.load();
}

bool CNorvaleSynchronizer::IsLinkUp() const
{
    return m_impl->linkUp.load();
}
