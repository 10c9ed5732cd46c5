#pragma once
// The record of what each tick put out (VexmiraTest_GetOutputLog): the clock writes a tick's entry as
// it runs, and the delivery thread fills in the picture that went out once it has drawn it, so the
// record names the picture that aired, not only the deck's frame. A fixed ring of the newest entries:
// writing one never allocates (the clock writes it every tick).
#include "output/OutputRenderer.h"
#include "Vexmira/VexmiraTest.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vexmira {

class COutputLog {
public:
    explicit COutputLog(std::size_t capacity);

    // A tick's entry, its picture not drawn yet (NV_PICTURE_NONE). Ticks come in increasing order.
    void Add(NV_OUTPUT_ENTRY entry);
    // What the draw of tick `tick` put out for the clip in the entry; nothing when the entry has left
    // the ring. `drawn` is what the clip's draw returned (no frame: no picture of it went out).
    void NotePicture(std::int64_t tick, const DrawnPicture& drawn);
    // Oldest first.
    std::vector<NV_OUTPUT_ENTRY> Entries() const;

private:
    mutable std::mutex m_mutex;
    std::vector<NV_OUTPUT_ENTRY> m_ring;
    std::size_t m_next = 0;   // where the next entry goes
    std::size_t m_count = 0;  // entries held
};

}  // namespace vexmira
