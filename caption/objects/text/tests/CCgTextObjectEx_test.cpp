// Single-line vertical text and multi-line text on the fake layer: rows, sizes, caret and the
// drawing bounds that must never pass the rows that exist.
#include "TextTestSupport.h"

#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextObjectEx.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

using texttest::Font;

// Turns UTF-8 literals into rows, so that expected rows can be written as plain strings and
// compared with m_vecRows directly.
std::vector<QString> Rows(std::initializer_list<const char*> rows)
{
    std::vector<QString> out;
    for (const char* r : rows)
        out.push_back(QString::fromUtf8(r));
    return out;
}

// The joined text is kept apart from the input because the round trip is not exact: a line break
// at the very end makes no row and so does not come back.
struct SplitCase {
    const char* text;
    std::vector<QString> rows;
    const char* joined;
};
class MultiLineSplit : public ::testing::TestWithParam<SplitCase> {};

// A new object already holds two sample rows, so the case with the empty text also shows that
// splitting discards the rows that were there.
TEST_P(MultiLineSplit, SplitsAndJoinsBack)
{
    const SplitCase& c = GetParam();
    CCgTextObjectEx text;
    text.GetSplitMutiLineString(QString::fromUtf8(c.text));
    EXPECT_EQ(text.m_vecRows, c.rows);
    QString joined;
    text.OutputMutiLineString(joined);
    EXPECT_EQ(joined, QString::fromUtf8(c.joined));
}

// An empty line is stored as a row holding just the line break, and such a row gets no further
// break after it when the rows are joined. So "a", "\n", "b" becomes a, a separator, the row's own
// break and b, which is "a\n\nb" again.
INSTANTIATE_TEST_SUITE_P(Texts, MultiLineSplit, ::testing::Values(
    SplitCase{"多行文本1\n多行文本2\n", Rows({"多行文本1", "多行文本2"}), "多行文本1\n多行文本2"},  // no empty last row
    SplitCase{"\nabc", Rows({"\n", "abc"}), "\nabc"},
    SplitCase{"abc\nd", Rows({"abc", "d"}), "abc\nd"},
    SplitCase{"a\n\nb", Rows({"a", "\n", "b"}), "a\n\nb"},  // the empty line survives the round trip
    SplitCase{"abc", Rows({"abc"}), "abc"},
    SplitCase{"", Rows({}), ""},
    SplitCase{"a\r\nb", Rows({"a\r", "b"}), "a\r\nb"}));  // carriage returns stay in rows

TEST(MultiLineDefaults, DefaultsAndRuntimeKinds)
{
    CCgTextObjectEx text;
    EXPECT_EQ(text.m_vecRows, Rows({"多行文本1", "多行文本2"}));
    // The caret starts at the end of the last sample row: row 1, after its 5 characters.
    EXPECT_EQ(text.GetCurRow(), 1);
    EXPECT_EQ(text.GetInsertPos(), 5);
    EXPECT_EQ(text.m_nDragSize, 80);
    EXPECT_EQ(text.GetTotalContent(), QString());
    CCgStaticTextObject single;
    EXPECT_EQ(single.m_strText, QStringLiteral("单行静态文本"));
    EXPECT_EQ(single.m_TimeControl.GetCount(), 1);

    // Declared kinds: a multi-line text is a kind of text object, never of single-line text, so
    // a project saved from a kind test keeps its class.
    const CgRuntimeClass* ex = CgRuntimeClass::FromName("CCgTextObjectEx");
    ASSERT_NE(ex, nullptr);
    EXPECT_TRUE(ex->IsDerivedFrom(CCgTextObject::GetThisClass()));
    EXPECT_FALSE(ex->IsDerivedFrom(CCgStaticTextObject::GetThisClass()));
    auto made = CgRuntimeClass::CreateObjectByName("CCgStaticTextObject");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(CCgTextObject::GetThisClass()));
    EXPECT_FALSE(made->IsKindOf(CCgTextObjectEx::GetThisClass()));
}

// Either direction is chosen so that a row step comes to 40, which lets one set of expectations
// serve both.
struct CalCase {
    int vertical;
    std::vector<QString> rows;
    int lineSpace;
};
class MultiLineCalSize : public ::testing::TestWithParam<CalCase> {};

