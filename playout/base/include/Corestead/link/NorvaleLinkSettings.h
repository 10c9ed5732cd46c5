#pragma once
// What the master/backup link takes from the playout configuration. The start-up code fills one
// from the host frame's configuration (PlayServer2Ip, SynchPort, the listen and local addresses)
// and hands it to the link objects; nothing here reads a file.
#include <chrono>
#include <string>

namespace playout {

// How a link object is paced. OwnThreads: the object starts its threads and runs its periodic work
// itself. Manual: it starts no thread; the caller (a test, with a driven clock) calls the object's
// step operations.
enum class LinkDrive { Invalid = 0, OwnThreads, Manual };

// Periods and delays of the link. The defaults are those of the product; peers rely on the ping
// period and the time-out, so change them only in tests.
struct NorvaleLinkTiming {
    std::chrono::milliseconds connectDeadline{2000};         // a connect that takes longer is cancelled
    std::chrono::milliseconds retryAfterConnectError{1000};  // next connect after a failed one
    std::chrono::milliseconds retryAfterClose{100};          // next connect after a closed connection
    std::chrono::milliseconds reacceptDelay{500};            // next accept after an accept error
    std::chrono::milliseconds pingPeriod{200};               // heartbeat ping
    std::chrono::milliseconds heartbeatTimeout{2000};        // silence longer than this is a dead link
    std::chrono::milliseconds receivePeriod{40};             // heartbeat receiver
    std::chrono::milliseconds consultPeriod{100};            // role negotiation pass
    // The dispatcher and the router move messages as soon as they are queued; these are only their
    // pauses before a step that failed is tried again.
    std::chrono::milliseconds dispatchPeriod{10};            // dispatcher
    std::chrono::milliseconds routePeriod{10};               // router
    std::chrono::milliseconds monitorWait{2000};             // connection monitor's longest wait
    std::chrono::milliseconds playTimePeriod{200};           // play clock: master's sends, backup's ticks
};

struct NorvaleLinkSettings {
    // The partner playout machine (PlayServer2Ip): the only peer the link connects to and the only
    // one it accepts. An IPv4 or IPv6 literal; anything else leaves the link idle.
    std::string peerAddress;
    // SynchPort as decimal text: both machines listen on it and connect to it.
    std::string port;
    // Address the listening socket binds to; empty binds every local address.
    std::string listenAddress;
    // This machine's own address: reported by GetIP, never taken as the peer, and the source address
    // of the outgoing connection (so that the partner recognises it). Empty: the first address of a
    // host-name lookup, and the system picks the source address.
    std::string localAddress;
    NorvaleLinkTiming timing;
};

// The link exists only on a playout machine with master/backup synchronisation.
constexpr bool IsLinkRunMode(int runMode) noexcept
{
    return runMode == 1 || runMode == 3;
}

}  // namespace playout
