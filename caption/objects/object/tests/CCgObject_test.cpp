/*
 * Pins down the geometry, drawing, pixel storage and ownership rules of a page object. Tables of
 * cases send rectangles through the handle, hit, resize, intersection and tracker calls, while
 * small subclasses record what the base class passes to its virtual methods. The rendering cases
 * depend on order: PreviewDo draws the object into its own surface, and Doit then copies that
 * surface into a pixel array. Object size, surface and array can disagree between those calls, so
 * some cases change the size midway and check what is still read. The closing cases cover who
 * deletes a background object, and two pixel helpers.
 */
#include "Figmora/CCgObject.h"

#include "Figmora/CgSurface.h"

#include <Typeplan/FakeTextLayer.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using figmora::CPoint;
using figmora::CRect;

namespace {

// Goes through the plain setters because they keep a negative size as given. SetRectangle would
// turn it into an absolute span, and the reversed-object cases could not be built.
std::unique_ptr<CCgObject> ObjectAt(int x, int y, int w, int h)
{
    auto object = std::make_unique<CCgObject>();
    object->SetStartPointX(x);
    object->SetStartPointY(y);
    object->SetWidth(w);
    object->SetHeight(h);
    return object;
}

// Right and bottom are exclusive: x 10 with width 100 gives 110. Nothing is normalised, so a
// negative width shows up as a right edge smaller than the left one.
CRect RectOf(const CCgObject& o)
{
    return {o.m_nStartX, o.m_nStartY, o.m_nStartX + o.m_nWidth, o.m_nStartY + o.m_nHeight};
}

// ------------------------------------------------------------------ construction

TEST(CCgObject, StartsEmptyVisibleUnlockedOnAFullHdPage)
{
    const auto o = CCgObject::CreateObject();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->m_nMaxPageWidth, 1920);
    EXPECT_EQ(o->m_nMaxPageHeight, 1080);
    // Four bytes for each pixel of the page: 1920 * 1080 * 4 = 8,294,400.
    EXPECT_EQ(o->m_nMaxPageBytes, 8'294'400);
    EXPECT_EQ(o->IsVisible(), 1);
    EXPECT_EQ(o->IsLocked(), 0);
    EXPECT_EQ(o->m_nRepeat, 1);
    EXPECT_EQ(o->m_nItemLiveTime, -1);
    EXPECT_EQ(o->m_nItemCountLeft, 1);
    EXPECT_EQ(o->m_bNeedContent, 1);
    EXPECT_EQ(o->GetDibMapData(), nullptr);
    EXPECT_EQ(o->GetWidth() * o->GetHeight(), 0);
}

// ------------------------------------------------------------------ handles and hit testing

struct HandleCase {
    // Passed to ObjectAt unchanged, so w and h may be negative.
    int x, y, w, h;
    int handle;
    CPoint expected;
};
class CCgObjectGetHandle : public ::testing::TestWithParam<HandleCase> {};

// Handles run from 1 to 8: odd numbers are corners, even numbers the middles of the sides. Handle
// 4 of the 100 x 50 object at (10, 10) lies at (10 + 100, 10 + 50 / 2) = (110, 35), on the
// exclusive right edge and not on the last pixel.
TEST_P(CCgObjectGetHandle, IsClockwiseFromTopLeft)
{
    const HandleCase& c = GetParam();
    EXPECT_EQ(ObjectAt(c.x, c.y, c.w, c.h)->GetHandle(c.handle), c.expected);
}

// The halves are integer divisions, and their result is added to the start. For the 5 x 3 object,
// handle 4 has y = 10 + 3 / 2 = 11. For the reversed one, handle 2 has x = -11 + (-5 / 2) = -13
// and handle 8 has y = -7 + (-3 / 2) = -8. Shifting right instead of dividing would give -14 and
// -9.
INSTANTIATE_TEST_SUITE_P(Handles, CCgObjectGetHandle, ::testing::Values(
    HandleCase{10, 10, 100, 50, 1, {10, 10}},
    HandleCase{10, 10, 100, 50, 2, {60, 10}},
    HandleCase{10, 10, 100, 50, 3, {110, 10}},
    HandleCase{10, 10, 100, 50, 4, {110, 35}},
    HandleCase{10, 10, 100, 50, 5, {110, 60}},
    HandleCase{10, 10, 100, 50, 6, {60, 60}},
    HandleCase{10, 10, 100, 50, 7, {10, 60}},
    HandleCase{10, 10, 100, 50, 8, {10, 35}},
    HandleCase{10, 10, 100, 50, 0, {10, 10}},   // not a handle: the top-left
    HandleCase{10, 10, 100, 50, 9, {10, 10}},
    HandleCase{10, 10, 5, 3, 4, {15, 11}},      // odd sizes: centre rounds down
    // A reversed size left by an edit: the centre truncates toward zero (-5/2 = -2, not -3).
    HandleCase{-11, -7, -5, -3, 2, {-13, -7}},
    HandleCase{-11, -7, -5, -3, 8, {-11, -8}}));

struct HitCase {
    CPoint point;
    int withHandles;
    int scale;
    // The meaning depends on withHandles: with 0 it is 1 for inside and 0 for outside, with 1 it
    // is the number of the handle hit, or 0 for none.
    int expected;
    const char* why;
};
class CCgObjectHitTest : public ::testing::TestWithParam<HitCase> {};

