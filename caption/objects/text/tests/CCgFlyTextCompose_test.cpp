// Moving text composition: synthetic segments whose pixels carry their own text column (or row)
// index, so every strip shows which part of the text landed where, field by field.
#include "SchedulingProbe.h"
#include "TextTestSupport.h"

#include "Figmora/CaptionScheduling.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextRollObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace {

constexpr int kWindow = 10;
constexpr int kCross = 2;
constexpr std::uint32_t kBase = 1000;  // a pixel holds kBase + text index + row marker; 0 is empty

// The pixel a segment holds at along-index a (within the segment) and cross-index c. A backward
// segment is drawn from reversed text, so its first text index sits at its far end.
std::uint32_t TextPixel(int textIndex, int cross) { return kBase + std::uint32_t(textIndex) + 100000u * std::uint32_t(cross); }

// A pixel whose four channels all change from one text index to the next, for blending tests.
std::uint32_t MixedPixel(int textIndex, int cross)
{
    return (std::uint32_t(textIndex + 1) * 2654435761u) ^ (std::uint32_t(cross) * 0x9E3779B9u);
}

void FillSegment(CCgFlyTextObject& object, int slot, int start, int length, bool last, bool vertical, bool forward,
                 std::uint32_t (*pixel)(int, int) = TextPixel)
{
    figmora::FlySegment& s = object.m_segs[std::size_t(slot)];
    s.nWidth = vertical ? kCross : length;
    s.nHeight = vertical ? length : kCross;
    s.bLast = last ? 1 : 0;
    s.pPixels.assign(std::size_t(length) * kCross, 0u);
    for (int a = 0; a < length; ++a) {
        const int text = start + (forward ? a : length - 1 - a);
        for (int c = 0; c < kCross; ++c) {
            const std::size_t at = vertical ? std::size_t(a) * kCross + c : std::size_t(c) * length + a;
            s.pPixels[at] = pixel(text, c);
        }
    }
    s.nState = figmora::FlySegment::Rendered;
}

struct Kind {
    bool roll;
    bool forward;
};

std::unique_ptr<CCgFlyTextObject> MakeMoving(Kind kind, int speed)
{
    std::unique_ptr<CCgFlyTextObject> object;
    if (kind.roll)
        object = std::make_unique<CCgTextRollObject>(QString(), kind.forward ? 1 : 0);
    else
        object = std::make_unique<CCgTextCrawlObject>(QString(), kind.forward ? 1 : 0);
    object->m_nFlyRange = kWindow;
    object->m_nWidth = kind.roll ? kCross : kWindow;
    object->m_nHeight = kind.roll ? kWindow : kCross;
    object->m_nSpeed = speed;
    object->m_nStripPos = kWindow;
    object->m_TimeControl.GetItem(0)->playCount = -1;  // endless: the strip stays empty past the end
    object->m_nItemCountLeft = -1;
    return object;
}

// Segments of 6, 6 and 5 along: text indices 0 .. 16, the last ends the text.
void LoadText(CCgFlyTextObject& object, Kind kind, std::uint32_t (*pixel)(int, int) = TextPixel)
{
    FillSegment(object, 0, 0, 6, false, kind.roll, kind.forward, pixel);
    FillSegment(object, 1, 6, 6, false, kind.roll, kind.forward, pixel);
    FillSegment(object, 2, 12, 5, true, kind.roll, kind.forward, pixel);
}
constexpr int kTextLength = 17;

// The text index at `along` once the text has moved `moved` pixels, or -1: the text enters at the
// far edge (right, bottom) going forward and at the near edge (left, top) going backward.
int IndexAt(Kind kind, int moved, int along)
{
    const int t = kind.forward ? along - (kWindow - moved) : moved - 1 - along;
    return t >= 0 && t < kTextLength ? t : -1;
}

// Where text index t stands in the window after `steps` steps.
int Expected(Kind kind, int speed, int steps, int along) { return IndexAt(kind, steps * speed, along); }

