#pragma once
// Is a copy host on this station's network? The copy only talks to hosts of a local /24 network
// (the playout servers stand in the station's own network; a typo must not send media elsewhere),
// and only when the host answers on its SMB port.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::shares {

// This machine's IPv4 addresses in dotted form (getifaddrs), loopback included.
std::vector<std::string> LocalIPv4Addresses();

// True when the host text, up to its last ".", equals that of one of the local addresses (exact
// text). A host given by name never matches.
bool SameSlash24(const std::vector<std::string>& localAddresses, const std::string& host);

// True when a TCP connection to host:port opens within the time (an IPv4 address only: no name
// lookup, which could hang far longer).
bool TcpAnswers(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace platform::shares
