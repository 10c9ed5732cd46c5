#pragma once
// The most recent calls into the library, for tests that check what the layers above told the card.
#include "Vexmira/VexmiraTest.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <vector>

namespace vexmira {

// Thread-safe. A bounded ring: the playout engine polls the deck fifty times a second, so an unbounded
// log would grow for ever in a long run.
class CCallRecorder {
public:
    static constexpr std::size_t kCapacity = 4096;

    void Record(const char* function, void* channel, std::initializer_list<std::int64_t> args, int result,
                std::string_view text = {});
    std::vector<NV_RECORDED_CALL> Snapshot() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<NV_RECORDED_CALL> m_calls;  // guarded by m_mutex
    std::uint64_t m_sequence = 0;          // guarded by m_mutex
};

}  // namespace vexmira
