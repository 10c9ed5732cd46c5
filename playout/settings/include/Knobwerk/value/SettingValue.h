#pragma once
// One value of a setting and the ordered list of them that a setting keeps four copies of.
//
// The kinds are exactly those the settings pages use: an integer tagged "int" (check boxes and the
// defaults of list choices), an integer tagged "32-bit" (numbers read from the configuration and
// list positions), text, and empty. The tag is part of the value: Int 1, I4 1 and the text "1" are
// three different values, so a setting whose loader gives one kind and whose control reports another
// is seen as changed and saved again. The set is closed, so comparing never fails.
//
// Plain values: copies are deep, any thread may use its own copies.
#include <QString>

#include <cstdint>
#include <vector>

namespace playout {

enum class SettingValueKind {
    Empty = 0,
    Int,   // integer tagged "int"
    I4,    // integer tagged "32-bit"
    Text,  // text
};

class SettingValue {
public:
    SettingValue() = default;
    static SettingValue Int(std::int32_t value) { return SettingValue(SettingValueKind::Int, value, {}); }
    static SettingValue I4(std::int32_t value) { return SettingValue(SettingValueKind::I4, value, {}); }
    static SettingValue Text(QString text) { return SettingValue(SettingValueKind::Text, 0, std::move(text)); }

    SettingValueKind Kind() const noexcept { return m_kind; }
    bool IsEmpty() const noexcept { return m_kind == SettingValueKind::Empty; }
    bool IsText() const noexcept { return m_kind == SettingValueKind::Text; }

    // The value as a 32-bit integer: integers as they are, text by its leading decimal digits (an
    // optional sign, then digits; none gives 0), empty 0.
    std::int32_t ToInt() const;
    // The value's low 16 bits as a signed number (the check-state rule of check boxes).
    std::int16_t ToInt16() const { return static_cast<std::int16_t>(ToInt() & 0xFFFF); }
    // The value as text: text as it is, integers in decimal, empty "".
    QString ToText() const;

    // Same kind and same content; text compares code unit by code unit over its whole length.
    bool operator==(const SettingValue& other) const noexcept;

private:
    SettingValue(SettingValueKind kind, std::int32_t number, QString text)
        : m_kind(kind), m_number(number), m_text(std::move(text))
    {
    }

    SettingValueKind m_kind = SettingValueKind::Empty;
    std::int32_t m_number = 0;
    QString m_text;
};

// Equal lists have the same count and equal values at each position.
using SettingValues = std::vector<SettingValue>;

// The integer of a text as the configuration's writers mean it: leading blanks, an optional sign,
// decimal digits; 0 when there are none; clamped to 32 bits.
std::int32_t TextToInt(const QString& text);

}  // namespace playout
