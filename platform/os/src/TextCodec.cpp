#include "PlatformOs/TextCodec.h"

#include <cerrno>
#include <iconv.h>
#include <algorithm>
#include <array>
#include <memory>

namespace platform {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// CP936 is Windows' table (it holds the euro sign at 0x80 that plain GBK lacks); fall back to GBK
// where the C library does not know the name.
IconvHandle OpenAnsi(bool toAnsi)
{
    for (const char* name : {"CP936", "GBK"}) {
        iconv_t cd = toAnsi ? iconv_open(name, "UTF-32LE") : iconv_open("UTF-32LE", name);
        if (cd != reinterpret_cast<iconv_t>(-1))
            return IconvHandle(cd);
    }
    return IconvHandle();
}

// The thread's own descriptor for one direction, opened on first need and kept: a list of
// thousands of items converts a text per item, and opening a converter costs far more than
// converting a few characters. Every use resets its state first, so nothing carries over
// between calls. Null when the C library knows neither name.
iconv_t ThreadAnsi(bool toAnsi)
{
    thread_local IconvHandle handles[2];
    thread_local bool tried[2] = {false, false};
    const int d = toAnsi ? 1 : 0;
    if (!tried[d]) {
        handles[d] = OpenAnsi(toAnsi);
        tried[d] = true;
    }
    return handles[d] ? static_cast<iconv_t>(handles[d].get()) : nullptr;
}

// Converts one Unicode scalar value; returns false when the code page has no byte form for it.
bool EncodeScalar(iconv_t cd, char32_t scalar, std::string& out)
{
    char in[4] = {char(scalar & 0xFF), char((scalar >> 8) & 0xFF), char((scalar >> 16) & 0xFF),
                  char((scalar >> 24) & 0xFF)};
    char buffer[8];
    char* inPtr = in;
    size_t inLeft = sizeof(in);
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return true;
}

}  // namespace

std::optional<std::string> ToAnsi(const QString& text, Unconvertible policy, char replacement)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()) * 2);
    iconv_t cd = nullptr;  // taken on the first non-ASCII character only
    const auto fallback = [&]() -> bool {
        if (policy == Unconvertible::Fail)
            return false;
        out.push_back(replacement);
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        char32_t scalar = unit;
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                scalar = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
                ++i;
            } else if (!fallback()) {
                return std::nullopt;
            } else {
                continue;
            }
        } else if (QChar::isLowSurrogate(unit)) {
            if (!fallback())
                return std::nullopt;
            continue;
        }
        // The few characters a list's texts use recur in every item: each thread remembers the
        // latest conversions (a character's bytes never change) instead of asking iconv again.
        struct Remembered {
            char32_t scalar = 0;  // 0: empty slot (only non-ASCII characters come here)
            bool encoded = false;
            unsigned char length = 0;
            char bytes[8] = {};
        };
        thread_local Remembered remembered[512];
        Remembered& slot = remembered[scalar % 512];
        if (slot.scalar != scalar) {
            if (!cd)
                cd = ThreadAnsi(true);
            std::string bytes;
            slot.encoded = cd && EncodeScalar(cd, scalar, bytes) && bytes.size() <= sizeof slot.bytes;
            slot.length = static_cast<unsigned char>(slot.encoded ? bytes.size() : 0);
            std::copy(bytes.begin(), bytes.begin() + slot.length, slot.bytes);
            slot.scalar = scalar;
        }
        if (slot.encoded)
            out.append(slot.bytes, slot.length);
        const bool encoded = slot.encoded;
        if (!encoded && !fallback())
            return std::nullopt;
    }
    return out;
}

QString FromAnsi(std::string_view bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    iconv_t cd = nullptr;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.append(QChar(lead));
            ++i;
            continue;
        }
        if (!cd)
            cd = ThreadAnsi(false);
        // A GBK character is one byte (0x80, the euro sign in CP936) or a lead byte 0x81-0xFE
        // followed by a trail byte.
        const size_t width = (lead >= 0x81 && lead <= 0xFE && i + 1 < bytes.size()) ? 2 : 1;
        char in[2] = {bytes[i], width == 2 ? bytes[i + 1] : '\0'};
        char32_t scalar = 0;
        char* inPtr = in;
        size_t inLeft = width;
        char* outPtr = reinterpret_cast<char*>(&scalar);
        size_t outLeft = sizeof(scalar);
        bool ok = false;
        if (cd) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)
                 && outLeft == 0;
        }
        if (ok) {
            const char32_t ucs4[1] = {scalar};
            out.append(QString::fromUcs4(ucs4, 1));
            i += width;
        } else {
            out.append(QChar(u'?'));
            i += 1;  // resynchronise on the next byte
        }
    }
    return out;
}

std::string_view CutAnsiOnCharBoundary(std::string_view ansi, std::size_t maxBytes)
{
    size_t end = 0;
    while (end < ansi.size()) {
        const auto lead = static_cast<unsigned char>(ansi[end]);
        const size_t width = (lead >= 0x81 && lead <= 0xFE && end + 1 < ansi.size()) ? 2 : 1;
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return ansi.substr(0, end);
}

std::string EncodeUtf16Le(const QString& text)
{
    std::string out;
    out.resize(static_cast<size_t>(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        out[static_cast<size_t>(i) * 2] = static_cast<char>(unit & 0xFF);
        out[static_cast<size_t>(i) * 2 + 1] = static_cast<char>(unit >> 8);
    }
    return out;
}

QString DecodeUtf16Le(std::string_view bytes)
{
    QString out;
    const size_t units = bytes.size() / 2;
    out.resize(static_cast<qsizetype>(units));
    for (size_t i = 0; i < units; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[i * 2]);
        const auto hi = static_cast<unsigned char>(bytes[i * 2 + 1]);
        out[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return out;
}

std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view encoding)
{
    std::string name(encoding);
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const bool ansi = name == "GB2312" || name == "GBK" || name == "CP936" || name == "X-GBK" || name == "MS936" ||
                      name == "WINDOWS-936" || name == "EUC-CN";
    const std::array<const char*, 2> names = ansi ? std::array<const char*, 2>{"CP936", "GBK"}
                                                  : std::array<const char*, 2>{name.c_str(), name.c_str()};
    IconvHandle cd;
    for (const char* from : names) {
        iconv_t opened = iconv_open("UTF-8", from);
        if (opened != reinterpret_cast<iconv_t>(-1)) {
            cd.reset(opened);
            break;
        }
    }
    if (!cd || name.empty())
        return std::nullopt;
    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* inPtr = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t written = 0;
    for (;;) {
        char* outPtr = out.data() + written;
        size_t outLeft = out.size() - written;
        const size_t rc = iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft);
        written = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno != E2BIG)
            return std::nullopt;  // EILSEQ or EINVAL: bytes that are no character of the set
        out.resize(out.size() * 2);
    }
    // A stateful set (ISO-2022) may owe a final shift sequence; none of ours writes one to UTF-8.
    out.resize(written);
    return out;
}

}  // namespace platform
