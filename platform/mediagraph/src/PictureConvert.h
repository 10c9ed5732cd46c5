#pragma once
// Decoded FFmpeg frames into the suite's picture layouts, through libswscale.
#include "Showpipe/MediaPicture.h"

#include <memory>

struct AVFrame;
struct SwsContext;

namespace showpipe {

// Converts decoded pictures of one stream; keeps its scaler between calls while the source stays the
// same. One converter per thread.
class PictureConverter {
public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Converts `frame` into `out` (allocated here) at `width` x `height` (0: the frame's own size).
    // The colour matrix follows the frame (BT.709 for HD pictures that do not say). An interlaced
    // picture scaled to another height is scaled field by field, so each output line keeps the time
    // of its field and the field order stays as it was. False on a size or format the scaler refuses;
    // `out` is then undefined.
    bool Convert(const AVFrame& frame, PictureFormat format, MediaPicture& out, int width = 0, int height = 0);

private:
    struct SwsFree {
        void operator()(SwsContext* ctx) const noexcept;
    };
    std::unique_ptr<SwsContext, SwsFree> m_sws;
    std::unique_ptr<SwsContext, SwsFree> m_swsField;
};

}  // namespace showpipe
