// Moving text on the fake layer: how a long text is cut into segments, how right crawls and down
// rolls are reversed, the window geometry, and segment rendering driven synchronously.
#include "TextTestSupport.h"

#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextRollObject.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

using texttest::Font;

// Zero or a negative n gives an empty string.
QString Repeat(const QString& s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const QString kBeh = QString(QChar(0x0628));  // an Arabic letter: small-language text

// A crawl or roll made ready to cut segments: adopted, given its text and range, fitted to a font
// of height 30, then reset. With forward 1 the text is read from its start; with 0 the object
// works on the reversed text. The range is the window length along the motion.
template <typename T>
struct Moving {
    explicit Moving(const QString& text, int forward = 1, int range = 400)
        : object(QString(), forward)
    {
        owner.Adopt(object);
        object.m_strText = text;
        // Far larger than the test texts need, so fitting to the drag size drops no characters and
        // the segment rules alone decide the cuts.
        object.m_nDragSize = 100000;
        object.SetFlyRange(range);
        LOGFONTW font = Font(-30);
        object.SetFont(font);
        // The text was written straight to its field, so the reading state is reset only after
        // text, range and font are all in place.
        object.ReInit();
    }
    // Declared before the object, so it is built first and destroyed last.
    texttest::Owner owner;
    T object;
};

// Lengths count QString units, so a character outside the basic plane counts as two: 19 + 2 gives
// the 21 of the last case.
struct SegmentCase {
    QString text;
    int range;
    std::vector<int> lengths;  // segment lengths until the last one
    const char* why;
};
class CrawlSegments : public ::testing::TestWithParam<SegmentCase> {};

// Walks the whole text by repeated calls. A call returns the piece that starts where the previous
// one ended, and position follows along to slice the expected piece. The lengths of a case must
// add up to the full text, because the closing check expects the read position back at 0.
TEST_P(CrawlSegments, CutsTheTextAgainstTheWindow)
{
    const SegmentCase& c = GetParam();
    Moving<CCgTextCrawlObject> m(c.text, 1, c.range);
    int position = 0;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
        QString out;
        // -1 is neither flag value, so a call that leaves last unwritten fails the check below.
        int last = -1;
        ASSERT_EQ(m.object.GetCurContent(out, last), 1);
        EXPECT_EQ(out, c.text.mid(position, c.lengths[i])) << c.why << ", segment " << i;
        EXPECT_EQ(last, i + 1 == c.lengths.size() ? 1 : 0) << c.why << ", segment " << i;
        position += c.lengths[i];
    }
    EXPECT_EQ(m.object.m_nTextPos, 0) << "the end of the text goes back to its start";
}

// A segment starts at 20 units and grows by 10 while it is narrower than the window. With 国 at 30
// wide, 20 make 600: enough for 400, leaving 5, but short of 700, and a step of 10 passes the 25
// there are, so all go at once. In the last case a cut at 20 would fall between the halves of the
// pair at 19 and 20, so the segment takes 21 and leaves b.
INSTANTIATE_TEST_SUITE_P(Texts, CrawlSegments, ::testing::Values(
    SegmentCase{Repeat(QStringLiteral("国"), 25), 400, {20, 5}, "20 characters wider than the window, then the rest"},
    SegmentCase{Repeat(QStringLiteral("国"), 25), 700, {25}, "narrower: grows by 10 up to the whole text"},
    SegmentCase{Repeat(QStringLiteral("a"), 45), 400, {30, 15}, "15 wide each: 20 is 300, 30 is 450"},
    SegmentCase{Repeat(QStringLiteral("a"), 19) + QString::fromUcs4(U"\U00020000") + QStringLiteral("b"), 10, {21, 1},
                "a surrogate pair is never cut"}));

