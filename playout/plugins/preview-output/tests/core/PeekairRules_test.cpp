// The output preview's layout and one-second steps.
#include "Peekair/PeekairRules.h"

#include <gtest/gtest.h>

namespace {

TEST(PeekairLayout, NarrowerThan210PixelsHidesTheTimeTexts)
{
    const auto wide = peekair::LayoutView(QRect(0, 0, 210, 300));
    EXPECT_TRUE(wide.textsShown);
    EXPECT_EQ(wide.video, QRect(0, 0, 160, 246));
    EXPECT_EQ(wide.level, QRect(161, 0, 49, 246));
    EXPECT_EQ(wide.elapsed, QRect(0, 246, 105, 22));
    EXPECT_EQ(wide.slider, QRect(105, 246, 0, 22));
    EXPECT_EQ(wide.length, QRect(105, 246, 105, 22));
    EXPECT_EQ(wide.toolbar, QRect(0, 268, 210, 32));

    const auto narrow = peekair::LayoutView(QRect(0, 0, 209, 300));
    EXPECT_FALSE(narrow.textsShown);
    EXPECT_EQ(narrow.slider, QRect(0, 246, 209, 22));
    EXPECT_EQ(narrow.toolbar, QRect(0, 268, 209, 32));
}

TEST(PeekairSteps, SecondsStepWithinTheItemAndKeepTheFrame)
{
    struct Case {
        std::uint32_t position;
        int fps;
        std::int64_t lengthSeconds;
        int direction;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {24, 25, 10, -1, std::nullopt},  // inside the first second: nothing back
        {25, 25, 10, -1, 0},
        {60, 25, 10, +1, 85},            // 2 s 10 f -> 3 s 10 f
        {8 * 25 + 3, 25, 10, +1, 9 * 25 + 3},
        {9 * 25, 25, 10, +1, std::nullopt},  // into the last whole second: nothing
        {29, 30, 10, +1, 59},            // frame 29 of a 30-frame second stays frame 29
        {30 + 27, 30, 10, -1, 27},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peekair::StepSecond(c.position, c.fps, c.lengthSeconds, c.direction), c.expected)
            << c.position << " fps " << c.fps << " dir " << c.direction;
}

}  // namespace