std::uint32_t StripAt(const CCgFlyTextObject& object, bool roll, int along, int cross)
{
    const std::size_t at = roll ? std::size_t(along) * kCross + cross : std::size_t(cross) * kWindow + along;
    return object.m_pDibMap[at];
}

std::string Describe(const CCgFlyTextObject& object, bool roll)
{
    std::string out;
    for (int a = 0; a < kWindow; ++a) {
        const std::uint32_t v = StripAt(object, roll, a, 0);
        out += v == 0 ? std::string(".") : std::to_string(int(v - kBase));
        out += ' ';
    }
    return out;
}

struct ComposeCase {
    Kind kind;
    int speed;
    const char* name;
};
class MovingStrips : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(MovingStrips, EachFieldShowsTheTextAtFieldTimesSpeed)
{
    const ComposeCase& c = GetParam();
    auto object = MakeMoving(c.kind, c.speed);
    LoadText(*object, c.kind);
    EXPECT_EQ(object->Doit(), 0) << "nothing composed yet";
    const int fields = (kWindow + kTextLength) / c.speed + 4;
    for (int field = 0; field < fields; ++field) {
        object->ConnectBitmap();
        ASSERT_EQ(object->Doit(), 1) << "field " << field;
        ASSERT_TRUE(object->HasWholeDibMap());
        for (int a = 0; a < kWindow; ++a) {
            const int t = Expected(c.kind, c.speed, field + 1, a);
            for (int x = 0; x < kCross; ++x) {
                const std::uint32_t want = t < 0 ? 0u : TextPixel(t, x);
                ASSERT_EQ(StripAt(*object, c.kind.roll, a, x), want)
                    << c.name << ", field " << field << ", along " << a << ", across " << x << ": "
                    << Describe(*object, c.kind.roll);
            }
        }
    }
    // Past the end the strip stays empty (the next item would start at the edge).
    for (const auto& segment : object->m_segs)
        EXPECT_NE(segment.nState.load(), figmora::FlySegment::InUse);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MovingStrips, ::testing::Values(
    ComposeCase{{false, true}, 1, "left crawl, speed 1"}, ComposeCase{{false, true}, 4, "left crawl, speed 4"},
    ComposeCase{{false, true}, 15, "left crawl, speed 15"}, ComposeCase{{false, false}, 1, "right crawl, speed 1"},
    ComposeCase{{false, false}, 4, "right crawl, speed 4"}, ComposeCase{{false, false}, 15, "right crawl, speed 15"},
    ComposeCase{{true, true}, 1, "up roll, speed 1"}, ComposeCase{{true, true}, 4, "up roll, speed 4"},
    ComposeCase{{true, true}, 15, "up roll, speed 15"}, ComposeCase{{true, false}, 1, "down roll, speed 1"},
    ComposeCase{{true, false}, 4, "down roll, speed 4"}, ComposeCase{{true, false}, 15, "down roll, speed 15"}));

TEST(MovingStrips, FirstStepOfALeftCrawlIsAtWindowLessSpeed)
{
    CCgTextCrawlObject crawl;
    crawl.m_nFlyRange = 400;
    crawl.m_nWidth = 400;
    crawl.m_nHeight = 1;
    crawl.m_nSpeed = 4;
    crawl.m_nStripPos = 400;
    figmora::FlySegment& s = crawl.m_segs[0];
    s.nWidth = 50;
    s.nHeight = 1;
    s.bLast = 1;
    s.pPixels.assign(50, 7u);
    s.nState = figmora::FlySegment::Rendered;
    crawl.ConnectBitmap();
    ASSERT_EQ(crawl.Doit(), 1);
    EXPECT_EQ(crawl.m_nStripPos, 396);
    EXPECT_EQ(crawl.m_pDibMap[395], 0u);
    EXPECT_EQ(crawl.m_pDibMap[396], 7u);
}

