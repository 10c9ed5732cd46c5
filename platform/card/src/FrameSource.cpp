#include "FrameSource.h"

#include <algorithm>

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

    void Draw(std::int64_t frame, BgraImage& out) override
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
    }

private:
    const std::int64_t m_frames;
    std::uint32_t m_colour = 0;
};

}  // namespace

std::shared_ptr<IFrameSource> MakeSlateSource(std::uint32_t mediaId, std::int64_t frames)
{
    return std::make_shared<CSlateSource>(mediaId, frames);
}

}  // namespace vexmira
