// The media file library on the real media graph, with clips the tests write themselves.
#include "Reelwick/CMediaFileProcess.h"

#include "ClipWriter.h"
#include "Showpipe/CShowpipe.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

using showpipe_test::ClipCodec;
using showpipe_test::ClipRecipe;

namespace {

QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::array<int, 4> Length(const tagMEDIAFILEINFO& info)
{
    return {info.hours, info.minutes, info.seconds, info.frames};
}

TEST(MediaFileProcess, ProbesAndVerifiesAProgramStream)
{
    airvane_test::TempDir dir;
    ClipRecipe recipe;
    recipe.frames = 50;
    const auto path = dir / "news.mpg";
    showpipe_test::WriteClip(path, recipe);

    const CMediaFileProcess process;
    tagMEDIAFILEINFO info{};
    ASSERT_TRUE(process.GetMediaFileInformation(Q(path), info));
    EXPECT_EQ(info.status, kMediaStatusOk);
    EXPECT_EQ(Length(info), (std::array<int, 4>{0, 0, 2, 0}));
    EXPECT_EQ(info.frameDuration, 400'000);
    EXPECT_EQ(info.width, 720);
    EXPECT_EQ(info.height, 576);

    tagMEDIAFILEINFO analyzed{};
    ASSERT_TRUE(process.GetAnalyzedMediaFileInformation(Q(path), kVerifyDecodePictures, analyzed));
    EXPECT_EQ(analyzed.status, kMediaStatusOk);
    EXPECT_EQ(Length(analyzed), Length(info));
}

// Two recordings joined into one DVD file, the second stamped a minute later than the first ends.
// FFmpeg estimates the length of an MPEG program stream from the time stamps at its ends, so it takes
// the gap for a minute of pictures; the measurement reads them all. Such a file is refused rather
// than scheduled with a length it does not have.
TEST(MediaFileProcess, AJoinedDvdFileWhoseEstimateIsWrongIsRefused)
{
    airvane_test::TempDir dir;
    ClipRecipe recipe;
    recipe.width = 352;
    recipe.height = 288;
    recipe.sarNum = 12;
    recipe.sarDen = 11;
    recipe.frames = 50;
    showpipe_test::WriteClip(dir / "first.mpg", recipe);
    recipe.firstFrame = 50 + 60 * 25;
    showpipe_test::WriteClip(dir / "second.mpg", recipe);
    const auto joined = dir / "title.VOB";
    airvane_test::WriteFileBytes(joined, airvane_test::ReadFileBytes(dir / "first.mpg") + airvane_test::ReadFileBytes(dir / "second.mpg"));

    const CMediaFileProcess process;
    tagMEDIAFILEINFO estimate{};
    ASSERT_TRUE(process.GetMediaFileInformation(Q(joined), estimate));  // the plain probe trusts the estimate
    EXPECT_GE(estimate.minutes, 1);
    tagMEDIAFILEINFO info{};
    info.width = 99;
    EXPECT_FALSE(process.GetAnalyzedMediaFileInformation(Q(joined), kVerifyDemux, info));
    EXPECT_EQ(info.status, kMediaStatusLengthMismatch);
    EXPECT_EQ(info.width, 0);
}

// A copy that stopped at 40 %: Matroska's header still claims 10 s. Only MPEG program and DVD file
// names take the length check; this one is reported with its header's length.
TEST(MediaFileProcess, OtherContainersAreNotCheckedAgainstTheMeasurement)
{
    airvane_test::TempDir dir;
    ClipRecipe recipe;
    recipe.codec = ClipCodec::Ffv1;
    recipe.width = 160;
    recipe.height = 90;
    recipe.sarNum = recipe.sarDen = 1;
    recipe.frames = 250;
    const auto whole = dir / "whole.mkv";
    showpipe_test::WriteClip(whole, recipe);
    const auto cut = dir / "cut.mkv";
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 2 / 5);

    tagMEDIAFILEINFO info{};
    ASSERT_TRUE(CMediaFileProcess().GetAnalyzedMediaFileInformation(Q(cut), kVerifyDemux, info));
    EXPECT_EQ(Length(info), (std::array<int, 4>{0, 0, 10, 0}));
}

TEST(MediaFileProcess, UnreadableFilesGiveAStatus)
{
    airvane_test::TempDir dir;
    const CMediaFileProcess process;
    tagMEDIAFILEINFO info{};
    info.width = 99;
    EXPECT_FALSE(process.GetMediaFileInformation(Q(dir / "missing.mpg"), info));
    EXPECT_EQ(info.width, 99);  // never opened, so never filled: the caller's own record
    EXPECT_FALSE(process.GetAnalyzedMediaFileInformation(Q(dir / "missing.mpg"), kVerifyDemux, info));
    EXPECT_EQ(info.status, kVerifyStatusNotAFile);
    airvane_test::WriteFileBytes(dir / "notes.mpg", "not a clip");
    EXPECT_FALSE(process.GetAnalyzedMediaFileInformation(Q(dir / "notes.mpg"), kVerifyDemux, info));
    EXPECT_EQ(info.status, kVerifyStatusNotMedia);
    MediaPicture picture;
    EXPECT_FALSE(process.GetMediaFileFirstFrame(Q(dir / "notes.mpg"), picture));
    EXPECT_TRUE(picture.IsEmpty());
}

TEST(MediaFileProcess, FirstFrameHasTheColoursWritten)
{
    airvane_test::TempDir dir;
    ClipRecipe recipe;
    recipe.frames = 5;
    recipe.left = 0xFF10E010;   // green
    recipe.right = 0xFFF0F0F0;  // near white
    const auto path = dir / "bars.mpg";
    showpipe_test::WriteClip(path, recipe);
    MediaPicture picture;
    ASSERT_TRUE(CMediaFileProcess().GetMediaFileFirstFrame(Q(path), picture));
    ASSERT_EQ(picture.Format(), PictureFormat::Bgra);
    ASSERT_EQ(picture.Width(), 720);
    const std::uint8_t* left = picture.Data() + 288 * picture.Stride() + 100 * 4;
    const std::uint8_t* right = picture.Data() + 288 * picture.Stride() + 600 * 4;
    EXPECT_NEAR(left[0], 0x10, 6);
    EXPECT_NEAR(left[1], 0xE0, 6);
    EXPECT_NEAR(left[2], 0x10, 6);
    EXPECT_NEAR(right[0], 0xF0, 6);
    EXPECT_NEAR(right[1], 0xF0, 6);
    EXPECT_NEAR(right[2], 0xF0, 6);
}

// Cutting is not available; saying it was done would let a caller air an untouched file as cut.
TEST(MediaFileProcess, CutterReportsFailureAndWritesNothing)
{
    airvane_test::TempDir dir;
    ClipRecipe recipe;
    recipe.frames = 5;
    showpipe_test::WriteClip(dir / "a.mpg", recipe);
    EXPECT_FALSE(CMediaFileProcess().MediaFileCuter(Q(dir / "a.mpg"), Q(dir / "b.mpg"), 0, 0x00000100));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.mpg"));
}

}  // namespace
