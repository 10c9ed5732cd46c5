// Stand-ins for the caption object classes the page renderer makes logos of, registered under
// names of their own (so the real classes, once in the library, never clash with them), with the
// class steps the real ones register. Every stand-in counts its renderings and resets.
#include "Eventually.h"
#include "Typeplan/FakeTextLayer.h"
#include "Figmora/CCGPageSever.h"
#include "Figmora/CgDrawContext.h"
#include <Typeplan/FakeTextLayer.h>
#include "Figmora/CCgFillRectObject.h"

#include <unistd.h>

#include <atomic>

#include <QString>

namespace render_test {

class TestCgTextObject : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(TestCgTextObject)
public:
    int PreviewDo(int) override
    {
        ++m_previews;
        return 1;
    }
    void Uninit() override
    {
        ++m_uninits;
        CCgObject::Uninit();
    }
    int m_flag = 0;       // direction or vertical flag
    QString m_text;
    int m_previews = 0;
    int m_uninits = 0;
};

class TestCgCrawl : public TestCgTextObject {
    FIGMORA_DECLARE_DYNCREATE(TestCgCrawl)
};
class TestCgClock : public TestCgTextObject {
    FIGMORA_DECLARE_DYNCREATE(TestCgClock)
public:
    int m_displayMode = 1;
};
class TestCgRoll : public TestCgTextObject {
    FIGMORA_DECLARE_DYNCREATE(TestCgRoll)
};
class TestCgStaticText : public TestCgTextObject {
    FIGMORA_DECLARE_DYNCREATE(TestCgStaticText)
};
class TestCgMultiText : public TestCgStaticText {
    FIGMORA_DECLARE_DYNCREATE(TestCgMultiText)
};
// Declared a kind of clock, as a countdown shares the clock's code: the type table still knows it
// by its exact class.
class TestCgCountdown : public TestCgClock {
    FIGMORA_DECLARE_DYNCREATE(TestCgCountdown)
};
class TestCgImage : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(TestCgImage)
};
class TestCgAnimation : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(TestCgAnimation)
};

CgLogoClassNames TestClassNames();

// A measurer standing for the text engine's: the renderer only carries it to its objects.
struct FakeMeasurer : typeplan::FakeTextLayer {};

// A unique base name for shared-memory block sets of this test process.
std::string UniqueBlockName(const char* what);




FIGMORA_IMPLEMENT_DYNCREATE(TestCgTextObject, CCgObject)
FIGMORA_IMPLEMENT_DYNCREATE(TestCgCrawl, TestCgTextObject)
FIGMORA_IMPLEMENT_DYNCREATE(TestCgClock, TestCgTextObject)
FIGMORA_IMPLEMENT_DYNCREATE(TestCgRoll, TestCgTextObject)
FIGMORA_IMPLEMENT_DYNCREATE(TestCgStaticText, TestCgTextObject)
FIGMORA_IMPLEMENT_DYNCREATE(TestCgMultiText, TestCgStaticText)
FIGMORA_IMPLEMENT_DYNCREATE(TestCgCountdown, TestCgClock)
FIGMORA_IMPLEMENT_DYNCREATE(TestCgImage, CCgObject)
FIGMORA_IMPLEMENT_DYNCREATE(TestCgAnimation, CCgObject)

namespace {

bool ApplyText(CCgObject& object, const CgLogoRequest& request)
{
    auto& text = static_cast<TestCgTextObject&>(object);
    text.m_text = request.text;
    text.m_flag = request.logoType == 1 || request.logoType == 6 || request.logoType == 9;
    if (auto* clock = dynamic_cast<TestCgClock*>(&object); clock && request.clockDisplayMode)
        clock->m_displayMode = *request.clockDisplayMode;
    text.SetWidth(200);
    text.SetHeight(40);
    return true;
}

CCgObject* MakeBox(CCgObject& object, const figmora::CRect& rect, std::uint32_t colour)
{
    if (!object.m_pBkObj) {
        object.m_pBkObj = new CCgFillRectObject;  // owned by the object, as its flag says
        object.SetBkCgObjBeDelete(1);
    }
    object.m_pBkObj->SetPosition({rect.left, rect.top});
    object.m_pBkObj->SetWidth(rect.Width());
    object.m_pBkObj->SetHeight(rect.Height());
    static_cast<CCgFillRectObject*>(object.m_pBkObj)->m_clrFill = colour;
    return object.m_pBkObj;
}

int Flag(const CCgObject& object)
{
    return static_cast<const TestCgTextObject&>(object).m_flag;
}

[[maybe_unused]] const bool registered = [] {
    CgLogoClassSteps steps;
    steps.apply = &ApplyText;
    steps.createBackground = &MakeBox;
    steps.typeFlag = &Flag;
    return RegisterCgLogoClass("TestCgTextObject", steps);
}();

}  // namespace

