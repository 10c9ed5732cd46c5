#include "Showpipe/CShowpipe.h"
#include "Showpipe/MediaInput.h"

#include "ClipWriter.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

using showpipe_test::ClipCodec;
using showpipe_test::ClipRecipe;

namespace {

QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The frame count the record's own arithmetic gives back, as the playlist computes it.
// The graph's first picture carries the clip writer's mark of frame 0.
void ExpectFirstPictureIsTheFilesFirst(CShowpipe& graph)
{
    MediaPicture picture;
    ASSERT_TRUE(graph.GetFirstImage(picture, PictureFormat::Bgra));
    EXPECT_EQ(showpipe_test::MarkedBits(picture.Data(), picture.Width(), picture.Height(), picture.Stride(), 0, 0,
                                        picture.Width(), picture.Height()),
              0);
}

std::int64_t FramesFromRecord(const tagMEDIAFILEINFO& info)
{
    const std::int64_t hns = (static_cast<std::int64_t>(info.hours) * 3600 + info.minutes * 60 + info.seconds) * 10'000'000 +
                             info.frames * info.frameDuration;
    return hns / info.frameDuration;
}

struct Bgr {
    int b, g, r;
};

Bgr PixelAt(const MediaPicture& picture, int x, int y)
{
    const std::uint8_t* p = picture.Data() + static_cast<std::size_t>(y) * picture.Stride() + static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2]};
}

