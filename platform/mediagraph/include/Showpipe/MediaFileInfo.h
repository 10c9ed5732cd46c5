#pragma once
// The media file information record: what a probe of one media file reports to the playlist, the
// preview and the caption objects. An in-process record; its layout is fixed (88 bytes, little-endian
// fields at the offsets asserted below) because callers clear it as a block and read fields by offset.
#include <cstddef>
#include <cstdint>

// Status values of the record. Verification statuses of CShowpipe::VerifyMediaFile lie in 4200..4299.
inline constexpr std::int32_t kMediaStatusOk = 0;
inline constexpr std::int32_t kMediaStatusCannotOpen = 4104;      // the file cannot be opened (or used)
inline constexpr std::int32_t kMediaStatusLengthMismatch = 4105;  // header length and measured length disagree

struct tagMEDIAFILEINFO {
    std::int32_t status = 0;    // kMediaStatus* or a verification status
    std::int32_t hours = 0;     // length: hours, minutes, seconds and frames after the last whole second,
    std::int32_t minutes = 0;   // chosen so that ((h*3600 + m*60 + s) * 10'000'000 + f * frameDuration)
    std::int32_t seconds = 0;   // / frameDuration gives back the clip's frame count
    std::int32_t frames = 0;

    // Graph area 1 (callers do not read it): the picture rate as a fraction, 0/0 without one, and the
    // field order (0 progressive or unknown, 1 top field first, 2 bottom field first).
    std::int32_t rateNum = 0;
    std::int32_t rateDen = 0;
    std::int32_t fieldOrder = 0;

    std::int64_t frameDuration = 0;  // 100-ns units, 10'000'000 / rate rounded (400000 at 25); 0 without pictures
    std::int32_t aspectX = 0;        // display aspect ratio, reduced (4:3, 16:9); 0:0 without pictures
    std::int32_t aspectY = 0;
    std::int32_t width = 0;          // picture size in pixels; 0 without pictures
    std::int32_t height = 0;

    // Graph area 2 (callers do not read it): the exact length, and the sound of the file.
    std::int64_t totalFrames = 0;     // whole length in frames at the picture rate (at 25 without pictures)
    std::int64_t lengthHns = 0;       // whole length in 100-ns units
    std::int32_t audioChannels = 0;   // 0 without sound
    std::int32_t audioSampleRate = 0;
    std::int32_t streamFlags = 0;     // kMediaHasVideo | kMediaHasAudio
    std::int32_t reserved = 0;
};

inline constexpr std::int32_t kMediaHasVideo = 1;
inline constexpr std::int32_t kMediaHasAudio = 2;

static_assert(sizeof(tagMEDIAFILEINFO) == 88);
static_assert(offsetof(tagMEDIAFILEINFO, status) == 0);
static_assert(offsetof(tagMEDIAFILEINFO, hours) == 4);
static_assert(offsetof(tagMEDIAFILEINFO, minutes) == 8);
static_assert(offsetof(tagMEDIAFILEINFO, seconds) == 12);
static_assert(offsetof(tagMEDIAFILEINFO, frames) == 16);
static_assert(offsetof(tagMEDIAFILEINFO, frameDuration) == 32);
static_assert(offsetof(tagMEDIAFILEINFO, aspectX) == 40);
static_assert(offsetof(tagMEDIAFILEINFO, aspectY) == 44);
static_assert(offsetof(tagMEDIAFILEINFO, width) == 48);
static_assert(offsetof(tagMEDIAFILEINFO, height) == 52);
static_assert(offsetof(tagMEDIAFILEINFO, totalFrames) == 56);