// A handle's square reaches 4 * scale to each side of its point, with the low edge included and
// the high edge excluded. Handle 4 lies at (110, 35), so at scale 2 it takes x from 102 to 117 and
// y from 27 to 42. That is why (102, 35) hits and (118, 35) does not. With handles asked for, the
// body of the object no longer counts as a hit.
TEST_P(CCgObjectHitTest, OnAnObjectAt10By10Of100By50)
{
    const HitCase& c = GetParam();
    EXPECT_EQ(ObjectAt(10, 10, 100, 50)->HitTest(c.point, c.withHandles, c.scale), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Table, CCgObjectHitTest, ::testing::Values(
    HitCase{{10, 10}, 0, 1, 1, "the top-left pixel is inside"},
    HitCase{{109, 59}, 0, 1, 1, "the last pixel is inside"},
    HitCase{{110, 30}, 0, 1, 0, "right edge excluded"},
    HitCase{{50, 60}, 0, 1, 0, "bottom edge excluded"},
    HitCase{{9, 30}, 0, 1, 0, "left of it"},
    HitCase{{6, 6}, 1, 1, 1, "square of handle 1 starts 4 left and above"},
    HitCase{{13, 13}, 1, 1, 1, "and ends 4 right and below, exclusive"},
    HitCase{{14, 10}, 1, 1, 0, "one past the square hits no handle"},
    HitCase{{50, 30}, 1, 1, 0, "inside the object but on no handle"},
    HitCase{{113, 38}, 1, 1, 4, "the right handle"},
    HitCase{{60, 56}, 1, 1, 6, "the bottom handle"},
    HitCase{{102, 35}, 1, 2, 4, "scale 2: 8 left of the handle hits"},
    HitCase{{118, 35}, 1, 2, 0, "scale 2: 8 right of it does not"},
    HitCase{{117, 42}, 1, 2, 4, "scale 2: 7 right and 7 below hits"},
    HitCase{{110, 43}, 1, 2, 0, "scale 2: 8 below does not"},
    HitCase{{2, 2}, 1, 2, 1, "scale 2: handle 1's square from -8"}));

TEST(CCgObjectHitTest, OverlappingHandlesGiveTheFirstInOrder)
{
    // On a 4 x 4 object every handle square covers (0, 0); handle 1 wins.
    EXPECT_EQ(ObjectAt(0, 0, 4, 4)->HitTest({0, 0}, 1, 1), 1);
    // Handle 1 covers x from -4 to 3 and so misses 5. Handle 2 covers -2 to 5 and handle 3 covers
    // 0 to 7, so both contain the point and the lower number is returned.
    EXPECT_EQ(ObjectAt(0, 0, 4, 4)->HitTest({5, 0}, 1, 1), 2);  // handle 2 at (2, 0) comes before 3 at (4, 0)
}

TEST(CCgObject, HandleRectsAndCursors)
{
    const auto o = ObjectAt(10, 10, 100, 50);
    // The same square that hit testing uses: handle 5 is at (110, 60), and 4 * 2 = 8 to each side
    // gives 102 to 118 and 52 to 68.
    EXPECT_EQ(o->GetHandleRect(5, 2), (CRect{102, 52, 118, 68}));
    // Opposite handles share a cursor, so n and n + 4 have the same shape. Numbers outside 1 to 8
    // fall back to the arrow.
    const std::pair<int, Qt::CursorShape> cursors[] = {
        {1, Qt::SizeFDiagCursor}, {2, Qt::SizeVerCursor}, {3, Qt::SizeBDiagCursor}, {4, Qt::SizeHorCursor},
        {5, Qt::SizeFDiagCursor}, {6, Qt::SizeVerCursor}, {7, Qt::SizeBDiagCursor}, {8, Qt::SizeHorCursor},
        {0, Qt::ArrowCursor},     {9, Qt::ArrowCursor}};
    for (const auto& [handle, shape] : cursors)
        EXPECT_EQ(CCgObject::GetHandleCursor(handle), shape) << "handle " << handle;
}

// ------------------------------------------------------------------ resizing by a handle

// Records the handle SetRectangle is told, as the text object does to scale its font.
class HandleRecorder : public CCgObject {
public:
    // Forwards to the base class after recording, so the rectangle really changes and both the
    // handle and the result can be checked.
    int SetRectangle(const CRect& rect, int handle) override
    {
        lastHandle = handle;
        return CCgObject::SetRectangle(rect, handle);
    }
    // -1 means that SetRectangle has not been called since the last reset. 0 would not do, because
    // it is itself passed as a handle.
    int lastHandle = -1;
};

struct MoveHandleCase {
    int handle;
    CPoint to;
    int expected;    // result of MoveHandleTo
    CRect after;     // the object's rectangle afterwards
    const char* why;
};
class CCgObjectMoveHandleTo : public ::testing::TestWithParam<MoveHandleCase> {};

// A 100 x 50 object at (10, 10). As the right and bottom edges are exclusive, moving the left edge
// to 110 would leave no width.
constexpr CRect kStart{10, 10, 110, 60};

// A refused move must leave the rectangle alone and must not reach SetRectangle at all. A subclass
// that scales its content there would otherwise react to a drag that had no effect.
TEST_P(CCgObjectMoveHandleTo, MovesOnlyItsEdgesAndRefusesEmptyResults)
{
    const MoveHandleCase& c = GetParam();
    HandleRecorder o;
    o.SetRectangle(kStart, 0);
    // The set-up call above has recorded handle 0, so the recorder is reset to count only what
    // MoveHandleTo does.
    o.lastHandle = -1;
    EXPECT_EQ(o.MoveHandleTo(c.handle, c.to), c.expected) << c.why;
    EXPECT_EQ(RectOf(o), c.after) << c.why;
    EXPECT_EQ(o.lastHandle, c.expected ? c.handle : -1) << c.why;
}

// An edge may come within one pixel of the opposite one but not onto or past it: handle 7 at (109,
// 59) leaves x from 109 to 110, one pixel wide, while handle 8 at x 120 is refused. A corner
// handle is refused as a whole when just one of its two edges would collapse. The page does not
// limit the move, as x = -5 for handle 8 shows.
INSTANTIATE_TEST_SUITE_P(Table, CCgObjectMoveHandleTo, ::testing::Values(
    MoveHandleCase{1, {20, 20}, 1, {20, 20, 110, 60}, "top-left"},
    MoveHandleCase{1, {110, 20}, 0, kStart, "1: left onto the right edge"},
    MoveHandleCase{1, {20, 60}, 0, kStart, "1: top onto the bottom edge"},
    MoveHandleCase{2, {999, 5}, 1, {10, 5, 110, 60}, "top; x ignored"},
    MoveHandleCase{2, {10, 60}, 0, kStart, "2: top onto the bottom edge"},
    MoveHandleCase{3, {150, 0}, 1, {10, 0, 150, 60}, "top-right"},
    MoveHandleCase{3, {10, 0}, 0, kStart, "3: right onto the left edge"},
    MoveHandleCase{3, {150, 60}, 0, kStart, "3: top onto the bottom edge"},
    MoveHandleCase{4, {50, 999}, 1, {10, 10, 50, 60}, "right; y ignored"},
    MoveHandleCase{4, {10, 30}, 0, kStart, "4: right onto the left edge"},
    MoveHandleCase{4, {110, 0}, 0, kStart, "4: to where it is: no change, 0"},
    MoveHandleCase{5, {11, 11}, 1, {10, 10, 11, 11}, "bottom-right down to one pixel"},
    MoveHandleCase{5, {10, 40}, 0, kStart, "5: right onto the left edge"},
    MoveHandleCase{5, {40, 10}, 0, kStart, "5: bottom onto the top edge"},
    MoveHandleCase{6, {0, 11}, 1, {10, 10, 110, 11}, "bottom"},
    MoveHandleCase{6, {0, 10}, 0, kStart, "6: bottom onto the top edge"},
    MoveHandleCase{7, {109, 59}, 1, {109, 10, 110, 59}, "bottom-left"},
    MoveHandleCase{7, {50, 10}, 0, kStart, "7: bottom onto the top edge"},
    MoveHandleCase{7, {110, 40}, 0, kStart, "7: left onto the right edge"},
    MoveHandleCase{8, {-5, 0}, 1, {-5, 10, 110, 60}, "left, past the page origin"},
    MoveHandleCase{8, {120, 0}, 0, kStart, "8: left past the right edge"},
    MoveHandleCase{9, {20, 20}, 0, kStart, "not a handle"},
    MoveHandleCase{0, {20, 20}, 0, kStart, "not a handle"}));

TEST(CCgObject, MoveToAppliesOnlyChanges)
{
    HandleRecorder o;
    // The spans are |10 - 110| = 100 and |10 - 60| = 50, so the object keeps (110, 60) as its
    // start and extends to (210, 110). The corners are not swapped.
    o.SetRectangle({110, 60, 10, 10}, 0);  // reversed: start is (left, top), size the absolute span
    EXPECT_EQ(RectOf(o), (CRect{110, 60, 210, 110}));
    EXPECT_EQ(o.MoveTo(CPoint{0, 0}, 3), 0);
    // With a handle given, the point is an offset: 110 - 100 = 10 and 60 - 50 = 10. A zero offset,
    // as in the call before, reports 0 for no change.
    EXPECT_EQ(o.MoveTo(CPoint{-100, -50}, 3), 1);
    EXPECT_EQ(o.lastHandle, 3);
    EXPECT_EQ(RectOf(o), (CRect{10, 10, 110, 60}));
    EXPECT_EQ(o.MoveTo(CRect{10, 10, 110, 60}, 4), 0);
    EXPECT_EQ(o.MoveTo(CRect{0, 0, 5, 5}, 4), 1);
    // The object starts from (0, 0) here and ends at (7, 8). Its width of 5 must survive, since
    // moving by a point leaves the size alone.
    o.MoveTo(CPoint{7, 8});
    EXPECT_EQ(o.GetPosition(), (CPoint{7, 8}));
    EXPECT_EQ(o.GetWidth(), 5);
}

struct IntersectCase {
    int x, y, w, h;  // the object, possibly reversed
    CRect rect;
    int expected;
    const char* why;
};
class CCgObjectIntersects : public ::testing::TestWithParam<IntersectCase> {};

// Results are compared as true or false, so Intersects may return any non-zero value for a hit.
TEST_P(CCgObjectIntersects, NormalisesBothSides)
{
    const IntersectCase& c = GetParam();
    EXPECT_EQ(ObjectAt(c.x, c.y, c.w, c.h)->Intersects(c.rect) != 0, c.expected != 0) << c.why;
}

// Both rectangles are put in order first and then compared with exclusive right and bottom edges.
// The object with x 10 and width -100 becomes -90 to 10, which contains -50 to -49 but not 50 to
// 51. Sharing just an edge or a corner is no overlap.
INSTANTIATE_TEST_SUITE_P(Table, CCgObjectIntersects, ::testing::Values(
    IntersectCase{10, 10, 100, 50, {50, 30, 51, 31}, 1, "the editor's 1 x 1 cursor rectangle"},
    IntersectCase{10, 10, 100, 50, {0, 0, 11, 11}, 1, "overlapping the corner"},
    IntersectCase{10, 10, 100, 50, {11, 11, 0, 0}, 1, "the same, reversed"},
    IntersectCase{10, 10, 100, 50, {110, 60, 120, 70}, 0, "touching at the exclusive corner"},
    IntersectCase{10, 10, 100, 50, {120, 70, 110, 60}, 0, "the same, reversed"},
    IntersectCase{10, 10, 100, 50, {0, 0, 10, 100}, 0, "touching the left edge from outside"},
    IntersectCase{10, 10, -100, 50, {-50, 20, -49, 21}, 1, "a reversed object covers -90..10"},
    IntersectCase{10, 10, -100, 50, {50, 20, 51, 21}, 0, "and not its mirror image"},
    IntersectCase{10, 10, 0, 50, {0, 0, 100, 100}, 0, "an empty object meets nothing"}));

// ------------------------------------------------------------------ selection tracker

struct FrameCase {
    // The object's position and size in page units, followed by the scale by which the page is
    // shown reduced.
    int left, top, width, height, scale;
    CRect expected;
    const char* why;
};
class TrackerFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(TrackerFrame, LiesOnWholeScreenPixels)
{
    const FrameCase& c = GetParam();
    EXPECT_EQ(figmora::TrackerFrameRect(c.left, c.top, c.width, c.height, c.scale), c.expected) << c.why;
}

// In the rows with a non-zero scale, the frame's width less one is the object's width rounded up
// to a multiple of that scale, and likewise for the height. At scale 4 a width of 10 becomes 12,
// so a frame starting at 10 ends at 23. Width 7 at scale 2 becomes 8, giving 11 to 20.
INSTANTIATE_TEST_SUITE_P(Scales, TrackerFrame, ::testing::Values(
    FrameCase{10, 10, 100, 50, 1, {9, 9, 110, 60}, "scale 1: one pixel outside the object"},
    FrameCase{10, 10, 100, 50, 2, {9, 9, 110, 60}, "scale 2, odd origin"},
    FrameCase{11, 11, 7, 7, 2, {11, 11, 20, 20}, "scale 2, even origin and odd size"},
    FrameCase{10, 20, 10, 5, 3, {10, 19, 23, 26}, "scale 3"},
    FrameCase{10, 10, 10, 10, 4, {10, 10, 23, 23}, "scale 4"},
    // Left of and above the page origin the remainders are negative; a floor remainder would
    // give (-6, -7, ...).
    FrameCase{-5, -6, 3, 1, 4, {-2, -2, 3, 3}, "scale 4, negative origin"},
    FrameCase{10, 10, 100, 50, 0, {0, 0, 0, 0}, "scale 0: no frame rather than a division by 0"}));

TEST(CCgObject, DrawTrackerPaintsHandlesAndFrameInTheColour)
{
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(0u);
    const auto o = ObjectAt(10, 10, 20, 10);
    {
        // The inner block ends the painter before the image is read, so that all drawing has
        // finished by then.
        QPainter painter(&image);
        // A COLORREF holds red in its lowest byte while QRgb holds it in the third. Without an
        // exchange of the two, the tracker would come out blue.
        o->DrawTracker(painter, 1, 0x000000FFu);  // COLORREF red
    }
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(image.pixel(9, 15), red);    // frame, left edge
    EXPECT_EQ(image.pixel(20, 9), red);    // frame, top edge
    EXPECT_EQ(image.pixel(29, 19), red);   // frame, bottom-right corner (frame is 9,9 to 30,20)
    // The painted square is smaller than the one that hit testing accepts: at scale 1 handle 1 is
    // drawn from 7 to 11 but reacts from 6 to 13.
    EXPECT_EQ(image.pixel(7, 7), red);     // handle 1's square starts 3 left and above
    EXPECT_EQ(image.pixel(11, 11), red);   // and is 5 pixels wide
    EXPECT_EQ(image.pixel(6, 6), 0u);
    EXPECT_EQ(image.pixel(15, 15), 0u);    // the inside stays
    EXPECT_EQ(image.pixel(32, 15), 0u);    // past the frame and handle 4's square (x 27 to 31)
}

// ------------------------------------------------------------------ owner context, page, pixels

struct InitCase {
    bool withContext;
    int width, height, pageWidth, pageHeight;
    int expected, expectedWidth, expectedHeight;
};
class CCgObjectInit : public ::testing::TestWithParam<InitCase> {};

// Each side is limited to the page on its own, so 700 x 600 on a 720 x 576 page becomes 700 x 576.
// The start position does not enter into it: a width cut to 1920 stays 1920 although the object
// starts at x 5.
TEST_P(CCgObjectInit, ClipsToThePage)
{
    const InitCase& c = GetParam();
    CgDrawContext context;
    CCgObject o;
    o.SetMaxPageSize(c.pageWidth, c.pageHeight);
    EXPECT_EQ(o.Init(c.withContext ? &context : nullptr, 5, 6, c.width, c.height), c.expected);
    // The context is stored even when Init then refuses the size, as in the rows with width 0 or
    // height -1. Position and size stay at 0 in those rows.
    EXPECT_EQ(o.m_hOwnerDC, c.withContext ? &context : nullptr);
    EXPECT_EQ(o.GetWidth(), c.expectedWidth);
    EXPECT_EQ(o.GetHeight(), c.expectedHeight);
    EXPECT_EQ(o.GetStartPointX(), c.expected ? 5 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CCgObjectInit, ::testing::Values(
    InitCase{false, 100, 50, 1920, 1080, 0, 0, 0},
    InitCase{true, 0, 50, 1920, 1080, 0, 0, 0},
    InitCase{true, 100, -1, 1920, 1080, 0, 0, 0},
    InitCase{true, 100, 50, 1920, 1080, 1, 100, 50},
    InitCase{true, 5000, 2000, 1920, 1080, 1, 1920, 1080},
    InitCase{true, 800, 600, 720, 576, 1, 720, 576},
    InitCase{true, 700, 600, 720, 576, 1, 700, 576}));

// The owner context follows the latest call, while the measurer stays with the first one. Code
// that changes SetHDC must keep these two apart, because later contexts are not meant to replace
// the measurer.
TEST(CCgObject, SetHDCTakesTheMeasurerOnlyOnce)
{
    using Measurer = typeplan::FakeTextLayer;
    auto first = std::make_shared<Measurer>(), second = std::make_shared<Measurer>();
    CgDrawContext a(first), b(second);
    // Declared after both contexts so that it is destroyed before them, as it keeps a plain
    // pointer to one of them.
    CCgObject o;
    o.SetHDC(&a);
    o.SetHDC(&b);
    EXPECT_EQ(o.m_hOwnerDC, &b);
    EXPECT_EQ(o.m_hMeasureDC, first);
}

TEST(CCgObject, AllocateDibMapDataKeepsALargerArrayAndZeroesAllOfIt)
{
    const auto o = ObjectAt(0, 0, 10, 10);
    ASSERT_EQ(o->AllocateDibMapData(), 1);
    std::uint32_t* const first = o->GetDibMapData();
    EXPECT_EQ(o->GetDibMapSize(), 100);
    std::fill(first, first + 100, 0xDEADBEEFu);
    // The need falls to 5 * 10 = 50 pixels while the array keeps its 100. From here m_nPixelCount
    // gives the pixels in use and GetDibMapSize gives the capacity.
    o->SetWidth(5);  // shrinks
    ASSERT_EQ(o->AllocateDibMapData(), 1);
    EXPECT_EQ(o->GetDibMapData(), first);
    EXPECT_EQ(o->GetDibMapSize(), 100);
    EXPECT_EQ(o->m_nPixelCount, 50);
    EXPECT_TRUE(std::all_of(first, first + 100, [](std::uint32_t p) { return p == 0; }));  // all 100, not 50

    o->SetWidth(20);  // grows: a new array of exactly the new size
    ASSERT_EQ(o->AllocateDibMapData(), 1);
    EXPECT_EQ(o->GetDibMapSize(), 200);

    o->SetWidth(0);
    EXPECT_EQ(o->AllocateDibMapData(), 0);
    // The product, 200, would equal the present capacity, so checking just the product would let
    // this size through. Each side has to be checked for its sign.
    o->SetWidth(-20);
    o->SetHeight(-10);  // a positive product of two reversed sides is still no picture
    EXPECT_EQ(o->AllocateDibMapData(), 0);
    // 70,000 * 70,000 = 4,900,000,000, which is more than an unsigned 32-bit number can hold. The
    // product must be formed in a wider type before it is judged.
    o->SetWidth(70'000);
    o->SetHeight(70'000);  // past 32 bits of pixels
    EXPECT_EQ(o->AllocateDibMapData(), 0);
    EXPECT_EQ(o->GetDibMapSize(), 200);  // a refusal leaves the array as it was
    o->DeleteDibMap();
    EXPECT_EQ(o->GetDibMapData(), nullptr);
    EXPECT_EQ(o->GetDibMapSize(), 0);
}

TEST(CCgObject, BimapInfoHeaderIsTopDown32Bit)
{
    // A negative height marks the rows as running from top to bottom. It also enters the image
    // size with its sign: 4 * -3 * 4 = -48, stored as its unsigned 32-bit equivalent.
    const figmora::BimapInfoHeader h = CCgObject().GetBimapInfoHeader_32(4, -3);
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 4);
    EXPECT_EQ(h.height, -3);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 32);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.imageSize, static_cast<std::uint32_t>(-48));
    EXPECT_EQ(h.xPelsPerMeter, 3780);
    EXPECT_EQ(h.yPelsPerMeter, 3780);
}

// ------------------------------------------------------------------ rendering

// Paints its whole rectangle in one colour, as the filled-rectangle shape does.
class FilledBox : public CCgObject {
public:
    explicit FilledBox(QColor color) : m_color(color) {}
    // Paints at the position it is given and not at its own start point. That lets the same code
    // draw onto a page and into the object's own surface.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override
    {
        dc.Painter()->fillRect(QRect(x, y, m_nWidth, m_nHeight), m_color);
        return 1;
    }
    // Goes straight to the read-back and skips the content check of the base class, so a box
    // without any text item can still fill its array.
    int Doit() override { return ReadBackDibMap(); }

private:
    QColor m_color;
};

TEST(CCgObjectRendering, ReadsBackStraightBgra)
{
    FilledBox box(QColor(255, 64, 0, 128));  // half-transparent orange
    box.SetWidth(3);
    box.SetHeight(2);
    EXPECT_EQ(box.Doit(), 0);  // nothing rendered yet: nothing to read
    ASSERT_EQ(box.PreviewDo(0), 1);
    ASSERT_EQ(box.Doit(), 1);
    ASSERT_TRUE(box.HasWholeDibMap());
    // Seen as bytes, the order in memory is blue, green, red, alpha, so offset 2 of each pixel
    // holds the red 255.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(box.GetDibMapData());
    for (int i = 0; i < 6; ++i) {
        // Straight, not premultiplied: the colour keeps its full strength beside an alpha of 128.
        EXPECT_EQ(bytes[4 * i + 0], 0) << i;
        // One step of tolerance allows for rounding through premultiplied form: at alpha 128,
        // green 64 becomes 32 and comes back as 63.75. Left premultiplied it would read about 32
        // and fail.
        EXPECT_NEAR(bytes[4 * i + 1], 64, 1) << i;
        EXPECT_EQ(bytes[4 * i + 2], 255) << i;
        EXPECT_EQ(bytes[4 * i + 3], 128) << i;
    }
}

TEST(CCgObjectRendering, DrawPlacesTheObjectOnThePageAndPreviewDoAtTheOrigin)
{
    using Measurer = typeplan::FakeTextLayer;
    // Remembers where it was asked to draw and with which measurer, as a text object measures.
    class Probe : public FilledBox {
    public:
        Probe() : FilledBox(Qt::blue) {}
        int MakeBitmap(CgDrawContext& dc, int x, int y) override
        {
            at = {x, y};
            // Kept only for comparing addresses. The shared pointer in the test body keeps the
            // measurer alive for as long as the probe.
            measurer = dc.Measurer().get();
            return FilledBox::MakeBitmap(dc, x, y);
        }
        CPoint at{-1, -1};
        ICgTextMeasurer* measurer = nullptr;
    };
    const auto shared = std::make_shared<Measurer>();
    // The owner brings a measurer but no painter of its own. The drawing context that reaches
    // MakeBitmap has to combine the painter in use with this measurer.
    const CgDrawContext owner(shared);
    Probe probe;
    ASSERT_EQ(probe.Init(&owner, 5, 3, 2, 2), 1);
    probe.SetHDC(&owner);

    QImage page(10, 8, QImage::Format_ARGB32_Premultiplied);
    page.fill(0u);
    {
        QPainter painter(&page);
        probe.Draw(painter);
    }
    EXPECT_EQ(probe.at, (CPoint{5, 3}));
    EXPECT_EQ(probe.measurer, shared.get());
    // The 2 x 2 object at (5, 3) fills x 5 to 6 and y 3 to 4. The columns at 4 and 7 next to it
    // must stay untouched.
    EXPECT_EQ(page.pixel(5, 3), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(6, 4), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(4, 3), 0u);
    EXPECT_EQ(page.pixel(7, 3), 0u);

    ASSERT_EQ(probe.PreviewDo(0), 1);
    EXPECT_EQ(probe.at, (CPoint{0, 0}));  // into its own surface
    EXPECT_EQ(probe.measurer, shared.get());
}

TEST(CCgObjectRendering, AFreshSurfaceIsTransparentBlack)
{
    // The base class adds no drawing of its own, so the pixels show the state in which the surface
    // was created. A QImage does not clear its memory by itself, which makes an explicit clear
    // necessary.
    CCgObject o;  // draws nothing
    o.SetWidth(4);
    o.SetHeight(4);
    ASSERT_EQ(o.PreviewDo(0), 1);
    ASSERT_TRUE(o.m_surface);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(o.m_surface->Image().pixel(x, y), 0u);
    // An object made empty must also give up the surface of its earlier size, or an old picture
    // would remain available.
    o.SetWidth(0);
    EXPECT_EQ(o.PreviewDo(0), 0);  // no surface for an empty object
    EXPECT_FALSE(o.m_surface);
}

TEST(CCgObjectRendering, ASizeChangedWithoutANewRenderingIsNeverReadPastItsArray)
{
    FilledBox box(Qt::white);
    box.SetWidth(4);
    box.SetHeight(2);
    ASSERT_EQ(box.PreviewDo(0), 1);
    ASSERT_EQ(box.Doit(), 1);

    // Grown by an edit, not yet rendered again: the array is too small for the new size, and the
    // compositor's check says so while the ready flag is still set.
    box.SetWidth(6);
    box.SetHeight(3);
    EXPECT_EQ(box.m_bDibMapReady, 1);
    EXPECT_FALSE(box.HasWholeDibMap());

    // The next read-back copies the old 4 x 2 surface into the new 6 x 3 array and no further.
    box.m_bDibMapReady = 0;
    ASSERT_EQ(box.Doit(), 1);
    ASSERT_TRUE(box.HasWholeDibMap());
    // Fetched after the read-back, because growing replaced the array. The smaller size further
    // down reuses this array, so the pointer stays valid to the end.
    const std::uint32_t* px = box.GetDibMapData();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(px[y * 6 + x], (x < 4 && y < 2) ? 0xFFFFFFFFu : 0u) << x << "," << y;

    // Shrunk below the surface: the read-back takes only the object's own pixels (ASan watches).
    box.SetWidth(2);
    box.SetHeight(1);
    box.m_bDibMapReady = 0;
    ASSERT_EQ(box.Doit(), 1);
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    EXPECT_EQ(px[2], 0u);  // the kept larger array is zeroed past the new size
}

TEST(CgSurface, ReadBackStopsAtTheArraysCapacity)
{
    CgSurface surface(4, 4);
    surface.Image().fill(0xFF102030u);
    std::vector<std::uint32_t> pixels(10, 0u);  // a stride of 4 and 4 rows would need 16
    // The capacity cuts the copy short without making it fail: two full rows of 4 and then 2
    // pixels of the third fill the 10 places.
    ASSERT_TRUE(surface.ReadBack(pixels.data(), 4, 4, pixels.size()));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF102030u), 10);
    EXPECT_FALSE(surface.ReadBack(nullptr, 4, 4, 16));
    EXPECT_FALSE(CgSurface(0, 4).ReadBack(pixels.data(), 4, 4, 10));
}