void ExpectColour(const MediaPicture& picture, int x, int y, std::uint32_t argb)
{
    const Bgr got = PixelAt(picture, x, y);
    const Bgr want{static_cast<int>(argb & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>((argb >> 16) & 0xFF)};
    // Chroma subsampling and 8-bit matrices cost a few steps per channel, never more.
    EXPECT_NEAR(got.b, want.b, 6) << "blue at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 6) << "green at " << x << "," << y;
    EXPECT_NEAR(got.r, want.r, 6) << "red at " << x << "," << y;
}

// The colour of pixel (x, y) of a 4:2:2 picture (Y0 Cb Y1 Cr, limited range) through the matrix the
// converter uses for pictures that do not name theirs: BT.709 above SD, BT.601 up to it.
void ExpectColour422(const MediaPicture& picture, int x, int y, std::uint32_t argb)
{
    const std::uint8_t* pair = picture.Data() + static_cast<std::size_t>(y) * picture.Stride() + static_cast<std::size_t>(x / 2) * 4;
    const double luma = 1.164 * (pair[x % 2 == 0 ? 0 : 2] - 16);
    const double cb = pair[1] - 128.0;
    const double cr = pair[3] - 128.0;
    const bool hd = picture.Height() > 576;
    const double r = luma + (hd ? 1.793 : 1.596) * cr;
    const double g = luma - (hd ? 0.213 : 0.392) * cb - (hd ? 0.533 : 0.813) * cr;
    const double b = luma + (hd ? 2.112 : 2.017) * cb;
    EXPECT_NEAR(b, static_cast<double>(argb & 0xFF), 8) << "blue at " << x << "," << y;
    EXPECT_NEAR(g, static_cast<double>((argb >> 8) & 0xFF), 8) << "green at " << x << "," << y;
    EXPECT_NEAR(r, static_cast<double>((argb >> 16) & 0xFF), 8) << "red at " << x << "," << y;
}

struct ClipCase {
    const char* name;
    const char* file;
    ClipRecipe spec;
    std::array<int, 4> length;  // h, m, s, f
    std::int64_t frameDuration;
    int aspectX, aspectY;
    int fieldOrder;
};

void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShowpipeClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ShowpipeClip, ReportsLengthRateAspectSizeAndFirstPicture)
{
    const ClipCase& c = GetParam();
    airvane_test::TempDir dir;
    const auto path = dir / c.file;
    showpipe_test::WriteClip(path, c.spec);

    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    graph.SetIfTransformFrameRate(0);
    ASSERT_TRUE(graph.OpenFile(Q(path)));
    tagMEDIAFILEINFO info{};
    ASSERT_TRUE(graph.GetFileInformation(&info));
    EXPECT_EQ(info.status, kMediaStatusOk);
    EXPECT_EQ((std::array<int, 4>{info.hours, info.minutes, info.seconds, info.frames}), c.length);
    EXPECT_EQ(info.frameDuration, c.frameDuration);
    EXPECT_EQ(FramesFromRecord(info), c.spec.frames);
    EXPECT_EQ(info.totalFrames, c.spec.frames);
    EXPECT_EQ(info.aspectX, c.aspectX);
    EXPECT_EQ(info.aspectY, c.aspectY);
    EXPECT_EQ(info.width, c.spec.width);
    EXPECT_EQ(info.height, c.spec.height);
    EXPECT_EQ(info.fieldOrder, c.fieldOrder);
    EXPECT_EQ(info.rateNum * c.spec.rateDen, c.spec.rateNum * info.rateDen);

    MediaPicture picture;
    ASSERT_TRUE(graph.GetFirstImage(picture, PictureFormat::Bgra));
    ASSERT_EQ(picture.Width(), c.spec.width);
    ASSERT_EQ(picture.Height(), c.spec.height);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture.Data()) % 16, 0u);
    ExpectColour(picture, c.spec.width / 4, c.spec.height / 2, c.spec.left);
    ExpectColour(picture, c.spec.width * 3 / 4, c.spec.height / 2, c.spec.right);
    EXPECT_EQ(picture.Data()[3], 0xFF);  // opaque

    MediaPicture yuv;
    ASSERT_TRUE(graph.GetFirstImage(yuv, PictureFormat::YCbCr422));  // a second decode starts again at the top
    EXPECT_EQ(yuv.ByteSize(), static_cast<std::size_t>(c.spec.width) * c.spec.height * 2);
    // Repacked at its own size (the preview's road): the same colours as the BGRA picture.
    ExpectColour422(yuv, c.spec.width / 4, c.spec.height / 2, c.spec.left);
    ExpectColour422(yuv, c.spec.width * 3 / 4, c.spec.height / 2, c.spec.right);

    std::int64_t measured = -1;
    ASSERT_EQ(graph.VerifyMediaFile(Q(path), kVerifyDecodePictures, measured), kVerifyStatusOk);
    EXPECT_EQ(measured, info.lengthHns);
    graph.CloseFile();
    graph.Uninitial();
    graph.Release();
}

