// libFuzzer target: "Vexmira.ini", the software card's list of installed cards, is a file anyone
// with the program folder can edit. Whatever it holds, the reader returns an inventory within the
// card list's limits or a message, and the file reader says what the text parser says.
#include "config/Inventory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <tuple>
#include <unistd.h>

using namespace vexmira;

namespace {

void CheckInventory(const Inventory& inventory)
{
    if (inventory.cards.size() > kMaxCards)
        std::abort();
    for (const auto& card : inventory.cards) {
        if (card.channels.size() > kMaxChannelsPerCard)
            std::abort();
        std::set<std::pair<ChannelKind, std::uint8_t>> sequences;
        for (const auto& ch : card.channels) {
            if (ch.direction == Direction::Invalid || ch.kind == ChannelKind::Invalid)
                std::abort();
            if (!sequences.insert({ch.kind, ch.sequence}).second)
                std::abort();
            // What the card list offers must be found again by the lookups the card calls use.
            if (card.FindChannel(ch.kind, ch.sequence) == nullptr)
                std::abort();
        }
    }
}

const std::filesystem::path& FilePath()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("Vexmira-fuzz-" + std::to_string(::getpid()) + ".ini");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const InventoryResult parsed = ParseInventory(text);
    if (const auto* inventory = std::get_if<Inventory>(&parsed))
        CheckInventory(*inventory);

    {
        std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const InventoryResult read = ReadInventoryFile(FilePath());
    if (parsed.index() != read.index())
        std::abort();
    if (const auto* inventory = std::get_if<Inventory>(&read))
        CheckInventory(*inventory);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove(FilePath(), ec);
    });
    return 0;
}
