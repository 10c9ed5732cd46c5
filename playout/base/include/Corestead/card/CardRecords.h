#pragma once
// The card library's records as the card wrapper sees them. Most pass through the wrapper
// unchanged and their layouts belong to the card library; the wrapper itself only reads the card
// list at fixed byte offsets (CNVCard.cpp) and fills the video mode and card of a program-channel
// description when it probes for an idle virtual card.
#include "Vexmira/Vexmira.h"

#include <cstddef>
#include <cstdint>

static_assert(sizeof(VXTOTEL_PROPERTY) == 4064, "card list record is 4064 bytes");

namespace playout {

// Byte offsets of the card list fields the wrapper reads (every integer 32-bit, native order).
namespace cardlist {
inline constexpr std::size_t kCountOffset = 0;
inline constexpr std::size_t kFirstCardOffset = 56;
inline constexpr std::size_t kCardSize = 668;
inline constexpr int kMaxCards = 6;
// Within a card record.
inline constexpr std::size_t kCardTypeOffset = 0;
inline constexpr std::size_t kCardSubTypeOffset = 4;
inline constexpr std::size_t kCardChannelCountOffset = 8;
inline constexpr std::size_t kCardSequenceOffset = 12;
inline constexpr std::size_t kFirstChannelOffset = 20;
inline constexpr std::size_t kChannelSize = 72;
inline constexpr int kMaxChannels = 9;
// Within a channel record.
inline constexpr std::size_t kChannelSequenceOffset = 0;  // one byte
inline constexpr std::size_t kChannelSimilarOffset = 1;   // one byte
inline constexpr std::size_t kChannelTypeOffset = 4;
inline constexpr std::size_t kChannelDirectionOffset = 16;

static_assert(kFirstCardOffset + kMaxCards * kCardSize == sizeof(VXTOTEL_PROPERTY));
static_assert(kFirstChannelOffset + kMaxChannels * kChannelSize == kCardSize);

// The card list as the bytes the card library fills.
inline unsigned char* Bytes(VXTOTEL_PROPERTY& list)
{
    return reinterpret_cast<unsigned char*>(&list);
}
inline const unsigned char* Bytes(const VXTOTEL_PROPERTY& list)
{
    return reinterpret_cast<const unsigned char*>(&list);
}
}  // namespace cardlist

// A program-channel description for opening a channel on `card` in `videoMode`, on video output
// `videoChannel` with audio output `audioChannel`, and no capture blocks.
inline MEIDA_PROGRAM_INFO MakeProgramInfo(std::uint32_t videoMode, std::uint32_t card, std::uint32_t videoChannel,
                                          std::uint32_t audioChannel)
{
    MEIDA_PROGRAM_INFO info{};
    info.nVideoMode = videoMode;
    info.nVideoChannel = videoChannel;
    info.nAudioChannel = audioChannel;
    info.nCardNumber = card;
    return info;
}

}  // namespace playout