// The window is only 10 wide, so the ordinary rule would stop near 20 characters. With m_bUseGdi
// set the limit is 1600 for this font of height 30, and all 50 come out as one last segment.
TEST(CrawlSegments, GdiDrawnSmallLanguageTextUsesItsOwnLength)
{
    Moving<CCgTextCrawlObject> m(Repeat(kBeh, 50), 1, 10);
    m.object.m_bUseGdi = 1;
    ASSERT_EQ(m.object.m_bSmallLan, 1);
    QString out;
    int last = 0;
    m.object.GetCurContent(out, last);
    EXPECT_EQ(out.size(), 50) << "1600 characters at a time";
    EXPECT_EQ(last, 1);

    // The limit depends on the font height and drops between 50 and 51, so both sides of the edge
    // are checked. SetFont with lfHeight -51 arrives at the same 600 as the direct call with 51:
    // the sign does not count.
    CCgTextCrawlObject crawl;
    crawl.calculateConnectBufLen(50);
    EXPECT_EQ(crawl.m_nGdiSegLen, 1600);
    crawl.calculateConnectBufLen(51);
    EXPECT_EQ(crawl.m_nGdiSegLen, 600);
    texttest::Owner owner;
    owner.Adopt(crawl);
    LOGFONTW big = Font(-51);
    crawl.SetFont(big);
    EXPECT_EQ(crawl.m_nGdiSegLen, 600);
}

// A cut may not split a word of this script. The text has 35 characters: five words of 5 with a
// blank each, then a sixth word. A forward segment moves its end on to the next blank, a reversed
// one moves its start back to the previous blank, and the piece is then turned word by word.
TEST(CrawlSegments, SmallLanguageWordsAreNotCutAndRunInReadingOrder)
{
    const QString word = Repeat(kBeh, 5);
    const QString text = Repeat(word + QLatin1Char(' '), 5) + word;  // words at 0, 6, 12, 18, 24, 30
    Moving<CCgTextCrawlObject> m(text, 1, 10);
    ASSERT_EQ(m.object.m_bSmallLan, 1);
    QString out;
    int last = 0;
    m.object.GetCurContent(out, last);
    // 20 characters end inside the fourth word: the segment runs on to its blank (23).
    QString expected = text.left(23);
    CCgTextObject::MakeStringReverseBySpace(expected, 1);
    EXPECT_EQ(out, expected);
    // The blank at 23 was not part of the segment, so the next one opens with it.
    EXPECT_EQ(m.object.m_nTextPos, 23);

    Moving<CCgTextCrawlObject> right(text, 0, 10);
    QString reversed = text;
    CCgTextObject::MakeStringReverseBySpace(reversed, 1);
    EXPECT_EQ(right.object.m_strReversed, reversed) << "words reversed, letters of each word kept";
    right.object.GetCurContent(out, last);
    // The last 20 of the reversed text start inside a word: the segment reaches back to the blank
    // before it and includes it.
    const int from = static_cast<int>(reversed.lastIndexOf(QLatin1Char(' '), reversed.size() - 20 - 1));
    // The last 20 characters begin at size - 20, so the search above starts one place before them
    // and walks left. Taking everything from there keeps the blank it found.
    QString back = reversed.mid(from);
    CCgTextObject::MakeStringReverseBySpace(back, 1);
    EXPECT_EQ(out, back);
    // Reversed reading moves towards the front, so the next segment ends where this one began.
    EXPECT_EQ(right.object.m_nTextPos, from);
}

// The order is cast to the read order of the object: 0 turns small-language text by words, 1 by
// single characters. The ordinary text in these cases is turned by characters.
struct ReverseCase {
    QString text;
    int order;
    QString reversed;
    const char* why;
};
class CrawlReversal : public ::testing::TestWithParam<ReverseCase> {};

// Repeats the setup of Moving by hand, because Moving has no way to pass a read order to the
// constructor.
TEST_P(CrawlReversal, RightCrawlText)
{
    const ReverseCase& c = GetParam();
    texttest::Owner owner;
    CCgTextCrawlObject crawl(QString(), 0, static_cast<figmora::Small_Lan_ReadOrder>(c.order));
    owner.Adopt(crawl);
    crawl.m_nDragSize = 100000;
    crawl.m_strText = c.text;
    LOGFONTW font = Font(-30);
    crawl.SetFont(font);
    crawl.ReInit();
    EXPECT_EQ(crawl.m_strReversed, c.reversed) << c.why;
    // A right crawl reads the reversed text from its end, so the position starts at the size and
    // not at 0.
    EXPECT_EQ(crawl.m_nTextPos, c.reversed.size());
}

