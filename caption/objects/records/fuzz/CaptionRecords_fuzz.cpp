// libFuzzer target: the records another process writes for the caption library. The first byte
// chooses the reader:
//   even  the content-list block (the rest of the input is the block, at its given size)
//   odd   the mosaic table
// Neither may read past what it is given, leave a partial list behind a failure, or accept what
// its own writer could not have written.
#include "Figmora/ContentListBlock.h"
#include "Figmora/MosaicTable.h"
#include "Figmora/Obj_TimeControl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace figmora;

namespace {

// The block cannot tell an empty text from none (both are L = 0), so compare on that footing.
bool SameOnWire(const Obj_TimeControl& a, const Obj_TimeControl& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int i = 0; i < a.GetCount(); ++i) {
        const auto& x = *a.GetItem(i);
        const auto& y = *b.GetItem(i);
        if (x.fromFile != y.fromFile || x.interval != y.interval || x.liveTime != y.liveTime
            || x.playCount != y.playCount || x.reserved != y.reserved || x.text != y.text)
            return false;
    }
    return true;
}

void FuzzContentList(std::span<const std::uint8_t> block)
{
    // The reader sees exactly the input, in a buffer of its own size, so ASan flags any byte read
    // past the end.
    const std::vector<std::uint8_t> copy(block.begin(), block.end());
    Obj_TimeControl previous;
    previous.SetSingleItem(QStringLiteral("previous"), 0);
    Obj_TimeControl list = previous;
    const ContentListResult read = ReadContentListBlock(copy, list);
    if (!read.Ok()) {
        if (list.Items() != previous.Items() || read.reason.empty())
            std::abort();
        return;
    }
    if (read.bytes > copy.size())
        std::abort();
    // What was read writes back into a block of the size it came from and reads back the same.
    std::vector<std::uint8_t> again(copy.size());
    const ContentListResult written = WriteContentListBlock(list, again);
    if (!written.Ok() || written.bytes > read.bytes)
        std::abort();
    Obj_TimeControl reread;
    if (!ReadContentListBlock(again, reread).Ok() || !SameOnWire(reread, list))
        std::abort();
}

void FuzzMosaic(std::span<const std::uint8_t> bytes)
{
    MosaicTable table;
    table.Add(MosaicRect{1, 2, 3, 4, 5});
    const MosaicTable before = table;
    std::string reason;
    if (!MosaicTable::FromBytes(bytes, table, &reason)) {
        if (!(table == before) || reason.empty())
            std::abort();
        return;
    }
    if (table.m_nMosaicCount < 0 || table.m_nMosaicCount > MosaicTable::kMaxRects)
        std::abort();
    for (int i = table.m_nMosaicCount; i < MosaicTable::kMaxRects; ++i)
        if (!(table.m_MosaicRects[std::size_t(i)] == MosaicRect{}))
            std::abort();
    MosaicTable back;
    const auto wire = table.ToBytes();
    if (!MosaicTable::FromBytes(wire, back) || !(back == table))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0)
        FuzzContentList(rest);
    else
        FuzzMosaic(rest);
    return 0;
}
