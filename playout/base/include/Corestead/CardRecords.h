#pragma once
// The card library's records as the card wrapper sees them. Most pass through the wrapper
// unchanged and their layouts belong to the card library; the wrapper itself only reads the card
// list at fixed byte offsets (CNVCard.cpp) and fills the video mode and card of a program-channel
// description when it probes for an idle virtual card.
//
// These definitions stand until the card library's own headers are linked in.
#include <cstddef>
#include <cstdint>

// Card list filled by the card library's card enumeration: a count at offset 0, then up to six
// card records of 668 bytes from offset 56, each with up to nine channel records of 72 bytes.
struct VXTOTEL_PROPERTY {
    unsigned char data[4064];
};
static_assert(sizeof(VXTOTEL_PROPERTY) == 4064, "card list record is 4064 bytes");

// Description of the program channel to open: its video mode, the playout card and channels, and
// the capture blocks (null: no capture block).
struct MEIDA_PROGRAM_INFO {
    std::uint32_t nVideoMode;
    std::uint32_t nVideoChannel;
    std::uint32_t nAudioChannel;
    std::uint32_t nCardNumber;
    const void* pCapture[2];
};

// Preview window record, handed to the card library by value.
struct _PREVIDW_PARAM {
    void* hWnd;
    unsigned char rest[48];
};

// One mosaic area on the program output.
struct MOSAIC_RECTANGLE {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t particle;
};

// What the card library reports about an opened clip.
struct MEDIA_FILE_INFORMATION {
    std::uint32_t data[11];
};

// A picture taken from the program output.
struct _PICTURE_INFO {
    std::uint8_t* pBuffer;
    std::uint32_t data[4];
};

// Handed to the end-of-media callback: the media id of the clip that ended, then the user pointer
// given at registration.
struct _MEDIA_SINGAL_INFO {
    std::uint32_t nEndIndex;
    void* pUserData;
};

// The end-of-media callback. Runs on the card library's own thread.
typedef int (*MediaEndCallback)(_MEDIA_SINGAL_INFO* info);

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
