#pragma once
// The mosaic table of an opened caption page: the rectangles the card blurs. The page renderer
// fills it and the render service copies its 2,004 bytes into the reply to the open-package
// command, so the byte form is a wire format:
//   0  count C (0..100)      4 + 20 * i  entry i: x, y, width, height, particle size (int32 LE)
// Entries at index C and above are 0. Plain value type; one thread at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace figmora {

struct MosaicRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t particleSize = 0;
    friend bool operator==(const MosaicRect&, const MosaicRect&) = default;
};

struct MosaicTable {
    static constexpr int kMaxRects = 100;
    static constexpr std::size_t kEntrySize = 20;
    static constexpr std::size_t kWireSize = 4 + kEntrySize * kMaxRects;
    using WireBytes = std::array<std::uint8_t, kWireSize>;

    std::int32_t m_nMosaicCount = 0;
    std::array<MosaicRect, kMaxRects> m_MosaicRects{};

    // Count 0 and every entry zeroed, as before a page is filled in.
    void Reset();
    // Appends an entry; false, changing nothing, when the table already holds 100.
    bool Add(const MosaicRect& rect);

    WireBytes ToBytes() const;
    // Reads a table a peer sent. A block under 2,004 bytes or a count outside 0..100 is refused:
    // false with the reason, out unchanged. Entries past the count are read as 0 whatever the
    // bytes hold, so the table keeps its zeroed tail.
    static bool FromBytes(std::span<const std::uint8_t> bytes, MosaicTable& out, std::string* reason = nullptr);

    friend bool operator==(const MosaicTable&, const MosaicTable&) = default;
};

static_assert(MosaicTable::kWireSize == 2004, "the mosaic table is 2,004 bytes on the wire");

}  // namespace figmora