CgLogoClassNames TestClassNames()
{
    CgLogoClassNames names;
    names.textObject = "TestCgTextObject";
    names.crawl = "TestCgCrawl";
    names.clock = "TestCgClock";
    names.picture = "TestCgImage";
    names.animation = "TestCgAnimation";
    names.roll = "TestCgRoll";
    names.staticText = "TestCgStaticText";
    names.multiText = "TestCgMultiText";
    names.countdown = "TestCgCountdown";
    return names;  // the shapes are the library's own
}

std::string UniqueBlockName(const char* what)
{
    static std::atomic<int> counter{0};
    return std::string("RenderTest_") + what + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

}  // namespace render_test

#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/ContentListBlock.h"
#include "Figmora/Obj_TimeControl.h"
#include "Figmora/wr_share_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <thread>

using namespace std::chrono_literals;
using namespace render_test;

namespace {

using figmora_test::Eventually;
using figmora_test::kGiveUp;

FontAtrribute Attributes(std::uint32_t bkAlpha = 0, int repeat = 0)
{
    FontAtrribute attr;
    attr.SetDefault();
    attr.bkColor = (bkAlpha << 24) | 0x102030u;
    attr.bkAlpha = int(bkAlpha);
    attr.repeat = repeat;
    attr.edgeColor = 64;  // logo types 10 and 11: the rectangle's width
    attr.edgeAlpha = 32;  // and height
    return attr;
}

// "id:Class" of every logo, back to front.
std::vector<std::string> Order(const CCGPageSever& page)
{
    std::vector<std::string> out;
    for (const auto& logo : page.LogoList())
        out.push_back(std::to_string(logo->GetLogoID()) + ":" + logo->GetRuntimeClass()->m_lpszClassName);
    return out;
}

CCgObject* Logo(const CCGPageSever& page, unsigned id)
{
    for (const auto& logo : page.LogoList())
        if (logo->GetLogoID() == id)
            return logo.get();
    return nullptr;
}

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_page.SetLogoClassNames(TestClassNames());
        ASSERT_EQ(m_page.Init(std::make_shared<FakeMeasurer>(), 720, 576, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f), 1);
        m_page.SetMaxPageSize(720, 576);
    }
    unsigned Update(unsigned id, int type, unsigned op, const FontAtrribute& attr = Attributes(),
                    const QString& text = QStringLiteral("text"), int flyRange = 300)
    {
        return m_page.UpdateCGLogo(id, type, op, 1, {10, 20}, flyRange, text, attr, &m_ext);
    }

    Logo_Ext_Param m_ext;
    CCGPageSever m_page;
};

// ---- UpdateCGLogo: the matrix of existing kind, operation and type ----

enum class Outcome { Invalid = 0, Unchanged, InPlace, Recreated, Created };

struct UpdateCase {
    const char* name;
    unsigned id;
    int type;
    unsigned op;
    std::uint32_t bkAlpha;
    unsigned result;
    std::vector<std::string> order;  // after the command
    Outcome outcome;                 // for the logo of that id
    bool background;                 // the logo of that id has a background box afterwards
};

class UpdateCgLogo : public PageFixture, public ::testing::WithParamInterface<UpdateCase> {};

