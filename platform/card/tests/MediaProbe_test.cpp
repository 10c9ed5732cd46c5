/*
 * Checks that probing a media file yields either its facts (length in frames, rate, picture size,
 * sound format) or an error text. The clips are written into a temporary folder by the tests
 * themselves, so the expected values are the ones the clip was made with. The rate passed to
 * ProbeMediaFile decides the length only where a file has no pictures of its own. The remaining
 * tests cover what must be refused, and names and playlists that could lead the probe to another
 * source.
 */
#include "playback/MediaProbe.h"

#include "TestClips.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

using namespace vexmira;
using vexmira_test::WriteVideoClip;

namespace {

struct ClipCase {
    const char* extension;
    int frames;
    int rateNum, rateDen;
};

void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.frames << " frames " << c.rateNum << "/" << c.rateDen << " " << c.extension;
}

class ProbeVideo : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ProbeVideo, GivesLengthAndRate)
{
    const auto& c = GetParam();
    airvane_test::TempDir dir;
    const auto path = dir / (std::string("clip") + c.extension);
    WriteVideoClip(path, c.frames, c.rateNum, c.rateDen);
    // The channel rate stays 25/1 in every case, so the 50/1 and 30000/1001 clips show that the
    // file's own rate is the one reported.
    const auto result = ProbeMediaFile(path, FrameRate{25, 1});
    ASSERT_TRUE(std::holds_alternative<MediaFacts>(result)) << std::get<std::string>(result);
    const auto& facts = std::get<MediaFacts>(result);
    // Where the length comes from a duration, it must be counted at the clip's rate: 30 frames at
    // 30000/1001 last 1.001 s, which at 25 a second would come out as 25.
    EXPECT_EQ(facts.frames, c.frames);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(facts.rate, (FrameRate{c.rateNum, c.rateDen}));
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 36);
}

// Matroska keeps no frame count (the length comes from the duration), AVI does.
INSTANTIATE_TEST_SUITE_P(Containers, ProbeVideo,
                         ::testing::Values(ClipCase{".mkv", 25, 25, 1}, ClipCase{".avi", 40, 25, 1},
                                           ClipCase{".avi", 12, 50, 1}, ClipCase{".mkv", 30, 30000, 1001},
                                           ClipCase{".avi", 1, 25, 1}));

TEST(Probe, SoundOnlyFileCountsFramesAtTheChannelRate)
{
    airvane_test::TempDir dir;
    vexmira_test::WriteSilence(dir / "tone.wav", 2000);
    const auto result = ProbeMediaFile(dir / "tone.wav", FrameRate{25, 1});
    ASSERT_TRUE(std::holds_alternative<MediaFacts>(result)) << std::get<std::string>(result);
    const auto& facts = std::get<MediaFacts>(result);
    // 2000 ms of sound at 25 frames a second make 50 frames.
    EXPECT_EQ(facts.frames, 50);
    // A width of 0 is how the facts show that there is no picture.
    EXPECT_EQ(facts.width, 0);
    EXPECT_EQ(facts.audioChannels, 2);
    EXPECT_EQ(facts.audioSampleRate, 48000);
}

struct BadFile {
    const char* name;
    const char* content;  // nullptr: no file at all
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class ProbeRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(ProbeRefuses, WithAReason)
{
    airvane_test::TempDir dir;
    // Null and empty differ: null writes nothing, so the path does not exist, while an empty
    // string creates a file of zero bytes.
    if (GetParam().content)
        airvane_test::WriteFileBytes(dir / GetParam().name, GetParam().content);
    const auto result = ProbeMediaFile(dir / GetParam().name, FrameRate{25, 1});
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    // The wording is left open; a refusal only has to give some reason.
    EXPECT_FALSE(std::get<std::string>(result).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ProbeRefuses,
                         ::testing::Values(BadFile{"missing.mxf", nullptr}, BadFile{"empty.mkv", ""},
                                           BadFile{"text.avi", "this is not a media file at all, just words\n"},
                                           BadFile{"half.mkv", "\x1A\x45\xDF\xA3\x01\x00\x00"}));

TEST(Probe, AFolderIsNotAClip)
{
    airvane_test::TempDir dir;
    // The folder has a clip's extension, so the name alone must not get it accepted.
    std::filesystem::create_directory(dir / "folder.mxf");
    EXPECT_TRUE(std::holds_alternative<std::string>(ProbeMediaFile(dir / "folder.mxf", FrameRate{25, 1})));
}

// A playlist path is outside input: a name that reads like an FFmpeg protocol must open the file of that
// name, and a playlist file must not make the card open what it lists.
TEST(Probe, ProtocolNamesAreFileNames)
{
    airvane_test::TempDir dir;
    const auto real = dir / "real.mkv";
    WriteVideoClip(real, 10, 25, 1);
    const auto tricky = dir / "concat:real.mkv";
    // The two clips differ in length so that the frame count tells which one was opened: 4 is the
    // file with the odd name, 10 would be real.mkv.
    WriteVideoClip(tricky, 4, 25, 1);
    const auto result = ProbeMediaFile(tricky, FrameRate{25, 1});
    ASSERT_TRUE(std::holds_alternative<MediaFacts>(result)) << std::get<std::string>(result);
    EXPECT_EQ(std::get<MediaFacts>(result).frames, 4);

    const auto list = dir / "list.m3u8";
    airvane_test::WriteFileBytes(list, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n");
    // The list is a complete playlist with one entry, so it must be refused for being a playlist
    // and not for broken syntax.
    EXPECT_TRUE(std::holds_alternative<std::string>(ProbeMediaFile(list, FrameRate{25, 1})));
}

}  // namespace
