// Composition of only what changed: the fast blend against the rule, the composer's changed
// rectangles, and whole renderers that compose only what changed against ones that redraw every
// field, over frames where objects move, change, appear, vanish, overlap, restack and leave the
// page, with the rendered-page block getting only the changed rows.
#include "CgFieldComposer.h"

#include "Figmora/CCGPageSever.h"
#include "Figmora/ICgPackageLoader.h"
#include "Figmora/wr_share_memory.h"

#include <Typeplan/FakeTextLayer.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

using figmora::CgChangedRows;
using figmora::CgFieldComposer;
using figmora::CgLayer;
using figmora::CRect;

namespace {

// ---- the fast blend ----

TEST(BlendPixelFast, EqualsTheRuleForEveryAlphaPair)
{
    const std::uint32_t channels[] = {0, 1, 2, 16, 127, 128, 129, 200, 253, 254, 255};
    for (std::uint32_t ad = 0; ad < 256; ++ad)
        for (std::uint32_t as = 0; as < 256; ++as)
            for (std::uint32_t dc : channels)
                for (std::uint32_t sc : channels) {
                    const std::uint32_t d = (ad << 24) | (dc << 16) | ((255 - dc) << 8) | (dc ^ 0x5A);
                    const std::uint32_t s = (as << 24) | (sc << 16) | ((sc * 7) & 0xFF) << 8 | (255 - sc);
                    const std::uint32_t expected = BlendCaptionPixel(d, s);
                    ASSERT_EQ(figmora::BlendPixelFast(d, s), expected) << std::hex << d << " under " << s;
                    std::uint32_t row = d;
                    figmora::BlendRow(&row, &s, 1);
                    ASSERT_EQ(row, expected) << std::hex << d << " under " << s;
                }
}

// Every alpha pair through whole vectors of pixels (rows of 16, neighbours of every kind beside
// each other), on the processor's widest variant and on the baseline one.
TEST(BlendRow, EveryAlphaPairInWholeVectorsEqualsTheRule)
{
    const std::uint32_t channels[] = {0, 1, 2, 16, 127, 128, 129, 200, 253, 254, 255};
    constexpr int kCount = 16;
    std::vector<std::uint32_t> under, over, expected;
    const auto check = [&] {
        std::vector<std::uint32_t> row = under;
        figmora::BlendRow(row.data(), over.data(), int(row.size()));
        ASSERT_EQ(row, expected);
        std::vector<std::uint32_t> fused(under.size(), 0u);
        figmora::BlendRowOver(fused.data(), under.data(), over.data(), int(fused.size()));
        ASSERT_EQ(fused, expected);
        std::vector<std::uint32_t> baseline(under.size(), 0u);
        figmora::BlendRowBaseline(baseline.data(), under.data(), over.data(), int(baseline.size()));
        ASSERT_EQ(baseline, expected);
        under.clear();
        over.clear();
        expected.clear();
    };
    for (std::uint32_t ad = 0; ad < 256; ++ad)
        for (std::uint32_t as = 0; as < 256; ++as)
            for (std::uint32_t dc : channels)
                for (std::uint32_t sc : channels) {
                    const std::uint32_t d = (ad << 24) | (dc << 16) | ((255 - dc) << 8) | (dc ^ 0x5A);
                    const std::uint32_t s = (as << 24) | (sc << 16) | ((sc * 7) & 0xFF) << 8 | (255 - sc);
                    under.push_back(d);
                    over.push_back(s);
                    expected.push_back(BlendCaptionPixel(d, s));
                    if (under.size() == kCount) {
                        ASSERT_NO_FATAL_FAILURE(check()) << std::hex << "alphas " << ad << " under " << as;
                    }
                }
}

// Rows long enough for the four-pixel steps, with runs of every kind and mixed ones.
TEST(BlendRow, RunsGiveWhatEachPixelGives)
{
    constexpr int kCount = 203;
    std::vector<std::uint32_t> under(kCount), over(kCount);
    std::uint32_t h = 12345;
    const auto next = [&h] { return h = h * 1664525u + 1013904223u; };
    const std::uint32_t alphas[] = {0, 0x01, 0x80, 0xFC, 0xFD, 0xFF};
    for (int pattern = 0; pattern < 64; ++pattern) {
        for (int i = 0; i < kCount; ++i) {
            // Runs of one kind now and then, so that whole runs of eight take the short ways.
            const int run = (i / 8 + pattern) % 4;
            const std::uint32_t ua = run == 0 ? 0x80 : alphas[next() % 6];
            const std::uint32_t oa = run == 0 ? 0 : run == 1 ? 0xFF : alphas[next() % 6];
            under[std::size_t(i)] = (ua << 24) | (next() & 0xFFFFFFu);
            over[std::size_t(i)] = (oa << 24) | (oa == 0 && next() % 2 ? 0u : next() & 0xFFFFFFu);
        }
        std::vector<std::uint32_t> expected = under;
        for (int i = 0; i < kCount; ++i)
            expected[std::size_t(i)] = BlendCaptionPixel(under[std::size_t(i)], over[std::size_t(i)]);
        std::vector<std::uint32_t> row = under;
        figmora::BlendRow(row.data(), over.data(), kCount);
        ASSERT_EQ(row, expected) << "pattern " << pattern;
        std::vector<std::uint32_t> fused(kCount, 0u);
        figmora::BlendRowOver(fused.data(), under.data(), over.data(), kCount);
        ASSERT_EQ(fused, expected) << "pattern " << pattern;
    }
}

// ---- the composer ----

struct Layers {
    std::vector<std::vector<std::uint32_t>> pixels;
    std::vector<CgLayer> layers;
    void Add(int key, CRect rect, std::uint32_t value)
    {
        pixels.emplace_back(std::size_t(rect.Width() * rect.Height()), value);
        layers.push_back({reinterpret_cast<const void*>(std::uintptr_t(key)), 0, rect, nullptr});
        for (std::size_t i = 0; i < layers.size(); ++i)
            layers[i].pixels = pixels[i].data();
    }
};

TEST(CgFieldComposer, RecomposesOnlyWhereALayerChangedMovedOrVanished)
{
    constexpr int kWidth = 32;
    constexpr int kHeight = 16;
    std::vector<std::uint32_t> frame(kWidth * kHeight, 0xDEADBEEFu);
    CgFieldComposer composer;
    CgChangedRows changed;
    changed.Resize(kHeight);
    Layers page;
    page.Add(1, {0, 0, 8, 8}, 0xFF0000FFu);
    page.Add(2, {10, 2, 20, 6}, 0x80FFFFFFu);

    composer.Compose(frame.data(), kWidth, kHeight, 0, false, 0, page.layers, changed);
    EXPECT_EQ(composer.LastDirty(), (std::vector<CRect>{{0, 0, kWidth, kHeight}})) << "a new frame is composed whole";
    EXPECT_EQ(frame[0], 0xFF0000FFu);
    EXPECT_EQ(frame[std::size_t(kWidth * 15 + 31)], 0u);

    composer.Compose(frame.data(), kWidth, kHeight, 0, false, 0, page.layers, changed);
    EXPECT_TRUE(composer.LastDirty().empty()) << "nothing changed";

    page.pixels[1][std::size_t(2 * 10 + 3)] = 0x10101010u;  // row 2 of the second layer: frame row 4
    composer.Compose(frame.data(), kWidth, kHeight, 0, false, 0, page.layers, changed);
    EXPECT_EQ(composer.LastDirty(), (std::vector<CRect>{{10, 4, 20, 5}})) << "only the changed row";

    page.layers[0].rect = {20, 10, 28, 18};  // moved, partly off the page
    composer.Compose(frame.data(), kWidth, kHeight, 0, false, 0, page.layers, changed);
    EXPECT_EQ(composer.LastDirty(), (std::vector<CRect>{{0, 0, 8, 8}, {20, 10, 28, 16}}));
    EXPECT_EQ(frame[0], 0u) << "the old place is cleared";

    page.layers.erase(page.layers.begin());  // vanished
    composer.Compose(frame.data(), kWidth, kHeight, 0, false, 0, page.layers, changed);
    EXPECT_EQ(composer.LastDirty(), (std::vector<CRect>{{20, 10, 28, 16}}));
    EXPECT_EQ(frame[std::size_t(kWidth * 12 + 22)], 0u);
}

TEST(CgFieldComposer, KeepsEachFieldApartAndComposesOnlyItsRows)
{
    constexpr int kWidth = 8;
    constexpr int kHeight = 8;
    std::vector<std::uint32_t> frame(kWidth * kHeight, 0u);
    CgFieldComposer composer;
    CgChangedRows changed;
    changed.Resize(kHeight);
    Layers field0;
    field0.Add(1, {0, 1, 8, 5}, 0xFF000001u);
    Layers field1;
    field1.Add(1, {0, 1, 8, 5}, 0xFF000002u);
    for (int frameNo = 0; frameNo < 3; ++frameNo) {
        composer.Compose(frame.data(), kWidth, kHeight, 0, true, 0, field0.layers, changed);
        if (frameNo > 0) {
            EXPECT_TRUE(composer.LastDirty().empty()) << "field 0 is as it was in the last frame's field 0";
        }
        composer.Compose(frame.data(), kWidth, kHeight, 1, true, 0, field1.layers, changed);
        if (frameNo > 0) {
            EXPECT_TRUE(composer.LastDirty().empty());
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        const std::uint32_t expected = y < 1 || y >= 5 ? 0u : (y % 2 == 0 ? 0xFF000001u : 0xFF000002u);
        EXPECT_EQ(frame[std::size_t(y * kWidth)], expected) << "row " << y;
    }
}

// The frame the rule gives: every layer's rows of the field's parity, from a clear frame at field 0.
void ReferenceField(std::vector<std::uint32_t>& frame, int width, int height, int field,
                    const std::vector<CgLayer>& layers)
{
    if (field == 0)
        std::fill(frame.begin(), frame.end(), 0u);
    for (const CgLayer& layer : layers)
        for (int y = std::max(layer.rect.top, 0); y < std::min(layer.rect.bottom, height); ++y) {
            if (y % 2 != field)
                continue;
            for (int x = std::max(layer.rect.left, 0); x < std::min(layer.rect.right, width); ++x) {
                std::uint32_t& d = frame[std::size_t(y * width + x)];
                d = BlendCaptionPixel(d, layer.pixels[std::size_t((y - layer.rect.top) * layer.rect.Width() +
                                                                  (x - layer.rect.left))]);
            }
        }
}

// A band with a text running over all of it, a still logo, a square crossing the band and the
// page edges, and a square that comes and goes: field by field as the rule composes them.
TEST(CgFieldComposer, GivesTheFullRedrawWhileLayersChangeMoveComeAndGo)
{
    constexpr int kWidth = 40;
    constexpr int kHeight = 30;
    std::vector<std::uint32_t> frame(kWidth * kHeight, 0u), reference(kWidth * kHeight, 0u);
    CgFieldComposer composer;
    CgChangedRows changed;
    changed.Resize(kHeight);
    std::uint32_t h = 99;
    const auto random = [&h] { return h = h * 1664525u + 1013904223u; };
    const auto fill = [&](std::vector<std::uint32_t>& pixels, std::size_t count, std::uint32_t alpha) {
        pixels.resize(count);
        for (auto& p : pixels) {
            const std::uint32_t a = alpha != 0 ? alpha : (random() % 3 == 0 ? 0u : (random() >> 24));
            p = a == 0 && random() % 2 ? 0u : (a << 24) | (random() & 0xFFFFFFu);
        }
    };
    std::vector<std::uint32_t> band, text, logo, mover, blinker;
    fill(band, 40 * 8, 0x90);
    fill(logo, 10 * 6, 0);
    fill(mover, 12 * 12, 0);
    fill(blinker, 6 * 6, 0);
    for (int f = 0; f < 120; ++f) {
        for (int field = 0; field < 2; ++field) {
            if (f % 3 != 1)
                fill(text, 40 * 8, 0);  // still for a field now and then
            std::vector<CgLayer> layers;
            layers.push_back({&band, 1, {0, 10, 40, 18}, band.data()});
            layers.push_back({&band, 0, {0, 10, 40, 18}, text.data()});
            layers.push_back({&logo, 0, {5, 2, 15, 8}, logo.data()});
            const int x = f % 60 - 15;
            layers.push_back({&mover, 0, {x, x / 2, x + 12, x / 2 + 12}, mover.data()});
            if ((f / 5) % 2 == 0)
                layers.insert(layers.begin() + 2, {&blinker, 0, {30, 14, 36, 20}, blinker.data()});
            composer.Compose(frame.data(), kWidth, kHeight, field, true, 0, layers, changed);
            ReferenceField(reference, kWidth, kHeight, field, layers);
        }
        ASSERT_EQ(frame, reference) << "frame " << f;
    }
}

// A box and a badge lying within a band redrawn every field are not looked at while it moves;
// what they change meanwhile must show once the band stands still, vanishes or moves again, and
// once a layer that came over them stays.
TEST(CgFieldComposer, LayersWithinAMovingBandStillShowTheirChanges)
{
    constexpr int kWidth = 36;
    constexpr int kHeight = 20;
    std::vector<std::uint32_t> frame(kWidth * kHeight, 0u), reference(kWidth * kHeight, 0u);
    CgFieldComposer composer;
    CgChangedRows changed;
    changed.Resize(kHeight);
    std::uint32_t h = 7;
    const auto random = [&h] { return h = h * 1664525u + 1013904223u; };
    const auto fill = [&](std::vector<std::uint32_t>& pixels, std::size_t count, std::uint32_t alpha) {
        pixels.resize(count);
        for (auto& p : pixels) {
            const std::uint32_t a = alpha != 0 ? alpha : (random() % 3 == 0 ? 0u : (random() >> 24));
            p = a == 0 && random() % 2 ? 0u : (a << 24) | (random() & 0xFFFFFFu);
        }
    };
    const CRect bandRect{0, 4, 32, 12};
    const CRect badgeRect{4, 6, 10, 10};
    std::vector<std::uint32_t> box, text, badge;
    fill(box, 32 * 8, 0x90);
    fill(text, 32 * 8, 0);
    fill(badge, 6 * 4, 0);
    // Per frame: whether the band's text moves, is shown, and what else changes.
    const auto moving = [](int f) { return f < 30 || (f >= 40 && f < 70); };
    const auto shown = [](int f) { return f < 50 || f >= 58; };
    // At last a curtain comes over it all for good, and the box changes for that one frame only.
    constexpr int kCurtain = 84;
    std::vector<std::uint32_t> curtain, kept;
    fill(curtain, 36 * 14, 0);
    for (int f = 0; f < 90; ++f) {
        for (int field = 0; field < 2; ++field) {
            if (moving(f))
                fill(text, 32 * 8, 0);
            if (f < 80 && f % 6 == 5 && field == 1)
                fill(box, 32 * 8, 0x90);  // the box changes under the moving text
            if (f < 80 && f % 4 == 2)
                fill(badge, 6 * 4, 0);
            if (f == kCurtain && field == 0) {
                kept = box;
                fill(box, 32 * 8, 0x90);
            }
            if (f == kCurtain + 1 && field == 0)
                box = kept;
            std::vector<CgLayer> layers;
            layers.push_back({&box, 1, bandRect, box.data()});
            if (shown(f))
                layers.push_back({&box, 0, bandRect, text.data()});
            layers.push_back({&badge, 0, badgeRect, badge.data()});
            if (f >= kCurtain)
                layers.push_back({&curtain, 0, {0, 2, 36, 16}, curtain.data()});
            composer.Compose(frame.data(), kWidth, kHeight, field, true, 0, layers, changed);
            ReferenceField(reference, kWidth, kHeight, field, layers);
        }
        ASSERT_EQ(frame, reference) << "frame " << f;
    }
}

// ---- whole renderers: changed regions against the full redraw ----

struct Measurer : typeplan::FakeTextLayer {};

// What a scripted object shows at one of its Doit calls (one per field).
struct Shot {
    bool shown = true;
    int x = 0, y = 0, width = 0, height = 0;
    std::uint32_t seed = 0;  // the pixels change with it
    bool stale = false;      // resized without a new rendering: its pixel array is short
};
using Script = std::function<Shot(int step)>;

std::uint32_t PixelOf(std::uint32_t seed, int x, int y)
{
    std::uint32_t h = seed * 0x9E3779B1u ^ std::uint32_t(x) * 0x85EBCA77u ^ std::uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // Every case of the rule: clear, all-zero, faint, half, almost and fully opaque pixels.
    static const std::uint32_t kAlphas[] = {0, 0, 0x10, 0x80, 0xC0, 0xFC, 0xFE, 0xFF};
    if ((h & 15) == 0)
        return 0;
    return (kAlphas[(h >> 4) & 7] << 24) | (h >> 8 & 0xFFFFFFu);
}

class ScriptedObject final : public CCgObject {
public:
    explicit ScriptedObject(Script script) : m_script(std::move(script)) { m_bNeedContent = 0; }
    int PreviewDo(int) override { return 1; }
    int Doit() override
    {
        const Shot shot = m_script(m_step++);
        if (!shot.shown)
            return 0;
        if (shot.stale) {
            SetWidth(shot.width);
            SetHeight(shot.height);
            return 1;
        }
        if (shot.width != m_nWidth || shot.height != m_nHeight) {
            SetWidth(shot.width);
            SetHeight(shot.height);
            m_seed = ~shot.seed;
        }
        SetPosition({shot.x, shot.y});
        if (shot.seed != m_seed || !m_bDibMapReady) {
            if (!AllocateDibMapData())
                return 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                    m_pDibMap[std::size_t(y * shot.width + x)] = PixelOf(shot.seed, x, y);
            m_bDibMapReady = 1;
            m_seed = shot.seed;
        }
        return 1;
    }

private:
    Script m_script;
    int m_step = 0;
    std::uint32_t m_seed = 0;
};

constexpr int kPageWidth = 64;
constexpr int kPageHeight = 48;

// The page: a crawl through and off the page, a static box, a roll leaving at the top, a blinking
// square over the box, a picture growing out of the top-left corner, a static band; the fields of
// a frame differ for the moving ones.
std::vector<Script> PageScripts()
{
    return {
        [](int s) { return Shot{true, 64 - 3 * s, 30, 80, 10, std::uint32_t(100 + s)}; },
        [](int) { return Shot{true, 10, 5, 40, 20, 7}; },
        [](int s) { return Shot{true, 40, 48 - s, 20, 30, std::uint32_t(300 + s / 2)}; },
        [](int s) { return Shot{(s / 7) % 2 == 0, 20, 20, 16, 16, std::uint32_t(400 + s / 14)}; },
        [](int s) { return Shot{true, -5, -5, 10 + (s / 11) * 3, 8 + (s / 11) * 2, std::uint32_t(500 + s / 11)}; },
        [](int) { return Shot{true, 0, 40, 30, 8, 9}; },
        // Now and then a size changed since the last rendering: the object sits out that field.
        [](int s) {
            const bool stale = s % 9 == 4;
            return Shot{true, 44, 2, stale ? 18 : 12, stale ? 14 : 10, std::uint32_t(700 + s / 9), stale};
        },
    };
}

class ScriptLoader final : public ICgPackageLoader {
public:
    bool LoadPackage(const QString&, const CgDrawContext&, std::vector<std::unique_ptr<CCgObject>>& page,
                     std::string&) override
    {
        for (Script& script : PageScripts())
            page.push_back(std::make_unique<ScriptedObject>(std::move(script)));
        return true;
    }
};

// Makes its frames when the test asks.
class StillPage final : public CCGPageSever {
public:
    const std::uint32_t* Frame() { return m_pDibMap.get(); }

protected:
    void StartThreads() override {}
};

std::string BlockName()
{
    static std::atomic<int> counter{0};
    return "FieldComposerTest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

class ChangedRegions : public ::testing::TestWithParam<PAGERUNMODE> {};

TEST_P(ChangedRegions, GiveTheFramesOfTheFullRedrawAndTheBlockGetsThem)
{
    const PAGERUNMODE mode = GetParam();
    StillPage changedOnly;
    StillPage full;
    full.SetChangedRegionComposition(false);
    for (StillPage* page : {&changedOnly, &full}) {
        ASSERT_EQ(page->Init(std::make_shared<Measurer>(), kPageWidth, kPageHeight, mode, {0, 0}, nullptr, 1.0f), 1);
        page->SetMaxPageSize(kPageWidth, kPageHeight);
        page->SetPackageLoader(std::make_shared<ScriptLoader>());
        page->SetFrameWriteRetries(0, std::chrono::milliseconds(0));
    }
    const std::string name = BlockName();
    changedOnly.SetSharebufferName(QString::fromStdString(name));
    wr_share_memory consumer;
    if (mode == PAGERUNMODE_SHAREMEMORY) {
        ASSERT_EQ(changedOnly.CreateSharebuffer(), 1);
        ASSERT_TRUE(consumer.Open(name, 1, CCGPageSever::kFrameBlockBytes));
    }

    // Logo commands between frames, the same on both: boxes made, hidden, shown, restacked,
    // moved and deleted over the page objects.
    const auto command = [](CCGPageSever& page, int frame) {
        FontAtrribute attr;
        attr.SetDefault();
        attr.edgeColor = 24;
        attr.edgeAlpha = 12;
        attr.bkColor = 0x80402010u;
        switch (frame) {
        case 5: page.OpenCgFile(QStringLiteral("page.cg")); break;
        case 20: page.UpdateCGLogo(1, 10, 1, 1, {30, 25}, 0, QString(), attr, nullptr); break;
        case 25:
            attr.bkColor = 0xFE102040u;
            page.UpdateCGLogo(2, 10, 1, 1, {36, 28}, 0, QString(), attr, nullptr);
            break;
        case 40: page.ShowLogo(1, 0); break;
        case 50: page.ShowLogo(1, 1); break;
        case 60: page.MoveLogo(1, 3); break;
        case 70: page.UpdateCGLogo(2, 10, 2, 1, {-10, 40}, 0, QString(), attr, nullptr); break;
        case 80: page.DeleteLogo(1); break;
        case 90: page.ClearLogo(); break;
        case 100: page.StopCgFile(); break;
        case 105: page.OpenCgFile(QStringLiteral("page.cg")); break;
        default: break;
        }
    };
    std::vector<std::uint32_t> block(std::size_t(kPageWidth * kPageHeight));
    for (int frame = 0; frame < 130; ++frame) {
        for (StillPage* page : {&changedOnly, &full}) {
            command(*page, frame);
            ASSERT_EQ(page->GeneratePage(), 1);
        }
        ASSERT_EQ(std::memcmp(changedOnly.Frame(), full.Frame(), block.size() * 4), 0) << "frame " << frame;
        // Now and then the client misses a frame: the next one finds the block full and is
        // dropped, and the one after must bring the rows of both.
        if (mode == PAGERUNMODE_SHAREMEMORY && frame % 13 != 0) {
            void* view = consumer.BeginRead();
            ASSERT_NE(view, nullptr);
            std::memcpy(block.data(), static_cast<const std::uint8_t*>(view) + 16, block.size() * 4);
            consumer.EndRead(view);
            if (frame % 13 != 1) {
                ASSERT_EQ(std::memcmp(block.data(), full.Frame(), block.size() * 4), 0) << "block of frame " << frame;
            }
        }
    }
    if (mode == PAGERUNMODE_SHAREMEMORY) {
        EXPECT_EQ(changedOnly.GetDroppedFrames(), 10) << "the misses happened";
        // Only the frame is written: the reserved header bytes and the bytes behind it stay.
        ASSERT_EQ(changedOnly.GeneratePage(), 1);
        void* view = consumer.BeginRead();
        ASSERT_NE(view, nullptr);
        const auto* bytes = static_cast<const std::uint8_t*>(view);
        const std::size_t end = 16 + block.size() * 4;
        EXPECT_TRUE(std::all_of(bytes + 4, bytes + 16, [](std::uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(bytes + end, bytes + end + 65536, [](std::uint8_t b) { return b == 0; }));
        consumer.EndRead(view);
    }
}

INSTANTIATE_TEST_SUITE_P(RunModes, ChangedRegions, ::testing::Values(PAGERUNMODE_SHAREMEMORY, PAGERUNMODE_PREVIEW),
                         [](const auto& info) { return info.param == PAGERUNMODE_SHAREMEMORY ? "Service" : "Preview"; });

}  // namespace
