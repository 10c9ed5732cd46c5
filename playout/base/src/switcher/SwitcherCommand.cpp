/*
 * Translates between the hexadecimal text of a router command and its bytes: one function serves
 * sending, the other gives a spaced form for logs. A bad digit anywhere rejects the whole text, so
 * no partial command comes out.
 */
#include "Corestead/switcher/SwitcherCommand.h"

namespace playout {
namespace {

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SwitcherCommandToBytes(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    // Rounds up for an odd digit count: 5 digits reserve 3 bytes.
    bytes.reserve(static_cast<std::size_t>(digits.size() + 1) / 2);
    // "55A" gives 0x55 and 0x0A. Blanks between digits are rejected, so the spaced text of
    // SwitcherBytesToText cannot be read back here.
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int high = HexDigitValue(digits[i]);
        if (high < 0)
            return std::nullopt;
        if (i + 1 == digits.size()) {
            // An odd tail is one byte of its own, 0 to 15.
            bytes.push_back(static_cast<std::uint8_t>(high));
            break;
        }
        const int low = HexDigitValue(digits[i + 1]);
        if (low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

QString SwitcherBytesToText(const std::vector<std::uint8_t>& bytes)
{
    QString text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QString::asprintf("%02X", static_cast<unsigned>(bytes[i]));
    }
    return text;
}

}  // namespace playout
