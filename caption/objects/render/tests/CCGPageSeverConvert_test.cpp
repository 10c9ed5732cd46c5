// The editor preview's conversion of a page object into a logo: which logo command an object of
// each class becomes, and that the command made of it gives a logo equal to its source.
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgImage.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTextRollObject.h"
#include "Figmora/CCgTimeCountingObject.h"
#include "Figmora/CCgTimeObject.h"
#include "Figmora/Obj_TimeControl.h"

#include <Typeplan/FakeTextLayer.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The text layer the fixture below hands to Init; it adds nothing to the fake it derives from.
struct Measurer : typeplan::FakeTextLayer {};

// A renderer that makes no frames: only its lists are looked at.
class ListOnlyPage final : public CCGPageSever {
protected:
    // With no thread started, nothing changes the logo list while a test reads it.
    void StartThreads() override {}
};

// One row of the table below. The object comes from a function because the rows are copied when
// the suite is set up, which a unique_ptr member would forbid. A type of -1 stands for a class
// without a logo type.
struct DescribeCase {
    const char* name;
    std::function<std::unique_ptr<CCgObject>()> make;
    int type;
    QString text;
    // Crawls and rolls are expected to give their m_nFlyRange here, the clock and the still texts
    // their m_nDragSize, and pictures and rectangles 0.
    int flyRange;
};

// The direction alone decides the logo type: forward 1 is expected as type 1, forward 0 as type 2.
std::unique_ptr<CCgObject> Crawl(int forward)
{
    auto crawl = std::make_unique<CCgTextCrawlObject>(QString(), forward);
    crawl->SetWord(QStringLiteral("news"));
    crawl->m_nFlyRange = 1500;
    // Not looked at by the table; AMovingTextKeepsItsSpeed reads it back.
    crawl->m_nSpeed = 5;
    return crawl;
}

std::unique_ptr<CCgObject> Roll(int forward)
{
    auto roll = std::make_unique<CCgTextRollObject>(QString(), forward);
    roll->SetWord(QStringLiteral("credits"));
    roll->m_nFlyRange = 600;
    return roll;
}

// The vertical flag picks between types 8 (flag 0) and 9 (flag 1). The 800 goes into the drag
// size, which must come out as the range.
std::unique_ptr<CCgObject> Still(int vertical)
{
    auto text = std::make_unique<CCgStaticTextObject>();
    text->SetWord(QStringLiteral("title"));
    text->m_bVertical = vertical;
    text->m_nDragSize = 800;
    return text;
}

// A picture whose path was set by an earlier load.
struct PathImage : CCgImage {
    // Writes the member directly, so nothing is loaded and the file need not exist.
    explicit PathImage(const QString& path) { m_strImagePath = path; }
};

class DescribeCgLogo : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeCgLogo, GivesTheTypeTextAndRangeOfTheClass)
{
    const DescribeCase& c = GetParam();
    // Init is not called: an object must be describable on a page that has not been set up.
    ListOnlyPage page;
    std::unique_ptr<CCgObject> object = c.make();
    // Id, position and visibility do not depend on the class, so they are set here for all rows
    // instead of in the table.
    object->SetGlobalID(77);
    object->SetPosition({12, 34});
    object->SetVisible(1);

    const CgLogoArguments args = page.DescribeCgLogo(*object);

    EXPECT_EQ(args.logoType, c.type);
    // For a class without a logo type only the negative type counts; the other arguments are left
    // unchecked.
    if (c.type < 0)
        return;
    EXPECT_EQ(args.logoId, 77u);
    EXPECT_EQ(args.visible, 1);
    EXPECT_EQ(args.position.x, 12);
    EXPECT_EQ(args.position.y, 34);
    EXPECT_EQ(args.text, c.text);
    EXPECT_EQ(args.flyRange, c.flyRange);
}

