// The project document: what a page saves as is what it opens as, through both readers; the XML
// keeps its fixed shape; malformed and hostile projects open with fewer objects and no crash; a
// failed save never passes for a good one.
#include "Figmora/CgFileOper.h"

#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgFillEllipseObject.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgImage.h"
#include "Figmora/CCgObjBkFillRectObject.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTextRollObject.h"
#include "Figmora/CCgTimeCountingObject.h"
#include "Figmora/CCgTimeObject.h"
#include "Figmora/CgPackage.h"
#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>
#include <Gearbin/Gearbin.h>

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using airvane_test::ReadFileBytes;
using airvane_test::TempDir;
using airvane_test::WriteFileBytes;

namespace {

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The top byte of the colour is alpha in this format, so 0xFF112233 is opaque. A failed ASSERT
// leaves only this helper: the calling test is marked as failed but runs on.
void WritePng(const std::filesystem::path& path, QRgb colour)
{
    std::filesystem::create_directories(path.parent_path());
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(Q(path), "PNG"));
}

// Owns a page as the editor model would: 13 typed lists, a layered list.
struct Page {
    // Slot i holds the objects of type index i as bare pointers, the form that SaveCgFile and the
    // editor reader take. Ownership is kept apart from it, in owned.
    std::array<ObjectTypeArrayItem, 13> types;
    LayeredList layers;
    std::vector<std::unique_ptr<CCgObject>> owned;

    Page() { for (int i = 0; i < 13; ++i) types[std::size_t(i)].type = i; }
    // Deletes just those listed objects that owned does not hold. The members are destroyed after
    // this body, and owned then frees its own, so without the none_of check an object from Add
    // would be freed twice.
    ~Page() { for (auto& entry : types) for (CCgObject* o : entry.objects) if (std::none_of(owned.begin(), owned.end(), [&](auto& p) { return p.get() == o; })) delete o; }
    // Moving the pointer into owned does not move the object itself, so the returned reference
    // stays good as long as the page. The bare pointer has to be listed before the move, which
    // leaves the argument empty.
    template <class T> T& Add(int typeIndex, std::unique_ptr<T> object, std::uint32_t id)
    {
        object->SetGlobalID(id);
        T& ref = *object;
        types[std::size_t(typeIndex)].objects.push_back(object.get());
        // Stacking follows an entry's place in this list, back to front. The layer number is left
        // at -1, and the round trip still expects the saved order back.
        layers.push_back({typeIndex, id, -1});
        owned.push_back(std::move(object));
        return ref;
    }
    // Searches by id over all the type lists and returns null when no object has it; callers here
    // pass ids they added themselves.
    CCgObject* Find(std::uint32_t id) const
    {
        for (const auto& entry : types)
            for (CCgObject* o : entry.objects)
                if (o->GetGlobalID() == id)
                    return o;
        return nullptr;
    }
};

struct Fixture : ::testing::Test {
    // Declared before dc, which is built from it: members are initialised in the order of their
    // declaration.
    std::shared_ptr<typeplan::FakeTextLayer> layer = std::make_shared<typeplan::FakeTextLayer>();
    CgDrawContext dc{layer};
    TempDir dir;
    // Page offset that is added to each position before a save. The editor reader is given it
    // again and must return the same positions; the page-server reader takes no origin and returns
    // positions without it.
    const CgFileOper::CPoint origin{31, 31};

    // Gives a text mostly distinct values, so that two attributes swapped on their way through the
    // XML show up as a mismatch. The position is passed without the origin, which is added here.
    void SetUpText(CCgTextObject& t, int x, int y, const QString& word, bool box)
    {
        t.SetHDC(&dc);
        t.m_nStartX = x + origin.x;
        t.m_nStartY = y + origin.y;
        t.m_bVisible = 0;
        t.m_logFont.SetFaceName(QStringLiteral("黑体"));
        t.m_logFont.lfHeight = -40;
        t.m_logFont.lfItalic = 1;
        t.m_logFont.lfUnderline = 1;
        t.m_crTextColor = 0x123456;
        t.m_nTextAlpha = 200;
        t.m_crEdgeColor = 0x654321;
        t.m_nEdgeAlpha = 100;
        t.m_nEdgeWidth = 4;
        // Read as a signed 32-bit number this is 4278190335 - 4294967296 = -16776961, the bkcolor
        // that the document test looks for.
        t.m_crBkColor = 0xFF0000FFu;  // top byte set: written negative
        t.m_nLeftMargin = 3;
        t.m_nTopMargin = 6;
        t.m_nAlignType = 0x11;
        t.m_nCharSpace = 7;
        t.m_nLineSpace = 9;
        t.m_nLeftPadding = 4;
        t.m_nTopPadding = 2;
        t.m_nDragSize = 777;
        t.m_nRepeat = 3;
        t.SetWord(word);
        t.SetFont(t.m_logFont);
        // The box takes m_nWidth and m_nHeight as they stand after SetWord and SetFont, so it is
        // created last. A text without a box makes the reader supply one.
        if (box)
            t.CreateBkObj({t.m_nStartX, t.m_nStartY}, 1920, 1080, t.m_nWidth, t.m_nHeight, 1);
    }
};

// ---------------------------------------------------------------------------------------------