TEST(MovingStrips, RingServesByFieldDropsOlderFramesAndHoldsOnAMiss)
{
    const Kind left{false, true};
    auto object = MakeMoving(left, 1);
    LoadText(*object, left);
    for (int i = 0; i < 6; ++i)
        object->ConnectBitmap();  // five frames fill the ring; the sixth call waits for room
    object->SetField(3);
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(StripAt(*object, false, kWindow - 4, 0), TextPixel(0, 0)) << Describe(*object, false);
    int filled = 0;
    for (const auto& frame : object->m_frames)
        filled += frame.nState.load() == figmora::FlyFrame::Filled ? 1 : 0;
    EXPECT_EQ(filled, 1) << "fields 0 to 2 dropped, field 3 taken, field 4 left";

    object->SetField(7);
    const std::vector<std::uint32_t> before(object->m_pDibMap.get(), object->m_pDibMap.get() + kWindow * kCross);
    ASSERT_EQ(object->Doit(), 1) << "after the first frame a miss keeps the text on screen";
    EXPECT_EQ(object->GetMissedFields(), 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), object->m_pDibMap.get())) << "the last strip stays";

    // The late compose step jumps to the asked field: the text is where field 7 puts it.
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(StripAt(*object, false, kWindow - 8, 0), TextPixel(0, 0)) << Describe(*object, false);
}

TEST(MovingStrips, WaitsForTheFirstSegmentWithoutLosingTheStart)
{
    const Kind left{false, true};
    auto object = MakeMoving(left, 2);
    object->ConnectBitmap();
    EXPECT_EQ(object->Doit(), 0) << "no segment yet: nothing shown before the first frame";
    object->ConnectBitmap();
    EXPECT_EQ(object->Doit(), 0);
    LoadText(*object, left);
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(StripAt(*object, false, kWindow - 2, 0), TextPixel(0, 0)) << "the text starts at the edge: "
                                                                         << Describe(*object, false);
}

TEST(MovingStrips, AWindowChangeResizesStripAndFrames)
{
    const Kind left{false, true};
    auto object = MakeMoving(left, 1);
    LoadText(*object, left);
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    object->m_nFlyRange = 30;
    object->m_nWidth = 30;
    object->m_nHeight = 5;  // taller than the segments: the rows below them stay empty
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_TRUE(object->HasWholeDibMap());
    EXPECT_GE(object->GetDibMapSize(), 30 * 5);
    EXPECT_EQ(object->GetStripPixels(), std::size_t(30 * 5));
}

TEST(MovingStrips, TheEndOfTheTextSwitchesToTheNextItemByPlayCount)
{
    texttest::Owner owner;
    const Kind left{false, true};
    auto object = MakeMoving(left, 4);
    owner.Adopt(*object);
    object->m_TimeControl.GetItem(0)->playCount = 1;
    Obj_TimeControlItem second;
    second.playCount = 2;
    second.text = QStringLiteral("second item");
    object->m_TimeControl.AddItem(second);
    object->m_nItemCountLeft = 1;
    object->m_nRepeat = -1;
    LoadText(*object, left);
    int field = 0;
    for (; field < 40 && object->m_nCurItem == 0; ++field) {
        object->ConnectBitmap();
        ASSERT_EQ(object->Doit(), 1) << "field " << field;
    }
    ASSERT_EQ(object->m_nCurItem, 1) << "the last segment left the window";
    EXPECT_EQ(object->m_nHeight, kCross) << "the switch keeps the object's size, which the renderer reads meanwhile";
    EXPECT_EQ(object->m_nFlyRange, kWindow);
    EXPECT_EQ(object->m_strText, QStringLiteral("second item"));
    EXPECT_EQ(object->m_nItemCountLeft, 2);
    EXPECT_EQ(object->m_nStripPos, kWindow) << "the next text starts at the right edge";
    for (int i = 0; i < kWindow * kCross; ++i)
        ASSERT_EQ(object->m_pDibMap[std::size_t(i)], 0u) << "the empty strip between items";
    for (const auto& segment : object->m_segs)
        EXPECT_EQ(segment.nState.load(), figmora::FlySegment::Free) << "segments restart for the new text";
    // The next item's first segment enters at the edge, one step in.
    object->m_nFlyRange = kWindow;
    object->m_nHeight = kCross;
    FillSegment(*object, 0, 0, 6, true, false, true);
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(StripAt(*object, false, kWindow - 4, 0), TextPixel(0, 0)) << Describe(*object, false);
}

