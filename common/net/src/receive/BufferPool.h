#pragma once
// Spare payload buffers of one CWirelode, reused for the next message. A fresh megabyte buffer
// costs its page faults every time, and faulting threads contend in the kernel: reusing buffers
// keeps large-message traffic at memory speed. Bounded in count and bytes; buffers below
// kMinPooled or above kMaxPooled are simply freed.
//
// Any thread; one mutex guards the spares.
#include <cstddef>
#include <mutex>
#include <vector>

namespace wirelode {

class BufferPool {
public:
    static constexpr std::size_t kMinPooled = 64 * 1024;
    static constexpr std::size_t kMaxPooled = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxBuffers = 32;
    static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

    // An empty buffer with room for at least `capacity` bytes when one is spare; otherwise a new
    // buffer with that much reserved.
    std::vector<char> Take(std::size_t capacity);
    // A buffer of `size` bytes whose contents are left over from its last use: a spare keeps its
    // size when given back, so sizing it again clears nothing (only growth past its old size is
    // cleared). For buffers that are written before they are read.
    std::vector<char> TakeSized(std::size_t size);
    // Keeps the buffer for reuse when it is worth keeping and there is room.
    void Give(std::vector<char>&& buffer);

    std::size_t SpareCount() const;

private:
    // The fitting spare, as given back (any size), or an empty buffer.
    std::vector<char> TakeSpare(std::size_t capacity);

    mutable std::mutex m_lock;  // guards m_spares, m_bytes
    std::vector<std::vector<char>> m_spares;
    std::size_t m_bytes = 0;
};

}  // namespace wirelode
