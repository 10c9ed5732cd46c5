// The text classes and the countdown as the page renderer makes them for logo commands; the
// countdown drawn as the static text of the same attributes is.
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTextRollObject.h"
#include "Figmora/CCgTimeCountingObject.h"
#include "Figmora/CCgTimeObject.h"
#include "Figmora/CgSurface.h"
#include "Figmora/Logo_Ext_Param.h"

#include <Typeplan/FakeTextLayer.h>
#include <Typeplan/QtTextLayer.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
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

// The attributes of the report that found the countdown without its edge: red text 50 pixels
// high with a white edge of 3.
FontAtrribute RedWithWhiteEdge()
{
    FontAtrribute attr;
    attr.SetDefault();
    attr.font.lfHeight = -50;
    attr.textColor = 0x000000FFu;  // red as 0x00BBGGRR
    attr.edgeColor = 0x00FFFFFFu;
    attr.edgeWidth = 3;
    attr.textAlpha = 255;
    return attr;
}

// Light, nearly opaque pixels: the white edge (the text itself is red).
int EdgePixels(const CCgObject& object)
{
    const std::uint32_t* pixels = const_cast<CCgObject&>(object).GetDibMapData();
    int count = 0;
    for (int i = 0; i < object.GetWidth() * object.GetHeight(); ++i) {
        const std::uint32_t p = pixels[i];
        if ((p >> 24) > 200 && ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200)
            ++count;
    }
    return count;
}

// Side by side with real fonts: the countdown "01:15" and a static text "01:15" of the same
// attributes are the same box and the same pixels, edge included.
TEST(CountdownAsText, IsTheStaticTextOfTheSameAttributesEdgeIncluded)
{
    const CgDrawContext owner(std::make_shared<typeplan::QtTextLayer>());
    FontAtrribute attr = RedWithWhiteEdge();

    CCgStaticTextObject still(figmora::ReadOrderWords, 0);
    still.SetHDC(&owner);
    still.SetWord(QStringLiteral("01:15"));
    still.m_nDragSize = 1000;
    still.SetAtr(attr);
    ASSERT_EQ(still.PreviewDo(1), 1);
    ASSERT_EQ(still.Doit(), 1);

    CCgTimeCountingObject counter;
    counter.SetHDC(&owner);
    counter.SetCountingTime(75);
    counter.SetCountingSeq(COUNT_SEQ_DOWN);
    counter.SetCountingShowFmt(COUNTING_SHOW_MINUTES);
    counter.UpdateTimeString();
    counter.SetAtr(attr);
    ASSERT_EQ(counter.PreviewDo(1), 1);
    ASSERT_EQ(counter.Doit(), 1);

    EXPECT_EQ(counter.m_strShowText, QStringLiteral("01:15"));
    ASSERT_EQ(counter.GetWidth(), still.GetWidth()) << "the same fit of the same text";
    ASSERT_EQ(counter.GetHeight(), still.GetHeight());
    ASSERT_TRUE(counter.HasWholeDibMap());
    ASSERT_TRUE(still.HasWholeDibMap());
    const int edge = EdgePixels(still);
    EXPECT_GT(edge, 200) << "a white edge of 3 around five characters 50 pixels high";
    EXPECT_EQ(EdgePixels(counter), edge);
    const std::size_t n = std::size_t(still.GetWidth()) * std::size_t(still.GetHeight());
    EXPECT_TRUE(std::equal(still.GetDibMapData(), still.GetDibMapData() + n, counter.GetDibMapData()))
        << "drawn, filtered and read back as the static text";
}

TEST(CCgTimeCountingObjectKind, IsATextObjectButNoLogoTypeOfItsOwn)
{
    CCgTimeCountingObject counter;
    EXPECT_TRUE(counter.IsKindOf(CgRuntimeClass::FromName("CCgTextObject")));
    EXPECT_NE(dynamic_cast<CCgTextObject*>(&counter), nullptr);
    CCGPageSever page;
    EXPECT_EQ(page.GetCgClassType(&counter), -1);
}

// One logo of each text type and the countdown through UpdateCGLogo, in the render service.
class TextLogos : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_page.Init(m_layer, 720, 576, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f), 1);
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

    std::shared_ptr<typeplan::FakeTextLayer> m_layer = std::make_shared<typeplan::FakeTextLayer>();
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
    ASSERT_NE(counter->m_pBkObj, nullptr);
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
    EXPECT_EQ(counter.GetHeight(), 23);  // one line of the text fit: 20 and the edge of 3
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

// A countdown logo is fitted as a static text logo of the same text and attributes, and every cell
// it draws carries the command's edge.
TEST_F(TextLogos, ACountdownLogoIsSizedAndOutlinedAsAStaticTextLogo)
{
    CCgObject* still = Make(8, QStringLiteral("01:15"), 300);
    ASSERT_NE(still, nullptr);
    m_layer->ClearCalls();
    CCgObject* counter = Make(13, QStringLiteral("*"), 75);  // minutes and seconds: "01:15"
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->GetWidth(), still->GetWidth());
    EXPECT_EQ(counter->GetHeight(), still->GetHeight());
    const auto calls = m_layer->Calls();
    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls)
        EXPECT_EQ(call.pen.thickness, Attributes().edgeWidth) << call.text.toStdString();
}

// Its frames go through the text object's checks: a countdown past its time window hides.
TEST_F(TextLogos, ACountdownPastItsTimeWindowHides)
{
    m_ext.endTime = -1;  // a negative end is past at once
    CCgObject* counter = Make(13, QStringLiteral("*"), 75);
    ASSERT_NE(counter, nullptr);
    std::lock_guard lock(m_page.GetPageLock());  // the generation thread composes it too
    EXPECT_EQ(counter->Doit(), 0);
    EXPECT_EQ(counter->IsVisible(), 0);
}

// A text logo whose command brings a size beyond the largest canvas is refused before it is
// measured (the layout once overflowed on a font height of 2^31 - 1 and took the service down).
TEST_F(TextLogos, ALogoWithASizeBeyondTheCanvasIsRefused)
{
    struct Case {
        int type;
        int fontHeight;
        int edgeWidth;
        int flyRange;
    };
    const Case cases[] = {
        {8, std::numeric_limits<int>::max(), 3, 300}, {8, std::numeric_limits<int>::min(), 3, 300},
        {13, -1081, 3, 75},                            {1, -20, std::numeric_limits<int>::max(), 400},
        {3, 2147483647, 3, 200},                       {12, -20, 3, 100000},
        {6, -20, -5000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.fontHeight << " " << c.edgeWidth << " " << c.flyRange);
        FontAtrribute attr = Attributes();
        attr.font.lfHeight = c.fontHeight;
        attr.edgeWidth = c.edgeWidth;
        const unsigned id = ++m_nextId;
        EXPECT_EQ(m_page.UpdateCGLogo(id, c.type, 1, 1, {10, 20}, c.flyRange, QStringLiteral("news"), attr, &m_ext), 1u);
        for (const auto& logo : m_page.LogoList())
            EXPECT_NE(logo->GetLogoID(), id);
    }
    // The largest that fits is taken.
    FontAtrribute tall = Attributes();
    tall.font.lfHeight = -1080;
    EXPECT_NE(Make(8, QStringLiteral("news"), 300, tall), nullptr);
}

}  // namespace