TEST(MovingStrips, APicturePerFrameStandsAtTheMeanOfItsTwoFields)
{
    struct Case {
        Kind kind;
        int speed;
        int whole;       // pixels moved for the first picture, rounded down
        bool half;       // a half pixel on top: the edge pixel is half covered
    };
    for (const Case c : {Case{{false, true}, 1, 1, true}, Case{{false, false}, 1, 1, true},
                         Case{{true, true}, 3, 4, true}, Case{{false, true}, 2, 3, false}}) {
        auto object = MakeMoving(c.kind, c.speed);
        object->SetPicturePerFrame(true);
        figmora::FlySegment& s = object->m_segs[0];
        s.nWidth = c.kind.roll ? kCross : 50;
        s.nHeight = c.kind.roll ? 50 : kCross;
        s.bLast = 1;
        s.pPixels.assign(std::size_t(50) * kCross, 0xC8C8C8C8u);
        s.nState = figmora::FlySegment::Rendered;
        object->ConnectBitmap();
        ASSERT_EQ(object->Doit(), 1);
        // The first covered pixel along the motion, counted from the edge the text enters at.
        const auto pixel = [&](int fromEdge) {
            const int a = c.kind.forward ? kWindow - 1 - fromEdge : fromEdge;
            return StripAt(*object, c.kind.roll, a, 1);
        };
        for (int i = 0; i < c.whole; ++i)
            EXPECT_EQ(pixel(i), 0xC8C8C8C8u) << "speed " << c.speed << ", pixel " << i;
        EXPECT_EQ(pixel(c.whole), c.half ? 0x64646464u : 0u) << "speed " << c.speed;
        EXPECT_EQ(pixel(c.whole + 1), 0u) << "speed " << c.speed;
    }
}

// A picture per frame stands half a pixel on: each pixel is its own value and its neighbour's
// (the one the text comes from) blended half and half, channel by channel with rounding, for
// every motion; the pixel at the edge the text enters from stays.
TEST(MovingStrips, TheHalfPixelBlendMatchesChannelByChannelForEveryMotion)
{
    const auto half = [](std::uint32_t a, std::uint32_t b) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= ((((a >> shift) & 0xFFu) * 128u + ((b >> shift) & 0xFFu) * 128u + 128u) >> 8) << shift;
        return out;
    };
    for (const Kind kind : {Kind{false, true}, Kind{false, false}, Kind{true, true}, Kind{true, false}}) {
        auto object = MakeMoving(kind, 3);
        object->SetPicturePerFrame(true);
        LoadText(*object, kind, MixedPixel);
        for (int frame = 0; frame < 4; ++frame) {  // up to 22 pixels: across both hand-overs
            object->ConnectBitmap();
            ASSERT_EQ(object->Doit(), 1);
            const int moved = (4 * frame + 3) * 3 / 2;  // frame k stands at (2k + 1.5) x speed
            const auto whole = [&](int a, int c) {
                const int t = IndexAt(kind, moved, a);
                return t < 0 ? 0u : MixedPixel(t, c);
            };
            for (int a = 0; a < kWindow; ++a) {
                const int from = kind.forward ? std::min(a + 1, kWindow - 1) : std::max(a - 1, 0);
                for (int c = 0; c < kCross; ++c)
                    ASSERT_EQ(StripAt(*object, kind.roll, a, c), half(whole(a, c), whole(from, c)))
                        << (kind.roll ? "roll" : "crawl") << (kind.forward ? " forward" : " backward") << ", frame "
                        << frame << ", along " << a << ", across " << c;
            }
        }
    }
}

