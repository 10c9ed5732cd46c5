/*
 * Converts a content list to and from its shared-memory block. The reader keeps two positions:
 * fixed-size item fields are found by index, while a running offset walks the variable-length text
 * records behind them, so field i and text i are joined in one pass. The writer first totals the
 * size with ContentListBlockBytes, refuses before touching the block, then makes one pass for the
 * items and a second for the texts. Reader and writer both report through ContentListResult, with
 * Fail building the refusals.
 */
#include "Figmora/ContentListBlock.h"

#include "Figmora/Obj_TimeControl.h"
#include "LittleEndian.h"

#include <PlatformOs/TextCodec.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace figmora {
namespace {

// Leaves bytes at 0, so a refused call never reports a usable length.
ContentListResult Fail(ContentListStatus status, std::string reason)
{
    ContentListResult r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

// The switch has no default; the return after it answers for a value outside the enumerators, for
// instance one made by a cast.
const char* ToString(ContentListStatus status) noexcept
{
    switch (status) {
    case ContentListStatus::Invalid: return "invalid";
    case ContentListStatus::Ok: return "ok";
    case ContentListStatus::HeaderTooShort: return "header too short";
    case ContentListStatus::NegativeCount: return "negative item count";
    case ContentListStatus::ItemsPastEnd: return "items past the end of the block";
    case ContentListStatus::TextPastEnd: return "text past the end of the block";
    case ContentListStatus::DoesNotFit: return "list does not fit the block";
    }
    return "unknown";
}

ContentListResult ReadContentListBlock(std::span<const std::uint8_t> block, Obj_TimeControl& out)
{
    const std::size_t size = block.size();
    if (size < kContentListHeaderSize)
        return Fail(ContentListStatus::HeaderTooShort,
                    "content-list block of " + std::to_string(size) + " bytes is shorter than its 12-byte header");
    const std::uint8_t* base = block.data();
    const std::int32_t count = le::GetI32(base + 4);
    if (count < 0)
        return Fail(ContentListStatus::NegativeCount, "content-list block holds a negative item count " + std::to_string(count));
    // 64-bit arithmetic: 24 * N for any int32 N fits, so the check itself cannot wrap.
    const std::uint64_t textsStart = kContentListHeaderSize + std::uint64_t(kContentListItemSize) * std::uint64_t(count);
    // With N = 2 the texts start at 12 + 48 = 60. A block of exactly 60 bytes passes here and is
    // refused in the loop, where the first length field has no room.
    if (textsStart > size)
        return Fail(ContentListStatus::ItemsPastEnd, "content-list block announces " + std::to_string(count)
                                                         + " items, which need " + std::to_string(textsStart)
                                                         + " bytes of a " + std::to_string(size) + "-byte block");

    // Built aside and swapped in only when the whole block is sound: never a partial list.
    Obj_TimeControl list;
    // Cannot truncate, since textsStart is at most size. From here on pos never exceeds size,
    // which every size - pos below depends on: the subtraction is unsigned and would wrap to a
    // huge value otherwise.
    std::size_t pos = static_cast<std::size_t>(textsStart);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* item = base + kContentListHeaderSize + kContentListItemSize * std::size_t(i);
        Obj_TimeControlItem entry;
        entry.fromFile = le::GetI32(item + 0);
        entry.interval = le::GetI32(item + 4);
        entry.liveTime = le::GetI32(item + 8);
        entry.playCount = le::GetI32(item + 12);
        entry.reserved = 0;
        if (size - pos < 4)
            return Fail(ContentListStatus::TextPastEnd, "content-list item " + std::to_string(i)
                                                            + ": its text length lies past the end of the block");
        const std::int32_t length = le::GetI32(base + pos);
        pos += 4;
        if (length > 0) {
            // Compared with what is left rather than by adding to pos. Equality is allowed, so the
            // last text may end on the block's last byte.
            if (std::size_t(length) > size - pos)
                return Fail(ContentListStatus::TextPastEnd, "content-list item " + std::to_string(i) + ": text of "
                                                                + std::to_string(length) + " bytes with only "
                                                                + std::to_string(size - pos) + " left in the block");
            const std::string_view bytes(reinterpret_cast<const char*>(base + pos), std::size_t(length));
            entry.text = platform::DecodeUtf16Le(bytes);  // an odd last byte is dropped
            if (entry.text.isNull())
                entry.text = QString("");  // one odd byte: an empty text, not "no text"
            // Moves by the announced length, not by the decoded text: L = 5 yields two code units,
            // yet the next length field is 5 bytes on. That field may then sit at an odd offset,
            // which GetI32 handles because it reads single bytes.
            pos += std::size_t(length);
        }
        // length <= 0: no text and no text bytes; the next record follows directly.
        list.AddItem(entry);
    }
    // The move also replaces out's set flag with that of the fresh list, which is 0.
    out = std::move(list);
    ContentListResult r;
    r.status = ContentListStatus::Ok;
    r.bytes = pos;
    return r;
}

// Must stay in step with the layout WriteContentListBlock produces, since that function checks the
// space once against this sum. Sizes count UTF-16 code units, two bytes each; a null text has size
// 0 and still costs its length field. Two items with the texts "AB" and null need 12 + 48 + (4 +
// 4) + 4 = 68 bytes.
std::size_t ContentListBlockBytes(const Obj_TimeControl& list)
{
    std::size_t bytes = kContentListHeaderSize + kContentListItemSize * std::size_t(list.GetCount());
    for (const auto& item : list.Items())
        bytes += 4 + 2 * std::size_t(item.text.size());
    return bytes;
}

ContentListResult WriteContentListBlock(const Obj_TimeControl& list, std::span<std::uint8_t> block)
{
    // At least 12 even for an empty list, so a block that passes the check below always has room
    // for the header.
    const std::size_t needed = ContentListBlockBytes(list);
    if (needed > block.size())
        return Fail(ContentListStatus::DoesNotFit, "content list of " + std::to_string(list.GetCount()) + " items needs "
                                                       + std::to_string(needed) + " bytes; the block holds "
                                                       + std::to_string(block.size()));
    // A text length is an int32 on the wire; a text that long cannot fit any block in use, but
    // keep the writer from producing a wrapped length if someone hands it a huge span.
    for (const auto& item : list.Items())
        if (2 * std::size_t(item.text.size()) > std::size_t(INT32_MAX))
            return Fail(ContentListStatus::DoesNotFit, "content-list text too long for its length field");

    std::uint8_t* p = block.data();
    le::PutI32(p + 0, 0);
    le::PutI32(p + 4, list.GetCount());
    le::PutI32(p + 8, 0);
    std::size_t pos = kContentListHeaderSize;
    // All items go before the first text, because the reader works out where the texts start from
    // the count alone.
    for (const auto& item : list.Items()) {
        le::PutI32(p + pos + 0, item.fromFile);
        le::PutI32(p + pos + 4, item.interval);
        le::PutI32(p + pos + 8, item.liveTime);
        le::PutI32(p + pos + 12, item.playCount);
        // The reserved field is not carried: a list made by SetSingleItem holds 1 there and reads
        // back with 0, so it does not compare equal to its source.
        le::PutI32(p + pos + 16, 0);
        le::PutI32(p + pos + 20, 0);
        pos += kContentListItemSize;
    }
    for (const auto& item : list.Items()) {
        const std::string bytes = platform::EncodeUtf16Le(item.text);
        // The length is in bytes, not code units, and the check above keeps it within int32. Null
        // and empty texts both give 0 here, so an empty text comes back as null.
        le::PutI32(p + pos, static_cast<std::int32_t>(bytes.size()));
        pos += 4;
        std::copy(bytes.begin(), bytes.end(), p + pos);
        pos += bytes.size();
    }
    ContentListResult r;
    r.status = ContentListStatus::Ok;
    r.bytes = pos;
    return r;
}

}  // namespace figmora
