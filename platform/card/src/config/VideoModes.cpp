/*
 * Maps a numeric mode code to its picture size, frame rate, interlace flag and preview size
 * through a table fixed at compile time. The result points into that table, so it stays valid for
 * the whole run, needs no lock and is not freed by the caller.
 */
#include "config/VideoModes.h"

#include "Vexmira/Vexmira.h"

#include <array>

namespace vexmira {

namespace {

// Rates count whole frames, not fields: 1080i at 50 Hz is {25, 1}. HD previews are a quarter of
// each side, 1920 / 4 = 480 and 1080 / 4 = 270.
constexpr std::array kModes{
    VideoModeInfo{NV_MODE_NTSC, "NTSC", 720, 480, {30000, 1001}, true, 360, 240},
    VideoModeInfo{NV_MODE_PAL, "PAL", 720, 576, {25, 1}, true, 360, 288},
    VideoModeInfo{NV_MODE_1080I50, "1920*1080i 50hz", 1920, 1080, {25, 1}, true, 480, 270},
    VideoModeInfo{NV_MODE_1080I5994, "1920*1080i 59.94hz", 1920, 1080, {30000, 1001}, true, 480, 270},
    VideoModeInfo{NV_MODE_1080P25, "1920*1080p 25hz", 1920, 1080, {25, 1}, false, 480, 270},
    VideoModeInfo{NV_MODE_1080P2997, "1920*1080p 29.97hz", 1920, 1080, {30000, 1001}, false, 480, 270},
    VideoModeInfo{NV_MODE_1080P50, "1920*1080p 50hz", 1920, 1080, {50, 1}, false, 480, 270},
    VideoModeInfo{NV_MODE_1080P5994, "1920*1080p 59.94hz", 1920, 1080, {60000, 1001}, false, 480, 270},
    VideoModeInfo{NV_MODE_1080P24, "1920*1080p 24hz", 1920, 1080, {24, 1}, false, 480, 270},
    VideoModeInfo{NV_MODE_1080P2398, "1920*1080p 23.98hz", 1920, 1080, {24000, 1001}, false, 480, 270},
    VideoModeInfo{NV_MODE_1080P30, "1920*1080p 30hz", 1920, 1080, {30, 1}, false, 480, 270},
    VideoModeInfo{NV_MODE_1080I60, "1920*1080i 60hz", 1920, 1080, {30, 1}, true, 480, 270},
};

}  // namespace

const VideoModeInfo* FindVideoMode(std::uint32_t code) noexcept
{
    for (const auto& mode : kModes) {
        if (mode.code == code)
            return &mode;
    }
    return nullptr;
}

}  // namespace vexmira
