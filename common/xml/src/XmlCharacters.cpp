// Characters and names as XML 1.0 (fifth edition) allows them, for the reader and the writer: in
// our texts (UTF-16) and in UTF-8 bytes.
#include "XmlCharacters.h"

#include "Gearbin/Gearbin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gearbin {

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<char32_t> ReadCharacterReference(std::string_view text, std::size_t& at)
{
    const bool hex = at < text.size() && text[at] == 'x';
    if (hex)
        ++at;
    char32_t value = 0;
    bool digits = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            break;
        digits = true;
        // Held just past the last character, so a long run of digits cannot wrap round to a valid one.
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
    }
    if (!digits || at >= text.size() || text[at] != ';' || !IsXmlChar(value))
        return std::nullopt;
    ++at;
    return value;
}

namespace {

bool IsNameStartChar(char32_t c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Walks the code points of text; a lone surrogate comes out as itself (and is no XML character).
template <typename F>
bool AllCodePoints(const QString& text, F&& accept)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!accept(c, i))
            return false;
    }
    return true;
}

}  // namespace

// Decodes the UTF-8 sequence at p (lead byte >= 0x80) into c; its length, or 0 when the bytes are
// no well-formed UTF-8 (overlong forms and surrogates included).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t left, char32_t& c)
{
    const unsigned char b0 = p[0];
    std::size_t len = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

// True when the bytes are well-formed UTF-8 holding only characters XML may carry; otherwise
// `bad` receives the offset of the first offence. Plain ASCII, nearly all of a list file, is
// passed eight bytes at a time.
bool IsXmlUtf8(const char* data, std::size_t n, std::size_t* bad)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen bytes at a time where the machine can: a byte from 0x20 to 0x7F is positive
        // and above 0x1F as a signed byte; any other fails the comparison.
        if (i + 16 <= n) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F))) == 0xFFFF) {
                i += 16;
                continue;
            }
        }
#endif
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // No byte >= 0x80 and no byte < 0x20: add 0x60 to each byte; a byte < 0x20 stays < 0x80.
            const bool ascii = (word & 0x8080808080808080ull) == 0;
            const std::uint64_t low = (word + 0x6060606060606060ull) & 0x8080808080808080ull;
            if (ascii && low == 0x8080808080808080ull) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
                if (bad)
                    *bad = i;
                return false;
            }
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t len = DecodeUtf8(p + i, n - i, c);
        if (len == 0 || !IsXmlChar(c)) {
            if (bad)
                *bad = i;
            return false;
        }
        i += len;
    }
    return true;
}

bool IsXmlUtf8(std::string_view bytes)
{
    return IsXmlUtf8(bytes.data(), bytes.size(), nullptr);
}

bool IsXmlNameUtf8(const char* name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    if (*p == 0)
        return false;
    for (std::size_t i = 0; p[i] != 0; ++i) {
        const unsigned char c = p[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        if (letter || (i > 0 && ((c >= '0' && c <= '9') || c == '-' || c == '.')))
            continue;
        if (c < 0x80)
            return false;
        return IsXmlName(QString::fromUtf8(name));  // other scripts: the general rules
    }
    return true;
}

// Names and texts are checked for every element a document is written with; nearly all of them
// are plain ASCII, which is settled here without the general rules.
bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    bool ascii = true;
    for (qsizetype i = 0; i < name.size() && ascii; ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
        if (letter || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.')))
            continue;
        if (c < 0x80)
            return false;
        ascii = false;
    }
    if (ascii)
        return true;
    return AllCodePoints(name, [](char32_t c, qsizetype i) { return i == 0 ? IsNameStartChar(c) : IsNameChar(c); });
}

bool IsXmlText(const QString& text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= 0x20 && c < 0xD800) || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        return AllCodePoints(text, [](char32_t c, qsizetype) { return IsXmlChar(c); });
    }
    return true;
}

}  // namespace gearbin
