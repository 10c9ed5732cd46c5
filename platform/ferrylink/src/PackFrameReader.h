#pragma once
// Cuts a byte stream into whole 4,112-byte packs. TCP hands over bytes in arbitrary pieces; the
// reader keeps the part of a pack it has so far and hands out each pack once it is whole. It never
// reads past the bytes it is given nor writes past its one pack of storage. One thread at a time.
#include "Ferrylink/FerrylinkPack.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ferrylink {

class PackFrameReader {
public:
    // Takes bytes from the front of `in` until a pack is whole or `in` is used up; returns how many
    // bytes it took. When it returns with Ready() true, Take() gives the pack and starts the next.
    std::size_t Feed(std::span<const std::uint8_t> in) noexcept;
    bool Ready() const noexcept { return m_have == kFerrylinkPackSize; }
    const _DATA_PACK_INFO& Take() noexcept;
    // Bytes of an unfinished pack; nonzero when a connection ends mid-pack.
    std::size_t Partial() const noexcept { return Ready() ? 0 : m_have; }

private:
    _DATA_PACK_INFO m_pack;
    std::size_t m_have = 0;
};

}  // namespace ferrylink