// Content can be supplied by a single item in the time control or waived through m_bNeedContent.
// Clearing the items brings the need for content back, which is why the flag is changed only after
// Clear.
TEST(CCgObject, DoitNeedsContentUnlessToldOtherwise)
{
    CCgObject o;
    EXPECT_EQ(o.Doit(), 0);
    o.m_TimeControl.SetSingleItem(QStringLiteral("news"), 0);
    EXPECT_EQ(o.Doit(), 1);
    o.m_TimeControl.Clear();
    o.m_bNeedContent = 0;
    EXPECT_EQ(o.Doit(), 1);
}

TEST(CCgObject, UninitFreesEverythingAndTheDestructorNeedsNoUninit)
{
    auto box = std::make_unique<FilledBox>(Qt::red);
    box->SetWidth(8);
    box->SetHeight(8);
    ASSERT_EQ(box->PreviewDo(0), 1);
    ASSERT_EQ(box->Doit(), 1);
    // Uninit has to reset the ready flag along with the memory, since a flag left at 1 would
    // announce pixels that are gone. The object stays usable and can be rendered again.
    box->Uninit();
    EXPECT_FALSE(box->m_surface);
    EXPECT_EQ(box->GetDibMapData(), nullptr);
    EXPECT_EQ(box->m_bDibMapReady, 0);
    ASSERT_EQ(box->PreviewDo(0), 1);  // a new cycle after Uninit
    ASSERT_EQ(box->Doit(), 1);
    box.reset();  // surface and array still held: the leak checker fails the test if they leak
}

