/*
 * Answers two questions about a host: whether its address shares the first three numbers with a
 * local one, and whether a TCP port on it accepts a connection in time. Both work on dotted text
 * and look up no names. Failures give an empty list or false, not an error.
 */
#include "PlatformShares/HostReach.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::shares {

std::vector<std::string> LocalIPv4Addresses()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface may have no address at all, hence the null test before the family is read.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr)
            out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

bool SameSlash24(const std::vector<std::string>& localAddresses, const std::string& host)
{
    const auto hostDot = host.rfind('.');
    if (hostDot == std::string::npos)
        return false;
    for (const std::string& local : localAddresses) {
        const auto dot = local.rfind('.');
        if (dot != std::string::npos && local.compare(0, dot, host, 0, hostDot) == 0 && dot == hostDot)
            return true;
    }
    return false;
}

bool TcpAnswers(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        answered = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
            // A refused connection also wakes poll, so only SO_ERROR tells whether the connect
            // succeeded.
            int error = 0;
            socklen_t length = sizeof error;
            answered = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::close(fd);
    return answered;
}

}  // namespace platform::shares
