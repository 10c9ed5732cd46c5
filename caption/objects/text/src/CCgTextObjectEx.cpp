/*
 * Keeps a caption as separate rows, stacked downwards or, for vertical text, sideways, and shows
 * as many as fit into m_nDragSize. Text from the content list or the editor is split into
 * m_vecRows; CalSize then measures the rows into m_vecRowStep, m_nVisibleRows and the object's
 * width and height. Drawing and caret placement read those steps, so a changed row or font takes
 * full effect only after CalSize has run again. Rows are drawn by handing them one at a time to
 * the single-row drawing through m_strShowText.
 */
#include "Figmora/CCgTextObjectEx.h"

#include "Figmora/CgCanvasLimits.h"
#include "Figmora/CgSurface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

FIGMORA_IMPLEMENT_DYNCREATE(CCgTextObjectEx, CCgTextObject)

namespace {

// Font heights are negative here, so this upper bound is the smallest size: std::min(-4, -10)
// gives -10.
constexpr int kMaxFontHeight = -10;
constexpr int kMinFontWidth = 5;
// Serves both as the separator in joined text and as the stored form of a blank row.
const QString kNewline = QStringLiteral("\n");

}  // namespace

CCgTextObjectEx::CCgTextObjectEx(figmora::Small_Lan_ReadOrder order, int useGdi)
    : CCgStaticTextObject(order, useGdi)
{
    m_strText = QStringLiteral("多行文本1\n多行文本2\n");
    m_nAlignType = 0;
    m_nVisibleRows = 10;
    m_nDragSize = 80;
    m_TimeControl.SetItemText(0, m_strText);
    GetSplitMutiLineString(m_strText);
    // The closing newline adds no row, so the default text gives two and the caret starts in row 1
    // at position 5.
    m_nCurRow = std::max(GetRowCount() - 1, 0);
    m_nInsertPos = m_vecRows.empty() ? 0 : static_cast<int>(m_vecRows.back().size());
}

CCgTextObjectEx::~CCgTextObjectEx() = default;

// ---------------------------------------------------------------- rows

void CCgTextObjectEx::GetSplitMutiLineString(const QString& text)
{
    m_vecRows.clear();
    if (text.isEmpty())
        return;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), from)) {
        const QString piece = text.mid(from, at - from + 1);
        // A blank line is stored as a newline, not as an empty string: "a\n\nb" becomes the rows
        // "a", "\n" and "b".
        m_vecRows.push_back(piece.size() > 1 ? piece.left(piece.size() - 1) : kNewline);
        from = at + 1;
    }
    if (from < text.size())
        m_vecRows.push_back(text.mid(from));
}

void CCgTextObjectEx::OutputMutiLineString(QString& out) const
{
    out.clear();
    for (std::size_t i = 0; i < m_vecRows.size(); ++i) {
        if (i > 0)
            out += kNewline;
        // A blank row contributes only its separator; adding its stored newline too would double
        // the line break.
        if (m_vecRows[i] != kNewline)
            out += m_vecRows[i];
    }
}

void CCgTextObjectEx::initMutiline(const QString& text, int fromFile)
{
    m_nCurRow = 0;
    m_nInsertPos = 0;
    if (fromFile) {
        // Here text only tells read_text what to load, so item 0 of the content list is left
        // alone, unlike in the other branch.
        read_text(m_strText, text, -1, 1);
        GetSplitMutiLineString(m_strText);
    } else {
        m_TimeControl.SetItemText(0, text);
        GetSplitMutiLineString(text);
        m_strText = text;
    }
    if (!m_vecRows.empty()) {
        m_nCurRow = GetRowCount() - 1;
        m_nInsertPos = static_cast<int>(m_vecRows.back().size());
    }
}

QString CCgTextObjectEx::GetContent(int row) const
{
    if (row < 0 || row >= GetRowCount())
        return {};
    return m_vecRows[std::size_t(row)];
}

int CCgTextObjectEx::UpdateRow(int row, const QString& text)
{
    if (row < 0 || row >= GetRowCount())
        return 0;
    m_vecRows[std::size_t(row)] = text;
    return 1;
}

int CCgTextObjectEx::InsertRow(int row, const QString& text)
{
    // A row equal to the count is allowed and appends. The drag size grows with the new row, but
    // its step is not measured until the next CalSize.
    if (row < 0 || row > GetRowCount())
        return 0;
    m_vecRows.insert(m_vecRows.begin() + row, text);
    UpdateStringDragSize(text, 1);
    ++m_nVisibleRows;
    return 1;
}

int CCgTextObjectEx::deleteRow(int row)
{
    if (row < 0 || row >= GetRowCount())
        return 0;
    m_vecRows.erase(m_vecRows.begin() + row);
    return 1;
}

// ---------------------------------------------------------------- measuring

void CCgTextObjectEx::UpdateStringDragSize(const QString& row, int add)
{
    CSize size;
    // An empty row would measure as nothing, so a sample character supplies its extent.
    GetRealStringSize(size, row.isEmpty() ? QStringLiteral("行") : row, m_bVertical);
    const std::int64_t extent = std::int64_t(m_bVertical ? size.cx : size.cy) + m_nLineSpace;
    m_nDragSize = figmora::SaturateToInt(m_nDragSize + (add ? extent : -extent));
}