// Two steps of 40 fit into 100 and a third would need 120, so two rows are visible, yet the third
// step is still recorded. The size across the rows leaves out the spacing after the last visible
// row and adds the edge: 80 - 10 + 2 = 72 horizontally, 80 - 4 + 2 = 78 vertically. Rows stack
// along the height, columns along the width.
TEST_P(MultiLineCalSize, CountsTheRowsThatFit)
{
    const CalCase& c = GetParam();
    texttest::Owner owner;
    CCgTextObjectEx text;
    owner.Adopt(text);
    text.m_bVertical = c.vertical;
    text.m_nLineSpace = c.lineSpace;
    text.m_nEdgeWidth = 2;
    text.m_vecRows = c.rows;
    text.CalSize(100);
    EXPECT_EQ(text.m_nVisibleRows, 2);
    EXPECT_EQ(text.m_vecRowStep, (std::vector<int>{40, 40, 40})) << "the row that did not fit was measured";
    const int total = 80 - c.lineSpace + 2;
    EXPECT_EQ(c.vertical ? text.m_nWidth : text.m_nHeight, total);
}

// Rows of step 40: horizontal rows are 30 high plus 10 of spacing; vertical columns of CJK
// characters are 36 wide ("高" with its margin) plus 4.
INSTANTIATE_TEST_SUITE_P(Directions, MultiLineCalSize, ::testing::Values(
    CalCase{0, Rows({"ab", "cd", "ef"}), 10},
    CalCase{1, Rows({"国国", "国", "国国国"}), 4}));

// Three rows of 30 plus 10 of spacing, so a step is 40. The drag size of 1000 leaves room for all
// three, and tests that need fewer visible rows lower it themselves.
class MultiLine : public ::testing::Test {
protected:
    // SetFont comes last because it measures the rows with the spacing and drag size set before
    // it.
    void SetUp() override
    {
        owner.Adopt(text);
        text.m_vecRows = Rows({"ab", "国x", "c"});
        text.m_nLineSpace = 10;
        text.m_nCharSpace = 2;
        text.m_nStartX = 100;
        text.m_nStartY = 50;
        text.m_nDragSize = 1000;
        LOGFONTW font = Font(-30);
        text.SetFont(font);
    }
    texttest::Owner owner;
    CCgTextObjectEx text;
};

TEST_F(MultiLine, CaretPositions)
{
    text.SetCurRow(1, 2);
    text.SetInsertPos(1);
    // After "国" (30) and one spacing (2): x = 132; the rows above sum to one step of 40.
    EXPECT_EQ(text.GetCaretPos(1), (figmora::CPoint{132, 90}));
    // The argument divides the position: 132 / 3 = 44 and 90 / 3 = 30. The divided point is also
    // what m_ptCaret keeps.
    EXPECT_EQ(text.GetCaretPos(3), (figmora::CPoint{44, 30}));
    EXPECT_EQ(text.m_ptCaret, (figmora::CPoint{44, 30}));

    // Changing the flag alone leaves the row steps measured for horizontal text, so CalSize has to
    // run before the caret is asked for again.
    text.m_bVertical = 1;
    text.CalSize(1000);  // columns: steps are widths plus 10 ('a' is 21 wide with its margin, 国 36)
    ASSERT_EQ(text.m_vecRowStep, (std::vector<int>{31, 46, 31}));
    text.SetCurRow(1, 2);
    // Vertical: the columns up to and including the current one, and 国's height plus a spacing.
    EXPECT_EQ(text.GetCaretPos(1), (figmora::CPoint{100 + 31 + 46, 50 + 30 + 2}));
    // Integer division: 82 / 3 gives 27.
    EXPECT_EQ(text.GetCaretPos(3), (figmora::CPoint{177 / 3, 82 / 3}));
}

// Row numbers start at 0, so making row 2 visible needs three steps of 40. Mode 0 grows the drag
// size from 80 to 120 when the row lies past the visible ones, mode 1 takes the same 40 off again,
// and mode 2 is used here to show that a negative row becomes 0.
TEST_F(MultiLine, SetCurRowModes)
{
    ASSERT_EQ(text.m_nVisibleRows, 3);
    // Raised above the row asked for next, so mode 0 finds nothing to grow.
    text.m_nVisibleRows = 10;
    const int drag = text.m_nDragSize;
    text.SetCurRow(5, 0);
    EXPECT_EQ(text.GetCurRow(), 5);
    EXPECT_EQ(text.m_nDragSize, drag) << "mode 0 on enough visible rows only sets the row";

    text.m_nDragSize = 80;  // two rows fit
    text.CalSize(80);
    ASSERT_EQ(text.m_nVisibleRows, 2);
    text.SetCurRow(2, 0);
    EXPECT_EQ(text.m_nDragSize, 80 + 40) << "grows by row 2";
    EXPECT_EQ(text.m_nVisibleRows, 3);

    text.SetCurRow(2, 1);
    EXPECT_EQ(text.m_nDragSize, 80);
    EXPECT_EQ(text.m_nVisibleRows, 2);

    text.SetCurRow(-4, 2);
    EXPECT_EQ(text.GetCurRow(), 0);
}

