/*
 * Feeds a crawling caption with successive pieces of its text, each cut to cover the fly range
 * unless the text runs out first. GetCurContent moves m_nTextPos through m_strText when crawling
 * forward, or down from the end of m_strReversed when crawling backward, and starts over after
 * reporting the last piece. ReInit has to prepare the reversed text and the position before pieces
 * are taken. The setters and ReInit guard this state with m_mtxSeg, which must be recursive
 * because they call one another while holding it.
 */
#include "Figmora/CCgTextCrawlObject.h"

#include "Figmora/CgCanvasLimits.h"

#include <algorithm>
#include <cstdlib>

FIGMORA_IMPLEMENT_DYNCREATE(CCgTextCrawlObject, CCgFlyTextObject)

namespace {

// Both lengths count UTF-16 units, not cells or pixels.
constexpr int kFirstSegmentLength = 20;
constexpr int kSegmentGrowth = 10;

// Moves a cut at `at` off the middle of a surrogate pair (forward: after it).
int WholeCells(const QString& text, int at)
{
    if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate())
        return at + 1;
    return at;
}

}  // namespace

CCgTextCrawlObject::CCgTextCrawlObject(const QString& text, int forward, figmora::Small_Lan_ReadOrder order,
                                       int useGdi)
    : CCgFlyTextObject(text)
{
    m_bForward = forward;
    // While the range is 0 the first trial length already satisfies GetCurContent, so segments
    // don't grow.
    m_nFlyRange = 0;
    m_strShowText.clear();
    m_eReadOrder = order;
    m_bUseGdi = useGdi;
    m_nGdiSegLen = 1600;
}

// The threads call this class's overrides: they stop before its part is gone.
CCgTextCrawlObject::~CCgTextCrawlObject()
{
    StopThreads();
}

int CCgTextCrawlObject::PreviewDo(int immediate)
{
    return StartFlyWithThreads(immediate);
}

int CCgTextCrawlObject::LeftCrawl(int advance)
{
    return ComposeStep(advance, true, false);
}

int CCgTextCrawlObject::RightCrawl(int advance)
{
    return ComposeStep(advance, false, false);
}

void CCgTextCrawlObject::SetMaxPageSize(int width, int height)
{
    std::lock_guard guard(m_mtxSeg);
    CCgObject::SetMaxPageSize(width, height);
    // Only ever narrows the range: a larger page later does not bring the old value back.
    m_nFlyRange = std::min(m_nFlyRange, width);
}

CCgObject::CRect CCgTextCrawlObject::GetBitmapRect()
{
    // The width is that of the visible window, not of the text.
    return {m_nStartX, m_nStartY, m_nStartX + m_nFlyRange, m_nStartY + m_nHeight};
}

void CCgTextCrawlObject::SetFlyRange(int range)
{
    std::lock_guard guard(m_mtxSeg);
    // The page width must not be negative here, since std::clamp needs its bounds in order.
    m_nFlyRange = std::clamp(range, 0, m_nMaxPageWidth);
}

// Computes the range and also stores it, so calling this changes how later segments are cut. With
// a background, it is the overlap of rc and the background less the left padding; without one, rc
// is ignored.
int CCgTextCrawlObject::GetFlyRange(const CRect& rc)
{
    std::lock_guard guard(m_mtxSeg);
    if (m_pBkObj) {
        const CRect box{m_pBkObj->m_nStartX, m_pBkObj->m_nStartY, m_pBkObj->m_nStartX + m_pBkObj->m_nWidth,
                        m_pBkObj->m_nStartY + m_pBkObj->m_nHeight};
        CRect common;
        const int width = figmora::IntersectRect(common, rc, box) ? common.Width() : 0;
        m_nFlyRange = std::max(0, width - std::abs(m_nLeftPadding));
    } else if (m_nStartX < m_nMaxPageWidth) {
        // Counts only the part of the text on the page: a start of -100, a width of 500 and a page
        // of 720 give 400.
        m_nFlyRange = std::max(0, std::min(m_nStartX + m_nWidth, m_nMaxPageWidth) - std::max(m_nStartX, 0));
    } else {
        m_nFlyRange = 0;
    }
    return m_nFlyRange;
}

void CCgTextCrawlObject::ToJustify(int& width)
{
    // Two fifths of the font height: a height of 60 trims 24, so 200 becomes 176, while a width of
    // 24 or less stays unchanged.
    const int trim = static_cast<int>(figmora::Magnitude(m_logFont.lfHeight, figmora::kMaxCanvasHeight) / 30.0 * 12);
    if (width > trim)
        width -= trim;
}

int CCgTextCrawlObject::GetFlyTextWidth(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Small-language text is measured as one run, not as a sum of separate characters.
    if (m_bSmallLan) {
        CSize size;
        if (m_bUseGdi)
            GetTextSizeByGdi(size, text);
        else
            GetTextSize(text, &m_logFont, size);
        return size.cx;
    }
    char16_t probe = u'都';
    CSize cjk;
    GetRealCharSize(cjk, probe);
    int width = 0, cells = 0;
    for (int i = 0; i < text.size(); i += CellLength(text, i)) {
        // Spacing is charged for each cell, the last included, and negative spacing counts as 0.
        // Three wide cells of 40 and two narrow ones of 20 with spacing 5 give 120 + 40 + 25 =
        // 185.
        ++cells;
        if (text[i].unicode() < 256) {
            char16_t ch = text[i].unicode();
            CSize c;
            GetRealCharSize(c, ch);
            width += c.cx;
        } else {
            width += cjk.cx;
        }
    }
    return width + cells * std::max(m_nCharSpace, 0);
}