ClipRecipe Recipe(ClipCodec codec, int w, int h, int rn, int rd, int sn, int sd, bool interlaced, int frames)
{
    ClipRecipe s;
    s.codec = codec;
    s.width = w;
    s.height = h;
    s.rateNum = rn;
    s.rateDen = rd;
    s.sarNum = sn;
    s.sarDen = sd;
    s.interlaced = interlaced;
    s.frames = frames;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ShowpipeClip,
    ::testing::Values(
        // 2 s of PAL in MXF, as broadcast archives hold it.
        ClipCase{"Pal25", "pal.mxf", Recipe(ClipCodec::Mpeg2, 720, 576, 25, 1, 16, 15, false, 50), {0, 0, 2, 0}, 400000, 4, 3, 0},
        // 30 NTSC frames last 1.001 s: one whole second plus one frame, at 333667 (rounded) per frame.
        ClipCase{"Ntsc", "ntsc.mov", Recipe(ClipCodec::Mpeg2, 720, 480, 30000, 1001, 8, 9, false, 30), {0, 0, 1, 1}, 333667, 4, 3, 0},
        // 1080i at 25 pictures (50 fields) a second is 25 frames a second, top field first.
        ClipCase{"Hd1080i25", "hd.ts", Recipe(ClipCodec::Mpeg2, 1920, 1080, 25, 1, 1, 1, true, 12), {0, 0, 0, 12}, 400000, 16, 9, 1},
        // Anamorphic SD: 720 x 576 pixels shown at 16:9.
        ClipCase{"Anamorphic169", "wide.mkv", Recipe(ClipCodec::Ffv1, 720, 576, 25, 1, 64, 45, false, 37), {0, 0, 1, 12}, 400000, 16, 9, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Showpipe, SoundOnlyFileHasALengthAndNoPictures)
{
    airvane_test::TempDir dir;
    const auto path = dir / "tone.wav";
    showpipe_test::WriteSilence(path, 2040);
    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    ASSERT_TRUE(graph.OpenFile(Q(path)));
    tagMEDIAFILEINFO info{};
    ASSERT_TRUE(graph.GetFileInformation(&info));
    EXPECT_EQ((std::array<int, 4>{info.hours, info.minutes, info.seconds, info.frames}), (std::array<int, 4>{0, 0, 2, 1}));
    EXPECT_EQ(info.frameDuration, 0);  // no pictures: callers refuse to count frames of it
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.aspectX, 0);
    EXPECT_EQ(info.audioChannels, 2);
    EXPECT_EQ(info.audioSampleRate, 48000);
    EXPECT_EQ(info.streamFlags, kMediaHasAudio);
    MediaPicture picture;
    EXPECT_FALSE(graph.GetFirstImage(picture, PictureFormat::Bgra));
    EXPECT_TRUE(picture.IsEmpty());
    std::int64_t measured = 0;
    ASSERT_EQ(graph.VerifyMediaFile(Q(path), kVerifyDemux, measured), kVerifyStatusOk);
    EXPECT_EQ(measured, 20'400'000);
}

// An MPEG program stream stores no length: FFmpeg estimates it from the last time stamps it finds,
// which for a short clip may miss a frame or two. Reading every packet measures it exactly; that is
// why lengths of MPEG files are checked against a measurement before they go on air.
TEST(Showpipe, ProgramStreamLengthIsEstimatedAndVerifyingMeasuresIt)
{
    airvane_test::TempDir dir;
    ClipRecipe spec;
    spec.frames = 20;
    const auto path = dir / "short.mpg";
    showpipe_test::WriteClip(path, spec);
    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    ASSERT_TRUE(graph.OpenFile(Q(path)));
    tagMEDIAFILEINFO info{};
    ASSERT_TRUE(graph.GetFileInformation(&info));
    EXPECT_NEAR(static_cast<double>(info.totalFrames), 20.0, 2.0);
    std::int64_t measured = 0;
    ASSERT_EQ(graph.VerifyMediaFile(Q(path), kVerifyDemux, measured), kVerifyStatusOk);
    EXPECT_EQ(measured, 8'000'000);
}

// Small, static pictures go several to a pack in an MPEG program stream, and only the first of each
// pack carries a time stamp; FFmpeg estimates the length from the last stamp, so the pictures after it
// were lost from the length and never went on air. Every container must give the written count.
struct LengthCase {
    const char* file;
    int frames;
    int firstFrame;
    int bFrames = 0;
    int width = 128;
    int height = 96;
    bool sound = true;
    int rateNum = 25;
    int rateDen = 1;
};

class ShowpipeLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ShowpipeLength, CountsEveryPictureUpToTheLast)
{
    const LengthCase& c = GetParam();
    airvane_test::TempDir dir;
    ClipRecipe spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.sarNum = 1;
    spec.sarDen = 1;
    spec.frames = c.frames;
    spec.firstFrame = c.firstFrame;
    spec.bFrames = c.bFrames;
    spec.markBits = true;
    spec.toneHz = c.sound ? 660 : 0;
    spec.rateNum = c.rateNum;
    spec.rateDen = c.rateDen;
    const auto path = dir / c.file;
    showpipe_test::WriteClip(path, spec);
    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    ASSERT_TRUE(graph.OpenFile(Q(path)));
    tagMEDIAFILEINFO info{};
    ASSERT_TRUE(graph.GetFileInformation(&info));
    EXPECT_EQ(info.totalFrames, c.frames);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    // The count reads the file; the first picture is still the file's first.
    ExpectFirstPictureIsTheFilesFirst(graph);
}