// ------------------------------------------------------------------ background object

class CountedObject : public CCgObject {
public:
    // The count of deaths lives outside the object because it is read after the object is gone.
    // The variable must therefore be declared before, and outlive, the objects that refer to it.
    explicit CountedObject(int& deaths) : m_deaths(deaths) {}
    ~CountedObject() override { ++m_deaths; }
    void Uninit() override
    {
        ++uninits;
        CCgObject::Uninit();
    }
    int uninits = 0;

private:
    int& m_deaths;
};

TEST(CCgObjectBackground, AnOwnedBackgroundIsUninitialisedAndDeleted)
{
    int deaths = 0;
    CCgObject o;
    o.m_pBkObj = new CountedObject(deaths);
    // This flag hands ownership to the object. Without it, m_pBkObj is just a borrowed pointer.
    o.SetBkCgObjBeDelete(1);
    EXPECT_EQ(o.DeleteBkObj(), 1);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(o.m_pBkObj, nullptr);
    EXPECT_EQ(o.DeleteBkObj(), 1);  // nothing left to delete
}

TEST(CCgObjectBackground, ABackgroundOwnedElsewhereIsOnlyForgotten)
{
    int deaths = 0;
    auto shared = std::make_unique<CountedObject>(deaths);  // its real owner
    {
        CCgObject o;
        o.m_pBkObj = shared.get();
        EXPECT_EQ(o.DeleteBkObj(), 1);
        EXPECT_EQ(o.m_pBkObj, nullptr);
        EXPECT_EQ(deaths, 0);
        // A borrowed background must not be uninitialised either, since that would free the
        // surface and pixels its real owner may still be using.
        EXPECT_EQ(shared->uninits, 0);
        o.m_pBkObj = shared.get();
    }  // nor does the destructor delete what it does not own
    EXPECT_EQ(deaths, 0);
    shared.reset();  // the owner deletes it once; a second delete would fail under ASan
    EXPECT_EQ(deaths, 1);
}