// The window reaches into the next segment at field 6, which the segment thread has not rendered
// yet: the step holds rather than show the text with a hole (Doit keeps the last strip), and the
// step that finds the segment catches up with the field Doit asks for next.
TEST(MovingStrips, ALateSegmentHoldsTheStripWithoutAHoleAndCatchesUp)
{
    const Kind left{false, true};
    auto object = MakeMoving(left, 1);
    LoadText(*object, left);
    object->m_segs[1].nState = figmora::FlySegment::Free;  // still being rendered
    for (int field = 0; field < 6; ++field) {
        object->ConnectBitmap();
        ASSERT_EQ(object->Doit(), 1) << "field " << field;
    }
    EXPECT_EQ(object->GetMissedFields(), 0);
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(object->GetMissedFields(), 1);
    EXPECT_EQ(StripAt(*object, false, kWindow - 6, 0), TextPixel(0, 0)) << "field 5 held: " << Describe(*object, false);
    object->m_segs[1].nState = figmora::FlySegment::Rendered;
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(object->GetMissedFields(), 1);
    for (int a = 0; a < kWindow; ++a)  // field 7 stands at 8 pixels, the second segment whole
        ASSERT_EQ(StripAt(*object, false, a, 0), a >= 2 ? TextPixel(a - 2, 0) : 0u) << Describe(*object, false);
}

TEST(MovingStrips, ASpeedChangeGoesOnFromWhereTheTextStands)
{
    const Kind left{false, true};
    auto object = MakeMoving(left, 2);
    LoadText(*object, left);
    for (int field = 0; field < 3; ++field) {
        object->ConnectBitmap();
        ASSERT_EQ(object->Doit(), 1);
    }
    EXPECT_EQ(object->m_nStripPos, kWindow - 6);
    object->m_nSpeed = 5;  // from the editor or a command, while the text runs
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    // 6 + 5 = 11 pixels: text index 1 at the left edge (field x new speed would put 10 there).
    EXPECT_EQ(object->m_pDibMap[0], TextPixel(1, 0)) << Describe(*object, false);
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(object->m_pDibMap[0], TextPixel(6, 0)) << Describe(*object, false);
}

TEST(MovingStrips, AWindowSetBeforeTheTextFirstMovesKeepsEveryPosition)
{
    const Kind left{false, true};
    auto object = MakeMoving(left, 1);
    object->SetPicturePerFrame(true);
    object->m_nHeight = 1;
    object->ConnectBitmap();  // no segment yet: the strip is sized, nothing is composed
    object->m_nHeight = kCross;
    LoadText(*object, left);
    for (int frame = 0; frame < 3; ++frame) {
        object->ConnectBitmap();
        ASSERT_EQ(object->Doit(), 1);
        // Frame k stands at 2k + 1.5 pixels: 1, 3, 5 whole pixels (the half is blended).
        const int whole = (4 * frame + 3) / 2;
        EXPECT_NE(object->m_pDibMap[std::size_t(kWindow - whole - 1)], 0u) << "frame " << frame << ": half covered";
        EXPECT_EQ(object->m_pDibMap[std::size_t(kWindow - whole - 2)], 0u) << "frame " << frame;
    }
}

