// Editing geometry of text objects: resizing scales the font, the background box leads handle
// drags, and trackers are coloured by kind.
#include "TextTestSupport.h"

#include <Figmora/CCgObjBkFillRectObject.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using figmora::TextKind;
using texttest::Font;

// A text object of a chosen kind: the kinds of texts built on this one.
class KindText : public CCgTextObject {
public:
    explicit KindText(TextKind kind) : m_kind(kind) {}

protected:
    TextKind GetTextKind() const override { return m_kind; }

private:
    TextKind m_kind;
};

// The owner is declared before the text, so it is destroyed after it. The constructor sets
// direction and string before SetFont, since SetFont fits the text as it stands at that moment.
struct Fixture {
    explicit Fixture(TextKind kind = TextKind::Plain, int vertical = 0) : text(kind)
    {
        owner.Adopt(text);
        text.m_bVertical = vertical;
        text.m_strText = QStringLiteral("xy");
        LOGFONTW font = Font(-12);
        text.SetFont(font);
    }
    texttest::Owner owner;
    KindText text;
};

TEST(TextSetRectangle, AMoveAloneReturnsZero)
{
    // The rectangle has exactly the current width and height, so handle 5 has nothing to scale:
    // only the position changes and the result is 0.
    Fixture f;
    const int w = f.text.m_nWidth, h = f.text.m_nHeight;
    EXPECT_EQ(f.text.SetRectangle({40, 30, 40 + w, 30 + h}, 5), 0);
    EXPECT_EQ(f.text.GetPosition(), (figmora::CPoint{40, 30}));
    EXPECT_EQ(f.text.m_logFont.lfHeight, -12);
}

TEST(TextSetRectangle, ShrinkingStopsAtTenPixelCharacters)
{
    // Scaling alone would give 12 x 4 / 12 = 4. Font heights are kept negative, so the floor of
    // ten pixels reads as -10.
    Fixture f;
    ASSERT_EQ(f.text.m_nHeight, 12);
    EXPECT_EQ(f.text.SetRectangle({0, 0, f.text.m_nWidth, 4}, 6), 1);
    EXPECT_EQ(f.text.m_logFont.lfHeight, -10) << "12 shrunk to a third would be 4";
    EXPECT_EQ(f.text.m_nDragSize, f.text.m_nWidth == 0 ? 0 : f.text.m_nDragSize);
}

// Handles run clockwise from the top-left corner: 1, 2, 3 along the top, 4 at the right, 5, 6, 7
// back along the bottom, 8 at the left. With keepsLeft false the text is placed against the right
// edge, with keepsTop false against the bottom.
struct HandleCase {
    int handle;
    bool keepsLeft, keepsTop;
};
class TextSetRectangleHandles : public ::testing::TestWithParam<HandleCase> {};

TEST_P(TextSetRectangleHandles, TheOppositeEdgeStays)
{
    const HandleCase& c = GetParam();
    Fixture f;
    f.text.m_nStartX = 100;
    f.text.m_nStartY = 100;
    // Twice as high: the font doubles (and the text fits again into the new drag size).
    const figmora::CRect r{100, 100, 100 + 200, 100 + 2 * f.text.m_nHeight};
    // The rectangle's width of 200 becomes the drag size, while m_nWidth is the fitted width. A
    // left handle therefore puts the start at 300 minus that width.
    ASSERT_EQ(f.text.SetRectangle(r, c.handle), 1);
    EXPECT_EQ(f.text.m_logFont.lfHeight, -24);
    EXPECT_EQ(f.text.m_nDragSize, 200);
    EXPECT_EQ(f.text.m_nStartX, c.keepsLeft ? 100 : r.right - f.text.m_nWidth);
    EXPECT_EQ(f.text.m_nStartY, c.keepsTop ? 100 : r.bottom - f.text.m_nHeight);
}

INSTANTIATE_TEST_SUITE_P(Handles, TextSetRectangleHandles, ::testing::Values(
    HandleCase{1, false, false}, HandleCase{2, true, false}, HandleCase{3, true, false}, HandleCase{4, true, true},
    HandleCase{5, true, true}, HandleCase{6, true, true}, HandleCase{7, false, true}, HandleCase{8, false, true}));

// refits says whether the drag made the object measure its text again. That is separate from the
// drag size: a MultiLine text dragged by handle 3 keeps its drag size and still measures.
struct DragCase {
    TextKind kind;
    int vertical;
    int handle;
    int expectedDrag;  // -1: unchanged
    bool refits;
};
class TextMoveHandleWithBox : public ::testing::TestWithParam<DragCase> {};

