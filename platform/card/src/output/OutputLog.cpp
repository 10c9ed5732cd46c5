/*
 * Keeps the newest tick entries in a ring that two threads share under one mutex. Add must come
 * before NotePicture for the same tick, because NotePicture only completes an entry it finds by
 * searching back from the newest. Entries hands out a copy, so readers hold no lock afterwards.
 */
#include "output/OutputLog.h"

#include <algorithm>

namespace vexmira {

COutputLog::COutputLog(std::size_t capacity) : m_ring(std::max<std::size_t>(capacity, 1)) {}

void COutputLog::Add(NV_OUTPUT_ENTRY entry)
{
    entry.nPicture = NV_PICTURE_NONE;
    entry.nPictureFrame = 0;
    std::lock_guard lock(m_mutex);
    m_ring[m_next] = entry;
    m_next = (m_next + 1) % m_ring.size();
    // Once the count reaches the ring size it stays there, and each Add overwrites the oldest
    // entry.
    m_count = std::min(m_count + 1, m_ring.size());
}

void COutputLog::NotePicture(std::int64_t tick, const DrawnPicture& drawn)
{
    std::lock_guard lock(m_mutex);
    // The delivery thread is at most a queue of frames behind the clock: the entry is near the end.
    for (std::size_t back = 1; back <= m_count; ++back) {
        // Adding the ring size first keeps the unsigned index from wrapping: 8 slots, m_next 2 and
        // back 3 give slot 7.
        NV_OUTPUT_ENTRY& e = m_ring[(m_next + m_ring.size() - back) % m_ring.size()];
        if (e.nTick < tick)
            return;
        if (e.nTick != tick)
            continue;
        if (e.nMediaId == 0 || !drawn.frame) {
            e.nPicture = NV_PICTURE_NONE;
            e.nPictureFrame = 0;
        } else {
            e.nPictureFrame = static_cast<std::uint32_t>(*drawn.frame);
            e.nPicture = drawn.late                     ? NV_PICTURE_LATE
                         : e.nPictureFrame == e.nFrame ? NV_PICTURE_OWN
                                                       : NV_PICTURE_OTHER;
        }
        return;
    }
}

std::vector<NV_OUTPUT_ENTRY> COutputLog::Entries() const
{
    std::lock_guard lock(m_mutex);
    std::vector<NV_OUTPUT_ENTRY> out;
    out.reserve(m_count);
    for (std::size_t i = m_count; i > 0; --i)
        out.push_back(m_ring[(m_next + m_ring.size() - i) % m_ring.size()]);
    return out;
}

}  // namespace vexmira
