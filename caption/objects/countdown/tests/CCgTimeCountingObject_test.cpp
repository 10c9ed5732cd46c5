#include "Eventually.h"
#include "Figmora/CCgTimeCountingObject.h"

#include <PlatformOs/Clock.h>
#include <Typeplan/FakeTextLayer.h>

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

using figmora_test::Eventually;
using figmora_test::kGiveUp;

struct FormatCase {
    int value;
    CountingShow_Fmt fmt;
    const char* format;
    const char* shown;
};

TEST(CCgTimeCountingObject, ShowsTheValueInItsFormatAndTemplate)
{
    const FormatCase cases[] = {
        {75, COUNTING_SHOW_MINUTES, "", "01:15"},
        {74, COUNTING_SHOW_MINUTES, "", "01:14"},
        {3600, COUNTING_SHOW_HOURS, "", "01:00:00"},
        {3599, COUNTING_SHOW_HOURS, "", "00:59:59"},
        {5, COUNTING_SHOW_SECONDS, "", "05"},
        {120, COUNTING_SHOW_SECONDS, "", "120"},
        {75, COUNTING_SHOW_MINUTES, "Starts in *", "Starts in 01:15"},
        {5, COUNTING_SHOW_SECONDS, "*-*", "05-05"},
        {75, COUNTING_SHOW_MINUTES, "no star", "01:15"},  // a template without "*" is not shown
    };
    for (const FormatCase& c : cases) {
        CCgTimeCountingObject counter;
        counter.SetCountingTime(c.value);
        counter.SetCountingSeq(COUNT_SEQ_DOWN);
        counter.SetCountingShowFmt(c.fmt);
        counter.SetTheFormatStr(c.format);
        counter.UpdateTimeString();
        EXPECT_EQ(counter.GetShowText(), c.shown) << c.value << " " << c.format;
    }

    const std::pair<int, int> adjust[] = {{59, 0}, {60, 1}, {3599, 1}, {3600, 2}};
    for (auto [total, fmt] : adjust) {
        CCgTimeCountingObject counter;
        counter.SetCountingTime(total);
        counter.AutoAdjustTSF();
        EXPECT_EQ(counter.m_eShowFmt, fmt) << total;
    }
}

TEST(CCgTimeCountingObject, ATotalOfZeroDoesNotStart)
{
    CCgTimeCountingObject counter;
    counter.SetCountingSeq(COUNT_SEQ_UP);
    EXPECT_EQ(counter.StartCounting(), 0);
    EXPECT_EQ(counter.m_bCounting, 0);
    EXPECT_EQ(counter.m_nCurValue, 1);
}

struct Run {
    Count_Seq seq;
    std::vector<const char*> shown;
};

class CountRun : public ::testing::TestWithParam<Run> {};

// Down from 3 shows 3, 2, 1, up to 3 shows 1, 2, 3, each for one second from the start, and the
// counter hides at the third second.
TEST_P(CountRun, ShowsEachSecondThenHides)
{
    platform::ManualSteadyClock clock(5000ms);
    CCgTimeCountingObject counter;
    counter.SetCountingClock(clock);
    counter.SetCountingTime(3);
    counter.SetCountingSeq(GetParam().seq);
    ASSERT_EQ(counter.StartCounting(), 1);
    for (std::size_t second = 0; second < 3; ++second) {
        ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == GetParam().shown[second]; })) << second;
        clock.Advance(999ms);
        counter.OnClockAdvanced();
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(counter.GetStepCount(), second) << "stepped before its second was over";
        EXPECT_EQ(counter.IsVisible(), 1);
        clock.Advance(1ms);
        counter.OnClockAdvanced();
        ASSERT_TRUE(Eventually([&] { return counter.GetStepCount() == second + 1; }));
    }
    // The counting thread leaves the hide to the next field: the visible flag is the renderer's.
    EXPECT_TRUE(counter.IsHidePending());
    EXPECT_EQ(counter.IsVisible(), 1);
    EXPECT_EQ(counter.Doit(), 0);
    EXPECT_EQ(counter.IsVisible(), 0);
    EXPECT_FALSE(counter.IsHidePending());
    EXPECT_EQ(counter.m_bCounting, 0);
    EXPECT_EQ(counter.GetShowText(), GetParam().shown[2]);  // never 0, never past the total

    // A restart counts again but does not show a hidden counter.
    ASSERT_EQ(counter.StartCounting(), 1);
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == GetParam().shown[0]; }));
    EXPECT_EQ(counter.IsVisible(), 0);
}