TEST_P(TextMoveHandleWithBox, TheDragSizeFollowsTheBox)
{
    const DragCase& c = GetParam();
    Fixture f(c.kind, c.vertical);
    f.text.m_nLeftPadding = 4;
    f.text.m_nTopPadding = 2;
    f.text.m_nStartX = 104;
    f.text.m_nStartY = 102;
    ASSERT_EQ(f.text.CreateBkObj({104, 102}, 1920, 1080, 100, 50, 1), 1);
    const int before = f.text.m_nDragSize;
    f.owner.layer->measures = 0;
    // Every handle is dragged 10 pixels outwards.
    const figmora::CPoint handle = f.text.m_pBkObj->GetHandle(c.handle);
    const int dx = (c.handle == 1 || c.handle == 7 || c.handle == 8) ? -10 : (c.handle == 2 || c.handle == 6) ? 0 : 10;
    const int dy = (c.handle == 1 || c.handle == 2 || c.handle == 3) ? -10 : (c.handle == 4 || c.handle == 8) ? 0 : 10;
    // Plain text takes the box width minus one left padding, 118 - 4 = 114, or when vertical the
    // height minus one top padding, 64 - 2 = 62. Moving text takes the whole side, and MultiLine
    // text swaps the axes: height when horizontal, width when vertical.
    EXPECT_EQ(f.text.MoveHandleTo(c.handle, {handle.x + dx, handle.y + dy}), 1);
    const auto* box = f.text.m_pBkObj;
    EXPECT_EQ(f.text.m_nDragSize, c.expectedDrag < 0 ? before : c.expectedDrag);
    EXPECT_EQ(f.owner.layer->measures.load() > 0, c.refits);
    // These handles move the box's left edge, so the text start has to follow it: 100 - 10 = 90,
    // plus the padding of 4, gives 94. The top edge works likewise, 90 + 2 = 92.
    if (c.handle == 1 || c.handle == 7 || c.handle == 8) {
        EXPECT_EQ(f.text.m_nStartX, box->m_nStartX + 4);
    }
    if (c.handle == 1 || c.handle == 2 || c.handle == 3) {
        EXPECT_EQ(f.text.m_nStartY, box->m_nStartY + 2);
    }
}

// The box is 108 x 54 at (100, 100); dragged outwards it is 118 wide or 64 high.
INSTANTIATE_TEST_SUITE_P(Kinds, TextMoveHandleWithBox, ::testing::Values(
    DragCase{TextKind::Plain, 0, 1, 118 - 4, true}, DragCase{TextKind::Plain, 0, 2, -1, false},
    DragCase{TextKind::Plain, 0, 4, 118 - 4, true}, DragCase{TextKind::Plain, 0, 5, -1, false},
    DragCase{TextKind::Plain, 0, 6, -1, false}, DragCase{TextKind::Plain, 0, 8, 118 - 4, true},
    DragCase{TextKind::Plain, 1, 2, 64 - 2, true}, DragCase{TextKind::Plain, 1, 4, -1, false},
    DragCase{TextKind::Plain, 1, 7, 64 - 2, true},
    DragCase{TextKind::Moving, 0, 5, 118, true}, DragCase{TextKind::Moving, 1, 5, 64, true},
    DragCase{TextKind::MultiLine, 0, 1, -1, false}, DragCase{TextKind::MultiLine, 0, 3, -1, true},
    DragCase{TextKind::MultiLine, 0, 6, 64 - 2, true}, DragCase{TextKind::MultiLine, 0, 7, 64 - 2, true},
    DragCase{TextKind::MultiLine, 1, 3, 118 - 4, true}, DragCase{TextKind::MultiLine, 1, 4, 118 - 4, true},
    DragCase{TextKind::MultiLine, 1, 7, -1, true}, DragCase{TextKind::MultiLine, 1, 6, -1, false}));

TEST(TextMoveHandle, ARefusedBoxDragChangesNothing)
{
    // MoveHandleTo returns 1 here as well, so its result does not tell a caller whether the box
    // accepted the drag. The unchanged drag size, position and width do.
    Fixture f;
    ASSERT_EQ(f.text.CreateBkObj({100, 100}, 1920, 1080, 100, 50, 1), 1);
    const int drag = f.text.m_nDragSize;
    const auto boxStart = f.text.m_pBkObj->GetPosition();
    // Handle 5 dragged above and left of the box's top-left corner: the box refuses.
    EXPECT_EQ(f.text.MoveHandleTo(5, {50, 50}), 1);
    EXPECT_EQ(f.text.m_nDragSize, drag);
    EXPECT_EQ(f.text.m_pBkObj->GetPosition(), boxStart);
    EXPECT_EQ(f.text.m_pBkObj->m_nWidth, 100);
}

