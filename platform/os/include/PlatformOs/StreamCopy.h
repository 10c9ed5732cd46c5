#pragma once
// A copy for memory that another thread or process reads next: a caption frame written into a
// rendered-page block for the plug-in's pump, a page latched by the card for its compositor.
//
// An ordinary copy leaves every written line modified in this core's cache; the reader on another
// core then pulls the frame line by line from here, which costs more than the copy itself (an
// 8 MB frame handed between two cores took 2.5x a copy within one core). A large copy here writes
// with streaming stores that go to memory past this core's cache, so the reader streams the frame
// from memory at full speed. Small copies, which the cache serves well, are plain memcpy.
#include <cstddef>

namespace platform {

// Copies `bytes` bytes from `source` to `target` (not overlapping), as memcpy does; when it
// returns, the bytes are visible to any thread that synchronises with this one afterwards.
void StreamCopy(void* target, const void* source, std::size_t bytes) noexcept;

}  // namespace platform
