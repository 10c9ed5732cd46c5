// Small hostile packages must not take the render service's one command thread or its memory: a
// picture header claiming far more pixels than its file holds or than a page can show, and a page
// of thousands of objects, are refused from their headers and counts, before anything is decoded
// or made. Pictures a page really shows are decoded once.
#include "Figmora/CCgImage.h"
#include "Figmora/CgFileOper.h"
#include "Figmora/CgPackage.h"
#include "Figmora/CgPackageNames.h"
#include "Figmora/PictureFile.h"
#include "Figmora/PictureLimits.h"
#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

using airvane_test::TempDir;
using airvane_test::WriteFileBytes;

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

std::string Be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A PNG signature and image header claiming width x height (8-bit RGBA), followed by junk up to
// totalBytes: what the size check sees; no decoder would get past the junk.
std::string PngClaiming(std::uint32_t width, std::uint32_t height, std::size_t totalBytes)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png += Be32(13) + "IHDR" + Be32(width) + Be32(height) + std::string("\x08\x06\x00\x00\x00", 5) + Be32(0);
    png += Be32(std::uint32_t(totalBytes > png.size() + 12 ? totalBytes - png.size() - 12 : 0)) + "IDAT";
    png.resize(std::max(totalBytes, png.size()), 'x');
    return png;
}

// An 18-byte TGA header of the given type (2 raw, 10 run-length), 32 bits, and dataBytes behind it.
std::string TgaClaiming(int type, std::uint16_t width, std::uint16_t height, std::size_t dataBytes)
{
    std::string tga(18, '\0');
    tga[2] = char(type);
    tga[12] = char(width & 0xFF);
    tga[13] = char(width >> 8);
    tga[14] = char(height & 0xFF);
    tga[15] = char(height >> 8);
    tga[16] = 32;
    return tga + std::string(dataBytes, '\x7f');
}

std::string GreyPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(0x40);
    const fs::path path = fs::temp_directory_path() / ("figmora-hostile-" + std::to_string(width) + ".png");
    EXPECT_TRUE(image.save(Q(path), "PNG"));
    std::string bytes = airvane_test::ReadFileBytes(path);
    fs::remove(path);
    return bytes;
}

std::string PictureObject(const std::string& file)
{
    return "<object posx=\"0\" posy=\"0\" visible=\"1\" globalID=\"1\" layerIndex=\"0\" filename=\"img\\" + file +
           "\"><objTimeCtrl repeatetime=\"1\" ctrlcontentnum=\"1\"><ctrlcontent fromfile=\"1\" timegap=\"0\" "
           "content=\"img\\" + file + "\" lastOrRepeate=\"-1\"/></objTimeCtrl></object>";
}

std::string Page(const std::string& type, const std::string& objects)
{
    return "<cgprj><pagelist><page><cgobj type=\"" + type + "\">" + objects + "</cgobj></page></pagelist></cgprj>";
}

std::string FillRects(int count, int width, int height, const std::string& content = {})
{
    std::string objects;
    for (int i = 0; i < count; ++i)
        objects += "<object posx=\"0\" posy=\"0\" visible=\"1\" globalID=\"" + std::to_string(i + 1) +
                   "\" layerIndex=\"" + std::to_string(i) + "\" content=\"" + content + "\" rect_width=\"" +
                   std::to_string(width) + "\" rect_height=\"" + std::to_string(height) +
                   "\" boderWidth=\"0\" fillcolor=\"-1\"/>";
    return objects;
}

struct Fixture : ::testing::Test {
    std::shared_ptr<typeplan::FakeTextLayer> layer = std::make_shared<typeplan::FakeTextLayer>();
    CgDrawContext dc{layer};
    TempDir dir;