TEST(TextCreateBkObj, PlacesTheBoxAroundTheTextWithItsPaddings)
{
    Fixture f;
    f.text.m_nLeftPadding = 5;
    f.text.m_nTopPadding = 3;
    f.text.m_crBkColor = 0x80112233;
    EXPECT_EQ(f.text.CreateBkObj({100, 50}, 720, 576, 0, 40, 1), 0);
    EXPECT_EQ(f.text.m_pBkObj, nullptr);
    // Each padding counts once for the position and twice for the size: (100 - 5, 50 - 3) = (95,
    // 47), and 200 + 2 x 5 = 210 by 40 + 2 x 3 = 46.
    ASSERT_EQ(f.text.CreateBkObj({100, 50}, 720, 576, 200, 40, 0), 1);
    auto* box = dynamic_cast<CCgObjBkFillRectObject*>(f.text.m_pBkObj);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetPosition(), (figmora::CPoint{95, 47}));
    EXPECT_EQ(box->m_nWidth, 210);
    EXPECT_EQ(box->m_nHeight, 46);
    EXPECT_EQ(box->m_nPixelCount, 210 * 46);
    EXPECT_EQ(box->m_nMaxPageWidth, 720);
    EXPECT_EQ(box->m_bVisible, 0);
    EXPECT_EQ(box->m_clrFill, 0x80112233u);
    EXPECT_EQ(f.text.m_bBkObjBeDelete, 1);
    ASSERT_EQ(f.text.CreateBkObj({0, 0}, 720, 576, 10, 10, 1), 1) << "a second box replaces the first";
    EXPECT_EQ(f.text.m_pBkObj->m_nWidth, 20);
}

// The colour has red in its low byte, as a Windows COLORREF. 0x7E6201 is therefore red 0x01, green
// 0x62, blue 0x7E. In the rows below a box changes the colour only for the Moving kind.
struct TrackerCase {
    TextKind kind;
    bool withBox;
    std::uint32_t colorRef;
};
class TextDrawTracker : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(TextDrawTracker, ColourByKind)
{
    const TrackerCase& c = GetParam();
    Fixture f(c.kind);
    f.text.m_nStartX = 20;
    f.text.m_nStartY = 20;
    if (c.withBox)
        f.text.CreateBkObj({20, 20}, 1920, 1080, 40, 30, 1);
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    f.text.DrawTracker(painter, 1, 0x123456);
    painter.end();
    // QImage keeps red in the high colour byte, so the channels are swapped before comparing; the
    // mask drops the alpha byte.
    const std::uint32_t r = c.colorRef & 0xFF, g = (c.colorRef >> 8) & 0xFF, b = (c.colorRef >> 16) & 0xFF;
    EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFFu, (r << 16) | (g << 8) | b);  // the top-left handle
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextDrawTracker, ::testing::Values(
    TrackerCase{TextKind::Plain, false, 0xE5E5E5}, TrackerCase{TextKind::Plain, true, 0xE5E5E5},
    TrackerCase{TextKind::MultiLine, false, 0x7E6201}, TrackerCase{TextKind::MultiLine, true, 0x7E6201},
    TrackerCase{TextKind::Moving, false, 0x6BB76D}, TrackerCase{TextKind::Moving, true, 0xCD5A6A}));

TEST(TextDraw, BoxUnderTheText)
{
    Fixture f;
    f.text.m_crTextColor = 0x0000FF;
    f.text.m_nStartX = 10;
    f.text.m_nStartY = 10;
    f.text.m_nLeftPadding = 4;
    f.text.m_nTopPadding = 4;
    f.text.m_crBkColor = 0xFF00FF00;  // opaque green box
    ASSERT_EQ(f.text.CreateBkObj({10, 10}, 1920, 1080, f.text.m_nWidth, f.text.m_nHeight, 1), 1);
    QImage page(80, 60, QImage::Format_ARGB32_Premultiplied);
    page.fill(0u);
    QPainter painter(&page);
    f.text.Draw(painter);
    painter.end();
    // With paddings of 4 the box starts at (6, 6) and the text at (10, 10), so (7, 7) is box alone
    // and (70, 50) lies outside both.
    EXPECT_EQ(page.pixel(7, 7), 0xFF00FF00u) << "box margin";
    EXPECT_EQ(page.pixel(13, 15), 0xFFFF0000u) << "text ink over the box";
    EXPECT_EQ(page.pixel(70, 50), 0u);
}

}  // namespace
