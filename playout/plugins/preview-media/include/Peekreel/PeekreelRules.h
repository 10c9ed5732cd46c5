#pragma once
// The media preview's conversions between packed time codes, frame counts and the player's four-number
// time codes, all at the open file's frame duration (100-ns units).
#include "Reelwick/MediaPreviewTypes.h"
#include "Showpipe/MediaFileInfo.h"

#include <QString>

#include <cstdint>

namespace peekreel {

inline constexpr std::int64_t kSecond = 10'000'000;  // 100-ns units
inline constexpr std::int64_t kDefaultFrameDuration = 400'000;

// ((h x 3600 + m x 60 + s) x 10,000,000 + f x frameDuration) / frameDuration.
std::uint32_t FramesOfPacked(std::uint32_t packed, std::int64_t frameDuration);
// The file's length in frames from its duration fields.
std::uint32_t FileLength(const tagMEDIAFILEINFO& info, std::int64_t frameDuration);
// A 100-ns position as hours, minutes, seconds and frames.
MediaTimeCode TimeCodeOfHns(std::int64_t hns, std::int64_t frameDuration);
MediaTimeCode TimeCodeOfFrame(std::uint32_t frame, std::int64_t frameDuration);
// hh << 24 | mm << 16 | ss << 8 | (ff & 0xFF).
std::uint32_t PackClip(const MediaTimeCode& tc);
// "%02d:%02d:%02d.%02d".
QString Text(const MediaTimeCode& tc);

// Command ids of the toolbar in button order, and the images of the play/stop button.
inline constexpr unsigned kCommandIds[11] = {32776, 32777, 32785, 32786, 32781, 32772, 32782, 32787, 32779, 32780, 32778};
inline constexpr int kPlayImage = 5;
inline constexpr int kStopImage = 11;

}  // namespace peekreel