TEST(CgFileOperTables, TypeStringsKindsAndClasses)
{
    // The place in this array is the type index. Index 8 has no string, and indexes outside the
    // table, such as 12 and -1, give an empty one instead of failing.
    const char* strings[] = {"single_text", "multi_text", "time_clock", "textcrawl", "textRoll", "rollScreen",
                             "img",         "gif",        "",           "fillellipse", "fillRect", "masic"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(CgFileOper::ObjIDToTypeString(i), QString::fromLatin1(strings[i])) << i;
    EXPECT_EQ(CgFileOper::ObjIDToTypeString(12), QString());
    EXPECT_EQ(CgFileOper::ObjIDToTypeString(-1), QString());

    // Kinds are a second numbering with no fixed distance from the type index: "single_text" goes
    // from 0 to 1, "textcrawl" from 3 to 5 and "masic" from 11 to 10. Matching is exact in case
    // and spacing, so "MASIC" and "img " give 0. "rollScreen" has a type string but no kind.
    const std::pair<const char*, int> kinds[] = {
        {"single_text", 1}, {"multi_text", 2}, {"time_clock", 3}, {"textcrawl", 5}, {"textRoll", 6},
        {"img", 8},         {"gif", 9},        {"fillellipse", 11}, {"fillRect", 12}, {"masic", 10},
        {"Rect", 10},       {"rollScreen", 0}, {"", 0},           {"MASIC", 0},      {"img ", 0}};
    for (const auto& [text, kind] : kinds)
        EXPECT_EQ(CgFileOper::ConvertStringToType(QString::fromLatin1(text)), kind) << text;

    // The declared classes decide: in C++ the multi-line text, crawl and roll are static texts too.
    const std::pair<std::unique_ptr<CCgObject>, int> objects[] = {
        {std::make_unique<CCgStaticTextObject>(), 0}, {std::make_unique<CCgTextObjectEx>(), 1},
        {std::make_unique<CCgTimeObject>(), 2},       {std::make_unique<CCgTextCrawlObject>(), 3},
        {std::make_unique<CCgTextRollObject>(), 4},   {std::make_unique<CCgImage>(), 6},
        {std::make_unique<CCgAnimation>(), 7},        {std::make_unique<CCgFillEllipseObject>(), 9},
        {std::make_unique<CCgFillRectObject>(), 10},  {std::make_unique<CCgObjBkFillRectObject>(), 10},
        {std::make_unique<CCgRectObject>(), 11},      {std::make_unique<CCgFlyTextObject>(), -1},
        {std::make_unique<CCgTimeCountingObject>(), -1}, {std::make_unique<CCgObject>(), -1}};
    // Classes without a list of their own, such as the plain fly text and the base object, give -1
    // and not the index of a relative. The background rectangle shares index 10 with the ordinary
    // filled one.
    for (const auto& [object, index] : objects)
        EXPECT_EQ(CgFileOper::GetObjectID(object.get()), index) << object->GetRuntimeClass()->m_lpszClassName;
    EXPECT_EQ(CgFileOper::GetObjectID(nullptr), -1);
}

TEST(CgFileOperTables, LayersInsertStablyAndSortWithoutLoss)
{
    CgFileOper oper;
    // Entries are kept in ascending layer order, and equal layers stay in order of arrival: layers
    // 3, 1, 1, 2 for ids 1 to 4 give 2, 3, 4, 1. Id 5 has the negative layer -1 and is not stored.
    for (auto [id, layer] : {std::pair{1u, 3}, {2u, 1}, {3u, 1}, {4u, 2}, {5u, -1}})
        oper.SetObjectLayerIndex({0, id, layer});
    std::vector<std::uint32_t> ids;
    for (const LayeredItem& item : oper.GetLayerList())
        ids.push_back(item.globalId);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 3, 4, 1}));

    // Objects 1..5 in read order; 5 has no entry and stays on top; none dropped or doubled.
    std::vector<std::unique_ptr<CCgObject>> list;
    for (std::uint32_t id = 1; id <= 5; ++id) {
        auto text = std::make_unique<CCgStaticTextObject>();
        text->SetGlobalID(id);
        list.push_back(std::move(text));
    }
    oper.SortObjlistByLayer(list);
    ids.clear();
    for (auto& o : list)
        ids.push_back(o->GetGlobalID());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 3, 4, 1, 5}));

    CCgStaticTextObject stranger;
    stranger.SetGlobalID(99);
    // The answer is a position in the layer list. After the sort list[2] is object 4, which stands
    // third among 2, 3, 4, 1, hence 2.
    EXPECT_EQ(oper.GetObjectLayerIndex(0, list[2].get()), 2);
    EXPECT_EQ(oper.GetObjectLayerIndex(0, &stranger), 3);  // not listed: the last position
    EXPECT_EQ(oper.GetObjectLayerIndex(0, nullptr), -1);
    // With an empty layer list the last position is 0 - 1 = -1, the same answer as for a null
    // object.
    EXPECT_EQ(CgFileOper().GetObjectLayerIndex(0, &stranger), -1);
}

TEST(CgFileOperTables, PackageExtension)
{
    // Only the end of the file name counts, in either case: a further suffix after ".cg" or a
    // folder named that way does not make a package.
    EXPECT_TRUE(CgFileOper::CGFileCheck(QStringLiteral("/cap/News.CG")));
    EXPECT_TRUE(CgFileOper::CGFileCheck(QStringLiteral("/cap/a.b.cg")));
    EXPECT_FALSE(CgFileOper::CGFileCheck(QStringLiteral("/cap/news.cg.bak")));
    EXPECT_FALSE(CgFileOper::CGFileCheck(QStringLiteral("/cap.cg/news")));
}

// ---------------------------------------------------------------------------------------------

using CgFileOperRoundTrip = Fixture;