INSTANTIATE_TEST_SUITE_P(Containers, ShowpipeLength,
                         ::testing::Values(LengthCase{"tiny.mpg", 75, 0}, LengthCase{"tiny.ts", 75, 0},
                                           LengthCase{"tiny.mp4", 75, 0}, LengthCase{"tiny.mkv", 75, 0},
                                           LengthCase{"late.mpg", 75, 100}, LengthCase{"long.mpg", 300, 0},
                                           LengthCase{"long.ts", 300, 0},
                                           // B pictures, every picture stamped: the last one read is not
                                           // the last one shown.
                                           LengthCase{"bpictures.ts", 75, 0, 2, 720, 576},
                                           LengthCase{"bpictures.mpg", 75, 0, 2, 720, 576},
                                           // Longer than a whole-file read, with B pictures: the last
                                           // stamp read may be a B picture's, shown before the
                                           // reference read ahead of it.
                                           LengthCase{"blong.mpg", 113, 0, 2, 176, 144}, LengthCase{"blong.vob", 113, 0, 1},
                                           LengthCase{"blong.ts", 113, 0, 2}, LengthCase{"blate.mpg", 120, 100, 3},
                                           // Large key pictures: a short read of the tail begins
                                           // inside the last one.
                                           LengthCase{"bwide.ts", 137, 0, 2, 720, 576}, LengthCase{"wide.ts", 137, 0, 0, 720, 576},
                                           // The encoder stamps the last group's first picture one
                                           // picture early.
                                           LengthCase{"bstamp.mpg", 777, 0, 1, 176, 144},
                                           // FFmpeg's parser puts one stamp on a neighbour picture,
                                           // two places off in showing order.
                                           LengthCase{"bntsc.vob", 300, 0, 2, 176, 144, true, 30000, 1001},
                                           // The sound is muxed seconds ahead of pictures that start
                                           // late: a stream search that stops before the first picture
                                           // knows neither its size nor its start.
                                           LengthCase{"latesound.mpg", 137, 440, 0, 176, 144},
                                           LengthCase{"latesound.vob", 250, 440, 0, 176, 144},
                                           LengthCase{"blatesound.mpg", 300, 440, 2, 176, 144},
                                           // A still: one picture, one stamp, no span to estimate from.
                                           LengthCase{"still.mpg", 1, 0, 0, 128, 96, false},
                                           LengthCase{"still.ts", 1, 0, 0, 128, 96, false},
                                           LengthCase{"still.vob", 1, 0, 0, 128, 96, false},
                                           LengthCase{"stillsound.mpg", 1, 0}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name[name.find('.')] = '_';
                             return name;
                         });

// Interlaced MPEG-2 may code each field as a picture of its own; the tail count takes two of those
// for one frame. Only the picture coding extension tells, and only when it comes before the slices.
TEST(Showpipe, FieldPicturesAreToldFromFramePictures)
{
    // Picture header, then the picture coding extension whose third byte ends in picture_structure.
    auto picture = [](std::uint8_t structure) {
        return std::vector<std::uint8_t>{0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8, 0, 0, 1, 0xB5, 0x8F, 0xFF, static_cast<std::uint8_t>(0xF0 | structure),
                                         0x80, 0, 0, 1, 0x01, 0x12, 0x34};
    };
    EXPECT_FALSE(showpipe::MpegFieldPicture(picture(3).data(), picture(3).size()));  // a frame
    EXPECT_TRUE(showpipe::MpegFieldPicture(picture(1).data(), picture(1).size()));   // top field
    EXPECT_TRUE(showpipe::MpegFieldPicture(picture(2).data(), picture(2).size()));   // bottom field
    // MPEG-1: no extension before the first slice; an extension-like run inside the slice data is not read.
    const std::vector<std::uint8_t> mpeg1{0, 0, 1, 0x00, 0x00, 0x0F, 0, 0, 1, 0x01, 0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF1, 0x80};
    EXPECT_FALSE(showpipe::MpegFieldPicture(mpeg1.data(), mpeg1.size()));
    EXPECT_FALSE(showpipe::MpegFieldPicture(nullptr, 0));
    const std::vector<std::uint8_t> cut{0, 0, 1, 0xB5, 0x8F};
    EXPECT_FALSE(showpipe::MpegFieldPicture(cut.data(), cut.size()));
}

