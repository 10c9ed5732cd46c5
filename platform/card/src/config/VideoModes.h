#pragma once
// The video modes the software card knows: picture size, frame rate and the size of preview pictures.
#include "clock/FrameRate.h"

#include <cstdint>
#include <string_view>

namespace vexmira {

struct VideoModeInfo {
    std::uint32_t code = 0;
    std::string_view name;
    int width = 0;
    int height = 0;
    FrameRate rate;
    bool interlaced = false;
    int previewWidth = 0;   // previews get scaled pictures: a full HD picture per frame per sink
    int previewHeight = 0;  // would cost 200 MB/s for nothing a panel can show
};

// nullptr for a code the card does not know.
const VideoModeInfo* FindVideoMode(std::uint32_t code) noexcept;

// The largest picture of any mode: the caption buffer is always this big.
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;

}  // namespace vexmira
