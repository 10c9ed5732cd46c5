// Picture and animation logos through the page renderer's UpdateCGLogo, with the steps the picture
// classes register, on a page the test generates and reads back.
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgImage.h"

#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace picture_logo_test {

// A timer the test fires by hand; the last one made stands in `g_lastTimer`.
class HandTimer final : public figmora::ICgAnimationTimer {
public:
    void Start(std::chrono::milliseconds, std::function<void()> onTick) override
    {
        m_tick = std::move(onTick);
        m_active = true;
    }
    void Stop() override { m_active = false; }
    bool IsActive() const override { return m_active; }
    // Steps like a tick 40 ms after the last: the frame the animation asked for is decoded first,
    // and the one this tick asks for before the test looks.
    explicit HandTimer(CCgAnimation* owner = nullptr) : m_owner(owner) {}
    void Fire()
    {
        if (m_owner)
            m_owner->WaitForReadAhead();
        if (m_active && m_tick)
            m_tick();
        if (m_owner)
            m_owner->WaitForReadAhead();
    }

private:
    std::function<void()> m_tick;
    bool m_active = false;
    CCgAnimation* m_owner;
};

HandTimer* g_lastTimer = nullptr;

// The library's animation with a timer the test steps: the renderer makes it by this name and
// finds the steps CCgAnimation registered through its declared base.
class HandTimedAnimation : public CCgAnimation {
    FIGMORA_DECLARE_DYNCREATE(HandTimedAnimation)
public:
    HandTimedAnimation()
    {
        SetTimerFactory([this] {
            auto timer = std::make_unique<HandTimer>(this);
            g_lastTimer = timer.get();
            return timer;
        });
    }
};

FIGMORA_IMPLEMENT_DYNCREATE(HandTimedAnimation, CCgAnimation)

}  // namespace picture_logo_test

namespace {

namespace fs = std::filesystem;
using picture_logo_test::g_lastTimer;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

void WritePng(const fs::path& path, int width, int height, std::uint32_t argb)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(argb);
    ASSERT_TRUE(image.save(Q(path), "PNG"));
}

// Makes frames by hand: the generation thread the first logo would start is never started, so
// no frame is composed between the test's own ticks and frames and each case runs in one order.
class TestPage : public CCGPageSever {
public:
    using CCGPageSever::EnableGenerate;
    using CCGPageSever::EndThreads;
    void StartThreads() override {}
    const std::uint32_t* Frame()
    {
        EnableGenerate();
        return GeneratePage() ? GetDibMapData() : nullptr;
    }
};

constexpr int kPageWidth = 32;
constexpr int kPageHeight = 16;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

class PictureLogo : public ::testing::Test {
protected:
    void SetUp() override
    {
        CgLogoClassNames names;
        names.animation = "HandTimedAnimation";
        m_page.SetLogoClassNames(names);
        ASSERT_EQ(m_page.Init(std::make_shared<typeplan::FakeTextLayer>(), kPageWidth, kPageHeight,
                              PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f),
                  1);
        m_page.SetMaxPageSize(kPageWidth, kPageHeight);
        g_lastTimer = nullptr;
    }
    void TearDown() override { m_page.EndThreads(); }

    unsigned Update(unsigned id, int type, const fs::path& path, std::uint32_t contentList = 0)
    {
        FontAtrribute attr;
        attr.SetDefault();
        attr.contentList = contentList;
        return m_page.UpdateCGLogo(id, type, 1, 1, {5, 3}, 0, Q(path), attr, nullptr);
    }
    // The 4 x 2 area at (5, 3) holds `colour` and nothing else on the page is drawn.
    void ExpectPictureAlone(std::uint32_t colour)
    {
        const std::uint32_t* frame = m_page.Frame();
        ASSERT_NE(frame, nullptr);
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x) {
                const bool inside = x >= 5 && x < 9 && y >= 3 && y < 5;
                EXPECT_EQ(frame[y * kPageWidth + x], inside ? colour : 0u) << x << "," << y;
            }
    }

    // Fires the timer until the picture area shows `colour`, at most three times; once a picture
    // is on the page, no frame on the way is blank.
    void StepUntilShown(std::uint32_t colour)
    {
        bool shown = false;
        for (int tick = 0; tick < 3; ++tick) {
            g_lastTimer->Fire();
            const std::uint32_t* frame = m_page.Frame();
            ASSERT_NE(frame, nullptr);
            const std::uint32_t pixel = frame[3 * kPageWidth + 5];
            if (shown) {
                EXPECT_NE(pixel, 0u) << "a blank tick at tick " << tick;
            }
            shown = shown || pixel != 0;
            if (pixel == colour)
                return ExpectPictureAlone(colour);
        }
        FAIL() << "the animation never showed " << std::hex << colour;
    }

    airvane_test::TempDir m_dir;
    TestPage m_page;
};

TEST_F(PictureLogo, ShowsThePicturesPixelsOnThePage)
{
    WritePng(m_dir / "logo.png", 4, 2, kGreen);
    ASSERT_EQ(Update(7, 4, m_dir / "logo.png"), 0u);
    ASSERT_EQ(m_page.LogoList().size(), 1u);
    EXPECT_EQ(m_page.GetCgClassType(m_page.LogoList().front().get()), 4);
    ExpectPictureAlone(kGreen);
    ExpectPictureAlone(kGreen);  // and on the next frame as well
}