// The picture's coding type tells the length count whether pictures after the last stamp may be
// shown before one decoded ahead of them (B pictures), which only a longer read can count.
TEST(Showpipe, PictureCodingTypesAreReadFromThePictureHeader)
{
    // Sequence header bytes, then the picture header: temporal reference 5, then the coding type.
    auto picture = [](int type) {
        return std::vector<std::uint8_t>{0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0, 0, 1, 0x00, 0x01,
                                         static_cast<std::uint8_t>(0x40 | (type << 3)), 0xFF, 0xF8};
    };
    for (int type : {1, 2, 3, 4}) {
        EXPECT_EQ(showpipe::MpegPictureType(picture(type).data(), picture(type).size()), type) << type;
        const showpipe::MpegPictureHeader header = showpipe::ReadMpegPictureHeader(picture(type).data(), picture(type).size());
        EXPECT_EQ(header.type, type);
        EXPECT_EQ(header.temporalReference, 5);
        EXPECT_FALSE(header.groupStart);
    }
    // A group of pictures header before the picture starts the places in showing order again; the
    // highest temporal reference is 1023.
    const std::vector<std::uint8_t> grouped{0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40, 0, 0, 1, 0x00, 0xFF, 0xC8, 0xFF, 0xF8};
    const showpipe::MpegPictureHeader first = showpipe::ReadMpegPictureHeader(grouped.data(), grouped.size());
    EXPECT_TRUE(first.groupStart);
    EXPECT_EQ(first.temporalReference, 1023);
    EXPECT_EQ(first.type, 1);
    // A group header with no picture after it tells nothing.
    const std::vector<std::uint8_t> groupOnly{0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40};
    EXPECT_EQ(showpipe::ReadMpegPictureHeader(groupOnly.data(), groupOnly.size()).temporalReference, -1);
    EXPECT_FALSE(showpipe::ReadMpegPictureHeader(groupOnly.data(), groupOnly.size()).groupStart);
    const std::vector<std::uint8_t> noPicture{0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0, 0, 1, 0xB5, 0x8F};
    EXPECT_EQ(showpipe::MpegPictureType(noPicture.data(), noPicture.size()), 0);
    const std::vector<std::uint8_t> cut{0, 0, 1, 0x00, 0x01};  // the header ends before the type
    EXPECT_EQ(showpipe::MpegPictureType(cut.data(), cut.size()), 0);
    EXPECT_EQ(showpipe::MpegPictureType(nullptr, 0), 0);
}

