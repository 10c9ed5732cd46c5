#pragma once
// A block of memory that reads as zero and costs nothing until it is written: the system maps its
// pages on first touch, already zeroed (an anonymous mapping), where a filled vector would write
// and fault in every page up front. For the caption buffer a channel keeps for callers that write
// into the card's own memory, which a caller that latches frames from its own memory never touches.
#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace vexmira {

class ZeroedPages {
public:
    explicit ZeroedPages(std::size_t bytes) : m_size(bytes)
    {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<std::uint8_t*>(p);
    }
    ~ZeroedPages() { ::munmap(m_data, m_size); }
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;

    std::uint8_t* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace vexmira
