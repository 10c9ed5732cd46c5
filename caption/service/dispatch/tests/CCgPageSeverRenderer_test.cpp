// The dispatcher over a real page renderer: the commands a caption client sends reach the page as
// the protocol says, and the renderer's refusals come back as the reply status.
#include "Typeplan/FakeTextLayer.h"
#include "Glyphhost/CCgCommandDispatcher.h"
#include <Typeplan/FakeTextLayer.h>
#include "Glyphhost/CCgPageSeverRenderer.h"
#include "Glyphhost/CgCommandPack.h"
#include "Glyphhost/Logo_Update_Param.h"
#include "Typeplan/FakeTextLayer.h"

#include <gtest/gtest.h>

using namespace glyphhost;
using ferrylink::GetI32;
using ferrylink::PutI32;

namespace {

// Adds nothing to the fake text layer; it gives the page a text layer without real fonts.
struct Measurer : typeplan::FakeTextLayer {};

// Channel 0 bound to connection 7, backed by one real page renderer.
class OneChannel final : public ICgChannelTable {
public:
    OneChannel()
    {
        page.Init(std::make_shared<Measurer>(), 720, 576, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f);
        page.SetMaxPageSize(720, 576);
    }
    // No channel is ever handed out: the binding is fixed in GetChannelKey, so these tests send no
    // start command.
    std::optional<int> AllocCgChannel(std::int32_t) override { return std::nullopt; }
    void FreeCgChannel(int) override { page.Uninit(); }
    std::int32_t GetChannelKey(int channel) const override { return channel == 0 ? 7 : 0; }
    void SetBackEvent(int) override {}
    // The channel number can be ignored because the dispatcher's key check lets key 7 through on
    // channel 0 alone.
    ICgPageRenderer& Renderer(int) override { return renderer; }
    void SetCanvasSize(int, int) override {}

    // Must stay declared before the renderer, which is built from it.
    CCGPageSever page;
    CCgPageSeverRenderer renderer{page};
};

// One pack serves all sends of a test, so bytes of an earlier reply stay in it until a builder
// overwrites them.
class DispatchToPage : public ::testing::Test {
protected:
    std::int32_t Send(const std::function<void(_DATA_PACK_INFO&)>& build)
    {
        build(m_pack);
        PutI32(m_pack, kOffsetKey, 7);
        m_dispatcher.OnCgCommand(m_pack);
        return GetI32(m_pack, kOffsetStatus);
    }
    OneChannel m_channel;
    std::mutex m_lock;
    // Keeps references to the channel table and the mutex, so it is declared after both.
    CCgCommandDispatcher m_dispatcher{m_channel, m_lock, nullptr};
    _DATA_PACK_INFO m_pack;
};

// The steps build on each other: logo 4, added first, is the one later hidden, moved and cleared.
TEST_F(DispatchToPage, CommandsReachThePageAndRefusalsComeBack)
{
    EXPECT_EQ(Send([](auto& p) { BuildSetCgMode(p, 0, 1920, 1080); }), 0);
    // Four bytes per pixel: 1920 x 1080 x 4 = 8294400.
    EXPECT_EQ(m_channel.page.GetFrameBytes(), 1920 * 1080 * 4);

    Logo_Update_Param box;
    box.id = 4;
    box.type = 10;
    box.operation = 1;
    box.visible = 1;
    FontAtrribute attr;
    attr.SetDefault();
    attr.edgeColor = 100;
    attr.edgeAlpha = 50;
    attr.bkColor = 0x80FFFFFFu;
    box.SetAttributes(attr);
    EXPECT_EQ(Send([&](auto& p) { BuildUpdateCgLogo(p, 0, box); }), 0);
    // ASSERT, since front() on an empty list is undefined.
    ASSERT_EQ(m_channel.page.LogoList().size(), 1u);
    // No width is set by name above; the 100 is the number put into edgeColor.
    EXPECT_EQ(m_channel.page.LogoList().front()->GetWidth(), 100);

    box.type = 14;
    EXPECT_EQ(Send([&](auto& p) { BuildUpdateCgLogo(p, 0, box); }), 1) << "a type outside 1-13";
    box.type = 10;
    box.operation = 2;
    box.id = 5;
    EXPECT_EQ(Send([&](auto& p) { BuildUpdateCgLogo(p, 0, box); }), 1) << "an update of an unknown id";
    EXPECT_EQ(Send([](auto& p) { BuildShowLogo(p, 0, 9, 1); }), 1);
    EXPECT_EQ(Send([](auto& p) { BuildShowLogo(p, 0, 4, 0); }), 0);
    EXPECT_EQ(m_channel.page.LogoList().front()->IsVisible(), 0);
    EXPECT_EQ(Send([](auto& p) { BuildMoveLogo(p, 0, 4, 5); }), 1);

    // No project reader yet: the open fails, the reply still says 0 with an empty mosaic table.
    for (auto& b : m_pack.data)
        b = 0xEE;
    EXPECT_EQ(Send([](auto& p) { BuildOpenCgFile(p, 0, QStringLiteral("/cg/none.cg")); }), 0);
    // The data was filled with 0xEE beforehand, so a zero here was written by this reply and is no
    // leftover.
    EXPECT_EQ(GetI32(m_pack, 24), 0) << "mosaic count";
    EXPECT_EQ(Send([](auto& p) { BuildCommand(p, CG_SERVER_CLEARLOGO, 0); }), 0);
    // Logo 4 is removed although it was hidden.
    EXPECT_TRUE(m_channel.page.LogoList().empty());
    EXPECT_EQ(Send([](auto& p) { BuildCommand(p, CG_SERVER_CLEARCGSCREEN, 0); }), 0);
}

}  // namespace