// The compositor reads GetBitmapRect's size out of the pixel array. After the window changes, a
// frame composed for the old window must not be shown, nor the last strip held: the object sits
// the field out until a strip of the new window arrives.
TEST(MovingStrips, AStripOfAnOldWindowIsNeverShown)
{
    const Kind left{false, true};
    auto object = MakeMoving(left, 1);
    LoadText(*object, left);
    object->ConnectBitmap();
    object->ConnectBitmap();  // fields 0 and 1 for the window of 10
    ASSERT_EQ(object->Doit(), 1);
    object->SetMaxPageSize(1920, 1080);
    object->SetFlyRange(6);
    EXPECT_EQ(object->Doit(), 0) << "field 1 was composed 10 wide";
    EXPECT_EQ(object->GetMissedFields(), 1);
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    const CCgObject::CRect rect = object->GetBitmapRect();
    EXPECT_EQ(rect.Width(), 6);
    ASSERT_GE(std::size_t(object->GetDibMapSize()), std::size_t(rect.Width()) * std::size_t(rect.Height()));
    // The text stays where it stood on screen: at 7, right of the narrower window, it enters
    // that window two fields later.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(object->m_pDibMap[std::size_t(i)], 0u) << i;
    object->ConnectBitmap();
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(object->m_pDibMap[5], TextPixel(0, 0)) << "field 4 stands at 10 - 5";
    EXPECT_EQ(object->m_pDibMap[4], 0u);
}

TEST(MovingStrips, ARightCrawlKeepsItsPlaceOnScreenWhenTheWindowNarrows)
{
    const Kind right{false, false};
    auto object = MakeMoving(right, 1);
    LoadText(*object, right);
    for (int field = 0; field < 3; ++field) {
        object->ConnectBitmap();
        ASSERT_EQ(object->Doit(), 1);
    }
    ASSERT_EQ(object->m_pDibMap[0], TextPixel(2, 0)) << Describe(*object, false);
    object->SetMaxPageSize(1920, 1080);
    object->SetFlyRange(6);
    object->ConnectBitmap();
    ASSERT_EQ(object->Doit(), 1);
    EXPECT_EQ(object->m_pDibMap[0], TextPixel(3, 0)) << "one step on from the same left edge";
    EXPECT_EQ(object->m_pDibMap[3], TextPixel(0, 0));
    EXPECT_EQ(object->m_pDibMap[4], 0u);
}

// ---------------------------------------------------------------- with rendering and threads

using texttest::Font;

template <typename T>
std::unique_ptr<T> Started(texttest::Owner& owner, const QString& text, int forward, int range, int speed)
{
    auto object = std::make_unique<T>(QString(), forward);
    owner.Adopt(*object);
    object->m_TimeControl.SetSingleItem(text, 0);
    object->m_TimeControl.GetItem(0)->playCount = -1;
    object->m_nDragSize = 100000;
    object->SetMaxPageSize(1920, 1080);
    LOGFONTW font = Font(-30);
    object->SetFont(font);
    object->SetFlyRange(range);
    if (std::is_base_of_v<CCgTextRollObject, T>)
        object->m_nWidth = 40;
    else
        object->m_nHeight = 40;
    object->m_nSpeed = speed;
    return object;
}

// Waits until the compose thread has the frame of this field, as a renderer paced at 50 fields a
// second always finds it.
bool WaitForField(const CCgFlyTextObject& object, int field, std::chrono::seconds limit = std::chrono::seconds(5))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& frame : object.m_frames)
            if (frame.nState.load() == figmora::FlyFrame::Filled && frame.nField == field)
                return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST(MovingThreads, AnOwnersReInitWhileTheThreadsRunStartsTheTextAgain)
{
    texttest::Owner owner;
    auto crawl = Started<CCgTextCrawlObject>(owner, QStringLiteral("restarted ticker"), 1, 300, 4);
    ASSERT_EQ(crawl->PreviewDo(1), 1);
    int field = 0;
    for (; field < 10; ++field) {
        crawl->SetField(field);
        ASSERT_TRUE(WaitForField(*crawl, field)) << "field " << field;
        ASSERT_EQ(crawl->Doit(), 1);
    }
    // Every slot is freed; the segment thread, asleep on full slots, must be woken to refill them.
    crawl->ReInit();
    for (; field < 20; ++field) {
        crawl->SetField(field);
        ASSERT_TRUE(WaitForField(*crawl, field)) << "field " << field << ": the text never came back";
        ASSERT_EQ(crawl->Doit(), 1);
    }
    crawl->Uninit();
}