void CCgTextObjectEx::CalSize(int maxExtent)
{
    if (m_nBkModeVisible)
        return;
    m_vecRowStep.clear();
    // In 64 bits: many long rows must not wrap into a size that fits.
    std::int64_t longest = 0, total = 0;
    int counted = 0;
    for (const QString& row : m_vecRows) {
        CSize size;
        GetRealStringSize(size, row, m_bVertical);
        int cells = 0;
        for (int i = 0; i < row.size(); i += CellLength(row, i))
            ++cells;
        const std::int64_t along = std::int64_t(m_bVertical ? size.cy : size.cx) + std::int64_t(cells - 1) * m_nCharSpace;
        longest = std::max(longest, along);
        int across = m_bVertical ? size.cx : size.cy;
        // A row without characters measures 0 and takes the probe character's extent that SetFont
        // stored.
        if (across == 0)
            across = m_nDefRowSize;
        m_nLineExtent = across;
        const std::int64_t step = std::int64_t(across) + m_nLineSpace;
        m_vecRowStep.push_back(figmora::SaturateToInt(step));
        total += step;
        // The step is already stored when the limit is tested, so m_vecRowStep can hold one more
        // entry than there are visible rows. With steps of 40 and a limit of 100, the third row
        // brings 120: two rows count, total returns to 80, and three steps remain.
        if (total > maxExtent) {
            total -= step;
            break;
        }
        ++counted;
    }
    m_nVisibleRows = counted;
    // Spacing belongs between rows, so the last row's share is taken off. Without rows this goes
    // negative, which the clamps at the end turn into 0.
    total -= m_nLineSpace;
    SetExtras();
    if (m_bVertical) {
        m_nWidth = figmora::SaturateToInt(total + m_nExtraX);
        m_nHeight = figmora::SaturateToInt(longest + m_nExtraY);
    } else {
        m_nWidth = figmora::SaturateToInt(longest + m_nExtraX);
        m_nHeight = figmora::SaturateToInt(total + m_nExtraY);
    }
    m_nWidth = std::max(m_nWidth, 0);
    m_nHeight = std::max(m_nHeight, 0);
}

void CCgTextObjectEx::SetFont(LOGFONTW& lf)
{
    if (m_nBkModeVisible) {
        CCgTextObject::SetFont(lf);
        return;
    }
    m_logFont = lf;
    NormaliseFont(m_logFont, 400);
    CSize high;
    GetTextSize(QStringLiteral("高"), &m_logFont, high);
    // Must be set before CalSize, which falls back on it.
    m_nDefRowSize = m_bVertical ? high.cx : high.cy;
    CalSize(m_nDragSize);
    m_nCurRow = std::max(m_nVisibleRows - 1, 0);
}

void CCgTextObjectEx::SetCurRow(int row, int mode)
{
    const int r = std::max(row, 0);
    m_nCurRow = r;
    // Callers pass an existing row in modes 0 and 1; another is measured as an empty row.
    const QString text = GetContent(r);
    if (mode == 0) {
        if (m_nVisibleRows < r + 1) {
            m_nVisibleRows = r + 1;
            UpdateStringDragSize(text, 1);
            // CalSize counts the visible rows afresh under the new limit; the count assigned above
            // survives only when m_nBkModeVisible makes it return early.
            CalSize(m_nDragSize);
        }
    } else if (mode == 1) {
        m_nVisibleRows = r - 1;
        UpdateStringDragSize(text, 0);
        CalSize(m_nDragSize);
    }
}

figmora::CPoint CCgTextObjectEx::GetCaretPos(int divisor)
{
    const int d = std::max(divisor, 1);
    const QString row = GetContent(m_nCurRow);
    const int insert = std::clamp(m_nInsertPos, 0, static_cast<int>(row.size()));
    CSize size;
    GetRealStringSize(size, row.left(insert), m_bVertical);
    const int along = (m_bVertical ? size.cy : size.cx) + m_nInsertPos * m_nCharSpace;
    // Only steps that were measured: rows past the visible ones have none.
    const auto steps = [&](int count) {
        int sum = 0;
        for (int i = 0; i < count && i < static_cast<int>(m_vecRowStep.size()); ++i)
            sum += m_vecRowStep[std::size_t(i)];
        return sum;
    };
    // A vertical caret sits at the far side of its row, a horizontal one at the top. With steps of
    // 40, start 10, row 1 and divisor 2, that is (10 + 80) / 2 = 45 against (10 + 40) / 2 = 25.
    if (m_bVertical)
        m_ptCaret = {(m_nStartX + steps(m_nCurRow + 1)) / d, (along + m_nStartY) / d};
    else
        m_ptCaret = {(along + m_nStartX) / d, (m_nStartY + steps(m_nCurRow)) / d};
    return m_ptCaret;
}

int CCgTextObjectEx::GetCharHeight()
{
    CSize high;
    GetTextSize(QStringLiteral("高"), &m_logFont, high);
    return high.cy;
}