// Builds one page with each saved class on it, saves it once, then opens the package with the
// editor reader and again with the page-server reader. Comparing both with the page in memory
// shows that writer and readers agree on every attribute checked here. A new saved attribute needs
// a value in the setup and a comparison below.
TEST_F(CgFileOperRoundTrip, EveryClassComesBackThroughBothReaders)
{
    WritePng(dir / "media" / "logo.png", 0xFF112233u);
    // Three numbered frames make a sequence. The animation is later given the first name alone,
    // yet the third frame must also reach the package.
    for (int i = 1; i <= 3; ++i)
        WritePng(dir / "media" / "anim" / ("run000" + std::to_string(i) + ".png"), 0xFF00FF00u);

    Page page;
    auto& single = page.Add(0, std::make_unique<CCgStaticTextObject>(), 5);
    SetUpText(single, 100, 50, QStringLiteral("Hello 世界"), true);
    auto& plain = page.Add(0, std::make_unique<CCgStaticTextObject>(), 6);
    SetUpText(plain, 10, 20, QStringLiteral("no box"), false);
    auto& multi = page.Add(1, std::make_unique<CCgTextObjectEx>(), 2);
    SetUpText(multi, 0, 0, QStringLiteral("row one\nrow two"), true);
    multi.GetSplitMutiLineString(QStringLiteral("row one\nrow two"));
    auto& clock = page.Add(2, std::make_unique<CCgTimeObject>(), 7);
    SetUpText(clock, 300, 10, QString(), true);
    clock.SetTimeFormat(3);
    clock.m_nShowMode = 2;
    // The second constructor argument is 0 here and 1 for the roll, and m_bForward is expected
    // back with those same values. Using both keeps a fixed result from passing.
    auto& crawl = page.Add(3, std::make_unique<CCgTextCrawlObject>(QString(), 0), 3);
    SetUpText(crawl, 0, 900, QStringLiteral("breaking news"), true);
    crawl.m_nSpeed = 7;
    auto& roll = page.Add(4, std::make_unique<CCgTextRollObject>(QString(), 1), 4);
    SetUpText(roll, 1800, 0, QStringLiteral("credits"), true);
    roll.m_nSpeed = 3;
    auto& picture = page.Add(6, std::make_unique<CCgImage>(), 1);
    // Init is given page coordinates with the origin already in them, as the other objects have,
    // and answers 1 on success.
    ASSERT_EQ(picture.Init(&dc, 500 + origin.x, 400 + origin.y, Q(dir / "media" / "logo.png")), 1);
    picture.LoadFile(Q(dir / "media" / "logo.png"));
    auto& animation = page.Add(7, std::make_unique<CCgAnimation>(), 8);
    const QString firstFrame = Q(dir / "media" / "anim" / "run0001.png");
    ASSERT_EQ(animation.SetFirstFileName(firstFrame), 1);
    ASSERT_EQ(animation.Init(&dc, 600 + origin.x, 400 + origin.y, firstFrame, nullptr), 1);
    auto& ellipse = page.Add(9, std::make_unique<CCgFillEllipseObject>(), 9);
    auto& fill = page.Add(10, std::make_unique<CCgFillRectObject>(), 10);
    auto& mosaic = page.Add(11, std::make_unique<CCgRectObject>(), 11);
    int shapeX = 0;
    // shapeX grows before each use, so the three shapes start at x 40, 80 and 120 plus the origin
    // and are 160, 200 and 240 wide. Distinct sizes keep one shape from passing for another.
    for (CCgObject* shape : {static_cast<CCgObject*>(&ellipse), static_cast<CCgObject*>(&fill), static_cast<CCgObject*>(&mosaic)}) {
        shape->m_nStartX = (shapeX += 40) + origin.x;
        shape->m_nStartY = 700 + origin.y;
        shape->SetWidth(120 + shapeX);
        shape->SetHeight(60);
    }
    ellipse.m_clrFill = 0x80FF8000u;
    ellipse.m_nBorderWidth = 6;
    fill.m_clrFill = 0xFF0000FFu;
    fill.m_nBorderWidth = 8;
    mosaic.m_nBorderWidth = 5;
    mosaic.m_nParticleSize = 16;
    // Stacking differs from type order: the mosaic at the bottom, the single text on top.
    page.layers.sort([](const LayeredItem& a, const LayeredItem& b) { return (a.globalId + 11) % 12 > (b.globalId + 11) % 12; });

    // For ids 1 to 11 the sort key above equals id - 1 and larger keys come first, so the layers
    // now run from 11 at the back to 1 at the front.
    const QString package = Q(dir / "out" / "news.cg");
    std::filesystem::create_directories(dir / "out");
    ASSERT_TRUE(CgFileOper().SaveCgFile(package, page.types.data(), &page.layers, origin, 13));
    // The project XML must not be left beside the package once the save is done.
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "news.xml"));

    // Editor reader.
    std::array<ObjectTypeArrayItem, 13> types;
    for (int i = 0; i < 13; ++i)
        types[std::size_t(i)].type = i;
    LayeredList layers;
    std::uint32_t maxId = 0;
    CgFileOper reader;
    ASSERT_TRUE(reader.OpenCgFile(package, types.data(), &layers, &dc, maxId, origin, 1920, 1080, 13));
    EXPECT_EQ(maxId, 11u);
    // The editor reader hands over bare pointers in the type lists. Taking them into unique_ptrs
    // here, before the checks that can end the test early, frees them on every path from this
    // point.
    std::vector<std::unique_ptr<CCgObject>> opened;
    for (auto& entry : types)
        for (CCgObject* o : entry.objects)
            opened.emplace_back(o);
    // Must hold before objects are paired by index below; on failure the reader's warnings say
    // what was left out.
    ASSERT_EQ(opened.size(), page.owned.size()) << reader.GetWarnings().join(u'\n').toStdString();
    for (int i = 0; i < 13; ++i) {
        ASSERT_EQ(types[std::size_t(i)].objects.size(), page.types[std::size_t(i)].objects.size()) << i;
        // Objects are paired by their place within a type, which is independent of stacking: list
        // 0 holds 5 and then 6, although the layers have 6 behind 5.
        for (std::size_t k = 0; k < types[std::size_t(i)].objects.size(); ++k) {
            const CCgObject& a = *page.types[std::size_t(i)].objects[k];
            const CCgObject& b = *types[std::size_t(i)].objects[k];
            SCOPED_TRACE(a.GetRuntimeClass()->m_lpszClassName);
            // Runtime classes are compared by address, so a relative that would fit the same list
            // does not pass.
            EXPECT_EQ(b.GetRuntimeClass(), a.GetRuntimeClass());
            EXPECT_EQ(b.GetGlobalID(), a.GetGlobalID());
            EXPECT_EQ(b.GetPosition(), a.GetPosition());
            EXPECT_EQ(b.m_bVisible, a.m_bVisible);
            EXPECT_EQ(b.m_bLocked, 0);
            if (a.m_TimeControl.GetCount() > 0) {  // an empty list keeps the object's own count
                EXPECT_EQ(b.m_nRepeat, a.m_nRepeat);
            }
        }
    }
    // Layer order comes back as saved.
    std::vector<std::uint32_t> savedOrder, openedOrder;
    for (const LayeredItem& item : page.layers)
        savedOrder.push_back(item.globalId);
    for (const LayeredItem& item : layers)
        openedOrder.push_back(item.globalId);
    EXPECT_EQ(openedOrder, savedOrder);

    auto byId = [&](std::uint32_t id) -> CCgObject* {
        for (auto& o : opened)
            if (o->GetGlobalID() == id)
                return o.get();
        return nullptr;
    };
    auto text = [&](std::uint32_t id) { return static_cast<CCgTextObject*>(byId(id)); };
    // Text 6 is not in this list because it was saved without a box; its background is checked
    // apart below. The fixed values compared here are those set in SetUpText.
    for (std::uint32_t id : {5u, 2u, 7u, 3u, 4u}) {
        const auto& a = static_cast<const CCgTextObject&>(*page.Find(id));
        const CCgTextObject& b = *text(id);
        SCOPED_TRACE(id);
        EXPECT_EQ(b.m_logFont.FaceName(), a.m_logFont.FaceName());
        EXPECT_EQ(b.m_logFont.lfHeight, a.m_logFont.lfHeight);
        EXPECT_EQ(b.m_logFont.lfItalic, 1);
        EXPECT_EQ(b.m_logFont.lfUnderline, 1);
        EXPECT_EQ(b.m_crTextColor, a.m_crTextColor);
        EXPECT_EQ(b.m_nTextAlpha, a.m_nTextAlpha);
        EXPECT_EQ(b.m_crEdgeColor, a.m_crEdgeColor);
        EXPECT_EQ(b.m_nEdgeAlpha, a.m_nEdgeAlpha);
        EXPECT_EQ(b.m_nEdgeWidth, a.m_nEdgeWidth);
        EXPECT_EQ(b.m_crBkColor, 0xFF0000FFu);
        EXPECT_EQ(b.m_nCharSpace, 7);
        EXPECT_EQ(b.m_nLineSpace, 9);
        EXPECT_EQ(b.m_nAlignType, 0x11u);
        EXPECT_EQ(b.m_nLeftPadding, 4);
        EXPECT_EQ(b.m_nTopPadding, 2);
        EXPECT_EQ(b.m_nDragSize, a.m_nDragSize);
        // Stops the test before the box is used if the reader made none.
        ASSERT_TRUE(b.m_pBkObj);
        EXPECT_EQ(b.m_pBkObj->GetPosition(), a.m_pBkObj->GetPosition());
        EXPECT_EQ(b.m_pBkObj->m_nWidth, a.m_pBkObj->m_nWidth);
        EXPECT_EQ(b.m_pBkObj->m_nHeight, a.m_pBkObj->m_nHeight);
    }
    EXPECT_EQ(text(5)->GetWord(), QStringLiteral("Hello 世界"));
    EXPECT_EQ(text(3)->GetWord(), QStringLiteral("breaking news"));
    // Without a box: a transparent one at the margins.
    EXPECT_EQ(text(6)->m_crBkColor, 0x000000FFu);
    ASSERT_TRUE(text(6)->m_pBkObj);
    // The box starts at the margins less the paddings: 3 - 4 = -1 across and 6 - 2 = 4 down. The
    // colour keeps its lower bytes and loses the top one, from 0xFF0000FF to 0x000000FF.
    EXPECT_EQ(text(6)->m_pBkObj->GetPosition(), (CgFileOper::CPoint{3 - 4, 6 - 2}));
    EXPECT_EQ(static_cast<CCgTextObjectEx*>(text(2))->m_vecRows, (std::vector<QString>{"row one", "row two"}));
    EXPECT_EQ(static_cast<CCgTimeObject*>(text(7))->m_nTimeFormat, 3);
    EXPECT_EQ(static_cast<CCgTimeObject*>(text(7))->m_nShowMode, 2);
    EXPECT_EQ(static_cast<CCgFlyTextObject*>(text(3))->m_bForward, 0);
    EXPECT_EQ(static_cast<CCgFlyTextObject*>(text(3))->m_nSpeed, 7);
    EXPECT_EQ(static_cast<CCgFlyTextObject*>(text(4))->m_bForward, 1);
    EXPECT_EQ(static_cast<CCgFlyTextObject*>(text(4))->m_nSpeed, 3);

    // Opening unpacks into a folder beside the package, here news.cg.d. Opened objects must name
    // the files in there and not the media folder they were first loaded from, or the package
    // would not work on another machine.
    const QString unpacked = CgPackage::UnpackFolderOf(package) + u'/';
    auto* openedPicture = static_cast<CCgImage*>(byId(1));
    EXPECT_EQ(openedPicture->GetImageFile(), unpacked + QStringLiteral("img/logo.png"));
    // The path is held twice, in the picture and in the first item of its time control, and both
    // must point into the unpack folder.
    EXPECT_EQ(openedPicture->m_TimeControl.GetItem(0)->text, unpacked + QStringLiteral("img/logo.png"));
    // Reading a pixel shows that the picture was really loaded, not just named.
    EXPECT_EQ(openedPicture->GetPicture().pixel(0, 0), 0xFF112233u);
    auto* openedAnimation = static_cast<CCgAnimation*>(byId(8));
    // The frames get a folder of their own below img. Object 8 names only the first file, and the
    // check after this one shows that the rest of the sequence was packed with it.
    EXPECT_EQ(openedAnimation->GetFirstFile(), unpacked + QStringLiteral("img/Animation1/run0001.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "news.cg.d" / "img" / "Animation1" / "run0003.png"));
    // The mosaic has no fill colour to compare, so it is checked after the loop. The two shapes
    // here keep colour and border in separate classes, hence the cast by id.
    for (auto [id, color, border] : {std::tuple{9u, 0x80FF8000u, 6}, {10u, 0xFF0000FFu, 8}}) {
        CCgObject* o = byId(id);
        const CCgObject* a = page.Find(id);
        EXPECT_EQ(o->m_nWidth, a->m_nWidth);
        EXPECT_EQ(o->m_nHeight, 60);
        // The pixel count must follow the size that was read: 160 * 60 = 9600 for the ellipse and
        // 200 * 60 = 12000 for the rectangle.
        EXPECT_EQ(o->m_nPixelCount, a->m_nWidth * 60);
        if (id == 9) {
            EXPECT_EQ(static_cast<CCgFillEllipseObject*>(o)->m_clrFill, color);
            EXPECT_EQ(static_cast<CCgFillEllipseObject*>(o)->m_nBorderWidth, border);
        } else {
            EXPECT_EQ(static_cast<CCgFillRectObject*>(o)->m_clrFill, color);
            EXPECT_EQ(static_cast<CCgFillRectObject*>(o)->m_nBorderWidth, border);
        }
    }
    auto* openedMosaic = static_cast<CCgRectObject*>(byId(11));
    EXPECT_EQ(openedMosaic->m_nBorderWidth, 5);
    EXPECT_EQ(openedMosaic->m_nParticleSize, 16);

    // Page-server reader: one list back to front, positions without the origin.
    std::vector<std::unique_ptr<CCgObject>> server;
    // Cleared so that the 11 expected below has to come from this reader and not from the one
    // before.
    maxId = 0;
    ASSERT_TRUE(CgFileOper().OpenCgFile(package, server, &dc, maxId));
    EXPECT_EQ(maxId, 11u);
    std::vector<std::uint32_t> serverOrder;
    for (auto& o : server)
        serverOrder.push_back(o->GetGlobalID());
    EXPECT_EQ(serverOrder, savedOrder);
    // The frontmost object is id 1, the picture placed at 500 and 400 plus the origin. The server
    // reader has to give (500, 400), so the origin is taken off when saving and not left to the
    // reader.
    const CCgObject* top = page.Find(savedOrder.back());
    EXPECT_EQ(server.back()->GetPosition(), (CgFileOper::CPoint{top->m_nStartX - origin.x, top->m_nStartY - origin.y}));
}

// ---------------------------------------------------------------------------------------------

using CgFileOperDocument = Fixture;

// Fixes the exact text of the project header and the order of the type lists. The XML is caught on
// its way to the disk, once for an empty page and once for a page with two pictures and a clock.
TEST_F(CgFileOperDocument, EmptyPageAndTypeOrder)
{
    struct Case {
        const char* name;
        bool withObjects;
        const char* expected;
    };
    // Compared character by character, so the odd spellings in names and values belong to the
    // format and have to stay. The same header is expected for both pages, which means that
    // objlist_number is 2 even when there are no objects.
    const char* header = "<cgprj><version value=\"1.0.0.0\"/><fileType type=\"0\"/><createtime time=\"14777652\"/>"
                         "<resolution height=\"1080\" width=\"1920\"/><pagenumber number=\"5\"/>"
                         "<remarke content=\"someone\"/><pagelist><page><template_name name=\"tempalte1\"/>"
                         "<objlist_number number=\"2\"/><remarke content=\"some one \"/>";
    WritePng(dir / "m" / "a.png", 0xFFFFFFFFu);
    WritePng(dir / "m" / "b.png", 0xFFFFFFFFu);
    for (bool withObjects : {false, true}) {
        Page page;
        if (withObjects) {
            for (std::uint32_t id : {1u, 2u}) {
                auto& p = page.Add(6, std::make_unique<CCgImage>(), id);
                p.Init(&dc, 0, 0, Q(dir / "m" / (id == 1 ? "a.png" : "b.png")));
                p.m_nRepeat = 1;
            }
            // Added after the pictures but to list 2 against their list 6, so a writer that
            // followed the order of adding would put it in the wrong place.
            auto& clock = page.Add(2, std::make_unique<CCgTimeObject>(), 3);
            SetUpText(clock, 0, 0, QString(), false);
        }
        CgFileOper oper;
        QByteArray xml;
        // Keeps a copy of the document and still writes it, since the save goes on to pack the
        // file at that path. If serialising fails the copy is empty and the text checks below
        // fail.
        oper.SetXmlSaver([&xml](const IXMLDOMDocumentPtr& document, const QString& path) {
            xml = gearbin::SerializeDocument(document).value_or(QByteArray());
            return xmlSaveDoc(document, path) != 0;
        });
        const QString package = Q(dir / (withObjects ? "full.cg" : "empty.cg"));
        ASSERT_TRUE(oper.SaveCgFile(package, page.types.data(), &page.layers, {0, 0}, 13));
        const QString text = QString::fromUtf8(xml);
        EXPECT_FALSE(text.startsWith(QLatin1String("<?xml")));
        if (!withObjects) {
            EXPECT_EQ(text, QString::fromLatin1(header) + QLatin1String("</page></pagelist></cgprj>"));
            std::vector<std::unique_ptr<CCgObject>> objects;
            // Starts at 99 so that the expected 0 shows the reader setting the value itself when
            // the page has no objects.
            std::uint32_t maxId = 99;
            EXPECT_TRUE(CgFileOper().OpenCgFile(package, objects, &dc, maxId));
            EXPECT_TRUE(objects.empty());
            EXPECT_EQ(maxId, 0u);
        } else {
            ASSERT_TRUE(text.startsWith(QString::fromLatin1(header))) << text.toStdString();
            const qsizetype clockAt = text.indexOf(QLatin1String("<cgobj object_num=\"1\" type=\"time_clock\">"));
            const qsizetype imgAt = text.indexOf(QLatin1String("<cgobj object_num=\"2\" type=\"img\">"));
            // indexOf gives -1 for a missing string. With the clock found at 0 or later, the next
            // check proves both that the picture list exists and that it comes after the clock.
            EXPECT_GE(clockAt, 0) << text.toStdString();
            EXPECT_GT(imgAt, clockAt);
            // Colours are 32-bit signed; the content list is the first child of an object.
            EXPECT_TRUE(text.contains(QLatin1String("bkcolor=\"-16776961\""))) << text.toStdString();
            // Inside the package a picture is named by its folder and file name with a single
            // backslash, whatever path it was loaded from. The repeat count of 1 set above appears
            // on the list element.
            EXPECT_TRUE(text.contains(QLatin1String("<objTimeCtrl ctrlcontentnum=\"1\" repeatetime=\"1\">"
                                                    "<ctrlcontent content=\"img\\a.png\"")));
            EXPECT_TRUE(text.contains(QLatin1String("filename=\"img\\b.png\"")));
        }
    }
}

// ---------------------------------------------------------------------------------------------

// A package holding exactly this project (and the listed files).
QString PackProject(const std::filesystem::path& folder, const std::string& xml,
                    std::vector<std::pair<std::string, std::string>> files = {})
{
    (void)files;
    // Writes the XML to p.xml and packs it as p.cg in the same folder with no further files, which
    // lets a test open a document that SaveCgFile would not write.
    std::filesystem::create_directories(folder);
    WriteFileBytes(folder / "p.xml", xml);
    CgPackage package;
    const QString path = Q(folder / "p.cg");
    // Create and PackProject answer 1 on success. EXPECT is used because ASSERT returns without a
    // value, which a function returning a QString does not allow.
    EXPECT_EQ(package.Create(path), 1);
    EXPECT_EQ(package.PackProject(Q(folder / "p.xml"), nullptr, 0), 1);
    return path;
}

// Leaves out the version, resolution and other header elements of a saved project, so the tests
// built on it also show that the reader opens a project without them.
std::string Project(const std::string& pages) { return "<cgprj><pagelist>" + pages + "</pagelist></cgprj>"; }

// One project text with what must be left of it: the number of objects that open, and whether
// there is any warning at all. The number of warnings and their wording are not checked. The name
// becomes the suffix of the test's name.
struct MalformedCase {
    const char* name;
    std::string xml;
    std::size_t objects;
    bool warned;
};

class CgFileOperMalformed : public Fixture, public ::testing::WithParamInterface<MalformedCase> {};

// Opening must succeed for each case, even for text that is not well-formed XML: trouble inside
// the project costs objects and adds warnings but does not fail the call. A package that cannot be
// used is a different matter and returns false, as a later test shows.
TEST_P(CgFileOperMalformed, OpensWithFewerObjects)
{
    TempDir outside;
    WritePng(outside / "secret.png", 0xFFFFFFFFu);
    // The package holds the project alone. The picture for the well-named case is put straight
    // into p.cg.d, the folder where img\ok.png is looked up.
    const QString package = PackProject(dir / "pkg", GetParam().xml);
    // A picture the package really holds, for the cases that name one properly.
    WritePng(dir / "pkg" / "p.cg.d" / "img" / "ok.png", 0xFF00FF00u);
    std::vector<std::unique_ptr<CCgObject>> objects;
    std::uint32_t maxId = 0;
    CgFileOper oper;
    ASSERT_TRUE(oper.OpenCgFile(package, objects, &dc, maxId));
    EXPECT_EQ(objects.size(), GetParam().objects);
    EXPECT_EQ(!oper.GetWarnings().isEmpty(), GetParam().warned) << oper.GetWarnings().join(u'\n').toStdString();
    for (auto& o : objects) {
        // No case lists more than 3 items or has more than two child elements, so this bound fails
        // if the reader trusts a declared count such as 2147483647.
        EXPECT_LE(o->m_TimeControl.GetCount(), 3);
        for (const auto& item : o->m_TimeControl.Items()) {
            // The 60000 characters of LongContent have to be cut to the limit. The next check
            // makes sure that no item keeps a refused name.
            EXPECT_LE(item.text.size(), figmora::kMaxContentChars);
            EXPECT_FALSE(item.text.contains(QLatin1String("secret")));
        }
        if (o->IsKindOf(FIGMORA_RUNTIME_CLASS(CCgTextObject))) {
            // A Windows LOGFONT face name has room for 32 characters with the closing zero, which
            // leaves 31. The 40 letters of LongFaceName must therefore be shortened, and the
            // object still opens.
            EXPECT_LE(static_cast<CCgTextObject&>(*o).m_logFont.FaceName().size(), 31);
        }
    }
}

// The element is left open on purpose: a case adds its own children and then the closing tag.
const std::string kRect = "<object posx='1' posy='2' visible='1' globalID='4' layerIndex='0' rect_width='10' rect_height='10'>";

// The cases separate losing an object from losing part of one. A picture whose file name is
// refused or missing is dropped, and its neighbour in the same list still opens. A text whose
// content file is refused stays, with a warning. A count above the number of children warns, while
// a negative count and missing attributes pass without one. The two objects under unknown type
// names are both left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, CgFileOperMalformed,
    ::testing::Values(
        MalformedCase{"NoPageList", "<cgprj><page/></cgprj>", 0, true},
        MalformedCase{"NotXml", "<cgprj><pagelist>", 0, true},
        MalformedCase{"UnknownType", Project("<page><cgobj type='rollScreen'>" + kRect + "</object></cgobj>"
                                             "<cgobj type='bogus'>" + kRect + "</object></cgobj></page>"), 0, true},
        MalformedCase{"MissingAttributes", Project("<page><cgobj type='fillRect'><object/></cgobj></page>"), 1, false},
        MalformedCase{"HugeCount", Project("<page><cgobj type='fillRect'>" + kRect +
                                           "<objTimeCtrl ctrlcontentnum='2147483647'><ctrlcontent content='a'/>"
                                           "</objTimeCtrl></object></cgobj></page>"), 1, true},
        MalformedCase{"NegativeCount", Project("<page><cgobj type='fillRect'>" + kRect +
                                               "<objTimeCtrl ctrlcontentnum='-5'><ctrlcontent content='a'/>"
                                               "</objTimeCtrl></object></cgobj></page>"), 1, false},
        MalformedCase{"CountAboveChildren", Project("<page><cgobj type='fillRect'>" + kRect +
                                                    "<objTimeCtrl ctrlcontentnum='3'><x content='a'/><y content='b'/>"
                                                    "</objTimeCtrl></object></cgobj></page>"), 1, true},
        MalformedCase{"ClimbingPicture", Project("<page><cgobj type='img'><object filename='..\\..\\outside\\secret.png'/>"
                                                 "<object filename='img\\ok.png'/></cgobj></page>"), 1, true},
        MalformedCase{"AbsolutePicture", Project("<page><cgobj type='img'><object filename='/etc/passwd'/></cgobj></page>"), 0, true},
        MalformedCase{"MissingPicture", Project("<page><cgobj type='gif'><object filename='img\\none.png'/></cgobj></page>"), 0, true},
        MalformedCase{"ClimbingContent", Project("<page><cgobj type='single_text'><object content='x'>"
                                                 "<objTimeCtrl ctrlcontentnum='1'><ctrlcontent fromfile='1' content='..\\secret.png'/>"
                                                 "</objTimeCtrl></object></cgobj></page>"), 1, true},
        MalformedCase{"LongFaceName", Project("<page><cgobj type='single_text'><object fontname='" + std::string(40, 'F') +
                                              "' content='x'/></cgobj></page>"), 1, true},
        MalformedCase{"LongContent", Project("<page><cgobj type='textcrawl'><object><objTimeCtrl ctrlcontentnum='1'>"
                                             "<ctrlcontent content='" + std::string(60000, 'c') + "'/></objTimeCtrl>"
                                             "</object></cgobj></page>"), 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers how the reader takes numbers, several pages and file names. Sorting by layerIndex over
// both pages gives ids 3, 7, 2, although the document lists them as 7, 3, 2.
TEST_F(CgFileOperDocument, NumbersPagesAndPackagePaths)
{
    // The x element stands before the first "cgobj" and is passed over, while notcgobj comes after
    // one and is read by its type attribute. Its ellipse is the third object expected below.
    const QString package = PackProject(dir / "pkg",
        Project("<page><x/><cgobj type='fillRect'><object posx='0x10' posy='010' globalID='7' layerIndex='1' "
                "fillcolor='-16776961' rect_width='5' rect_height='5'/></cgobj></page>"
                "<page><cgobj type='Rect'><object globalID='3' layerIndex='0' rect_width='5' rect_height='5'/></cgobj>"
                "<notcgobj type='fillellipse'><object globalID='2' layerIndex='2'/></notcgobj></page>"));
    std::vector<std::unique_ptr<CCgObject>> objects;
    std::uint32_t maxId = 0;
    ASSERT_TRUE(CgFileOper().OpenCgFile(package, objects, &dc, maxId));
    ASSERT_EQ(objects.size(), 3u);  // both pages on one page; every element after the first "cgobj" is a list
    EXPECT_EQ(maxId, 7u);
    EXPECT_EQ(objects[0]->GetGlobalID(), 3u);
    EXPECT_EQ(objects[1]->GetGlobalID(), 7u);
    // Numbers follow the C prefixes: 0x10 is 16, and 010 with its leading zero is octal, so 8.
    EXPECT_EQ(objects[1]->GetPosition(), (CgFileOper::CPoint{16, 8}));
    // The signed -16776961 turns back into 0xFF0000FF when it is stored as an unsigned colour.
    EXPECT_EQ(static_cast<CCgFillRectObject&>(*objects[1]).m_clrFill, 0xFF0000FFu);
    EXPECT_EQ(objects[2]->GetRuntimeClass(), FIGMORA_RUNTIME_CLASS(CCgFillEllipseObject));

    // Both copies hold the same good project, so a different result for them can come only from
    // the file name.
    std::filesystem::copy_file(dir / "pkg" / "p.cg", dir / "pkg" / "News.CG");
    std::filesystem::copy_file(dir / "pkg" / "p.cg", dir / "pkg" / "news.cg.bak");
    objects.clear();
    EXPECT_TRUE(CgFileOper().OpenCgFile(Q(dir / "pkg" / "News.CG"), objects, &dc, maxId));
    EXPECT_FALSE(CgFileOper().OpenCgFile(Q(dir / "pkg" / "news.cg.bak"), objects, &dc, maxId));
    // A package that does not exist fails the call instead of opening as an empty page.
    EXPECT_FALSE(CgFileOper().OpenCgFile(Q(dir / "pkg" / "absent.cg"), objects, &dc, maxId));
}

// ---------------------------------------------------------------------------------------------

using CgFileOperSave = Fixture;

// A readable news.xml already lies beside the package. If the save went on to pack after the XML
// writer had failed, it could put that old project in the package and report success. It has to
// return false with a reason and leave the old package as it was, byte for byte.
TEST_F(CgFileOperSave, FailedXmlSaveNeverPacksAStaleProject)
{
    WriteFileBytes(dir / "news.cg", "old package");
    WriteFileBytes(dir / "news.xml", "<cgprj><pagelist/></cgprj>");  // left by an earlier run
    Page page;
    auto& fill = page.Add(10, std::make_unique<CCgFillRectObject>(), 1);
    fill.SetWidth(10);
    CgFileOper oper;
    // Stands in for a disk error: it writes nothing and reports failure.
    oper.SetXmlSaver([](const IXMLDOMDocumentPtr&, const QString&) { return false; });
    EXPECT_FALSE(oper.SaveCgFile(Q(dir / "news.cg"), page.types.data(), &page.layers, {}, 13));
    EXPECT_FALSE(oper.GetLastError().isEmpty());
    EXPECT_EQ(ReadFileBytes(dir / "news.cg"), "old package");

    // Three calls that must be refused before anything is saved: a relative path, a name without
    // the package extension and a null array of type lists.
    EXPECT_FALSE(CgFileOper().SaveCgFile(QStringLiteral("news.cg"), page.types.data(), &page.layers, {}, 13));
    EXPECT_FALSE(CgFileOper().SaveCgFile(Q(dir / "noextension"), page.types.data(), &page.layers, {}, 13));
    EXPECT_FALSE(CgFileOper().SaveCgFile(Q(dir / "x.cg"), nullptr, &page.layers, {}, 13));
}

// "page.xml" beside "page.cg" is the user's own file: a save once wrote the project there and then
// deleted it. Now nothing beside the package changes but the package itself.
TEST_F(CgFileOperSave, AFileNamedAsTheProjectBesideThePackageSurvives)
{
    const std::string mine = "<notes>the user's own file, not a project</notes>";
    WriteFileBytes(dir / "page.xml", mine);
    Page page;
    auto& fill = page.Add(10, std::make_unique<CCgFillRectObject>(), 7);
    fill.SetWidth(10);
    fill.SetHeight(10);
    for (int round = 0; round < 2; ++round) {  // a first save, and one over an existing package
        // Each round uses a new object, so nothing remembered from the first save can help the
        // second.
        CgFileOper oper;
        ASSERT_TRUE(oper.SaveCgFile(Q(dir / "page.cg"), page.types.data(), &page.layers, {}, 13))
            << oper.GetLastError().toStdString();
        EXPECT_EQ(ReadFileBytes(dir / "page.xml"), mine);
        // Lists the whole folder to catch any temporary file or folder left behind. This has to
        // come before the package is opened further down, as opening adds an unpack folder beside
        // it.
        std::vector<std::string> beside;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            beside.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no set order, so they are sorted before the
        // comparison.
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"page.cg", "page.xml"}));
    }
    // The package still holds its project under the package's own name.
    CgPackage reader;
    QString folder;
    // Answers 1 on success and puts the unpack folder in its second argument. The project name is
    // asked for afterwards, once the package has been read.
    ASSERT_EQ(reader.Unpack(Q(dir / "page.cg"), folder), 1);
    EXPECT_EQ(reader.GetProjectFileName(), "page.xml");
    std::vector<std::unique_ptr<CCgObject>> objects;
    std::uint32_t maxId = 0;
    ASSERT_TRUE(CgFileOper().OpenCgFile(Q(dir / "page.cg"), objects, &dc, maxId));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(maxId, 7u);
    // The unpacked project is also called page.xml, so opening is checked too: it must not land on
    // the user's file.
    EXPECT_EQ(ReadFileBytes(dir / "page.xml"), mine);
}

