/*
 * Converts between packed time codes, split time codes, frame counts and 100 ns times at the
 * caller's frame duration. Packed input is unpacked and counted in frames; a frame goes back by
 * way of its time in TimeCodeOfHns, and PackClip or Text then writes the result. Divisions
 * truncate, and a frame duration of zero or less gives way to kDefaultFrameDuration, so none
 * divides by zero.
 */
#include "Peekreel/PeekreelRules.h"

namespace peekreel {

std::uint32_t FramesOfPacked(std::uint32_t packed, std::int64_t frameDuration)
{
    if (frameDuration <= 0)
        frameDuration = kDefaultFrameDuration;
    const MediaTimeCode tc = UnpackTimeCode(packed);
    const std::int64_t seconds = static_cast<std::int64_t>(tc.hours) * 3600 + tc.minutes * 60 + tc.seconds;
    // At 333,667 a frame, 1 s 28 f is 19,342,676 units, which truncates to frame 57.
    return static_cast<std::uint32_t>((seconds * kSecond + static_cast<std::int64_t>(tc.frames) * frameDuration) /
                                      frameDuration);
}

std::uint32_t FileLength(const tagMEDIAFILEINFO& info, std::int64_t frameDuration)
{
    if (frameDuration <= 0)
        frameDuration = kDefaultFrameDuration;
    const std::int64_t seconds = static_cast<std::int64_t>(info.hours) * 3600 + info.minutes * 60 + info.seconds;
    // The odd frames are timed at the file's own rate, but the result counts frames of the
    // caller's duration.
    const std::int64_t fileDuration = info.frameDuration > 0 ? info.frameDuration : frameDuration;
    return static_cast<std::uint32_t>((seconds * kSecond + static_cast<std::int64_t>(info.frames) * fileDuration) /
                                      frameDuration);
}

MediaTimeCode TimeCodeOfHns(std::int64_t hns, std::int64_t frameDuration)
{
    if (frameDuration <= 0)
        frameDuration = kDefaultFrameDuration;
    if (hns < 0)
        hns = 0;
    MediaTimeCode tc;
    tc.hours = static_cast<std::uint32_t>(hns / kSecond / 3600);
    tc.minutes = static_cast<std::uint32_t>(hns / kSecond / 60 % 60);
    tc.seconds = static_cast<std::uint32_t>(hns / kSecond % 60);
    tc.frames = static_cast<std::uint32_t>(hns % kSecond / frameDuration);
    return tc;
}

MediaTimeCode TimeCodeOfFrame(std::uint32_t frame, std::int64_t frameDuration)
{
    if (frameDuration <= 0)
        frameDuration = kDefaultFrameDuration;
    return TimeCodeOfHns(static_cast<std::int64_t>(frame) * frameDuration, frameDuration);
}

std::uint32_t PackClip(const MediaTimeCode& tc)
{
    // The masks keep an oversized field out of its neighbour: 0x1FF frames pack as 0xFF.
    return (tc.hours & 0xFF) << 24 | (tc.minutes & 0xFF) << 16 | (tc.seconds & 0xFF) << 8 | (tc.frames & 0xFF);
}

QString Text(const MediaTimeCode& tc)
{
    return QString::asprintf("%02d:%02d:%02d.%02d", static_cast<int>(tc.hours), static_cast<int>(tc.minutes),
                             static_cast<int>(tc.seconds), static_cast<int>(tc.frames));
}

}  // namespace peekreel
