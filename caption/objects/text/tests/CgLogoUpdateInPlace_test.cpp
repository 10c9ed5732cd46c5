// Updates in place of the text, shape and countdown logos: what an update does not set stays as it
// was, the logo stays the same object, and an update prepared off the page lock leaves the logo as
// an update on the logo itself under the lock does.
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTimeCountingObject.h"
#include "Figmora/CCgTimeObject.h"
#include "Figmora/Logo_Ext_Param.h"
#include "Figmora/Obj_TimeControl.h"

#include <PlatformOs/Clock.h>
#include <PlatformOs/FileTime.h>

#include <Typeplan/FakeTextLayer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

FontAtrribute Attributes(std::uint32_t bkAlpha = 0)
{
    FontAtrribute attr;
    attr.SetDefault();
    attr.font.lfHeight = -20;
    attr.speed = 4;
    attr.bkColor = (bkAlpha << 24) | 0x00123456u;
    attr.edgeColor = 64;  // types 10 and 11: width
    attr.edgeAlpha = 32;  // and height
    return attr;
}

// One composed layer: where it lay and its pixels.
struct Layer {
    figmora::CRect rect;
    std::vector<std::uint32_t> pixels;
    friend bool operator==(const Layer&, const Layer&) = default;
};

// A page with no generation thread (the test composes), which keeps the layers of the last frame.
class QuietPage : public CCGPageSever {
public:
    void StartThreads() override {}
    void OnFieldLayers(int, std::span<const figmora::CgLayer> layers) override
    {
        for (const figmora::CgLayer& layer : layers) {
            const std::size_t n = std::size_t(layer.rect.Width()) * std::size_t(layer.rect.Height());
            composed.push_back({layer.rect, std::vector<std::uint32_t>(layer.pixels, layer.pixels + n)});
        }
    }
    std::vector<Layer> Compose()
    {
        composed.clear();
        EXPECT_EQ(GeneratePage(), 1);
        return composed;
    }
    std::vector<Layer> composed;
};

class LogoUpdateInPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (QuietPage* page : {&m_page, &m_underLock}) {
            ASSERT_EQ(page->Init(m_layer, 720, 576, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f), 1);
            page->SetMaxPageSize(720, 576);
            page->SetFrameWriteRetries(0, 0ms);
        }
        m_underLock.SetUpdatesOffLock(false);
        m_ext.charSpacing = 3;
        m_ext.lineSpacing = 5;
        m_ext.startTime = 1;  // 00:00:01 to 23:59:59 local time
        m_ext.endTime = 86'399;
        m_ext.particleSize = 37;
        m_ext.vertical = 1;
        m_ext.wholeStringMode = 1;
        m_ext.bkMode = 1;
        m_ext.width = 300;
        m_ext.height = 120;
        m_ext.rows = std::vector<QString>{QStringLiteral("one"), QStringLiteral("two")};
    }
    void TearDown() override
    {
        m_page.Uninit();
        m_underLock.Uninit();
    }
    static CCgObject* Logo(const CCGPageSever& page, unsigned id)
    {
        for (const auto& logo : page.LogoList())
            if (logo->GetLogoID() == id)
                return logo.get();
        return nullptr;
    }

    std::shared_ptr<typeplan::FakeTextLayer> m_layer = std::make_shared<typeplan::FakeTextLayer>();
    Logo_Ext_Param m_ext;
    QuietPage m_page;
    QuietPage m_underLock;  // updates in place run on the logo under the page lock
};

// One logo type: made with an ext record and a background box, given state of its own on air, then
// updated with no ext record and a background colour without alpha.
struct KeepCase {
    int type;
    QString made;     // the text of the creation
    int madeRange;    // its fly range
    QString updated;  // the text of the update
    int updatedRange;
    std::function<void(CCgObject&)> onAir;         // state the logo has on air before the update
    std::function<void(const CCgObject&)> kept;    // what the update keeps
};