// The text takes its rows from a file and is then edited. The edited rows must be found in the
// package and come back on opening, while the file they came from keeps its old content.
TEST_F(CgFileOperSave, MultiLineRowsFromFileGoIntoThePackageOnly)
{
    const std::string source = "old row 1\r\nold row 2";
    std::filesystem::create_directories(dir / "data");
    WriteFileBytes(dir / "data" / "list.txt", source);
    Page page;
    auto& multi = page.Add(1, std::make_unique<CCgTextObjectEx>(), 1);
    SetUpText(multi, 0, 0, QString(), true);
    // The second argument, 1, marks the item as a file to read and not as literal text, and the
    // same flag goes to initMutiline.
    multi.m_TimeControl.SetSingleItem(Q(dir / "data" / "list.txt"), 1);
    multi.initMutiline(Q(dir / "data" / "list.txt"), 1);
    // Set after initMutiline, so that these rows stand and not those of the file. They change both
    // old rows and add one, which makes a copy of the source easy to tell from the edited text.
    multi.m_vecRows = {QStringLiteral("edited 1"), QStringLiteral("edited 2"), QStringLiteral("added 3")};

    const QString package = Q(dir / "out.cg");
    CgFileOper oper;
    QByteArray xml;
    // Same hook as in the document test: it keeps the XML for the check below and still writes the
    // file that is to be packed.
    oper.SetXmlSaver([&xml](const IXMLDOMDocumentPtr& document, const QString& path) {
        xml = gearbin::SerializeDocument(document).value_or(QByteArray());
        return xmlSaveDoc(document, path) != 0;
    });
    ASSERT_TRUE(oper.SaveCgFile(package, page.types.data(), &page.layers, {}, 13)) << oper.GetLastError().toStdString();
    EXPECT_EQ(ReadFileBytes(dir / "data" / "list.txt"), source);
    // The item keeps the file's own name but moves to the package's TEXT folder, so the full path
    // on this machine does not appear in it.
    EXPECT_TRUE(xml.contains("content=\"TEXT\\list.txt\"")) << xml.toStdString();

    std::array<ObjectTypeArrayItem, 13> types;
    for (int i = 0; i < 13; ++i)
        types[std::size_t(i)].type = i;
    LayeredList layers;
    std::uint32_t maxId = 0;
    ASSERT_TRUE(CgFileOper().OpenCgFile(package, types.data(), &layers, &dc, maxId, {}, 1920, 1080, 13));
    ASSERT_EQ(types[1].objects.size(), 1u);
    // The editor reader leaves a bare pointer in the list; this takes it over so that it is freed
    // when the test ends.
    std::unique_ptr<CCgObject> opened(types[1].objects.front());
    // Rows read from a file keep its carriage returns (the text object's rule); the words are what counts.
    std::vector<QString> rows = static_cast<CCgTextObjectEx&>(*opened).m_vecRows;
    for (QString& row : rows)
        row.remove(u'\r');
    EXPECT_EQ(rows, (std::vector<QString>{"edited 1", "edited 2", "added 3"}));
    // Rows are joined with a carriage return and line feed between them and none after the last:
    // three rows, two breaks.
    EXPECT_EQ(ReadFileBytes(dir / "out.cg.d" / "TEXT" / "list.txt"), "edited 1\r\nedited 2\r\nadded 3");
}

}  // namespace
