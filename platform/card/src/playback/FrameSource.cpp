#include "playback/FrameSource.h"

#include <algorithm>
#include <cstring>

namespace vexmira {

namespace {

class CSlateSource final : public IFrameSource {
public:
    CSlateSource(std::uint32_t mediaId, std::int64_t frames) : m_frames(frames)
    {
        // A muted colour of the clip's own, so consecutive clips look different in a preview.
        const std::uint32_t h = mediaId * 2654435761u;
        m_colour = 0xFF000000u | (40 + ((h >> 16) & 0x7F)) << 16 | (40 + ((h >> 8) & 0x7F)) << 8 | (40 + (h & 0x7F));
    }

    void Cue(std::int64_t) override {}

    DrawnPicture Draw(std::int64_t frame, BgraImage& out) override
    {
        FillRect(out, 0, 0, out.width, out.height, m_colour);
        const int barTop = out.height * 7 / 8;
        const int barHeight = std::max(2, out.height / 24);
        FillRect(out, 0, barTop, out.width, barTop + barHeight, 0xFF1E1E1Eu);
        if (m_frames > 0) {
            const auto done = std::min<std::int64_t>(frame + 1, m_frames) * out.width / m_frames;
            FillRect(out, 0, barTop, static_cast<int>(done), barTop + barHeight, 0xFFEBEBEBu);
        }
        // A marker that steps once per clip frame: a frozen picture is visible at a glance.
        const int size = std::max(2, out.height / 10);
        const int span = std::max(1, out.width - size);
        const int x = static_cast<int>((frame * 7) % span);
        FillRect(out, x, out.height / 3, x + size, out.height / 3 + size, 0xFFFFFFFFu);
        return {frame, false};
    }

private:
    const std::int64_t m_frames;
    std::uint32_t m_colour = 0;
};

}  // namespace

void IFrameSource::ReadSound(std::int64_t, int count, std::int16_t* out)
{
    if (count > 0)
        std::memset(out, 0, static_cast<std::size_t>(count) * 2 * sizeof(std::int16_t));
}

PictureRect FitPicture(int ax, int ay, int width, int height, int fx, int fy)
{
    PictureRect r{0, 0, width, height};
    if (ax <= 0 || ay <= 0 || fx <= 0 || fy <= 0 || width <= 0 || height <= 0)
        return r;
    // Compare ax/ay with fx/fy exactly; a difference under half a pixel is no difference.
    const std::int64_t lhs = static_cast<std::int64_t>(ax) * fy;
    const std::int64_t rhs = static_cast<std::int64_t>(fx) * ay;
    if (lhs > rhs) {
        // Wider than the frame: full width, bars above and below.
        // The nearest even number of lines: height * rhs / lhs, halved and rounded, doubled.
        const std::int64_t h = (static_cast<std::int64_t>(height) * rhs + lhs) / (2 * lhs) * 2;
        r.height = static_cast<int>(std::clamp<std::int64_t>(h, 2, height));
        // An even offset: a picture moved by one line would swap the fields of an interlaced mode.
        r.y = ((height - r.height) / 2) & ~1;
    } else if (lhs < rhs) {
        const std::int64_t w = (static_cast<std::int64_t>(width) * lhs + rhs) / (2 * rhs) * 2;
        r.width = static_cast<int>(std::clamp<std::int64_t>(w, 2, width));
        r.x = (width - r.width) / 2;
    }
    if (r.height == height)
        r.y = 0;
    if (r.width == width)
        r.x = 0;
    return r;
}

std::shared_ptr<IFrameSource> MakeSlateSource(std::uint32_t mediaId, std::int64_t frames)
{
    return std::make_shared<CSlateSource>(mediaId, frames);
}

}  // namespace vexmira