// The last argument turns the name of a row into the suffix of its test name, so names must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Classes, DescribeCgLogo,
    ::testing::Values(
        DescribeCase{"LeftCrawl", [] { return Crawl(1); }, 1, QStringLiteral("news"), 1500},
        DescribeCase{"RightCrawl", [] { return Crawl(0); }, 2, QStringLiteral("news"), 1500},
        DescribeCase{"UpRoll", [] { return Roll(1); }, 6, QStringLiteral("credits"), 600},
        DescribeCase{"DownRoll", [] { return Roll(0); }, 7, QStringLiteral("credits"), 600},
        DescribeCase{"Clock",
                     [] {
                         // The clock's text joins two members: format "hh:MM", a '#', then show
                         // mode 2 give "hh:MM#2".
                         auto clock = std::make_unique<CCgTimeObject>();
                         clock->m_strTimeFormat = QStringLiteral("hh:MM");
                         clock->m_nShowMode = 2;
                         clock->m_nDragSize = 300;
                         return std::unique_ptr<CCgObject>(std::move(clock));
                     },
                     3, QStringLiteral("hh:MM#2"), 300},
        DescribeCase{"HorizontalText", [] { return Still(0); }, 8, QStringLiteral("title"), 800},
        DescribeCase{"VerticalText", [] { return Still(1); }, 9, QStringLiteral("title"), 800},
        DescribeCase{"MultiLine",
                     [] {
                         auto text = std::make_unique<CCgTextObjectEx>();
                         text->SetWord(QStringLiteral("a\nb"));
                         text->m_nDragSize = 640;
                         return std::unique_ptr<CCgObject>(std::move(text));
                     },
                     12, QStringLiteral("a\nb"), 640},
        DescribeCase{"Picture",
                     [] {
                         // PathImage is a subclass of the picture class, and must still be
                         // described as a picture.
                         return std::unique_ptr<CCgObject>(
                             std::make_unique<PathImage>(QStringLiteral("/pictures/logo.png")));
                     },
                     4, QStringLiteral("/pictures/logo.png"), 0},
        DescribeCase{"FillRect", [] { return std::unique_ptr<CCgObject>(std::make_unique<CCgFillRectObject>()); }, 10,
                     QString(), 0},
        DescribeCase{"Rect", [] { return std::unique_ptr<CCgObject>(std::make_unique<CCgRectObject>()); }, 11,
                     QString(), 0},
        // The countdown and plain objects have no logo type.
        DescribeCase{"Countdown",
                     [] { return std::unique_ptr<CCgObject>(std::make_unique<CCgTimeCountingObject>()); }, -1,
                     QString(), 0},
        DescribeCase{"PlainObject", [] { return std::make_unique<CCgObject>(); }, -1, QString(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Neighbouring fields get different numbers, such as 200 for the text alpha and 180 for the edge
// alpha, so that a mix-up between them fails the test.
TEST(DescribeCgLogoAttributes, CarryTheTextLookTheListAndTheExtras)
{
    ListOnlyPage page;
    CCgTextObjectEx text;
    text.SetWord(QStringLiteral("one\ntwo"));
    text.m_vecRows = {QStringLiteral("one"), QStringLiteral("two")};
    text.m_logFont.lfHeight = -48;
    text.m_logFont.SetFaceName(QStringLiteral("Sans"));
    text.m_crTextColor = 0x112233;
    text.m_nTextAlpha = 200;
    text.m_crEdgeColor = 0x445566;
    text.m_nEdgeWidth = 2;
    text.m_nEdgeAlpha = 180;
    // The top byte doubles as the background alpha: 0x80332211 must arrive whole as bkColor, and
    // its 0x80 again as bkAlpha.
    text.m_crBkColor = 0x80332211u;
    text.m_nCharSpace = 3;
    text.m_nLineSpace = 70000;  // beyond the command's 16 bits: the largest it carries
    text.m_bVertical = 1;
    text.m_bDrawWhole = 1;
    text.m_nRepeat = 4;
    text.m_tStartTime = (std::int64_t(1) << 32) + 3600;  // the command carries the low 32 bits
    text.m_tEndTime = 7200;
    text.SetBkModeVisible(2);
    text.SetWidth(500);
    text.SetHeight(120);
    text.m_TimeControl.SetSingleItem(QStringLiteral("item"), 0);
    auto box = std::make_unique<CCgFillRectObject>();
    box->SetPosition({5, 6});
    box->SetWidth(510);
    box->SetHeight(130);
    text.m_pBkObj = box.get();  // not owned by the text: its flag stays 0

    const CgLogoArguments args = page.DescribeCgLogo(text);
    // The box is declared after the text and so is destroyed before it. Clearing the pointer keeps
    // the text from holding the address of a dead object when its own destructor runs.
    text.m_pBkObj = nullptr;

    EXPECT_EQ(args.logoType, 12);
    const FontAtrribute& attr = args.attributes;
    EXPECT_EQ(attr.font.lfHeight, -48);
    EXPECT_EQ(attr.font.FaceName(), QStringLiteral("Sans"));
    EXPECT_EQ(attr.textColor, 0x112233u);
    EXPECT_EQ(attr.textAlpha, 200);
    EXPECT_EQ(attr.edgeColor, 0x445566u);
    EXPECT_EQ(attr.edgeWidth, 2);
    EXPECT_EQ(attr.edgeAlpha, 180);
    EXPECT_EQ(attr.bkColor, 0x80332211u);
    EXPECT_EQ(attr.bkAlpha, 0x80);
    EXPECT_EQ(attr.repeat, 4);
    // Fatal on failure, because the checks below dereference the list. The non-zero contentList
    // has to accompany it.
    ASSERT_NE(attr.previewList, nullptr);
    EXPECT_NE(attr.contentList, 0u);
    ASSERT_EQ(attr.previewList->GetCount(), 1);
    EXPECT_EQ(attr.previewList->GetItem(0)->text, QStringLiteral("item"));
    EXPECT_NE(attr.previewList.get(), &text.m_TimeControl) << "the logo gets a copy";
    const Logo_Ext_Param& ext = args.ext;
    // These four come from the box behind the text, while ext.width and ext.height further down
    // are the text's own 500 x 120. The two sizes differ so that neither can pass for the other.
    EXPECT_EQ(ext.bkLeft, 5);
    EXPECT_EQ(ext.bkTop, 6);
    EXPECT_EQ(ext.bkWidth, 510);
    EXPECT_EQ(ext.bkHeight, 130);
    EXPECT_EQ(ext.charSpacing, 3);
    // The value is limited, not cut: keeping only the low 16 bits of 70000 would give 70000 -
    // 65536 = 4464.
    EXPECT_EQ(ext.lineSpacing, 65535);
    ASSERT_TRUE(ext.rows.has_value());
    EXPECT_EQ(ext.rows->size(), 2u);
    EXPECT_EQ(ext.vertical, 1);
    EXPECT_EQ(ext.wholeStringMode, 1);
    EXPECT_EQ(ext.startTime, 3600);
    EXPECT_EQ(ext.endTime, 7200);
    EXPECT_EQ(ext.bkMode, 2);
    EXPECT_EQ(ext.width, 500);
    EXPECT_EQ(ext.height, 120);
}

TEST(DescribeCgLogoAttributes, AMovingTextKeepsItsSpeed)
{
    ListOnlyPage page;
    const std::unique_ptr<CCgObject> crawl = Crawl(1);
    EXPECT_EQ(page.DescribeCgLogo(*crawl).attributes.speed, 5);
}

// Gives its tests an initialised page of 720 x 576. Rectangle sizes used with it must fit the
// page, since SizeFromAttributes refuses larger ones. GoogleTest builds a new fixture for each
// test, so no logos carry over from one to the next.
class UpdateCgLogoOfObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a page that
        // failed to initialise.
        ASSERT_EQ(m_page.Init(std::make_shared<Measurer>(), 720, 576, GetRunMode(), {0, 0}, nullptr, 1.0f), 1);
        m_page.SetMaxPageSize(720, 576);
    }
    // SetUp runs after construction, so an override in a derived fixture takes effect in the Init
    // call.
    virtual PAGERUNMODE GetRunMode() const { return PAGERUNMODE_SHAREMEMORY; }

    ListOnlyPage m_page;
};

TEST_F(UpdateCgLogoOfObject, MakesALogoLikeItsSourceAndUpdatesItAgain)
{
    CCgFillRectObject fill;
    fill.SetGlobalID(41);
    fill.SetPosition({30, 40});
    fill.SetWidth(64);
    fill.SetHeight(16);
    // ApplyFillRect takes the fill from the command's bkColor, so the colour has to survive that
    // detour with its top byte.
    fill.m_clrFill = 0xC0102030u;
    CCgRectObject mosaic;
    mosaic.SetGlobalID(42);
    mosaic.SetPosition({100, 50});
    mosaic.SetWidth(80);
    mosaic.SetHeight(60);
    // Travels in the extra parameters: ApplyRect leaves the particle size alone when a request has
    // none.
    mosaic.m_nParticleSize = 12;
    mosaic.m_tStartTime = 10;
    mosaic.m_tEndTime = 20;

    ASSERT_EQ(m_page.UpdateCgLogo(&fill), 0u);
    ASSERT_EQ(m_page.UpdateCgLogo(&mosaic), 0u);

    // Fatal because the list is indexed next. The order matters too: the first logo made is
    // expected at index 0.
    ASSERT_EQ(m_page.LogoList().size(), 2u);
    const auto* logo = dynamic_cast<const CCgFillRectObject*>(m_page.LogoList()[0].get());
    ASSERT_NE(logo, nullptr);
    EXPECT_NE(logo, &fill) << "the source stays the editor's";
    EXPECT_EQ(logo->GetLogoID(), 41u);
    EXPECT_EQ(logo->GetStartPointX(), 30);
    // The size makes a round trip through unrelated fields: ApplyFillRect reads the width from the
    // edge colour and the height from the edge alpha, here 64 and 16.
    EXPECT_EQ(logo->GetStartPointY(), 40);
    EXPECT_EQ(logo->GetWidth(), 64);
    EXPECT_EQ(logo->GetHeight(), 16);
    EXPECT_EQ(logo->m_clrFill, 0xC0102030u);
    const auto* rect = dynamic_cast<const CCgRectObject*>(m_page.LogoList()[1].get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetLogoID(), 42u);
    EXPECT_EQ(rect->GetWidth(), 80);
    EXPECT_EQ(rect->GetHeight(), 60);
    EXPECT_EQ(rect->m_nParticleSize, 12);
    EXPECT_EQ(rect->m_tStartTime, 10);
    EXPECT_EQ(rect->m_tEndTime, 20);

    // The same object again is an update of its logo in place.
    const CCgObject* before = m_page.LogoList()[0].get();
    // The id stays 41, so this must reach the existing logo: still two entries, the same object
    // address, and a width of 32 instead of 64.
    fill.SetWidth(32);
    ASSERT_EQ(m_page.UpdateCgLogo(&fill), 0u);
    ASSERT_EQ(m_page.LogoList().size(), 2u);
    EXPECT_EQ(m_page.LogoList()[0].get(), before);
    EXPECT_EQ(m_page.LogoList()[0]->GetWidth(), 32);
}

// In the service the content list of the object goes to the logo in process: there is no
// content-list block for it to be read from.
TEST_F(UpdateCgLogoOfObject, TheLogoTakesTheObjectsContentListWithoutABlock)
{
    PathImage image(QStringLiteral("/no/such/picture.png"));
    image.SetGlobalID(9);
    // The item's path differs from the image's own, so finding it in the logo shows that the list
    // itself came across.
    image.m_TimeControl.SetSingleItem(QStringLiteral("/no/such/other.png"), 1);
    image.m_nRepeat = 2;

    // Neither path names a real picture, yet the answer must be 0: a picture that cannot be opened
    // does not fail the update.
    ASSERT_EQ(m_page.UpdateCgLogo(&image), 0u);

    ASSERT_EQ(m_page.LogoList().size(), 1u);
    const CCgObject& logo = *m_page.LogoList()[0];
    ASSERT_EQ(logo.m_TimeControl.GetCount(), 1);
    EXPECT_EQ(logo.m_TimeControl.GetItem(0)->text, QStringLiteral("/no/such/other.png"));
    EXPECT_EQ(logo.m_nRepeat, 2);
}

TEST_F(UpdateCgLogoOfObject, RefusesANullObjectAndMakesNothingOfAClassWithoutALogoType)
{
    // The error answer is -1 as unsigned, the largest value of the type. An answer of 0 does not
    // prove that a logo exists, as the calls below show, hence the final look at the list.
    EXPECT_EQ(m_page.UpdateCgLogo(nullptr), static_cast<unsigned>(-1));
    // A class no logo type makes: nothing is made, and the answer is 0.
    CCgTimeCountingObject countdown;
    EXPECT_EQ(m_page.UpdateCgLogo(&countdown), 0u);
    CCgObject plain;
    EXPECT_EQ(m_page.UpdateCgLogo(&plain), 0u);
    EXPECT_TRUE(m_page.LogoList().empty());
}

}  // namespace