// Before each case: 1 a clock with a box, 2 a crawl, 3 a picture, back to front.
TEST_P(UpdateCgLogo, GivesTheResultOrderAndOutcomeOfTheTable)
{
    const UpdateCase& c = GetParam();
    ASSERT_EQ(Update(1, 3, 1, Attributes(0x80)), 0u);
    ASSERT_EQ(Update(2, 1, 1), 0u);
    ASSERT_EQ(Update(3, 4, 1), 0u);
    const CCgObject* before = Logo(m_page, c.id);
    const int previewsBefore = before && dynamic_cast<const TestCgTextObject*>(before)
                                   ? static_cast<const TestCgTextObject*>(before)->m_previews
                                   : 0;

    EXPECT_EQ(Update(c.id, c.type, c.op, Attributes(c.bkAlpha)), c.result);

    EXPECT_EQ(Order(m_page), c.order);
    const CCgObject* after = Logo(m_page, c.id);
    switch (c.outcome) {
    case Outcome::Unchanged:
        EXPECT_EQ(after, before);
        if (auto* text = dynamic_cast<const TestCgTextObject*>(after)) {
            EXPECT_EQ(text->m_previews, previewsBefore) << "the logo was touched";
        }
        break;
    case Outcome::InPlace:
        EXPECT_EQ(after, before);
        ASSERT_TRUE(dynamic_cast<const TestCgTextObject*>(after));
        EXPECT_EQ(static_cast<const TestCgTextObject*>(after)->m_previews, previewsBefore + 1);
        break;
    case Outcome::Recreated:
    case Outcome::Created:
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after, m_page.LogoList().back().get()) << "a new logo lies on top";
        break;
    default:
        FAIL();
    }
    if (after && c.result == 0 && c.outcome != Outcome::Unchanged) {
        EXPECT_EQ(after->m_pBkObj != nullptr, c.background);
    }
}

const std::vector<std::string> kBefore = {"1:TestCgClock", "2:TestCgCrawl", "3:TestCgImage"};

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCgLogo,
    ::testing::Values(
        UpdateCase{"Op3Refused", 1, 3, 3, 0, 1, kBefore, Outcome::Unchanged, true},
        UpdateCase{"Op0ChangesNothing", 1, 8, 0, 0, 0, kBefore, Outcome::Unchanged, true},
        UpdateCase{"Op0OfUnknownIdAndType", 9, 14, 0, 0, 0, kBefore, Outcome::Unchanged, false},
        UpdateCase{"Op2OfUnknownId", 9, 3, 2, 0, 1, kBefore, Outcome::Unchanged, false},
        UpdateCase{"Op1CreatesOnTop", 9, 8, 1, 0, 0,
                   {"1:TestCgClock", "2:TestCgCrawl", "3:TestCgImage", "9:TestCgStaticText"}, Outcome::Created, false},
        UpdateCase{"Op1CreatesWithBox", 9, 9, 1, 0x80, 0,
                   {"1:TestCgClock", "2:TestCgCrawl", "3:TestCgImage", "9:TestCgStaticText"}, Outcome::Created, true},
        // Mend: a type outside 1-13 creates nothing and says so.
        UpdateCase{"Op1OfType14", 9, 14, 1, 0, 1, kBefore, Outcome::Unchanged, false},
        UpdateCase{"Op1OfType0", 9, 0, 1, 0, 1, kBefore, Outcome::Unchanged, false},
        UpdateCase{"Op2OfType14OnAClock", 1, 14, 2, 0, 1, kBefore, Outcome::Unchanged, true},
        // A clock is updated in place and keeps the box it has, even with background alpha 0.
        UpdateCase{"ClockOp1InPlace", 1, 3, 1, 0, 0, kBefore, Outcome::InPlace, true},
        UpdateCase{"ClockOp2InPlace", 1, 3, 2, 0x40, 0, kBefore, Outcome::InPlace, true},
        // Crawls are deleted and made again, on top.
        UpdateCase{"CrawlOp2Recreated", 2, 1, 2, 0, 0, {"1:TestCgClock", "3:TestCgImage", "2:TestCgCrawl"},
                   Outcome::Recreated, false},
        UpdateCase{"CrawlAsRightCrawl", 2, 2, 1, 0x80, 0, {"1:TestCgClock", "3:TestCgImage", "2:TestCgCrawl"},
                   Outcome::Recreated, true},
        // A picture keeps its kind whatever type names it; pictures have no box.
        UpdateCase{"PictureAsAnimation", 3, 5, 2, 0x80, 0, kBefore, Outcome::Recreated, false},
        UpdateCase{"PictureAsText", 3, 8, 2, 0x80, 0, kBefore, Outcome::Recreated, false},
        // Decision: an in-place update naming another class is refused, the logo left alone.
        UpdateCase{"ClockAsStaticText", 1, 8, 2, 0, 1, kBefore, Outcome::Unchanged, true},
        // Types that are always recreated replace a logo of another kind.
        UpdateCase{"ClockAsCrawl", 1, 1, 2, 0, 0, {"2:TestCgCrawl", "3:TestCgImage", "1:TestCgCrawl"},
                   Outcome::Recreated, false},
        UpdateCase{"FillRect", 9, 10, 1, 0x80, 0,
                   {"1:TestCgClock", "2:TestCgCrawl", "3:TestCgImage", "9:CCgFillRectObject"}, Outcome::Created, false},
        UpdateCase{"Rect", 9, 11, 1, 0, 0, {"1:TestCgClock", "2:TestCgCrawl", "3:TestCgImage", "9:CCgRectObject"},
                   Outcome::Created, false},
        UpdateCase{"Countdown", 9, 13, 1, 0x80, 0,
                   {"1:TestCgClock", "2:TestCgCrawl", "3:TestCgImage", "9:TestCgCountdown"}, Outcome::Created, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageFixture, BackgroundOfAMultiLineTextGoesWithAlphaZeroOthersStay)
{
    ASSERT_EQ(Update(5, 12, 1, Attributes(0x80)), 0u);
    ASSERT_EQ(Update(6, 8, 1, Attributes(0x80)), 0u);
    ASSERT_NE(Logo(m_page, 5)->m_pBkObj, nullptr);
    ASSERT_NE(Logo(m_page, 6)->m_pBkObj, nullptr);
    ASSERT_EQ(Update(5, 12, 2, Attributes(0)), 0u);
    ASSERT_EQ(Update(6, 8, 2, Attributes(0)), 0u);
    EXPECT_EQ(Logo(m_page, 5)->m_pBkObj, nullptr);
    EXPECT_NE(Logo(m_page, 6)->m_pBkObj, nullptr);
}

TEST_F(PageFixture, BackgroundBoxSizesFollowTheTypeInService)
{
    struct Case {
        int type;
        figmora::CRect box;  // start point (10, 20); objects measure 200 x 40; fly range 300
    };
    const Case cases[] = {{1, {10, 20, 310, 60}}, {6, {10, 20, 210, 320}}, {3, {10, 20, 210, 60}},
                          {8, {10, 20, 210, 60}}, {12, {10, 20, 310, 60}}, {13, {10, 20, 210, 60}}};
    unsigned id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(Update(++id, c.type, 1, Attributes(0xFF)), 0u);
        const CCgObject* box = Logo(m_page, id)->m_pBkObj;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetStartPointX(), c.box.left);
        EXPECT_EQ(box->GetStartPointY(), c.box.top);
        EXPECT_EQ(box->GetWidth(), c.box.Width());
        EXPECT_EQ(box->GetHeight(), c.box.Height());
    }
}

