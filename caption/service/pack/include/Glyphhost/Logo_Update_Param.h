#pragma once
// The layer descriptor of a layer update command: 2,224 bytes of payload, field by field.
//   0 id   4 type   8 operation (1 create, 2 update)   12 visible   16 x   20 y   24 fly range
//   28 text (2,048 bytes GBK, NUL-terminated)   2,076 FontAtrribute (140)   2,216 start   2,220 end
// Plain value type; one thread at a time.
#include "Figmora/FontAtrribute.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class Logo_Update_Param {
public:
    static constexpr std::size_t kOffsetId = 0;
    static constexpr std::size_t kOffsetType = 4;
    static constexpr std::size_t kOffsetOperation = 8;
    static constexpr std::size_t kOffsetVisible = 12;
    static constexpr std::size_t kOffsetX = 16;
    static constexpr std::size_t kOffsetY = 20;
    static constexpr std::size_t kOffsetFlyRange = 24;
    static constexpr std::size_t kOffsetText = 28;
    static constexpr std::size_t kTextBytes = 2048;
    static constexpr std::size_t kOffsetAttributes = kOffsetText + kTextBytes;
    static constexpr std::size_t kOffsetStartTime = kOffsetAttributes + FontAtrribute::kWireSize;
    static constexpr std::size_t kOffsetEndTime = kOffsetStartTime + 4;
    static constexpr std::size_t kWireSize = kOffsetEndTime + 4;
    using WireBytes = std::array<std::uint8_t, kWireSize>;

    std::int32_t id = 0;
    std::int32_t type = 0;
    std::int32_t operation = 0;
    std::int32_t visible = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t flyRange = 0;
    std::array<std::uint8_t, kTextBytes> text{};            // GBK as sent
    FontAtrribute::WireBytes attributes{};                   // as sent; all zero asks for defaults
    std::int32_t startTime = 0;
    std::int32_t endTime = 0;

    // The text within its field; an unterminated text stops at the field's end.
    QString Text() const;
    // Stores the text as GBK, cut on a character boundary to leave room for the terminator.
    void SetText(const QString& value);
    // The attributes to render with: the defaults when all 140 bytes are zero, else as sent.
    FontAtrribute Attributes() const;
    void SetAttributes(const FontAtrribute& value) { attributes = value.ToBytes(); }

    WireBytes ToBytes() const;
    // nullopt when fewer than kWireSize bytes are given.
    static std::optional<Logo_Update_Param> FromBytes(std::span<const std::uint8_t> bytes);
};

static_assert(Logo_Update_Param::kOffsetAttributes == 2076);
static_assert(Logo_Update_Param::kOffsetStartTime == 2216);
static_assert(Logo_Update_Param::kOffsetEndTime == 2220);
static_assert(Logo_Update_Param::kWireSize == 2224);
