/*
 * Checks how a path is classed as a picture and how a numbered file name opens into a run of
 * frames. The files hold a single byte, so the answers can rest only on the name and on what
 * exists on disk. SplitFramePath takes a name apart, and its result is what ListFrameFiles and
 * FrameFileName work from.
 */
#include "Figmora/FrameSequence.h"

#include <AirvaneTest/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using figmora::ImageType;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

TEST(FrameSequence, PictureTypeOfAPath)
{
    airvane_test::TempDir dir;
    for (const char* name : {"logo.png", "logo.PNG", "run.tga", "notes.txt", "noext"})
        airvane_test::WriteFileBytes(dir / name, "x");
    fs::create_directories(dir / "folder.png");
    struct Case {
        QString path;
        ImageType expected;
    } const cases[] = {
        {Q(dir / "logo.png"), ImageType::Png},
        {Q(dir / "run.tga"), ImageType::Tga},
        {Q(dir / "missing.png"), ImageType::None},
        {Q(dir / "logo.PNG"), ImageType::None},  // extensions are compared case-sensitively
        {Q(dir / "notes.txt"), ImageType::None},
        {Q(dir / "noext"), ImageType::None},
        {Q(dir / "folder.png"), ImageType::None},  // a folder is not a picture
        {"logo.png", ImageType::None},             // relative: never resolved against the working folder
        {"CARD:VIDEO", ImageType::CardVideo},
        {"card:video", ImageType::CardVideo},
    };
    // The working folder belongs to the whole process, so it is put back before other tests run
    // and before the temporary directory goes.
    const fs::path old = fs::current_path();
    fs::current_path(dir.Path());  // so "logo.png" exists relative to the working folder
    // EXPECT, not ASSERT: a failed case must not return before the folder is restored.
    for (const Case& c : cases)
        EXPECT_EQ(figmora::GetPictureType(c.path), c.expected) << c.path.toStdString();
    fs::current_path(old);
}

TEST(FrameSequence, NumberedFramesPlayInOrderUntilTheFirstGap)
{
    airvane_test::TempDir dir;
    // Number 4 is left out, so run0005.tga exists but must not be listed.
    for (const char* name : {"run0001.tga", "run0002.tga", "run0003.tga", "run0005.tga", "run.tga", "intro.png", "9.png"})
        airvane_test::WriteFileBytes(dir / name, "x");
    const auto frames = figmora::SplitFramePath(Q(dir / "run0001.tga"));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->prefix, Q(dir / "run"));
    EXPECT_EQ(frames->digits, 4);
    EXPECT_EQ(frames->first, 1);
    EXPECT_EQ(frames->kind, ImageType::Tga);
    EXPECT_EQ(figmora::ListFrameFiles(*frames),
              QStringList({Q(dir / "run0001.tga"), Q(dir / "run0002.tga"), Q(dir / "run0003.tga")}));
    // Four digits are no upper limit: 12345 keeps all five.
    EXPECT_EQ(figmora::FrameFileName(*frames, 12345), Q(dir / "run12345.tga"));

    EXPECT_FALSE(figmora::SplitFramePath(Q(dir / "run.tga")));    // no frame number
    EXPECT_FALSE(figmora::SplitFramePath(Q(dir / "intro.png")));  // a single picture
    EXPECT_FALSE(figmora::SplitFramePath(Q(dir / "run0004.tga")));  // not there
    // Digits alone are enough; no prefix has to stand before them.
    const auto nine = figmora::SplitFramePath(Q(dir / "9.png"));
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->digits, 1);
}

}  // namespace
