// Any bytes as render command packs through the decoder and the dispatcher (renderers that do
// nothing but check what reaches them), and any byte stream cut at any points through the server's
// pack reader. Nothing may be read outside the area, and every text must stay within its field.
#include "Glyphhost/CCgCommandDispatcher.h"
#include "Glyphhost/CgCommandPack.h"
#include "Glyphhost/Logo_Update_Param.h"

#include "PackFrameReader.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace glyphhost;

class NullRenderer final : public ICgPageRenderer {
public:
    void SetMaxPageSize(int w, int h) override
    {
        if (w < 1 || w > kMaxCanvasWidth || h < 1 || h > kMaxCanvasHeight)
            std::abort();  // the dispatcher let an oversize canvas through
    }
    int StopCgScreen() override { return 0; }
    int OpenCgFile(const QString& path) override
    {
        if (path.size() > int(kCgPathBytes))  // at most one character per byte of the field
            std::abort();
        return 0;
    }
    figmora::MosaicTable GetMosaicTable() const override { return {}; }
    int StopCgFile() override { return 0; }
    int UpdateCGLogo(int, int, int, int, QPoint, int, const QString& text, const FontAtrribute&,
                     const Logo_Ext_Param&) override
    {
        if (text.size() > int(Logo_Update_Param::kTextBytes))
            std::abort();
        return 0;
    }
    int MoveLogo(int, int) override { return 0; }
    int DeleteLogo(int) override { return 0; }
    int ShowLogo(int, int) override { return 0; }
    int ClearLogo() override { return 0; }
};

class Channels final : public ICgChannelTable {
public:
    std::optional<int> AllocCgChannel(std::int32_t key) override
    {
        for (int i = 0; i < kCgChannelCount; ++i)
            if (keys[i] == 0) {
                keys[i] = key;
                return i;
            }
        return std::nullopt;
    }
    void FreeCgChannel(int channel) override { keys.at(std::size_t(channel)) = 0; }
    std::int32_t GetChannelKey(int channel) const override { return keys.at(std::size_t(channel)); }
    void SetBackEvent(int channel) override { (void)keys.at(std::size_t(channel)); }
    ICgPageRenderer& Renderer(int channel) override
    {
        (void)keys.at(std::size_t(channel));
        return renderer;
    }
    void SetCanvasSize(int, int) override {}

    std::array<std::int32_t, kCgChannelCount> keys{};
    NullRenderer renderer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t selector = data[1];
    data += 2;
    size -= 2;
    if (mode & 1) {
        // A stream cut where the selector's bits say, through the reader the server uses.
        ferrylink::PackFrameReader reader;
        std::size_t at = 0;
        std::size_t piece = 1 + selector;
        while (at < size) {
            std::span<const std::uint8_t> in(data + at, std::min(piece, size - at));
            at += in.size();
            while (!in.empty()) {
                in = in.subspan(reader.Feed(in));
                if (reader.Ready()) {
                    _DATA_PACK_INFO pack = reader.Take();
                    (void)ReadHeader(pack);
                }
            }
            piece = piece * 7 % 5000 + 1;
        }
        return 0;
    }
    std::mutex lock;
    Channels channels;
    // The pack's own channel is bound to its key now and then, so the renderer paths are reached.
    _DATA_PACK_INFO pack;
    std::memcpy(pack.data.data(), data, std::min(size, pack.data.size()));
    const CgPackHeader h = ReadHeader(pack);
    if ((selector & 1) && h.channel >= 0 && h.channel < kCgChannelCount)
        channels.keys[std::size_t(h.channel)] = h.key;
    CCgCommandDispatcher dispatcher(channels, lock, [](const QString&) {});
    dispatcher.OnCgCommand(pack);
    return 0;
}
