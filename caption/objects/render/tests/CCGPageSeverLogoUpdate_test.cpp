// An update in place is rendered outside the page lock: frames are composed, showing the logo as it
// was, while the update renders; an update whose logo changed on air meanwhile is prepared again.
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CgDrawContext.h"

#include <Typeplan/FakeTextLayer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace logo_update_test {

// Called on the thread that renders the filled rectangle below, before it draws.
std::function<void()> g_onRender;

// The library's filled rectangle with a hook in its drawing.
class HookedFill : public CCgFillRectObject {
    FIGMORA_DECLARE_DYNCREATE(HookedFill)
public:
    int MakeBitmap(CgDrawContext& dc, int x, int y) override
    {
        if (g_onRender)
            g_onRender();
        return CCgFillRectObject::MakeBitmap(dc, x, y);
    }
};

FIGMORA_IMPLEMENT_DYNCREATE(HookedFill, CCgFillRectObject)

// The filled rectangle's steps, with its own copy and hand-over.
void RegisterHookedFill()
{
    static const bool registered = [] {
        CCgFillRectObject fill;
        const CgLogoClassSteps* steps = FindCgLogoClassSteps(fill);
        EXPECT_NE(steps, nullptr);
        CgLogoClassSteps hooked = steps ? *steps : CgLogoClassSteps{};
        hooked.stage = &CgStagedUpdate<HookedFill>::Copy;
        hooked.adopt = &CgStagedUpdate<HookedFill>::Adopt;
        return RegisterCgLogoClass("HookedFill", hooked);
    }();
    EXPECT_TRUE(registered);
}

// A page the test composes itself (no generation thread), which keeps the first pixel of the
// logo's layer in the last field.
class Page : public CCGPageSever {
public:
    void StartThreads() override {}
    void OnFieldLayers(int, std::span<const figmora::CgLayer> layers) override
    {
        for (const figmora::CgLayer& layer : layers)
            if (layer.role == 0)
                logoPixel = layer.pixels[0];
    }
    std::uint32_t logoPixel = 0;
};

}  // namespace logo_update_test

namespace {

using namespace logo_update_test;
using namespace std::chrono_literals;

FontAtrribute Fill(std::uint32_t colour)
{
    FontAtrribute attr;
    attr.SetDefault();
    attr.bkColor = colour;
    attr.edgeColor = 8;  // width
    attr.edgeAlpha = 4;  // height
    return attr;
}

class LogoUpdateOffTheLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterHookedFill();
        CgLogoClassNames names;
        names.fillRect = "HookedFill";
        m_page.SetLogoClassNames(names);
        ASSERT_EQ(m_page.Init(std::make_shared<typeplan::FakeTextLayer>(), 64, 32, PAGERUNMODE_SHAREMEMORY, {0, 0},
                              nullptr, 1.0f),
                  1);
        m_page.SetMaxPageSize(64, 32);
        m_page.SetFrameWriteRetries(0, 0ms);
        ASSERT_EQ(m_page.UpdateCGLogo(1, 10, 1, 1, {4, 4}, 0, QString(), Fill(0xFF0000FFu), nullptr), 0u);
        ASSERT_EQ(m_page.GeneratePage(), 1);
        m_oldPixel = m_page.logoPixel;
        ASSERT_NE(m_oldPixel, 0u);
    }
    void TearDown() override
    {
        g_onRender = nullptr;
        m_page.Uninit();
    }
    // Runs on another thread, as the generation thread would: false when the page lock is taken.
    bool ComposeElsewhere()
    {
        return std::async(std::launch::async, [this] {
                   std::unique_lock lock(m_page.GetPageLock(), std::try_to_lock);
                   if (!lock.owns_lock())
                       return false;
                   lock.unlock();
                   return m_page.GeneratePage() == 1;
               })
            .get();
    }

    Page m_page;
    std::uint32_t m_oldPixel = 0;
};

TEST_F(LogoUpdateOffTheLock, AFrameIsComposedWhileTheUpdateRendersAndShowsTheLogoAsItWas)
{
    int renders = 0;
    bool composed = false;
    std::uint32_t shown = 0;
    g_onRender = [&] {
        ++renders;
        composed = ComposeElsewhere();
        shown = m_page.logoPixel;
    };
    ASSERT_EQ(m_page.UpdateCGLogo(1, 10, 2, 1, {4, 4}, 0, QString(), Fill(0xFF00FF00u), nullptr), 0u);
    g_onRender = nullptr;
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(composed) << "the update held the page lock while it rendered";
    EXPECT_EQ(shown, m_oldPixel) << "a frame during the update shows the logo as it was";
    ASSERT_EQ(m_page.GeneratePage(), 1);
    EXPECT_NE(m_page.logoPixel, m_oldPixel) << "the frame after the update shows the update";
}

// The generation thread steps a logo on air (here its item's start tick) while its update renders:
// the update is prepared again from the logo as it is now, and after the tries it runs on the logo
// under the lock. Either way the logo keeps what happened on air and shows the update.
TEST_F(LogoUpdateOffTheLock, ALogoChangedOnAirMeanwhileIsPreparedAgain)
{
    struct Case {
        int changes;  // renders during which the logo changes on air
        int renders;  // renders the update takes
    };
    const Case cases[] = {{1, 2}, {100, 3}};
    std::uint32_t colour = 0xFF00FF00u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changes);
        CCgObject* logo = m_page.LogoList().front().get();
        int renders = 0;
        std::uint32_t ticks = 0;
        g_onRender = [&] {
            ++renders;
            if (renders > c.changes)
                return;
            // As the generation thread would, under the lock; the last try holds it already, and
            // nothing can change then.
            std::async(std::launch::async, [&] {
                std::unique_lock lock(m_page.GetPageLock(), std::try_to_lock);
                if (lock.owns_lock())
                    ticks = ++logo->m_dwItemStartTick;
            }).get();
        };
        colour ^= 0x00FFFF00u;
        ASSERT_EQ(m_page.UpdateCGLogo(1, 10, 2, 1, {4, 4}, 0, QString(), Fill(colour), nullptr), 0u);
        g_onRender = nullptr;
        EXPECT_EQ(renders, c.renders);
        EXPECT_EQ(m_page.LogoList().front().get(), logo);
        EXPECT_EQ(logo->m_dwItemStartTick, ticks) << "what happened on air was lost";
        EXPECT_EQ(static_cast<CCgFillRectObject&>(*logo).m_clrFill, colour);
        ASSERT_EQ(m_page.GeneratePage(), 1);
        EXPECT_NE(m_page.logoPixel, m_oldPixel);
        m_oldPixel = m_page.logoPixel;
    }
}

}  // namespace
