/*
 * Lays out and draws a static caption that can stand as one vertical column; horizontal text goes
 * straight to the base class. In vertical mode SetFont measures the text cell by cell, keeps as
 * many cells as the drag size allows in m_strShowText and stores the resulting extents.
 * MakeBitmapVertical then walks that kept text with the same cell steps, so SetFont has to run
 * first and the two loops must stay in agreement.
 */
#include "Figmora/CCgStaticTextObject.h"

#include "Figmora/CgCanvasLimits.h"

#include <Typeplan/OutlineText.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <utility>

FIGMORA_IMPLEMENT_DYNCREATE(CCgStaticTextObject, CCgTextObject)

CCgStaticTextObject::CCgStaticTextObject(figmora::Small_Lan_ReadOrder order, int useGdi)
{
    m_bVertical = 0;
    m_strText = QStringLiteral("单行静态文本");
    m_TimeControl.SetSingleItem(m_strText, 0);
    // The interval is read back from the item just stored, or is 0 when there is no item.
    m_nItemInterval = m_TimeControl.GetItem(0) ? m_TimeControl.GetItem(0)->interval : 0;
    m_eReadOrder = order;
    m_bUseGdi = useGdi;
}

CCgStaticTextObject::~CCgStaticTextObject() = default;

void CCgStaticTextObject::SetFont(LOGFONTW& lf)
{
    if (!m_bVertical) {
        CCgTextObject::SetFont(lf);
        return;
    }
    m_logFont = lf;
    NormaliseFont(m_logFont, 900);
    // Cleared first and assigned again only after the loop, once the number of kept UTF-16 units
    // is known.
    m_strShowText.clear();
    CSize high;
    GetTextSize(QStringLiteral("高"), &m_logFont, high);
    m_nCharHeight = high.cy;
    // In 64 bits: a long column of tall cells must not wrap into a height that fits.
    std::int64_t column = high.cx, sum = 0;
    int kept = 0;
    const int n = static_cast<int>(m_strText.size());
    for (int i = 0, position = 0; i < n; ++position) {
        // A surrogate pair is one cell of two units, so i moves by units while position counts
        // cells.
        const int units = CellLength(m_strText, i);
        CSize c;
        if (units == 1) {
            char16_t ch = m_strText[i].unicode();
            GetRealCharSize(c, ch);
        } else {
            c = GetRealCellSize(m_strText.mid(i, units));
        }
        // A cell measured with no height takes the height of the probe character, so it still
        // fills a place in the column.
        const int h = c.cy ? c.cy : m_nCharHeight;
        column = std::max<std::int64_t>(column, c.cx);
        // Spacing comes before each cell but the first. With a drag size of 100, cells 30 high and
        // spacing 5, the sum runs 30, 65, 100, 135: three cells stay, since exactly 100 still
        // fits.
        const std::int64_t add = std::int64_t(h) + (position > 0 ? m_nCharSpace : 0);
        sum += add;
        // The first character stays even when it alone is taller than the drag size: a vertical
        // caption never comes out empty.
        if (sum > m_nDragSize && position > 0) {
            sum -= add;
            break;
        }
        kept += units;
        i += units;
    }
    m_strShowText = m_strText.left(kept);
    SetExtras();
    // The extras are added once to the whole column, after the fit test, so they don't reduce the
    // number of cells kept.
    m_nWidth = m_nTextWidth = m_nLineExtent = figmora::SaturateToInt(column + m_nExtraX);
    m_nHeight = figmora::SaturateToInt(sum + m_nExtraY);
}

int CCgStaticTextObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    if (!m_bVertical)
        return CCgTextObject::MakeBitmap(dc, x, y);
    return MakeBitmapVertical(dc, x, y);
}

int CCgStaticTextObject::MakeBitmapVertical(CgDrawContext& dc, int x, int y)
{
    QPainter* painter = dc.Painter();
    if (!painter)
        return 1;
    typeplan::OutlineText outline(Layer());
    // Lengths within the canvas, so that the cell arithmetic below cannot overflow.
    const int e = std::clamp(m_nEdgeWidth, -figmora::kMaxCanvasLength, figmora::kMaxCanvasLength), half = e / 2;
    const int extraY = std::clamp(m_nExtraY, -figmora::kMaxCanvasLength, figmora::kMaxCanvasLength);
    const int charSpace = std::clamp(m_nCharSpace, -figmora::kMaxCanvasLength, figmora::kMaxCanvasLength);
    if (e >= 1)
        outline.TextOutline(TextArgb(), EdgeArgb(), e);
    else
        outline.TextNoOutline(TextArgb());
    const QString family = m_logFont.FaceName();
    const int size = figmora::Magnitude(m_logFont.lfHeight, figmora::kMaxCanvasHeight);
    char16_t cjkProbe = u'国', latinProbe = u'Y';
    CSize cjk, latin;
    GetRealCharSize(cjk, cjkProbe);
    GetRealCharSize(latin, latinProbe);
    // Narrow characters are centred by one shared indent, taken from the width of Y: with a wide
    // cell of 40 and a Y of 24, each starts 8 further right.
    const int indent = (cjk.cx - latin.cx) / 2;
    int top = y + half;
    for (int i = 0; i < m_strShowText.size();) {
        const int units = CellLength(m_strShowText, i);
        const QString cell = m_strShowText.mid(i, units);
        const bool narrow = units == 1 && cell[0].unicode() < 256;
        const int left = x + half + (narrow ? indent : 0);
        const int height = (narrow ? latin.cy : cjk.cy) + extraY - e;
        // A space is not drawn but still moves top down by its cell height.
        if (cell != QLatin1String(" "))
            outline.DrawString(painter, family, 0, size, cell, QRect(left, top, m_nLineExtent - e, height),
                               typeplan::LayoutFormat::None);
        CSize c;
        if (units == 1) {
            char16_t ch = cell[0].unicode();
            GetRealCharSize(c, ch);
        } else {
            c = GetRealCellSize(cell);
        }
        // Must match the step in SetFont, including the fallback height, or the drawn column would
        // no longer fit the measured m_nHeight.
        top += (c.cy ? c.cy : m_nCharHeight) + charSpace;
        i += units;
    }
    return 1;
}

void CCgStaticTextObject::UpdateDragSize()
{
    if (m_bVertical && GetTextKind() != figmora::TextKind::MultiLine)
        m_nDragSize = m_nHeight;
    // Each call swaps the background's sides again, so a second call restores them.
    if (m_pBkObj)
        std::swap(m_pBkObj->m_nWidth, m_pBkObj->m_nHeight);
}