// Hands out the next segment and sets last to 1 when it reaches the end of the text. An empty text
// gives an empty segment with last set. It takes no lock itself, although it moves the position
// that ReInit resets under m_mtxSeg.
int CCgTextCrawlObject::GetCurContent(QString& out, int& last)
{
    last = 0;
    const bool wordsReversed = m_eReadOrder == figmora::ReadOrderWords && m_bSmallLan;
    QString segment;
    if (m_bForward) {
        const QString rest = m_strText.mid(m_nTextPos);
        // GDI small-language text starts from a far longer trial length, which SetFont picks by
        // font height.
        int k = (m_bUseGdi && m_bSmallLan) ? m_nGdiSegLen : kFirstSegmentLength;
        if (k >= rest.size()) {
            k = static_cast<int>(rest.size());
        } else {
            for (;;) {
                k = WholeCells(rest, k);
                // With a range of 1000 and cells 40 wide without spacing, 20 units give 800, so
                // the length grows to 30, which gives 1200 and ends the loop.
                if (GetFlyTextWidth(rest.left(k)) >= m_nFlyRange)
                    break;
                k += kSegmentGrowth;
                if (k >= rest.size()) {
                    k = static_cast<int>(rest.size());
                    break;
                }
            }
        }
        // Small-language words are not cut: the segment runs on to the next blank.
        if (wordsReversed && k < rest.size() && rest[k] != QLatin1Char(' ')) {
            // The cut falls before the blank, so the next segment begins with it; without a
            // further blank the whole rest is taken.
            const qsizetype blank = rest.indexOf(QLatin1Char(' '), k);
            k = blank < 0 ? static_cast<int>(rest.size()) : static_cast<int>(blank);
        }
        segment = rest.left(k);
        m_nTextPos += k;
        if (m_nTextPos >= m_strText.size()) {
            last = 1;
            m_nTextPos = 0;
        }
    } else {
        // The reversed text is consumed from its right end: for 50 units the first segment is
        // units 30 to 49, and the position drops to 30.
        const QString before = m_strReversed.left(m_nTextPos);
        int k = kFirstSegmentLength;
        if (k >= before.size()) {
            k = static_cast<int>(before.size());
        } else {
            for (;;) {
                int from = static_cast<int>(before.size()) - k;
                if (from > 0 && before[from].isLowSurrogate() && before[from - 1].isHighSurrogate())
                    ++k;  // keep the pair whole, at the start of this segment
                if (GetFlyTextWidth(before.right(k)) >= m_nFlyRange)
                    break;
                k += kSegmentGrowth;
                if (k >= before.size()) {
                    k = static_cast<int>(before.size());
                    break;
                }
            }
        }
        if (wordsReversed) {
            const int from = static_cast<int>(before.size()) - k;
            if (from > 0 && before[from - 1] != QLatin1Char(' ')) {
                // Widens the segment leftwards to take in the whole word and the blank before it.
                // With 50 units, k at 20 and a blank at 26, k becomes 24.
                const qsizetype blank = before.lastIndexOf(QLatin1Char(' '), from - 1);
                k = static_cast<int>(before.size()) - (blank < 0 ? 0 : static_cast<int>(blank));
            }
        }
        segment = before.right(k);
        m_nTextPos -= k;
        if (m_nTextPos <= 0) {
            m_nTextPos = static_cast<int>(m_strReversed.size());
            last = 1;
        }
    }
    // Runs after the position has moved, so reordering the words cannot affect where the next
    // segment starts.
    if (wordsReversed)
        MakeStringReverseBySpace(segment, 1);
    // Every segment is as wide as its own text, so its picture holds all of it.
    m_nSegWidth = std::max(GetFlyTextWidth(segment), 1);
    m_nSegHeight = m_nHeight;
    out = segment;
    return 1;
}

void CCgTextCrawlObject::SetFont(LOGFONTW& lf)
{
    std::lock_guard guard(m_mtxSeg);
    // LOGFONT heights may be negative, so the magnitude is compared: 50 gives 1600 and 51 gives
    // 600.
    m_nGdiSegLen = figmora::Magnitude(lf.lfHeight, figmora::kMaxCanvasHeight) <= 50 ? 1600 : 600;
    CCgFlyTextObject::SetFont(lf);
    if (!m_bForward && !m_strShowText.isEmpty() && !m_bSmallLan)
        m_strShowText = figmora::ReverseKeepingPairs(m_strShowText);
}

void CCgTextCrawlObject::ReInit()
{
    std::lock_guard guard(m_mtxSeg);
    if (SwitchingItem()) {
        NoteSmallLanguage();
        ResetSegments();
    } else {
        // SetFont takes a non-const reference, so it gets a copy instead of the member it may be
        // rewriting.
        LOGFONTW font = m_logFont;
        SetFont(font);
        ResetRing();
    }
    m_nTextPos = 0;
    if (!m_bForward) {
        // Depends on m_bSmallLan, so it stays after the branch above. Word order is reversed by
        // blanks; other text is reversed character by character with surrogate pairs intact.
        if (m_bSmallLan && m_eReadOrder == figmora::ReadOrderWords) {
            m_strReversed = m_strText;
            MakeStringReverseBySpace(m_strReversed, 1);
        } else {
            m_strReversed = figmora::ReverseKeepingPairs(m_strText);
        }
        // Backward crawling starts at the end, so the reversed text must be built before its size
        // is read.
        m_nTextPos = static_cast<int>(m_strReversed.size());
    }
}

void CCgTextCrawlObject::OnNewItemContent(const QString& text)
{
    std::lock_guard guard(m_mtxSeg);
    TakeItemText(text);
    ReInit();
    // Signalled only once text and position are ready; a woken thread that needs m_mtxSeg still
    // waits until this returns.
    m_hGenEvent.Set();
}
