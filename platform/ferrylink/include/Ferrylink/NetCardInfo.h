#pragma once
// The local network addresses as one text, for the render service's system page.
#include <cstddef>

// 720 bytes: a NUL-terminated UTF-16 text (char16_t, since wchar_t is 32 bits here), zeroed by
// the caller.
struct tagNetCardInfo {
    static constexpr std::size_t kTextUnits = 360;
    char16_t text[kTextUnits];
};
static_assert(sizeof(tagNetCardInfo) == 720, "the address record is 720 bytes");

// Fills the record with the addresses of the machine's interfaces (IPv4 and IPv6, loopback too),
// separated by ", " and cut on a whole address to fit with its terminator. 0 on success; nonzero,
// logged, when the interfaces cannot be read or the record is null.
int GetNetAddrInfo(tagNetCardInfo* info);