TEST_F(PageFixture, RepeatZeroIsEndlessInServiceButNotForAMultiLineText)
{
    struct Case {
        int type;
        int repeat;
        int expected;
    };
    const Case cases[] = {{1, 0, -1}, {8, 0, -1}, {4, 0, -1}, {12, 0, 0}, {1, 3, 3}, {12, 2, 2}};
    unsigned id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(Update(++id, c.type, 1, Attributes(0, c.repeat)), 0u);
        EXPECT_EQ(Logo(m_page, id)->m_nRepeat, c.expected);
    }
}

// The size of a rectangle logo comes from the client; beyond the page it would be a surface of
// gigabytes (the default attributes' edge colour reads as 16,777,215 pixels).
TEST_F(PageFixture, RectangleLogosBeyondThePageAreRefused)
{
    FontAtrribute defaults;
    defaults.SetDefault();
    EXPECT_EQ(Update(9, 10, 1, defaults), 1u);
    FontAtrribute attr = Attributes();
    attr.edgeColor = 721;
    EXPECT_EQ(Update(9, 11, 1, attr), 1u);
    attr.edgeColor = 720;
    attr.edgeAlpha = 0;
    EXPECT_EQ(Update(9, 10, 1, attr), 1u);
    EXPECT_TRUE(m_page.LogoList().empty());
    attr.edgeAlpha = 576;
    EXPECT_EQ(Update(9, 10, 1, attr), 0u);
    EXPECT_EQ(Logo(m_page, 9)->GetWidth(), 720);
}

TEST_F(PageFixture, ClockTextAfterHashSetsTheDisplayModeOnlyWhenADigit)
{
    ASSERT_EQ(Update(4, 3, 1, Attributes(), QStringLiteral("hh:mm#2")), 0u);
    auto* clock = static_cast<TestCgClock*>(Logo(m_page, 4));
    EXPECT_EQ(clock->m_text, QStringLiteral("hh:mm"));
    EXPECT_EQ(clock->m_displayMode, 2);
    ASSERT_EQ(Update(4, 3, 2, Attributes(), QStringLiteral("HH#x")), 0u);
    EXPECT_EQ(clock->m_text, QStringLiteral("HH"));
    EXPECT_EQ(clock->m_displayMode, 2) << "a non-digit keeps the display mode";
}

