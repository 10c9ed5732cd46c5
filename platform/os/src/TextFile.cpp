#include "PlatformOs/TextFile.h"

#include "PlatformOs/TextCodec.h"

#include <algorithm>

namespace platform {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the UTF-8 sequence a lead byte opens; 0 for a byte that cannot open one. Overlong
// two-byte leads (C0, C1) and leads past U+10FFFF (F5..FF) are refused here; the finer limits of
// three- and four-byte forms are checked in IsValidUtf8.
std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// True when bytes are well-formed UTF-8. A sequence broken only by the end of the bytes counts as
// well-formed when truncatedTail says the file goes on behind them.
bool IsValidUtf8(std::string_view bytes, bool truncatedTail)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = Utf8SequenceLength(lead);
        if (length == 0)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size())
                return truncatedTail;
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (!IsContinuation(next))
                return false;
            if (k == 1) {
                // No overlong three- or four-byte forms, no surrogates, nothing past U+10FFFF.
                if ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) ||
                    (lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next > 0x8F))
                    return false;
            }
        }
        i += length;
    }
    return true;
}

// The longest prefix of UTF-8 bytes within maxBytes that ends on a sequence boundary.
std::size_t CutUtf8(std::string_view bytes, std::size_t maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes.size();
    std::size_t end = maxBytes;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(bytes[end])))
        --end;
    return end;
}

QString DecodeUtf16(std::string_view body, bool bigEndian)
{
    const std::size_t units = body.size() / 2;
    QString out;
    out.resize(static_cast<qsizetype>(units));
    for (std::size_t i = 0; i < units; ++i) {
        const auto b0 = static_cast<unsigned char>(body[i * 2]);
        const auto b1 = static_cast<unsigned char>(body[i * 2 + 1]);
        out[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : b0 | (b1 << 8)));
    }
    return out;
}

}  // namespace

DecodedTextFile DecodeTextFile(std::string_view bytes, std::size_t maxBytes)
{
    DecodedTextFile result;
    const bool longer = bytes.size() > maxBytes;
    const std::string_view window = bytes.substr(0, std::min(bytes.size(), maxBytes));

    const auto startsWith = [&](std::string_view mark) {
        return window.size() >= mark.size() && window.substr(0, mark.size()) == mark;
    };
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool bigEndian = startsWith("\xFE\xFF");
        std::string_view body = window.substr(2);
        body = body.substr(0, body.size() / 2 * 2);
        QString text = DecodeUtf16(body, bigEndian);
        // A pair split by the limit would air as a broken character: leave its first half out.
        if (longer && !text.isEmpty() && text.back().isHighSurrogate()) {
            text.chop(1);
            body = body.substr(0, body.size() - 2);
        }
        result.text = text;
        result.encoding = bigEndian ? TextFileEncoding::Utf16Be : TextFileEncoding::Utf16Le;
        result.bytesUsed = 2 + body.size();
        return result;
    }
    if (startsWith("\xEF\xBB\xBF")) {
        const std::size_t end = CutUtf8(bytes, maxBytes);
        const std::string_view body = bytes.substr(0, std::max<std::size_t>(end, 3)).substr(3);
        result.text = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
        result.encoding = TextFileEncoding::Utf8Bom;
        result.bytesUsed = 3 + body.size();
        return result;
    }
    if (IsValidUtf8(window, longer)) {
        const std::string_view body = bytes.substr(0, CutUtf8(bytes, maxBytes));
        result.text = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
        result.encoding = TextFileEncoding::Utf8;
        result.bytesUsed = body.size();
        return result;
    }
    // The lookahead byte lets the cut see that a lead byte at the limit has its trail behind it.
    const std::string_view body = CutAnsiOnCharBoundary(bytes.substr(0, std::min(bytes.size(), maxBytes + 1)), maxBytes);
    result.text = FromAnsi(body);
    result.encoding = TextFileEncoding::Gbk;
    result.bytesUsed = body.size();
    return result;
}

}  // namespace platform
