#pragma once
// The most recent calls into the library, for tests that check what the layers above told the card.
#include "Vexmira/VexmiraTest.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace vexmira {

// Thread-safe. A bounded ring: the playout engine polls the deck fifty times a second, so an unbounded
// log would grow for ever in a long run. Every card call passes through Record, so it allocates
// nothing: the ring is taken whole at construction and a call overwrites the oldest in place.
class CCallRecorder {
public:
    static constexpr std::size_t kCapacity = 4096;

    CCallRecorder();
    CCallRecorder(const CCallRecorder&) = delete;
    CCallRecorder& operator=(const CCallRecorder&) = delete;

    // Any thread; never allocates.
    void Record(const char* function, void* channel, std::initializer_list<std::int64_t> args, int result,
                std::string_view text = {});
    std::vector<NV_RECORDED_CALL> Snapshot() const;  // oldest first
    void Clear();

private:
    mutable std::mutex m_mutex;
    const std::unique_ptr<NV_RECORDED_CALL[]> m_ring;  // kCapacity slots; contents guarded by m_mutex
    std::size_t m_next = 0;                            // slot of the next call; guarded by m_mutex
    std::size_t m_count = 0;                           // calls held, at most kCapacity; guarded by m_mutex
    std::uint64_t m_sequence = 0;                      // guarded by m_mutex
};

}  // namespace vexmira
