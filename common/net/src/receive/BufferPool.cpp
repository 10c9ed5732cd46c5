#include "receive/BufferPool.h"

#include <algorithm>
#include <iterator>

namespace wirelode {

std::vector<char> BufferPool::Take(std::size_t capacity)
{
    std::vector<char> buffer = TakeSpare(capacity);
    buffer.clear();
    if (buffer.capacity() < capacity)
        buffer.reserve(capacity);
    return buffer;
}

std::vector<char> BufferPool::TakeSized(std::size_t size)
{
    std::vector<char> buffer = TakeSpare(size);
    buffer.resize(size);
    return buffer;
}

std::vector<char> BufferPool::TakeSpare(std::size_t capacity)
{
    if (capacity >= kMinPooled) {
        std::lock_guard lock(m_lock);
        // The spare given back last that fits: it is the one most likely still in the cache, and
        // writing a message into cached memory costs half of writing it into memory fetched first.
        auto best = m_spares.end();
        for (auto it = m_spares.rbegin(); it != m_spares.rend(); ++it)
            if (it->capacity() >= capacity) {
                best = std::next(it).base();
                break;
            }
        if (best != m_spares.end()) {
            std::vector<char> buffer = std::move(*best);
            m_spares.erase(best);
            m_bytes -= buffer.capacity();
            return buffer;
        }
    }
    return {};
}

void BufferPool::Give(std::vector<char>&& buffer)
{
    const std::size_t capacity = buffer.capacity();
    if (capacity < kMinPooled || capacity > kMaxPooled)
        return;
    std::vector<char> dropped;  // freed after the lock is released
    std::lock_guard lock(m_lock);
    if (m_spares.size() >= kMaxBuffers || m_bytes + capacity > kMaxBytes) {
        // Make room by dropping the smallest spare when this one is larger; otherwise drop this.
        const auto smallest = std::min_element(m_spares.begin(), m_spares.end(),
                                               [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        if (smallest == m_spares.end() || smallest->capacity() >= capacity)
            return;
        m_bytes -= smallest->capacity();
        dropped = std::move(*smallest);
        m_spares.erase(smallest);
        if (m_bytes + capacity > kMaxBytes)
            return;
    }
    m_bytes += capacity;
    m_spares.push_back(std::move(buffer));
}

std::size_t BufferPool::SpareCount() const
{
    std::lock_guard lock(m_lock);
    return m_spares.size();
}

}  // namespace wirelode
