#pragma once
// The installed cards the software card reports: read from a small INI file of the library's own
// ("Vexmira.ini" beside the program), or the built-in default of one Vx400.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexmira {

enum class Direction { Invalid = 0, Input, Output };
enum class ChannelKind { Invalid = 0, Video, Audio };

struct InventoryChannel {
    Direction direction = Direction::Invalid;
    ChannelKind kind = ChannelKind::Invalid;
    std::uint8_t sequence = 0;  // the number by which calls name the channel, unique per card and kind
    std::uint8_t similar = 0;   // position among the card's channels of the same direction and kind
    std::uint32_t videoMode = 0;
};

// Where a card's program output goes besides its previews (key ProgramOutput of a card section).
enum class OutputKind { Invalid = 0, Off, Window, File, Stream };

struct OutputTarget {
    OutputKind kind = OutputKind::Off;
    std::string target;  // File: the path written; Stream: a udp:// address
};

struct InventoryCard {
    std::uint32_t type = 0;
    std::uint32_t subType = 0;
    std::uint32_t sequence = 0;
    std::vector<InventoryChannel> channels;
    OutputTarget output;
    // Keys CaptureFile0 .. CaptureFile3: a media file that capture input n shows, looped; colour bars
    // where none is given.
    std::array<std::string, 4> captureFiles;

    const InventoryChannel* FindChannel(ChannelKind kind, std::uint32_t sequence) const noexcept;
    // The input video channel at similar-channel position `index`.
    const InventoryChannel* FindVideoInput(std::uint32_t index) const noexcept;
};

struct Inventory {
    std::vector<InventoryCard> cards;
};

constexpr std::size_t kMaxCards = 16;        // cards one machine can hold
constexpr std::size_t kMaxChannelsPerCard = 9;  // room in the card list record
constexpr std::size_t kMaxInventoryBytes = 64 * 1024;

// One Vx400 (type 0x6000) in 1080i 50 Hz: video inputs 0, 1, 2 and 4, video output 3, audio inputs
// 0, 1 and 3, audio output 2 (nine channels: all the card list can describe).
Inventory DefaultInventory();

// The inventory, or a message naming the line at fault.
using InventoryResult = std::variant<Inventory, std::string>;
InventoryResult ParseInventory(std::string_view text);

// "off", "window", "file <path>" or "stream udp://<host>:<port>[?options]"; a message otherwise.
std::variant<OutputTarget, std::string> ParseOutputTarget(std::string_view value);
InventoryResult ReadInventoryFile(const std::filesystem::path& path);

}  // namespace vexmira
