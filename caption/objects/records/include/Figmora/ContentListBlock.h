#pragma once
// The content-list block: an Obj_TimeControl as the caption plug-in writes it into the channel's
// content-list shared memory and the page renderer reads it back. Little-endian int32 throughout:
//   0  0 (not read)      4  N, the item count      8  0 (not read)
//   12 N items of 24 bytes: from-file, interval, live time, play count, then 8 bytes written 0
//   then N text records in item order: int32 byte length L, L bytes of UTF-16LE, no terminator
//
// The block is written by another process, so the reader trusts none of it: every count and
// length is checked against the size it is given before a byte is read. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class Obj_TimeControl;

namespace figmora {

inline constexpr std::size_t kContentListBlockSize = 2'097'152;  // the channel's block in use
inline constexpr std::size_t kContentListHeaderSize = 12;
inline constexpr std::size_t kContentListItemSize = 24;

enum class ContentListStatus {
    Invalid = 0,
    Ok,
    HeaderTooShort,   // fewer than 12 bytes
    NegativeCount,    // N < 0
    ItemsPastEnd,     // 12 + 24 * N beyond the block
    TextPastEnd,      // a length field, or the L bytes it announces, beyond the block
    DoesNotFit,       // writer: the list needs more than the block holds
};

const char* ToString(ContentListStatus status) noexcept;

struct ContentListResult {
    ContentListStatus status = ContentListStatus::Invalid;
    std::string reason;  // for the caller's log line; empty on success
    std::size_t bytes = 0;  // bytes read or written on success
    bool Ok() const noexcept { return status == ContentListStatus::Ok; }
};

// Reads a list from the block. On success out becomes the list (L <= 0: a null text; an odd L
// yields its whole code units while the next record still starts L bytes on; every reserved
// field is 0; set flag 0). On failure out is left exactly as it was, so the caller keeps its
// previous list, and the result names what was wrong.
ContentListResult ReadContentListBlock(std::span<const std::uint8_t> block, Obj_TimeControl& out);

// The bytes WriteContentListBlock needs for the list.
std::size_t ContentListBlockBytes(const Obj_TimeControl& list);

// Writes the list from the start of the block; a null text is written as L = 0. A list that does
// not fit is refused (DoesNotFit) and nothing is written. Bytes behind the list are left as they
// were, as the readers never look there.
ContentListResult WriteContentListBlock(const Obj_TimeControl& list, std::span<std::uint8_t> block);

}  // namespace figmora
