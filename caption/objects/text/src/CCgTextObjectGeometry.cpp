// Editing geometry of text objects and their background box.

#include "Figmora/CCgObjBkFillRectObject.h"
#include "Figmora/CCgTextObject.h"
#include "Figmora/CgCanvasLimits.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// Upper limit for lfHeight in SetRectangle. Heights here are negative, so std::min keeps the
// larger glyph: a computed -4 becomes -10, while -20 stays.
constexpr int kMaxFontHeight = -10;  // characters never smaller than 10 pixels
constexpr int kMinFontWidth = 5;

}  // namespace

// With a background box the box answers for the whole object, so a click on its padding counts as
// a hit on the text.
int CCgTextObject::HitTest(CPoint point, int withHandles, int scale)
{
    if (m_pBkObj)
        return m_pBkObj->HitTest(point, withHandles, scale);
    return CCgObject::HitTest(point, withHandles, scale);
}

// The box is asked first, but unlike in HitTest a miss there still falls through to the object's
// own rectangle.
int CCgTextObject::Intersects(const CRect& rect)
{
    if (m_pBkObj && m_pBkObj->Intersects(rect))
        return 1;
    return CCgObject::Intersects(rect) ? 1 : 0;
}

// Resizes the text by scaling its font, since the object's size follows from the font. Returns 1
// when the font changed. A rectangle of the present size just moves the object and gives 0; a
// change too small to shift either font measure by a whole unit also gives 0 and leaves the start
// point alone.
int CCgTextObject::SetRectangle(const CRect& rect, int handle)
{
    const int newWidth = std::abs(rect.Width()), newHeight = std::abs(rect.Height());
    if (newWidth == m_nWidth && newHeight == m_nHeight) {
        m_nStartX = rect.left;
        m_nStartY = rect.top;
        return 0;
    }
    m_nDragSize = m_bVertical ? rect.Height() : rect.Width();
    // Kept before the height step, whose SetFont may already alter m_nWidth; the width ratio below
    // has to be taken against the size the drag began with.
    const int oldWidth = m_nWidth;
    bool changed = false;

    if (m_nHeight != 0) {
        const double h = m_logFont.lfHeight;
        // The font height scales with the rectangle. Height 100 with lfHeight -40 dragged to 50
        // gives dH = 0.5 * -40 + 40 = 20, so the new lfHeight is -20. Steps under one unit are
        // dropped because the cast to int would lose them.
        const double dH = double(rect.Height()) / double(m_nHeight) * h - h;
        if (std::fabs(dH) >= 1) {
            m_logFont.lfHeight = std::min(static_cast<int>(h + dH), kMaxFontHeight);
            SetFont(m_logFont);
            changed = true;
        }
    }
    if (rect.Width() != oldWidth && oldWidth != 0) {
        // lfWidth 0 lets the font choose its width, and a ratio of zero would stay zero, so half
        // the height serves as the starting width. With lfHeight -40 that is 20, and widening from
        // 200 to 300 gives dW = 10 and lfWidth 30.
        if (m_logFont.lfWidth == 0)
            m_logFont.lfWidth = std::abs(m_logFont.lfHeight / 2);
        const double wf = m_logFont.lfWidth;
        const double dW = double(rect.Width()) / double(oldWidth) * wf - wf;
        if (std::fabs(dW) >= 1) {
            m_logFont.lfWidth = std::max(static_cast<int>(wf + dW), kMinFontWidth);
            SetFont(m_logFont);
            changed = true;
        }
    }
    if (!changed)
        return 0;
    // The fitted size seldom equals the dragged rectangle, so the edge opposite the handle is held
    // in place. With rect.right 300 and a fitted width of 180, handle 1, 7 or 8 puts the left edge
    // at 120. This must follow SetFont, which settles m_nWidth and m_nHeight. The remaining
    // handles keep the start point.
    switch (handle) {
    case 1:
        m_nStartX = rect.right - m_nWidth;
        m_nStartY = rect.bottom - m_nHeight;
        break;
    case 2:
    case 3:
        m_nStartY = rect.bottom - m_nHeight;
        break;
    case 7:
    case 8:
        m_nStartX = rect.right - m_nWidth;
        break;
    default:
        break;
    }
    return 1;
}

