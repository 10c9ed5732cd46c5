#pragma once
// Characters and names XML may carry, shared by the reader and the writer (not part of the
// library's interface).
#include <cstddef>

namespace gearbin {

bool IsXmlChar(char32_t c);

// Decodes the UTF-8 sequence at p (lead byte >= 0x80) into c; its length, or 0 when the bytes are
// no well-formed UTF-8 (overlong forms and surrogates included).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t left, char32_t& c);

// True when the bytes are well-formed UTF-8 holding only characters XML may carry; otherwise
// `bad` receives the offset of the first offence.
bool IsXmlUtf8(const char* data, std::size_t n, std::size_t* bad = nullptr);

// True when the zero-ended UTF-8 name is an XML name.
bool IsXmlNameUtf8(const char* name);

}  // namespace gearbin