// After a jump into a file the tail count keeps the first picture only where it begins with its own
// headers; the rest of a picture cut off before the jump begins with its slices or stray bytes.
TEST(Showpipe, APictureThatBeginsWithItsHeadersIsWhole)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool whole;
    };
    const Case cases[] = {
        {{0, 0, 1, 0xB3, 0x2D, 0x02}, true},         // sequence header
        {{0, 0, 1, 0xB8, 0x00, 0x08}, true},         // group of pictures header
        {{0, 0, 1, 0x00, 0x00, 0x0F}, true},         // the picture itself
        {{0, 0, 1, 0x01, 0x12, 0x34}, false},        // a slice: the end of a cut picture
        {{0x12, 0, 0, 1, 0x00, 0x0F}, false},        // bytes before the picture
        {{0, 0, 1, 0xB5, 0x8F, 0x00}, false},        // an extension alone
        {{0, 0, 1}, false},                          // too short to tell
    };
    for (const Case& c : cases)
        EXPECT_EQ(showpipe::MpegPictureStartsWhole(c.bytes.data(), c.bytes.size()), c.whole) << int(c.bytes[3 % c.bytes.size()]);
    EXPECT_FALSE(showpipe::MpegPictureStartsWhole(nullptr, 0));
}

// Counting an MPEG file's last pictures reads the graph's own open file: its first picture must
// still be the file's first, not one from where the count stopped.
TEST(Showpipe, TheFirstPictureAfterTheLengthIsTheFilesFirst)
{
    airvane_test::TempDir dir;
    for (const char* name : {"count.mpg", "count.ts"}) {
        SCOPED_TRACE(name);
        ClipRecipe spec;
        spec.frames = 150;  // long enough for the count to read only the tail
        spec.markBits = true;
        const auto path = dir / name;
        showpipe_test::WriteClip(path, spec);
        CShowpipe graph;
        ASSERT_TRUE(graph.Initial());
        ASSERT_TRUE(graph.OpenFile(Q(path)));
        tagMEDIAFILEINFO info{};
        ASSERT_TRUE(graph.GetFileInformation(&info));
        EXPECT_EQ(info.totalFrames, spec.frames);
        ExpectFirstPictureIsTheFilesFirst(graph);
        // The information again, after the picture: the same length.
        tagMEDIAFILEINFO again{};
        ASSERT_TRUE(graph.GetFileInformation(&again));
        EXPECT_EQ(again.totalFrames, spec.frames);
    }
}

// A file cut short (a copy that stopped, a disk that filled) is probed as far as it goes and never
// crashes the prober; its real length is where it ends.
TEST(Showpipe, TruncatedFilesAreReadAsFarAsTheyGo)
{
    airvane_test::TempDir dir;
    for (const char* name : {"cut.mpg", "cut.mkv", "cut.ts", "cut.mov"}) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        ClipRecipe spec;
        spec.frames = 50;
        spec.codec = std::string(name).ends_with(".mkv") ? ClipCodec::Ffv1 : ClipCodec::Mpeg2;
        showpipe_test::WriteClip(path, spec);
        const auto full = std::filesystem::file_size(path);
        std::filesystem::resize_file(path, full * 2 / 5);

        CShowpipe graph;
        ASSERT_TRUE(graph.Initial());
        std::int64_t measured = -1;
        const int status = graph.VerifyMediaFile(Q(path), kVerifyDecodePictures, measured);
        if (status == kVerifyStatusOk) {
            EXPECT_GT(measured, 0);
            EXPECT_LT(measured, 20'000'000);  // the cut is seen: less than the 2 s written
        }
        if (graph.OpenFile(Q(path))) {
            tagMEDIAFILEINFO info{};
            graph.GetFileInformation(&info);
            MediaPicture picture;
            graph.GetFirstImage(picture, PictureFormat::Bgra);
        }
        graph.Release();
    }
}

// Bytes overwritten in the middle of a clip: the verifier's decode mode notices; nothing crashes.
TEST(Showpipe, DamagedPicturesAreFoundByDecoding)
{
    airvane_test::TempDir dir;
    const auto path = dir / "hit.mkv";
    ClipRecipe spec;
    spec.codec = ClipCodec::Ffv1;
    spec.frames = 10;
    showpipe_test::WriteClip(path, spec);
    std::string bytes = airvane_test::ReadFileBytes(path);
    for (std::size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 7)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    airvane_test::WriteFileBytes(path, bytes);

    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    std::int64_t measured = -1;
    const int status = graph.VerifyMediaFile(Q(path), kVerifyDecodePictures, measured);
    EXPECT_TRUE(status == kVerifyStatusBadPictures || status == kVerifyStatusDamaged) << status;
    EXPECT_EQ(measured, -1);
}

