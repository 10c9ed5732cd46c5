#pragma once
// Records of the media preview player (CMediaFilePlay), its renderer (CPreviewRenderer) and the media
// graph it drives: time codes, frame grabs, the drawing library's open record and the samples the
// graph hands to the renderer. In-process records: pointers are native, nothing here is stored.
#include <cstdint>

class QWidget;

// A time code as four numbers. hours 0xFFFF with the rest 0, as a stop value: to the end of the file.
struct MediaTimeCode {
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;
    std::uint32_t frames = 0;
};

inline constexpr std::uint32_t kTimeCodeToEnd = 0xFFFF;

// hh << 24 | mm << 16 | ss << 8 | ff.
using PackedTimeCode = std::uint32_t;

inline MediaTimeCode UnpackTimeCode(PackedTimeCode packed)
{
    return MediaTimeCode{packed >> 24 & 0xFF, packed >> 16 & 0xFF, packed >> 8 & 0xFF, packed & 0xFF};
}

inline PackedTimeCode PackTimeCode(const MediaTimeCode& tc)
{
    return (tc.hours & 0xFF) << 24 | (tc.minutes & 0xFF) << 16 | (tc.seconds & 0xFF) << 8 | (tc.frames & 0xFF);
}

// A frame grab: the caller's buffer (at least width x height x 4 bytes), the size, and the mode (2
// keeps the picture's aspect ratio with black bars; any other value stretches).
struct RgbaFrame {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int mode = 0;
};

inline constexpr int kGrabKeepAspect = 2;

// What the renderer opens the drawing library with: the windows the pictures and the audio level
// display go to, the picture size, colours (COLORREF 0x00BBGGRR) and display aspect.
struct PaintwellOpenParam {
    QWidget* videoWindow = nullptr;
    std::uint32_t reserved1 = 0;
    QWidget* secondWindow = nullptr;   // the audio level display
    QWidget* thirdWindow = nullptr;    // a second picture
    std::uint32_t count = 1;           // at most 3
    std::uint32_t width = 720;
    std::uint32_t height = 576;
    std::uint32_t mode = 1;            // at most 5
    std::uint32_t reserved2 = 0;
    std::uint32_t reserved3 = 0;
    std::uint32_t videoBackColor = 0;
    std::uint32_t audioBackColor = 0x404040;
    std::uint32_t aspectX = 4;
    std::uint32_t aspectY = 3;
    std::uint32_t reserved4 = 0;
};

// One sample from the graph: pictures are YCbCr 4:2:2 (Y0 Cb Y1 Cr), 2 bytes a pixel, rows packed;
// sound is 16-bit interleaved PCM.
inline constexpr std::uint32_t kSampleVideo = 1;
inline constexpr std::uint32_t kSampleAudio = 2;

struct MediaSampleInfo {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;          // bytes
    std::uint32_t kind = 0;            // kSampleVideo, kSampleAudio; larger values are ignored
    std::uint32_t audioFormat1 = 0;    // sound: sample rate
    std::uint32_t audioFormat2 = 0;    // sound: channels
    std::uint32_t width = 0;           // pictures
    std::uint32_t height = 0;
    std::uint32_t aspectX = 0;
    std::uint32_t aspectY = 0;
    std::int64_t positionHns = 0;
};

// The graph's sample callback: TRUE (nonzero) when the sample was handled. Called on the graph's
// threads.
using MediaSampleCallBack = int (*)(void* user, MediaSampleInfo* info, int unused);

// Graph states (GetState).
inline constexpr unsigned kGraphStopped = 0;
inline constexpr unsigned kGraphPaused = 1;
inline constexpr unsigned kGraphRunning = 2;
