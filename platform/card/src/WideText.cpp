/*
 * Encodes a null-terminated UTF-32 text as UTF-8 one code point at a time, and gives up without a
 * partial result at the first value it refuses.
 */
#include "WideText.h"

namespace vexmira {

std::optional<std::string> WideToUtf8(const wchar_t* text)
{
    static_assert(sizeof(wchar_t) == 4, "wide texts are UTF-32 on this platform");
    constexpr std::size_t kMaxLength = 32768;
    if (!text)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; text[i] != L'\0'; ++i) {
        // Exactly 32768 characters still pass, and a text without a terminator is read no further
        // than index 32768.
        if (i >= kMaxLength)
            return std::nullopt;
        const auto cp = static_cast<char32_t>(text[i]);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace vexmira