// Without a box the base class moves the handle. With one, the box is resized first and the text
// is then placed and fitted inside it; that path returns 1 whether or not the box accepted the
// move.
int CCgTextObject::MoveHandleTo(int handle, CPoint point)
{
    if (!m_pBkObj)
        return CCgObject::MoveHandleTo(handle, point);
    if (!m_pBkObj->MoveHandleTo(handle, point))
        return 1;  // the box refused: nothing moves, and the editor carries on
    const int bx = m_pBkObj->m_nStartX, by = m_pBkObj->m_nStartY;
    const int bw = m_pBkObj->m_nWidth, bh = m_pBkObj->m_nHeight;
    const int lp = m_nLeftPadding, tp = m_nTopPadding;
    // Handles that move the left or top edge of the box carry the text along, a padding inside the
    // new edge.
    if (handle == 1 || handle == 7 || handle == 8)
        m_nStartX = bx + lp;
    if (handle == 1 || handle == 2 || handle == 3)
        m_nStartY = by + tp;

    // The drag size each handle gives, by kind and direction; some handles only refit.
    const figmora::TextKind kind = GetTextKind();
    const bool vertical = m_bVertical != 0;
    // Stays empty when the handle leaves the drag size as it is, which a plain int could not tell
    // from a size of zero.
    std::optional<int> drag;
    bool refit = false;
    // Multi-line text takes its drag size across the reading direction: from the box width when
    // vertical, from its height when horizontal. The other kinds below measure along it, so a
    // horizontal line in a box 400 wide with left padding 10 gets 390 from handle 4.
    if (kind == figmora::TextKind::MultiLine) {
        switch (handle) {
        case 3: vertical ? void(drag = bw - lp) : void(refit = true); break;
        case 4: if (vertical) drag = bw - lp; break;
        case 6: if (!vertical) drag = bh - tp; break;
        case 7: vertical ? void(refit = true) : void(drag = bh - tp); break;
        default: break;
        }
    } else if (vertical) {
        switch (handle) {
        case 1:
        case 2:
        case 3:
        case 6:
        case 7: drag = bh - tp; break;
        case 5: if (kind == figmora::TextKind::Moving) drag = bh; break;
        default: break;
        }
    } else {
        switch (handle) {
        case 1:
        case 3:
        case 4:
        case 7:
        case 8: drag = bw - lp; break;
        case 5: if (kind == figmora::TextKind::Moving) drag = bw; break;
        default: break;
        }
    }
    if (drag)
        m_nDragSize = *drag;
    // SetFont comes after the drag size is stored, so the fit works with the new value. A refit
    // alone repeats it with the old one.
    if (drag || refit)
        SetFont(m_logFont);
    return 1;
}

// The caller's colour is ignored; the text kind picks it. Moving text has one colour with a box
// and another without, the other kinds keep theirs in both cases.
void CCgTextObject::DrawTracker(QPainter& dc, int scale, std::uint32_t /*colour*/)
{
    const figmora::TextKind kind = GetTextKind();
    if (m_pBkObj) {
        const std::uint32_t c = kind == figmora::TextKind::Moving      ? 0xCD5A6A
                                : kind == figmora::TextKind::MultiLine ? 0x7E6201
                                                                       : 0xE5E5E5;
        m_pBkObj->DrawTracker(dc, scale, c);
        return;
    }
    const std::uint32_t c = kind == figmora::TextKind::Moving      ? 0x6BB76D
                            : kind == figmora::TextKind::MultiLine ? 0x7E6201
                                                                   : 0xE5E5E5;
    CCgObject::DrawTracker(dc, scale, c);
}

// The background goes first, or its fill would cover the glyphs.
void CCgTextObject::Draw(QPainter& dc)
{
    MakeBkRectBitmap(&dc, m_crBkColor);
    CgDrawContext context(&dc, m_hMeasureDC);
    MakeBitmap(context, m_nStartX, m_nStartY);
}

// Builds the box around a text area of the given size. For pos.x 50, width 200 and left padding 10
// the box starts at 40 and is 220 wide. Returns 0 for an empty size, before the existing box is
// touched.
int CCgTextObject::CreateBkObj(CPoint pos, int pageWidth, int pageHeight, int width, int height, int visible)
{
    if (width <= 0 || height <= 0)
        return 0;
    DeleteBkObj();
    auto box = std::make_unique<CCgObjBkFillRectObject>();
    // In 64 bits: paddings come from packages and commands; a box beyond the canvas gets no
    // surface (CCgObject::CreateBitmapDC) rather than a wrapped size.
    box->m_nStartX = figmora::SaturateToInt(std::int64_t(pos.x) - m_nLeftPadding);
    box->m_nStartY = figmora::SaturateToInt(std::int64_t(pos.y) - m_nTopPadding);
    box->m_hOwnerDC = m_hOwnerDC;
    if (!box->m_hMeasureDC)
        box->m_hMeasureDC = m_hMeasureDC;
    box->SetMaxPageSize(pageWidth, pageHeight);
    box->m_bVisible = visible;
    box->m_nWidth = figmora::SaturateToInt(std::int64_t(width) + 2 * std::int64_t(m_nLeftPadding));
    box->m_nHeight = figmora::SaturateToInt(std::int64_t(height) + 2 * std::int64_t(m_nTopPadding));
    box->UpdateWHMutiple();
    box->m_clrFill = m_crBkColor;
    m_pBkObj = box.release();  // owned from here on: the base deletes it with this object
    m_bBkObjBeDelete = 1;
    return 1;
}

// Moves the box to the text's present position and fills it; the box size stays as it was. The
// colour holds alpha in its top byte, then blue, green and red: 0x80FF0000 is blue at alpha 128.
// Does nothing without a painter or a box.
void CCgTextObject::MakeBkRectBitmap(QPainter* dc, std::uint32_t colour)
{
    if (!dc || !m_pBkObj)
        return;
    m_pBkObj->m_nStartX = m_nStartX - m_nLeftPadding;
    m_pBkObj->m_nStartY = m_nStartY - m_nTopPadding;
    const int alpha = int(colour >> 24), r = int(colour & 0xFF), g = int((colour >> 8) & 0xFF),
              b = int((colour >> 16) & 0xFF);
    dc->fillRect(QRect(m_pBkObj->m_nStartX, m_pBkObj->m_nStartY, m_pBkObj->m_nWidth, m_pBkObj->m_nHeight),
                 QColor(r, g, b, alpha));
}
