#include "Figmora/CCgTextObject.h"

#include "Figmora/CgCanvasLimits.h"
#include "Figmora/CgSurface.h"

#include <Typeplan/OutlineText.h>
#include <Typeplan/QtTextLayer.h>

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

FIGMORA_IMPLEMENT_DYNCREATE(CCgTextObject, CCgObject)

namespace {

// ceil(2^24 / a) for a = 1..255 (the flicker filter's division by the mean alpha).
constexpr std::array<std::uint32_t, 256> kTextReciprocal = [] {
    std::array<std::uint32_t, 256> r{};
    for (std::uint32_t a = 1; a < 256; ++a)
        r[a] = ((1u << 24) + a - 1) / a;
    return r;
}();

}  // namespace

namespace {

constexpr char16_t kProbeCjk = u'国';
constexpr char16_t kProbeHeight = u'高';

bool SameFont(const LOGFONTW& a, const LOGFONTW& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfWeight == b.lfWeight &&
           a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut &&
           std::memcmp(a.lfFaceName, b.lfFaceName, sizeof a.lfFaceName) == 0;
}

std::uint32_t Argb(std::uint32_t colorRef, int alpha)
{
    const std::uint32_t r = colorRef & 0xFF, g = (colorRef >> 8) & 0xFF, b = (colorRef >> 16) & 0xFF;
    return (std::uint32_t(alpha & 0xFF) << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

typeplan::FontSpec figmora::FontSpecOf(const LOGFONTW& font)
{
    typeplan::FontSpec request;
    request.face = font.FaceName();
    // A height from a package or a command may be anything; no glyph is taller than the canvas.
    request.pixelHeight = std::max(1, figmora::Magnitude(font.lfHeight, figmora::kMaxCanvasHeight));
    request.weight = font.lfWeight > 0 ? font.lfWeight : 400;
    request.italic = font.lfItalic != 0;
    request.underline = font.lfUnderline != 0;
    request.strikeOut = font.lfStrikeOut != 0;
    return request;
}

CCgTextObject::CCgTextObject()
{
    m_logFont.lfHeight = -30;
    m_logFont.SetFaceName(QStringLiteral("黑体"));
}

CCgTextObject::~CCgTextObject() = default;

const ICgTextMeasurer& CCgTextObject::Layer() const
{
    if (m_hMeasureDC)
        return *m_hMeasureDC;
    static const typeplan::QtTextLayer fallback;
    return fallback;
}

std::uint32_t CCgTextObject::TextArgb() const
{
    return Argb(m_crTextColor, m_nTextAlpha);
}

std::uint32_t CCgTextObject::EdgeArgb() const
{
    return Argb(m_crEdgeColor, m_nEdgeAlpha);
}

int CCgTextObject::CellLength(const QString& text, int at)
{
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
        return 2;
    return 1;
}

// ---------------------------------------------------------------- measuring

int CCgTextObject::GetTextSize(const QString& text, LOGFONTW* font, CSize& size)
{
    font->lfWidth = 0;
    // Limited to the canvas, so that neither the negation nor the margin below can overflow.
    font->lfHeight = -figmora::Magnitude(font->lfHeight, figmora::kMaxCanvasHeight);
    const QSizeF box = Layer().MeasureString(text, figmora::FontSpecOf(*font));
    const int h = -font->lfHeight;
    // The measuring box of the original drawing library was a sixth of an em wider than the ink;
    // captions laid out over the years depend on that margin.
    size.cx = figmora::SaturateToInt(static_cast<std::int64_t>(box.width()) + (h * 96 / 72) / 6);
    size.cy = figmora::SaturateToInt(static_cast<std::int64_t>(box.height()));
    return 1;
}

void CCgTextObject::GetSingleEnCharSize(CSize& size)
{
    GetTextSize(QStringLiteral("a"), &m_logFont, size);
}

void CCgTextObject::GetSingleZnCharSize(CSize& size)
{
    GetTextSize(QString(QChar(kProbeHeight)), &m_logFont, size);
}

figmora::CSize CCgTextObject::GetRealCellSize(const QString& cell)
{
    if (!SameFont(m_cellSizesFont, m_logFont)) {
        m_cellSizes.clear();
        m_cellSizesFont = m_logFont;
    }
    if (const auto it = m_cellSizes.find(cell); it != m_cellSizes.end())
        return it->second;
    CSize size;
    if (!(cell.size() == 1 && cell[0].unicode() == 0)) {
        // A character inside a run is narrower than alone: the run's width with and without it.
        CSize both, probe, alone;
        GetTextSize(QString(QChar(kProbeHeight)) + cell, &m_logFont, both);
        GetTextSize(QString(QChar(kProbeHeight)), &m_logFont, probe);
        GetTextSize(cell, &m_logFont, alone);
        size = {both.cx - probe.cx, alone.cy};
    } else {
        CSize alone;
        GetTextSize(cell, &m_logFont, alone);
        size = {0, alone.cy};
    }
    m_cellSizes.emplace(cell, size);
    return size;
}

void CCgTextObject::GetRealCharSize(CSize& size, char16_t& ch)
{
    if (ch == u' ')
        ch = u'k';
    else if (ch == 0xFEFF)
        ch = 0xBFED;
    size = GetRealCellSize(QString(QChar(ch)));
}

void CCgTextObject::GetRealStringSize(CSize& size, const QString& text, int vertical)
{
    size = {};
    if (vertical) {
        CSize en, zn;
        GetTextSize(QStringLiteral("a"), &m_logFont, en);
        GetTextSize(QString(QChar(kProbeHeight)), &m_logFont, zn);
        for (int i = 0; i < text.size(); i += CellLength(text, i)) {
            const CSize& c = text[i].unicode() < 256 ? en : zn;
            size.cy += c.cy;
            size.cx = std::max(size.cx, c.cx);
        }
        return;
    }
    for (int i = 0; i < text.size();) {
        const int n = CellLength(text, i);
        QString cell = text.mid(i, n);
        if (cell == QLatin1String(" "))
            cell = QStringLiteral("k");
        else if (cell.size() == 1 && cell[0].unicode() == 0xFEFF)
            cell = QString(QChar(0xBFED));
        const CSize c = GetRealCellSize(cell);
        size.cx += c.cx;
        size.cy = std::max(size.cy, c.cy);
        i += n;
    }
}

int CCgTextObject::GetTextSizeByGdi(CSize& size, const QString& text)
{
    const QSize extent = Layer().GdiExtent(text, figmora::FontSpecOf(m_logFont));
    size = {extent.width(), extent.height()};
    return 1;
}

int CCgTextObject::IsSmallLanChar(char16_t ch)
{
    int small = 0;
    if (ch >= 0x100) {
        // Surrogates stand for characters beyond the basic plane: mostly CJK extensions and
        // symbols, none of which needs shaping or word-wise reversal.
        const bool excluded = (ch >= 0x2E80 && ch <= 0xA4CF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
                              (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0x2013 && ch <= 0x201D) ||
                              (ch >= 0xFF01 && ch <= 0xFF1F) || (ch >= 0xD800 && ch <= 0xDFFF);
        small = excluded ? 0 : 1;
    } else if (ch >= 0x80) {
        small = 1;
    } else {
        small = m_bPrevSmallLan ? 1 : 0;
    }
    m_bSmallLan = small;
    return small;
}

// ---------------------------------------------------------------- font and fitting

void CCgTextObject::NormaliseFont(LOGFONTW& lf, int weight) const
{
    lf.lfWeight = weight;
    lf.lfOutPrecision = 0;
    lf.lfClipPrecision = 0;
    lf.lfQuality = 2;  // proof quality
}

void CCgTextObject::SetFont(LOGFONTW& lf)
{
    m_logFont = lf;
    NormaliseFont(m_logFont, 400);
    m_logFont.lfPitchAndFamily = 2;  // variable pitch
    if (m_nBkModeVisible) {
        // The caller sized the object; its text is shown whole.
        m_strShowText = m_strText;
        return;
    }
    CSize high;
    GetTextSize(QString(QChar(kProbeHeight)), &m_logFont, high);
    const int lineHeight = high.cy;
    SetExtras();

    m_bPrevSmallLan = m_bSmallLan;
    const QString& text = m_strText;
    const int n = static_cast<int>(text.size());
    if (n > 0) {
        int small = IsSmallLanChar(text[0].unicode());
        if (!small && n > 2)
            small = IsSmallLanChar(text[2].unicode());
        m_bSmallLan = small;
    }

    // Walk the positions 0..n; position n is the end of the text, a cell of width 0. A surrogate
    // pair is one position: it is kept or dropped whole.
    const bool byGdi = m_bUseGdi && m_bSmallLan;
    // In 64 bits: a long text of wide cells must not wrap into a width that fits.
    std::int64_t width = 0;
    int kept = 0;
    for (int i = 0, position = 0; i <= n; ++position) {
        const int units = i < n ? CellLength(text, i) : 0;
        const std::int64_t previous = width;
        if (byGdi) {
            width = Layer().GdiExtent(text.left(i + std::max(units, 1)), figmora::FontSpecOf(m_logFont)).width();
        } else {
            int cell = 0;
            if (i < n) {
                QString unit = text.mid(i, units);
                if (units == 1) {
                    char16_t ch = unit[0].unicode();
                    CSize c;
                    GetRealCharSize(c, ch);
                    cell = c.cx;
                } else {
                    cell = GetRealCellSize(unit).cx;
                }
            }
            width += std::int64_t(cell) + m_nExtraX + (position > 0 ? m_nCharSpace : 0);
        }
        if (!m_bNoFit && width > m_nDragSize) {
            width = previous;
            break;
        }
        kept += units;
        if (!m_bNoFit && width == m_nDragSize)
            break;
        if (i == n)
            break;
        i += units;
    }
    m_strShowText = text.left(std::min(kept, n));
    m_nWidth = m_nTextWidth = figmora::SaturateToInt(width);
    m_nHeight = m_nLineExtent =
        figmora::SaturateToInt(std::min<std::int64_t>(std::int64_t(lineHeight) + m_nExtraY, m_nMaxPageHeight));
}

void CCgTextObject::SetExtras()
{
    // The outline and the margins widen every cell; a crafted margin must not overflow doubling.
    m_nExtraX = figmora::SaturateToInt(std::max<std::int64_t>(m_nEdgeWidth, 2 * std::int64_t(m_nLeftMargin)));
    m_nExtraY = figmora::SaturateToInt(std::max<std::int64_t>(m_nEdgeWidth, 2 * std::int64_t(m_nTopMargin)));
}

void CCgTextObject::SetAtr(FontAtrribute& attr)
{
    m_crTextColor = attr.textColor;
    m_crEdgeColor = attr.edgeColor;
    m_nEdgeWidth = attr.edgeWidth;
    m_crBkColor = attr.bkColor;
    // One alpha for text and outline: senders have always left the record's edge alpha unset.
    m_nTextAlpha = attr.textAlpha & 0xFF;
    m_nEdgeAlpha = attr.textAlpha & 0xFF;
    LOGFONTW font = attr.font;
    SetFont(font);
}

void CCgTextObject::SetWord(QString text)
{
    if (!text.isEmpty() && text[0].unicode() == 0xFEFF)
        text.remove(0, 1);
    m_strText = text;
    if (const Obj_TimeControlItem* first = m_TimeControl.GetItem(0); first && !first->text.isNull())
        m_TimeControl.SetItemText(0, m_strText);
}

// ---------------------------------------------------------------- drawing

int CCgTextObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    return MakeBitmapHorizontal(dc, x, y);
}

int CCgTextObject::MakeBitmapHorizontal(CgDrawContext& dc, int x, int y)
{
    return MakeBitmapHorizontal(dc, x, y, m_nWidth, m_nHeight);
}

int CCgTextObject::MakeBitmapHorizontal(CgDrawContext& dc, int x, int y, int width, int height)
{
    if (m_strShowText.isEmpty())
        return 0;
    QPainter* painter = dc.Painter();
    if (!painter)
        return 0;
    // Far beyond any segment or canvas, and far from overflowing when offset below.
    constexpr int kMaxDrawExtent = 1 << 24;
    width = std::clamp(width, 0, kMaxDrawExtent);
    height = std::clamp(height, 0, kMaxDrawExtent);
    const ICgTextMeasurer& layer = Layer();
    typeplan::OutlineText outline(layer);
    // Lengths within the canvas, so that the cell arithmetic below cannot overflow.
    const int e = std::clamp(m_nEdgeWidth, -figmora::kMaxCanvasLength, figmora::kMaxCanvasLength), half = e / 2;
    const int extraX = std::clamp(m_nExtraX, -figmora::kMaxCanvasLength, figmora::kMaxCanvasLength);
    const int charSpace = std::clamp(m_nCharSpace, -figmora::kMaxCanvasLength, figmora::kMaxCanvasLength);
    if (e >= 1)
        outline.TextOutline(TextArgb(), EdgeArgb(), e);
    else
        outline.TextNoOutline(TextArgb());
    const QString family = m_logFont.FaceName();
    const int size = figmora::Magnitude(m_logFont.lfHeight, figmora::kMaxCanvasHeight);
    char16_t probe = kProbeCjk;
    CSize cjk;
    GetRealCharSize(cjk, probe);

    const bool cells = !m_bSmallLan && !m_bDrawWhole;
    if (cells) {
        // Faces place their glyphs differently inside the line: move the text so that the probe
        // character's ink lies within the line.
        typeplan::FontSpec font = figmora::FontSpecOf(m_logFont);
        const QRect bounds = layer.PathBounds(QString(QChar(kProbeCjk)), font,
                                              QRect(x + half, y + half, extraX + cjk.cx - e, m_nLineExtent - e),
                                              typeplan::LayoutFormat::CentreTop);
        const int top = bounds.top(), bottom = bounds.top() + bounds.height();
        if (!bounds.isEmpty()) {
            if (top < y)
                y += y - top;
            else if (bottom > y + m_nLineExtent)
                y -= bottom - y - m_nLineExtent;
        }
    }

    if (m_bSmallLan) {
        if (m_bUseGdi) {
            GdiDrawText(dc, m_logFont, CRect{x, y, x + width, y + height});
        } else {
            outline.DrawString(painter, family, 0, size, m_strShowText,
                               QRect(x + half, y + half, width - e, m_nLineExtent - e), typeplan::LayoutFormat::None);
        }
        return 1;
    }
    if (m_bDrawWhole) {
        GdiPlusDrawText(dc, m_logFont, CRect{x, y, x + width, y + height});
        return 1;
    }
    int left = x + half;
    for (int i = 0; i < m_strShowText.size();) {
        const int units = CellLength(m_strShowText, i);
        const QString cell = m_strShowText.mid(i, units);
        int w = cjk.cx;
        if (units == 1 && cell[0].unicode() < 256) {
            char16_t ch = cell[0].unicode();
            CSize c;
            GetRealCharSize(c, ch);
            w = c.cx;
        }
        const int cellWidth = w + extraX - e;
        if (cell != QLatin1String(" "))
            outline.DrawString(painter, family, 0, size, cell, QRect(left, y + half, cellWidth, m_nLineExtent - e),
                               typeplan::LayoutFormat::CentreTop);
        left += cellWidth + charSpace;
        i += units;
    }
    return 1;
}

void CCgTextObject::GdiPlusDrawText(CgDrawContext& dc, const LOGFONTW& font, const CRect& rect)
{
    if (QPainter* painter = dc.Painter())
        Layer().DrawWhole(*painter, m_strShowText, figmora::FontSpecOf(font),
                          QRect(rect.left, rect.top, rect.Width(), rect.Height()), Argb(m_crTextColor, 255));
}

void CCgTextObject::GdiDrawText(CgDrawContext& dc, const LOGFONTW& font, const CRect& rect)
{
    QPainter* painter = dc.Painter();
    if (!painter)
        return;
    // Black text is drawn white so that the alpha fix-up can read its coverage from the red byte.
    const std::uint32_t colour = (m_bReverBlack && m_crTextColor == 0) ? 0xFFFFFFu : m_crTextColor;
    Layer().DrawGdi(*painter, m_strShowText, figmora::FontSpecOf(font),
                    QRect(rect.left, rect.top, rect.Width(), rect.Height()), Argb(colour, 255));
}

void CCgTextObject::BeginToHandeSmLanByGdi(std::uint32_t* pixels, int count)
{
    if (!pixels || !m_bUseGdi || !m_bSmallLan)
        return;
    std::fill(pixels, pixels + std::max(count, 0), m_dwSmallLanFill);
}

void CCgTextObject::HandleSmallLanByGdi(std::uint32_t* pixels, int count)
{
    if (!pixels || !m_bUseGdi || !m_bSmallLan)
        return;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        if (p == 0)
            continue;
        if (m_crTextColor != 0)
            pixels[i] = p | 0xFF000000u;
        else
            pixels[i] = ((p >> 16) & 0xFFu) << 24;  // black, as opaque as the white rendering was bright
    }
}

void CCgTextObject::WeakeFlicker(std::uint32_t* pixels, int width, int height)
{
    if (!pixels || width < 3 || height < 3)
        return;
    const std::size_t stride = std::size_t(width) * 4;
    auto* out = reinterpret_cast<std::uint8_t*>(pixels);
    // The filter reads the rows as they were: three rows of them are kept in a ring (row y + 1 is
    // taken before row y is written). The ring is the calling thread's and kept, since a crawl's
    // segment thread filters every segment and a copy of the whole picture per call cost a fresh
    // allocation, and its page faults, each time.
    thread_local std::vector<std::uint8_t> ring;
    // The kernel is (1 4 1 / 2 16 2 / 1 4 1) / 32: per byte column, the side weight (up + 2 mid +
    // down) and the centre weight (up + 4 mid + down, times 4) are summed once for the row, in a
    // loop the compiler vectorises, and each pixel adds three of them per channel.
    thread_local std::vector<std::uint16_t> sums;
    if (ring.size() < 3 * stride)
        ring.resize(3 * stride);
    if (sums.size() < 2 * stride)
        sums.resize(2 * stride);
    const auto row = [&](int y) { return ring.data() + std::size_t(y % 3) * stride; };
    std::memcpy(row(0), out, stride);
    std::memcpy(row(1), out + stride, stride);
    const int textAlpha = m_nTextAlpha;
    // v x textAlpha / a by a multiply: (x * ceil(2^24 / a)) >> 24 is x / a exactly while
    // x < 2^24 / a, which holds for x <= 255 x 255 and a <= 255. Another text alpha divides.
    const bool byReciprocal = textAlpha >= 0 && textAlpha <= 255;
    std::uint16_t* side = sums.data();
    std::uint16_t* centre = sums.data() + stride;
    for (int y = 1; y < height - 1; ++y) {
        std::memcpy(row(y + 1), out + std::size_t(y + 1) * stride, stride);
        const std::uint8_t* up = row(y - 1);
        const std::uint8_t* mid = row(y);
        const std::uint8_t* down = row(y + 1);
        for (std::size_t i = 0; i < stride; ++i) {
            const auto around = std::uint16_t(up[i] + down[i]);
            side[i] = std::uint16_t(around + 2 * mid[i]);
            centre[i] = std::uint16_t(4 * (around + 4 * mid[i]));
        }
        std::uint8_t* dst = out + std::size_t(y) * stride;
        for (int x = 1; x < width - 1; ++x) {
            const std::size_t c = std::size_t(x) * 4;
            const auto mean = [&](std::size_t k) {
                return std::uint32_t(side[c - 4 + k] + side[c + 4 + k] + centre[c + k]) >> 5;
            };
            const std::uint32_t a = mean(3);
            for (std::size_t k = 0; k < 3; ++k) {
                int v = int(mean(k));
                // a channel brighter than its alpha allows stays 255
                if (a != 0 && byReciprocal)
                    v = std::min(255, int((std::uint64_t(std::uint32_t(v) * std::uint32_t(textAlpha)) *
                                           kTextReciprocal[a]) >> 24));
                else if (a != 0)
                    v = std::min(255, v * textAlpha / int(a));
                dst[c + k] = static_cast<std::uint8_t>(v);
            }
            dst[c + 3] = static_cast<std::uint8_t>(a);
        }
    }
}

// ---------------------------------------------------------------- frames

int CCgTextObject::PreviewDo(int immediate)
{
    if (BeToGoNextItemByLiveTime(1))
        GetNextItemByLiveTime(immediate);
    if (CreateBitmapDC()) {
        QPainter painter(&m_surface->Image());
        CgDrawContext context(&painter, m_hMeasureDC);
        MakeBitmap(context, 0, 0);
    }
    return 1;
}

int CCgTextObject::Doit()
{
    if (m_bNeedContent && m_TimeControl.GetCount() == 0)
        return 0;
    if (m_nRepeat == 0) {
        m_bVisible = 0;
        return 0;
    }
    if (TimeBeToStop()) {
        m_bVisible = 0;
        m_bRunningTime = 0;
        return 0;
    }
    if (!m_bRunningTime && !TimeBeToStart())
        return 0;
    m_bRunningTime = 1;
    if (!IsTimeToGotoItem())
        return 0;
    if (BeToGoNextItemByLiveTime(0) && GetNextItemByLiveTime(0)) {
        CCgObject::PreviewDo(0);
        m_bDibMapReady = 0;
        m_bLiveTimeOver = 0;
    }
    if (m_bLiveTimeOver)
        return 0;
    if (m_bDibMapReady)
        return 1;
    if (!ReadBackDibMap())
        return 0;
    HandleSmallLanByGdi(m_pDibMap.get(), m_nWidth * m_nHeight);
    WeakeFlicker(m_pDibMap.get(), m_nWidth, m_nHeight);
    return 1;
}

void CCgTextObject::Uninit()
{
    CCgObject::Uninit();
    m_nWidth = m_nTextWidth;
}

// ---------------------------------------------------------------- content list

int CCgTextObject::GetNextItemByLiveTime(int immediate)
{
    const int count = m_TimeControl.GetCount();
    int result = 0;
    for (;;) {
        const int began = m_nCurItem;
        int found = -1;
        for (int i = std::max(m_nCurItem, 0); i < count; ++i) {
            if (m_TimeControl.GetItem(i)->liveTime != 0) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            m_nCurItem = found;
            OnTimeCtrlListRow(found);
            result = 1;
            break;
        }
        if (m_nRepeat > 0)
            --m_nRepeat;
        if (began == 0) {
            // Nothing in the whole list has a live time: the list is over, whatever the repeat was.
            m_nRepeat = 0;
            break;
        }
        m_nCurItem = 0;
        if (m_nRepeat == 0)
            break;
    }
    if (m_nItemLiveTime != 0) {
        const Obj_TimeControlItem* item = m_TimeControl.GetItem(m_nCurItem);
        m_nItemInterval = immediate ? 0 : (item ? item->interval : 0);
    }
    return result;
}

void CCgTextObject::OnTimeCtrlListRow(int index)
{
    const Obj_TimeControlItem* item = m_TimeControl.GetItem(index);
    if (!item)
        return;
    m_nItemLiveTime = item->liveTime;
    if (item->fromFile)
        read_text(m_strText, item->text, -1, 0);
    else
        m_strText = item->text;
    LOGFONTW font = m_logFont;
    SetFont(font);
}

std::uint32_t CCgTextObject::GetDTFormat(int type)
{
    constexpr std::uint32_t kSingleLine = 0x20;
    switch (type) {
    case 1:
    case 2:
    case 5: {
        const std::uint32_t vertical = (m_nAlignType & 0x8) ? 0x8 : (m_nAlignType & 0x4);
        const std::uint32_t horizontal = type == 1 ? 0x0 : type == 2 ? 0x2 : 0x1;
        m_nAlignType = vertical | kSingleLine | horizontal;
        break;
    }
    case 3:
    case 4:
    case 6: {
        const std::uint32_t horizontal = (m_nAlignType & 0x2) ? 0x2 : (m_nAlignType & 0x1);
        const std::uint32_t vertical = type == 3 ? 0x0 : type == 4 ? 0x8 : 0x4;
        m_nAlignType = horizontal | kSingleLine | vertical;
        break;
    }
    default:
        break;
    }
    return 0;
}
