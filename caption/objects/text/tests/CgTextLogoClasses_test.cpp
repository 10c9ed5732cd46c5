// The text classes and the countdown as the page renderer makes them for logo commands, and the
// line drawing the countdown finds in the owner context's measurer.
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTextRollObject.h"
#include "Figmora/CCgTimeCountingObject.h"
#include "Figmora/CCgTimeObject.h"
#include "Figmora/CgSurface.h"
#include "Figmora/CgTextLineLayer.h"
#include "Figmora/Logo_Ext_Param.h"

#include <Typeplan/FakeTextLayer.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

FontAtrribute Attributes(std::uint32_t bkAlpha = 0)
{
    FontAtrribute attr;
    attr.SetDefault();
    attr.font.lfHeight = -20;
    attr.speed = 4;
    attr.bkColor = (bkAlpha << 24) | 0x00123456u;
    return attr;
}

TEST(CgTextLineLayer, MeasuresAndDrawsOneLineThroughTheLayer)
{
    auto fake = std::make_shared<typeplan::FakeTextLayer>();
    CgTextLineLayer layer(fake);
    LOGFONTW font;
    font.lfHeight = -20;
    EXPECT_EQ(layer.MeasureLine(font, QStringLiteral("01:15")), QSize(50, 20));  // five characters 10 wide
    EXPECT_EQ(layer.GdiExtent(QStringLiteral("ab"), {QString(), 20}), QSize(20, 20));

    QImage image(60, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    {
        QPainter painter(&image);
        layer.DrawLine(painter, font, 0x000000FFu /* red as 0x00BBGGRR */, 255, QPoint(3, 2), QStringLiteral("01"));
    }
    const auto calls = fake->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].layout, QRect(3, 2, 20, 20));
    EXPECT_EQ(calls[0].pen.text, qRgba(255, 0, 0, 255));
    EXPECT_EQ(calls[0].pen.thickness, 0);
    EXPECT_EQ(image.pixel(calls[0].ink.center()), qRgba(255, 0, 0, 255));

    EXPECT_THROW(CgTextLineLayer(nullptr), std::invalid_argument);
}

TEST(CgTextLineLayer, LetsACountdownSizeItselfAndDrawItsDigits)
{
    const CgDrawContext owner(std::make_shared<CgTextLineLayer>(std::make_shared<typeplan::FakeTextLayer>()));
    CCgTimeCountingObject counter;
    counter.SetHDC(&owner);
    counter.SetCountingTime(75);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);
    counter.SetCountingShowFmt(COUNTING_SHOW_MINUTES);
    counter.UpdateTimeString();
    counter.SetAtr(Attributes());
    EXPECT_EQ(counter.GetWidth(), 50);  // "01:15" at 20 pixels
    EXPECT_EQ(counter.GetHeight(), 20);
    ASSERT_EQ(counter.Doit(), 1);
    const std::uint32_t* pixels = counter.GetDibMapData();
    ASSERT_NE(pixels, nullptr);
    // The fake inks a box from 2 pixels below the top: a pixel inside it is the text colour.
    EXPECT_EQ(pixels[5 * 50 + 10] >> 24, 0xFFu);
}

TEST(CCgTimeCountingObjectKind, IsATextObjectByDeclaredBaseButNoLogoTypeOfItsOwn)
{
    CCgTimeCountingObject counter;
    EXPECT_TRUE(counter.IsKindOf(CgRuntimeClass::FromName("CCgTextObject")));
    CCGPageSever page;
    EXPECT_EQ(page.GetCgClassType(&counter), -1);
}

// One logo of each text type and the countdown through UpdateCGLogo, in the render service.
class TextLogos : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_page.Init(std::make_shared<CgTextLineLayer>(std::make_shared<typeplan::FakeTextLayer>()), 720,
                              576, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f),
                  1);
        m_page.SetMaxPageSize(720, 576);
        m_ext.charSpacing = 3;
        m_ext.lineSpacing = 5;
    }
    void TearDown() override { m_page.Uninit(); }
    // A logo of its own id each time: a second command for the same id would be an update.
    CCgObject* Make(int type, const QString& text, int flyRange, const FontAtrribute& attr = Attributes())
    {
        const unsigned id = ++m_nextId;
        EXPECT_EQ(m_page.UpdateCGLogo(id, type, 1, 1, {10, 20}, flyRange, text, attr, &m_ext), 0u);
        for (const auto& logo : m_page.LogoList())
            if (logo->GetLogoID() == id)
                return logo.get();
        return nullptr;
    }

    Logo_Ext_Param m_ext;
    CCGPageSever m_page;
    unsigned m_nextId = 0;
};

struct LogoCase {
    int type;
    const char* className;
    int flyRange;
    int typeBack;  // what the renderer maps the object back to: a multi-line text counts as static
    std::function<void(CCgObject&)> check;
};