TEST_F(PictureLogo, AnimationStepsToItsNextFrameOnItsTimer)
{
    const std::uint32_t colours[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i)
        WritePng(m_dir / ("run000" + std::to_string(i + 1) + ".png"), 4, 2, colours[i]);
    ASSERT_EQ(Update(8, 5, m_dir / "run0001.png"), 0u);
    ASSERT_EQ(m_page.LogoList().size(), 1u);
    EXPECT_EQ(m_page.GetCgClassType(m_page.LogoList().front().get()), 5);
    ASSERT_NE(g_lastTimer, nullptr) << "the logo started no timer";
    ASSERT_TRUE(g_lastTimer->IsActive());

    // The first tick shows the first frame. The first composed frame starts the logo, which begins
    // its item again at the first frame: the picture on air stays (no blank tick) until the item's
    // frames come, then each tick steps to the next frame, round again.
    g_lastTimer->Fire();
    ExpectPictureAlone(kRed);
    StepUntilShown(kGreen);
    for (std::uint32_t expected : {kBlue, kRed, kGreen}) {
        g_lastTimer->Fire();
        ExpectPictureAlone(expected);
    }
}

TEST_F(PictureLogo, AnimationTicksOfAnotherTimerIdChangeNothing)
{
    WritePng(m_dir / "run0001.png", 4, 2, kRed);
    WritePng(m_dir / "run0002.png", 4, 2, kGreen);
    ASSERT_EQ(Update(8, 5, m_dir / "run0001.png"), 0u);
    ASSERT_NE(g_lastTimer, nullptr);
    m_page.Frame();
    StepUntilShown(kGreen);
    auto& animation = static_cast<CCgAnimation&>(*m_page.LogoList().front());
    m_page.OnAnimationTimer(animation.GetTimerID() + 1000);
    ExpectPictureAlone(kGreen);
    m_page.OnAnimationTimer(animation.GetTimerID());
    ExpectPictureAlone(kRed);
}

// A package whose page holds one animation, prepared as the project reader prepares it.
class AnimationPackage final : public ICgPackageLoader {
public:
    explicit AnimationPackage(QString firstFile) : m_firstFile(std::move(firstFile)) {}
    bool LoadPackage(const QString&, const CgDrawContext& ownerContext, std::vector<std::unique_ptr<CCgObject>>& page,
                     std::string&) override
    {
        auto animation = std::make_unique<picture_logo_test::HandTimedAnimation>();
        animation->SetMaxPageSize(kPageWidth, kPageHeight);
        if (!animation->Init(&ownerContext, 5, 3, m_firstFile, nullptr))
            return false;
        page.push_back(std::move(animation));
        return true;
    }

private:
    QString m_firstFile;
};

// An animation on an opened page plays on the timer the renderer starts for it.
TEST_F(PictureLogo, AnimationOnAnOpenedPagePlaysOnItsTimer)
{
    const std::uint32_t colours[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i)
        WritePng(m_dir / ("run000" + std::to_string(i + 1) + ".png"), 4, 2, colours[i]);
    m_page.SetPackageLoader(std::make_shared<AnimationPackage>(Q(m_dir / "run0001.png")));
    ASSERT_EQ(m_page.OpenCgFile(QStringLiteral("page.cg")), 0u);
    ASSERT_EQ(m_page.PageList().size(), 1u);
    ASSERT_NE(g_lastTimer, nullptr) << "the opened page started no timer";
    ASSERT_TRUE(g_lastTimer->IsActive());
    m_page.Frame();
    StepUntilShown(kGreen);
    for (std::uint32_t expected : {kBlue, kRed}) {
        g_lastTimer->Fire();
        ExpectPictureAlone(expected);
    }
}

// A logo whose picture cannot be shown is refused, so the client hears of it, unless a content
// list comes with it to name the pictures.
TEST_F(PictureLogo, MissingPictureIsRefusedUnlessAContentListFollows)
{
    WritePng(m_dir / "flat.png", 4, 2, kRed);
    struct Case {
        const char* what;
        int type;
        std::string file;
        std::uint32_t contentList;
        unsigned result;
    };
    const Case cases[] = {
        {"missing picture", 4, "none.png", 0, 1},
        {"empty path", 4, "", 0, 1},
        {"missing animation", 5, "none0001.png", 0, 1},
        {"missing picture with its list", 4, "none.png", 1, 0},
        {"missing animation with its list", 5, "none0001.png", 1, 0},
        {"animation without a frame number shows a single picture", 5, "flat.png", 0, 0},
    };
    unsigned id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_page.ClearLogo();
        const fs::path path = c.file.empty() ? fs::path() : m_dir / c.file;
        EXPECT_EQ(Update(++id, c.type, path, c.contentList), c.result);
        EXPECT_EQ(m_page.LogoList().size(), c.result == 0 ? 1u : 0u);
    }
}

}  // namespace
