// The media preview's time code conversions at a file's own frame duration.
#include "Peekreel/PeekreelRules.h"

#include <gtest/gtest.h>

namespace {

TEST(PeekreelRules, PackedTimeCodesAndFramesAtTheFilesRate)
{
    struct Case {
        std::int64_t frameDuration;
        std::uint32_t packed;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {400'000, 0x00000A05, 255},        // 10 s 5 f at 25
        {333'667, 0x0000011C, 57},         // 29.97: 1 s 28 f
        {400'000, 0x01000000, 90'000},     // an hour
        {0, 0x00000101, 26},               // no frame duration: 25 a second
    };
    for (const auto& c : cases)
        EXPECT_EQ(peekreel::FramesOfPacked(c.packed, c.frameDuration), c.frames) << std::hex << c.packed;

    const MediaTimeCode tc = peekreel::TimeCodeOfFrame(255, 400'000);
    EXPECT_EQ(peekreel::PackClip(tc), 0x00000A05u);
    EXPECT_EQ(peekreel::Text(tc), QStringLiteral("00:00:10.05"));
    EXPECT_EQ(peekreel::PackClip(MediaTimeCode{1, 2, 3, 0x1FF}), 0x010203FFu) << "frames & 0xFF";

    tagMEDIAFILEINFO info{};
    info.seconds = 4;
    info.frames = 7;
    info.frameDuration = 400'000;
    EXPECT_EQ(peekreel::FileLength(info, 400'000), 107u);
}

}  // namespace