struct Refused {
    const char* name;
    const char* content;  // nullptr: no file; "<dir>", "<fifo>": made as such
    int verifyStatus;
};

void PrintTo(const Refused& c, std::ostream* os)
{
    *os << c.name;
}

class ShowpipeRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ShowpipeRefuses, WithAStatusAndWithoutBlocking)
{
    const Refused& c = GetParam();
    airvane_test::TempDir dir;
    std::filesystem::path path = std::string(c.name).find("://") != std::string::npos ? std::filesystem::path(c.name) : dir / c.name;
    if (c.content && std::string(c.content) == "<dir>")
        std::filesystem::create_directory(path);
    else if (c.content && std::string(c.content) == "<fifo>")
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);  // opening it for reading would wait for a writer forever
    else if (c.content)
        airvane_test::WriteFileBytes(path, c.content);

    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    EXPECT_FALSE(graph.OpenFile(Q(path)));
    tagMEDIAFILEINFO info{};
    info.width = 99;
    EXPECT_FALSE(graph.GetFileInformation(&info));
    EXPECT_EQ(info.status, kMediaStatusCannotOpen);
    EXPECT_EQ(info.width, 0);
    std::int64_t measured = -1;
    EXPECT_EQ(graph.VerifyMediaFile(Q(path), kVerifyDemux, measured), c.verifyStatus);
    EXPECT_EQ(measured, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShowpipeRefuses,
    ::testing::Values(Refused{"missing.mpg", nullptr, kVerifyStatusNotAFile}, Refused{"folder.mxf", "<dir>", kVerifyStatusNotAFile},
                      Refused{"pipe.mpg", "<fifo>", kVerifyStatusNotAFile},
                      Refused{"http://127.0.0.1:9/clip.mpg", nullptr, kVerifyStatusNotAFile},
                      Refused{"empty.mov", "", kVerifyStatusNotMedia},
                      Refused{"words.avi", "this is not a media file at all, only words\n", kVerifyStatusNotMedia},
                      // A playlist file must not lead the prober to the network.
                      Refused{"list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n",
                              kVerifyStatusNotMedia}));

