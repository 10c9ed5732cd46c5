// The page renderer opens packages through the project document: a page goes on air with its
// mosaic areas listed, and a package that cannot be opened leaves the page empty.
#include "Figmora/CgProjectPackageLoader.h"

#include "Figmora/CCGPageSever.h"
#include "Figmora/CgCanvasLimits.h"
#include "Figmora/CgFileOper.h"
#include "Figmora/CgPackage.h"
#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

// No generation thread: the test only looks at the lists.
class QuietPage final : public CCGPageSever {
protected:
    void StartThreads() override {}
};

TEST(CgProjectPackageLoader, RendererOpensAProjectPackage)
{
    airvane_test::TempDir dir;
    airvane_test::WriteFileBytes(dir / "p.xml",
        "<cgprj><pagelist><page><cgobj type='masic'><object posx='10' posy='20' visible='1' globalID='1' "
        "layerIndex='1' rect_width='30' rect_height='40' particlesize='8'/></cgobj><cgobj type='fillRect'>"
        "<object globalID='2' layerIndex='0' rect_width='5' rect_height='5'/></cgobj></page></pagelist></cgprj>");
    const QString package = QString::fromStdString((dir / "p.cg").string());
    CgPackage packer;
    ASSERT_EQ(packer.Create(package), 1);
    ASSERT_EQ(packer.PackProject(QString::fromStdString((dir / "p.xml").string()), nullptr, 0), 1);

    QuietPage page;
    ASSERT_EQ(page.Init(std::make_shared<typeplan::FakeTextLayer>(), 1920, 1080, PAGERUNMODE_SHAREMEMORY, {}, nullptr, 1.0f), 1);
    page.SetPackageLoader(std::make_shared<CgProjectPackageLoader>());
    page.OpenCgFile(package);
    ASSERT_EQ(page.PageList().size(), 2u);
    EXPECT_EQ(page.PageList()[0]->GetGlobalID(), 2u);  // layer 0 at the bottom
    ASSERT_EQ(page.GetMosaicTable().m_nMosaicCount, 1);
    EXPECT_EQ(page.GetMosaicTable().m_MosaicRects[0].particleSize, 8);

    page.OpenCgFile(QString::fromStdString((dir / "missing.cg").string()));
    EXPECT_TRUE(page.PageList().empty());
    EXPECT_EQ(page.GetMosaicTable().m_nMosaicCount, 0);
}

// Objects whose sizes lie beyond the largest canvas, each with the attribute that is too large,
// among two that fit. The text sizes are those of crafted packages: a font height of 2^31 - 1 made
// the layout overflow, an 8000 x 4000 rectangle took a 128 MB pixel array.
TEST(CgProjectPackageLoader, LeavesOutObjectsLargerThanTheCanvasAndOpensTheRest)
{
    const char* text = "<object posx='0' posy='0' visible='1' layerIndex='%d' globalID='%d' content='ok' "
                       "fontname='Arial' fontheight='%s' DragSize='%s' bkwidth='%s' bkheight='20' edgewidth='2'/>";
    const auto textObject = [&](int id, const char* height, const char* drag, const char* box) {
        return QString::asprintf(text, id, id, height, drag, box).toStdString();
    };
    const std::string project =
        "<cgprj><pagelist><page><cgobj type='fillRect'>"
        "<object posx='0' posy='0' visible='1' globalID='2' layerIndex='0' rect_width='50' rect_height='40'/>"
        "<object posx='0' posy='0' visible='1' globalID='3' layerIndex='1' rect_width='8000' rect_height='4000'/>"
        "<object posx='0' posy='0' visible='1' globalID='4' layerIndex='2' rect_width='30000' rect_height='30000'/>"
        "</cgobj><cgobj type='single_text'>" +
        textObject(5, "-30", "500", "5000") + textObject(6, "2147483647", "500", "0") +
        textObject(7, "-2147483648", "500", "0") + textObject(8, "-30", "100000", "0") +
        textObject(9, "-30", "500", "100") + "</cgobj></page></pagelist></cgprj>";
    airvane_test::TempDir dir;
    airvane_test::WriteFileBytes(dir / "big.xml", project);
    const QString package = QString::fromStdString((dir / "big.cg").string());
    CgPackage packer;
    ASSERT_EQ(packer.Create(package), 1);
    ASSERT_EQ(packer.PackProject(QString::fromStdString((dir / "big.xml").string()), nullptr, 0), 1);

    // Each left out with its reason.
    const CgDrawContext context(std::make_shared<typeplan::FakeTextLayer>());
    CgFileOper oper;
    std::vector<std::unique_ptr<CCgObject>> objects;
    std::uint32_t maxId = 0;
    ASSERT_TRUE(oper.OpenCgFile(package, objects, &context, maxId));
    const QStringList reasons = oper.GetWarnings();
    for (const char* reason : {"fillRect 3 left out: its rect_width x rect_height 8000 x 4000 is beyond the largest "
                               "canvas 1920 x 1080",
                               "fillRect 4 left out: its rect_width x rect_height 30000 x 30000",
                               "single_text 5 left out: its bkwidth x bkheight 5000 x 20",
                               "single_text 6 left out: its fontheight 2147483647",
                               "single_text 7 left out: its fontheight -2147483648",
                               "single_text 8 left out: its DragSize 100000"}) {
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                                [&](const QString& r) { return r.startsWith(QString::fromUtf8(reason)); }))
            << reason << "\n" << reasons.join(QLatin1Char('\n')).toStdString();
    }

    // The renderer shows the rest, and no object holds more pixels than the canvas.
    QuietPage page;
    ASSERT_EQ(page.Init(std::make_shared<typeplan::FakeTextLayer>(), 1920, 1080, PAGERUNMODE_SHAREMEMORY, {}, nullptr, 1.0f), 1);
    page.SetMaxPageSize(1920, 1080);
    page.SetPackageLoader(std::make_shared<CgProjectPackageLoader>());
    page.SetFrameWriteRetries(0, std::chrono::milliseconds(0));
    page.OpenCgFile(package);
    ASSERT_EQ(page.PageList().size(), 2u);
    EXPECT_EQ(page.PageList()[0]->GetGlobalID(), 2u);
    EXPECT_EQ(page.PageList()[1]->GetGlobalID(), 9u);
    EXPECT_EQ(page.GeneratePage(), 1);
    for (const auto& object : page.PageList()) {
        EXPECT_TRUE(object->HasWholeDibMap()) << object->GetGlobalID();
        EXPECT_LE(object->GetDibMapSize(), long(figmora::kMaxCanvasWidth) * figmora::kMaxCanvasHeight);
    }
}

}  // namespace
