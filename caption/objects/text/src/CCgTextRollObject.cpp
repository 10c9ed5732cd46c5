/*
 * Rolls text vertically by feeding the fly-text base one segment after another. GetCurContent cuts
 * the next piece from m_nTextPos, long enough to fill the visible range, and the base's
 * ComposeStep, called through UpRoll and DownRoll, advances the picture. Forward text is read from
 * the start of m_strText, backward text from the end of m_strReversed. New content passes through
 * TakeItemText and ReInit before the generation event is set, under the same mutex that guards the
 * fly range.
 */
#include "Figmora/CCgTextRollObject.h"

#include <algorithm>
#include <cstdlib>

FIGMORA_IMPLEMENT_DYNCREATE(CCgTextRollObject, CCgFlyTextObject)

namespace {

constexpr int kFirstSegmentLength = 20;
constexpr int kSegmentGrowth = 10;

}  // namespace

// The range starts at zero, so GetFlyRange or SetFlyRange has to run before segments can be sized
// to the visible area.
CCgTextRollObject::CCgTextRollObject(const QString& text, int forward, figmora::Small_Lan_ReadOrder order, int useGdi)
    : CCgFlyTextObject(text)
{
    m_bForward = forward;
    m_nFlyRange = 0;
    m_strShowText.clear();
    m_eReadOrder = order;
    m_bUseGdi = useGdi;
    m_bVertical = 1;
}

// The threads call this class's overrides: they stop before its part is gone.
CCgTextRollObject::~CCgTextRollObject()
{
    StopThreads();
}

int CCgTextRollObject::PreviewDo(int immediate)
{
    return StartFlyWithThreads(immediate);
}

int CCgTextRollObject::UpRoll(int advance)
{
    return ComposeStep(advance, true, true);
}

int CCgTextRollObject::DownRoll(int advance)
{
    return ComposeStep(advance, false, true);
}

// The rectangle is as tall as the visible range, not as the whole text.
CCgObject::CRect CCgTextRollObject::GetBitmapRect()
{
    return {m_nStartX, m_nStartY, m_nStartX + m_nWidth, m_nStartY + m_nFlyRange};
}

int CCgTextRollObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    MakeBitmapVertical(dc, x, y);
    return 1;
}

void CCgTextRollObject::SetFlyRange(int range)
{
    std::lock_guard guard(m_mtxSeg);
    m_nFlyRange = std::clamp(range, 0, m_nMaxPageHeight);
}

// Works out the visible height and stores it as well as returning it. With a box it is the part of
// the box inside rc, less the top padding. Without one, text at -50 that is 400 tall on a 300 page
// gives min(350, 300) - 0 = 300.
int CCgTextRollObject::GetFlyRange(const CRect& rc)
{
    std::lock_guard guard(m_mtxSeg);
    if (m_pBkObj) {
        const CRect box{m_pBkObj->m_nStartX, m_pBkObj->m_nStartY, m_pBkObj->m_nStartX + m_pBkObj->m_nWidth,
                        m_pBkObj->m_nStartY + m_pBkObj->m_nHeight};
        CRect common;
        const int height = figmora::IntersectRect(common, rc, box) ? common.Height() : 0;
        m_nFlyRange = std::max(0, height - std::abs(m_nTopPadding));
    } else if (m_nStartY < m_nMaxPageHeight) {
        m_nFlyRange = std::max(0, std::min(m_nStartY + m_nHeight, m_nMaxPageHeight) - std::max(m_nStartY, 0));
    } else {
        m_nFlyRange = 0;
    }
    return m_nFlyRange;
}

// Steps by cell, so a surrogate pair or other multi-unit cell is measured once. A cell without
// height counts as m_nCharHeight, and spacing is added after the last cell too: three cells of 30
// with spacing 2 make 96.
int CCgTextRollObject::GetFlyTextHeight(const QString& text)
{
    int height = 0, cells = 0;
    for (int i = 0; i < text.size(); i += CellLength(text, i)) {
        ++cells;
        const int units = CellLength(text, i);
        CSize c;
        if (units == 1) {
            char16_t ch = text[i].unicode();
            GetRealCharSize(c, ch);
        } else {
            c = GetRealCellSize(text.mid(i, units));
        }
        height += c.cy < 1 ? m_nCharHeight : c.cy;
    }
    return height + cells * m_nCharSpace;
}

// With 60 characters of 30 pixels, no spacing and a range of 1000, the length grows 20, 30, 40
// until 1200 covers the range. The next call takes the remaining 20, sets last and rewinds the
// position. Empty text gives an empty piece with last set.
int CCgTextRollObject::GetCurContent(QString& out, int& last)
{
    last = 0;
    const QString source = m_bForward ? m_strText.mid(m_nTextPos) : m_strReversed.left(m_nTextPos);
    int k = kFirstSegmentLength;
    const auto piece = [&](int n) { return m_bForward ? source.left(n) : source.right(n); };
    if (k >= source.size()) {
        k = static_cast<int>(source.size());
    } else {
        for (;;) {
            const int cut = m_bForward ? k : static_cast<int>(source.size()) - k;
            // If the cut falls inside a surrogate pair, one more unit takes in the whole pair;
            // this holds from either end.
            if (cut > 0 && cut < source.size() && source[cut - 1].isHighSurrogate() && source[cut].isLowSurrogate())
                ++k;
            if (GetFlyTextHeight(piece(k)) >= m_nFlyRange)
                break;
            k += kSegmentGrowth;
            if (k >= source.size()) {
                k = static_cast<int>(source.size());
                break;
            }
        }
    }
    out = piece(k);
    if (m_bForward) {
        m_nTextPos += k;
        if (m_nTextPos >= m_strText.size()) {
            last = 1;
            m_nTextPos = 0;
        }
    } else {
        m_nTextPos -= k;
        if (m_nTextPos <= 0) {
            m_nTextPos = static_cast<int>(m_strReversed.size());
            last = 1;
        }
    }
    // The segment is as tall as its own text; the object keeps its size.
    m_nSegHeight = std::max(GetFlyTextHeight(out), 1);
    m_nSegWidth = m_nWidth;
    return 1;
}

// A change of item keeps the font and resets just the segments; otherwise the font is fitted again
// and the ring rebuilt. Backward text starts at the end of a fresh reversal, so m_strText must be
// set by now.
void CCgTextRollObject::ReInit()
{
    std::lock_guard guard(m_mtxSeg);
    if (SwitchingItem()) {
        NoteSmallLanguage();
        ResetSegments();
    } else {
        LOGFONTW font = m_logFont;
        SetFont(font);
        ResetRing();
    }
    m_nTextPos = 0;
    if (!m_bForward) {
        m_strReversed = figmora::ReverseKeepingPairs(m_strText);
        m_nTextPos = static_cast<int>(m_strReversed.size());
    }
}

// ReInit locks m_mtxSeg again on this thread, so the mutex has to allow nested locking. The event
// comes last, when text and position already match.
void CCgTextRollObject::OnNewItemContent(const QString& text)
{
    std::lock_guard guard(m_mtxSeg);
    TakeItemText(text);
    ReInit();
    m_hGenEvent.Set();
}
