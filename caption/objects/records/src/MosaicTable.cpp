/*
 * Fills the fixed-size mosaic table and converts it to and from its wire form. Add and FromBytes
 * both keep the count within 0..100, and FromBytes changes its output only once the input has
 * passed its checks.
 */
#include "Figmora/MosaicTable.h"

#include "LittleEndian.h"

namespace figmora {

void MosaicTable::Reset()
{
    m_nMosaicCount = 0;
    m_MosaicRects.fill(MosaicRect{});
}

bool MosaicTable::Add(const MosaicRect& rect)
{
    // The count is a public field, so a negative value is refused too before it becomes an index.
    // At 99 the last slot is filled; at 100 the call fails.
    if (m_nMosaicCount < 0 || m_nMosaicCount >= kMaxRects)
        return false;
    m_MosaicRects[static_cast<std::size_t>(m_nMosaicCount)] = rect;
    ++m_nMosaicCount;
    return true;
}

MosaicTable::WireBytes MosaicTable::ToBytes() const
{
    WireBytes b{};
    le::PutI32(b.data(), m_nMosaicCount);
    // Writes all 100 entries, not just the counted ones. Entry 99 starts at 4 + 1980 = 1984 and
    // ends at 2004.
    for (std::size_t i = 0; i < m_MosaicRects.size(); ++i) {
        std::uint8_t* p = b.data() + 4 + kEntrySize * i;
        const MosaicRect& r = m_MosaicRects[i];
        le::PutI32(p + 0, r.x);
        le::PutI32(p + 4, r.y);
        le::PutI32(p + 8, r.width);
        le::PutI32(p + 12, r.height);
        le::PutI32(p + 16, r.particleSize);
    }
    return b;
}

bool MosaicTable::FromBytes(std::span<const std::uint8_t> bytes, MosaicTable& out, std::string* reason)
{
    if (bytes.size() < kWireSize) {
        if (reason)
            *reason = "mosaic table of " + std::to_string(bytes.size()) + " bytes is shorter than 2004";
        return false;
    }
    const std::int32_t count = le::GetI32(bytes.data());
    if (count < 0 || count > kMaxRects) {
        if (reason)
            *reason = "mosaic table count " + std::to_string(count) + " is outside 0..100";
        return false;
    }
    // Starts zeroed and receives only the counted entries, which gives the zero tail.
    MosaicTable table;
    table.m_nMosaicCount = count;
    for (std::size_t i = 0; i < std::size_t(count); ++i) {
        const std::uint8_t* p = bytes.data() + 4 + kEntrySize * i;
        table.m_MosaicRects[i] = MosaicRect{le::GetI32(p + 0), le::GetI32(p + 4), le::GetI32(p + 8),
                                            le::GetI32(p + 12), le::GetI32(p + 16)};
    }
    out = table;
    return true;
}

}  // namespace figmora
