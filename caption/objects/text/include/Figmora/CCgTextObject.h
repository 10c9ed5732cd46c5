#pragma once
// CCgTextObject: the base of every caption text (single- and multi-line text, clock, countdown,
// crawls and rolls). It holds the text, its font and colours, measures characters through the text
// layer of its owner context (Typeplan), fits the text into its drag size, draws it character by
// character with outlines, filters the pixels it reads back, and steps its content list by live
// time, reading items from text files where an item says so.
//
// Threads: as CCgObject, one thread at a time (the page renderer's generation thread or the
// editor's interface thread); moving text and the countdown add their own locks. Public fields are
// read and written directly by the page renderer, the editor and the project reader.
//
// Failures come back as 0 or false and leave the object as it was; nothing throws.
#include "Figmora/CCgObject.h"
#include "Figmora/FontAtrribute.h"

#include <QString>

#include <cstdint>
#include <unordered_map>

namespace typeplan {
struct FontSpec;
}

namespace figmora {

struct CSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

// Reading order of small-language text (scripts written right to left, or needing shaping).
enum Small_Lan_ReadOrder : int { ReadOrderWords = 0, ReadOrderCharacters = 1 };

// What kind of text an object is, for the editor's tracker colours and handle rules.
enum class TextKind { Invalid = 0, Plain, MultiLine, Moving };

// The most bytes a content text file may have: such files come from peer-written content lists
// and packages, and are read on the render thread.
inline constexpr std::int64_t kMaxContentFileBytes = 1 << 20;

// The typeplan font for a LOGFONT: face, |lfHeight| pixels (1 at least), weight (400 for 0).
typeplan::FontSpec FontSpecOf(const LOGFONTW& font);

}  // namespace figmora