// A list file beside real clips must not make the prober read them: one playlist entry, one file.
TEST(Showpipe, ListFilesDoNotLeadToOtherLocalFiles)
{
    airvane_test::TempDir dir;
    ClipRecipe spec;
    spec.frames = 25;
    showpipe_test::WriteClip(dir / "seg.ts", spec);
    airvane_test::WriteFileBytes(dir / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg.ts\n#EXT-X-ENDLIST\n");
    airvane_test::WriteFileBytes(dir / "list.ffconcat", "ffconcat version 1.0\nfile seg.ts\nfile seg.ts\n");
    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    ASSERT_TRUE(graph.OpenFile(Q(dir / "seg.ts")));
    for (const char* name : {"list.m3u8", "list.ffconcat"}) {
        EXPECT_FALSE(graph.OpenFile(Q(dir / name))) << name;
        std::int64_t measured = -1;
        EXPECT_EQ(graph.VerifyMediaFile(Q(dir / name), kVerifyDemux, measured), kVerifyStatusNotMedia) << name;
    }
}

TEST(Showpipe, ProtocolLikeNamesAreFileNames)
{
    airvane_test::TempDir dir;
    ClipRecipe spec;
    spec.codec = ClipCodec::Ffv1;
    spec.frames = 4;
    showpipe_test::WriteClip(dir / "concat:real.mkv", spec);
    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    ASSERT_TRUE(graph.OpenFile(Q(dir / "concat:real.mkv")));
    tagMEDIAFILEINFO info{};
    ASSERT_TRUE(graph.GetFileInformation(&info));
    EXPECT_EQ(info.totalFrames, 4);
}

TEST(Showpipe, TheMpegDemuxerCanBeForced)
{
    airvane_test::TempDir dir;
    ClipRecipe spec;
    spec.frames = 50;
    showpipe_test::WriteClip(dir / "a.mpg", spec);
    showpipe_test::WriteClip(dir / "a.ts", spec);
    spec.codec = ClipCodec::Ffv1;
    showpipe_test::WriteClip(dir / "a.mkv", spec);
    CShowpipe graph;
    ASSERT_TRUE(graph.Initial());
    graph.SetMpeg2DemultiplexerNumber(1);
    for (const char* name : {"a.mpg", "a.ts"}) {
        ASSERT_TRUE(graph.OpenFile(Q(dir / name))) << name;
        tagMEDIAFILEINFO info{};
        ASSERT_TRUE(graph.GetFileInformation(&info)) << name;
        EXPECT_EQ(info.totalFrames, 50) << name;
    }
    EXPECT_FALSE(graph.OpenFile(Q(dir / "a.mkv")));  // forced MPEG demuxers do not read Matroska
    graph.SetMpeg2DemultiplexerNumber(0);
    EXPECT_TRUE(graph.OpenFile(Q(dir / "a.mkv")));
}

TEST(Showpipe, LifeCycleGuardsEveryOperation)
{
    airvane_test::TempDir dir;
    ClipRecipe spec;
    spec.codec = ClipCodec::Ffv1;
    spec.frames = 3;
    const auto path = dir / "a.mkv";
    showpipe_test::WriteClip(path, spec);
    std::int64_t measured = -1;

    CShowpipe graph;
    EXPECT_FALSE(graph.OpenFile(Q(path)));  // before Initial
    EXPECT_EQ(graph.VerifyMediaFile(Q(path), kVerifyDemux, measured), kVerifyStatusNotReady);
    ASSERT_TRUE(graph.Initial());
    tagMEDIAFILEINFO info{};
    EXPECT_FALSE(graph.GetFileInformation(&info));  // no file open
    EXPECT_EQ(info.status, kMediaStatusCannotOpen);
    EXPECT_FALSE(graph.GetFileInformation(nullptr));
    EXPECT_TRUE(graph.CloseFile());  // harmless without a file
    ASSERT_TRUE(graph.OpenFile(Q(path)));
    EXPECT_TRUE(graph.Uninitial());  // closes the file
    EXPECT_FALSE(graph.GetFileInformation(&info));
    ASSERT_TRUE(graph.Initial());
    ASSERT_TRUE(graph.OpenFile(Q(path)));
    graph.Release();
    EXPECT_FALSE(graph.GetFileInformation(&info));
    EXPECT_FALSE(graph.Initial());
    EXPECT_FALSE(graph.OpenFile(Q(path)));
}

// Hundreds of files are probed at once when a folder is dropped into the list: graphs on several
// threads share nothing.
TEST(Showpipe, GraphsOnSeveralThreadsAgree)
{
    airvane_test::TempDir dir;
    ClipRecipe spec;
    spec.frames = 50;
    const auto path = dir / "a.mpg";
    showpipe_test::WriteClip(path, spec);
    std::vector<std::int64_t> frames(6, -1);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < frames.size(); ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 3; ++round) {
                    CShowpipe graph;
                    tagMEDIAFILEINFO info{};
                    std::int64_t measured = 0;
                    if (graph.Initial() && graph.OpenFile(Q(path)) && graph.GetFileInformation(&info) &&
                        graph.VerifyMediaFile(Q(path), kVerifyDemux, measured) == kVerifyStatusOk && measured == info.lengthHns)
                        frames[t] = info.totalFrames;
                    graph.Release();
                }
            });
    }
    for (std::int64_t f : frames)
        EXPECT_EQ(f, 50);
}

}  // namespace
