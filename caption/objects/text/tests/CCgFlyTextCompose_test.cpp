// Moving text composition: synthetic segments whose pixels carry their own text column (or row)
// index, so every strip shows which part of the text landed where, field by field.
#include "TextTestSupport.h"

#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextRollObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kWindow = 10;
constexpr int kCross = 2;
constexpr std::uint32_t kBase = 1000;  // a pixel holds kBase + text index + row marker; 0 is empty

// The pixel a segment holds at along-index a (within the segment) and cross-index c. A backward
// segment is drawn from reversed text, so its first text index sits at its far end.
std::uint32_t TextPixel(int textIndex, int cross) { return kBase + std::uint32_t(textIndex) + 100000u * std::uint32_t(cross); }

void FillSegment(CCgFlyTextObject& object, int slot, int start, int length, bool last, bool vertical, bool forward)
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
            s.pPixels[at] = TextPixel(text, c);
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
void LoadText(CCgFlyTextObject& object, Kind kind)
{
    FillSegment(object, 0, 0, 6, false, kind.roll, kind.forward);
    FillSegment(object, 1, 6, 6, false, kind.roll, kind.forward);
    FillSegment(object, 2, 12, 5, true, kind.roll, kind.forward);
}
constexpr int kTextLength = 17;

// Where text index t stands in the window after `steps` steps: the text enters at the far edge
// (right, bottom) going forward and at the near edge (left, top) going backward.
int Expected(Kind kind, int speed, int steps, int along)
{
    const int moved = steps * speed;
    const int t = kind.forward ? along - (kWindow - moved) : moved - 1 - along;
    return t >= 0 && t < kTextLength ? t : -1;
}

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
    if (std::is_same_v<T, CCgTextRollObject>)
        object->m_nWidth = 40;
    else
        object->m_nHeight = 40;
    object->m_nSpeed = speed;
    return object;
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
        // Wait for the compose thread to have this field, as a renderer paced at 50 fields a
        // second always does.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool ready = false;
        while (!ready && std::chrono::steady_clock::now() < until) {
            for (const auto& frame : threaded->m_frames)
                ready = ready || (frame.nState.load() == figmora::FlyFrame::Filled && frame.nField == field);
            if (!ready)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(ready) << "field " << field;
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
