#pragma once
// Text codecs at the boundaries where bytes are fixed: the "ANSI" code page (GBK, code page 936) used
// by fingerprints, narrow texts on the wire and old binary files, and UTF-16LE in files and packets.
// All functions are thread-safe (each call owns its iconv state) and never throw.
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What to do with a character the code page cannot hold (or a lone surrogate).
enum class Unconvertible {
    Invalid = 0,
    Replace,  // write the replacement byte ('?' by default), as Windows' default character does
    Fail,     // give up: the whole conversion returns nullopt
};

// QString -> GBK bytes. With Unconvertible::Replace the result always has a value.
std::optional<std::string> ToAnsi(const QString& text, Unconvertible policy = Unconvertible::Replace,
                                  char replacement = '?');

// GBK bytes -> QString. Bytes that do not form a GBK character become U+003F '?'.
QString FromAnsi(std::string_view bytes);

// The longest prefix of GBK bytes that fits in maxBytes and ends on a character boundary
// (a lead byte is never separated from its trail byte).
std::string_view CutAnsiOnCharBoundary(std::string_view ansi, std::size_t maxBytes);

// QString <-> UTF-16LE code units as bytes (two per unit, little-endian, no byte-order mark).
// Lone surrogates are carried unchanged both ways.
std::string EncodeUtf16Le(const QString& text);
// Decodes whole code units; a trailing odd byte is ignored.
QString DecodeUtf16Le(std::string_view bytes);

// Bytes in the named character set (an XML declaration's "encoding") -> UTF-8. The Chinese names
// (GB2312, GBK, CP936 and their aliases) all read through the ANSI table above, as Windows reads
// them; other names go to the C library's converter as they are. nullopt for a name the converter
// does not know, and for bytes that are not valid in that set (nothing is replaced silently).
std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view encoding);

}  // namespace platform