TEST(MovingThreads, AThreadedRunGivesTheStripsOfTheSynchronousOne)
{
    texttest::Owner owner;
    const QString text = QStringLiteral("Airvane news ticker 国国国 runs on and on, ") + QString::fromUcs4(U"\U00020000");
    auto reference = Started<CCgTextCrawlObject>(owner, text, 1, 300, 7);
    ASSERT_EQ(reference->StartFly(1), 1);
    auto threaded = Started<CCgTextCrawlObject>(owner, text, 1, 300, 7);
    ASSERT_EQ(threaded->PreviewDo(1), 1);
    const std::size_t n = reference->GetStripPixels();
    ASSERT_GT(n, 0u);
    int compared = 0;
    for (int field = 0; field < 1000; ++field) {
        for (int i = 0; i < 3; ++i) {
            reference->GenerateWord();
        }
        reference->SetField(field);
        reference->ConnectBitmap();
        ASSERT_EQ(reference->Doit(), 1) << "field " << field;
        threaded->SetField(field);
        ASSERT_TRUE(WaitForField(*threaded, field)) << "field " << field;
        ASSERT_EQ(threaded->Doit(), 1) << "field " << field;
        ASSERT_TRUE(std::equal(reference->m_pDibMap.get(), reference->m_pDibMap.get() + n, threaded->m_pDibMap.get()))
            << "field " << field;
        ++compared;
    }
    EXPECT_EQ(compared, 1000);
    EXPECT_EQ(threaded->GetMissedFields(), 0);
    threaded->Uninit();
    reference->Uninit();
}

// Counts the items the object takes (on the compose thread when it switches by itself).
template <typename Base>
struct Counting : Base {
    using Base::Base;
    ~Counting() override { this->StopThreads(); }  // the threads call the override below
    void OnNewItemContent(const QString& text) override
    {
        taken.fetch_add(1);
        Base::OnNewItemContent(text);
    }
    std::atomic<int> taken{0};
};