// The second argument picks the direction: 1 adds the row's step to the drag size, 0 takes it off.
// An empty row has nothing to measure, so it counts as one character of 30 plus the spacing of 10.
// The row must still be empty afterwards, and adding then removing must cancel out.
TEST_F(MultiLine, UpdateStringDragSizeOfAnEmptyRowMeasuresARowCharacter)
{
    text.m_vecRows.push_back(QString());
    const int drag = text.m_nDragSize;
    text.UpdateStringDragSize(text.m_vecRows.back(), 1);
    EXPECT_EQ(text.m_nDragSize, drag + 30 + 10);
    EXPECT_TRUE(text.m_vecRows.back().isEmpty());
    text.UpdateStringDragSize(text.m_vecRows.back(), 0);
    EXPECT_EQ(text.m_nDragSize, drag);
}

// The expected results are 1 for accepted and 0 for refused, and they double as the change in the
// row count.
struct RowOpCase {
    int row;
    int insert, update, remove;
};
class MultiLineRowOps : public ::testing::TestWithParam<RowOpCase> {};

// Update, insert and delete run on the same object in that order, so a later call sees what an
// earlier one left. For row 2 of two rows the update is refused, the insert appends and makes
// three, and only because of that does the delete find a row 2.
TEST_P(MultiLineRowOps, AcceptOnlyTheirRange)
{
    const RowOpCase& c = GetParam();
    texttest::Owner owner;
    CCgTextObjectEx text;
    owner.Adopt(text);
    text.m_vecRows = Rows({"a", "b"});
    const int visible = text.m_nVisibleRows, drag = text.m_nDragSize;
    EXPECT_EQ(text.UpdateRow(c.row, "u"), c.update);
    // Reading a row that does not exist gives an empty string, so this line also covers the
    // refused rows.
    EXPECT_EQ(text.GetContent(c.row), c.update ? QStringLiteral("u") : QString());
    EXPECT_EQ(text.InsertRow(c.row, "i"), c.insert);
    EXPECT_EQ(text.GetRowCount(), 2 + c.insert);
    EXPECT_EQ(text.m_nVisibleRows, visible + c.insert);
    // An accepted insert widens the drag size by the 30 of the new row, which keeps the rows that
    // were visible before in view.
    EXPECT_EQ(text.m_nDragSize, drag + (c.insert ? 30 : 0));
    const int beforeDelete = text.GetRowCount();
    const int dragBeforeDelete = text.m_nDragSize, visibleBeforeDelete = text.m_nVisibleRows;
    EXPECT_EQ(text.deleteRow(c.row), c.remove);
    EXPECT_EQ(text.GetRowCount(), beforeDelete - c.remove);
    EXPECT_EQ(text.m_nDragSize, dragBeforeDelete) << "deleteRow leaves the drag size";
    EXPECT_EQ(text.m_nVisibleRows, visibleBeforeDelete) << "and the visible rows";
}

INSTANTIATE_TEST_SUITE_P(Rows, MultiLineRowOps, ::testing::Values(
    RowOpCase{-1, 0, 0, 0}, RowOpCase{0, 1, 1, 1},
    RowOpCase{2, 1, 0, 1},   // the row count: insert appends, update refuses; the inserted row is deleted
    RowOpCase{3, 0, 0, 0}));

// deleteRow does not lower the visible row count, so it stays at 3 while one row is left. Drawing
// therefore has to stop at the number of rows as well, or it would read past the end of the
// vector.
TEST_F(MultiLine, DrawsNoMoreRowsThanExistAfterDeleteRow)
{
    ASSERT_EQ(text.m_nVisibleRows, 3);
    // The higher row goes first: removing row 1 first would leave no row 2 to remove.
    text.deleteRow(2);
    text.deleteRow(1);  // visible rows 3, rows 1
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(0u);
    QPainter painter(&image);
    CgDrawContext context(&painter, owner.layer);
    EXPECT_EQ(text.MakeBitmap(context, 0, 0), 1);
    const auto calls = owner.layer->Calls();
    ASSERT_EQ(calls.size(), 2u) << "only row 0, 'a' and 'b'";
    // The shown text is left at the last row drawn.
    EXPECT_EQ(text.m_strShowText, QStringLiteral("ab"));
}