int CCgTextObjectEx::ShouldHideCaret(int handle) const
{
    if (m_bVertical)
        return handle == 3 || handle == 4 || handle == 5 ? 1 : 0;
    return handle == 5 || handle == 6 || handle == 7 ? 1 : 0;
}

// ---------------------------------------------------------------- drawing and geometry

int CCgTextObjectEx::DrawableRows() const
{
    // The three counts change independently, as when deleteRow removes a row but leaves the
    // others, so the smallest keeps both vectors within bounds.
    return std::max(0, std::min({m_nVisibleRows, GetRowCount(), static_cast<int>(m_vecRowStep.size())}));
}

int CCgTextObjectEx::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    if (m_bDrawWhole) {
        m_strShowText = m_strText;
        return CCgTextObject::MakeBitmap(dc, x, y);
    }
    if (m_vecRows.empty())
        return 0;
    const int half = m_nEdgeWidth / 2;
    int offset = 0;
    const int rows = DrawableRows();
    for (int i = 0; i < rows; ++i) {
        const int step = m_vecRowStep[std::size_t(i)];
        m_strShowText = m_vecRows[std::size_t(i)];
        if (m_bVertical) {
            MakeBitmapVertical(dc, x + half + offset, y);
        } else {
            // The row drawing takes its line height from m_nLineExtent, which CalSize leaves at
            // the last row measured.
            m_nLineExtent = step - m_nLineSpace;
            MakeBitmapHorizontal(dc, x, y + half + offset);
        }
        offset += step;
    }
    return 1;
}

int CCgTextObjectEx::SetRectangle(const CRect& rect, int handle)
{
    // An unchanged size means a plain move, which needs no new font.
    if (std::abs(rect.Width()) == m_nWidth && std::abs(rect.Height()) == m_nHeight) {
        m_nStartX = rect.left;
        m_nStartY = rect.top;
        return 0;
    }
    // Taken now because SetFont in the height step can change m_nWidth.
    const int oldWidth = m_nWidth;
    const int rows = GetRowCount();
    bool changed = false;
    if (m_nHeight != 0) {
        const double h = m_logFont.lfHeight;
        const double dH = double(rect.Height()) / double(m_nHeight) * h - h;
        // The change is shared among the rows and ignored below one unit each. Doubling the height
        // with font height -30 and two rows gives dH = -30, hence -30 - 15 = -45.
        if (std::fabs(dH) >= rows) {
            // Without rows there is nothing to share the change: the smallest characters.
            m_logFont.lfHeight = rows > 0 ? std::min(static_cast<int>(h + dH / rows), kMaxFontHeight) : kMaxFontHeight;
            m_nStartX = rect.left;
            m_nStartY = rect.top;
            SetFont(m_logFont);
            // The fitted height may differ from the rectangle's, so these handles keep the bottom
            // edge in place, using the height SetFont has just computed.
            if (handle == 1 || handle == 2 || handle == 3)
                m_nStartY = rect.bottom - m_nHeight;
            changed = true;
        }
    }
    if (rect.Width() != oldWidth && oldWidth != 0) {
        if (m_logFont.lfWidth == 0)
            m_logFont.lfWidth = std::abs(m_logFont.lfHeight / 2);
        const double wf = m_logFont.lfWidth;
        const double dW = double(rect.Width()) / double(oldWidth) * wf - wf;
        if (std::fabs(dW) >= 1) {
            m_logFont.lfWidth = std::max(static_cast<int>(wf + dW), kMinFontWidth);
            m_nStartX = rect.left;
            m_nStartY = rect.top;
            SetFont(m_logFont);
            if (handle == 1 || handle == 7 || handle == 8)
                m_nStartX = rect.right - m_nWidth;
            changed = true;
        }
    }
    return changed ? 1 : 0;
}

int CCgTextObjectEx::PreviewDo(int /*immediate*/)
{
    // Passing 0 keeps the item's own interval even for an immediate preview.
    if (BeToGoNextItemByLiveTime(1))
        GetNextItemByLiveTime(0);
    if (CreateBitmapDC()) {
        QPainter painter(&m_surface->Image());
        CgDrawContext context(&painter, m_hMeasureDC);
        MakeBitmap(context, 0, 0);
    }
    return 1;
}

void CCgTextObjectEx::Uninit()
{
    // Bypasses the text class's reset of m_nWidth to m_nTextWidth, since CalSize sets the width
    // here without updating m_nTextWidth.
    CCgObject::Uninit();
}

void CCgTextObjectEx::OnTimeCtrlListRow(int index)
{
    const Obj_TimeControlItem* item = m_TimeControl.GetItem(index);
    if (!item)
        return;
    m_nItemLiveTime = item->liveTime;
    if (item->fromFile)
        read_text(m_strText, item->text, -1, 1);
    else
        m_strText = item->text;
    // The new rows are fitted to the current drag size and font; the caret's row and position stay
    // as they were.
    GetSplitMutiLineString(m_strText);
    CalSize(m_nDragSize);
}
