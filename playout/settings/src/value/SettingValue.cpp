/*
 * Converts setting values between number and text and compares them. Conversion does not fail: an
 * empty value reads as 0 or as empty text.
 */
#include "Knobwerk/value/SettingValue.h"

#include <limits>

namespace playout {

// Skips leading blanks, takes one sign and stops at the first character that is no digit, so "
// -12x" gives -12 and text without digits gives 0.
std::int32_t TextToInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Clamping at 2147483648, one above the maximum, keeps long digit strings from overflowing
        // and still lets -2147483648 through exactly. Without a minus sign the check below lowers
        // it to 2147483647.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            value = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;  // stays clamped
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t SettingValue::ToInt() const
{
    switch (m_kind) {
    case SettingValueKind::Int:
    case SettingValueKind::I4:
        return m_number;
    case SettingValueKind::Text:
        return TextToInt(m_text);
    case SettingValueKind::Empty:
        break;
    }
    return 0;
}

QString SettingValue::ToText() const
{
    switch (m_kind) {
    case SettingValueKind::Int:
    case SettingValueKind::I4:
        return QString::number(m_number);
    case SettingValueKind::Text:
        return m_text;
    case SettingValueKind::Empty:
        break;
    }
    return {};
}

// The kind counts as well as the content: Int 1, I4 1 and Text "1" all differ, though each
// converts to 1.
bool SettingValue::operator==(const SettingValue& other) const noexcept
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case SettingValueKind::Int:
    case SettingValueKind::I4:
        return m_number == other.m_number;
    case SettingValueKind::Text:
        return m_text == other.m_text;
    case SettingValueKind::Empty:
        break;
    }
    return true;
}

}  // namespace playout