TEST(MultiLineBackgroundMode, DrawsNothingWithoutMeasuredSteps)
{
    texttest::Owner owner;
    CCgTextObjectEx text;
    owner.Adopt(text);
    text.m_nBkModeVisible = 1;  // SetFont skips CalSize: no steps, 10 visible rows
    LOGFONTW font = Font(-30);
    text.SetFont(font);
    ASSERT_TRUE(text.m_vecRowStep.empty());
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(0u);
    QPainter painter(&image);
    CgDrawContext context(&painter, owner.layer);
    // The result is 1 although nothing is drawn, so the return value does not tell whether there
    // is ink.
    EXPECT_EQ(text.MakeBitmap(context, 0, 0), 1);
    EXPECT_EQ(owner.layer->draws.load(), 0);
}

// Checks that no cell's ink leaves the 40-high band of its row. The loop moves to the next band
// once a call's ink starts at or below the end of the current one, so tops from 40 belong to row 1
// and tops from 80 to row 2.
TEST_F(MultiLine, RowsAreDrawnInsideTheirBands)
{
    text.m_bVertical = 0;
    text.CalSize(1000);
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(0u);
    QPainter painter(&image);
    CgDrawContext context(&painter, owner.layer);
    ASSERT_EQ(text.MakeBitmap(context, 0, 0), 1);
    int band = 0;
    std::size_t row = 0;
    for (const auto& call : owner.layer->Calls()) {
        // Calls come row by row; a row's cells share its band.
        while (row < text.m_vecRows.size() && call.ink.top() >= band + text.m_vecRowStep[row]) {
            band += text.m_vecRowStep[row];
            ++row;
        }
        EXPECT_GE(call.ink.top(), band);
        EXPECT_LE(call.ink.bottom(), band + text.m_vecRowStep[row]);
    }
    EXPECT_EQ(row, 2u) << "three bands were used";
}

// The height is 3 * 40 - 10 = 110. Scaling to 36 would take the font from -30 to about -9.8, a
// change of 20.2; a third of that is 6.7, which gives -23.3, cut to -23.
TEST_F(MultiLine, SetRectangleScalesByRowsAndKeepsTheDragSize)
{
    const int drag = text.m_nDragSize;
    const int h = text.m_nHeight;
    ASSERT_EQ(h, 110);
    // A third of the height for three rows: the change is shared by the rows, then truncated.
    ASSERT_EQ(text.SetRectangle({0, 0, text.m_nWidth, 36}, 6), 1);
    EXPECT_EQ(text.m_logFont.lfHeight, int(-30 + (36.0 / 110 * -30 + 30) / 3));
    EXPECT_EQ(text.m_logFont.lfHeight, -23);
    EXPECT_EQ(text.m_nDragSize, drag) << "the drag size stays";

    LOGFONTW small = Font(-12);
    text.SetFont(small);
    ASSERT_EQ(text.m_nHeight, 3 * 22 - 10);
    // 56 down to 1 would change the font by about 11.8, a third of it 3.9, so -12 would become -8;
    // the lower limit makes it -10.
    ASSERT_EQ(text.SetRectangle({0, 0, text.m_nWidth, 1}, 6), 1);
    EXPECT_EQ(text.m_logFont.lfHeight, -10) << "never smaller than 10 pixels";

    // With no rows there is no row count to share the change by, so the font goes straight to the
    // smallest height even though the box doubles.
    CCgTextObjectEx empty;
    texttest::Owner other;
    other.Adopt(empty);
    empty.m_vecRows.clear();
    empty.m_nHeight = 20;
    empty.m_nWidth = 20;
    EXPECT_EQ(empty.SetRectangle({0, 0, 20, 40}, 6), 1);
    EXPECT_EQ(empty.m_logFont.lfHeight, -10) << "without rows: the smallest height";
}