TEST(CCgObjectBackground, TheDestructorDeletesAnOwnedBackground)
{
    int deaths = 0;
    {
        CCgObject o;
        o.m_pBkObj = new CountedObject(deaths);
        // The destructor has to honour the same ownership flag as DeleteBkObj, because nothing
        // here calls DeleteBkObj first.
        o.SetBkCgObjBeDelete(1);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(CCgObjectBackground, FollowsSizeAndVisibility)
{
    int deaths = 0;
    CCgObject o;
    o.m_pBkObj = new CountedObject(deaths);
    o.SetBkCgObjBeDelete(1);
    o.SetStartPointX(30);
    o.SetWidth(40);
    o.SetHeight(20);
    o.m_pBkObj->SetStartPointX(7);
    // Size and pixel count are passed on together: 40 * 20 = 800. The background keeps its own x
    // of 7 although the object is at 30.
    o.AdjustObjBk();
    EXPECT_EQ(o.m_pBkObj->GetWidth(), 40);
    EXPECT_EQ(o.m_pBkObj->GetHeight(), 20);
    EXPECT_EQ(o.m_pBkObj->m_nPixelCount, 800);
    EXPECT_EQ(o.m_pBkObj->GetStartPointX(), 7);  // position untouched
    o.SetBkCgObjVisible(0);
    EXPECT_EQ(o.m_pBkObj->IsVisible(), 0);
    CCgObject lone;
    lone.SetBkCgObjVisible(0);  // no background: nothing happens
    lone.AdjustObjBk();
}

// ------------------------------------------------------------------ pixel helpers

TEST(CCgObject, RgbToBgrExchangesTheFirstAndThirdByte)
{
    // The second and the top byte stay in place: 0xAABBCCDD keeps AA and CC and exchanges BB with
    // DD. Applying the exchange twice restores the input, so each pair is checked in both
    // directions.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x00112233u, 0x00332211u}, {0xAABBCCDDu, 0xAADDCCBBu}, {0xFF0000FFu, 0xFFFF0000u}, {0u, 0u},
        {0x0000FF00u, 0x0000FF00u}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(CCgObject::RgbToBgr(in), out) << std::hex << in;
        EXPECT_EQ(CCgObject::RgbToBgr(out), in) << std::hex << out;
    }
}

struct FlickerCase {
    int width;
    std::vector<std::uint32_t> before;
    std::vector<std::uint32_t> after;
    const char* why;
};
class WeakeFlicker : public ::testing::TestWithParam<FlickerCase> {};

// The height is worked out from the number of pixels, so each before list must hold whole rows.
// Eight pixels at width 2 make four rows, of which only the middle two can change.
TEST_P(WeakeFlicker, ExactBytes)
{
    const FlickerCase& c = GetParam();
    std::vector<std::uint32_t> pixels = c.before;
    CCgObject().WeakeFlicker(pixels.data(), c.width, int(pixels.size()) / c.width);
    EXPECT_EQ(pixels, c.after) << c.why;
}

// Each byte becomes (above + below + 2 * own) / 4, rounded down. In the four-row case the first
// byte of row 2 is (4 + 8 + 2 * 0) / 4 = 3. With the already filtered 2 above it, the result would
// be 2, so a filter working in place has to keep the old row.
INSTANTIATE_TEST_SUITE_P(Rows, WeakeFlicker, ::testing::Values(
    FlickerCase{2, {0x10203040u, 0xFFFFFFFFu}, {0x10203040u, 0xFFFFFFFFu}, "one row: unchanged"},
    FlickerCase{1, {0u, 0xFFFFFFFFu}, {0u, 0xFFFFFFFFu}, "two rows: unchanged"},
    // Each byte on its own: (0x40+0x03+2*0x02)/4 = 0x11, (0x30+0x10+2*0x01)/4 = 0x10,
    // (0x20+0x20+0)/4 = 0x10, (0x10+0x30+2*0xFF)/4 = 0x8F; no carry between bytes.
    FlickerCase{1, {0x10203040u, 0xFF000102u, 0x30201003u}, {0x10203040u, 0x8F101011u, 0x30201003u}, "three rows"},
    FlickerCase{1, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, "white stays white"},
    // Row 2 is filtered with row 1's old values (4 and 0), not its new ones (2 and 0x7F).
    FlickerCase{2,
                {0u, 0xFFFFFFFFu, 0x04040404u, 0u, 0u, 0xFFFFFFFFu, 0x08080808u, 0x01010101u},
                {0u, 0xFFFFFFFFu, 0x02020202u, 0x7F7F7F7Fu, 0x03030303u, 0x7F7F7F7Fu, 0x08080808u, 0x01010101u},
                "four rows"}));

TEST(WeakeFlickerPixels, MatchesAWholeCopyFilterOnOddWidths)
{
    // Widths around the vector lengths, so that the loop's tail is checked as well as its body.
    std::mt19937 random(46);
    for (int width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 1921}) {
        const int height = 5;
        std::vector<std::uint32_t> pixels(std::size_t(width) * height);
        for (auto& p : pixels)
            p = random();
        std::vector<std::uint32_t> expected = pixels;
        // The expected values are computed from the untouched input into a separate copy. The
        // filter under test runs afterwards, because it overwrites that input.
        const auto* in = reinterpret_cast<const std::uint8_t*>(pixels.data());
        auto* out = reinterpret_cast<std::uint8_t*>(expected.data());
        const std::size_t rowBytes = std::size_t(width) * 4;
        for (int y = 1; y < height - 1; ++y)
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const std::size_t at = y * rowBytes + i;
                // The sum is formed as int and reaches at most 4 * 255 = 1020. In a byte it would
                // wrap before the division.
                out[at] = std::uint8_t((in[at - rowBytes] + in[at + rowBytes] + 2 * in[at]) / 4);
            }
        figmora::WeakeFlickerPixels(pixels.data(), width, height);
        EXPECT_EQ(pixels, expected) << "width " << width;
    }
    figmora::WeakeFlickerPixels(nullptr, 4, 4);  // refused quietly
}

}  // namespace
