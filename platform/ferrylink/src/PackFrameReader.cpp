/*
 * Gathers pieces of a stream into a single pack, with m_have marking how far it is filled. Take
 * returns a reference to that same storage, so the pack must be used or copied before the next
 * Feed overwrites it.
 */
#include "PackFrameReader.h"

#include <algorithm>
#include <cstring>

namespace ferrylink {

std::size_t PackFrameReader::Feed(std::span<const std::uint8_t> in) noexcept
{
    if (Ready())
        return 0;
    const std::size_t n = std::min(in.size(), kFerrylinkPackSize - m_have);
    if (n != 0)
        std::memcpy(m_pack.data.data() + m_have, in.data(), n);
    m_have += n;
    return n;
}

const _DATA_PACK_INFO& PackFrameReader::Take() noexcept
{
    m_have = 0;
    return m_pack;
}

}  // namespace ferrylink
