/*
 * Writes the machine's IPv4 and IPv6 interface addresses into the caller's record as one
 * comma-separated UTF-16 text. The text is gathered in a local string first, so the record changes
 * only on success; the result is 0, or 1 for a null record and 2 when the interfaces cannot be
 * read.
 */
#include "Ferrylink/NetCardInfo.h"

#include "Log.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <string>

int GetNetAddrInfo(tagNetCardInfo* info)
{
    if (info == nullptr)
        return 1;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        LOG4CPLUS_WARN_FMT(ferrylink::LinkLog(), "[ferrylink] cannot read the network interfaces: %s", std::strerror(errno));
        return 2;
    }
    std::u16string text;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr)
            continue;
        char buffer[INET6_ADDRSTRLEN] = {};
        const int family = it->ifa_addr->sa_family;
        const void* address = nullptr;
        if (family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
        else if (family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr;
        if (address == nullptr || inet_ntop(family, address, buffer, sizeof buffer) == nullptr)
            continue;
        std::u16string one = text.empty() ? u"" : u", ";
        for (const char* c = buffer; *c != '\0'; ++c)
            one.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
        // A nine-character address after the first needs 11 units with its separator; >= keeps one
        // unit free for the terminator.
        if (text.size() + one.size() >= tagNetCardInfo::kTextUnits)
            break;  // whole addresses only, and room for the terminator
        text += one;
    }
    freeifaddrs(list);
    // Clearing the whole array supplies the terminator, since the copy below brings none.
    std::memset(info->text, 0, sizeof info->text);
    std::memcpy(info->text, text.data(), text.size() * sizeof(char16_t));
    return 0;
}