TEST_F(PageFixture, TimeWindowComesFromTheExtraParameters)
{
    m_ext.startTime = 3600;
    m_ext.endTime = -5;
    ASSERT_EQ(Update(7, 8, 1), 0u);
    EXPECT_EQ(Logo(m_page, 7)->m_tStartTime, 3600);
    EXPECT_EQ(Logo(m_page, 7)->m_tEndTime, -5) << "widened with its sign";
}

TEST_F(PageFixture, AClassThatCannotBeMadeFailsTheCommand)
{
    CgLogoClassNames names = TestClassNames();
    names.crawl = "NoSuchCaptionClass";
    m_page.SetLogoClassNames(names);
    EXPECT_EQ(Update(2, 1, 1), 1u);
    EXPECT_TRUE(m_page.LogoList().empty());
    EXPECT_FALSE(m_page.IsGenerating());
}

TEST_F(PageFixture, ListsStartFramesAndOnlyStopCgScreenStopsThem)
{
    EXPECT_FALSE(m_page.IsThreadRunning());
    ASSERT_EQ(Update(1, 8, 1), 0u);
    EXPECT_TRUE(m_page.IsThreadRunning());
    EXPECT_TRUE(m_page.IsGenerating());
    EXPECT_EQ(m_page.IsPreviewing(), 1);
    // Clearing keeps empty frames flowing.
    EXPECT_EQ(m_page.ClearLogo(), 0u);
    EXPECT_TRUE(m_page.LogoList().empty());
    EXPECT_TRUE(m_page.IsGenerating());
    ASSERT_EQ(Update(1, 8, 1), 0u);
    EXPECT_EQ(m_page.DeleteLogo(1), 0u);
    EXPECT_EQ(m_page.StopCgFile(), 0u);
    EXPECT_TRUE(m_page.IsGenerating());
    ASSERT_EQ(Update(1, 8, 1), 0u);
    EXPECT_EQ(m_page.StopCgScreen(), 0u);
    EXPECT_FALSE(m_page.IsGenerating());
    EXPECT_TRUE(m_page.LogoList().empty());
    EXPECT_EQ(m_page.IsPreviewing(), 0);
}

// ---- stacking, showing, deleting ----

struct MoveCase {
    unsigned id;
    int how;
    unsigned result;
    std::vector<unsigned> order;  // ids back to front; before: 1, 2, 3
};

class MoveLogo : public PageFixture, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveLogo, RestacksAsTheTableSays)
{
    const MoveCase& c = GetParam();
    for (unsigned id : {1u, 2u, 3u})
        ASSERT_EQ(Update(id, 8, 1), 0u);
    EXPECT_EQ(m_page.MoveLogo(c.id, c.how), c.result);
    std::vector<unsigned> order;
    for (const auto& logo : m_page.LogoList())
        order.push_back(logo->GetLogoID());
    EXPECT_EQ(order, c.order);
}

INSTANTIATE_TEST_SUITE_P(
    FrontMiddleBack, MoveLogo,
    ::testing::Values(MoveCase{3, 1, 0, {1, 2, 3}},  // the front one step further: stays
                      MoveCase{2, 1, 0, {1, 3, 2}}, MoveCase{1, 1, 0, {2, 1, 3}},
                      MoveCase{1, 2, 0, {1, 2, 3}},  // the back one step back: stays
                      MoveCase{2, 2, 0, {2, 1, 3}}, MoveCase{3, 2, 0, {1, 3, 2}},
                      MoveCase{1, 3, 0, {2, 3, 1}}, MoveCase{2, 3, 0, {1, 3, 2}}, MoveCase{3, 3, 0, {1, 2, 3}},
                      MoveCase{3, 4, 0, {3, 1, 2}}, MoveCase{2, 4, 0, {2, 1, 3}}, MoveCase{1, 4, 0, {1, 2, 3}},
                      MoveCase{2, 5, 1, {1, 2, 3}}, MoveCase{2, 0, 1, {1, 2, 3}}, MoveCase{9, 1, 1, {1, 2, 3}}));