// Pieces every case checks: the time window of the creation's ext record.
void ExpectTimeWindowKept(const CCgObject& o)
{
    EXPECT_EQ(o.m_tStartTime, 1);
    EXPECT_EQ(o.m_tEndTime, 86'399);
}

std::vector<KeepCase> KeepCases()
{
    const auto spacingKept = [](const CCgObject& o, bool lines) {
        const auto& text = static_cast<const CCgTextObject&>(o);
        EXPECT_EQ(text.m_nCharSpace, 3);
        if (lines) {
            EXPECT_EQ(text.m_nLineSpace, 5);
        }
    };
    return {
        {3, QStringLiteral("hh:MM:ss#3"), 200, QStringLiteral("hh:MM"), 200,
         [](CCgObject& o) {
             o.m_nRepeat = 7;
             static_cast<CCgTimeObject&>(o).m_nDragSize = 321;
         },
         [=](const CCgObject& o) {
             const auto& clock = static_cast<const CCgTimeObject&>(o);
             EXPECT_EQ(clock.m_nShowMode, 3) << "no \"#\": the display mode stays";
             EXPECT_EQ(clock.m_nDragSize, 321) << "the service never sets a clock's drag size";
             EXPECT_EQ(clock.m_strTimeFormat, QStringLiteral("hh:MM"));
             EXPECT_EQ(o.m_nRepeat, 7);
             spacingKept(o, false);
         }},
        {8, QStringLiteral("news"), 300, QStringLiteral("sport"), 300,
         [](CCgObject& o) {
             Obj_TimeControl list;
             list.AddItem({});
             list.AddItem({});
             o.m_TimeControl = list;
         },
         [=](const CCgObject& o) {
             EXPECT_EQ(o.m_TimeControl.GetCount(), 2) << "no list in the command: the content list stays";
             EXPECT_EQ(static_cast<const CCgTextObject&>(o).m_bVertical, 0);
             spacingKept(o, true);
         }},
        {9, QStringLiteral("news"), 300, QStringLiteral("sport"), 300, [](CCgObject&) {},
         [=](const CCgObject& o) {
             EXPECT_EQ(static_cast<const CCgTextObject&>(o).m_bVertical, 1);
             spacingKept(o, true);
         }},
        {10, QString(), 0, QString(), 0,
         [](CCgObject& o) {
             o.m_nRepeat = 7;
             o.m_tStartTime = 1;  // no ext record reaches a filled rectangle
             o.m_tEndTime = 86'399;
             static_cast<CCgFillRectObject&>(o).m_clrChecker = 0xFF00FF00u;
         },
         [](const CCgObject& o) {
             EXPECT_EQ(o.m_nRepeat, 7);
             EXPECT_EQ(static_cast<const CCgFillRectObject&>(o).m_clrChecker, 0xFF00FF00u);
         }},
        {11, QString(), 0, QString(), 0, [](CCgObject& o) { o.m_nRepeat = 7; },
         [](const CCgObject& o) {
             EXPECT_EQ(static_cast<const CCgRectObject&>(o).m_nParticleSize, 37);
             EXPECT_EQ(o.m_nRepeat, 7);
         }},
        {12, QStringLiteral("one\ntwo"), 300, QStringLiteral("one\ntwo"), 300, [](CCgObject&) {},
         [=](const CCgObject& o) {
             const auto& text = static_cast<const CCgTextObjectEx&>(o);
             EXPECT_EQ(text.m_vecRows, (std::vector<QString>{QStringLiteral("one"), QStringLiteral("two")}));
             EXPECT_EQ(text.m_bVertical, 1);
             EXPECT_EQ(text.m_bDrawWhole, 1);
             EXPECT_EQ(text.GetBkModeVisible(), 1);
             spacingKept(o, true);
         }},
        {13, QStringLiteral("*"), 75, QStringLiteral("in *"), -1, [](CCgObject& o) { o.m_nRepeat = 7; },
         [=](const CCgObject& o) {
             const auto& counter = static_cast<const CCgTimeCountingObject&>(o);
             EXPECT_EQ(counter.m_nCountingTime.load(), 75) << "a negative range keeps the total";
             EXPECT_EQ(counter.m_bCounting.load(), 1) << "the count goes on";
             EXPECT_TRUE(counter.GetShowText().startsWith(QStringLiteral("in "))) << counter.GetShowText().toStdString();
             EXPECT_EQ(o.m_nRepeat, 7);
             spacingKept(o, false);
         }},
    };
}

TEST_F(LogoUpdateInPlace, KeepsWhatTheCommandDoesNotSetAndStaysTheSameObject)
{
    // Midday: inside every logo's time window, whenever the test runs.
    platform::ManualWallClock wall(platform::LocalFileTime{12LL * 3600 * platform::kFileTimeTicksPerSecond});
    platform::ManualSteadyClock tick(5000ms);
    unsigned id = 0;
    for (const KeepCase& c : KeepCases()) {
        SCOPED_TRACE(c.type);
        ++id;
        ASSERT_EQ(m_page.UpdateCGLogo(id, c.type, 1, 1, {10, 20}, c.madeRange, c.made, Attributes(0x80), &m_ext), 0u);
        CCgObject* logo = Logo(m_page, id);
        ASSERT_NE(logo, nullptr);
        CCgObject* box = logo->m_pBkObj;
        const bool hasBox = c.type != 10 && c.type != 11;
        EXPECT_EQ(box != nullptr, hasBox);
        {
            std::lock_guard lock(m_page.GetPageLock());
            logo->SetClocks(tick, wall);
            c.onAir(*logo);
        }
        m_page.Compose();  // on air once

        ASSERT_EQ(m_page.UpdateCGLogo(id, c.type, 2, 1, {30, 40}, c.updatedRange, c.updated, Attributes(0), nullptr), 0u);
        ASSERT_EQ(Logo(m_page, id), logo) << "an update in place keeps the object";
        EXPECT_EQ(logo->GetPosition(), (figmora::CPoint{30, 40}));
        ExpectTimeWindowKept(*logo);
        if (c.type == 12) {
            EXPECT_EQ(logo->m_pBkObj, nullptr) << "a multi-line text loses its box to a colour without alpha";
        } else {
            EXPECT_EQ(logo->m_pBkObj, box) << "the box made before stays";
        }
        c.kept(*logo);
        EXPECT_FALSE(m_page.Compose().empty()) << "the updated logo is composed";
    }
}

// The same commands and the same state on air give the same logo and the same frames, whether the
// update is prepared off the lock or runs on the logo under it.
TEST_F(LogoUpdateInPlace, PreparedOffTheLockGivesWhatAnUpdateUnderTheLockGives)
{
    platform::ManualWallClock wall(platform::LocalFileTime{(12LL * 3600 + 34 * 60 + 56) * platform::kFileTimeTicksPerSecond});
    platform::ManualSteadyClock tick(5000ms);
    unsigned id = 100;
    for (KeepCase c : KeepCases()) {
        SCOPED_TRACE(c.type);
        ++id;
        if (c.type == 13) {
            // A countdown that never counts: a running count would step on its own clock between
            // the two pages' frames.
            c.madeRange = 0;
            c.updatedRange = -1;
        }
        std::vector<Layer> frames[2];
        CCgObject* logos[2] = {};
        QuietPage* pages[2] = {&m_page, &m_underLock};
        for (int p = 0; p < 2; ++p) {
            QuietPage& page = *pages[p];
            ASSERT_EQ(page.UpdateCGLogo(id, c.type, 1, 1, {10, 20}, c.madeRange, c.made, Attributes(0x80), &m_ext), 0u);
            CCgObject* logo = Logo(page, id);
            ASSERT_NE(logo, nullptr);
            {
                std::lock_guard lock(page.GetPageLock());
                logo->SetClocks(tick, wall);
                c.onAir(*logo);
            }
            page.Compose();
            ASSERT_EQ(page.UpdateCGLogo(id, c.type, 2, 1, {30, 40}, c.updatedRange, c.updated, Attributes(0x40), nullptr), 0u);
            logos[p] = logo;
            frames[p] = page.Compose();
        }
        const CCgObject& staged = *logos[0];
        const CCgObject& direct = *logos[1];
        EXPECT_EQ(staged.GetWidth(), direct.GetWidth());
        EXPECT_EQ(staged.GetHeight(), direct.GetHeight());
        EXPECT_EQ(staged.IsVisible(), direct.IsVisible());
        EXPECT_EQ(staged.m_nRepeat, direct.m_nRepeat);
        EXPECT_EQ(staged.m_nCurItem, direct.m_nCurItem);
        EXPECT_EQ(staged.m_nItemLiveTime, direct.m_nItemLiveTime);
        EXPECT_EQ(staged.m_TimeControl.GetCount(), direct.m_TimeControl.GetCount());
        EXPECT_EQ(staged.m_bRunningTime, direct.m_bRunningTime);
        ASSERT_EQ(staged.m_pBkObj != nullptr, direct.m_pBkObj != nullptr);
        if (staged.m_pBkObj) {
            EXPECT_EQ(static_cast<const CCgFillRectObject&>(*staged.m_pBkObj).m_clrFill,
                      static_cast<const CCgFillRectObject&>(*direct.m_pBkObj).m_clrFill);
        }
        EXPECT_FALSE(frames[0].empty());
        EXPECT_TRUE(frames[0] == frames[1]) << "the frames after the update differ";
    }
}

// A countdown's count runs on through an update that gives no range: the thread the first update
// started steps the value the second one set, on the clock the logo was given.
TEST_F(LogoUpdateInPlace, ACountdownKeepsCountingThroughAnUpdate)
{
    platform::ManualSteadyClock clock;
    FontAtrribute seconds = Attributes();
    seconds.speed = 0;
    ASSERT_EQ(m_page.UpdateCGLogo(1, 13, 1, 1, {10, 20}, 0, QStringLiteral("*"), seconds, &m_ext), 0u);
    auto* counter = static_cast<CCgTimeCountingObject*>(Logo(m_page, 1));
    ASSERT_NE(counter, nullptr);
    counter->SetCountingClock(clock);  // not counting yet: no thread runs
    ASSERT_EQ(m_page.UpdateCGLogo(1, 13, 2, 1, {10, 20}, 5, QStringLiteral("*"), seconds, nullptr), 0u);
    ASSERT_EQ(counter->m_bCounting.load(), 1);

    // No range: the total stays, the value starts from it again, the count goes on.
    ASSERT_EQ(m_page.UpdateCGLogo(1, 13, 2, 1, {10, 20}, -1, QStringLiteral("left *"), seconds, nullptr), 0u);
    ASSERT_EQ(Logo(m_page, 1), counter);
    EXPECT_EQ(counter->m_nCountingTime.load(), 5);
    EXPECT_EQ(counter->m_nCurValue.load(), 5);
    EXPECT_EQ(counter->m_bCounting.load(), 1);
    EXPECT_EQ(counter->IsVisible(), 1);
    EXPECT_EQ(counter->GetShowText(), QStringLiteral("left 05"));

    // Waits for the counting thread, not for a time: the steady clock it steps on is the test's.
    // A second ends with each advance the thread has seen (the first may come before the thread
    // took its start from the clock, so the test advances until a step is made).
    const auto until = [](const std::function<bool()>& done, std::chrono::seconds guard) {
        const auto end = std::chrono::steady_clock::now() + guard;
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        return done();
    };
    for (int advance = 0; advance < 5 && counter->GetStepCount() == 0; ++advance) {
        clock.Advance(1000ms);
        counter->OnClockAdvanced();
        until([&] { return counter->GetStepCount() > 0; }, 5s);
    }
    ASSERT_GT(counter->GetStepCount(), 0u) << "the count stopped at the update";
    const auto shownAsCounted = [&] {
        const int value = 5 - int(counter->GetStepCount());
        return counter->m_nCurValue.load() == value &&
               counter->GetShowText() == QStringLiteral("left %1").arg(value, 2, 10, QLatin1Char('0'));
    };
    EXPECT_TRUE(until(shownAsCounted, 60s)) << counter->GetShowText().toStdString();
}

// A refused update (a rectangle beyond the page) leaves the logo as it was.
TEST_F(LogoUpdateInPlace, ARefusedUpdateLeavesTheLogoAsItWas)
{
    ASSERT_EQ(m_page.UpdateCGLogo(1, 10, 1, 1, {10, 20}, 0, QString(), Attributes(), nullptr), 0u);
    CCgObject* logo = Logo(m_page, 1);
    ASSERT_NE(logo, nullptr);
    const std::vector<Layer> before = m_page.Compose();
    ASSERT_FALSE(before.empty());
    FontAtrribute huge = Attributes();
    huge.edgeColor = 5000;  // wider than the page
    EXPECT_EQ(m_page.UpdateCGLogo(1, 10, 2, 0, {50, 60}, 0, QString(), huge, nullptr), 1u);
    EXPECT_EQ(Logo(m_page, 1), logo);
    EXPECT_EQ(logo->IsVisible(), 1);
    EXPECT_EQ(logo->GetPosition(), (figmora::CPoint{10, 20}));
    EXPECT_EQ(logo->GetWidth(), 64);
    EXPECT_TRUE(m_page.Compose() == before) << "the logo on air changed";
}

}  // namespace