// The owner changes window, font, text, speed and picture mode while both workers run and the
// compose thread switches items on its own. Every field Doit shows must hold a whole strip of the
// size the compositor reads (GetBitmapRect); the compositor's read is repeated here so that the
// address sanitizer sees any pixel read past the array.
TEST(MovingThreads, OwnerChangesWhileTheWorkersRunKeepEveryShownStripWhole)
{
    texttest::Owner owner;
    for (bool roll : {false, true}) {
        SCOPED_TRACE(roll ? "roll" : "crawl");
        std::unique_ptr<CCgFlyTextObject> object;
        std::atomic<int>* taken = nullptr;
        if (roll) {
            auto counting = Started<Counting<CCgTextRollObject>>(owner, QStringLiteral("one"), 1, 200, 9);
            taken = &counting->taken;
            object = std::move(counting);
        } else {
            auto counting = Started<Counting<CCgTextCrawlObject>>(owner, QStringLiteral("one"), 1, 200, 9);
            taken = &counting->taken;
            object = std::move(counting);
        }
        object->m_TimeControl.GetItem(0)->playCount = 1;
        for (const char* text : {"two two", "three three 国国"}) {
            Obj_TimeControlItem item;
            item.playCount = 1;
            item.text = QString::fromUtf8(text);
            object->m_TimeControl.AddItem(item);
        }
        object->m_nRepeat = -1;
        ASSERT_EQ(object->PreviewDo(1), 1);
        int shown = 0;
        std::uint64_t sink = 0;
        for (int field = 0; field < 800; ++field) {
            object->SetField(field);
            if (object->Doit() == 1 && object->HasWholeDibMap()) {
                const CCgObject::CRect rect = object->GetBitmapRect();
                const std::size_t n = std::size_t(rect.Width()) * std::size_t(rect.Height());
                ASSERT_GE(std::size_t(object->GetDibMapSize()), n) << "field " << field;
                const std::uint32_t* pixels = object->GetDibMapData();
                for (std::size_t i = 0; i < n; ++i)
                    sink += pixels[i];
                ++shown;
            }
            switch (field % 40) {
            case 5:
                object->SetFlyRange(field % 80 == 5 ? 120 : 200);
                break;
            case 15: {
                LOGFONTW font = Font(field % 80 == 15 ? -24 : -30);
                object->SetFont(font);
                break;
            }
            case 25:
                if (field % 200 != 25)
                    break;  // a restart from the owner: rarely, or no text would ever end
                if (auto* crawl = dynamic_cast<CCgTextCrawlObject*>(object.get()))
                    crawl->ReInit();
                else
                    dynamic_cast<CCgTextRollObject&>(*object).ReInit();
                break;
            case 35:
                object->m_nSpeed = 8 + field % 8;
                object->SetPicturePerFrame(field % 80 == 35);
                break;
            default:
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_GT(shown, 100) << sink;
        EXPECT_GT(taken->load(), 5) << "the compose thread switched items while the owner changed things";
        object.reset();  // threads still running: the destructor stops them
    }
}

std::vector<pid_t> ThreadsOfThisProcess()
{
    std::vector<pid_t> tids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    std::sort(tids.begin(), tids.end());
    return tids;
}

// The generation thread takes a strip every field: workers of normal priority, held back by the
// machine's other work, would leave the text standing for those fields.
TEST(MovingThreads, BothWorkersRunRealTimeBelowTheGenerationThreadWhereTheProcessMay)
{
    if (!figmora_test::MayUseRealTime())
        GTEST_SKIP() << "this process may not use real-time scheduling";
    texttest::Owner owner;
    const std::vector<pid_t> before = ThreadsOfThisProcess();
    auto crawl = Started<CCgTextCrawlObject>(owner, QStringLiteral("ticker on a busy machine"), 1, 300, 4);
    ASSERT_EQ(crawl->PreviewDo(1), 1);
    crawl->SetField(0);
    // The first strip needs a segment rendered and composed: both workers have started by then.
    ASSERT_TRUE(WaitForField(*crawl, 0));
    std::vector<int> priorities;
    for (const pid_t tid : ThreadsOfThisProcess()) {
        if (std::binary_search(before.begin(), before.end(), tid))
            continue;
        sched_param param{};
        if (sched_getscheduler(tid) == SCHED_FIFO && sched_getparam(tid, &param) == 0)
            priorities.push_back(param.sched_priority);
    }
    std::sort(priorities.begin(), priorities.end());
    EXPECT_EQ(priorities, (std::vector<int>{figmora::kMovingTextSegmentPriority, figmora::kMovingTextComposePriority}));
    EXPECT_LT(figmora::kMovingTextComposePriority, figmora::kPageGenerationPriority);
    crawl->Uninit();
}

TEST(MovingThreads, DestructionWithoutUninitStopsTheThreads)
{
    texttest::Owner owner;
    for (bool roll : {false, true}) {
        std::unique_ptr<CCgFlyTextObject> object;
        if (roll)
            object = Started<CCgTextRollObject>(owner, QStringLiteral("rolling text"), 0, 200, 3);
        else
            object = Started<CCgTextCrawlObject>(owner, QStringLiteral("crawling text"), 0, 200, 3);
        ASSERT_EQ(object->PreviewDo(1), 1);
        for (int i = 0; i < 20; ++i) {
            object->Doit();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        object->SetFlyRange(120);  // a window change while both threads run
        for (int i = 0; i < 20; ++i) {
            object->Doit();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        object.reset();  // no Uninit: the destructor stops and joins both threads
    }
}

}  // namespace