// The second case keeps its length of 5: two words and two blanks change places while the letters
// stay in order. In the emoji case the characters trade places but the pair keeps its high half
// before its low half; swapping the halves would leave invalid UTF-16.
INSTANTIATE_TEST_SUITE_P(Texts, CrawlReversal, ::testing::Values(
    ReverseCase{QStringLiteral("abc def"), 0, QStringLiteral("fed cba"), "ordinary text reads backwards on screen"},
    ReverseCase{kBeh + QChar(0x062A) + QLatin1Char(' ') + QChar(0x062C) + QLatin1Char(' '), 0,
                QString(QChar(0x062C)) + QLatin1Char(' ') + kBeh + QChar(0x062A) + QLatin1Char(' '),
                "small-language words reversed, their letters kept"},
    // Without a closing blank the reversal is cut to the old length from the end, which drops a
    // character of the first word, as word reversal always has.
    ReverseCase{kBeh + QChar(0x062A) + QLatin1Char(' ') + QChar(0x062C), 0,
                QStringLiteral(" ") + kBeh + QChar(0x062A) + QLatin1Char(' '), "cut to its length from the end"},
    ReverseCase{kBeh + QChar(0x062A) + QLatin1Char(' ') + QChar(0x062C), 1,
                QString(QChar(0x062C)) + QLatin1Char(' ') + QChar(0x062A) + kBeh, "read order 1: characters"},
    ReverseCase{QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b"), 0,
                QStringLiteral("b") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("a"), "a surrogate pair stays whole"}));

TEST(CrawlReversal, RightCrawlShowsItsFittedTextReversed)
{
    Moving<CCgTextCrawlObject> m(QStringLiteral("abc"), 0);
    EXPECT_EQ(m.object.m_strShowText, QStringLiteral("cba"));
}

// A roll measures along the vertical: 20 cells of 30 give a segment height of 600, past the window
// of 400, so the first cut is at 20 and the other 5 end the text. A down roll reverses by
// characters and keeps the pair together.
TEST(RollSegments, MeasureHeightsAndReverseCharacters)
{
    Moving<CCgTextRollObject> up(Repeat(QStringLiteral("国"), 25), 1, 400);
    QString out;
    int last = 0;
    up.object.GetCurContent(out, last);
    EXPECT_EQ(out.size(), 20) << "20 cells of 30 are taller than 400";
    EXPECT_EQ(up.object.m_nSegHeight, 600);
    up.object.GetCurContent(out, last);
    EXPECT_EQ(out.size(), 5);
    EXPECT_EQ(last, 1);

    Moving<CCgTextRollObject> down(QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600"), 0, 400);
    EXPECT_EQ(down.object.m_strReversed, QString::fromUcs4(U"\U0001F600") + QStringLiteral("ba"));
}

// The fly range is the part of the object that lies on the 1920 x 1080 page, taken along the
// motion. From 100 with width 500 all 500 are visible; from -50 with 300, 250 remain; from 1900
// with 100, 20 remain; a start at 2000 gives 0 rather than a negative length.
TEST(FlyGeometry, JustifyRangeAndBitmapRect)
{
    Moving<CCgTextCrawlObject> m(QStringLiteral("x"));
    int w = 100;
    m.object.ToJustify(w);
    EXPECT_EQ(w, 88) << "-30 trims 12";
    // 12 is no more than the trim itself, so it is left alone rather than reduced to 0.
    w = 12;
    m.object.ToJustify(w);
    EXPECT_EQ(w, 12);

    auto& crawl = m.object;
    crawl.m_nStartX = 100;
    crawl.m_nWidth = 500;
    EXPECT_EQ(crawl.GetFlyRange({}), 500);
    crawl.m_nStartX = -50;
    crawl.m_nWidth = 300;
    EXPECT_EQ(crawl.GetFlyRange({}), 250);
    crawl.m_nStartX = 1900;
    crawl.m_nWidth = 100;
    EXPECT_EQ(crawl.GetFlyRange({}), 20);
    crawl.m_nStartX = 2000;
    EXPECT_EQ(crawl.GetFlyRange({}), 0);
    crawl.m_nLeftPadding = -10;
    ASSERT_EQ(crawl.CreateBkObj({100, 60}, 1920, 1080, 180, 20, 1), 1);  // box 200 x 0... at (110, 60)
    // Once there is a box, it is measured in place of the text: it starts at 110 and the rectangle
    // ends at 150, which leaves 40, and the padding takes 10 of that.
    EXPECT_EQ(crawl.GetFlyRange({0, 0, 150, 100}), 40 - 10) << "the box inside the rectangle, less the padding";
    // The range is held between 0 and the page size along the motion. Shrinking the page to 720
    // also cuts a range that was set earlier, and the roll below turns -3 into 0.
    crawl.SetFlyRange(5000);
    EXPECT_EQ(crawl.m_nFlyRange, 1920);
    crawl.SetMaxPageSize(720, 576);
    EXPECT_EQ(crawl.m_nFlyRange, 720);
    crawl.m_nStartX = 10;
    crawl.m_nStartY = 20;
    EXPECT_EQ(crawl.GetBitmapRect().Width(), 720);

    Moving<CCgTextRollObject> roll(QStringLiteral("x"));
    roll.object.m_nStartY = 1000;
    roll.object.m_nHeight = 200;
    // 1000 + 200 passes the page height of 1080 by 120, which leaves 80.
    EXPECT_EQ(roll.object.GetFlyRange({}), 80);
    roll.object.SetFlyRange(-3);
    EXPECT_EQ(roll.object.m_nFlyRange, 0);
    roll.object.SetFlyRange(300);
    EXPECT_EQ(roll.object.GetBitmapRect().Height(), 300);
}

TEST(FlyGeometry, HandleFiveAndTrackerColours)
{
    Moving<CCgTextCrawlObject> m(QStringLiteral("abc"));
    ASSERT_EQ(m.object.CreateBkObj({100, 100}, 1920, 1080, 100, 40, 1), 1);
    EXPECT_EQ(m.object.MoveHandleTo(5, {250, 160}), 1);
    EXPECT_EQ(m.object.m_nDragSize, 150) << "a crawl's drag size is the whole box";

    Moving<CCgTextRollObject> roll(QStringLiteral("abc"));
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::black);
    roll.object.m_nStartX = 20;
    roll.object.m_nStartY = 20;
    {
        // The block ends the painter before the pixel is read.
        QPainter painter(&image);
        roll.object.DrawTracker(painter, 1, 0);
    }
    // A COLORREF holds blue in its high byte and red in its low one, a QImage pixel the reverse,
    // so the two bytes trade places. The mask drops the alpha byte.
    EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFFu, 0x6DB76Bu) << "COLORREF 0x6BB76D";
}

