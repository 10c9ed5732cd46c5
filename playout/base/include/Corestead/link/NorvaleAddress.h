#pragma once
// Address checks of the master/backup link. The partner is configured as a literal address; the
// link neither resolves names nor guesses.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace playout {

// Exactly four dot-separated parts of decimal digits, each at most 255; an empty part counts as 0.
bool IsIPv4Literal(std::string_view text);
// After cutting an optional "%" zone suffix: one to seven colons, each colon-separated group empty
// or one to four hexadecimal digits of either case, and at most one "::".
bool IsIPv6Literal(std::string_view text);

// The canonical text of a literal that passes one of the checks above and is a real address
// ("10.0..7" gives "10.0.0.7", "FE80::1%eth0" gives "fe80::1"); nullopt otherwise.
std::optional<std::string> CanonicalLinkAddress(std::string_view text);

// True when both texts are valid literals of the same address (an IPv4-mapped IPv6 address equals
// its IPv4 form).
bool SameLinkAddress(std::string_view a, std::string_view b);

// This machine's address as the link reports it without configuration: the first IPv4 address of
// a host-name lookup as dotted text, "127.0.0.1" when the lookup fails.
std::string LookUpLocalAddress();

// Every address of this machine's network interfaces, as canonical text (loopback included).
std::vector<std::string> MachineAddresses();

// True when `address` names the machine that owns `machineAddresses`: one of them, or any loopback
// address (all of 127.0.0.0/8 and ::1 reach this machine whatever its interfaces say). False for
// anything that is not an address literal.
bool IsAddressOfMachine(std::string_view address, const std::vector<std::string>& machineAddresses);
// The same against this machine's interfaces and its host-name lookup.
bool IsAddressOfThisMachine(std::string_view address);

}  // namespace playout