TEST_F(PageFixture, ShowAndDeleteOfAnUnknownIdGiveOne)
{
    ASSERT_EQ(Update(1, 8, 1), 0u);
    EXPECT_EQ(m_page.ShowLogo(9, 0), 1u);
    EXPECT_EQ(m_page.DeleteLogo(9), 1u);
    EXPECT_EQ(m_page.ShowLogo(1, 0), 0u);
    EXPECT_EQ(Logo(m_page, 1)->IsVisible(), 0);
    EXPECT_EQ(m_page.DeleteLogo(1), 0u);
    EXPECT_TRUE(m_page.LogoList().empty());
}

// ---- class types ----

TEST(CCGPageSeverClassType, KeepsTheTableByKindAndExactClass)
{
    CCGPageSever page;
    page.SetLogoClassNames(TestClassNames());
    struct Case {
        const char* className;
        int flag;
        long type;
    };
    const Case cases[] = {
        {"TestCgCrawl", 1, 1},      {"TestCgCrawl", 0, 2},      {"TestCgClock", 0, 3},
        {"TestCgRoll", 1, 6},       {"TestCgRoll", 0, 7},       {"TestCgStaticText", 0, 8},
        {"TestCgStaticText", 1, 9}, {"TestCgMultiText", 0, 8},  {"TestCgMultiText", 1, 9},
        {"TestCgCountdown", 0, -1},  // a kind of clock, still -1 by its exact class
        {"TestCgTextObject", 0, -1}, {"TestCgImage", 0, 4},     {"TestCgAnimation", 0, 5},
        {"CCgFillRectObject", 0, 10}, {"CCgRectObject", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " flag " + std::to_string(c.flag));
        auto object = CgRuntimeClass::CreateObjectByName(c.className);
        ASSERT_TRUE(object);
        if (auto* text = dynamic_cast<TestCgTextObject*>(object.get()))
            text->m_flag = c.flag;
        EXPECT_EQ(page.GetCgClassType(object.get()), c.type);
    }
    EXPECT_EQ(page.GetCgClassType(nullptr), -1);
}

// ---- page size ----

TEST_F(PageFixture, SetMaxPageSizeEmptiesTheListsAndRefusesAnOversizePage)
{
    ASSERT_EQ(Update(1, 8, 1), 0u);
    m_page.SetMaxPageSize(1920, 1080);
    EXPECT_TRUE(m_page.LogoList().empty());
    EXPECT_FALSE(m_page.IsThreadRunning());
    EXPECT_EQ(m_page.GetFrameBytes(), 8'294'400);

    ASSERT_EQ(Update(1, 8, 1), 0u);
    struct Size {
        int width;
        int height;
    };
    for (const Size s : {Size{1921, 1080}, Size{1920, 1081}, Size{0, 576}, Size{720, -1}}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        m_page.SetMaxPageSize(s.width, s.height);
        EXPECT_EQ(m_page.GetFrameBytes(), 8'294'400) << "the old size stays";
        EXPECT_EQ(m_page.GetWidth(), 1920);
        EXPECT_EQ(m_page.LogoList().size(), 1u) << "a refused size changes nothing";
        EXPECT_EQ(m_page.Init(std::make_shared<FakeMeasurer>(), s.width, s.height, PAGERUNMODE_SHAREMEMORY, {0, 0},
                              nullptr, 1.0f),
                  0);
        EXPECT_EQ(m_page.LogoList().size(), 1u);
    }
}

// ---- packages and the mosaic table ----

// Fills the page with `rects` mosaic areas and one text, or fails; may wait on a latch.
class FakeLoader final : public ICgPackageLoader {
public:
    bool LoadPackage(const QString&, const CgDrawContext&, CCGPageSever::ObjectList& page, std::string& error) override
    {
        ++calls;
        if (gate)
            gate->wait();
        for (int i = 0; i < rects; ++i) {
            auto rect = std::make_unique<CCgRectObject>();
            rect->SetPosition({i, 2 * i});
            rect->SetWidth(10 + i);
            rect->SetHeight(20);
            rect->m_nParticleSize = 8;
            page.push_back(std::move(rect));
        }
        page.push_back(std::make_unique<TestCgStaticText>());
        if (fail) {
            error = "the package is damaged";
            return false;
        }
        return true;
    }
    int rects = 0;
    bool fail = false;
    std::atomic<int> calls{0};  // polled by the test while the load runs on another thread
    std::latch* gate = nullptr;
};