// Both kinds of moving text: handle 5 of the box sets the drag size along the motion (box width
// for a crawl, box height for a roll); the tracker is 0x6BB76D without a box and the box's tracker
// 0xCD5A6A with one (COLORREFs; the image holds them as RGB).
TEST(FlyGeometry, HandleFiveAndTrackerColoursOfBothKinds)
{
    struct Case {
        bool roll;
        int dragSize;  // after dragging handle 5 of the 100 x 40 box at (100, 100) to (250, 160)
    };
    for (const Case c : {Case{false, 150}, Case{true, 60}}) {
        texttest::Owner owner;
        // Held through the common base, so the same checks run on both kinds.
        std::unique_ptr<CCgFlyTextObject> object;
        if (c.roll)
            object = std::make_unique<CCgTextRollObject>();
        else
            object = std::make_unique<CCgTextCrawlObject>();
        owner.Adopt(*object);
        object->m_strText = QStringLiteral("abc");
        LOGFONTW font = Font(-30);
        object->SetFont(font);
        object->m_nStartX = 20;
        object->m_nStartY = 20;
        QImage plain(300, 300, QImage::Format_RGB32);
        plain.fill(Qt::black);
        {
            QPainter painter(&plain);
            object->DrawTracker(painter, 1, 0);
        }
        EXPECT_EQ(plain.pixel(20, 20) & 0xFFFFFFu, 0x6DB76Bu) << (c.roll ? "roll" : "crawl");

        ASSERT_EQ(object->CreateBkObj({100, 100}, 1920, 1080, 100, 40, 1), 1);
        QImage boxed(300, 300, QImage::Format_RGB32);
        boxed.fill(Qt::black);
        {
            QPainter painter(&boxed);
            object->DrawTracker(painter, 1, 0);
        }
        EXPECT_EQ(boxed.pixel(100, 100) & 0xFFFFFFu, 0x6A5ACDu) << (c.roll ? "roll" : "crawl");
        EXPECT_EQ(object->MoveHandleTo(5, {250, 160}), 1);
        // Measured from the box corner at (100, 100): 250 - 100 = 150 for the crawl, 160 - 100 =
        // 60 for the roll.
        EXPECT_EQ(object->m_nDragSize, c.dragSize) << (c.roll ? "roll" : "crawl");
    }
}