INSTANTIATE_TEST_SUITE_P(CCgTimeCountingObject, CountRun,
                         ::testing::Values(Run{COUNT_SEQ_DOWN, {"03", "02", "01"}}, Run{COUNT_SEQ_UP, {"01", "02", "03"}}));

// Steps fall on start + k seconds, not on a sleep after each step's work: an hour's count ends
// exactly an hour after it started, however the clock got there.
TEST(CCgTimeCountingObject, AnHourEndsAnHourAfterTheStart)
{
    platform::ManualSteadyClock clock(1000ms);
    CCgTimeCountingObject counter;
    counter.SetCountingClock(clock);
    counter.SetCountingTime(3600);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);
    counter.SetCountingShowFmt(COUNTING_SHOW_HOURS);
    ASSERT_EQ(counter.StartCounting(), 1);
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "01:00:00"; }));
    clock.Advance(3599'999ms);
    counter.OnClockAdvanced();
    ASSERT_TRUE(Eventually([&] { return counter.GetStepCount() == 3599; }));
    EXPECT_EQ(counter.GetShowText(), "00:00:01");
    EXPECT_EQ(counter.IsVisible(), 1);
    clock.Advance(1ms);
    counter.OnClockAdvanced();
    ASSERT_TRUE(Eventually([&] { return counter.IsHidePending(); }));
    EXPECT_EQ(counter.GetStepCount(), 3600u);
}

TEST(CCgTimeCountingObject, PauseResumeAndAWakeWhileStopped)
{
    platform::ManualSteadyClock clock;
    CCgTimeCountingObject counter;
    counter.SetCountingClock(clock);
    counter.SetCountingTime(5);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);
    ASSERT_EQ(counter.StartCounting(), 1);
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "05"; }));
    counter.PauseCounting();
    // The step under way completes, then the count waits however long the pause lasts.
    clock.Advance(1s);
    counter.OnClockAdvanced();
    ASSERT_TRUE(Eventually([&] { return counter.GetStepCount() == 1; }));
    clock.Advance(10s);
    counter.OnClockAdvanced();
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(counter.GetStepCount(), 1u);
    EXPECT_EQ(counter.m_nCurValue, 4);
    // A wake goes on from the value reached, a full second for each value.
    counter.SetEndImgTimeSpace(2);
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "04"; }));
    clock.Advance(1s);
    counter.OnClockAdvanced();
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "03"; }));
    EXPECT_EQ(counter.IsVisible(), 1);

    // Run the count out, then wake the stopped count: one step nobody sees, and hidden.
    clock.Advance(3s);
    counter.OnClockAdvanced();
    ASSERT_TRUE(Eventually([&] { return counter.m_bCounting == 0; }));
    EXPECT_EQ(counter.Doit(), 0);  // the field after the last second hides it
    EXPECT_EQ(counter.IsVisible(), 0);
    const auto steps = counter.GetStepCount();
    counter.SetVisible(1);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);  // value back to 5, not counting
    counter.SetEndImgTimeSpace(1);
    ASSERT_TRUE(Eventually([&] { return counter.GetStepCount() == steps + 1; }));
    EXPECT_EQ(counter.m_nCurValue, 4);
    EXPECT_EQ(counter.GetShowText(), "01");
    EXPECT_TRUE(counter.IsHidePending());
    EXPECT_EQ(counter.Doit(), 0);
    EXPECT_EQ(counter.IsVisible(), 0);
    EXPECT_EQ(counter.m_bCounting, 0);
}