TEST_F(TextLogos, EachTypeMakesItsClassWithItsSettingsAndMapsBackToItsType)
{
    const LogoCase cases[] = {
        {1, "CCgTextCrawlObject", 400, 1,
         [](CCgObject& o) {
             auto& crawl = static_cast<CCgTextCrawlObject&>(o);
             EXPECT_EQ(crawl.m_bForward, 1);
             EXPECT_EQ(crawl.m_nSpeed, 4);
             EXPECT_EQ(crawl.m_nFlyRange, 400);
             EXPECT_EQ(crawl.GetWord(), "news");
             EXPECT_EQ(crawl.m_nCharSpace, 3);
             EXPECT_EQ(crawl.m_nLineSpace, 5);
         }},
        {2, "CCgTextCrawlObject", 400, 2, [](CCgObject& o) { EXPECT_EQ(static_cast<CCgTextCrawlObject&>(o).m_bForward, 0); }},
        {6, "CCgTextRollObject", 300, 6, [](CCgObject& o) { EXPECT_EQ(static_cast<CCgTextRollObject&>(o).m_bForward, 1); }},
        {7, "CCgTextRollObject", 300, 7, [](CCgObject& o) { EXPECT_EQ(static_cast<CCgTextRollObject&>(o).m_bForward, 0); }},
        {8, "CCgStaticTextObject", 300, 8,
         [](CCgObject& o) {
             auto& text = static_cast<CCgStaticTextObject&>(o);
             EXPECT_EQ(text.m_bVertical, 0);
             EXPECT_EQ(text.m_nDragSize, 720);  // the page width in the service
             EXPECT_EQ(text.GetWord(), "news");
         }},
        {9, "CCgStaticTextObject", 300, 9,
         [](CCgObject& o) {
             auto& text = static_cast<CCgStaticTextObject&>(o);
             EXPECT_EQ(text.m_bVertical, 1);
             EXPECT_EQ(text.m_nDragSize, 576);
         }},
        {12, "CCgTextObjectEx", 300, 8,
         [](CCgObject& o) {
             auto& text = static_cast<CCgTextObjectEx&>(o);
             EXPECT_EQ(text.m_nDragSize, 300);
             EXPECT_EQ(text.m_nCharSpace, 3);
         }},
    };
    for (const LogoCase& c : cases) {
        SCOPED_TRACE(c.type);
        CCgObject* logo = Make(c.type, QStringLiteral("news"), c.flyRange);
        ASSERT_NE(logo, nullptr);
        EXPECT_STREQ(logo->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(m_page.GetCgClassType(logo), c.typeBack);
        EXPECT_EQ(static_cast<CCgTextObject&>(*logo).m_crBkColor, Attributes().bkColor);
        c.check(*logo);
    }
}

TEST_F(TextLogos, AClockTakesItsDisplayModeAndFormat)
{
    CCgObject* logo = Make(3, QStringLiteral("hh:MM#3"), 200);
    ASSERT_NE(logo, nullptr);
    auto& clock = static_cast<CCgTimeObject&>(*logo);
    EXPECT_STREQ(logo->GetRuntimeClass()->m_lpszClassName, "CCgTimeObject");
    EXPECT_EQ(m_page.GetCgClassType(logo), 3);
    EXPECT_EQ(clock.m_nShowMode, 3);
    EXPECT_EQ(clock.m_nCharSpace, 3);
}

TEST_F(TextLogos, ATextWithBackgroundAlphaGetsItsBox)
{
    CCgObject* logo = Make(8, QStringLiteral("news"), 300, Attributes(0x80));
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(logo->m_pBkObj, nullptr);
    EXPECT_EQ(logo->m_pBkObj->m_nStartX, 10);
    EXPECT_EQ(logo->m_pBkObj->m_nStartY, 20);
    EXPECT_GT(logo->m_pBkObj->m_nWidth, 0);

    CCgObject* crawl = Make(1, QStringLiteral("news"), 400, Attributes(0x80));
    ASSERT_NE(crawl, nullptr);
    ASSERT_NE(crawl->m_pBkObj, nullptr);
    EXPECT_EQ(crawl->m_pBkObj->m_nWidth, 400);  // the fly range wide

    CCgObject* counter = Make(13, QStringLiteral("*"), 90, Attributes(0x80));
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(counter->m_pBkObj, nullptr);  // made by its own steps: it is no text object in C++
    EXPECT_EQ(counter->m_pBkObj->m_nStartX, 10);
}

TEST_F(TextLogos, ACountdownCountsFromTheFlyRangeOrHidesWithout)
{
    CCgObject* logo = Make(13, QStringLiteral("Starts in *"), 75);
    ASSERT_NE(logo, nullptr);
    auto& counter = static_cast<CCgTimeCountingObject&>(*logo);
    EXPECT_STREQ(logo->GetRuntimeClass()->m_lpszClassName, "CCgTimeCountingObject");
    EXPECT_EQ(m_page.GetCgClassType(logo), -1);
    EXPECT_EQ(counter.m_nCountingTime.load(), 75);
    EXPECT_EQ(counter.m_eCountSeq.load(), COUNT_SEQ_DOWN);
    EXPECT_EQ(counter.m_eShowFmt.load(), COUNTING_SHOW_MINUTES);  // speed 4: minutes and seconds
    EXPECT_EQ(counter.m_bCounting.load(), 1);
    EXPECT_TRUE(counter.GetShowText().startsWith(QStringLiteral("Starts in 01:1")));
    EXPECT_EQ(counter.GetHeight(), 20);  // measured through the line drawer
    EXPECT_EQ(counter.IsVisible(), 1);

    FontAtrribute seconds = Attributes();
    seconds.speed = 0;
    CCgObject* idle = Make(13, QStringLiteral("*"), 0, seconds);
    ASSERT_NE(idle, nullptr);
    auto& still = static_cast<CCgTimeCountingObject&>(*idle);
    EXPECT_EQ(still.m_bCounting.load(), 0);
    EXPECT_EQ(still.IsVisible(), 0);
    EXPECT_EQ(still.m_eShowFmt.load(), COUNTING_SHOW_SECONDS);

    // An update with no range hides a counting logo and keeps its total; the count is not stopped.
    ASSERT_EQ(m_page.UpdateCGLogo(counter.GetLogoID(), 13, 2, 1, {10, 20}, 0, QStringLiteral("*"), seconds, &m_ext), 0u);
    EXPECT_EQ(counter.IsVisible(), 0);
    EXPECT_EQ(counter.m_nCountingTime.load(), 75);
}

}  // namespace