// A call renders one segment into the next of three slots. 25 characters at 30 wide in a window of
// 400 give 20 (600 wide) and then 5 (150 wide, marked last); the third call starts the text over.
// With all three slots taken, the fourth call has nowhere to draw.
TEST(FlyRendering, GenerateWordFillsFreeSlotsInTurn)
{
    Moving<CCgTextCrawlObject> m(Repeat(QStringLiteral("国"), 25), 1, 400);
    m.object.m_crTextColor = 0x0000FF;
    const int width = m.object.m_nWidth, height = m.object.m_nHeight;
    m.object.GenerateWord();
    EXPECT_EQ(m.object.m_nWidth, width) << "a segment is drawn at its own size; the renderer reads the object's";
    EXPECT_EQ(m.object.m_nHeight, height);
    const auto& first = m.object.m_segs[0];
    EXPECT_EQ(first.nState, figmora::FlySegment::Rendered);
    EXPECT_EQ(first.nWidth, 600);
    EXPECT_EQ(first.nHeight, m.object.m_nHeight);
    EXPECT_EQ(first.bLast, 0);
    ASSERT_EQ(first.pPixels.size(), std::size_t(first.nWidth) * std::size_t(first.nHeight));
    // Row 15, column 15 is the middle of the first 30 x 30 cell. The top byte is alpha, and 255
    // means fully covered.
    EXPECT_EQ(first.pPixels[std::size_t(first.nWidth) * 15 + 15] >> 24, 255u) << "ink of the first cell";
    EXPECT_EQ(m.owner.layer->draws.load(), 20);

    m.object.GenerateWord();
    EXPECT_EQ(m.object.m_segs[1].bLast, 1);
    EXPECT_EQ(m.object.m_segs[1].nWidth, 150);
    m.object.GenerateWord();
    EXPECT_EQ(m.object.m_segs[2].nState, figmora::FlySegment::Rendered) << "the text starts again";
    const int draws = m.owner.layer->draws.load();
    m.object.GenerateWord();
    EXPECT_EQ(m.owner.layer->draws.load(), draws) << "no free slot: nothing rendered";
    // The slot index went through 1 and 2 back to 0, and the call that found no free slot did not
    // move it.
    EXPECT_EQ(m.object.m_nGenSeg, 0);

    m.object.m_nCurItem = 1;  // another content item: every slot starts afresh
    m.object.GenerateWord();
    // Slot 1 was rendered before and is now free: a new item discards what was made from the old
    // one, and rendering begins again at slot 0.
    EXPECT_EQ(m.object.m_segs[1].nState, figmora::FlySegment::Free);
    EXPECT_EQ(m.object.m_segs[0].nState, figmora::FlySegment::Rendered);
}

TEST(FlyKinds, DeclaredBasesAndSampleText)
{
    CCgFlyTextObject fly(QStringLiteral("abc"));
    EXPECT_EQ(fly.m_strText, QStringLiteral("abc1,abc2,abc3,abc4,abc5,"));
    const auto crawl = CgRuntimeClass::CreateObjectByName("CCgTextCrawlObject");
    ASSERT_NE(crawl, nullptr);
    EXPECT_TRUE(crawl->IsKindOf(CCgFlyTextObject::GetThisClass()));
    EXPECT_TRUE(crawl->IsKindOf(CCgTextObject::GetThisClass()));
    EXPECT_FALSE(crawl->IsKindOf(CCgStaticTextObject::GetThisClass()));
    const auto roll = CgRuntimeClass::CreateObjectByName("CCgTextRollObject");
    ASSERT_NE(roll, nullptr);
    EXPECT_FALSE(roll->IsKindOf(CCgTextCrawlObject::GetThisClass()));
    // The reference cast throws if the name produced another type, so a wrong class cannot pass
    // here.
    EXPECT_EQ(dynamic_cast<CCgTextRollObject&>(*roll).m_bVertical, 1);
}

}  // namespace
