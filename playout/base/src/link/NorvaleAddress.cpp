/*
 * Parses, normalises and compares the IP addresses used by the link, and finds out which addresses
 * belong to this machine. Text goes through one parser that tries IPv4 first and then IPv6, so the
 * canonical form and the comparison follow the same rules. Comparing parsed values lets different
 * spellings of an address match. The machine check accepts loopback addresses at once and compares
 * others with the interface addresses and the address of the host name. Text that cannot be parsed
 * gives an empty result or false, not an exception.
 */
#include "Corestead/link/NorvaleAddress.h"

#include <boost/asio/ip/address.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace playout {
namespace {

// "fe80::1%eth0" becomes "fe80::1". Interface names differ between machines, so the zone takes no
// part in comparisons.
std::string_view CutZone(std::string_view text)
{
    const auto percent = text.find('%');
    return percent == std::string_view::npos ? text : text.substr(0, percent);
}

// The four parts of a valid IPv4 literal, or nullopt.
std::optional<std::array<unsigned, 4>> IPv4Parts(std::string_view text)
{
    std::array<unsigned, 4> parts{};
    std::size_t part = 0;
    unsigned value = 0;
    // Runs one step past the last character, so that the end of the text closes the last part just
    // as a dot closes the others.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            // Stops a fifth part, as in "1.2.3.4.5", before it is written past the array.
            if (part >= 4)
                return std::nullopt;
            parts[part++] = value;
            value = 0;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        // Digits are read as decimal even after a leading zero, so "010" is 10. Testing after each
        // digit keeps value small: "256" fails when 25 * 10 + 6 passes 255, and a long run of
        // digits cannot overflow.
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > 255)
            return std::nullopt;
    }
    if (part != 4)
        return std::nullopt;
    return parts;
}

// The IPv4 address is built from the parts already read, so the rules of IPv4Parts are the ones
// that apply. For IPv6, the literal check only filters, and Asio has the final word.
std::optional<boost::asio::ip::address> Parse(std::string_view text)
{
    if (const auto parts = IPv4Parts(text)) {
        const boost::asio::ip::address_v4::bytes_type bytes = {
            static_cast<unsigned char>((*parts)[0]), static_cast<unsigned char>((*parts)[1]),
            static_cast<unsigned char>((*parts)[2]), static_cast<unsigned char>((*parts)[3])};
        return boost::asio::ip::address(boost::asio::ip::address_v4(bytes));
    }
    if (IsIPv6Literal(text)) {
        boost::system::error_code ec;
        const auto v6 = boost::asio::ip::make_address_v6(std::string(CutZone(text)), ec);
        if (ec)
            return std::nullopt;
        if (v6.is_v4_mapped())
            return boost::asio::ip::address(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6));
        return boost::asio::ip::address(v6);
    }
    return std::nullopt;
}

}  // namespace

bool IsIPv4Literal(std::string_view text)
{
    return IPv4Parts(text).has_value();
}

// Checks only the shape: hex groups of at most four digits, one to seven colons and at most one
// "::". "1:2" passes although it is no complete address, so true does not mean that Parse accepts
// the text.
bool IsIPv6Literal(std::string_view text)
{
    text = CutZone(text);
    std::size_t colons = 0;
    std::size_t groupLength = 0;
    for (const char c : text) {
        if (c == ':') {
            ++colons;
            groupLength = 0;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            if (++groupLength > 4)
                return false;
        } else {
            return false;
        }
    }
    if (colons < 1 || colons > 7)
        return false;
    // Overlapping pairs count separately, so ":::" holds two and is refused, as is "1::2::3".
    std::size_t doubleColons = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == ':' && text[i + 1] == ':')
            ++doubleColons;
    return doubleColons <= 1;
}

// Gives one spelling per address, without a zone: "FE80:0::1%eth0" becomes "fe80::1".
std::optional<std::string> CanonicalLinkAddress(std::string_view text)
{
    const auto address = Parse(text);
    if (!address)
        return std::nullopt;
    return address->to_string();
}

// Text that is not an address equals nothing, not even the same text.
bool SameLinkAddress(std::string_view a, std::string_view b)
{
    const auto x = Parse(a);
    const auto y = Parse(b);
    return x && y && *x == *y;
}

// Returns the first IPv4 address the resolver gives for the host name, or loopback if any step
// fails, so the result is never empty. The lookup may have to wait for a name server.
std::string LookUpLocalAddress()
{
    // The last byte is kept out of gethostname's reach and stays zero, so even a truncated name is
    // terminated.
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0)
        return "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.data(), nullptr, &hints, &found) != 0 || found == nullptr)
        return "127.0.0.1";
    // Frees the result list on both returns below.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, &freeaddrinfo);
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size()) == nullptr)
        return "127.0.0.1";
    return text.data();
}

// Lists IPv4 and IPv6 addresses in canonical form, loopback included. An empty list can also mean
// that the query failed.
std::vector<std::string> MachineAddresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(list, &freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface entry may come without an address. Other address families leave raw null
        // and are skipped further down.
        if (entry->ifa_addr == nullptr)
            continue;
        std::array<char, INET6_ADDRSTRLEN> text{};
        const void* raw = nullptr;
        if (entry->ifa_addr->sa_family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        else if (entry->ifa_addr->sa_family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        if (raw == nullptr || inet_ntop(entry->ifa_addr->sa_family, raw, text.data(), text.size()) == nullptr)
            continue;
        if (const auto canonical = CanonicalLinkAddress(text.data()))
            addresses.push_back(*canonical);
    }
    return addresses;
}

bool IsAddressOfMachine(std::string_view address, const std::vector<std::string>& machineAddresses)
{
    const auto canonical = CanonicalLinkAddress(address);
    if (!canonical)
        return false;
    if (Parse(*canonical)->is_loopback())  // canonical texts of mapped addresses are IPv4 already
        return true;
    return std::any_of(machineAddresses.begin(), machineAddresses.end(),
                       [&](const std::string& own) { return SameLinkAddress(*canonical, own); });
}

// Asks the system anew on each call, so changed interfaces are noticed. The host name's address
// helps when the interface list is unavailable, and its loopback fallback adds nothing that would
// not match anyway.
bool IsAddressOfThisMachine(std::string_view address)
{
    std::vector<std::string> own = MachineAddresses();
    own.push_back(LookUpLocalAddress());
    return IsAddressOfMachine(address, own);
}

}  // namespace playout