// A start while counting begins the count again from the total, with a full first second.
TEST(CCgTimeCountingObject, AStartWhileCountingBeginsAgain)
{
    platform::ManualSteadyClock clock;
    CCgTimeCountingObject counter;
    counter.SetCountingClock(clock);
    counter.SetCountingTime(5);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);
    ASSERT_EQ(counter.StartCounting(), 1);
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "05"; }));
    clock.Advance(2s);
    counter.OnClockAdvanced();
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "03"; }));
    clock.Advance(500ms);
    ASSERT_EQ(counter.StartCounting(), 1);
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "05"; }));
    const auto steps = counter.GetStepCount();
    clock.Advance(999ms);
    counter.OnClockAdvanced();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(counter.GetShowText(), "05");
    EXPECT_EQ(counter.GetStepCount(), steps);
    clock.Advance(1ms);
    counter.OnClockAdvanced();
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "04"; }));
}

// Uninit under the page lock must not wait out the counting thread's step: every caption would
// freeze. The step here lasts an hour, so an Uninit that sat out the wait, even once, would not
// be back within the give-up.
TEST(CCgTimeCountingObject, UninitReturnsAtOnceWhileTheThreadWaits)
{
    CCgTimeCountingObject counter;  // the system clock: the thread really waits its step
    counter.SetStepLength(std::chrono::hours(1));
    counter.SetCountingTime(100);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);
    ASSERT_EQ(counter.StartCounting(), 1);
    ASSERT_TRUE(Eventually([&] { return counter.GetShowText() == "100"; }));
    std::future<void> uninit = std::async(std::launch::async, [&] { counter.Uninit(); });
    const bool returned = uninit.wait_for(kGiveUp) == std::future_status::ready;
    if (!returned)
        counter.OnClockAdvanced();  // ends a wait that ignored the stop, so the test ends too
    uninit.get();
    EXPECT_TRUE(returned) << "Uninit sat out the counting thread's step";
    EXPECT_EQ(counter.GetStepCount(), 0u);
}

// Drawn through the text object's cells (the fake layer inks a box per cell, so no font system is
// needed), and drawn again only when the shown text changed.
TEST(CCgTimeCountingObject, DrawsOnlyWhenTheShownTextChanged)
{
    auto layer = std::make_shared<typeplan::FakeTextLayer>();
    const CgDrawContext owner(layer);
    CCgTimeCountingObject counter;
    counter.SetHDC(&owner);
    counter.SetCountingTime(75);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);
    counter.SetCountingShowFmt(COUNTING_SHOW_MINUTES);
    counter.UpdateTimeString();
    FontAtrribute attr;
    attr.font.lfHeight = -10;
    attr.textColor = 0x00FFFFFFu;
    attr.textAlpha = 255;
    counter.SetAtr(attr);
    EXPECT_EQ(counter.GetWidth(), 25);  // "01:15": five cells 5 wide
    EXPECT_EQ(counter.GetHeight(), 10);
    for (int field = 0; field < 3; ++field)
        ASSERT_EQ(counter.Doit(), 1);
    EXPECT_EQ(layer->draws, 5) << "one cell each, once";
    const std::uint32_t* pixels = counter.GetDibMapData();
    EXPECT_TRUE(std::any_of(pixels, pixels + 25 * 10, [](std::uint32_t p) { return p != 0; }));
    counter.m_nCurValue = 74;
    counter.UpdateTimeString();
    ASSERT_EQ(counter.Doit(), 1);
    EXPECT_EQ(layer->draws, 10);
    EXPECT_EQ(counter.GetDrawCount(), 2u);
}

}  // namespace