    // A package "page.cg" holding the project and the pictures (file name -> bytes) under img\.
    QString Pack(const std::string& project, const std::vector<std::pair<std::string, std::string>>& pictures = {})
    {
        fs::create_directories(dir / "src");
        WriteFileBytes(dir / "src" / "page.xml", project);
        figmora::CgPackageNames plan;
        plan.AddProject(Q(dir / "src" / "page.xml"));
        for (const auto& [name, bytes] : pictures) {
            WriteFileBytes(dir / "src" / name, bytes);
            plan.AddFile(QStringLiteral("img"), Q(dir / "src" / name));
        }
        CgPackage writer;
        EXPECT_EQ(writer.Create(Q(dir / "page.cg")), 1);
        EXPECT_EQ(writer.PackProject(Q(dir / "src" / "page.xml"), plan), 1);
        return Q(dir / "page.cg");
    }
};

// ---------------------------------------------------------------------------------------------

struct PictureCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* file;
};

class HostilePicture : public Fixture, public ::testing::WithParamInterface<PictureCase> {};

// Each picture is left out of the page from its header alone: nothing decoded, so no buffer was
// sized from what the header claims.
TEST_P(HostilePicture, IsLeftOutBeforeAnythingIsDecoded)
{
    const PictureCase& c = GetParam();
    const QString package = Pack(Page("img", PictureObject(c.file)), {{c.file, c.bytes()}});
    const std::uint64_t decodesBefore = figmora::PictureDecodeCount();
    CgFileOper oper;
    std::vector<std::unique_ptr<CCgObject>> objects;
    std::uint32_t maxId = 0;
    ASSERT_TRUE(oper.OpenCgFile(package, objects, &dc, maxId));
    EXPECT_TRUE(objects.empty()) << "the picture was kept";
    EXPECT_EQ(figmora::PictureDecodeCount(), decodesBefore) << "the picture was decoded";
    ASSERT_FALSE(oper.GetWarnings().isEmpty());
    EXPECT_TRUE(oper.GetWarnings().join(u'\n').contains(QStringLiteral("left out")));

    // The picture object itself refuses the same file from its header.
    CCgImage image;
    long width = 0, height = 0;
    const QString path = CgPackage::UnpackFolderOf(package) + QStringLiteral("/img/") + QString::fromLatin1(c.file);
    EXPECT_EQ(image.GetMetrics(width, height, path), 0);
    EXPECT_EQ(image.Init(&dc, 0, 0, path), 0);
    EXPECT_EQ(image.LoadFile(path), 0);
    EXPECT_EQ(figmora::PictureDecodeCount(), decodesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HostilePicture,
    ::testing::Values(
        // The 18 bytes of a header sized a 256 MB buffer before the file was looked at.
        PictureCase{"TgaHeaderAlone", [] { return TgaClaiming(2, 8192, 8192, 0); }, "h.tga"},
        PictureCase{"TgaRawDataShortOfThePicture", [] { return TgaClaiming(2, 1000, 1000, 3'999'996); }, "r.tga"},
        // 100 bytes of run-length packets make at most 2,560 pixels.
        PictureCase{"TgaRunLengthShortOfThePicture", [] { return TgaClaiming(10, 4000, 4000, 100); }, "l.tga"},
        PictureCase{"PngHeaderClaimingMoreThanItsFileHolds", [] { return PngClaiming(8192, 8192, 2048); }, "c.png"},
        // Enough bytes to hold its rows, but 8192 x 8192 is far past what a 1920 x 1080 page shows:
        // 261 KB of such a PNG took 20 s and half a gigabyte, decoded three times.
        PictureCase{"PngFarLargerThanThePage", [] { return PngClaiming(8192, 8192, 300'000); }, "p.png"},
        // A real picture, decodable, just more than four pages (and a UHD frame) hold.
        PictureCase{"RealPngLargerThanFourPages", [] { return GreyPng(4000, 2200); }, "g.png"}),
    [](const auto& info) { return std::string(info.param.name); });

using HostilePage = Fixture;

TEST_F(HostilePage, APictureThePageShowsIsDecodedOnce)
{
    const QString package = Pack(Page("img", PictureObject("ok.png")), {{"ok.png", GreyPng(64, 32)}});
    const std::uint64_t decodesBefore = figmora::PictureDecodeCount();
    CgFileOper oper;
    std::vector<std::unique_ptr<CCgObject>> objects;
    std::uint32_t maxId = 0;
    ASSERT_TRUE(oper.OpenCgFile(package, objects, &dc, maxId));
    ASSERT_EQ(objects.size(), 1u);
    // What the page renderer does next with every object of the page.
    objects.front()->PreviewDo(0);
    ASSERT_EQ(static_cast<CCgImage&>(*objects.front()).CreateDibMap(), 1);
    EXPECT_EQ(figmora::PictureDecodeCount(), decodesBefore + 1);
    EXPECT_EQ(objects.front()->GetWidth(), 64);
    EXPECT_EQ(objects.front()->GetHeight(), 32);

    // A UHD still on a page of 720 x 576 is allowed: the bound never falls below a UHD frame.
    EXPECT_EQ(figmora::MaxPicturePixelsForPage(720, 576), 3840LL * 2160LL);
    EXPECT_EQ(figmora::MaxPicturePixelsForPage(1920, 1080), 4LL * 1920 * 1080);
}

// ---------------------------------------------------------------------------------------------

struct PageCase {
    const char* name;
    std::function<std::string()> project;
    bool opens;
    std::size_t objects;
    const char* reason;
};

class PageBounds : public Fixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageBounds, CraftedPagesAreRefusedBeforeTheirObjectsAreMade)
{
    const PageCase& c = GetParam();
    const QString package = Pack(c.project());
    CgFileOper oper;
    std::vector<std::unique_ptr<CCgObject>> objects;
    std::uint32_t maxId = 0;
    EXPECT_EQ(oper.OpenCgFile(package, objects, &dc, maxId), c.opens) << oper.GetLastError().toStdString();
    EXPECT_EQ(objects.size(), c.objects);
    if (!c.opens) {
        EXPECT_TRUE(oper.GetLastError().contains(QString::fromLatin1(c.reason))) << oper.GetLastError().toStdString();
    }

    // The editor's reader keeps the same bounds.
    std::array<ObjectTypeArrayItem, 13> types;
    for (int i = 0; i < 13; ++i)
        types[std::size_t(i)].type = i;
    LayeredList layers;
    CgFileOper editor;
    EXPECT_EQ(editor.OpenCgFile(package, types.data(), &layers, &dc, maxId, {}, 1920, 1080, 13), c.opens);
    std::size_t handed = 0;
    for (auto& entry : types) {
        handed += entry.objects.size();
        for (CCgObject* object : entry.objects)
            delete object;
    }
    EXPECT_EQ(handed, c.objects);
    if (!c.opens) {
        EXPECT_TRUE(layers.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageBounds,
    ::testing::Values(
        // 20,000 rectangles in a 6 MB project took two gigabytes and minutes of the service thread.
        PageCase{"TwentyThousandObjects", [] { return Page("fillRect", FillRects(20'000, 10, 10)); }, false, 0,
                 "more than 1000 objects"},
        PageCase{"AThousandObjects", [] { return Page("fillRect", FillRects(1000, 2, 2)); }, true, 1000, ""},
        // Each object keeps its own pixels: 17 full pages of them is past the bound, 16 is not.
        PageCase{"SeventeenFullPages", [] { return Page("fillRect", FillRects(17, 1920, 1080)); }, false, 0,
                 "more than 16 pages"},
        PageCase{"SixteenFullPages", [] { return Page("fillRect", FillRects(16, 1920, 1080)); }, true, 16, ""},
        PageCase{"TextsOfAMillionCharacters",
                 [] { return Page("fillRect", FillRects(21, 2, 2, std::string(50'000, 'a'))); }, false, 0,
                 "more than 1000000"},
        PageCase{"ProjectOver32Megabytes",
                 [] { return "<cgprj>" + std::string(std::size_t(figmora::kMaxProjectBytes), ' ') + "</cgprj>"; },
                 false, 0, "bytes, more than"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