// Vertical text keeps the characters whose stacked cells fit the drag size, but the first one
// stays even at a drag size of 5, so the text never becomes empty here. With a spacing of 2, three
// cells need 30 + 32 + 32 = 94: at 94 all are shown, at 93 the last is dropped.
TEST(StaticVertical, KeepsAFirstCharacterTallerThanTheDragSize)
{
    texttest::Owner owner;
    CCgStaticTextObject text;
    owner.Adopt(text);
    text.m_bVertical = 1;
    text.m_nDragSize = 5;
    text.m_strText = QStringLiteral("国国");
    LOGFONTW font = Font(-30);
    text.SetFont(font);
    EXPECT_EQ(text.m_strShowText, QStringLiteral("国"));
    EXPECT_EQ(text.m_nHeight, 30);
    EXPECT_EQ(text.m_nWidth, 36) << "as wide as 高 with its margin";
    EXPECT_EQ(text.m_logFont.lfWeight, 900);

    text.m_nDragSize = 94;
    text.m_nCharSpace = 2;
    text.m_strText = QStringLiteral("国a国");
    text.SetFont(font);
    EXPECT_EQ(text.m_strShowText, QStringLiteral("国a国")) << "30, then 2 + 30 twice";
    text.m_nDragSize = 93;
    text.SetFont(font);
    EXPECT_EQ(text.m_strShowText, QStringLiteral("国a"));
}

// A cell is 30 high plus 4 of spacing, so tops fall at 0, 34, 68 and 102. The blank at 68 is not
// drawn but still moves the last character down. The indent centres a 15-wide character in a width
// of 30, and integer division makes it 7.
TEST(StaticVertical, CellsStackTopToBottom)
{
    texttest::Owner owner;
    CCgStaticTextObject text;
    owner.Adopt(text);
    text.m_bVertical = 1;
    text.m_nDragSize = 1000;
    text.m_nCharSpace = 4;
    text.m_strText = QStringLiteral("国a 国");
    LOGFONTW font = Font(-30);
    text.SetFont(font);
    QImage image(100, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    CgDrawContext context(&painter, owner.layer);
    ASSERT_EQ(text.MakeBitmap(context, 0, 0), 1);
    const auto calls = owner.layer->Calls();
    ASSERT_EQ(calls.size(), 3u) << "the blank takes its cell only";
    EXPECT_EQ(calls[0].layout.top(), 0);
    EXPECT_EQ(calls[1].layout.top(), 34);
    EXPECT_EQ(calls[1].layout.left(), (30 - 15) / 2) << "narrow characters are indented";
    EXPECT_EQ(calls[2].layout.top(), 34 + 34 + 34);
}

// In vertical text the drag size runs along the height, so the 123 set here is taken over. The box
// trades its sides, 40 x 90 becoming 90 x 40.
TEST(StaticVertical, UpdateDragSizeTakesTheHeightAndTurnsTheBox)
{
    texttest::Owner owner;
    CCgStaticTextObject text;
    owner.Adopt(text);
    text.m_bVertical = 1;
    text.m_nHeight = 123;
    ASSERT_EQ(text.CreateBkObj({0, 0}, 1920, 1080, 40, 90, 1), 1);
    text.UpdateDragSize();
    EXPECT_EQ(text.m_nDragSize, 123);
    EXPECT_EQ(text.m_pBkObj->m_nWidth, 90);
    EXPECT_EQ(text.m_pBkObj->m_nHeight, 40);
}

TEST(MultiLineWithBox, HandleOneMovesWithTheBoxWithoutRefit)
{
    texttest::Owner owner;
    CCgTextObjectEx text;
    owner.Adopt(text);
    text.m_nStartX = 100;
    text.m_nStartY = 100;
    ASSERT_EQ(text.CreateBkObj({100, 100}, 1920, 1080, 80, 80, 1), 1);
    const int drag = text.m_nDragSize;
    // Creating the box may have measured text, so the counter is cleared to count the handle move
    // alone.
    owner.layer->measures = 0;
    EXPECT_EQ(text.MoveHandleTo(1, {90, 90}), 1);
    // The text starts at the box corner, so it follows the corner from (100, 100) to (90, 90)
    // while its drag size stays.
    EXPECT_EQ(text.GetPosition(), (figmora::CPoint{90, 90}));
    EXPECT_EQ(text.m_nDragSize, drag);
    EXPECT_EQ(owner.layer->measures.load(), 0);
    EXPECT_EQ(text.ShouldHideCaret(6), 1);
    EXPECT_EQ(text.ShouldHideCaret(3), 0);
}

}  // namespace