TEST_F(PageFixture, MosaicTableHoldsAtMostAHundredAreasAndIsEmptyAfterAFailedOpen)
{
    auto loader = std::make_shared<FakeLoader>();
    m_page.SetPackageLoader(loader);
    for (int rects : {0, 1, 100, 101}) {
        SCOPED_TRACE(rects);
        loader->rects = rects;
        EXPECT_EQ(m_page.OpenCgFile(QStringLiteral("/cg/page.cg")), 0u);
        const figmora::MosaicTable& table = m_page.GetMosaicTable();
        EXPECT_EQ(table.m_nMosaicCount, std::min(rects, 100));
        for (int i = 0; i < table.m_nMosaicCount; ++i)
            EXPECT_EQ(table.m_MosaicRects[std::size_t(i)], (figmora::MosaicRect{i, 2 * i, 10 + i, 20, 8}));
        ASSERT_EQ(m_page.PageList().size(), std::size_t(rects) + 1);
        for (int i = 0; i < rects; ++i)
            EXPECT_EQ(m_page.PageList()[std::size_t(i)]->IsVisible(), 0) << "area " << i << " is not drawn";
        EXPECT_EQ(m_page.PageList().back()->IsVisible(), 1);
    }
    EXPECT_TRUE(m_page.IsGenerating());

    loader->fail = true;
    EXPECT_EQ(m_page.OpenCgFile(QStringLiteral("/cg/broken.cg")), 0u) << "the service's reply expects 0";
    EXPECT_EQ(m_page.GetMosaicTable().m_nMosaicCount, 0) << "the previous page's areas must not stay on the card";
    EXPECT_TRUE(m_page.PageList().empty());

    m_page.SetPackageLoader(nullptr);
    EXPECT_EQ(m_page.OpenCgFile(QStringLiteral("/cg/page.cg")), 0u);
    EXPECT_TRUE(m_page.PageList().empty());
}

// While a package loads, frames go on: the load happens outside the page lock. Shown by order:
// with the lock held here, as the generation thread holds it for a frame, the load still begins.
TEST_F(PageFixture, LoadingAPackageHoldsNoPageLock)
{
    auto loader = std::make_shared<FakeLoader>();
    std::latch gate(1);
    loader->gate = &gate;
    loader->rects = 1;
    m_page.SetPackageLoader(loader);
    std::unique_lock held(m_page.GetPageLock());
    std::future<unsigned> opened = std::async(std::launch::async, [&] { return m_page.OpenCgFile("/cg/a.cg"); });
    EXPECT_TRUE(Eventually([&] { return loader->calls > 0; })) << "the load waited for the page lock";
    held.unlock();
    EXPECT_EQ(opened.wait_for(0ms), std::future_status::timeout) << "still loading";
    gate.count_down();
    EXPECT_EQ(opened.get(), 0u);
    EXPECT_EQ(m_page.PageList().size(), 2u);
}

// ---- content lists from the block ----

class ListBlockFixture : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        m_name = UniqueBlockName("list");
        m_page.SetTimeCtrShareMemName(QString::fromStdString(m_name));
        ASSERT_EQ(m_page.CreateTimeCtrShareBuffer(), 1);
        ASSERT_TRUE(m_client.Open(m_name, 1, CCGPageSever::kListBlockBytes));
        m_page.SetListReadRetries(3, 1ms);
    }
    // The caption plug-in's side: writes a list, or raw bytes, into the block.
    void Fill(const std::function<void(std::span<std::uint8_t>)>& write)
    {
        void* view = m_client.BeginWrite();
        ASSERT_NE(view, nullptr);
        write(std::span(static_cast<std::uint8_t*>(view), std::size_t(m_client.GetSize())));
        m_client.EndWrite(view);
    }
    static Obj_TimeControl List(int items)
    {
        Obj_TimeControl list;
        for (int i = 0; i < items; ++i)
            list.AddItem({0, i, 5, 2, 0, QStringLiteral("item %1").arg(i)});
        return list;
    }

    std::string m_name;
    wr_share_memory m_client;
};

