#pragma once
// The command text of a switcher crossing and the bytes it puts on the wire.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace playout {

// A command text is a sequence of hexadecimal digit pairs; each pair is one byte on the wire, in text
// order. A text of odd length sends its last digit as one byte of value 0 to 15, as the routers'
// existing tables expect. Leading and trailing blanks are ignored.
//
// Returns nullopt for an empty text or one holding anything but hexadecimal digits: sending a zero
// byte (or a half-read byte) to a router in place of a missing or damaged command would switch it to
// some other crossing without anyone noticing.
std::optional<std::vector<std::uint8_t>> SwitcherCommandToBytes(const QString& text);

// "55 02 01 58" for logs.
QString SwitcherBytesToText(const std::vector<std::uint8_t>& bytes);

}  // namespace playout