class CCgTextObject : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(CCgTextObject)
public:
    using CSize = figmora::CSize;

    CCgTextObject();
    ~CCgTextObject() override;

    // --- replaced operations of CCgObject ---
    using CCgObject::MoveTo;
    // The box's HitTest when there is a box, else the base's.
    int HitTest(CPoint point, int withHandles, int scale) override;
    // 1 when the box or the object meets rect.
    int Intersects(const CRect& rect) override;
    // Without a box the base's. With one, the box drags first; a refused drag changes nothing
    // (the result is still 1, as the editor expects); then the text follows the box and its drag
    // size follows the handle's rule for this kind of text.
    int MoveHandleTo(int handle, CPoint point) override;
    // The tracker in the colour of this kind of text (colour is not used).
    void DrawTracker(QPainter& dc, int scale, std::uint32_t colour) override;
    // The same size: moves, 0. Another size: scales the font (height never above -10, width at
    // least 5) and keeps the edge opposite the handle; 1 when the font changed, else 0.
    int SetRectangle(const CRect& rect, int handle) override;
    // The box (MakeBkRectBitmap), then the text at the object's place.
    void Draw(QPainter& dc) override;
    // Takes the first content item with a live time, renders into a new surface; 1.
    int PreviewDo(int immediate) override;
    // Draws m_strShowText at (x, y); 0 (nothing drawn) for an empty text or no painter.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    // One frame: 1 when the pixel array holds a frame to show.
    int Doit() override;
    // The text filter: weighted 3 x 3 mean, colours rescaled by the text alpha (clamped to 255).
    void WeakeFlicker(std::uint32_t* pixels, int width, int height) override;
    // The base's, then the width the fit computed.
    void Uninit() override;

    // --- new virtual operations ---
    // m_strText := text without a leading byte-order mark; item 0 of the content list follows.
    // No refit.
    virtual void SetWord(QString text);
    // Takes the font and fits the text into the drag size.
    virtual void SetFont(LOGFONTW& lf);
    // Colours, edge and box colour from the record, both alphas from its text alpha, then SetFont.
    virtual void SetAtr(FontAtrribute& attr);
    // Alpha fix-up of text drawn in window-system mode (m_bUseGdi with small-language text).
    virtual void HandleSmallLanByGdi(std::uint32_t* pixels, int count);
    // Takes the text of content item index (read from its file where it says so) and refits.
    virtual void OnTimeCtrlListRow(int index);

    // --- measuring ---
    // size := the layer's box of text plus (|h| x 96 / 72) / 6; rewrites *font to width 0 and a
    // negative height, as every caller relies on. Returns 1.
    int GetTextSize(const QString& text, LOGFONTW* font, CSize& size);
    void GetSingleEnCharSize(CSize& size);
    void GetSingleZnCharSize(CSize& size);
    // Width of ch inside a run: width("高" + ch) - width("高"); a blank measures as "k" and
    // 0xFEFF as 0xBFED (written back into ch); NUL is 0 wide. Height: that of ch alone.
    void GetRealCharSize(CSize& size, char16_t& ch);
    // The same for one cell of text: a character, or a surrogate pair kept whole.
    CSize GetRealCellSize(const QString& cell);
    void GetRealStringSize(CSize& size, const QString& text, int vertical);
    int GetTextSizeByGdi(CSize& size, const QString& text);
    static int IsZnChar(char16_t ch) { return ch >= 256 ? 1 : 0; }
    // Small-language test; also stores the result in m_bSmallLan. A surrogate (half of a
    // character beyond the basic plane) is not small-language.
    int IsSmallLanChar(char16_t ch);
    static int IsUnicode(char16_t ch) { return ch == 0xFEFF ? 1 : 0; }

    // --- content files ---
    // Reads a content text file: a UTF-16LE file (FF FE first) keeps its byte-order mark, others
    // are GBK; maxBytes >= 0 reads at most that many bytes; without keepLineBreaks every CR LF
    // goes. Only regular files whose bytes to read are at most kMaxContentFileBytes (a FIFO would
    // hang the render thread); false, out unchanged and a log line otherwise.
    static bool read_text(QString& out, const QString& path, int maxBytes, int keepLineBreaks);
    // Writes text with CR LF line ends: GBK when every character fits, else UTF-16LE with its
    // byte-order mark (read_text reads both). Through a temporary file and a rename. 1 on success,
    // 0 (logged, the old file intact) otherwise.
    static int SaveContentToFile(const QString& text, const QString& path);
    // Reverses the order of blank-separated words, each followed by one blank, cut to the old
    // length from the end (alignEnd) or the start.
    static void MakeStringReverseBySpace(QString& text, int alignEnd);

    // --- drawing helpers ---
    void GdiPlusDrawText(CgDrawContext& dc, const LOGFONTW& font, const CRect& rect);
    void GdiDrawText(CgDrawContext& dc, const LOGFONTW& font, const CRect& rect);
    void BeginToHandeSmLanByGdi(std::uint32_t* pixels, int count);

    // --- content list, alignment, misc ---
    int GetNextItemByLiveTime(int immediate);
    void SetDTFormat(std::uint32_t flags) { m_nAlignType = flags; }
    std::uint32_t GetDTFormat(int type);
    void SetBeReverBlack(int value) { m_bReverBlack = value; }
    QString GetWord() const { return m_strText; }

    // --- background box ---
    // 0 for a width or height that is not positive; else replaces the box (placed at pos less the
    // paddings, size plus twice them, filled with m_crBkColor), which this object then owns; 1.
    int CreateBkObj(CPoint pos, int pageWidth, int pageHeight, int width, int height, int visible);
    // Places the box at the text and fills it on the painter with colour (alpha in the top byte).
    void MakeBkRectBitmap(QPainter* dc, std::uint32_t colour);

    // The text layer the object measures and draws with: its owner context's, else a shared real
    // layer (which needs a QGuiApplication).
    const ICgTextMeasurer& Layer() const;

    // --- fields, in the order the objects have always laid them out ---
    QString m_strShowText;
    QString m_strText;
    std::uint32_t m_crTextColor = 0xFFFFFF;
    std::uint32_t m_crEdgeColor = 0xFFFFFF;
    int m_nEdgeWidth = 0;
    int m_nTextAlpha = 255;
    int m_nEdgeAlpha = 255;
    LOGFONTW m_logFont;
    int m_nTextWidth = 0;
    std::uint32_t m_crBkColor = 0x452356;
    int m_nLeftMargin = 0;
    int m_nTopMargin = 0;
    int m_nCharSpace = 0;
    std::uint32_t m_nAlignType = 0x25;
    int m_nExtraX = 0;
    int m_nExtraY = 0;
    int m_nLineSpace = 0;
    int m_nCharHeight = 0;
    int m_nLineExtent = 0;
    int m_bVertical = 0;
    int m_nDragSize = 500;
    int m_nLeftPadding = 0;
    int m_nTopPadding = 0;
    int m_bNoFit = 0;
    int m_bDrawWhole = 0;
    figmora::Small_Lan_ReadOrder m_eReadOrder = figmora::ReadOrderWords;
    int m_bUseGdi = 0;
    int m_bSmallLan = 0;
    int m_bPrevSmallLan = 0;
    std::uint32_t m_dwSmallLanFill = 255;
    int m_bReverBlack = 1;

protected:
    virtual figmora::TextKind GetTextKind() const { return figmora::TextKind::Plain; }

    // The copy an update in place is prepared on, and its hand-over (CgStagedUpdate).
    CCgTextObject(const CCgTextObject& live) = default;
    CCgTextObject& operator=(CCgTextObject&& staged) = default;
    template <class>
    friend struct CgStagedUpdate;
    // The cells of text: one character each, a surrogate pair as one.
    static int CellLength(const QString& text, int at);
    // Draws the horizontal text object's way (the multi-line text draws its rows with it).
    int MakeBitmapHorizontal(CgDrawContext& dc, int x, int y);
    // The same into a box of width x height rather than the object's size (moving text draws
    // its segments so, without touching the size the renderer reads on another thread).
    int MakeBitmapHorizontal(CgDrawContext& dc, int x, int y, int width, int height);
    // The font fields every SetFont sets.
    void NormaliseFont(LOGFONTW& lf, int weight) const;
    // m_nExtraX and m_nExtraY from the outline and the margins, saturating.
    void SetExtras();
    // Text colour and outline colour as straight ARGB.
    std::uint32_t TextArgb() const;
    std::uint32_t EdgeArgb() const;

private:
    // Cell widths of the current font, so fitting a long text measures each character once.
    std::unordered_map<QString, CSize> m_cellSizes;
    LOGFONTW m_cellSizesFont;
};