TEST_F(ListBlockFixture, ReadsAFilledBlockAndKeepsTheListOtherwise)
{
    const Obj_TimeControl sent = List(3);
    Fill([&](std::span<std::uint8_t> block) { ASSERT_TRUE(figmora::WriteContentListBlock(sent, block).Ok()); });
    Obj_TimeControl got = List(1);
    EXPECT_EQ(m_page.GetTimeCtrlShareData(got), 1);
    EXPECT_EQ(got, sent);

    const Obj_TimeControl kept = got;
    EXPECT_EQ(m_page.GetTimeCtrlShareData(got), 0) << "nothing filled: after the retries";
    EXPECT_EQ(got, kept);

    Fill([](std::span<std::uint8_t> block) {
        std::fill(block.begin(), block.begin() + 12, std::uint8_t(0));
        block[4] = 0xFF;  // a count far beyond the block
        block[5] = 0xFF;
        block[6] = 0xFF;
        block[7] = 0x0F;
    });
    EXPECT_EQ(m_page.GetTimeCtrlShareData(got), 0) << "malformed";
    EXPECT_EQ(got, kept);
    EXPECT_EQ(m_page.GetTimeCtrlShareData(got), 0) << "the malformed block was given back, not kept filled";

    // A destroyed set is not waited on. Its wait here would outlast the give-up three times over
    // (the pause cannot be cut short, so a failing run still ends by itself).
    EXPECT_EQ(m_page.DestroyTimeCtrShareBuffer(), 1);
    m_page.SetListReadRetries(1, 3 * kGiveUp);
    std::future<int> read = std::async(std::launch::async, [&] { return m_page.GetTimeCtrlShareData(got); });
    EXPECT_EQ(read.wait_for(kGiveUp), std::future_status::ready) << "a destroyed set was waited on";
    EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(got, kept);
}

TEST_F(ListBlockFixture, ALayerWithTheFlagTakesItsListFromTheBlock)
{
    const Obj_TimeControl sent = List(2);
    Fill([&](std::span<std::uint8_t> block) { ASSERT_TRUE(figmora::WriteContentListBlock(sent, block).Ok()); });
    FontAtrribute attr = Attributes();
    attr.contentList = 1;
    attr.listInterval = 7;
    ASSERT_EQ(Update(5, 1, 1, attr), 0u);
    const CCgObject* crawl = Logo(m_page, 5);
    ASSERT_EQ(crawl->m_TimeControl.GetCount(), 2);
    EXPECT_EQ(crawl->m_TimeControl.GetItem(0)->interval, 7) << "the list interval goes to the first item";
    EXPECT_EQ(crawl->m_TimeControl.GetItem(1)->text, QStringLiteral("item 1"));
}

// The wait for the client's block happens before the page lock is taken. Shown by order: with the
// lock held here, as the generation thread holds it for a frame, the update still takes the list
// the client fills meanwhile; only then does it wait for the lock to put the logo in.
TEST_F(ListBlockFixture, WaitingForTheContentListHoldsNoPageLock)
{
    m_page.SetListReadRetries(1'000'000, 1ms);
    FontAtrribute attr = Attributes();
    attr.contentList = 1;
    std::unique_lock held(m_page.GetPageLock());
    std::future<unsigned> updated = std::async(std::launch::async, [&] { return Update(5, 8, 1, attr); });
    const Obj_TimeControl sent = List(1);
    Fill([&](std::span<std::uint8_t> block) { ASSERT_TRUE(figmora::WriteContentListBlock(sent, block).Ok()); });
    // The block is free again once the update has read it: it can be taken for writing.
    EXPECT_TRUE(Eventually([&] { return m_client.BeginWrite() != nullptr; }))
        << "the update waited for the page lock before it read the list";
    EXPECT_EQ(updated.wait_for(0ms), std::future_status::timeout) << "the logo goes in under the lock";
    held.unlock();
    EXPECT_EQ(updated.get(), 0u);
    EXPECT_EQ(Logo(m_page, 5)->m_TimeControl.GetCount(), 1);
}

TEST_F(PageFixture, FrameBlockIsCreatedAndDestroyed)
{
    m_page.SetSharebufferName(QString::fromStdString(UniqueBlockName("frame")));
    EXPECT_EQ(m_page.CreateSharebuffer(), 1);
    EXPECT_EQ(m_page.CreateSharebuffer(), 1) << "a second create remakes the set";
    EXPECT_EQ(m_page.DestroySharebuffer(), 1);
    EXPECT_EQ(m_page.DestroySharebuffer(), 1);
    CCGPageSever unnamed;
    EXPECT_EQ(unnamed.CreateSharebuffer(), 0) << "unnamed sets of every channel would be one";
    EXPECT_EQ(unnamed.CreateTimeCtrShareBuffer(), 0);
}

}  // namespace
