/*
 * Converts the layer descriptor between its fields and its 2,224 wire bytes, and gives access to
 * its text and attributes. Text and attributes are held as raw bytes and decoded only on request,
 * so FromBytes followed by ToBytes returns the same bytes.
 */
#include "Glyphhost/Logo_Update_Param.h"

#include "Glyphhost/CgCommandPack.h"

#include "PlatformOs/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace {

// Each byte is widened to unsigned before the shift, so a high top byte doesn't overflow a signed
// int, and the result doesn't depend on the host's byte order.
std::int32_t Get(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                     (std::uint32_t(p[3]) << 24));
}

void Put(std::uint8_t* p, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

}  // namespace

QString Logo_Update_Param::Text() const
{
    return glyphhost::ReadAnsiField(text);
}

void Logo_Update_Param::SetText(const QString& value)
{
    const std::string ansi = platform::ToAnsi(value).value_or(std::string());
    // One byte is kept back for the NUL, so at most 2,047 bytes remain; a text of two-byte
    // characters ends at 2,046. The result views into ansi, which must outlive the copy below.
    const std::string_view cut = platform::CutAnsiOnCharBoundary(ansi, kTextBytes - 1);
    text.fill(0);
    std::memcpy(text.data(), cut.data(), cut.size());
}

FontAtrribute Logo_Update_Param::Attributes() const
{
    // A single non-zero byte is enough to take all 140 bytes as sent; defaults are never mixed in
    // field by field.
    if (FontAtrribute::IsAllZero(attributes)) {
        FontAtrribute defaults;
        defaults.SetDefault();
        return defaults;
    }
    return FontAtrribute::FromBytes(attributes);
}

Logo_Update_Param::WireBytes Logo_Update_Param::ToBytes() const
{
    WireBytes b{};
    Put(b.data() + kOffsetId, id);
    Put(b.data() + kOffsetType, type);
    Put(b.data() + kOffsetOperation, operation);
    Put(b.data() + kOffsetVisible, visible);
    Put(b.data() + kOffsetX, x);
    Put(b.data() + kOffsetY, y);
    Put(b.data() + kOffsetFlyRange, flyRange);
    std::copy(text.begin(), text.end(), b.begin() + kOffsetText);
    std::copy(attributes.begin(), attributes.end(), b.begin() + kOffsetAttributes);
    Put(b.data() + kOffsetStartTime, startTime);
    Put(b.data() + kOffsetEndTime, endTime);
    return b;
}

std::optional<Logo_Update_Param> Logo_Update_Param::FromBytes(std::span<const std::uint8_t> bytes)
{
    // Longer input is accepted and its tail ignored, so a caller can pass the whole 4,088-byte
    // payload. Field values are not range-checked here.
    if (bytes.size() < kWireSize)
        return std::nullopt;
    Logo_Update_Param p;
    const std::uint8_t* b = bytes.data();
    p.id = Get(b + kOffsetId);
    p.type = Get(b + kOffsetType);
    p.operation = Get(b + kOffsetOperation);
    p.visible = Get(b + kOffsetVisible);
    p.x = Get(b + kOffsetX);
    p.y = Get(b + kOffsetY);
    p.flyRange = Get(b + kOffsetFlyRange);
    std::copy_n(b + kOffsetText, kTextBytes, p.text.begin());
    std::copy_n(b + kOffsetAttributes, FontAtrribute::kWireSize, p.attributes.begin());
    p.startTime = Get(b + kOffsetStartTime);
    p.endTime = Get(b + kOffsetEndTime);
    return p;
}
