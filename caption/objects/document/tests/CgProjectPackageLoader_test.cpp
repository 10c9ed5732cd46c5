// The page renderer opens packages through the project document: a page goes on air with its
// mosaic areas listed, and a package that cannot be opened leaves the page empty.
#include "Figmora/CgProjectPackageLoader.h"

#include "Figmora/CCGPageSever.h"
#include "Figmora/CgPackage.h"
#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>

#include <gtest/gtest.h>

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

}  // namespace
